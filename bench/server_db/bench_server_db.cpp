// Document store throughput: JSON write and parse of a generated document
// (ours and RapidJSON's on the same text, in the same run), and the latency
// of a whole-database save; the cost of a change through the journal
// against a whole-database save per change (the old way), at 1 MB and 64 MB
// stored, with the load time of each; and the cost of generated ids as a
// collection grows; and the forms of a game's scripts at n and 4n.

#include "bench/support/ResidentMemory.h"
#include "server/db/DBCodec.h"
#include "server/db/DBEncoder.h"
#include "server/db/DBFile.h"
#include "server/db/DBIdGenerator.h"
#include "server/db/DBIdIndex.h"
#include "server/db/DBJson.h"
#include "server/db/DBJsonWriter.h"
#include "server/db/DBStore.h"
#include "server/db/DBTreeEncoder.h"

#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

// Player-like documents until the JSON text reaches `bytes`.
DBValue::Ptr makeDatabase(size_t bytes)
{
    auto root = DBValue::makeObject();
    root->insertMember("players", DBValue(DBValue::Array));
    DBValue::Elements& players = root->member("players")->elements();
    size_t approx = 0;
    for (int i = 0; approx < bytes; ++i) {
        DBValue p(DBValue::Object);
        p.insertMember("_id", DBValue::ofString(std::to_string(1700000000000000LL + i)));
        p.insertMember("name", DBValue::ofString("player_" + std::to_string(i)));
        p.insertMember("level", DBValue::ofNumber(i % 100));
        p.insertMember("gold", DBValue::ofNumber(i * 1.25 + 0.1));
        p.insertMember("online", DBValue::ofBoolean(i % 3 == 0));
        p.insertMember("note", DBValue::ofString("said \"hi\", then left\nat 10:30"));
        DBValue pos(DBValue::Object);
        pos.insertMember("x", DBValue::ofNumber(i * 0.37));
        pos.insertMember("y", DBValue::ofNumber(-i * 1.0 / 7.0));
        p.insertMember("pos", std::move(pos));
        DBValue bag(DBValue::Object);
        for (int k = 1; k <= 6; ++k)
            bag.insertMember(std::to_string(k), DBValue::ofString("item_" + std::to_string((i * 7 + k) % 500)));
        p.insertMember("bag", std::move(bag));
        players.push_back(std::move(p));
        approx += 330;
    }
    return root;
}

// Heap bytes in use (small blocks and mapped ones alike).
size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// The heap one parsed document holds, as a counter next to the speed.
template <typename Parse>
void reportTreeBytes(benchmark::State& state, Parse parse)
{
    const size_t before = heapInUse();
    auto tree = parse();
    state.counters["tree_bytes"] = static_cast<double>(heapInUse() - before);
    benchmark::DoNotOptimize(&tree);
}

std::string residentMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line, out;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0 || line.compare(0, 6, "VmHWM:") == 0)
            out += line + "  ";
    return out;
}

struct Fixture {
    explicit Fixture(size_t bytes) : root(makeDatabase(bytes))
    {
        writePlainJson(*root, plain);
        writeJsonDocument(*root, marked);
        rapid.Parse(plain.c_str());
        if (rapid.HasParseError())
            std::abort();
    }
    DBValue::Ptr root;
    std::string plain;
    std::string marked;
    rapidjson::Document rapid;
};

Fixture& fixture1MB()
{
    static Fixture f(1 << 20);
    return f;
}

void BM_DBWriteJson(benchmark::State& state)
{
    Fixture& f = fixture1MB();
    std::string out;
    for (auto _ : state) {
        out.clear();
        DBJsonWriter(out).write(*f.root);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}
BENCHMARK(BM_DBWriteJson)->Unit(benchmark::kMillisecond);

void BM_RapidJsonWrite(benchmark::State& state)
{
    Fixture& f = fixture1MB();
    for (auto _ : state) {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        f.rapid.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}
BENCHMARK(BM_RapidJsonWrite)->Unit(benchmark::kMillisecond);

void BM_DBParseJson(benchmark::State& state)
{
    Fixture& f = fixture1MB();
    for (auto _ : state) {
        DBJsonParseResult r = parseJsonDocument(f.marked);
        if (!r.document)
            state.SkipWithError(r.error.c_str());
        benchmark::DoNotOptimize(r.document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.marked.size()));
    reportTreeBytes(state, [&] { return parseJsonDocument(f.marked); });
}
BENCHMARK(BM_DBParseJson)->Unit(benchmark::kMillisecond);

// The old dialect's reader on text of the same shape (files written before
// the escaped format, and JSON text from scripts).
void BM_DBParseLegacyJson(benchmark::State& state)
{
    Fixture& f = fixture1MB();
    for (auto _ : state) {
        DBJsonParseResult r = parseJsonDocument(f.plain);
        benchmark::DoNotOptimize(r.document.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
}
BENCHMARK(BM_DBParseLegacyJson)->Unit(benchmark::kMillisecond);

void BM_RapidJsonParse(benchmark::State& state)
{
    Fixture& f = fixture1MB();
    for (auto _ : state) {
        rapidjson::Document d;
        d.Parse(f.plain.c_str(), f.plain.size());
        benchmark::DoNotOptimize(d.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.plain.size()));
    reportTreeBytes(state, [&] {
        auto d = std::make_unique<rapidjson::Document>();
        d->Parse(f.plain.c_str(), f.plain.size());
        return d;
    });
}
BENCHMARK(BM_RapidJsonParse)->Unit(benchmark::kMillisecond);

// A database of about range(0) MB on disk in ./db/, connected once.
DBStore& storeOfSize(int megabytes)
{
    static std::map<int, DBStore> stores;
    auto it = stores.find(megabytes);
    if (it != stores.end())
        return it->second;
    const std::string name = "bench" + std::to_string(megabytes);
    DBValue::Ptr root = makeDatabase(static_cast<size_t>(megabytes) << 20);
    std::string text;
    writeJsonDocument(*root, text);
    std::string error;
    if (!DBFile::replace("./db/" + name + ".db", "./db/" + name + "_w.db", DBCodec::encode(text), error))
        std::abort();
    DBStore& store = stores[megabytes];
    if (!store.connect(name))
        std::abort();
    return store;
}

// Serialise, scramble and compress as a save does, without the disk: in
// parts on several threads (what a save does now), and streamed from one
// writer into the piece compressors.
void BM_DBEncode(benchmark::State& state)
{
    DBStore& store = storeOfSize(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(DBTreeEncoder::encode(*store.root()).bytes.size());
}
BENCHMARK(BM_DBEncode)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DBEncodeStreamed(benchmark::State& state)
{
    DBStore& store = storeOfSize(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        DBEncoder encoder;
        std::string text;
        writeJsonDocument(*store.root(), text, encoder);
        encoder.take(text);
        benchmark::DoNotOptimize(encoder.finish().size());
    }
}
BENCHMARK(BM_DBEncodeStreamed)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole save: encode, write, fsync, rename, folder sync.
void BM_DBSave(benchmark::State& state)
{
    DBStore& store = storeOfSize(static_cast<int>(state.range(0)));
    for (auto _ : state)
        if (!store.save())
            state.SkipWithError("save failed");
}
BENCHMARK(BM_DBSave)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

// A database file of about `megabytes` MB of text in ./db/<name>.db, with
// no journal beside it.
void writeDatabaseFile(const std::string& name, int megabytes)
{
    DBValue::Ptr root = makeDatabase(static_cast<size_t>(megabytes) << 20);
    std::string text;
    writeJsonDocument(*root, text);
    std::string error;
    std::filesystem::remove("./db/" + name + ".journal");
    if (!DBFile::replace("./db/" + name + ".db", "./db/" + name + "_w.db", DBCodec::encode(text), error))
        std::abort();
}

DBValue::Ptr newPlayer(int i)
{
    auto p = DBValue::makeObject();
    p->insertMember("name", DBValue::ofString("newcomer_" + std::to_string(i)));
    p->insertMember("level", DBValue::ofNumber(1));
    p->insertMember("gold", DBValue::ofNumber(i * 0.5));
    return p;
}

// Inserts a second into a store of range(0) MB: each appends its record to
// the journal (the store's thread folds it into the file as it grows). The
// first insert (it makes the journal and the collection's id index), the
// slowest of the others, the heap in use and the resident memory are
// counters.
void BM_DBInsertJournal(benchmark::State& state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const std::string name = "journal" + std::to_string(megabytes);
    writeDatabaseFile(name, megabytes);
    DBStore store;
    if (!store.connect(name))
        std::abort();
    double first = -1;
    double slowest = 0;
    int i = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!store.insert("players", newPlayer(i++)))
            state.SkipWithError("insert failed");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (first < 0)
            first = ms;
        else
            slowest = std::max(slowest, ms);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["first_ms"] = first;
    state.counters["slowest_ms"] = slowest;
    state.counters["folds"] = store.foldsDone();
    state.counters["heap_MiB"] = static_cast<double>(heapInUse()) / 1048576.0;
    state.counters["rss_MiB"] = residentMiB();
    store.close();
}
BENCHMARK(BM_DBInsertJournal)->Arg(1)->Arg(64)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

// The reference: every insert saved the whole database (serialise, encode,
// write, sync, rename), as the store did before its journal.
void BM_DBInsertWholeSave(benchmark::State& state)
{
    const int megabytes = static_cast<int>(state.range(0));
    DBValue::Ptr root = makeDatabase(static_cast<size_t>(megabytes) << 20);
    const std::string name = "whole" + std::to_string(megabytes);
    int i = 0;
    for (auto _ : state) {
        root->member("players")->elements().push_back(std::move(*newPlayer(i++)));
        const DBTreeEncoder::Result encoded = DBTreeEncoder::encode(*root);
        std::string error;
        if (!DBFile::replace("./db/" + name + ".db", "./db/" + name + "_w.db", encoded.bytes, error))
            state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["heap_MiB"] = static_cast<double>(heapInUse()) / 1048576.0;
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_DBInsertWholeSave)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

// Connecting a database of range(0) MB: its file alone, and the file with a
// journal of records to replay (up to the fold threshold, at most 16 MB).
// The reference is the file alone as the store read it before (decode and
// parse).
void BM_DBConnectFile(benchmark::State& state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const std::string name = "load" + std::to_string(megabytes);
    writeDatabaseFile(name, megabytes);
    long peak = 0;
    double heap = 0;
    for (auto _ : state) {
        DBStore store;
        if (!store.connect(name))
            state.SkipWithError("connect failed");
        peak = std::max(peak, residentKiB());
        heap = static_cast<double>(heapInUse()) / 1048576.0;
    }
    state.counters["heap_MiB"] = heap;
    state.counters["rss_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_DBConnectFile)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DBConnectWithJournal(benchmark::State& state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const std::string name = "replay" + std::to_string(megabytes);
    long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeDatabaseFile(name, megabytes);
        {
            // Just short of the fold, so the journal stays for the connect.
            DBStore store;
            if (!store.connect(name))
                std::abort();
            const uint64_t records = std::min<uint64_t>(store.foldThreshold(), 16u << 20) - 200;
            for (int i = 0; store.pendingJournalBytes() < records; ++i)
                if (!store.insert("players", newPlayer(i)))
                    std::abort();
        }
        state.ResumeTiming();
        DBStore store;
        if (!store.connect(name))
            state.SkipWithError("connect failed");
        peak = std::max(peak, residentKiB());
    }
    state.counters["rss_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_DBConnectWithJournal)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_DBReadFileWhole(benchmark::State& state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const std::string name = "plain" + std::to_string(megabytes);
    writeDatabaseFile(name, megabytes);
    double heap = 0;
    for (auto _ : state) {
        std::vector<uint8_t> bytes;
        std::string error, text;
        DBFile::readAll("./db/" + name + ".db", bytes, error);
        DBCodec::decode(bytes.data(), bytes.size(), text, error);
        DBJsonParseResult parsed = parseJsonDocument(text);
        heap = static_cast<double>(heapInUse()) / 1048576.0;
        benchmark::DoNotOptimize(parsed.document.get());
    }
    state.counters["heap_MiB"] = heap;
}
BENCHMARK(BM_DBReadFileWhole)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

namespace {

// Generated ids for range(0) new documents of one collection, each appended
// as an insert does: the scan of the whole collection per id (how ids were
// checked before the index) against the store's id index. The save after
// each insert is left out: it costs the same either way, and 100,000 saves of
// a growing file would measure only the disk.
DBValue newDocument(int i)
{
    DBValue d(DBValue::Object);
    d.insertMember("level", DBValue::ofNumber(i % 100));
    return d;
}

bool scanHasId(const DBValue& collection, const std::string& id)
{
    for (const DBValue& doc : collection.elements()) {
        const DBValue* existing = doc.member("_id");
        if (existing && existing->type() == DBValue::String && existing->text() == id)
            return true;
    }
    return false;
}

void BM_DBGeneratedIdsScan(benchmark::State& state)
{
    for (auto _ : state) {
        DBIdGenerator ids;
        DBValue docs(DBValue::Array);
        for (int i = 0; i < state.range(0); ++i) {
            DBValue d = newDocument(i);
            std::string id = ids.next();
            while (scanHasId(docs, id))
                id = ids.next();
            d.insertMember("_id", DBValue::ofString(id));
            docs.elements().push_back(std::move(d));
        }
        benchmark::DoNotOptimize(docs.elements().data());
    }
}
BENCHMARK(BM_DBGeneratedIdsScan)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_DBGeneratedIdsIndex(benchmark::State& state)
{
    for (auto _ : state) {
        DBIdGenerator ids;
        DBValue docs(DBValue::Array);
        DBIdIndex index(docs);
        for (int i = 0; i < state.range(0); ++i) {
            DBValue d = newDocument(i);
            std::string id = ids.next();
            while (index.contains(id, docs))
                id = ids.next();
            d.insertMember("_id", DBValue::ofString(id));
            docs.elements().push_back(std::move(d));
            index.appended(docs);
        }
        benchmark::DoNotOptimize(docs.elements().data());
    }
}
BENCHMARK(BM_DBGeneratedIdsIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The forms a game's scripts use, each at n and at 4n in one run (every
// count four times as large): the seconds of each and the cost of one
// operation, which should not grow with what the collection holds.
//   mailbox: n mails, each inserted without "_id" and marked read by its id;
//   visits: every one of n players updated by name with a new document
//     without "_id" (the sample server's own form: its query visits every
//     document, as any query not by "_id" does);
//   churn: n / 4 removals by id, each followed by an insert without "_id",
//     in a collection of n players;
//   levels: each of n players updated by id;
//   visits by id: as visits, each player found by its "_id";
//   numbers: each of n players keyed by a number of the game's own, updated
//     by it and then found by it.
// The reference is the same form at n: at 4n an operation should cost about
// as much as at n.
DBValue::Ptr playerDoc(int i, int level)
{
    auto p = DBValue::makeObject();
    p->insertMember("name", DBValue::ofString("player_" + std::to_string(i)));
    p->insertMember("level", DBValue::ofNumber(level));
    p->insertMember("gold", DBValue::ofNumber(i * 0.5));
    return p;
}

DBValue::Ptr idQuery(std::string_view id)
{
    auto q = DBValue::makeObject();
    q->insertMember("_id", DBValue::ofString(id));
    return q;
}

DBValue::Ptr numberQuery(int id)
{
    auto q = DBValue::makeObject();
    q->insertMember("_id", DBValue::ofNumber(id));
    return q;
}

// A file of `count` players with ids "p<i>" (or the numbers i), no journal.
void writePlayers(const std::string& name, int count, bool numbers = false)
{
    auto root = DBValue::makeObject();
    root->insertMember("players", DBValue(DBValue::Array));
    DBValue::Elements& players = root->member("players")->elements();
    for (int i = 0; i < count; ++i) {
        DBValue::Ptr p = playerDoc(i, 1);
        p->insertMember("_id", numbers ? DBValue::ofNumber(i) : DBValue::ofString("p" + std::to_string(i)));
        players.push_back(std::move(*p));
    }
    std::string text;
    writeJsonDocument(*root, text);
    std::string error;
    std::filesystem::remove("./db/" + name + ".journal");
    if (!DBFile::replace("./db/" + name + ".db", "./db/" + name + "_w.db", DBCodec::encode(text), error))
        std::abort();
}

long long fixedSeconds()
{
    return 1700000000LL;
}

// Runs form `form` (0 mailbox, 1 visits, 2 churn, 3 levels, 4 visits by
// id, 5 numbers) at scale n; answers its operations (the seconds go to
// `seconds`).
int runForm(int form, int n, double& seconds)
{
    const std::string name = "form" + std::to_string(form) + "_" + std::to_string(n);
    if (form != 0)
        writePlayers(name, n, form == 5);
    DBStore store;
    if (!store.connect(name))
        std::abort();
    store.useIdGenerator(DBIdGenerator(0, &fixedSeconds));
    int ops = 0;
    const auto start = std::chrono::steady_clock::now();
    switch (form) {
    case 0:
        for (int i = 0; i < n; ++i) {
            auto mail = DBValue::makeObject();
            mail->insertMember("to", DBValue::ofString("player_" + std::to_string(i % 100)));
            mail->insertMember("text", DBValue::ofString("hello " + std::to_string(i)));
            mail->insertMember("read", DBValue::ofBoolean(false));
            if (!store.insert("mail", std::move(mail)))
                std::abort();
            const std::string id(store.root()->member("mail")->elements().back().member("_id")->text());
            auto read = DBValue::makeObject();
            read->insertMember("_id", DBValue::ofString(id));
            read->insertMember("to", DBValue::ofString("player_" + std::to_string(i % 100)));
            read->insertMember("text", DBValue::ofString("hello " + std::to_string(i)));
            read->insertMember("read", DBValue::ofBoolean(true));
            if (!store.update("mail", *idQuery(id), std::move(read), false, false))
                std::abort();
            ops += 2;
        }
        break;
    case 1:
        for (int i = 0; i < n; ++i) {
            auto query = DBValue::makeObject();
            query->insertMember("name", DBValue::ofString("player_" + std::to_string(i)));
            if (!store.update("players", *query, playerDoc(i, 2), true, false))
                std::abort();
            ++ops;
        }
        break;
    case 2:
        for (int i = 0; i < n / 4; ++i) {
            if (!store.remove("players", *idQuery("p" + std::to_string(i * 3)), true))
                std::abort();
            if (!store.insert("players", playerDoc(n + i, 1)))
                std::abort();
            ops += 2;
        }
        break;
    case 4:
        for (int i = 0; i < n; ++i) {
            if (!store.update("players", *idQuery("p" + std::to_string(i)), playerDoc(i, 2), true, false))
                std::abort();
            ++ops;
        }
        break;
    case 5:
        for (int i = 0; i < n; ++i) {
            DBValue::Ptr p = playerDoc(i, 2);
            p->insertMember("_id", DBValue::ofNumber(i));
            if (!store.update("players", *numberQuery(i), std::move(p), false, false))
                std::abort();
            if (!store.find("players", *numberQuery(i), nullptr))
                std::abort();
            ops += 2;
        }
        break;
    default:
        for (int i = 0; i < n; ++i) {
            const std::string id = "p" + std::to_string(i);
            DBValue::Ptr p = playerDoc(i, 2);
            p->insertMember("_id", DBValue::ofString(id));
            if (!store.update("players", *idQuery(id), std::move(p), false, false))
                std::abort();
            ++ops;
        }
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    store.close();
    return ops;
}

void BM_DBGameForms(benchmark::State& state)
{
    const int form = static_cast<int>(state.range(0));
    const int n = static_cast<int>(state.range(1));
    double seconds[2] = {};
    int ops[2] = {};
    for (auto _ : state) {
        ops[0] = runForm(form, n, seconds[0]);
        ops[1] = runForm(form, 4 * n, seconds[1]);
    }
    state.counters["n_s"] = seconds[0];
    state.counters["4n_s"] = seconds[1];
    state.counters["n_op_us"] = 1e6 * seconds[0] / ops[0];
    state.counters["4n_op_us"] = 1e6 * seconds[1] / ops[1];
    state.counters["rss_MiB"] = residentMiB();
}
BENCHMARK(BM_DBGameForms)
    ->ArgNames({"form", "n"})
    ->Args({0, 8000})
    ->Args({1, 10000})
    ->Args({2, 20000})
    ->Args({3, 20000})
    ->Args({4, 10000})
    ->Args({5, 10000})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    // Saves go to ./db/ under a scratch folder of their own.
    char pattern[] = "/tmp/bench_server_db_XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(pattern);
    std::filesystem::create_directory("db");

    // Whether the allocator hands freed memory back to the system after a
    // tree is freed depends on its thresholds, which it moves by itself
    // after a large block is freed: one parse benchmark would then run on a
    // cold heap (every page faulted in again) and the next on a warm one,
    // depending only on what ran before. Fixed thresholds give every
    // benchmark the same warm heap, as a long-running server has.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_MMAP_THRESHOLD, 32 << 20);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("resident memory: %s\n", residentMemory().c_str());

    std::filesystem::current_path(previous);
    std::filesystem::remove_all(pattern);
    return 0;
}
