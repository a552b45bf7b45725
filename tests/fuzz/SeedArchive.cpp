// Puts fuzz seeds of several files together (the layout FuzzArchive.h
// reads) from a committed first file and the test models written at build
// time, which stay out of the repository.
//   qx_fuzz_seed_archive <out> <first file> [<url> <file>]...
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

namespace {

bool append(std::ofstream& out, const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::cerr << "cannot read " << path << "\n";
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out << bytes;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc % 2 != 1) {
        std::cerr << "usage: qx_fuzz_seed_archive <out> <first file> [<url> <file>]...\n";
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    if (!out || !append(out, argv[2]))
        return 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        // The line break before a record's line is not part of the file
        // before it.
        out << "\n@" << argv[i] << "\n";
        if (!append(out, argv[i + 1]))
            return 1;
    }
    return out.good() ? 0 : 1;
}
