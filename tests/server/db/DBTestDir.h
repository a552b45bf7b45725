#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "tests/support/TempFolder.h"

// Runs each test in a fresh temporary folder holding an empty "db" folder,
// because the store works on paths relative to the current directory. The
// folder lies in memory where the system has a memory folder: the store
// syncs its files (tens of milliseconds each on a busy disk, the same
// whatever was written), and a killed process loses nothing there that it
// would keep on a disk, so the tests measure the store, not the disk.
class DBTestDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::error_code ec;
        mPrevious = std::filesystem::current_path(ec);
        mDir = std::make_unique<TempFolder>(TempFolder::memoryParent());
        ASSERT_FALSE(mDir->path().empty());
        std::filesystem::current_path(mDir->path(), ec);
        ASSERT_FALSE(ec) << ec.message();
        std::filesystem::create_directory("db");
    }

    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::current_path(mPrevious, ec);
        mDir.reset();
    }

    std::unique_ptr<TempFolder> mDir;
    std::filesystem::path mPrevious;
};

// The files of ./db/ by name. Taken while a store is connected and put back
// once it closed, they are what a kill at that moment would have left (its
// appends are in the files at once; a close folds the journal away).
using DBFiles = std::map<std::string, std::string>;

inline DBFiles dbFiles()
{
    DBFiles files;
    for (const auto& entry : std::filesystem::directory_iterator("db")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] =
            std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

inline void restoreDbFiles(const DBFiles& files)
{
    std::filesystem::remove_all("db");
    std::filesystem::create_directory("db");
    for (const auto& [name, bytes] : files)
        std::ofstream("db/" + name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
