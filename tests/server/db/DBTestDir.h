#pragma once

#include <gtest/gtest.h>

#include <filesystem>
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
