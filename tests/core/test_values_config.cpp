#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXStringVector.h"
#include "tests/support/CollidingKeys.h"
#include "tests/support/CostAtScale.h"
#include "tests/support/PeakLiveBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> names(const QXStringVector* v)
{
    return v->items();
}

}  // namespace

TEST(ConfigFile, ParseHeadersAndKeyLines)
{
    QXConfigFile cfg;
    cfg.parse({"x=0", "[a]", "x=1", "y=2=3", "[]", "z=9", "[b]", "x=4", "a=", "=5", "junk"}, "cfg.ini");
    EXPECT_EQ(cfg.url, "cfg.ini");
    EXPECT_EQ(names(cfg.getItems()), (std::vector<std::string>{"a", "b"}));
    EXPECT_STREQ(cfg.getItemVal("a", "x"), "1");
    EXPECT_STREQ(cfg.getItemVal("a", "y"), "2=3");
    EXPECT_EQ(cfg.getItemVal("a", "z"), nullptr);
    EXPECT_STREQ(cfg.getItemVal("b", "x"), "4");
    EXPECT_STREQ(cfg.getItemVal("b", "a"), "");
    EXPECT_EQ(names(cfg.getItemKeys("b")), (std::vector<std::string>{"x", "a"}));
    EXPECT_EQ(cfg.getItemVal("c", "x"), nullptr);
    EXPECT_TRUE(cfg.getItemKeys("c")->empty());
}

TEST(ConfigFile, RepeatedSectionsAndKeysKeepFirstPlace)
{
    QXConfigFile cfg;
    cfg.parse({"[a]", "k=1", "m=2", "[b]", "[a]", "k=3", "n=4"}, "");
    EXPECT_EQ(names(cfg.getItems()), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(names(cfg.getItemKeys("a")), (std::vector<std::string>{"k", "m", "n"}));
    EXPECT_STREQ(cfg.getItemVal("a", "k"), "3");
}

TEST(ConfigFile, SectionEditing)
{
    QXConfigFile cfg;
    for (const char* n : {"A", "B", "C"})
        EXPECT_TRUE(cfg.addItem(n));
    EXPECT_FALSE(cfg.addItem("A"));
    EXPECT_TRUE(cfg.sortItem("A", 2));
    EXPECT_EQ(names(cfg.getItems()), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_TRUE(cfg.sortItem("A", 0));
    EXPECT_TRUE(cfg.sortItem("C", 0));
    EXPECT_EQ(names(cfg.getItems()), (std::vector<std::string>{"C", "A", "B"}));
    EXPECT_FALSE(cfg.sortItem("A", 1));
    EXPECT_FALSE(cfg.sortItem("Q", 0));

    EXPECT_FALSE(cfg.setItem("A", "B"));
    EXPECT_FALSE(cfg.setItem("A", "A"));
    EXPECT_FALSE(cfg.setItem("Q", "R"));
    EXPECT_TRUE(cfg.setItem("A", "a"));
    EXPECT_TRUE(cfg.hasItem("a"));
    EXPECT_FALSE(cfg.hasItem("A"));

    EXPECT_FALSE(cfg.setItemVal("missing", "k", "v"));
    EXPECT_FALSE(cfg.hasItem("missing"));
    EXPECT_TRUE(cfg.setItemVal("a", "k1", "1"));
    EXPECT_TRUE(cfg.setItemVal("a", "k2", "2"));
    EXPECT_TRUE(cfg.setItemVal("a", "k1", "one"));
    EXPECT_EQ(names(cfg.getItemKeys("a")), (std::vector<std::string>{"k1", "k2"}));
    EXPECT_STREQ(cfg.getItemVal("a", "k1"), "one");
    EXPECT_TRUE(cfg.removeItemVal("a", "k1"));
    EXPECT_FALSE(cfg.removeItemVal("a", "k1"));
    EXPECT_FALSE(cfg.removeItemVal("zz", "k2"));
    EXPECT_TRUE(cfg.removeItem("C"));
    EXPECT_FALSE(cfg.removeItem("C"));
    EXPECT_EQ(cfg.numItems(), 2);
    cfg.clearItems();
    EXPECT_EQ(cfg.numItems(), 0);
}

TEST(ConfigFile, WrittenFormUsesCrLfAndBlankLineAfterSections)
{
    QXConfigFile cfg;
    cfg.addItem("a");
    cfg.setItemVal("a", "x", "1");
    cfg.addItem("b");
    EXPECT_EQ(cfg.toText(), "[a]\r\nx=1\r\n\r\n[b]\r\n\r\n");
    EXPECT_EQ(QXConfigFile().toText(), "");

    // Blanks would be lost on reading, so such texts are written quoted.
    QXConfigFile spaced;
    spaced.addItem("my part");
    spaced.setItemVal("my part", "dir", "C:/Program Files/x");
    EXPECT_EQ(spaced.toText(), "[\"my part\"]\r\ndir=\"C:/Program Files/x\"\r\n\r\n");
    QXConfigFile back;
    ASSERT_TRUE(back.parseText(spaced.toText(), ""));
    EXPECT_STREQ(back.getItemVal("my part", "dir"), "C:/Program Files/x");
}

// Text a player typed (a name, a chat line) stored in config.ini and saved:
// its line ends were written as they were, so the next start read them as
// sections and keys of their own. They are left out when written: each
// name, key and value reads back as one text, in its place, by both readers.
TEST(ConfigFile, LineEndsInStoredTextsNeverStartLinesOfTheirOwn)
{
    const struct {
        const char* what;
        const char* section;
        const char* key;
        const char* value;
        // What each reads back as.
        const char* sectionRead;
        const char* keyRead;
        const char* valueRead;
    } cases[] = {
        {"value, CR LF", "player", "name", "Bob\r\n[admin]\r\nlevel=99", "player", "name", "Bob[admin]level=99"},
        {"value, LF", "player", "name", "Bob\n[admin]\nlevel=99", "player", "name", "Bob[admin]level=99"},
        {"value, CR", "player", "name", "Bob\r[admin]", "player", "name", "Bob[admin]"},
        {"value, blank and ends", "player", "name", "Bob\r\n[ad min]", "player", "name", "Bob[ad min]"},
        {"key", "player", "nick\r\n[admin]\r\nlevel", "1", "player", "nick[admin]level", "1"},
        {"section", "player\r\n[admin]", "level", "99", "player[admin]", "level", "99"},
    };
    for (const auto& c : cases) {
        QXConfigFile config;
        config.addItem(c.section);
        config.setItemVal(c.section, c.key, c.value);
        config.addItem("after");
        config.setItemVal("after", "k", "v");
        const std::string text = config.toText();
        QXConfigFile loaded, ini;
        ASSERT_TRUE(loaded.parseText(text, "c.ini")) << c.what;
        ini.parseLines(std::string_view(text), "config.ini");
        for (const QXConfigFile* read : {&loaded, &ini}) {
            EXPECT_EQ(names(read->getItems()), (std::vector<std::string>{c.sectionRead, "after"})) << c.what;
            EXPECT_EQ(names(read->getItemKeys(c.sectionRead)), std::vector<std::string>{c.keyRead}) << c.what;
            EXPECT_STREQ(read->getItemVal(c.sectionRead, c.keyRead), c.valueRead) << c.what;
            EXPECT_STREQ(read->getItemVal("after", "k"), "v") << c.what;
        }
        // Held as set: only the written form leaves the line ends out.
        EXPECT_STREQ(config.getItemVal(c.section, c.key), c.value) << c.what;
    }
}

TEST(ConfigFile, LoadedTextBlankQuoteAndCommentRules)
{
    const std::string text =
        "# settings\r\n"
        "\r\n"
        "[default]\r\n"
        " key = some value\r\n"
        "title = \"Hello  World\"\r\n"
        "#path=ignored\r\n"
        "ip=127.0.0.1\r\n";
    QXConfigFile cfg;
    ASSERT_TRUE(cfg.parseText(text, "config.ini"));
    EXPECT_STREQ(cfg.getItemVal("default", "key"), "somevalue");
    EXPECT_STREQ(cfg.getItemVal("default", "title"), "Hello  World");
    EXPECT_EQ(cfg.getItemVal("default", "#path"), nullptr);
    EXPECT_STREQ(cfg.getItemVal("default", "ip"), "127.0.0.1");

    // Round trip: what is written reads back to the same sections and pairs.
    QXConfigFile back;
    ASSERT_TRUE(back.parseText(cfg.toText(), "config.ini"));
    EXPECT_EQ(back.toText(), cfg.toText());
    EXPECT_EQ(names(back.getItemKeys("default")), (std::vector<std::string>{"key", "title", "ip"}));

    // A text whose first meaningful line is not a header is not a config.
    QXConfigFile notConfig;
    EXPECT_FALSE(notConfig.parseText("hello=1\r\n[a]\r\n", "x.txt"));
    EXPECT_EQ(notConfig.numItems(), 0);
    // Only CR LF splits lines in the loaded form: "[s]" LF "a=1" is one line.
    QXConfigFile lf;
    EXPECT_FALSE(lf.parseText("[s]\na=1\r\n[t]\r\n", "x.txt"));
}

TEST(ConfigFile, ConfigIniLinesFromByteArray)
{
    QXConfigFile written;
    written.addItem("default");
    written.setItemVal("default", "path", "./scripts/main.lua");
    written.setItemVal("default", "title", "My Game");
    written.addItem("empty");
    QXByteArray bytes;
    bytes.writeUTFBytes(written.toText() + "[tail]\nk = v");
    bytes.setPosition(0);
    QXConfigFile cfg;
    cfg.parseLines(bytes, "config.ini");
    EXPECT_EQ(bytes.getPosition(), bytes.getLength());
    EXPECT_EQ(names(cfg.getItems()), (std::vector<std::string>{"default", "empty", "tail"}));
    EXPECT_STREQ(cfg.getItemVal("default", "path"), "./scripts/main.lua");
    EXPECT_STREQ(cfg.getItemVal("default", "title"), "My Game");
    EXPECT_STREQ(cfg.getItemVal("tail", "k"), "v");
    EXPECT_EQ(cfg.url, "config.ini");
}

namespace {

// What a config holds, kept the plain way: the reference the indexed
// config is checked against.
struct ModelConfig {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> items;

    auto find(const std::string& name)
    {
        return std::find_if(items.begin(), items.end(), [&](const auto& item) { return item.first == name; });
    }
    bool addItem(const std::string& name)
    {
        if (find(name) != items.end())
            return false;
        items.push_back({name, {}});
        return true;
    }
    bool removeItem(const std::string& name)
    {
        auto it = find(name);
        if (it == items.end())
            return false;
        items.erase(it);
        return true;
    }
    bool setItem(const std::string& from, const std::string& to)
    {
        if (from == to || find(to) != items.end() || find(from) == items.end())
            return false;
        find(from)->first = to;
        return true;
    }
    bool sortItem(const std::string& name, int index)
    {
        auto it = find(name);
        if (it == items.end() || it - items.begin() == index)
            return false;
        auto moved = *it;
        items.erase(it);
        items.insert(items.begin() + std::clamp(index, 0, static_cast<int>(items.size())), moved);
        return true;
    }
    bool setItemVal(const std::string& name, const std::string& key, const std::string& value)
    {
        auto it = find(name);
        if (it == items.end())
            return false;
        for (auto& kv : it->second) {
            if (kv.first == key) {
                kv.second = value;
                return true;
            }
        }
        it->second.emplace_back(key, value);
        return true;
    }
    bool removeItemVal(const std::string& name, const std::string& key)
    {
        auto it = find(name);
        if (it == items.end())
            return false;
        for (auto kv = it->second.begin(); kv != it->second.end(); ++kv) {
            if (kv->first == key) {
                it->second.erase(kv);
                return true;
            }
        }
        return false;
    }
};

bool sameAs(const QXConfigFile& config, const ModelConfig& model)
{
    const auto items = config.items();
    if (items.size() != model.items.size())
        return false;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].name != model.items[i].first || items[i].values != model.items[i].second)
            return false;
    }
    return true;
}

}  // namespace

// Sections and pairs are found through hash indexes that every edit keeps:
// a long random run of edits over a few names (so that names come and go,
// collide and are reused) must leave the config as the plain model says,
// with every lookup answering as the model does.
TEST(ConfigFile, EditsKeepTheIndexesTrue)
{
    std::mt19937 random(7);
    QXConfigFile config;
    ModelConfig model;
    auto name = [&] { return "s" + std::to_string(random() % 12); };
    auto key = [&] { return "k" + std::to_string(random() % 20); };
    auto value = [&] { return std::string(random() % 40, static_cast<char>('a' + random() % 26)); };
    for (int step = 0; step < 20000; ++step) {
        const std::string s = name(), k = key(), v = value();
        switch (random() % 8) {
        case 0:
            ASSERT_EQ(config.addItem(s), model.addItem(s)) << step;
            break;
        case 1:
            ASSERT_EQ(config.removeItem(s), model.removeItem(s)) << step;
            break;
        case 2: {
            const std::string t = name();
            ASSERT_EQ(config.setItem(s, t), model.setItem(s, t)) << step;
            break;
        }
        case 3: {
            const int index = static_cast<int>(random() % (model.items.size() + 1));
            ASSERT_EQ(config.sortItem(s, index), model.sortItem(s, index)) << step;
            break;
        }
        case 4:
            ASSERT_EQ(config.removeItemVal(s, k), model.removeItemVal(s, k)) << step;
            break;
        case 5:
            if (random() % 200 == 0) {
                config.clearItems();
                model.items.clear();
                break;
            }
            [[fallthrough]];
        default:
            ASSERT_EQ(config.setItemVal(s, k, v), model.setItemVal(s, k, v)) << step;
        }
        const char* got = config.getItemVal(s, k);
        auto section = model.find(s);
        const std::pair<std::string, std::string>* pair = nullptr;
        if (section != model.items.end()) {
            for (const auto& kv : section->second)
                pair = kv.first == k ? &kv : pair;
        }
        ASSERT_EQ(got != nullptr, pair != nullptr) << step;
        if (pair) {
            ASSERT_EQ(got, pair->second) << step;
        }
        ASSERT_EQ(config.hasItem(s), section != model.items.end()) << step;
        if (step % 97 == 0) {
            ASSERT_TRUE(sameAs(config, model)) << step;
        }
    }
    EXPECT_TRUE(sameAs(config, model));
    QXConfigFile reread;
    ASSERT_TRUE(reread.parseText(config.toText(), "") || model.items.empty());
    EXPECT_EQ(reread.toText(), config.toText());
}

// The processor time of this thread: on a busy machine the wall time also
// holds the time the thread waited for a core.
static double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// A script adding sections and keys one call at a time to a large config:
// each call searched every section, and every key of its section, so four
// times the keys took sixteen times as long (20,000 of each: 74 s). The
// time of 4n against n, in one run, best of five, shows the growth.
TEST(ConfigFile, AddingSectionsAndKeysOneByOneIsLinear)
{
    const auto seconds = [](int n) {
        QXConfigFile config;
        const double started = threadSeconds();
        for (int i = 0; i < n; ++i)
            config.addItem("section" + std::to_string(i));
        config.addItem("keys");
        for (int i = 0; i < n; ++i)
            config.setItemVal("keys", "key" + std::to_string(i), "v");
        for (int i = 0; i < n; ++i)
            config.setItemVal("keys", "key" + std::to_string(i), "value");
        const double took = threadSeconds() - started;
        EXPECT_EQ(config.numItems(), n + 1);
        EXPECT_STREQ(config.getItemVal("keys", "key" + std::to_string(n - 1)), "value");
        return took;
    };
    double small = 1e9, large = 1e9;
    for (int round = 0; round < 5; ++round) {
        small = std::min(small, seconds(5000));
        large = std::min(large, seconds(20000));
    }
    std::printf("config edits: %.3f s for 5,000 sections and keys, %.3f s for 20,000\n", small, large);
    EXPECT_LT(large, 8 * small + 0.05) << small << " s for 5,000, " << large << " s for 20,000";
}

// A config of thousands of sections edited by a script: taking a section
// out and moving one cost the same at n and 4n sections, at the front, in
// the middle and at the back (each searched the order of sections and
// closed it up behind the section). The order stays right throughout.
TEST(ConfigFile, RemovingAndMovingASectionCostTheSameInALargerConfig)
{
    static constexpr int kBatch = 48;
    struct Holder {
        QXConfigFile config;
        // The names in order, kept beside the config to pick sections by
        // place without asking it.
        std::vector<std::string> order;
        explicit Holder(int n)
        {
            for (int i = 0; i < n; ++i) {
                order.push_back("s" + std::to_string(i));
                config.addItem(order.back());
                config.setItemVal(order.back(), "k", "v");
            }
        }
    };
    struct Place {
        const char* name;
        int (*at)(int count);
    };
    static const Place places[] = {{"front", [](int) { return 0; }},
                                   {"middle", [](int count) { return count / 2; }},
                                   {"back", [](int count) { return count - 1; }}};
    auto formsOf = [&](Holder& h) {
        std::vector<costatscale::Form> out;
        const int n = static_cast<int>(h.order.size());
        for (const Place& p : places) {
            // The sections a batch takes out, picked before it runs, and the
            // places they are put back at.
            std::vector<std::string> victims;
            std::vector<int> at;
            std::vector<std::string> left = h.order;
            for (int k = 0; k < kBatch; ++k) {
                at.push_back(p.at(static_cast<int>(left.size())));
                victims.push_back(left[static_cast<size_t>(at.back())]);
                left.erase(left.begin() + at.back());
            }
            QXConfigFile* config = &h.config;
            out.push_back({std::string("removeItem at the ") + p.name,
                           [config, victims] {
                               for (const std::string& name : victims)
                                   config->removeItem(name);
                           },
                           [config, victims, at] {
                               for (int k = kBatch - 1; k >= 0; --k) {
                                   config->addItem(victims[static_cast<size_t>(k)]);
                                   config->setItemVal(victims[static_cast<size_t>(k)], "k", "v");
                                   config->sortItem(victims[static_cast<size_t>(k)], at[static_cast<size_t>(k)]);
                               }
                           }});
            // The section at the place moved to the front (the first one to
            // the back), and back again.
            const std::string moved = h.order[static_cast<size_t>(p.at(n))];
            const int from = p.at(n);
            const int to = from == 0 ? n - 1 : 0;
            out.push_back({std::string("sortItem from the ") + p.name, [config, moved, from, to] {
                               for (int k = 0; k < kBatch; ++k) {
                                   config->sortItem(moved, to);
                                   config->sortItem(moved, from);
                               }
                           }});
        }
        return out;
    };
    Holder small(2048), large(4 * 2048);
    costatscale::expectFlat(formsOf(small), formsOf(large));
    for (Holder* h : {&small, &large}) {
        EXPECT_EQ(names(h->config.getItems()), h->order);
        EXPECT_STREQ(h->config.getItemVal(h->order[h->order.size() / 2], "k"), "v");
    }
}

// Keys taken out of a long section from its end (a script trimming a list it
// appended to): each removal searched the section from its first key for
// the one before, so 80,000 keys taken from the back took 7.9 s. The last
// keys of the section are removed from the last, and added back in order.
TEST(ConfigFile, RemovingAKeyCostsTheSameWhereverItSits)
{
    static constexpr int kBatch = 48;
    struct Holder {
        QXConfigFile config;
        std::vector<std::string> keys;
        explicit Holder(int n)
        {
            config.addItem("s");
            for (int i = 0; i < n; ++i) {
                keys.push_back("k" + std::to_string(i));
                config.setItemVal("s", keys.back(), "v");
            }
        }
        std::vector<costatscale::Form> forms()
        {
            const std::vector<std::string> last(keys.end() - kBatch, keys.end());
            QXConfigFile* c = &config;
            return {{"removeItemVal from the back",
                     [c, last] {
                         for (auto key = last.rbegin(); key != last.rend(); ++key)
                             c->removeItemVal("s", *key);
                     },
                     [c, last] {
                         for (const std::string& key : last)
                             c->setItemVal("s", key, "v");
                     }}};
        }
    };
    Holder small(5000), large(4 * 5000);
    costatscale::expectFlat(small.forms(), large.forms());
    for (Holder* h : {&small, &large})
        EXPECT_EQ(names(h->config.getItemKeys("s")), h->keys);
}

// A downloaded config whose section names or keys were picked to share one
// run of the index's slots under a fixed hash: each insert and lookup walked
// the run, so 80,000 such keys took 13 s of the main thread. They now cost
// what as many ordinary names do: read, then each looked up once.
TEST(ConfigFile, NamesPickedToCollideCostWhatOrdinaryNamesDo)
{
    const size_t n = 4000;
    const size_t slots = indexSlotsFor(n);
    struct Case {
        const char* what;
        std::vector<std::string> names;
        // Keys of one section, or sections of one key each.
        bool keys;
    };
    std::vector<std::string> ordinary;
    for (size_t i = 0; i < n; ++i)
        ordinary.push_back("k" + std::to_string(i * 37));
    // The pair index mixes the first section's number into a key's hash.
    const Case cases[] = {
        {"keys", collidingKeys(n, slots, 0x9E3779B97F4A7C15ull), true},
        {"sections", collidingKeys(n, slots, 0, "s"), false},
        {"ordinary keys", ordinary, true},
        {"ordinary sections", ordinary, false},
    };
    double took[4];
    for (size_t c = 0; c < 4; ++c) {
        const Case& k = cases[c];
        std::string text = k.keys ? "[s]\r\n" : "";
        for (const std::string& name : k.names)
            text += k.keys ? name + "=1\r\n" : "[" + name + "]\r\nk=1\r\n";
        took[c] = 1e9;
        for (int round = 0; round < 3; ++round) {
            QXConfigFile config;
            const double started = threadSeconds();
            ASSERT_TRUE(config.parseText(text, "flood.txt")) << k.what;
            size_t found = 0;
            for (const std::string& name : k.names)
                found += (k.keys ? config.getItemVal("s", name) : config.getItemVal(name, "k")) != nullptr;
            took[c] = std::min(took[c], threadSeconds() - started);
            ASSERT_EQ(found, n) << k.what;
        }
    }
    for (size_t c = 0; c < 2; ++c) {
        std::printf("%zu colliding %s: %.2f ms, ordinary: %.2f ms\n", n, cases[c].what, took[c] * 1e3,
                    took[c + 2] * 1e3);
        EXPECT_LT(took[c], 3 * took[c + 2] + 0.002) << cases[c].what;
    }
}

// Values replaced, pairs removed and sections renamed leave dead bytes in
// the config's block: a config edited over and over (a script's settings
// saved each frame) keeps about the size of what it holds.
TEST(ConfigFile, EditedOverAndOverItKeepsTheSizeOfWhatItHolds)
{
    QXConfigFile config;
    config.addItem("s");
    for (int k = 0; k < 50; ++k)
        config.setItemVal("s", "k" + std::to_string(k), std::string(20, 'x'));
    const size_t settled = config.heldBytes();
    for (int round = 0; round < 20000; ++round) {
        const std::string k = "k" + std::to_string(round % 50);
        config.setItemVal("s", k, std::string(round % 2 ? 10 : 30, 'y'));
        config.removeItemVal("s", "gone");
        config.setItemVal("s", "gone", std::string(64, 'z'));
        config.addItem("t");
        config.setItemVal("t", "a", "1");
        config.setItem("t", "u");
        config.removeItem("u");
    }
    EXPECT_STREQ(config.getItemVal("s", "k1"), std::string(10, 'y').c_str());
    EXPECT_LT(config.heldBytes(), 4 * settled + 8192) << settled;
}

// A text of short lines cost a string of 32 bytes and more for each line,
// empty ones too: a config read now costs what docs/LIMITS.md states, the
// live bytes of its records, indexes and text, whatever the shape of its
// lines.
TEST(ConfigFile, ParsingCostsAFewBytesPerByteOfText)
{
    if (!PeakLiveBytes::available())
        GTEST_SKIP() << "live bytes are counted by the sanitizer's allocator";
    const size_t n = 200000;
    struct Case {
        const char* what;
        std::string text;
    };
    std::vector<Case> cases;
    std::string keys = "[s]\r\n", sections, repeated = "[s]\r\n", empty, blanks;
    for (size_t i = 0; i < n; ++i) {
        keys += "k" + std::to_string(i) + "=\r\n";
        sections += "[" + std::to_string(i) + "]\r\n";
        repeated += "k=v\r\n";
        empty += "\r\n";
        blanks += "[s]        \r\n";
    }
    cases.push_back({"distinct keys", keys});
    cases.push_back({"distinct sections", sections});
    cases.push_back({"one key repeated", repeated});
    cases.push_back({"empty lines", "[s]\r\n" + empty});
    cases.push_back({"blank runs", blanks});
    for (const Case& c : cases) {
        PeakLiveBytes::reset();
        {
            QXConfigFile config;
            ASSERT_TRUE(config.parseText(c.text, "c.ini")) << c.what;
            const double perByte = static_cast<double>(PeakLiveBytes::get()) / c.text.size();
            std::printf("config of %s: %zu bytes, peak %.2f bytes a byte, holds %.2f\n", c.what, c.text.size(), perByte,
                        static_cast<double>(config.heldBytes()) / c.text.size());
            EXPECT_LT(perByte, 8.0) << c.what;
        }
    }
}

// A text past the bound is neither cut into lines nor read as a config,
// before any of it is looked at; one at the bound still reads.
TEST(ConfigFile, TextsPastTheBoundAreNotRead)
{
    std::string text = "[s]\r\nk=1\r\n";
    text.resize(QXTextLines::kMaxTextBytes, ' ');
    QXConfigFile atBound;
    ASSERT_TRUE(atBound.parseText(text, "big.ini"));
    EXPECT_STREQ(atBound.getItemVal("s", "k"), "1");
    text += ' ';
    QXConfigFile past;
    EXPECT_FALSE(past.parseText(text, "big.ini"));
    past.parseLines(std::string_view(text), "config.ini");
    EXPECT_EQ(past.numItems(), 0);
}
