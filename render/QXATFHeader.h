#pragma once

class QXByteArray;

// ATF files: format byte, then log2 of width and height. The header sits at
// offset 12 when byte 6 is 0xFF, else at 6. Leaves the read position after
// the header. Throws "Invalid ATF format" for a short or impossible header.
// Largest sides and pixels an ATF header may give, as powers of two.
constexpr int kMaxLog2Side = 14;
constexpr int kMaxLog2Pixels = 26;

void readATFHeader(QXByteArray* bytes, int* format, int* width, int* height);
