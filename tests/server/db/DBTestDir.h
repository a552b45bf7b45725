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
        m_previous = std::filesystem::current_path();
        char pattern[] = "/tmp/qx_serverdb_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        std::filesystem::current_path(m_dir);
        std::filesystem::create_directory("db");
    }

    void TearDown() override
    {
        std::filesystem::current_path(m_previous);
        std::error_code ec;
        std::filesystem::permissions(m_dir / "db", std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(m_dir, ec);
    }

    std::filesystem::path m_previous;
    std::filesystem::path m_dir;
};
