/*
 * Makes a uniquely named folder for the running test and deletes it when the object goes. The
 * constructors taking a parent do the work; the default ones pass them the system's temporary
 * folder. The working-folder type enters the folder once its base has made it, and steps out
 * before the base destructor deletes it. Failures to make, enter or remove a folder are added to
 * the test's result.
 */
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// "Suite.Name" of the running test, safe as a file name.
std::string testName()
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "qx";
    // Parameterised tests have slashes in their names: "Sizes/Grid.Fits/0" becomes
    // "Sizes_Grid.Fits_0". A slash left in would point mkdtemp at a folder that does not exist.
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

// Gives the owner every right on everything under path, so a tree a test
// made read-only can go.
void makeRemovable(const fs::path& path)
{
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // The top folder got its rights first because listing it needs them; likewise each folder
    // below gets them before increment descends into it. Links are skipped, since permissions
    // would follow them out of the tree.
    for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

}  // namespace

TempFolder::TempFolder() : TempFolder(fs::temp_directory_path().string()) {}

TempFolder::TempFolder(const std::string& parent)
{
    std::error_code ec;
    if (!parent.empty())
        fs::create_directories(parent, ec);
    std::string pattern = (parent.empty() ? std::string() : parent + "/") + "qx-" + testName() + "-XXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) {
        ADD_FAILURE() << "cannot make a temporary folder " << pattern;
        return;
    }
    mPath = buffer.data();
    mAbsolute = fs::absolute(mPath, ec).string();
}

std::string TempFolder::memoryParent()
{
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK) == 0)
        return "/dev/shm/qx-tests";
    return fs::temp_directory_path().string();
}

TempFolder::~TempFolder()
{
    if (mAbsolute.empty())
        return;
    std::error_code ec;
    fs::remove_all(mAbsolute, ec);
    if (ec) {
        makeRemovable(mAbsolute);
        ec.clear();
        fs::remove_all(mAbsolute, ec);
    }
    if (ec)
        ADD_FAILURE() << "cannot remove " << mAbsolute << ": " << ec.message();
}

TempWorkingFolder::TempWorkingFolder() : TempWorkingFolder(fs::temp_directory_path().string()) {}

TempWorkingFolder::TempWorkingFolder(const std::string& parent) : TempFolder(parent)
{
    std::error_code ec;
    mPrevious = fs::current_path(ec).string();
    if (!path().empty() && chdir(path().c_str()) != 0)
        ADD_FAILURE() << "cannot enter " << path();
}

TempWorkingFolder::~TempWorkingFolder()
{
    if (!mPrevious.empty() && chdir(mPrevious.c_str()) != 0)
        ADD_FAILURE() << "cannot go back to " << mPrevious;
}
