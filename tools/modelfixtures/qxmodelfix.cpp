// qxmodelfix: writes the engine's test models into a folder.
//
//   qxmodelfix <folder>
//
// Tests, benchmarks and the sample game generate their model files with it
// at build or test time; none of its output is kept in the repository.
#include <cstdio>

#include "ModelFixtures.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: qxmodelfix <folder>\n");
        return 2;
    }
    if (!modelfix::writeFixtures(argv[1])) {
        std::fprintf(stderr, "qxmodelfix: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
