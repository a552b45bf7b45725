// qxpack: writes every regular file under a folder into one pack.
//
//   qxpack [--scripts] <folder> <output.pack>
//
// Record names are the paths relative to the folder with "/" separators, in
// sorted order. --scripts wraps the whole pack the way script packs are
// wrapped (their URL must contain "scripts" for the engine to unwrap them).
#include "assets/PackRecordReader.h"
#include "assets/PackWriter.h"
#include "assets/ScriptPackWrap.h"
#include "core/QXFileWriter.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Returns 2 for a wrong command line; failures during the work give 1.
int usage()
{
    std::fprintf(stderr, "usage: qxpack [--scripts] <folder> <output.pack>\n");
    return 2;
}

// An empty file is no failure: it gives true and an empty vector.
bool readFile(const fs::path& path, std::vector<uint8_t>& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

}  // namespace

// Everything is gathered and checked in memory, and the output is touched only by the last step,
// so an earlier error leaves an existing pack as it was.
int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    bool scripts = false;
    // The option counts only in first place; anywhere else it is taken for a path.
    if (!args.empty() && args[0] == "--scripts") {
        scripts = true;
        args.erase(args.begin());
    }
    if (args.size() != 2)
        return usage();
    fs::path folder = args[0];
    fs::path output = args[1];

    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        std::fprintf(stderr, "qxpack: %s is not a folder\n", folder.string().c_str());
        return 1;
    }
    std::vector<fs::path> files;
    // increment(ec) reports a failed step through ec where ++ would throw; the loop then ends and
    // the check below gives up.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        // The output may lie inside the folder: with "qxpack data data/out.pack" a second run
        // would otherwise pack the first run's result.
        if (it->is_regular_file() && fs::absolute(it->path()) != fs::absolute(output))
            files.push_back(it->path());
    }
    if (ec) {
        std::fprintf(stderr, "qxpack: cannot list %s: %s\n", folder.string().c_str(), ec.message().c_str());
        return 1;
    }
    // Directory order is unspecified, so sorting keeps the record order stable. Paths compare part
    // by part: a/b comes before a.txt, unlike in a plain string sort.
    std::sort(files.begin(), files.end());
    // A pack the engine would refuse whole is not written.
    if (files.size() > PackRecordReader::kMaxRecords) {
        std::fprintf(stderr, "qxpack: %zu files, more than the %u a pack holds\n", files.size(),
                     unsigned(PackRecordReader::kMaxRecords));
        return 1;
    }

    PackWriter writer;
    for (const fs::path& file : files) {
        // For the folder data, data/ui/a.png becomes ui/a.png.
        std::string name = file.lexically_relative(folder).generic_string();
        if (name.size() > PackRecordReader::kMaxNameBytes) {
            std::fprintf(stderr, "qxpack: the name %s is longer than the %u bytes a pack takes\n", name.c_str(),
                         unsigned(PackRecordReader::kMaxNameBytes));
            return 1;
        }
        std::vector<uint8_t> contents;
        // A file that cannot be read never reaches the writer.
        if (!readFile(file, contents) || !writer.add(name, contents.data(), contents.size())) {
            std::fprintf(stderr, "qxpack: cannot pack %s\n", file.string().c_str());
            return 1;
        }
    }

    std::vector<uint8_t> bytes = writer.bytes();
    if (scripts) {
        std::vector<uint8_t> wrapped;
        if (!ScriptPackWrap::wrap(bytes, wrapped)) {
            std::fprintf(stderr, "qxpack: cannot wrap the pack\n");
            return 1;
        }
        // From here on bytes is what gets written, so the size printed at the end includes the
        // wrapping.
        bytes.swap(wrapped);
    }
    std::string error;
    if (!QXFileWriter::replace(output.string(), bytes.data(), bytes.size(), error)) {
        std::fprintf(stderr, "qxpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%zu files, %zu bytes\n", files.size(), bytes.size());
    return 0;
}
