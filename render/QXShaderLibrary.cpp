#include "render/QXShaderLibrary.h"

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
