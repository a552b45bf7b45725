#include "render/QXShaderLibrary.h"

#include "render/shaders/PixelBlocks.h"
#include "render/shaders/VertexBlocks.h"

namespace {

const std::pair<std::string, std::string>* libraryTexts(const ProgramSources& sources, int id)
{
    if (id < 0)
        return nullptr;
    auto found = sources.find(id & ~kProgramVariantBits);
    if (found == sources.end() || found->second.first.empty() || found->second.second.empty())
        return nullptr;
    return &found->second;
}

using FamilyFiller = void (*)(ProgramSources&);

constexpr FamilyFiller kFamilies[kProgramFamilyCount] = {
    fillMeshPrograms,     fillLitMeshPrograms, fillSimplePrograms, fillParticlePrograms, fillImagePrograms,
    fillSpecularPrograms, fillTerrainPrograms, fillWaterPrograms,  fillFoliagePrograms,
};

// Each hundred of ids belongs to one family (the shadowed and depth runs sit
// far from their family's first ids).
constexpr int kFamilyOfHundred[] = {
    0,  // mesh
    0,  // lit mesh, no fog
    1,  // lit mesh with fog
    2,  // simple, morph, skin
    0,  // height flow, glow, light projection, edge
    3,  // particles
    3,  // lines and ribbons
    4,  // images
    5,  // specular
    5,  // specular with fog
    6,  // terrain
    6,  // terrain shade
    7,  // water
    8,  // foliage
    0,  // depth and distance
    1,  // shadowed mesh
    5,  // shadowed specular
    6,  // shadowed terrain
    6,  // shadowed terrain shade
};

}  // namespace

void fillProgramSources(ProgramSources& sources)
{
    for (int family = 0; family < kProgramFamilyCount; ++family)
        fillProgramFamily(sources, family);
}

int programFamilyOf(int id)
{
    if (id < 0)
        return -1;
    const int hundred = (id & ~kProgramVariantBits) / 100;
    constexpr int kHundreds = static_cast<int>(sizeof kFamilyOfHundred / sizeof kFamilyOfHundred[0]);
    return hundred < kHundreds ? kFamilyOfHundred[hundred] : -1;
}

void fillProgramFamily(ProgramSources& sources, int family)
{
    if (family >= 0 && family < kProgramFamilyCount)
        kFamilies[family](sources);
}

void fillProgramFamilyOf(ProgramSources& sources, int id, unsigned& filled)
{
    const int family = programFamilyOf(id);
    if (family < 0 || (filled & (1u << family)))
        return;
    fillProgramFamily(sources, family);
    filled |= 1u << family;
}

int canonicalProgramId(const ProgramSources& sources, int id)
{
    const std::pair<std::string, std::string>* texts = libraryTexts(sources, id);
    if (!texts)
        return -1;
    int canonical = id;
    if ((id & PROGRAM_TWO_BONES) && texts->first.find(VertexBlocks::kTwoBonesSwitch) == std::string::npos)
        canonical &= ~PROGRAM_TWO_BONES;
    if ((id & PROGRAM_OPAQUE_TEXTURE) && texts->second.find(PixelBlocks::kOpaqueTextureSwitch) == std::string::npos)
        canonical &= ~PROGRAM_OPAQUE_TEXTURE;
    return canonical;
}

bool programVariantSources(const ProgramSources& sources, int id, std::pair<std::string, std::string>* out)
{
    const std::pair<std::string, std::string>* texts = libraryTexts(sources, id);
    if (!texts || !out)
        return false;
    *out = *texts;
    if (id & PROGRAM_TWO_BONES)
        out->first.insert(0, std::string("#define ") + VertexBlocks::kTwoBonesSwitch + "\n");
    if (id & PROGRAM_OPAQUE_TEXTURE)
        out->second.insert(0, std::string("#define ") + PixelBlocks::kOpaqueTextureSwitch + "\n");
    return true;
}
