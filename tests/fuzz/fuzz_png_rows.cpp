// PNG pictures read into rows: any bytes decode without a fault, and a
// picture that decodes has exactly height rows of width * 4 bytes.
#include "FuzzCheck.h"

#include "platform/win32/Win32Platform.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    Win32Platform::PngRows rows;
    if (Win32Platform::decodePngRows(data, size, rows)) {
        FUZZ_CHECK(rows.width > 0 && rows.height > 0);
        FUZZ_CHECK(rows.pixels.size() == static_cast<size_t>(rows.height) * static_cast<size_t>(rows.width) * 4);
    } else {
        FUZZ_CHECK(rows.pixels.empty());
    }
    return 0;
}
