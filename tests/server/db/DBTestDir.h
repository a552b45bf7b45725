#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "tests/support/TempFolder.h"

// Runs each test in a fresh temporary folder holding an empty "db" folder,
// because the store works on paths relative to the current directory.
class DBTestDir : public ::testing::Test {
protected:
    void SetUp() override
    {
        mDir = std::make_unique<TempWorkingFolder>();
        ASSERT_FALSE(mDir->path().empty());
        std::filesystem::create_directory("db");
    }

    void TearDown() override { mDir.reset(); }

    std::unique_ptr<TempWorkingFolder> mDir;
};
