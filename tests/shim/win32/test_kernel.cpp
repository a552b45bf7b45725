/*
 * Checks the code page, clock, thread, memory and path calls behind win32/Windows.h against real
 * threads and folders. The code page tests send text through two helpers, each of which calls its
 * converter twice, once to measure and once to fill. The thread test shares an atomic flag with
 * its worker and has to raise it before waiting without a limit.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"
#include "win32/Windows.h"

namespace {

// Passes the exact byte count instead of -1, so the result has no terminator in it. For D6 D0 in
// GBK the first call gives n = 1 and the second fills that one unit.
std::u16string toWide(UINT codePage, const std::string& text)
{
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(n), u'\0');
    if (n > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n);
    return out;
}

// Only the filling call gets usedDefault. A text that converts to nothing leaves the caller's flag
// as it was, so callers set it beforehand.
std::string fromWide(UINT codePage, const std::u16string& text, BOOL* usedDefault = nullptr)
{
    int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    if (n > 0)
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, usedDefault);
    return out;
}

}  // namespace

TEST(CodePage, AnsiIsGbkByDefault)
{
    EXPECT_EQ(GetACP(), 936u);
    EXPECT_EQ(toWide(CP_ACP, "\xD6\xD0\xCE\xC4"), u"\u4E2D\u6587");
    EXPECT_EQ(fromWide(CP_ACP, u"\u4E2D\u6587"), "\xD6\xD0\xCE\xC4");
    EXPECT_EQ(fromWide(CP_UTF8, u"\u4E2D"), "\xE4\xB8\xAD");
}

TEST(CodePage, InvalidInputIsReplacedNotFailed)
{
    EXPECT_EQ(toWide(CP_UTF8,
                     "a\xFF"
                     "b"),
              u"a\uFFFDb");
    // A lone lead byte at the end of a GBK text.
    EXPECT_EQ(toWide(CP_ACP, "x\xD6"), u"x\uFFFD");
    BOOL usedDefault = FALSE;
    // GBK holds the accented letter in two bytes, so the size is 2 + 1 + 2 = 5; a replacement by
    // "?" would give 3.
    EXPECT_EQ(fromWide(CP_ACP, u"\u00E9t\u00E9", &usedDefault).size(), 5u);
    // A character the code page cannot hold is one "?", also when UTF-16
    // gives it two halves (an emoji); a half standing alone is one too.
    const struct {
        std::u16string wide;
        const char* ansi;
    } unheld[] = {
        {u"\U0001F600", "?"},
        {u"a\U0001F600\U0001F601b", "a??b"},
        {u"\u4E2D\U0001F600\u6587", "\xD6\xD0?\xCE\xC4"},
        {std::u16string(u"a") + char16_t(0xD83D) + u"b", "a?b"},
        {std::u16string(u"a") + char16_t(0xDE00) + char16_t(0xD83D), "a??"},
    };
    for (const auto& c : unheld) {
        // Cleared for each row, or a TRUE left by the row before would pass for this one.
        usedDefault = FALSE;
        EXPECT_EQ(fromWide(CP_ACP, c.wide, &usedDefault), c.ansi) << c.ansi;
        EXPECT_TRUE(usedDefault) << c.ansi;
    }
}

TEST(CodePage, LengthsAndTerminators)
{
    // A length of -1 means the text runs to its NUL, which is converted and counted: 3 + 1 = 4.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, nullptr, 0), 0);
    WCHAR small[2];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, small, 2), 0) << "too small a buffer fails";
    WCHAR wide[4];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", -1, wide, 4), 4);
    EXPECT_EQ(wide[3], 0);
    char narrow[8];
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, -1, narrow, sizeof narrow, nullptr, nullptr), 4);
    EXPECT_STREQ(narrow, "abc");
}

TEST(Kernel, ClockAndSleep)
{
    DWORD start = timeGetTime();
    Sleep(20);
    // Unsigned subtraction stays right even if the millisecond counter wraps between the two
    // readings.
    DWORD elapsed = timeGetTime() - start;
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 2000u);
}

TEST(Kernel, ThreadsRunWaitAndReportTheirExitCode)
{
    // Static, so the lambda can use it without a capture; with a capture it would not convert to
    // the plain function pointer CreateThread takes.
    static std::atomic<bool> release{false};
    static DWORD answer = 42;
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID arg) -> DWORD {
            while (!release.load())
                Sleep(1);
            return *static_cast<DWORD*>(arg);
        },
        &answer, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(thread, 10), WAIT_TIMEOUT);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    // Has to come before the wait below: the worker loops until it sees the flag, and an INFINITE
    // wait would not return.
    release = true;
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 42u);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

TEST(Kernel, ProcessMemoryAndPaths)
{
    PROCESS_MEMORY_COUNTERS counters = {};
    ASSERT_TRUE(K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    EXPECT_GT(counters.WorkingSetSize, 1024u * 1024u);
    EXPECT_FALSE(K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, 4));

    // Two bytes are too few for the working directory, so the call returns the size needed with
    // the terminator. The second call fits and returns the length without it, hence needed - 1.
    char tiny[2];
    DWORD needed = GetCurrentDirectoryA(sizeof tiny, tiny);
    std::vector<char> buffer(needed);
    EXPECT_EQ(GetCurrentDirectoryA(needed, buffer.data()), needed - 1);
    char program[MAX_PATH];
    EXPECT_GT(GetModuleFileNameA(nullptr, program, sizeof program), 0u);
    EXPECT_NE(std::string(program).find("test_shim_win32"), std::string::npos);
    EXPECT_NE(GetModuleHandleA(nullptr), nullptr);

    TempFolder folder;
    std::string dir = folder.path() + "\\made_by_mkdir";
    _mkdir(dir.c_str());
    EXPECT_EQ(_access(dir.c_str(), 0), 0);
    EXPECT_EQ(_access((dir + "\\missing").c_str(), 0), -1);
}
