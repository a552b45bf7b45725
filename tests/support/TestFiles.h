// Whole files read and written in one call.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
std::vector<uint8_t> readFileBytes(const std::string& path);
// Replaces the file, making its folder first; false when it cannot be
// written completely.
bool writeFile(const std::string& path, const std::string& bytes);
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes);
bool fileExists(const std::string& path);
