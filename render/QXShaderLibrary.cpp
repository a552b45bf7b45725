#include "render/QXShaderLibrary.h"

void fillProgramSources(ProgramSources& sources)
{
    fillSimplePrograms(sources);
    fillImagePrograms(sources);
}
