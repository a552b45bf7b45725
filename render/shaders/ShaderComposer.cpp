/*
 * Collects declarations and body lines separately, so a block may declare a uniform after code has
 * been added and it still lands above main.
 */
#include "render/shaders/ShaderComposer.h"

#include <algorithm>

ShaderComposer& ShaderComposer::input(int index, const char* type)
{
    return declare("layout(location = " + std::to_string(index) + ") in " + type + " POSITION" + std::to_string(index) +
                   ";");
}

ShaderComposer& ShaderComposer::declare(const std::string& declaration)
{
    // Compares exact text: the same variable spelled with different spacing would be declared
    // twice. Body lines are never merged.
    if (std::find(mDeclarations.begin(), mDeclarations.end(), declaration) == mDeclarations.end())
        mDeclarations.push_back(declaration);
    return *this;
}

ShaderComposer& ShaderComposer::line(const std::string& code)
{
    mBody += "  ";
    mBody += code;
    mBody += '\n';
    return *this;
}

std::string ShaderComposer::text() const
{
    // Leaves the composer unchanged.
    std::string out;
    for (const std::string& declaration : mDeclarations)
        out += declaration + '\n';
    out += "void main() {\n";
    out += mBody;
    out += "}\n";
    return out;
}
