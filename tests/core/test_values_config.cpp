#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXStringVector.h"

#include <gtest/gtest.h>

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
