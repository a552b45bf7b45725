// The shared table of texts through the server's log files and its console
// conversion: each comes out whole, or with the replacement its column
// states.
#include <sys/stat.h>
#include <ctime>
#include <string>

#include <gtest/gtest.h>

#include "ServerTestSupport.h"
#include "server/core/ConsoleCodePage.h"
#include "server/core/LogThread.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TextEdgeInputs.h"

// A line written to a registered log file and read back from it.
TEST(TextEdges, ServerLogLinesComeBackWholeOrAsStated)
{
    // Lines are C strings: a NUL ends one. A line past the writer's line
    // size goes whole to the urgent file instead (below).
    const TextEdgeColumn ansiColumn = {{"a NUL", "a"}, {"1 MB", ""}};
    const TextEdgeColumn utf8Column;
    TempWorkingFolder dir;
    ASSERT_EQ(mkdir("log", 0777), 0);
    LogThread writer([]() { return static_cast<time_t>(1714564800); });
    writer.start();
    ASSERT_TRUE(writer.registerLogFile(1, "./log/edges", 11, "", 0, 0));
    std::string expected;
    int lines = 0;
    for (const auto* inputs : {&textEdgeAnsiInputs(), &textEdgeUtf8Inputs()}) {
        const TextEdgeColumn& column = inputs == &textEdgeAnsiInputs() ? ansiColumn : utf8Column;
        for (const TextEdgeInput& input : *inputs) {
            const std::string stated = textEdgeExpected(column, input);
            writer.writeCLog(1, input.text.c_str());
            ASSERT_TRUE(waitFor([&writer]() { return writer.isDrained(); })) << input.name;
            if (stated.empty() && input.text.size() >= LogThread::LINE_CAPACITY)
                continue;
            expected += "," + stated + "\n";
            ++lines;
        }
    }
    writer.requestStop();
    writer.join();

    // Each line is "<stamp>,<text>\n"; the stamp's form is the log tests'.
    std::string written = readFile("log/edges.log");
    std::string texts;
    size_t at = 0;
    int found = 0;
    while (at < written.size()) {
        const size_t comma = written.find(',', at);
        ASSERT_NE(comma, std::string::npos);
        // Texts hold no line end, so the next one ends the line.
        const size_t end = written.find('\n', comma);
        ASSERT_NE(end, std::string::npos);
        texts += written.substr(comma, end + 1 - comma);
        at = end + 1;
        ++found;
    }
    EXPECT_EQ(found, lines);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(readFile("log/urgent_write.log"), "WriteCLog msgLen exceed 1 " + textEdgeMegabyte());
}

// The console's conversion (`_convert`): code-page text to UTF-8 and back,
// UTF-8 to the code page and back.
TEST(TextEdges, ServerConsoleConvertComesBackWholeOrAsStated)
{
    const ConsoleCodePage gbk("GBK");
    // Bytes that are no character become U+FFFD, which the code page lacks:
    // '?' on the way back (0x80 is a character, as with the client's
    // convert). A text ends at its first NUL byte, as the client's does.
    // Texts past the conversion's limit stay as they are.
    const TextEdgeColumn ansiColumn = {
        {"a lone lead byte", "ab?"},
        {"single high bytes", "\x80?a"},
        {"a NUL", "a"},
    };
    for (const TextEdgeInput& input : textEdgeAnsiInputs()) {
        SCOPED_TRACE(input.name);
        const std::string utf8 = gbk.convert(input.text, false);
        EXPECT_EQ(gbk.convert(utf8, true), textEdgeExpected(ansiColumn, input));
    }
    // Each character the code page lacks becomes one '?' (the emoji past
    // U+FFFF too), bytes that are no UTF-8 one each.
    const TextEdgeColumn utf8Column = {
        {"a character outside the code page", "a??"},
        {"invalid UTF-8", "a?("},
    };
    for (const TextEdgeInput& input : textEdgeUtf8Inputs()) {
        SCOPED_TRACE(input.name);
        const std::string ansi = gbk.convert(input.text, true);
        // The characters both tables hold are the same characters.
        const std::string& sameInCodePage = textEdgeText(textEdgeAnsiInputs(), input.name);
        if (!sameInCodePage.empty()) {
            EXPECT_EQ(ansi, sameInCodePage);
        }
        EXPECT_EQ(gbk.convert(ansi, false), textEdgeExpected(utf8Column, input));
    }
}
