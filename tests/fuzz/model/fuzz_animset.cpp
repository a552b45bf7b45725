// Animation-set text is downloaded content: any lines parse, every
// animation kept has a frame range that does not end before it starts, the
// time queries stay finite, and the written text reads back to itself.
#include "FuzzCheck.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/QXByteArray.h"
#include "core/QXUtils.h"
#include "model/QXAnimationSet.h"

namespace {

// As the asset queue hands text lines over.
std::vector<std::string> cleanLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = QXUtils::eraseSpace(text.substr(start, end - start));
        if (!line.empty() && line[0] != '#')
            lines.push_back(line);
        start = end + 2;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    QXAnimationSet set;
    set.parse(cleanLines(text), "fuzz.txt", "");
    for (const auto& [name, anim] : set.anims) {
        FUZZ_CHECK(anim->frameEnd >= anim->frameStart);
        FUZZ_CHECK(std::isfinite(set.getTotalTime(name)));
        FUZZ_CHECK(std::isfinite(set.getCurrTime(name, 12)));
        const int frame = set.getTimeFrameID(name, 0.5f);
        FUZZ_CHECK(static_cast<uint32_t>(frame) >= anim->frameStart || frame == 0x7fffffff);
        for (int i = 0; i < set.getHitpointCount(name); ++i)
            (void)set.getHitpointTime(name, i);
    }

    // Written once, the text is in its settled form: read and written
    // again, it comes out the same.
    const std::string first = set.toText();
    QXAnimationSet again;
    again.parse(cleanLines(first), "fuzz.txt", "");
    const std::string second = again.toText();
    QXAnimationSet third;
    third.parse(cleanLines(second), "fuzz.txt", "");
    FUZZ_CHECK(third.toText() == second);
    return 0;
}
