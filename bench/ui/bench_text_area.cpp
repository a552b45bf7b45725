// A 10,000-line script in a code-mode text area: the full rebuild with
// colouring (against the same rebuild without colouring), one keystroke in
// the middle of the text with and without the raster, and the colourer's
// throughput. The device is the null device (the CPU's cost). Texture bytes
// are the rasters' pixels, four bytes each.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <string>

#include "core/QXKeyboardEvent.h"
#include "display/QXStage.h"
#include "platform/input/QXTouchProcessor.h"
#include "render/QXContext.h"
#include "render/null/NullContext.h"
#include "ui/QXLuaCodeColorer.h"
#include "ui/QXTextArea.h"
#include "ui/QXTextField.h"

namespace {

// Multiplies the second field of statm, the resident page count, by the page size; the result is 0
// when the file cannot be opened or parsed.
double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        // Both fields must convert: a partial read resets the count to 0, so a failed reading
        // shows as zero.
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Ten lines of ordinary script, repeated: keywords, library names, strings,
// comments, numbers and operators in the usual mix.
std::string scriptOf(int lines)
{
    static const char* const kLines[] = {
        "-- keeps the scores of one round",
        "local function addScore(board, name, points)",
        "    local entry = board[name] or {total = 0, count = 0}",
        "    entry.total = entry.total + points * 1.5",
        "    entry.count = entry.count + 1",
        "    board[name] = entry",
        "    print(string.format(\"%s: %d\", name, entry.total))",
        "    table.insert(board.log, {name, points, os.time()})",
        "    return entry.total > 0x100 and math.floor(entry.total) or 0",
        "end",
    };
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += kLines[i % 10];
        // Newlines go between lines and not after the last, so 10,000 lines hold 9,999 newlines
        // and no empty line follows.
        if (i + 1 < lines)
            text += '\n';
    }
    return text;
}

NullContext& context()
{
    // Built on the first call and kept until the process exits, so the benchmarks share one
    // context.
    static NullContext made(800, 600);
    return made;
}

struct AreaStage {
    QXStage stage;
    QXTouchProcessor processor;
    QXTextArea* area = nullptr;

    explicit AreaStage(bool code)
    {
        // Called for its effect alone: the context must exist before the stage is set up.
        context();
        stage.setWidth(800);
        stage.setHeight(600);
        stage.init();
        area = QXTextArea::createObj();
        area->setWidth(600);
        area->setHeight(400);
        area->initWithEmpty();
        area->setUseSliceTitles(true);
        // The colouring mode is fixed here, before a caller hands over any text, so the first
        // setSliceTitles already runs in it.
        area->setUseLuaCode(code);
        stage.addChild(area);
    }
    ~AreaStage()
    {
        // Text input is released while the area still exists; the removal after it is what gives
        // the area up.
        QXTextInput::releaseTextInput();
        stage.removeChild(area, true);
        stage.advance();
    }
    double textureBytes() const
    {
        double bytes = 0.0;
        auto add = [&](QXTextField* field) {
            // Starting from 4.0 keeps the product in floating point; a 600 x 400 raster adds
            // 960,000 bytes. A null field adds nothing.
            if (field)
                bytes += 4.0 * field->getRasterWidth() * field->getRasterHeight();
        };
        add(area->getTitle());
        for (const QXTextSlice& slice : area->getSlices())
            add(slice.field.get());
        return bytes;
    }
};

void rebuild(benchmark::State& state, bool code)
{
    AreaStage scene(code);
    const std::string source = scriptOf(10000);
    for (auto _ : state) {
        // A fresh copy for each pass, so nothing done to the string carries over. The copy is
        // timed, in the coloured and the plain run alike.
        std::string text = source;
        scene.area->setSliceTitles(text);
    }
    // The one added is the title's field, which textureBytes() also counts apart from the slices.
    state.counters["blocks"] = static_cast<double>(scene.area->getSlices().size() + 1);
    state.counters["texture_bytes"] = scene.textureBytes();
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_TextAreaRebuild10kColoured(benchmark::State& state)
{
    rebuild(state, true);
}
BENCHMARK(BM_TextAreaRebuild10kColoured)->Unit(benchmark::kMillisecond);

void BM_TextAreaRebuild10kPlain(benchmark::State& state)
{
    rebuild(state, false);
}
BENCHMARK(BM_TextAreaRebuild10kPlain)->Unit(benchmark::kMillisecond);

// One typed character at line 5,000, as the input processor delivers it;
// without the raster the rasteriser is away (no render context).
void keystroke(benchmark::State& state, bool raster)
{
    AreaStage scene(true);
    std::string text = scriptOf(10000);
    scene.area->setSliceTitles(text);
    scene.area->setUseRecords(true);
    std::size_t middle = 0;
    // Each pass steps to the start of the next line, so 5,000 passes reach line index 5000, a
    // comment line since 5000 % 10 is 0. The offset of 4 below then falls after its "-- k". The
    // script must have more than 5,000 lines, or find() fails and the sum wraps to 0.
    for (int line = 0; line < 5000; ++line)
        middle = text.find('\n', middle) + 1;
    scene.area->setTextInput(static_cast<int>(middle + 4));
    // The pointer is global and context() builds its object only once, so it is put back after the
    // loop for the scene's teardown and later benchmarks. It is cleared only now because the setup
    // above runs with a context in both variants.
    QXContext* saved = QXContext::instance;
    if (!raster)
        QXContext::instance = nullptr;
    const char typed[2] = {'x', 0};
    // Nothing here undoes a keystroke: the passes go on with the same area instead of rebuilding
    // it.
    for (auto _ : state) {
        QXKeyboardEvent event;
        event.init(&scene.processor, QXKeyboardEvent::KEY_CODE);
        event.charText = typed;
        scene.processor.dispatch(&event);
    }
    QXContext::instance = saved;
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_TextAreaKeystroke10kNoRaster(benchmark::State& state)
{
    keystroke(state, false);
}
BENCHMARK(BM_TextAreaKeystroke10kNoRaster)->Unit(benchmark::kMillisecond);

void BM_TextAreaKeystroke10kWithRaster(benchmark::State& state)
{
    keystroke(state, true);
}
BENCHMARK(BM_TextAreaKeystroke10kWithRaster)->Unit(benchmark::kMillisecond);

void BM_ColorLuaCode10k(benchmark::State& state)
{
    const std::string text = scriptOf(10000);
    for (auto _ : state) {
        // Declared inside the loop so that each pass starts from zero in both, whatever the
        // colourer leaves in them.
        int comment = 0;
        int string = 0;
        std::string out = QXLuaCodeColorer::colorLuaCode(text, 0, static_cast<int>(text.size()), comment, string);
        benchmark::DoNotOptimize(out);
    }
    // The total over all passes, from which the library derives bytes per second.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
    state.counters["rss_mb"] = residentMegabytes();
}
BENCHMARK(BM_ColorLuaCode10k)->Unit(benchmark::kMillisecond);

}  // namespace
