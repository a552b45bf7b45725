// The program list kept between runs: any bytes queue only ids the library
// holds, each once, never more than the words read, and never compile on
// their own (compiling waits for the load frames that call warm).
#include "FuzzCheck.h"

#include <set>
#include <string>

#include "render/QXProgramCache.h"
#include "render/QXProgramWarmup.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    QXProgramWarmup warmup;
    const int queued = warmup.wantList(text);
    FUZZ_CHECK(queued >= 0);
    FUZZ_CHECK(static_cast<std::size_t>(queued) == warmup.pending());
    FUZZ_CHECK(static_cast<std::size_t>(queued) <= text.size() / 2 + 1);
    FUZZ_CHECK(QXProgramCache::instance()->compiledCount() == 0);
    // Reading the same list again adds nothing: every id is queued once.
    FUZZ_CHECK(warmup.wantList(text) == 0);
    return 0;
}
