/*
 * Supplies the names and declarations both stages must agree on, and stores finished programs by
 * id.
 */
#include "render/shaders/ProgramComposer.h"

ProgramComposer& ProgramComposer::varying(const char* type, const char* name)
{
    vs.declare(std::string("out ") + type + " " + name + ";");
    ps.declare(std::string("in ") + type + " " + name + ";");
    return *this;
}

std::string ProgramComposer::sampler(int n)
{
    std::string name = "texture" + std::to_string(n);
    ps.declare("uniform sampler2D " + name + ";");
    return name;
}

std::string ProgramComposer::pixelTint()
{
    // The choice is made at the time of the call, so uniformTint must be settled first; the vertex
    // blocks therefore run before the pixel blocks that tint.
    if (uniformTint) {
        ps.declare("uniform vec4 acolor;");
        return "acolor";
    }
    ps.declare("in vec4 vDiffuse;");
    return "vDiffuse";
}

void putProgram(ProgramSources& sources, int id, const ProgramComposer& program)
{
    // Kept for the whole run: composing leaves spare capacity behind.
    std::pair<std::string, std::string>& texts = sources[id];
    // Replaces whatever texts the id already held.
    texts = program.texts();
    texts.first.shrink_to_fit();
    texts.second.shrink_to_fit();
}

void putSkinnedPair(ProgramSources& sources, int id, const ProgramRecipe& recipe)
{
    for (int skinned = 0; skinned <= 1; ++skinned) {
        // A fresh composer per pass keeps the unskinned lines and position name out of the twin.
        // Id 310 fills 310 and 311.
        ProgramComposer program;
        recipe(program, skinned != 0);
        putProgram(sources, id + skinned, program);
    }
}
