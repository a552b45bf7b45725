// The 2D draw path's programs: a textured quad with the draw's colour, and
// the screen filters (gray, blur, warp, motion blur, gaussian, bloom).
#include <functional>

#include "render/QXShaderLibrary.h"
#include "render/shaders/FilterBlocks.h"
#include "render/shaders/PixelBlocks.h"
#include "render/shaders/ProgramComposer.h"
#include "render/shaders/VertexBlocks.h"

namespace {

enum VertexKind { QUAD, PROGRESS_QUAD, NINE_GRID };

// Inputs P0 position and P1 uv (P2 the cell of the nine grid). The colour
// travels as a colour interpolator would, clamped to 0..1; the progress
// reads the quad's own position from vUV.zw.
void vertexStage(ProgramComposer& program, VertexKind kind)
{
    program.vs.input(0, "vec3").input(1, "vec2");
    VertexBlocks::modelPosition(program);
    program.vs.line("vec2 uv = POSITION1;");
    if (kind == NINE_GRID)
        VertexBlocks::nineGrid(program);
    VertexBlocks::transform(program);
    VertexBlocks::diffuse(program, -1, true);
    // Only the progress reads a second pair: the others interpolate two
    // values a pixel, not four.
    if (kind == PROGRESS_QUAD) {
        program.varying("vec4", "vUV");
        program.vs.line("vUV = vec4(uv, POSITION0.xy);");
    } else {
        program.varying("vec2", "vUV");
        program.vs.line("vUV = uv;");
    }
}

// Every pixel stage ends with the draw's colour (where not taken earlier)
// and the additive colour.
void finish(ProgramComposer& program, bool withDiffuse)
{
    if (withDiffuse)
        PixelBlocks::diffuse(program);
    PixelBlocks::additiveColour(program);
    PixelBlocks::finish(program);
}

void put(ProgramSources& sources, int id, VertexKind kind, const std::function<void(ProgramComposer&)>& pixel)
{
    ProgramComposer program;
    vertexStage(program, kind);
    PixelBlocks::start(program, kind == PROGRESS_QUAD ? "vec4" : "vec2", "vUV.xy");
    pixel(program);
    putProgram(sources, id, program);
}

// The filter effects of the tens rows: 0 gray, 1 blur, 2 warp behind,
// 3 warp all, 4 motion blur.
void effect(ProgramComposer& program, int which)
{
    switch (which) {
    case 0:
        PixelBlocks::base(program);
        PixelBlocks::gray2D(program);
        break;
    case 1:
        FilterBlocks::blur(program);
        break;
    case 2:
        FilterBlocks::warpBehind(program);
        break;
    case 3:
        FilterBlocks::warpAll(program);
        break;
    default:
        FilterBlocks::motionBlur(program);
        break;
    }
}

}  // namespace

void fillImagePrograms(ProgramSources& sources)
{
    const auto plain = [](ProgramComposer& program) {
        PixelBlocks::base(program);
        finish(program, true);
    };
    put(sources, 700, QUAD, plain);
    put(sources, 740, NINE_GRID, plain);
    put(sources, 703, PROGRESS_QUAD, [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::diffuse(program);
        FilterBlocks::progressGray(program);
        finish(program, false);
    });
    for (int e = 0; e <= 4; ++e) {
        put(sources, 710 + e, QUAD, [e](ProgramComposer& program) {
            effect(program, e);
            finish(program, true);
        });
        // The gray goes after the bloom; the other effects come before it.
        for (int depth = 0; depth <= 1; ++depth)
            put(sources, (depth ? 730 : 720) + e, QUAD, [e, depth](ProgramComposer& program) {
                if (e == 0)
                    PixelBlocks::base(program);
                else
                    effect(program, e);
                if (depth)
                    FilterBlocks::depthBloom(program);
                else
                    FilterBlocks::bloom(program);
                if (e == 0)
                    PixelBlocks::gray2D(program);
                finish(program, true);
            });
    }
    for (int horizontal = 0; horizontal <= 1; ++horizontal)
        put(sources, horizontal ? 715 : 716, QUAD, [horizontal](ProgramComposer& program) {
            FilterBlocks::gaussian(program, horizontal != 0);
            finish(program, true);
        });
    put(sources, 717, QUAD, [](ProgramComposer& program) {
        PixelBlocks::base(program);
        FilterBlocks::bloom(program);
        finish(program, true);
    });
    put(sources, 718, QUAD, [](ProgramComposer& program) {
        PixelBlocks::base(program);
        FilterBlocks::depthBloom(program);
        finish(program, true);
    });
    put(sources, 741, NINE_GRID, [](ProgramComposer& program) {
        PixelBlocks::base(program);
        PixelBlocks::diffuse(program);
        PixelBlocks::gray2D(program);
        finish(program, false);
    });
    for (int withGray = 0; withGray <= 1; ++withGray) {
        // A cell of a sheet, and a scrolling image.
        const auto moved = [withGray](void (*move)(ProgramComposer&)) {
            return [withGray, move](ProgramComposer& program) {
                move(program);
                PixelBlocks::base(program);
                PixelBlocks::diffuse(program);
                if (withGray)
                    PixelBlocks::gray2D(program);
                finish(program, false);
            };
        };
        put(sources, 742 + withGray, QUAD, moved(PixelBlocks::uvRectangle));
        put(sources, 744 + withGray, NINE_GRID, moved(PixelBlocks::uvRectangle));
        put(sources, 746 + withGray, QUAD, moved(PixelBlocks::uvScroll));
    }
}
