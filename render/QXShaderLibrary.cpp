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

}  // namespace

void fillProgramSources(ProgramSources& sources)
{
    fillMeshPrograms(sources);
    fillLitMeshPrograms(sources);
    fillSimplePrograms(sources);
    fillParticlePrograms(sources);
    fillImagePrograms(sources);
    fillSpecularPrograms(sources);
    fillTerrainPrograms(sources);
    fillWaterPrograms(sources);
    fillFoliagePrograms(sources);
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
