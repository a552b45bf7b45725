// Every place the window layer hands text across an encoding (and the
// documents it makes), fed one table of inputs: each comes out whole, or
// with the replacement its row states.
// The program's text is in the ANSI code page (GBK); the desktop speaks
// UTF-8.
#include <gtest/gtest.h>

#include "tests/support/SdlEvents.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextEdgeInputs.h"

#include <SDL.h>
#include <dirent.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXXMLTree.h"
#include "platform/win32/Win32Platform.h"
#include "platform/window/Win32Stage.h"
#include "win32/Windows.h"

namespace {

struct AnsiRow {
    const char* name;         // of the shared input
    std::string title;        // through the window's title (UTF-8 on the desktop)
    std::string convertBack;  // convert to UTF-8 and back
    std::string clipboard;    // set, then read while it is still ours
    std::string config;       // a value of a configuration file, saved and loaded
    std::string fileName;     // a file saved under the text and found again
    std::string xml;          // an attribute and an element's text of a document
};

const std::vector<AnsiRow>& ansiRows()
{
    static const std::vector<AnsiRow> rows = {
        {"whole characters", "", "", "", "", "", ""},
        {"second bytes 0x40-0x7E and 0x5C", "", "", "", "", "", ""},
        // What the code page cannot read becomes '?' on the desktop; the
        // program's own copies keep the bytes.
        {"a lone lead byte", "ab?", "ab?", "", "", "", ""},
        // 0x80 reads as U+0080; 0xFF is no character.
        {"single high bytes", "\x80?a", "\x80?a", "", "", "", ""},
        // C strings (window title, clipboard, file names, configuration values)
        // end at a NUL; a document keeps it.
        {"a NUL", "a", "a", "a", "a", "a", ""},
        // Names longer than the system's 255 bytes are refused.
        {"1 MB", "", "", "", "", "-", ""},
    };
    return rows;
}

// Text from the desktop (UTF-8) coming in.
struct Utf8Row {
    const char* name;  // of the shared input
    std::string ansi;  // what the program gets
};

const std::vector<Utf8Row>& utf8Rows()
{
    static const std::vector<Utf8Row> rows = {
        {"whole characters", "\xD6\xD0\xCE\xC4"},
        {"second bytes 0x40-0x7E and 0x5C", "\xDF\x40\xD5\x66\x81\x5C"},
        // One '?' for each character the code page lacks, one past U+FFFF
        // (two UTF-16 units) included: the server's conversion agrees.
        {"a character outside the code page", "a??"},
        {"invalid UTF-8", "a?("},
    };
    return rows;
}

std::string expected(const std::string& field, const std::string& text)
{
    return field.empty() ? text : field;
}

std::vector<std::string>* gChars = nullptr;

void recordChar(void* arg)
{
    if (gChars)
        gChars->push_back(static_cast<const char*>(static_cast<QXEvent*>(arg)->data));
}

class TextEdges : public ::testing::Test {
protected:
    void SetUp() override
    {
        stage.createWindow();
        stage.addEventListener(QXEvent::CHAR, QXFunction::fromFunction(&recordChar));
        stage.pumpMessages();
        gChars = &chars;
    }
    void TearDown() override { gChars = nullptr; }

    Win32Platform& platform = Win32Platform::shared();
    Win32Stage stage;
    std::vector<std::string> chars;
};

std::set<std::string> namesIn(const std::string& folder)
{
    std::set<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            names.insert(entry->d_name);
        closedir(dir);
    }
    return names;
}

}  // namespace

TEST_F(TextEdges, ProgramTextLeavesAndComesBackWholeOrAsStated)
{
    ASSERT_EQ(ansiRows().size(), textEdgeAnsiInputs().size());
    for (const AnsiRow& row : ansiRows()) {
        SCOPED_TRACE(row.name);
        const std::string& text = textEdgeText(textEdgeAnsiInputs(), row.name);
        ASSERT_FALSE(text.empty());

        stage.setTitle(text.c_str());
        const char* shown = SDL_GetWindowTitle(Win32Shim_GetSDLWindow(stage.getWindow()));
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(std::string(platform.convert(shown, true)), expected(row.title, text));

        const std::string utf8 = platform.convert(text.c_str(), false);
        EXPECT_EQ(std::string(platform.convert(utf8.c_str(), true)), expected(row.convertBack, text));

        platform.setClipboard(text.c_str());
        const char* back = platform.getClipboard();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(std::string(back), expected(row.clipboard, text));

        TempFolder temp;
        QXConfigFile config;
        config.addItem("s");
        config.setItemVal("s", "k", text);
        const std::string path = temp.path() + "/c.ini";
        platform.saveConfig(path.c_str(), &config);
        std::unique_ptr<QXConfigFile> loaded(platform.loadConfig(path.c_str()));
        const char* value = loaded->getItemVal("s", "k");
        EXPECT_EQ(std::string(value ? value : "<none>"), expected(row.config, text));

        // A document's attribute and element text, saved and loaded.
        {
            QXXMLTree xml;
            xml.init("root");
            xml.set("a", text);
            xml.write("e", text);
            QXByteArray bytes;
            xml.save(&bytes);
            bytes.setPosition(0);
            QXXMLTree loaded;
            loaded.load(&bytes);
            EXPECT_EQ(loaded.get("a"), expected(row.xml, text));
            EXPECT_EQ(loaded.read("e"), expected(row.xml, text));
        }

        TempFolder names;
        platform.saveConfig((names.path() + "\\" + text).c_str(), &config);
        std::set<std::string> found = namesIn(names.path());
        found.erase(".");
        found.erase("..");
        if (row.fileName == "-") {
            EXPECT_TRUE(found.empty());
        } else {
            EXPECT_EQ(found, std::set<std::string>{expected(row.fileName, text)});
            std::unique_ptr<QXConfigFile> again(platform.loadConfig((names.path() + "/" + text).c_str()));
            EXPECT_TRUE(again->hasItem("s"));
        }
    }
}

TEST_F(TextEdges, DesktopTextComesInWholeOrAsStated)
{
    ASSERT_EQ(utf8Rows().size(), textEdgeUtf8Inputs().size());
    for (const Utf8Row& row : utf8Rows()) {
        SCOPED_TRACE(row.name);
        const std::string& text = textEdgeText(textEdgeUtf8Inputs(), row.name);
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(std::string(platform.convert(text.c_str(), true)), row.ansi);

        // Typed through the input method: one CHAR per character.
        chars.clear();
        pushText(stage.getWindow(), text.c_str());
        stage.pumpMessages();
        std::string typed;
        for (const std::string& c : chars)
            typed += c;
        EXPECT_EQ(typed, row.ansi);

        // Another program's clipboard.
        platform.setClipboard("");
        ASSERT_EQ(SDL_SetClipboardText(text.c_str()), 0);
        const char* pasted = platform.getClipboard();
        ASSERT_NE(pasted, nullptr);
        EXPECT_EQ(std::string(pasted), row.ansi);
    }
}
