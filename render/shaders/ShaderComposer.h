#pragma once

#include <string>
#include <vector>

// Builds one shader text from declarations and lines of code, so the library
// states each program as the blocks it is made of. Declarations are kept once
// each, in the order first asked for.
class ShaderComposer {
public:
    // Vertex input POSITIONn of the given GLSL type.
    ShaderComposer& input(int index, const char* type);
    // A whole declaration line, e.g. "uniform vec4 acolor;".
    ShaderComposer& declare(const std::string& declaration);
    ShaderComposer& line(const std::string& code);
    std::string text() const;

private:
    std::vector<std::string> mDeclarations;
    std::string mBody;
};
