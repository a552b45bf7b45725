#include "render/shaders/ShaderComposer.h"

#include <algorithm>

ShaderComposer& ShaderComposer::input(int index, const char* type)
{
    return declare("layout(location = " + std::to_string(index) + ") in " + type + " POSITION" +
                   std::to_string(index) + ";");
}

ShaderComposer& ShaderComposer::declare(const std::string& declaration)
{
    if (std::find(declarations.begin(), declarations.end(), declaration) == declarations.end())
        declarations.push_back(declaration);
    return *this;
}

ShaderComposer& ShaderComposer::line(const std::string& code)
{
    body += "  ";
    body += code;
    body += '\n';
    return *this;
}

std::string ShaderComposer::text() const
{
    std::string out;
    for (const std::string& declaration : declarations)
        out += declaration + '\n';
    out += "void main() {\n";
    out += body;
    out += "}\n";
    return out;
}
