// The lit pass's program and declaration choice: the cases the entity draw
// relies on, and every reachable combination lands on a program the shader
// library holds.
#include <gtest/gtest.h>

#include "render/QXRenderContext.h"
#include "render/QXShaderLibrary.h"
#include "render/scene/QXLitChunkFlags.h"

namespace {

// One row of the choice table: the switches to set, and the program id and vertex declaration they
// must yield. The name is printed when a row fails, so it should tell the rows apart.
struct ProgramCase {
    const char* name;
    QXLitChunkFlags flags;
    int program;
    int declaration;
};

// The base of most rows: lighting on and every other switch at its default, so that a row spells
// out just what it adds.
QXLitChunkFlags lit()
{
    QXLitChunkFlags flags;
    flags.lighting = true;
    return flags;
}

// The flags come in by value, so the edit works on a copy and the caller's set stays as it was.
// The edit can be any callable taking a QXLitChunkFlags reference.
template <typename Edit>
QXLitChunkFlags with(QXLitChunkFlags flags, Edit edit)
{
    edit(flags);
    return flags;
}

}  // namespace

TEST(LitProgramChoiceTest, SelectsTheProgramAndDeclarationOfEachCase)
{
    // Skinning moves both numbers up by one where a row has a skinned twin: 100 with declaration 0
    // becomes 101 with 1, and 800 with 10 becomes 801 with 11. Rows that set competing switches
    // fix which one wins: light map with lamp colours keeps the light map's declaration 4, not the
    // 2 of lamp colours.
    const ProgramCase cases[] = {
        {"lit, defaults", lit(), 100, 0},
        {"lit, skinned", with(lit(), [](QXLitChunkFlags& f) { f.skinned = true; }), 101, 1},
        {"specular mapping", with(lit(), [](QXLitChunkFlags& f) { f.nspec = true; }), 800, 10},
        {"specular mapping, skinned", with(lit(), [](QXLitChunkFlags& f) { f.nspec = f.skinned = true; }), 801, 11},
        {"vfog, fog and lamp", with(lit(), [](QXLitChunkFlags& f) { f.vfog = f.fog = f.lamp = true; }), 218, 0},
        {"vfog, fog and lamp, skinned",
         with(lit(), [](QXLitChunkFlags& f) { f.vfog = f.fog = f.lamp = f.skinned = true; }), 219, 1},
        {"fog alone", with(lit(), [](QXLitChunkFlags& f) { f.fog = true; }), 212, 0},
        {"lamp alone, lamp colours", with(lit(), [](QXLitChunkFlags& f) { f.lamp = f.lampColours = true; }), 220, 2},
        {"light map, no fog", with(lit(), [](QXLitChunkFlags& f) { f.lightMap = true; }), 200, 4},
        {"light map wins over lamp colours",
         with(lit(), [](QXLitChunkFlags& f) { f.lightMap = f.lampColours = f.fog = true; }), 232, 4},
        {"shadowed", with(lit(), [](QXLitChunkFlags& f) { f.shadowed = true; }), 1500, 0},
        {"shadowed, fog, light map", with(lit(), [](QXLitChunkFlags& f) { f.shadowed = f.fog = f.lightMap = true; }),
         1532, 4},
        {"specular, shadowed, lamp colours",
         with(lit(), [](QXLitChunkFlags& f) { f.nspec = f.shadowed = f.lampColours = true; }), 1604, 12},
        {"uv and edge", with(lit(), [](QXLitChunkFlags& f) { f.uv = f.edge = true; }), 106, 0},
        {"patch wins over gray and shadow",
         with(lit(), [](QXLitChunkFlags& f) { f.patch = f.gray = f.shadowed = f.fog = true; }), 150, 0},
        {"flow on a cylinder", with(lit(), [](QXLitChunkFlags& f) { f.flow = f.flowCylinder = true; }), 140, 6},
        {"specular flow", with(lit(), [](QXLitChunkFlags& f) { f.nspec = f.flow = true; }), 830, 10},
        {"unlit", QXLitChunkFlags(), 0, 0},
        {"unlit ignores fog and shadow",
         with(QXLitChunkFlags(), [](QXLitChunkFlags& f) { f.fog = f.lamp = f.shadowed = true; }), 0, 0},
        {"unlit gray, uv", with(QXLitChunkFlags(), [](QXLitChunkFlags& f) { f.gray = f.uv = true; }), 22, 0},
        {"placeholder, edge, skinned",
         with(QXLitChunkFlags(), [](QXLitChunkFlags& f) { f.placeholder = f.edge = f.skinned = f.uv = true; }), 403, 1},
        {"effect chunk", with(lit(), [](QXLitChunkFlags& f) { f.effect = f.nspec = f.fog = true; }), 310, 50},
        {"skinned, two bones", with(lit(), [](QXLitChunkFlags& f) { f.skinned = f.twoBones = true; }),
         101 | PROGRAM_TWO_BONES, 1},
        {"two bones unskinned", with(lit(), [](QXLitChunkFlags& f) { f.twoBones = true; }), 100, 0},
        {"opaque texture", with(lit(), [](QXLitChunkFlags& f) { f.opaqueTexture = true; }),
         100 | PROGRAM_OPAQUE_TEXTURE, 0},
        {"effect chunk, opaque texture", with(lit(), [](QXLitChunkFlags& f) { f.effect = f.opaqueTexture = true; }),
         310, 50},
        {"effect chunk, multiplying, uv, skinned",
         with(QXLitChunkFlags(), [](QXLitChunkFlags& f) { f.effect = f.psMultiply = f.uv = f.skinned = true; }), 323,
         51},
    };
    // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports every
    // wrong row.
    for (const ProgramCase& c : cases) {
        EXPECT_EQ(c.flags.programId(), c.program) << c.name;
        EXPECT_EQ(c.flags.declarationKind(), c.declaration) << c.name;
    }
}

namespace {

// Sets the eighteen switches from bits; false where the lit pass never makes
// that choice: normal and specular mapping needs lighting, a flow cylinder
// needs flow, and the placeholder is only drawn unlit.
bool reachableChoice(unsigned bits, QXLitChunkFlags& f)
{
    // The position in this array is the bit number, which is how to read a failure's "bits" value:
    // 48 is bits 4 and 5, lighting with nspec. The two-bone and opaque-texture switches are not
    // among the eighteen and keep their defaults.
    bool* fields[] = {&f.effect,      &f.psMultiply, &f.uv,          &f.edge, &f.lighting, &f.nspec,
                      &f.skinned,     &f.lightMap,   &f.lampColours, &f.lamp, &f.fog,      &f.vfog,
                      &f.placeholder, &f.shadowed,   &f.patch,       &f.gray, &f.flow,     &f.flowCylinder};
    // The 18 must match the array length and the 1u << 18 bound of both loops below, so a new
    // switch means changing all of them. The shift binds tighter than the mask, so this tests bit
    // i.
    for (unsigned i = 0; i < 18; ++i)
        *fields[i] = (bits >> i & 1u) != 0;
    // The fields are filled in even when the answer is false, so a caller has to check the result
    // before using them. For example, bits 32 sets nspec without lighting and is turned down.
    return !((f.nspec && !f.lighting) || (f.flowCylinder && !f.flow) || (f.placeholder && f.lighting));
}

}  // namespace

TEST(LitProgramChoiceTest, EveryReachableChoiceIsAProgramOfTheLibrary)
{
    ProgramSources library;
    fillProgramSources(library);
    // All 262144 combinations are tried, with the library filled once before the loop because it
    // does not depend on the bits.
    for (unsigned bits = 0; bits < (1u << 18); ++bits) {
        QXLitChunkFlags f;
        if (!reachableChoice(bits, f))
            continue;
        // ASSERT stops at the first missing program; with EXPECT, one gap could print thousands of
        // lines.
        ASSERT_EQ(library.count(f.programId()), 1u) << "bits " << bits << " choose " << f.programId();
    }
}

// Every variant bit the lit pass adds names a real form of its program:
// the library program has the block the bit switches, so the form is made
// and differs from the program.
TEST(LitProgramChoiceTest, EveryVariantChosenIsAFormOfItsProgram)
{
    ProgramSources library;
    fillProgramSources(library);
    for (unsigned bits = 0; bits < (1u << 18); ++bits) {
        QXLitChunkFlags f;
        // Effect chunks are left out because they take no variant bits: in the table above, an
        // opaque texture still gives them plain 310.
        if (!reachableChoice(bits, f) || f.effect)
            continue;
        // Both variant switches are asked for at once, and programId() decides which apply.
        // Without skinning the two-bone request is dropped, as the table's "two bones unskinned"
        // row shows.
        f.twoBones = f.opaqueTexture = true;
        const int id = f.programId();
        ASSERT_EQ(canonicalProgramId(library, id), id) << "bits " << bits << " choose " << id;
        std::pair<std::string, std::string> texts;
        ASSERT_TRUE(programVariantSources(library, id, &texts));
        // Clearing the variant bits gives the library's own key, for example 101 for 101 with both
        // bits set.
        const auto& plain = library.at(id & ~kProgramVariantBits);
        EXPECT_NE(texts.second, plain.second) << id;
        // The first text may differ only for skinned choices, since the two-bone bit is what
        // changes it; the opaque bit must show up in the second text in each case.
        EXPECT_EQ(texts.first != plain.first, f.skinned) << id;
    }
}

TEST(LitProgramChoiceTest, FogAndLampHoldOnlyInsideTheirRanges)
{
    // These settings are static and shared with other tests, so they are saved here and put back
    // at the end. The checks between are all EXPECT, because a failing ASSERT would return before
    // the restore.
    const QXVector4 fogParams = QXRenderContext::sFogParams;
    const QXVector4 vfogParams = QXRenderContext::sVFogParams;
    const int lampRange = QXRenderContext::sLampRange;
    // Start 100, end 500 and their difference 400. With a radius of 10, fog begins at an eye
    // distance of 90.
    QXRenderContext::sFogParams.setVal(100.0f, 500.0f, 400.0f, 1.0f);
    QXRenderContext::sVFogParams.setVal(0.0f, 50.0f, 50.0f, 1.0f);
    QXRenderContext::sLampRange = 30;
    const QXVector3 eye(0.0f, 0.0f, 0.0f);
    const QXVector3 center(0.0f, 200.0f, 0.0f);

    QXLitChunkFlags f;
    // The eye distance is about 224, past 90. The same flags object is used for all the calls, so
    // each call must also clear what an earlier one set.
    f.setFogLamp(true, QXVector3(0.0f, 200.0f, 100.0f), 10.0f, eye, center);
    EXPECT_FALSE(f.lamp) << "100 from the centre, reach 40";
    EXPECT_TRUE(f.fog) << "farther than the fog start less the radius";
    EXPECT_FALSE(f.vfog) << "bottom at 90 is above the top 50";
    EXPECT_EQ(f.fogVariant(), 2);

    // About 22 from the centre, inside the reach of 40, and the bottom at 10 lies under the top of
    // 50, so all three hold.
    f.setFogLamp(true, QXVector3(0.0f, 210.0f, 20.0f), 10.0f, eye, center);
    EXPECT_TRUE(f.lamp);
    EXPECT_TRUE(f.vfog);
    EXPECT_EQ(f.fogVariant(), 8);

    f.setFogLamp(true, QXVector3(0.0f, 80.0f, 0.0f), 10.0f, eye, center);
    EXPECT_FALSE(f.fog) << "nearer than the fog start less the radius";

    // This position is on the lamp's centre and past the fog start, so it is the false argument
    // that switches everything off.
    f.setFogLamp(false, QXVector3(0.0f, 200.0f, 0.0f), 10.0f, eye, center);
    EXPECT_FALSE(f.lamp || f.fog || f.vfog);
    EXPECT_EQ(f.fogVariant(), -1);

    // Off when the end does not lie past the start, and the lamp without range.
    QXRenderContext::sFogParams.setVal(500.0f, 500.0f, 0.0f, 1.0f);
    // The sphere's bottom at -10 is below the top of 0, so the empty range is what has to keep
    // vfog off.
    QXRenderContext::sVFogParams.setVal(0.0f, 0.0f, 0.0f, 1.0f);
    QXRenderContext::sLampRange = 0;
    f.setFogLamp(true, QXVector3(0.0f, 200.0f, 0.0f), 10.0f, eye, center);
    EXPECT_FALSE(f.lamp || f.fog || f.vfog);

    QXRenderContext::sFogParams = fogParams;
    QXRenderContext::sVFogParams = vfogParams;
    QXRenderContext::sLampRange = lampRange;
}
