/*
 * Reads and writes whole files in binary mode, so line ends and NUL bytes survive. Both writers go
 * through one helper.
 */
#include "tests/support/TestFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool writeBytes(const std::string& path, const char* data, size_t size)
{
    std::error_code ec;
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty())
        fs::create_directories(parent, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(size));
    // Buffered bytes may reach the file only on closing, so the state is checked afterwards. A
    // file that did not open ends as false too, which is why the folder error above can be
    // ignored.
    out.close();
    return !out.fail();
}

}  // namespace

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string& path, const std::string& bytes)
{
    return writeBytes(path, bytes.data(), bytes.size());
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    return writeBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

bool fileExists(const std::string& path)
{
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as absent instead of throwing.
    return fs::exists(path, ec);
}
