/*
 * Turns GLSL text into shaders behind the Direct3D 9 and D3DX calls. D3DXCompileShader wraps the
 * caller's source in a prelude and an epilogue, tries it out if a GL context is current, and
 * returns a blob of stage tag plus text, with a constant table on request. CreateVertexShader and
 * CreatePixelShader check the tag of such a blob and compile its text again for their device. A
 * plain text scan finds the uniforms and numbers their registers; the table then sets them on a
 * device by name or handle.
 */
#include "GLObjects.h"

#include <SDL.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace d3d9gl {

namespace {

// The compiled "code" a shader is created from: a tag naming the stage,
// followed by the full GLSL text with its terminating zero.
constexpr DWORD kVertexTag = D3DMAKEFOURCC('G', 'L', 'V', 'S');
constexpr DWORD kPixelTag = D3DMAKEFOURCC('G', 'L', 'P', 'S');

// Renaming main leaves the real main free for the epilogue, which calls the body as qx_main. The
// #line directive makes line numbers in the compile log count from the caller's own first line.
const char kVertexPrelude[] =
    "#version 330 core\n"
    "#define main qx_main\n"
    "#line 1\n";

// Clip y is mirrored so that Direct3D's top row lands in memory row 0 of
// every target. Direct3D 9 puts pixel centres on integer coordinates; moving
// every vertex half a pixel right and down gives GL's rasteriser the same
// coverage, the same ties on edges and the same interpolated values.
const char kVertexEpilogue[] =
    "\n#undef main\n"
    "uniform vec4 qx_PosFixup;\n"
    "void main() {\n"
    "  qx_main();\n"
    "  gl_Position.y = -gl_Position.y;\n"
    "  gl_Position.xy += qx_PosFixup.xy * gl_Position.w;\n"
    "}\n";

// COLOR0 is declared here, so the body assigns to it without declaring it, and the epilogue can
// read its alpha after qx_main returns.
const char kPixelPrelude[] =
    "#version 330 core\n"
    "layout(location = 0) out vec4 COLOR0;\n"
    "#define main qx_main\n"
    "#line 1\n";

// The fixed-function alpha test of Direct3D 9 has no core-profile GL
// equivalent, so the pixel stage runs it, in a variant of its own: a shader
// that can discard costs a software rasteriser on every fragment even when
// the test is off, so the plain variant leaves the discard out altogether.
const char kPixelEpilogue[] =
    "\n#undef main\n"
    "#ifdef QX_ALPHA_TEST\n"
    "uniform vec4 qx_AlphaTest;\n"
    "#endif\n"
    "void main() {\n"
    "  qx_main();\n"
    "#ifdef QX_ALPHA_TEST\n"
    "  if (COLOR0.a < qx_AlphaTest.y) discard;\n"
    "#endif\n"
    "}\n";

// Inserted ahead of the prelude's #line directive, so both variants report the same line numbers.
const char kAlphaTestDefine[] = "#define QX_ALPHA_TEST 1\n";

// Owns the bytes it hands out: the pointer lasts only as long as the blob. For a log, the size
// leaves out the terminating zero.
class Blob final : public RefCounted<ID3DXBuffer> {
public:
    explicit Blob(std::string bytes) : mBytes(std::move(bytes)) {}
    void* GetBufferPointer() override { return mBytes.data(); }
    DWORD GetBufferSize() override { return DWORD(mBytes.size()); }

private:
    std::string mBytes;
};

// Handles point into mNames, so the names must not change once the constructor is done. A handle
// is also a readable zero-terminated name, which is why the same methods accept a plain name
// string.
class ConstantTable final : public RefCounted<ID3DXConstantTable> {
public:
    ConstantTable(Stage stage, std::vector<ConstantDecl> decls)
        : mStage(stage), mDecls(std::move(decls)), mSlots(mDecls.size())
    {
        // For constants "ab" and "c", mNames holds ab, zero, c, zero; mNameAt becomes 0, 3 and
        // mIndexAt becomes 0, -1, -1, 1, -1.
        for (const ConstantDecl& decl : mDecls) {
            mNameAt.push_back(mNames.size());
            mNames += decl.name;
            mNames.push_back('\0');
        }
        mIndexAt.assign(mNames.size(), -1);
        for (std::size_t i = 0; i < mDecls.size(); ++i)
            mIndexAt[mNameAt[i]] = int(i);
    }

    HRESULT GetDesc(D3DXCONSTANTTABLE_DESC* desc) override
    {
        if (!desc)
            return D3DERR_INVALIDCALL;
        desc->Creator = "qx d3d9 shim";
        // Reports shader model 2.0 for either stage, since the table is told the stage but not the
        // profile.
        desc->Version = mStage == kVertexStage ? 0xFFFE0200u : 0xFFFF0200u;
        desc->Constants = UINT(mDecls.size());
        return D3D_OK;
    }

    D3DXHANDLE GetConstant(D3DXHANDLE parent, UINT index) override
    {
        // Constants here have no members, so a lookup below a parent finds nothing.
        if (parent || index >= mDecls.size())
            return nullptr;
        return handleOf(index);
    }

    D3DXHANDLE GetConstantByName(D3DXHANDLE parent, LPCSTR name) override
    {
        int index = parent ? -1 : indexOf(name);
        return index < 0 ? nullptr : handleOf(std::size_t(index));
    }

    // The name pointer belongs to the table. A mat4 array of 2 reports 4 rows, 2 elements and 8
    // registers.
    HRESULT GetConstantDesc(D3DXHANDLE constant, D3DXCONSTANT_DESC* desc, UINT* count) override
    {
        const ConstantDecl* decl = find(constant);
        if (!decl || !desc)
            return D3DERR_INVALIDCALL;
        desc->Name = decl->name.c_str();
        desc->RegisterSet = decl->sampler ? D3DXRS_SAMPLER : D3DXRS_FLOAT4;
        desc->RegisterIndex = decl->registerIndex;
        desc->RegisterCount = decl->rows * decl->elements;
        desc->Rows = decl->rows;
        desc->Columns = 4;
        desc->Elements = decl->elements;
        if (count)
            *count = 1;
        return D3D_OK;
    }

    HRESULT SetMatrix(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXMATRIX* matrix) override
    {
        int index = indexOf(constant);
        if (!device || !matrix || index < 0 || mDecls[std::size_t(index)].sampler)
            return D3DERR_INVALIDCALL;
        // The cast is unchecked: the device must be one of this library's own.
        GLDevice* target = static_cast<GLDevice*>(device);
        // Passes the 16 floats in memory order, row by row, with no transpose.
        target->setConstant(slotOf(target, index), &matrix->m[0][0], 16);
        return D3D_OK;
    }

    HRESULT SetVectorArray(IDirect3DDevice9* device, D3DXHANDLE constant, const D3DXVECTOR4* vectors,
                           UINT count) override
    {
        int index = indexOf(constant);
        if (!device || !vectors || index < 0 || mDecls[std::size_t(index)].sampler || count == 0)
            return D3DERR_INVALIDCALL;
        GLDevice* target = static_cast<GLDevice*>(device);
        // The length is in floats, not vectors: 3 vectors pass 12.
        target->setConstant(slotOf(target, index), &vectors->x, count * 4);
        return D3D_OK;
    }

private:
    const ConstantDecl* find(D3DXHANDLE name) const
    {
        int index = indexOf(name);
        return index < 0 ? nullptr : &mDecls[std::size_t(index)];
    }

    // A handle from this table is its name's place in the table's own copy of
    // the names: constants are set by handle before every draw, and the place
    // gives the constant without a scan.
    D3DXHANDLE handleOf(std::size_t index) const { return mNames.data() + mNameAt[index]; }

    // Takes a handle of this table or any zero-terminated name, and gives -1 for null or an
    // unknown name.
    int indexOf(D3DXHANDLE name) const
    {
        if (!name)
            return -1;
        // Subtracting as integers allows a pointer from anywhere. One below the buffer wraps to a
        // huge offset, so the single upper-bound test rejects both sides.
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(name) - reinterpret_cast<std::uintptr_t>(mNames.data());
        if (offset < mIndexAt.size() && mIndexAt[offset] >= 0)
            return mIndexAt[offset];
        // Reached by ordinary strings, and by pointers into the middle of a stored name, whose
        // entry is -1. With duplicate names the first declared wins.
        for (std::size_t i = 0; i < mDecls.size(); ++i)
            if (std::strcmp(mDecls[i].name.c_str(), name) == 0)
                return int(i);
        return -1;
    }

    // Constants are set before every draw: the register a name maps to is
    // looked up once per device, not hashed on every set. Devices are told
    // apart by serial, as a new one may take a destroyed one's address.
    int slotOf(GLDevice* device, int index)
    {
        CachedSlot& cached = mSlots[std::size_t(index)];
        // A fresh entry holds 0, so a device's serial must not be 0, or slot 0 would be returned
        // without a lookup.
        if (cached.device != device->serial()) {
            cached.device = device->serial();
            cached.slot = device->constantSlot(mStage, mDecls[std::size_t(index)].name);
        }
        return cached.slot;
    }

    // Remembers one device per constant; using the table with another device replaces the entry.
    struct CachedSlot {
        std::uint64_t device = 0;
        int slot = 0;
    };

    Stage mStage;
    // Must stay declared before mSlots, whose initialiser reads this vector's size.
    std::vector<ConstantDecl> mDecls;
    std::vector<CachedSlot> mSlots;
    // Every name, each ended by a zero, where each starts, and the constant
    // whose name starts at each offset (-1 elsewhere).
    std::string mNames;
    std::vector<std::size_t> mNameAt;
    std::vector<int> mIndexAt;
};

bool isIdentifierChar(char c)
{
    // The cast matters: isalnum is undefined for a negative char, which non-ASCII bytes can be.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

void skipSpace(const std::string& text, std::size_t* pos)
{
    while (*pos < text.size() && std::isspace(static_cast<unsigned char>(text[*pos])))
        ++*pos;
}

// Returns an empty string and leaves the position alone when no identifier starts there.
std::string readIdentifier(const std::string& text, std::size_t* pos)
{
    std::size_t start = *pos;
    while (*pos < text.size() && isIdentifierChar(text[*pos]))
        ++*pos;
    return text.substr(start, *pos - start);
}

// Returns E_FAIL so that callers can report and return in one statement. The caller of the API
// must release the buffer.
HRESULT fail(ID3DXBuffer** errors, const std::string& message)
{
    if (errors)
        *errors = new Blob(message);
    return E_FAIL;
}

}  // namespace

// Scans the text without preprocessing it, so a declaration inside an #ifdef is listed whether or
// not it is active. Registers follow declaration order: after "uniform mat4 a[2]" takes 0 to 7, a
// following vec4 gets 8. Samplers get index 0 and use up none.
std::vector<ConstantDecl> parseUniforms(const std::string& text)
{
    std::vector<ConstantDecl> decls;
    UINT nextRegister = 0;
    std::size_t pos = 0;
    while ((pos = text.find("uniform", pos)) != std::string::npos) {
        // Accepts the keyword only as a whole word: "uniformScale" and "my_uniform" are passed
        // over.
        bool wordStart = pos == 0 || !isIdentifierChar(text[pos - 1]);
        // Steps over the 7 letters before any continue, so the search always moves on.
        pos += 7;
        if (!wordStart || (pos < text.size() && isIdentifierChar(text[pos])))
            continue;
        skipSpace(text, &pos);
        std::string type = readIdentifier(text, &pos);
        if (type == "highp" || type == "mediump" || type == "lowp") {
            skipSpace(text, &pos);
            type = readIdentifier(text, &pos);
        }
        skipSpace(text, &pos);
        ConstantDecl decl;
        decl.name = readIdentifier(text, &pos);
        // A uniform block ends up here: its block name is read as the type, and the brace after it
        // yields no name.
        if (decl.name.empty())
            continue;
        skipSpace(text, &pos);
        if (pos < text.size() && text[pos] == '[') {
            decl.elements = UINT(std::strtoul(text.c_str() + pos + 1, nullptr, 10));
            // With zero elements the constant would take no registers and the next one would share
            // its index.
            if (decl.elements == 0)
                decl.elements = 1;
        }
        decl.sampler = type.compare(0, 7, "sampler") == 0;
        // A float takes a whole four-component register, as a vec4 does.
        decl.rows = type == "mat4" ? 4 : 1;
        decl.registerIndex = decl.sampler ? 0 : nextRegister;
        if (!decl.sampler)
            nextRegister += decl.rows * decl.elements;
        decls.push_back(decl);
    }
    return decls;
}

std::string wrapShaderText(Stage stage, const char* body, std::size_t length)
{
    std::string text = stage == kVertexStage ? kVertexPrelude : kPixelPrelude;
    // Appends by length, so the body needs no terminating zero. The newline opening the epilogue
    // keeps its #undef on a line of its own even if the body ends in a // comment.
    text.append(body, length);
    text += stage == kVertexStage ? kVertexEpilogue : kPixelEpilogue;
    return text;
}

// Needs a current GL context. Returns 0 on failure; otherwise the caller owns the shader. The log
// is filled on success too, with any warnings.
GLuint compileStage(Stage stage, const std::string& text, std::string* log, bool alphaTest)
{
    GLuint shader = glCreateShader(stage == kVertexStage ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    // The switch goes right after the version line, which must stay first.
    std::size_t afterVersion = alphaTest ? text.find('\n') : std::string::npos;
    if (afterVersion != std::string::npos) {
        // With "#version 330 core" the newline is at 17, so the first part is 18 bytes long and
        // the third starts at 18. The first needs its length because no zero ends it; -1 marks the
        // zero-terminated ones.
        const GLchar* parts[3] = {text.c_str(), kAlphaTestDefine, text.c_str() + afterVersion + 1};
        const GLint lengths[3] = {GLint(afterVersion + 1), -1, -1};
        glShaderSource(shader, 3, parts, lengths);
    } else {
        const char* source = text.c_str();
        glShaderSource(shader, 1, &source, nullptr);
    }
    glCompileShader(shader);
    GLint ok = GL_FALSE, logLength = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (log)
        log->clear();
    // GL counts the terminating zero, so a length of 1 is an empty log.
    if (log && logLength > 1) {
        log->resize(std::size_t(logLength));
        glGetShaderInfoLog(shader, logLength, nullptr, &(*log)[0]);
        log->resize(std::strlen(log->c_str()));
    }
    if (!ok) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// The device is told while the GL names still exist; only then are they deleted.
GLShader::~GLShader()
{
    if (mDevice)
        mDevice->forgetShader(this);
    releaseGL();
}

// Without a device the names are only cleared. Zeroing them makes a second call do nothing.
void GLShader::releaseGL()
{
    if (shader && mDevice)
        glDeleteShader(shader);
    if (alphaTestShader && mDevice)
        glDeleteShader(alphaTestShader);
    shader = alphaTestShader = 0;
}

// Builds the alpha-test variant on first request, from the text CreatePixelShader stored. Vertex
// shaders have just one form. The result is 0 if the variant does not compile.
GLuint GLShader::variant(bool alphaTest)
{
    if (!alphaTest || stage != kPixelStage)
        return shader;
    if (!alphaTestShader && shader && mDevice) {
        std::string log;
        alphaTestShader = compileStage(stage, text, &log, true);
        if (!alphaTestShader)
            std::fprintf(stderr, "d3d9: the alpha-test variant of a pixel shader failed\n%s\n", log.c_str());
    }
    return alphaTestShader;
}

// The list comes from the wrapped text, so the epilogue's uniforms count too: qx_AlphaTest is
// declared for pixel shaders even in the plain variant.
bool GLShader::declares(const std::string& name) const
{
    for (const ConstantDecl& decl : decls)
        if (decl.name == name)
            return true;
    return false;
}

HRESULT GLDevice::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader)
{
    // The tag keeps pixel code from being compiled as a vertex shader.
    if (!code || !shader || code[0] != kVertexTag)
        return D3DERR_INVALIDCALL;
    std::string text(reinterpret_cast<const char*>(code + 1));
    std::string log;
    // GL calls act on the current context, so this must come before the compile.
    makeCurrent();
    GLuint name = compileStage(kVertexStage, text, &log);
    if (!name)
        return D3DERR_INVALIDCALL;
    *shader = new GLVertexShader(std::make_unique<GLShader>(this, kVertexStage, name, parseUniforms(text)));
    return D3D_OK;
}

HRESULT GLDevice::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader)
{
    if (!code || !shader || code[0] != kPixelTag)
        return D3DERR_INVALIDCALL;
    std::string text(reinterpret_cast<const char*>(code + 1));
    std::string log;
    makeCurrent();
    GLuint name = compileStage(kPixelStage, text, &log);
    if (!name)
        return D3DERR_INVALIDCALL;
    auto created = std::make_unique<GLShader>(this, kPixelStage, name, parseUniforms(text));
    // Moved only after parseUniforms has read the text; variant needs it later.
    created->text = std::move(text);
    *shader = new GLPixelShader(std::move(created));
    return D3D_OK;
}

}  // namespace d3d9gl

using namespace d3d9gl;

HRESULT D3DXCompileShader(LPCSTR source, UINT length, const D3DXMACRO* defines, ID3DXInclude* include, LPCSTR entry,
                          LPCSTR profile, DWORD flags, ID3DXBuffer** code, ID3DXBuffer** errors,
                          ID3DXConstantTable** constants)
{
    // Outputs are cleared before any check, so a failed call leaves no stale pointers behind.
    if (errors)
        *errors = nullptr;
    if (code)
        *code = nullptr;
    if (constants)
        *constants = nullptr;
    if (!source || !profile || !code)
        return D3DERR_INVALIDCALL;
    Stage stage;
    // Only the prefix counts: vs_2_0 and vs_3_0 give the same result.
    if (std::strncmp(profile, "vs_", 3) == 0)
        stage = kVertexStage;
    else if (std::strncmp(profile, "ps_", 3) == 0)
        stage = kPixelStage;
    else
        return fail(errors, std::string("unknown profile ") + profile);
    if (entry && std::strcmp(entry, "main") != 0)
        return fail(errors, "only the entry point main is supported");
    // A null Name ends a macro list, so an empty list is accepted.
    if (defines && defines->Name)
        return fail(errors, "macros are not supported");
    std::size_t size = length ? length : std::strlen(source);
    std::string text = wrapShaderText(stage, source, size);

    std::string log;
    // Without a context the trial compile is skipped, and errors in the source surface only when
    // the shader is created.
    if (SDL_GL_GetCurrentContext()) {
        GLuint shader = compileStage(stage, text, &log);
        if (!shader)
            return fail(errors, log.empty() ? "compile failed" : log);
        glDeleteShader(shader);
    }
    // Warnings arrive here with D3D_OK, so a non-null error buffer does not mean failure.
    if (!log.empty() && errors)
        *errors = new Blob(log);

    std::string bytes(4, '\0');
    DWORD tag = stage == kVertexStage ? kVertexTag : kPixelTag;
    std::memcpy(&bytes[0], &tag, 4);
    bytes += text;
    // The create calls read the text up to this zero. A text of 101 characters makes 4 + 101 + 1 =
    // 106 bytes, padded to 108.
    bytes.push_back('\0');
    // Keep the code DWORD-aligned in size, as compiled shader tokens are.
    while (bytes.size() % 4)
        bytes.push_back('\0');
    *code = new Blob(std::move(bytes));
    // Parses the bare source, which keeps the epilogue's uniforms out of the table. Register
    // numbers still match those parsed from the wrapped text, because the prelude declares no
    // uniforms and the epilogue's come last.
    if (constants)
        *constants = new ConstantTable(stage, parseUniforms(std::string(source, size)));
    return D3D_OK;
}
