#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// Runs each test in a fresh temporary folder holding an empty "db" folder,
// because the store works on paths relative to the current directory.
class DBTestDir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mPrevious = std::filesystem::current_path();
        char pattern[] = "/tmp/qx_serverdb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mDir = pattern;
        std::filesystem::current_path(mDir);
        std::filesystem::create_directory("db");
    }

    void TearDown() override
    {
        std::filesystem::current_path(mPrevious);
        std::error_code ec;
        std::filesystem::permissions(mDir / "db", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(mDir, ec);
    }

    std::filesystem::path mPrevious;
    std::filesystem::path mDir;
};
