/*
 * Pins the exact results of the QXUtils helpers for numbers, angles, strings, paths and URIs, and
 * the basic edits of QXStringVector. Most tests run a table of inputs through one helper and
 * compare each answer with a literal, so a change in rounding, padding or edge handling shows up
 * as a failed row. Two pieces of shared state matter: the QXRandom sequence, which is reseeded
 * before each check that depends on it, and the list splitString returns when the caller passes
 * none.
 */
#include "core/QXMatrix3D.h"
#include "core/QXRandom.h"
#include "core/QXStringVector.h"
#include "core/QXUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(Utils, ToTextFormat)
{
    // Text keeps at most two decimals and drops trailing zeros, so 1234.567 becomes 1234.57 and
    // 0.999 becomes 1. A negative value that rounds to zero must also lose its sign: -0.004 gives
    // "0", not "-0".
    struct Case {
        float value;
        const char* text;
    } cases[] = {
        {3, "3"},     {1.5f, "1.5"}, {1.25f, "1.25"},        {-0.001f, "0"},  {-0.004f, "0"}, {2.5f, "2.5"},
        {100, "100"}, {0.5f, "0.5"}, {0.05f, "0.05"},        {-2.5f, "-2.5"}, {-7, "-7"},     {10, "10"},
        {0, "0"},     {-0.0f, "0"},  {1234.567f, "1234.57"}, {0.999f, "1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXUtils::toText(c.value), c.text) << c.value;
}

TEST(Utils, ToStringAndToFixedFormats)
{
    // Width is not simply a digit count: in radix 16, 255 takes eight digits at width 3 but six at
    // width 6. A short width never cuts digits off, as -1 at width 2 shows, and decimal 42 gets no
    // padding at width 9.
    struct Case {
        int value, radix, width;
        const char* text;
    } cases[] = {
        {255, 16, 2, "ff"},
        {255, 16, 3, "000000ff"},
        {255, 16, 4, "00ff"},
        {255, 16, 6, "0000ff"},
        {0x7BCDEF12, 16, 8, "7bcdef12"},
        {8, 8, 0, "10"},
        {-1, 10, 2, "-1"},
        {42, 10, 9, "42"},
        {-1, 16, 2, "ffffffff"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QXUtils::toString(c.value, c.radix, c.width), c.text);

    EXPECT_EQ(QXUtils::toFixed(3, 1.23456f), "1.23");
    // 1.25 is exact in binary, so this is a true tie, and it goes to the even digit.
    EXPECT_EQ(QXUtils::toFixed(1, 1.25f), "1.2");
    EXPECT_EQ(QXUtils::toFixed(4, 1.23456f), "1.2346");
    EXPECT_EQ(QXUtils::toFixed(6, 0.5f), "0.500000");
}

TEST(Utils, NumberParsing)
{
    EXPECT_EQ(QXUtils::toInt("", 10), 0);
    // Parsing stops at the first character that is no digit of the radix; with no digits at all
    // the result is 0.
    EXPECT_EQ(QXUtils::toInt("42abc", 10), 42);
    EXPECT_EQ(QXUtils::toInt("ff", 16), 255);
    // Eight hex digits wrap to the signed value, the reverse of toString giving "ffffffff" for -1.
    EXPECT_EQ(QXUtils::toInt("ffffffff", 16), -1);
    EXPECT_EQ(QXUtils::toInt("17", 8), 15);
    EXPECT_EQ(QXUtils::toInt("xyz", 10), 0);
    EXPECT_FLOAT_EQ(QXUtils::toNumber("1.5e2"), 150);
    EXPECT_FLOAT_EQ(QXUtils::toNumber("abc"), 0);
    EXPECT_TRUE(QXUtils::checkTinyNumber(1.0f, 1.0009f));
    EXPECT_FALSE(QXUtils::checkTinyNumber(1.0f, 1.002f));
}

TEST(Utils, AnglesAndPowers)
{
    // Zero and negatives give 1, and an exact power stays as it is: 8 gives 8, 9 gives 16.
    const int pow2[][2] = {{0, 1}, {-5, 1}, {1, 1}, {5, 8}, {8, 8}, {9, 16}, {1000, 1024}};
    for (const auto& c : pow2)
        EXPECT_EQ(QXUtils::getNextPowerOfTwo(c[0]), c[1]) << c[0];

    // The fraction is cut toward zero before wrapping into 0 to 359: -30.7 becomes -30, then 330,
    // where rounding down would give 329.
    const float rot[][2] = {{-30.7f, 330}, {725, 5}, {0, 0}, {359.9f, 359}, {-360, 0}, {-1, 359}};
    for (const auto& c : rot)
        EXPECT_FLOAT_EQ(QXUtils::adjustRotate(c[0]), c[1]) << c[0];

    // Degrees run clockwise from negative y: (0, -5) is 0, (1, 0) is 90 and (0, 5) is 180.
    struct Dir {
        float dx, dy;
        int deg;
    } dirs[] = {{1, 0, 90},
                {-1, 0, 270},
                {0, 5, 180},
                {0, -5, 0},
                {0, 0, 0},
                {1, 1, 135},
                {-1, 1, 225},
                {1, -1, 45},
                // Non-finite offsets (a move target stored as NaN or infinity)
                // convert as script numbers do (NaN faces 0), never by a cast
                // the sanitizer stops at.
                {NAN, 1, 0},
                {1, NAN, 0},
                {NAN, 0, 0},
                {NAN, NAN, 0},
                {INFINITY, INFINITY, 0},
                {-INFINITY, INFINITY, 0},
                {INFINITY, 1, 90},
                {-INFINITY, 1, 270}};
    for (const Dir& d : dirs)
        EXPECT_EQ(QXUtils::calcDirection(d.dx, d.dy), d.deg) << d.dx << "," << d.dy;
}

TEST(Utils, RandomFixedRange)
{
    // Equal bounds draw nothing from the sequence.
    QXRandom::seed(99);
    EXPECT_FLOAT_EQ(QXUtils::getRandomFixed(3, 3), 3);
    // This is the first number after seed 99 only if the call above drew nothing; reseeding and
    // drawing again proves it.
    const int next = QXRandom::next();
    QXRandom::seed(99);
    EXPECT_EQ(QXRandom::next(), next);
    QXRandom::seed(7);
    for (int i = 0; i < 500; ++i) {
        const float v = QXUtils::getRandomFixed(-2, 6);
        EXPECT_GE(v, -2.0f);
        EXPECT_LT(v, 6.0f);
    }
}

TEST(Utils, IdentityCheckIsExact)
{
    QXMatrix3D m;
    EXPECT_TRUE(QXUtils::checkIdentityMatrix(m));
    // Small enough that a comparison with a tolerance would still accept the matrix.
    m.m[14] = 1e-7f;
    EXPECT_FALSE(QXUtils::checkIdentityMatrix(m));
}

TEST(Utils, CaseConversionTouchesAsciiLettersOnly)
{
    EXPECT_EQ(QXUtils::toLowerCase("AbC-Z\xC3\x84"), "abc-z\xC3\x84");
    // "{" directly follows "z" in ASCII, so it catches a letter range that is one too wide.
    EXPECT_EQ(QXUtils::toUpperCase("abc-z{\xC3\xA4"), "ABC-Z{\xC3\xA4");
}

TEST(Utils, PathHelpersTable)
{
    // The postfix starts at the last dot of the whole path, even one in a directory name:
    // "a/b.c/d" gives ".c/d". Without a dot both trimPostfix and getPostfix are empty.
    struct Case {
        const char* path;
        const char* trimPostfix;
        const char* postfix;
        const char* trimFilename;
        const char* filename;
    } cases[] = {
        {"a/b/c.png", "a/b/c", ".png", "a/b/", "c.png"},
        {"a/b.c/d", "a/b", ".c/d", "a/b.c/", "d"},
        {"name.txt", "name", ".txt", "", ""},
        {"dir/", "", "", "dir/", ""},
        {"", "", "", "", ""},
        {"x.tar.gz", "x.tar", ".gz", "", ""},
        {"/abs/file", "", "", "/abs/", "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(QXUtils::trimPostfix(c.path), c.trimPostfix);
        EXPECT_EQ(QXUtils::getPostfix(c.path), c.postfix);
        EXPECT_EQ(QXUtils::trimFilename(c.path), c.trimFilename);
        EXPECT_EQ(QXUtils::getFilename(c.path), c.filename);
    }
}

TEST(Utils, URITable)
{
    struct Case {
        std::string plain;
        std::string encoded;
    } cases[] = {
        {"A\xE4\xB8\xAD", "A%e4%b8%ad"},
        {"a b&c%d?e=f", "a b&c%d?e=f"},
        {"\xFF\x80", "%ff%80"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QXUtils::encodeURI(c.plain), c.encoded);
        // encodeURI leaves "%" as it is, so such text does not survive decoding and is left out of
        // the way back.
        if (c.plain.find('%') == std::string::npos) {
            EXPECT_EQ(QXUtils::decodeURI(c.encoded), c.plain);
        }
    }
    EXPECT_EQ(QXUtils::decodeURI("A%e4%b8%ad"), "A\xE4\xB8\xAD");
    EXPECT_EQ(QXUtils::decodeURI("100%25"), "100%");
    EXPECT_EQ(QXUtils::decodeURI("a%41b"), "aAb");
    // A "%" at the very end gives a zero byte; one digit is taken as it is.
    EXPECT_EQ(QXUtils::decodeURI("x%"), std::string("x\0", 2));
    EXPECT_EQ(QXUtils::decodeURI("x%4"), "x\x04");
    // Both characters after "%" are consumed even when they are not hex. The explicit length keeps
    // the zero byte in the expected string.
    EXPECT_EQ(QXUtils::decodeURI("%zzq"), std::string("\0q", 2));
}

TEST(Utils, SplitJoinReplaceCount)
{
    // With no list given, v is the shared one, so its items are checked before the next split
    // overwrites them.
    QXStringVector* v = QXUtils::splitString("a,,b", ",");
    ASSERT_EQ(v->size(), 3);
    EXPECT_STREQ(v->get(0), "a");
    EXPECT_STREQ(v->get(1), "");
    EXPECT_STREQ(v->get(2), "b");
    EXPECT_EQ(v->get(3), nullptr);
    EXPECT_EQ(v->get(-1), nullptr);
    EXPECT_EQ(QXUtils::splitString("", ",")->size(), 1);
    EXPECT_EQ(QXUtils::splitString("a\r\nb\r\n", "\r\n")->size(), 3);
    // The shared list is reused when no list is given.
    EXPECT_EQ(QXUtils::splitString("x", ","), v);
    QXStringVector own;
    EXPECT_EQ(QXUtils::splitString("1::2", "::", &own), &own);
    EXPECT_EQ(QXUtils::joinString(own, "+"), "1+2");
    EXPECT_EQ(QXUtils::joinString(QXStringVector(), "+"), "");

    EXPECT_EQ(QXUtils::replaceString("aXbXc", "X", "--"), "a--b--c");
    // Inserted text is not searched again, or this replacement would never end.
    EXPECT_EQ(QXUtils::replaceString("aa", "a", "aa"), "aaaa");
    EXPECT_EQ(QXUtils::replaceString("\"x\"", "\"", ""), "x");
    EXPECT_EQ(QXUtils::countString("aaaa", "aa"), 2);
    // The third argument limits where a match may start: "aa" is found at 0 and 2, and only 0 lies
    // below 1.
    EXPECT_EQ(QXUtils::countString("aaaa", "aa", 1), 1);
    EXPECT_EQ(QXUtils::countString("aaaa", "aa", 0), 0);
    EXPECT_EQ(QXUtils::countString("abcabc", "bc", 4), 1);
    EXPECT_EQ(QXUtils::countString("abcabc", "bc", 5), 2);
}

TEST(Utils, EraseSpaceKeepsQuotedRuns)
{
    EXPECT_EQ(QXUtils::eraseSpace("a b\"c d\"e"), "abc de");
    EXPECT_EQ(QXUtils::eraseSpace(" key = some value"), "key=somevalue");
    EXPECT_EQ(QXUtils::eraseSpace("k = \"two  words\" "), "k=two  words");
    EXPECT_EQ(QXUtils::eraseSpace("tab\there"), "tab\there");
    // An unclosed quote keeps spaces up to the end of the text.
    EXPECT_EQ(QXUtils::eraseSpace("a \"b c"), "ab c");
}

TEST(Utils, DebugTextConvertsQuotedRuns)
{
    auto mark = [](const std::string& s) { return "<" + s + ">"; };
    // The run handed to the converter includes the closing quote but not the opening one, hence
    // "<hi'>".
    EXPECT_EQ(QXUtils::debugText("say 'hi' now", mark), "say '<hi'> now");
    EXPECT_EQ(QXUtils::debugText("x \"y\" z", mark), "x \"<y\"> z");
    EXPECT_EQ(QXUtils::debugText("plain", mark), "plain");
}

TEST(StringVector, InsertGetErase)
{
    QXStringVector v;
    v.push("b");
    v.insert(0, "a");
    v.insert(2, "c");
    ASSERT_EQ(v.size(), 3);
    EXPECT_STREQ(v.get(0), "a");
    EXPECT_STREQ(v.get(2), "c");
    v.erase(1);
    EXPECT_STREQ(v.get(1), "c");
    v.pop();
    EXPECT_EQ(v.size(), 1);
}
