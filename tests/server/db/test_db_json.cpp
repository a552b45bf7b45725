/*
 * Checks the text form of DBValue trees and the containers beneath it. parseJsonDocument picks its
 * reader by the start of the text: what opens with kDBJsonFormatLine is read strictly, with
 * escapes, and anything else in the old unescaped dialect, while parsePlainJsonDocument reads
 * escaped JSON without that line. Writer tests mostly build a tree, write it, parse the result and
 * compare with deepEquals, or hold the output against a slower reference such as std::to_chars.
 * The closing tests drive DBMemberList, DBText and DBValue directly. No test leaves state for
 * another, so they can run in any order.
 */
#include "server/db/DBJson.h"
#include "server/db/DBJsonWriter.h"
#include "server/db/DBValue.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// Reaches the old dialect only because the text lacks the format line; putting kDBJsonFormatLine
// in front would send it to the strict reader instead.
DBValue::Ptr parseLegacy(const std::string& text)
{
    DBJsonParseResult r = parseJsonDocument(text);
    EXPECT_TRUE(r.document) << r.error;
    return std::move(r.document);
}

std::string writePlain(const DBValue& v)
{
    std::string out;
    EXPECT_TRUE(writePlainJson(v, out));
    return out;
}

// Goes through writeJsonDocument, not writePlainJson, because parseJsonDocument has to recognise
// the dialect from the text itself. A string such as "a,b" would be split at its comma if the
// output were taken for the old dialect.
DBValue::Ptr roundTrip(const DBValue& v)
{
    std::string text;
    EXPECT_TRUE(writeJsonDocument(v, text));
    DBJsonParseResult r = parseJsonDocument(text);
    EXPECT_TRUE(r.document) << r.error << " in " << text;
    return std::move(r.document);
}

// A document's root must be an object, so a lone number or string has to be wrapped in one before
// it can make a round trip.
DBValue::Ptr objectWith(const std::string& key, DBValue v)
{
    auto o = DBValue::makeObject();
    o->insertMember(key, std::move(v));
    return o;
}

}  // namespace

// The unescaped dialect, as scripts and old database files use it.
TEST(DBLegacyJson, MixedQuotedAndUnquotedMembers)
{
    // Quotes decide the kind where the characters could be either: 1 is a number, "2" a string. An
    // unquoted word that is no number and no keyword, like x, becomes a string too.
    auto doc = parseLegacy(R"({a:1,"b":"x y",c:true,d:null,e:[1,"2",x]})");
    ASSERT_EQ(doc->members().size(), 5u);
    EXPECT_EQ(doc->member("a")->type(), DBValue::Number);
    EXPECT_EQ(doc->member("a")->number(), 1.0);
    EXPECT_EQ(doc->member("b")->type(), DBValue::String);
    EXPECT_EQ(doc->member("b")->text(), "x y");
    EXPECT_EQ(doc->member("c")->type(), DBValue::Boolean);
    EXPECT_TRUE(doc->member("c")->flag());
    EXPECT_EQ(doc->member("d")->type(), DBValue::Null);
    const DBValue* e = doc->member("e");
    ASSERT_EQ(e->type(), DBValue::Array);
    ASSERT_EQ(e->elements().size(), 3u);
    EXPECT_EQ(e->elements()[0].type(), DBValue::Number);
    EXPECT_EQ(e->elements()[1].type(), DBValue::String);
    EXPECT_EQ(e->elements()[1].text(), "2");
    EXPECT_EQ(e->elements()[2].text(), "x");
}

TEST(DBLegacyJson, DialectQuirksAreKept)
{
    struct Case {
        const char* text;
        const char* key;
        DBValue::Type type;
        // Null marks the case whose value is a number instead of text.
        const char* textValue;
    };
    const Case cases[] = {
        {R"({"v":1e5})", "v", DBValue::String, "1e5"},                      // the letter makes it text
        {"{\"s\":\"a\tb\"}", "s", DBValue::String, "ab"},                   // tab dropped inside quotes
        {R"({"s":"a,b"})", "s", DBValue::String, "a"},                      // comma splits the member
        {R"({"a":1,"a":2})", "a", DBValue::Number, nullptr},                // first insertion wins
        {R"({"p":"games\dir\x"})", "p", DBValue::String, "games\\dir\\x"},  // backslash is ordinary
        {R"({"t":"10:30"})", "t", DBValue::String, "1030"},                 // a colon acts even inside quotes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto doc = parseLegacy(c.text);
        const DBValue* v = doc->member(c.key);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->type(), c.type);
        // The repeated key is the one case without text: its value must be the 1 inserted first,
        // not the 2 that follows.
        if (c.textValue)
            EXPECT_EQ(v->text(), c.textValue);
        else
            EXPECT_EQ(v->number(), 1.0);
    }
}

TEST(DBLegacyJson, TextWithoutBraceIsEmptyObjectAndTruncatedTextKeepsCompletedMembers)
{
    // Text with no object in it gives an empty object here, not a null document with an error.
    auto empty = parseLegacy("no object here");
    EXPECT_EQ(empty->type(), DBValue::Object);
    EXPECT_TRUE(empty->members().empty());

    // The text stops after the key "d", with two braces still open. The members finished by then
    // stay, and "b" is attached to the root although its own brace never closes.
    auto partial = parseLegacy(R"({"a":1,"b":{"c":2,"d")");
    EXPECT_EQ(partial->member("a")->number(), 1.0);
    ASSERT_NE(partial->member("b"), nullptr);
    EXPECT_EQ(partial->member("b")->member("c")->number(), 2.0);
}

TEST(DBJsonWriter, KeysInByteOrderAndCompactNumbers)
{
    // Keys compare as bytes, not as numbers, so "10" comes before "9" and digits before letters.
    // Numbers lose needless digits: 1.50 is written 1.5, while 100 stays 100.
    auto doc = parseLegacy(R"({"b":1,"a":2,"10":3,"9":4,"n":1.50,"m":100})");
    EXPECT_EQ(writePlain(*doc), R"({"10":3,"9":4,"a":2,"b":1,"m":100,"n":1.5})");
}

TEST(DBJsonWriter, NumbersAndStringsOfAllKindsReadBackUnchanged)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Takes in both zeros, the smallest subnormal (5e-324), the smallest normal double and both
    // infinities. 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal is
    // already rounded before it is written.
    const double numbers[] = {0.0,
                              -0.0,
                              1.0 / 3.0,
                              1e300,
                              -1e300,
                              5e-324,
                              2.2250738585072014e-308,
                              -0.0000001,
                              123456789.123456789,
                              1e24,
                              9007199254740993.0,
                              1e-7,
                              inf,
                              -inf,
                              std::numeric_limits<double>::quiet_NaN()};
    for (double n : numbers) {
        SCOPED_TRACE(n);
        auto doc = objectWith("n", DBValue::ofNumber(n));
        auto back = roundTrip(*doc);
        ASSERT_NE(back->member("n"), nullptr);
        // NaN is unequal to itself under ==, so this passes for the last number only because
        // deepEquals compares it in another way.
        EXPECT_TRUE(back->deepEquals(*doc)) << writePlain(*back);
    }

    std::string allBytes;
    // Starts at 1 because NUL has its own entry below. That entry passes its length, 3 + 1 + 6 =
    // 10 bytes, since a plain literal would end at the NUL.
    for (int b = 1; b < 256; ++b)
        allBytes += static_cast<char>(b);
    const std::string strings[] = {
        "",
        "with \"quotes\"",
        "a,b:c{d}e[f]g",
        "tab\tcr\rlf\n",
        "back\\slash \\n not an escape",
        "\xE4\xBD\xA0\xE5\xA5\xBD \xF0\x9F\x98\x80 \xFF\xFE",
        std::string("nul\0inside", 10),
        "  leading and trailing  ",
        "true",
        "null",
        "12.5",
        allBytes,
    };
    for (const std::string& s : strings) {
        SCOPED_TRACE(s);
        // Each string serves as key and as value, so both ways of writing and reading text are
        // covered; the empty one gets the key "k". Strings that look like other kinds, "true",
        // "null" and "12.5", must come back as strings.
        auto doc = objectWith(s.empty() ? "k" : s, DBValue::ofString(s));
        auto back = roundTrip(*doc);
        EXPECT_TRUE(back->deepEquals(*doc)) << writePlain(*back);
    }
}

TEST(DBJsonWriter, NestedTreesAndDeepArraysRoundTrip)
{
    auto doc = DBValue::makeObject();
    DBValue* level = doc.get();
    // An array chain just inside the depth limit.
    DBValue chain(DBValue::Array);
    DBValue* tip = &chain;
    // The loop adds kDBMaxDepth - 2 arrays. With chain itself and the root object that makes
    // exactly kDBMaxDepth nested containers, the deepest tree this file expects to be written and
    // read.
    for (int i = 2; i < kDBMaxDepth; ++i)
        tip = &tip->elements().emplace_back(DBValue::Array);
    tip->elements().push_back(DBValue::ofNumber(7));
    // Moves the whole chain into the document; tip pointed into it and is not used from here on.
    level->insertMember("deep", std::move(chain));
    DBValue inner(DBValue::Object);
    inner.insertMember("t", DBValue::ofBoolean(true));
    inner.insertMember("f", DBValue::ofBoolean(false));
    inner.insertMember("z", DBValue());
    // Mixes an object, a string, an empty array and an empty object in one list, so that empty
    // containers are seen to keep their kind and their place.
    DBValue list(DBValue::Array);
    list.elements().push_back(std::move(inner));
    list.elements().push_back(DBValue::ofString("s"));
    list.elements().emplace_back(DBValue::Array);
    list.elements().emplace_back(DBValue::Object);
    level->insertMember("list", std::move(list));

    auto back = roundTrip(*doc);
    EXPECT_TRUE(back->deepEquals(*doc));
}

TEST(DBJsonWriter, WriterRefusesTreesBeyondTheDepthLimit)
{
    auto doc = DBValue::makeObject();
    DBValue* tip = doc.get();
    // The root plus kDBMaxDepth objects inside it is one container more than the deepest tree
    // NestedTreesAndDeepArraysRoundTrip gets through, so the two tests pin the limit from both
    // sides.
    for (int i = 0; i < kDBMaxDepth; ++i) {
        tip->insertMember("x", DBValue(DBValue::Object));
        tip = tip->member("x");
    }
    std::string out;
    EXPECT_FALSE(writeJsonDocument(*doc, out));
}

TEST(DBJsonWriter, OutputGrowsPastTheOldBufferSize)
{
    auto doc = DBValue::makeObject();
    DBValue list(DBValue::Array);
    const std::string chunk(100000, 'q');
    // 120 strings of 100,000 bytes are 12,000,000 bytes of text alone; quotes and commas take the
    // output past the size checked below.
    for (int i = 0; i < 120; ++i)
        list.elements().push_back(DBValue::ofString(chunk));
    doc->insertMember("big", std::move(list));
    std::string out;
    ASSERT_TRUE(writeJsonDocument(*doc, out));
    EXPECT_GT(out.size(), 12000000u);
    auto back = parseJsonDocument(out);
    ASSERT_TRUE(back.document);
    EXPECT_TRUE(back.document->deepEquals(*doc));
}

// Text gathers in a buffer of its own before it reaches the output: strings
// and runs of escapes across its edges come out whole and in order, in both
// the compact and the pretty form.
TEST(DBJsonWriter, LongStringsWithEscapesAcrossTheBufferEdges)
{
    const std::string pattern = "ab\"c\\\n\x01\x1f\t\xC3\xA9";
    const std::string escaped = "ab\\\"c\\\\\\n\\u0001\\u001f\\t\xC3\xA9";
    for (size_t repeats : {1u, 270u, 271u, 1638u, 1639u, 5000u}) {
        SCOPED_TRACE(repeats);
        std::string text, expected;
        for (size_t i = 0; i < repeats; ++i) {
            text += pattern;
            expected += escaped;
        }
        auto doc = objectWith("k", DBValue::ofString(text));
        doc->insertMember("n", DBValue::ofNumber(-0.5));
        EXPECT_EQ(writePlain(*doc), "{\"k\":\"" + expected + "\",\"n\":-0.5}");
        std::string pretty;
        // The third argument asks for the pretty form: one member a line, two spaces of indent, a
        // space after the colon and no newline at the end.
        ASSERT_TRUE(writePlainJson(*doc, pretty, true));
        EXPECT_EQ(pretty, "{\n  \"k\": \"" + expected + "\",\n  \"n\": -0.5\n}");
    }
}

// Text is escaped in whole words where it can be: every byte that needs an
// escape, and some that do not, at every place of strings on both sides of a
// word's and a vector's length, must come out as escaping byte by byte
// gives, and read back the same.
TEST(DBJsonWriter, EveryByteAtEveryPlaceIsEscapedAsByteByByte)
{
    // The plain, slow way to escape, which the writer's output must equal byte for byte. It adds
    // the surrounding quotes itself, so its result can be compared with writeString directly.
    auto reference = [](const std::string& text) {
        std::string out = "\"";
        // The byte must be unsigned: as a signed char 0xff would be -1, fall below 0x20 and be
        // escaped as a control byte.
        for (unsigned char c : text) {
            static const char kHex[] = "0123456789abcdef";
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default:
                if (c < 0x20)
                    out += std::string("\\u00") + kHex[c >> 4] + kHex[c & 15];
                else
                    out += static_cast<char>(c);
            }
        }
        return out + "\"";
    };
    // Besides the bytes that need an escape, these are the ones a word-wide test could mistake for
    // them: 0x20 just above the control range, 0x21 and 0x5b just below the quote and the
    // backslash, and 0xa2 and 0xdc, which are those two with the high bit set.
    const unsigned char bytes[] = {'"',  '\\', '\n', '\t', 0x00, 0x01, 0x1f, 0x20,
                                   0x21, 0x5b, 0x7f, 0x80, 0xa2, 0xdc, 0xff};
    // One less, equal and one more around 8, 16 and 24 bytes, so that the leftover bytes after the
    // last whole word are tested as well as the words.
    for (size_t length : {1u, 7u, 8u, 9u, 15u, 16u, 17u, 23u, 24u, 25u, 33u}) {
        for (size_t at = 0; at < length; ++at) {
            for (unsigned char b : bytes) {
                std::string text(length, 'x');
                text[at] = static_cast<char>(b);
                // A second one further on: a word may hold several.
                if (at + 3 < length)
                    text[at + 3] = '"';
                SCOPED_TRACE(reference(text));
                std::string out;
                // The writer is a temporary that ends with this statement, so whatever it gathered
                // must have reached out before the next line compares it.
                DBJsonWriter(out).writeString(text);
                EXPECT_EQ(out, reference(text));
                // Keys and values of up to 23 bytes are held inline and take
                // a way of their own.
                auto doc = objectWith(text, DBValue::ofString(text));
                EXPECT_EQ(writePlain(*doc), "{" + reference(text) + ":" + reference(text) + "}");
                const auto back = roundTrip(*doc);
                ASSERT_TRUE(back);
                EXPECT_TRUE(back->deepEquals(*doc));
            }
        }
    }
}

// Whole numbers take a shorter way to their text than others: it must be the
// text the general conversion gives, whatever the digits, sign and size.
TEST(DBJsonWriter, WholeNumbersAreWrittenAsTheGeneralConversionWritesThem)
{
    // Whole numbers are not always written digit by digit: std::to_chars takes the shorter form,
    // so 100 stays 100 but 1000000 becomes 1e+06, and negative zero is -0. Values on both sides of
    // 2^53 cover the point beyond which a double no longer holds every whole number.
    std::vector<double> numbers = {0.0,
                                   -0.0,
                                   1.0,
                                   -1.0,
                                   9.0,
                                   10.0,
                                   -10.0,
                                   100.0,
                                   101.0,
                                   1e6,
                                   -1e6,
                                   1e15,
                                   999999999999999.0,
                                   1e16,
                                   12345678901.0,
                                   9007199254740991.0,
                                   -9007199254740991.0,
                                   9007199254740992.0,
                                   9007199254740993.0,
                                   18014398509481984.0,
                                   1e21,
                                   -1e22,
                                   123456789012345678.0};
    // Adds the multiples of 37 from -74000 to 74000, for many digit patterns of one to five digits
    // with either sign.
    for (int i = -2000; i <= 2000; ++i)
        numbers.push_back(i * 37.0);
    for (double n : numbers) {
        char expected[64];
        // std::to_chars writes no terminating NUL, so the expected text is built from the range up
        // to end.ptr.
        const auto end = std::to_chars(expected, expected + sizeof expected, n);
        std::string out;
        DBJsonWriter(out).writeNumber(n);
        EXPECT_EQ(out, std::string(expected, end.ptr)) << n;
    }
}

// Nesting beyond the limit in either dialect is reported, not recursed into.
TEST(DBJsonReader, DeepNestingAndMalformedEscapedTextFail)
{
    // Brackets that never close would not be enough to fail the first parse, as the old dialect
    // keeps what a truncated text completed; it is the depth that must be refused. The second
    // parse sends the same text to the strict reader.
    const std::string deep = std::string(100000, '[');
    EXPECT_FALSE(parseJsonDocument("{\"a\":" + deep).document);
    EXPECT_FALSE(parseJsonDocument(std::string(kDBJsonFormatLine) + "{\"a\":" + deep).document);

    // The strict reader forgives none of what the old one lets pass: an object left open, a
    // missing colon, an unknown escape, a cut keyword, text after the closing brace, a root that
    // is no object, or nothing at all. Each must also give a reason in error.
    const char* malformed[] = {
        "{\"a\":1", "{\"a\" 1}", "{\"a\":\"x}", "{\"a\":\"\\q\"}", "{\"a\":1.2.3}", "{\"a\":tru}", "{\"a\":1} x",
        "[1]",      "",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        DBJsonParseResult r = parseJsonDocument(std::string(kDBJsonFormatLine) + text);
        EXPECT_FALSE(r.document);
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(DBJsonReader, PlainJsonWithUnicodeEscapesAndUnquotedKeys)
{
    DBJsonParseResult r =
        parsePlainJsonDocument(R"( { plain : "\u00e9\ud83d\ude00\/" , "n" : -1.5e3, "w": [Infinity, -Infinity] } )");
    ASSERT_TRUE(r.document) << r.error;
    EXPECT_EQ(r.document->member("plain")->text(), "\xC3\xA9\xF0\x9F\x98\x80/");
    EXPECT_EQ(r.document->member("n")->number(), -1500.0);
    EXPECT_TRUE(std::isinf(r.document->member("w")->elements()[1].number()));
}

// Short numbers take a shorter way than others: both must give what the
// general conversion gives, sign of zero included, on either side of the
// digit count and the power of ten where the shorter way stops.
TEST(DBJsonReader, NumbersReadAsTheGeneralConversionReadsThem)
{
    // Up to 15 digits and powers of ten up to 1e22 are exact in a double, so one multiplication or
    // division rounds correctly; 1e23 is no longer exact. The list has values on both sides of
    // these bounds, and forms that strict JSON forbids but this reader takes, such as 012 and
    // "5.".
    const char* numbers[] = {"0",
                             "-0",
                             "7",
                             "-12",
                             "012",
                             "-007",
                             "999999999999999",
                             "-999999999999999",
                             "9007199254740993",
                             "1234567890123456789",
                             "12.5",
                             "-3e2",
                             "1E-2",
                             "5.",
                             "-0.0",
                             "0.1",
                             "4.35",
                             "123456.789012345",
                             "-12.950000000000001",
                             "1e22",
                             "1e23",
                             "1e-22",
                             "123456789012345e-22",
                             "9.999999999999999e22",
                             "1.7976931348623157e308",
                             "2e-308",
                             "1e+5",
                             "0.30000000000000004"};
    for (const char* n : numbers) {
        SCOPED_TRACE(n);
        // Places the number twice, once ended by a comma and once by a bracket, so that finding
        // its end is tested with both.
        DBJsonParseResult r = parsePlainJsonDocument(std::string("{\"n\":") + n + ",\"a\":[" + n + "]}");
        ASSERT_TRUE(r.document) << r.error;
        double expected = 0.0;
        const auto end = std::from_chars(n, n + std::strlen(n), expected);
        ASSERT_EQ(end.ec, std::errc());
        for (double got : {r.document->member("n")->number(), r.document->member("a")->elements()[0].number()}) {
            EXPECT_EQ(got, expected);
            // 0.0 == -0.0 holds, so the comparison above cannot see a lost sign; this one can.
            EXPECT_EQ(std::signbit(got), std::signbit(expected));
        }
    }
    // A conversion that stops at the first unfit character would read 1 from "1-2" and 12 from
    // "12e", so the reader has to refuse a number it did not use up whole.
    for (const char* bad : {"-", "+5", "1-2", "12e", "--1"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(parsePlainJsonDocument(std::string("{\"n\":") + bad + "}").document);
    }
}

// Members arrive in any order and repeat in hand-edited text: each object
// comes out in key order, and of repeated keys the first one read stays.
TEST(DBJsonReader, UnorderedAndRepeatedKeysKeepTheFirstInKeyOrder)
{
    struct Case {
        const char* text;
        const char* written;
    };
    // A repeated key drops the later value whole, never merging the two: {"x":1} stays and {"y":2}
    // is gone, and an empty array does not replace the full one before it. The rule and the
    // ordering hold inside nested objects and arrays too.
    const Case cases[] = {
        {R"({"b":1,"a":2,"b":3,"c":{"z":1,"y":2,"z":3},"a":4})", R"({"a":2,"b":1,"c":{"y":2,"z":1}})"},
        {R"({"a":1,"b":2,"a":3})", R"({"a":1,"b":2})"},
        {R"({"x":[{"q":1,"p":2}],"x":[]})", R"({"x":[{"p":2,"q":1}]})"},
        {R"({"k":1,"k":2})", R"({"k":1})"},
        {R"({"2":0,"10":1,"1":3})", R"({"1":3,"10":1,"2":0})"},
        {R"({"o":{"x":1},"o":{"y":2},"n":[{"b":1,"a":2}]})", R"({"n":[{"a":2,"b":1}],"o":{"x":1}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        DBJsonParseResult r = parsePlainJsonDocument(c.text);
        ASSERT_TRUE(r.document) << r.error;
        EXPECT_EQ(writePlain(*r.document), c.written);
        // The clone is made from a tree whose members were reordered and thinned out while
        // reading, and must match it in full.
        const DBValue copy = r.document->clone();
        EXPECT_TRUE(copy.deepEquals(*r.document));
        // The old dialect's reader (text without the format line) agrees.
        EXPECT_EQ(writePlain(*parseLegacy(c.text)), c.written);
    }
}

// Members put in one by one and in batches agree on order, on the first of
// equal keys winning, and on lookups and removal afterwards.
TEST(DBMemberList, BatchesAndSingleInsertsKeepOneSortedSetOfKeys)
{
    auto number = [](double v) { return DBValue::ofNumber(v); };
    DBMemberList list;
    EXPECT_TRUE(list.insert("m", number(1)));
    EXPECT_TRUE(list.insert("c", number(2)));
    EXPECT_FALSE(list.insert("m", number(3)));

    std::vector<DBMemberList::Entry> batch;
    // The size is read before the entry is added, so the values count up from 10: z=10, a=11,
    // m=12, a=13, d=14.
    for (const char* key : {"z", "a", "m", "a", "d"})
        batch.emplace_back(key, number(static_cast<double>(batch.size() + 10)));
    // The batch is unsorted, repeats "a" and holds "m", which the list already has. The list's own
    // m=1 beats 12, and a=11 beats the later 13.
    list.insertAll(batch.begin(), batch.end());
    std::vector<DBMemberList::Entry> tail;
    // Both keys sort after the last one in the list, "z", so this batch belongs wholly at the end.
    tail.emplace_back("zz", number(20));
    tail.emplace_back("zzz", number(21));
    list.insertAll(tail.begin(), tail.end());

    std::string keys;
    for (const auto& [key, value] : list)
        keys += std::string(key.view()) + "=" + std::to_string(static_cast<int>(value.number())) + " ";
    EXPECT_EQ(keys, "a=11 c=2 d=14 m=1 z=10 zz=20 zzz=21 ");

    ASSERT_NE(list.find("d"), nullptr);
    EXPECT_EQ(list.find("b"), nullptr);
    EXPECT_EQ(list.find("zzzz"), nullptr);
    EXPECT_TRUE(list.erase("d"));
    EXPECT_FALSE(list.erase("d"));
    EXPECT_EQ(list.find("d"), nullptr);
    // Seven keys less the one erased; the second, refused erase must not change the count.
    EXPECT_EQ(list.size(), 6u);
    EXPECT_TRUE(list.insert("b", number(5)));
    // "b" goes between "a" and "c", at index 1: a single insert after a batch and a removal still
    // finds its sorted place.
    EXPECT_EQ(list.begin()[1].first.view(), "b");
}

// Text of every length around the inline limit keeps its bytes (NULs
// included) through copies, moves and assignments, inline and on the heap.
TEST(DBText, LengthsAroundTheInlineLimitSurviveCopiesAndMoves)
{
    for (size_t n : {size_t{0}, size_t{1}, DBText::kInline - 1, DBText::kInline, DBText::kInline + 1, size_t{200}}) {
        SCOPED_TRACE(n);
        std::string bytes;
        // Puts a NUL at index 3, 10, 17 and so on, so any copy that stopped at a NUL would come
        // out short.
        for (size_t i = 0; i < n; ++i)
            bytes += static_cast<char>(i % 7 == 3 ? '\0' : 'a' + i % 26);
        DBText text(bytes);
        EXPECT_EQ(text.size(), n);
        EXPECT_EQ(text.view(), bytes);
        DBText copy(text);
        EXPECT_EQ(copy.view(), bytes);
        DBText moved(std::move(copy));
        EXPECT_EQ(moved.view(), bytes);
        // Reading copy after the move is deliberate: a DBText that was moved from must be empty,
        // not merely valid.
        EXPECT_EQ(copy.size(), 0u);
        // Starts at 300 bytes, on the heap, so the assignments below replace long text with short
        // and short with long, across the inline limit in both directions.
        DBText assigned(std::string(300, 'x'));
        assigned = moved;
        EXPECT_EQ(assigned.view(), bytes);
        assigned = DBText("short");
        EXPECT_EQ(assigned.view(), "short");
        assigned = std::move(moved);
        EXPECT_EQ(assigned.view(), bytes);
        // Self-assignment must keep the bytes; releasing the old buffer before copying from it
        // would lose them.
        assigned = assigned;
        EXPECT_EQ(assigned.view(), bytes);
    }
}

// Reading a value as another kind gives that kind's empty value; changing
// a container the value does not hold is refused rather than corrupting it.
TEST(DBValueKinds, WrongKindReadsEmptyAndRefusesChanges)
{
    DBValue number = DBValue::ofNumber(4.5);
    EXPECT_EQ(number.text(), "");
    EXPECT_FALSE(number.flag());
    // std::as_const picks the reading overload, which gives an empty list for the wrong kind. The
    // other overload hands out a list to change, which a number does not have, so it throws, as
    // checked below.
    EXPECT_TRUE(std::as_const(number).elements().empty());
    EXPECT_TRUE(std::as_const(number).members().empty());
    EXPECT_EQ(number.member("x"), nullptr);
    EXPECT_THROW(number.elements(), std::logic_error);
    EXPECT_THROW(number.insertMember("x", DBValue()), std::logic_error);
    // The refused changes must leave the value as it was, neither emptied nor turned into a
    // container.
    EXPECT_EQ(number.number(), 4.5);

    DBValue text = DBValue::ofString("a string longer than the inline buffer");
    EXPECT_EQ(text.number(), 0.0);
    DBValue object(DBValue::Object);
    object.insertMember("t", std::move(text));
    object.insertMember("n", std::move(number));
    // Moving a value into a list that grows keeps every member's content.
    DBValue list(DBValue::Array);
    // Each clone needs text of its own: object is cloned again on the next pass and overwritten
    // after the loop.
    for (int i = 0; i < 40; ++i)
        list.elements().push_back(object.clone());
    // Assigning another kind lets go of the object's members, among them a string too long to be
    // inline. The loop below then shows that the 40 clones shared nothing with it.
    object = DBValue::ofBoolean(true);
    EXPECT_TRUE(object.flag());
    for (const DBValue& e : list.elements()) {
        ASSERT_EQ(e.type(), DBValue::Object);
        EXPECT_EQ(e.member("t")->text(), "a string longer than the inline buffer");
        EXPECT_EQ(e.member("n")->number(), 4.5);
    }
}
