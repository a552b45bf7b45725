// A hostile client against the embedded server, through the real threads:
// it floods, sends every malformed frame, every value a template field can
// carry and file names built to escape. Afterwards the server must still
// keep its timers and its stop, no file outside ./db/ and ./log/ may have
// changed, and memory must stay bounded. QX_HOSTILE_ROUNDS sets the rounds
// (tools/hostile_clients.sh runs the long form).
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ServerLinkFixture.h"

namespace {

const char* const kHostileScript = R"lua(
_ProtoTemplateToTree(410, {{"c", "CHAR", 1}, {"s", "SHORT", 1}, {"i", "INT", 1}, {"d", "DOUBLE", 1}})
_ProtoTemplateToTree(411, {{"cs", "CHAR", 8}, {"ss", "SHORT", 8}, {"is", "INT", 8}})
_ProtoTemplateToTree(412, {{"rec", {{"a", "INT", 1}, {"b", "CHAR", 4}}, 1},
                           {"recs", {{"x", "SHORT", 1}, {"ys", "INT", 3}}, 5}})
_ProtoTemplateToTree(413, {{"rows", {{"cells", {{"v", "CHAR", 1}}, 4}}, 4}})
_ProtoTemplateToTree(420, {{"name", "CHAR", 64}})
local db = _CreateDB()
_ConnectDB(db, "", "hostile", "", "")
timers = 0
handled = 0
local nextLog = 100
maxGap = 0
local lastTimer
function TimerDispatch(now)
  timers = timers + 1
  if lastTimer and now - lastTimer > maxGap then maxGap = now - lastTimer end
  lastTimer = now
end
local function fresh()
  return {cs = {}, ss = {}, is = {}, rec = {}, recs = {{}, {}, {}, {}, {}},
          rows = {{cells = {{}, {}, {}, {}}}, {cells = {{}, {}, {}, {}}}, {cells = {{}, {}, {}, {}}},
                  {cells = {{}, {}, {}, {}}}},
          name = {}}
end
local function nameOf(m)
  local bytes = {}
  for i = 1, math.min(tonumber(m.nameLen) or 0, 64) do
    bytes[i] = string.char((tonumber(m.name[i]) or 0) % 256)
  end
  return table.concat(bytes)
end
function MsgDispatch(id, msgId)
  handled = handled + 1
  if msgId == 300 then
    _InsertDB(db, "chat", {line = "flood", n = handled})
    local until_ = os.clock() + 0.001
    while os.clock() < until_ do end
    return
  end
  local m = fresh()
  _ReadMsg(msgId, m)
  if msgId == 420 then
    local name = nameOf(m)
    -- As a careless game would: the client's text as a file name.
    _RegistLuaLogFile(nextLog, "./log/" .. name, "", 0)
    _WriteLuaLog(nextLog, "hostile", name)
    -- And one that takes a full path when the client sends one.
    if name:sub(1, 1) == "/" then
      _RegistLuaLogFile(nextLog + 1, name, "", 0)
      _WriteLuaLog(nextLog + 1, "hostile", name)
    end
    nextLog = (nextLog + 2) % 32000
    local other = _CreateDB()
    _ConnectDB(other, "", name, "", "")
    _InsertDB(other, "c", {v = 1})
    _DestroyDB(other)
    return
  end
  -- Whatever came in goes back out through the same template.
  _SendMsgByFD(msgId, 0, m)
end
function save_db_signal() note("save", timers, handled, maxGap) end
)lua";

// Growth allowed between the first round and the last, in KB. The address
// sanitizer keeps up to 256 MB of freed blocks in quarantine before it
// reuses them, so its builds get that much more unless QX_HOSTILE_SLACK_MB
// says otherwise (the long form shrinks the quarantine and the slack).
long residentSlackKB()
{
    if (const char* setting = std::getenv("QX_HOSTILE_SLACK_MB"))
        if (std::atol(setting) > 0)
            return std::atol(setting) * 1024;
#if defined(__SANITIZE_ADDRESS__)
    return (256L + 64L) * 1024;
#else
    return 64L * 1024;
#endif
}

long residentKilobytes()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm)
        return -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        resident = -1;
    std::fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Every file under root outside ./db/ and ./log/ and the test's own
// streams, with its size and change time.
std::map<std::string, std::string> filesOutside(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (error)
            break;
        const std::string relative = fs::relative(it->path(), root, error).string();
        if (relative.rfind("db", 0) == 0 || relative.rfind("log", 0) == 0 || relative == "events.txt" ||
            relative == "stdout.txt" || relative == "stderr.txt")
            continue;
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0)
            continue;
        files[relative] = std::to_string(info.st_size) + "@" + std::to_string(info.st_mtim.tv_sec) + "." +
                          std::to_string(info.st_mtim.tv_nsec);
    }
    return files;
}

Bytes little(int64_t value, int width)
{
    Bytes bytes(static_cast<size_t>(width));
    for (int i = 0; i < width; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
    return bytes;
}

int rounds()
{
    const char* setting = std::getenv("QX_HOSTILE_ROUNDS");
    const int n = setting ? std::atoi(setting) : 0;
    return n > 0 ? n : 2;
}

class HostileClientTest : public ServerLinkTest {
protected:
    // Hands the bytes over whole, as the client's send thread does; a bad
    // length ends what the link takes, so the rest goes again after it.
    void send(const Bytes& bytes)
    {
        size_t at = 0;
        while (at < bytes.size()) {
            const int taken = peer->pushRecvData(bytes.data() + at, static_cast<int>(bytes.size() - at));
            if (taken <= 0) {
                // A bad length at the front: the client drops it.
                const size_t length = bytes[at] | (bytes.size() > at + 1 ? bytes[at + 1] << 8 : 0);
                at += std::max<size_t>(length >= 4 && length <= 1028 ? length : 4, 1);
                ++badFrames;
                continue;
            }
            at += static_cast<size_t>(taken);
        }
        ++sends;
    }

    void malformedFrames(std::mt19937& random)
    {
        // Every header length around the valid range, each with a payload of
        // random bytes that may be shorter or longer than it claims.
        for (int length = 0; length <= 1100; ++length) {
            Bytes bytes(static_cast<size_t>(std::min(length + 8, 1200)));
            for (uint8_t& b : bytes)
                b = static_cast<uint8_t>(random());
            bytes[0] = static_cast<uint8_t>(length);
            bytes[1] = static_cast<uint8_t>(length >> 8);
            const uint16_t id = static_cast<uint16_t>(410 + random() % 4);
            bytes[2] = static_cast<uint8_t>(id);
            bytes[3] = static_cast<uint8_t>(id >> 8);
            send(bytes);
        }
        // Ids no script knows, negative ids, moves with short bodies, close
        // notices' id.
        for (int id : {0, 1, 2, 101, 105, 599, 600, 601, 9999, 10000, 20001, 32767, 32768, 65535})
            send(frame(static_cast<uint16_t>(id), {1, 2, 3}));
        // A frame cut in two across pushes.
        const Bytes whole = frame(410, {1, 2, 0, 3, 0, 0, 0});
        ASSERT_EQ(peer->pushRecvData(whole.data(), 5), 0);
        send(whole);
    }

    void fieldValues(std::mt19937& random)
    {
        const int64_t values[] = {0,     1,     -1,     127,   128,        -128,           255,
                                  32767, 32768, -32768, 65535, 2147483647, -2147483647 - 1};
        for (int64_t v : values) {
            send(frame(410, little(v, 1) + little(v, 2) + little(v, 4) + little(v, 8)));
            // Array counts at, below and beyond the template's, and the
            // 16-bit extremes, with fewer elements than claimed.
            for (int64_t count : {int64_t{0}, int64_t{8}, int64_t{9}, v}) {
                send(frame(411, little(count, 2) + little(v, 1) + little(count, 2) + little(v, 2) + little(count, 2) +
                                    little(v, 4)));
                send(frame(412, little(v, 4) + little(count, 2) + little(v, 1) + little(count, 2) + little(v, 2) +
                                    little(count, 2) + little(v, 4)));
                send(frame(413, little(count, 2) + little(count, 2) + little(v, 1)));
            }
        }
        // Random bodies of every template.
        for (int i = 0; i < 400; ++i) {
            Bytes body(random() % 64);
            for (uint8_t& b : body)
                b = static_cast<uint8_t>(random());
            send(frame(static_cast<uint16_t>(410 + random() % 4), body));
        }
    }

    void fileNames(std::mt19937& random)
    {
        std::vector<std::string> names = {
            std::string("../server/Server.lua\0", 21),
            std::string("../db/hostile.db\0", 17),
            "../../escaped_" + std::to_string(getpid()),
            dir.path() + "/../escaped_abs_" + std::to_string(getpid()),
            "/tmp/qx_hostile_" + std::to_string(getpid()),
            "..",
            ".",
            "",
            "a/../../b",
            "..\\..\\x",
            std::string(64, 'n'),
            "fine_name",
            "\xff\xfe",
            std::string("a\0b", 3),
            "../log/fine",
        };
        for (int i = 0; i < 16; ++i) {
            std::string name(random() % 20, '\0');
            for (char& c : name)
                c = "./\\\0ab"[random() % 6];
            names.push_back(name);
        }
        for (const std::string& name : names) {
            Bytes body = little(static_cast<int64_t>(name.size()), 2);
            body.insert(body.end(), name.begin(), name.end());
            send(frame(420, body));
        }
    }

    // A flood while the script takes a millisecond per message.
    void flood(std::chrono::milliseconds length)
    {
        {
            FloodingClient client(*peer, frame(300, {1, 0, 0, 0}));
            std::this_thread::sleep_for(length);
            flooded += client.sent();
        }
        // The flood ended by cancelling the link: open it again.
        peer->detach();
        ASSERT_TRUE(peer->attach());
    }

    long sends = 0;
    long badFrames = 0;
    long flooded = 0;
};

// "save <timers> <handled> <longest gap between timer calls in ms>".
bool lastSave(const std::string& events, long& timers, long& handled, long& maxGap)
{
    const size_t at = events.rfind("save ");
    if (at == std::string::npos)
        return false;
    char* end = nullptr;
    timers = std::strtol(events.c_str() + at + 5, &end, 10);
    handled = std::strtol(end, &end, 10);
    maxGap = std::strtol(end, nullptr, 10);
    return true;
}

}  // namespace

TEST_F(HostileClientTest, TheServerKeepsItsLimitsItsFilesAndItsMemory)
{
    writeFile(dir.path() + "/server/keep.txt", "kept\n");
    startServer(std::string(kAllowAll) + kHostileScript);
    // A drain for what the script sends back: the client's receive thread.
    std::atomic<bool> draining{true};
    std::atomic<long> received{0};
    std::thread drain([&] {
        while (draining.load())
            if (peer->popSendPacket() > 0)
                received.fetch_add(1);
    });
    const auto before = filesOutside(dir.path());
    const auto started = std::chrono::steady_clock::now();
    std::mt19937 random(73);
    long residentAfterFirst = 0;
    const int total = rounds();
    for (int round = 0; round < total; ++round) {
        malformedFrames(random);
        fieldValues(random);
        fileNames(random);
        flood(300ms);
        if (round == 0)
            residentAfterFirst = residentKilobytes();
    }
    const long residentAtEnd = residentKilobytes();

    // The server still answers a save with its timers running...
    server.signals().saveRequested.store(true);
    ASSERT_TRUE(waitFor([&] { return events().find("save ") != std::string::npos; }, 5000ms)) << events();
    long timers = 0;
    long handled = 0;
    long maxGap = 0;
    ASSERT_TRUE(lastSave(events(), timers, handled, maxGap));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // TimerDispatch comes every 28 ms when the loop keeps its turns. A
    // handler slower than the turn's budget stretches its turn: here each
    // flood message and file name writes a database file, which takes tens
    // of milliseconds under the sanitizers and, on a busy disk, a stalled
    // sync can take most of a second. No gap may come near two seconds;
    // without the bounded turn each flood made one as long as the flood and
    // the drain of the ring after it.
    EXPECT_LT(maxGap, 2000) << "TimerDispatch waited " << maxGap << " ms";
    // ...and a stop within its second.
    const auto stopAsked = std::chrono::steady_clock::now();
    EXPECT_TRUE(server.stopWithin(1000ms));
    const double stopMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - stopAsked).count();
    draining.store(false);
    peer->cancel();
    drain.join();

    // Files that were there stay as they were; a log name may make a new
    // file beside them, but only a log file.
    const auto after = filesOutside(dir.path());
    long newLogFiles = 0;
    for (const auto& file : before) {
        const auto found = after.find(file.first);
        EXPECT_TRUE(found != after.end() && found->second == file.second) << file.first << " changed";
    }
    for (const auto& file : after) {
        if (before.count(file.first) != 0)
            continue;
        const bool isLog = file.first.size() > 4 && file.first.compare(file.first.size() - 4, 4, ".log") == 0;
        EXPECT_TRUE(isLog || std::filesystem::is_directory(dir.path() + "/" + file.first)) << file.first;
        ++newLogFiles;
    }
    EXPECT_EQ(readFile(dir.path() + "/server/keep.txt"), "kept\n");
    // Nothing climbed out of the folder or went to an absolute path.
    const std::filesystem::path parent = std::filesystem::path(dir.path()).parent_path();
    const std::string pid = std::to_string(getpid());
    for (const std::filesystem::path& escaped :
         {parent / ("escaped_" + pid), parent.parent_path() / ("escaped_" + pid), parent / ("escaped_abs_" + pid),
          std::filesystem::path("/tmp/qx_hostile_" + pid)}) {
        EXPECT_FALSE(std::filesystem::exists(escaped)) << escaped;
        EXPECT_FALSE(std::filesystem::exists(escaped.string() + ".log")) << escaped;
    }
    // Rounds after the first add no memory beyond the sanitizers' noise.
    EXPECT_LT(residentAtEnd - residentAfterFirst, residentSlackKB())
        << residentAfterFirst << " KB then " << residentAtEnd;

    std::printf(
        "hostile clients: %d rounds, %ld sends, %ld bad frames, %ld flood messages, %ld handled, "
        "%ld sent back, %ld new log files, %ld timer calls in %.1f s (longest gap %ld ms), stop answered in "
        "%.0f ms, resident "
        "%ld KB after the first round and %ld KB at the end\n",
        total, sends, badFrames, flooded, handled, received.load(), newLogFiles, timers, seconds, maxGap, stopMs,
        residentAfterFirst, residentAtEnd);
}
