// Text into a texture: a 60-byte line and a 40-line block, rasterised by the
// render context and uploaded, against SDL2_ttf rendering the same strings
// with the same face and size into a surface and uploading that. Then one
// MOUSE_MOVE routed over 2,000 components, and a frame of 100 labels whose
// text changes every frame. The device is the null device: uploads copy
// into memory, so the figures are the CPU cost. Resident memory is reported
// as a counter.
#include <benchmark/benchmark.h>

#include <SDL_ttf.h>

#include <unistd.h>
#include <cstdio>
#include <memory>
#include <string>

#include "core/QXMouseEvent.h"
#include "display/QXStage.h"
#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXTexture.h"
#include "render/null/NullContext.h"
#include "ui/QXComponent.h"
#include "ui/QXTextField.h"
#include "ui/QXUIManager.h"

namespace {

const char* const kFontPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
// The face "SimSun" maps to: WenQuanYi Micro Hei Mono, the second face of
// the collection.
constexpr int kFaceIndex = 1;

// 50 ASCII bytes and five CJK characters: 60 bytes in GBK.
const std::string kLineGbk =
    "The quick brown fox jumps over the lazy dog 0123456\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4\xD7\xD6";
const std::string kLineUtf8 =
    "The quick brown fox jumps over the lazy dog 0123456\xE4\xB8\xAD\xE6\x96\x87\xE6\xB5\x8B\xE8\xAF\x95\xE5\xAD\x97";

double residentMegabytes()
{
    long pages = 0;
    long resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

std::string block(const std::string& line)
{
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += line + "\n";
    return text;
}

NullContext& context()
{
    static NullContext made(800, 600);
    return made;
}

void upload(QXBitmapData& bitmap)
{
    QXTexture* texture =
        context().createTexture(bitmap.getWidth(), bitmap.getHeight(), QXContext::TEXTURE_BGRA, false, false, &bitmap);
    benchmark::DoNotOptimize(texture);
    if (texture) {
        texture->dispose();
        delete texture;
    }
}

void engineText(benchmark::State& state, const std::string& text)
{
    QXTextFormat format;
    format.size = 12;
    QXBitmapData bitmap;
    for (auto _ : state) {
        context().rasterizeText(text.c_str(), &format, &bitmap);
        upload(bitmap);
    }
    state.counters["rss_mb"] = residentMegabytes();
}

// SDL2_ttf lays out line by line itself (its wrapped renderer needs a width);
// each line is rendered blended and copied into the block's bitmap.
void ttfText(benchmark::State& state, int lines)
{
    TTF_Init();
    TTF_Font* font = TTF_OpenFontIndex(kFontPath, 12, kFaceIndex);
    if (!font) {
        state.SkipWithError("font not found");
        return;
    }
    const SDL_Color white = {255, 255, 255, 255};
    QXBitmapData bitmap;
    for (auto _ : state) {
        bitmap.resize(1024, lines * TTF_FontLineSkip(font));
        for (int line = 0; line < lines; ++line) {
            SDL_Surface* drawn = TTF_RenderUTF8_Blended(font, kLineUtf8.c_str(), white);
            if (!drawn)
                continue;
            const int width = drawn->w < 1024 ? drawn->w : 1024;
            const int top = line * TTF_FontLineSkip(font);
            for (int y = 0; y < drawn->h && top + y < bitmap.getHeight(); ++y) {
                const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(drawn->pixels) +
                                                                    static_cast<std::ptrdiff_t>(y) * drawn->pitch);
                for (int x = 0; x < width; ++x)
                    bitmap.setPixel(x, top + y, row[x]);
            }
            SDL_FreeSurface(drawn);
        }
        upload(bitmap);
    }
    TTF_CloseFont(font);
    TTF_Quit();
    state.counters["rss_mb"] = residentMegabytes();
}

void BM_EngineLine60(benchmark::State& state)
{
    engineText(state, kLineGbk);
}
BENCHMARK(BM_EngineLine60)->Unit(benchmark::kMillisecond);

void BM_SdlTtfLine60(benchmark::State& state)
{
    ttfText(state, 1);
}
BENCHMARK(BM_SdlTtfLine60)->Unit(benchmark::kMillisecond);

void BM_EngineBlock40(benchmark::State& state)
{
    engineText(state, block(kLineGbk));
}
BENCHMARK(BM_EngineBlock40)->Unit(benchmark::kMillisecond);

void BM_SdlTtfBlock40(benchmark::State& state)
{
    ttfText(state, 40);
}
BENCHMARK(BM_SdlTtfBlock40)->Unit(benchmark::kMillisecond);

struct WidgetStage {
    QXStage stage;
    QXSprite* root = nullptr;

    WidgetStage()
    {
        context();
        stage.setWidth(800);
        stage.setHeight(600);
        stage.init();
        root = QXSprite::createObj();
        stage.addChild(root);
        QXUIManager::init(root);
    }
    ~WidgetStage()
    {
        stage.removeChild(root, true);
        stage.advance();
    }
};

// 40 panels of 50 buttons, the pointer over one button of the last panel.
void BM_MouseMove2000(benchmark::State& state)
{
    WidgetStage scene;
    for (int p = 0; p < 40; ++p) {
        QXComponent* panel = QXComponent::createObj();
        panel->setWidth(100);
        panel->setHeight(300);
        panel->setPositionX(static_cast<float>(p % 8) * 100.0f);
        panel->setPositionY(static_cast<float>(p / 8) * 120.0f);
        scene.root->addChild(panel);
        for (int b = 0; b < 49; ++b) {
            QXComponent* button = QXComponent::createObj();
            button->setWidth(90);
            button->setHeight(5);
            button->setPositionY(static_cast<float>(b) * 6.0f);
            panel->addChild(button);
        }
    }
    int x = 0;
    for (auto _ : state) {
        QXMouseEvent event;
        event.init(&scene.stage, QXMouseEvent::MOUSE_MOVE);
        event.stageX = 705 + (x++ & 7);
        event.stageY = 500;
        scene.stage.dispatch(&event);
    }
    state.counters["rss_mb"] = residentMegabytes();
}
BENCHMARK(BM_MouseMove2000)->Unit(benchmark::kMicrosecond);

// 100 labels, each with a new text every frame: one raster and one upload
// per label per frame, then the frame drawn.
void BM_Frame100ChangingLabels(benchmark::State& state)
{
    WidgetStage scene;
    QXTextField* labels[100];
    for (int i = 0; i < 100; ++i) {
        labels[i] = QXTextField::createObj();
        labels[i]->setPositionX(static_cast<float>(i % 5) * 160.0f);
        labels[i]->setPositionY(static_cast<float>(i / 5) * 30.0f);
        scene.root->addChild(labels[i]);
    }
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < 100; ++i)
            labels[i]->setText("Score " + std::to_string(frame * 100 + i));
        scene.stage.advance();
        scene.stage.renderFrame();
    }
    state.counters["rss_mb"] = residentMegabytes();
}
BENCHMARK(BM_Frame100ChangingLabels)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
