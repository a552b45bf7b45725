// The Direct3D 9-shaped layer on its own: shared constant registers, sampler
// states owned by the stage, image files, buffers and resets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <SDL.h>

#include "d3d9/D3D9Shim.h"
#include "d3d9/D3DX9.h"
#include "tests/support/LargestAllocation.h"
#include "tests/support/OffscreenWindow.h"

namespace {

// One side, in pixels, of the window, the back buffer and the fixture's target. Tests pick a pixel
// as kSize * row + column, so kSize * 10 + 10 is entry 650. Some sampling points, such as column 8
// or 56 of row 32, are written as plain numbers and lie in the left and right half only while this
// stays 64.
constexpr UINT kSize = 64;

// One window and one device for the whole run, filled in by ShimEnvironment and used by the tests
// and the fixture. The fixture hands params to Reset before a test, so a test that wants other
// values changes a copy of it, not this one.
struct Shared {
    OffscreenWindow window;
    HWND hwnd = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params{};
};
Shared shared;

// GoogleTest runs SetUp once before the first test and TearDown once after the last. What a single
// test needs afresh is made by ShimTest instead.
class ShimEnvironment : public testing::Environment {
public:
    // The order matters: the window gives the handle, and the device is made for that handle. The
    // ASSERT macros end SetUp at the first step that fails, as the later steps use what the
    // earlier ones made.
    void SetUp() override
    {
        ASSERT_TRUE(shared.window.open("shim", kSize, kSize)) << shared.window.getError();
        shared.hwnd = shared.window.getHandle();
        shared.d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(shared.d3d, nullptr);
        // params starts out all zero, so only fields that differ from zero are set. The automatic
        // depth surface is D24S8, which gives the depth and stencil tests below their 8 bits of
        // stencil.
        shared.params.Windowed = TRUE;
        shared.params.hDeviceWindow = shared.hwnd;
        shared.params.BackBufferWidth = kSize;
        shared.params.BackBufferHeight = kSize;
        shared.params.EnableAutoDepthStencil = TRUE;
        shared.params.AutoDepthStencilFormat = D3DFMT_D24S8;
        ASSERT_EQ(shared.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, shared.hwnd,
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &shared.params, &shared.device),
                  D3D_OK);
    }
    // Releases go in reverse of SetUp: the device, then the interface that made it, then the
    // window they drew to.
    void TearDown() override
    {
        shared.device->Release();
        shared.d3d->Release();
        shared.window.close();
    }
};

// The initialiser runs during static initialisation, which registers the environment before the
// tests are run. GoogleTest takes ownership of the object, so nothing here deletes it; the
// variable exists only to make the call happen.
testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new ShimEnvironment);

// Positions pass through unchanged, so vertex data is given directly in clip space. POSITION0 and
// POSITION1 correspond to usage 0 with usage index 0 and 1 in the vertex declaration. acolor is
// the constant most tests set, and it reaches the pixel stage with the same value at all corners.
const char kVertexText[] =
    "layout(location = 0) in vec3 POSITION0;\n"
    "layout(location = 1) in vec2 POSITION1;\n"
    "uniform vec4 acolor;\n"
    "out vec2 uv;\n"
    "out vec4 colour;\n"
    "void main() { gl_Position = vec4(POSITION0, 1.0); uv = POSITION1; colour = acolor; }\n";
// Fills whatever is drawn with acolor. COLOR0 is not declared in the text, so the text depends on
// D3DXCompileShader to provide it.
const char kColourPixel[] = "in vec2 uv; in vec4 colour; void main() { COLOR0 = colour; }\n";
// Replaces the colour by a lookup at uv, which lets a test see how stage 0 filters its texture.
const char kTexturePixel[] =
    "in vec2 uv; in vec4 colour; uniform sampler2D texture0;\n"
    "void main() { COLOR0 = texture(texture0, uv); }\n";

// Owns the references that compile() puts in it. The null checks in the destructor cover a
// compile() that stopped halfway. Pass it by reference, as draw() does: a copy would hold the same
// pointers and release them a second time.
struct Program {
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    ID3DXConstantTable* vertexConstants = nullptr;
    ~Program()
    {
        if (vs)
            vs->Release();
        if (ps)
            ps->Release();
        if (vertexConstants)
            vertexConstants->Release();
    }
};

// Fills program with both stages and the vertex stage's constant table; the pixel stage's table is
// not asked for. It returns void because the ASSERT macros need that, and a failed one leaves only
// this function, not the calling test. The default for device is evaluated at the call, so it is
// the device made in ShimEnvironment, not the null pointer from before it.
void compile(Program* program, const char* vertex, const char* pixel, IDirect3DDevice9* device = shared.device)
{
    ID3DXBuffer* code = nullptr;
    ASSERT_EQ(D3DXCompileShader(vertex, UINT(std::strlen(vertex)), nullptr, nullptr, "main", "vs_2_0", D3DXSHADER_DEBUG,
                                &code, nullptr, &program->vertexConstants),
              D3D_OK);
    ASSERT_EQ(device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()), &program->vs), D3D_OK);
    // The code buffer is released as soon as the shader object exists, which frees the pointer to
    // be filled again for the pixel stage.
    code->Release();
    ASSERT_EQ(D3DXCompileShader(pixel, UINT(std::strlen(pixel)), nullptr, nullptr, "main", "ps_2_b", D3DXSHADER_DEBUG,
                                &code, nullptr, nullptr),
              D3D_OK);
    ASSERT_EQ(device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &program->ps), D3D_OK);
    code->Release();
}

// A full-target quad in clip space with uv 0..1, clockwise on screen.
class ShimTest : public testing::Test {
protected:
    // Runs before the test body. Reset comes first, so the size and states an earlier test left,
    // such as a 32 x 16 back buffer, are gone before anything is made. The default-pool objects
    // are made only after it; a test that calls Reset itself does so while they are alive.
    void SetUp() override
    {
        IDirect3DDevice9* d = shared.device;
        ASSERT_EQ(d->Reset(&shared.params), D3D_OK);
        // Taken after Reset, when the back buffer is again the render target. The call adds a
        // reference, which TearDown gives back.
        ASSERT_EQ(d->GetRenderTarget(0, &backBuffer), D3D_OK);
        ASSERT_EQ(d->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                   nullptr),
                  D3D_OK);
        target->GetSurfaceLevel(0, &targetSurface);
        // From here on draws go to the offscreen target; a test that wants the back buffer has to
        // bind it itself. Depth is cleared to 1, so the quad at depth 0 passes Direct3D's default
        // LESSEQUAL test.
        d->SetRenderTarget(0, targetSurface);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        // Five floats a vertex: x, y, z, u, v. That makes 20 bytes each and 80 for the buffer. The
        // corners run top-left, top-right, bottom-right, bottom-left, and the indices split them
        // into triangles 0 1 2 and 0 2 3, both clockwise.
        const float vertices[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1, -1, -1, 0, 0, 1};
        const WORD indices[] = {0, 1, 2, 0, 2, 3};
        void* bits = nullptr;
        d->CreateVertexBuffer(sizeof vertices, D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr);
        // Offset 0 with size 0 asks for the whole buffer, as Direct3D 9 defines it.
        vb->Lock(0, 0, &bits, 0);
        std::memcpy(bits, vertices, sizeof vertices);
        vb->Unlock();
        d->CreateIndexBuffer(sizeof indices, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr);
        ib->Lock(0, 0, &bits, 0);
        std::memcpy(bits, indices, sizeof indices);
        ib->Unlock();
        // Three floats from byte 0 and two from byte 12, so a vertex ends at 12 + 8 = 20, the
        // stride that draw() passes. The last two numbers of an element are usage and usage index:
        // 0, 0 feeds POSITION0 and 0, 1 feeds POSITION1.
        const D3DVERTEXELEMENT9 elements[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0}, {0, 12, D3DDECLTYPE_FLOAT2, 0, 0, 1}, D3DDECL_END()};
        d->CreateVertexDeclaration(elements, &declaration);
    }
    // GoogleTest calls this even when a fatal failure cut the test body short. targetSurface is
    // released separately from target because GetSurfaceLevel gave out a reference of its own.
    void TearDown() override
    {
        declaration->Release();
        vb->Release();
        ib->Release();
        targetSurface->Release();
        target->Release();
        if (backBuffer)
            backBuffer->Release();
    }

    // Binds the geometry and both stages anew, then draws the quad's 4 vertices as 2 triangles.
    // Render states, textures, constants and the render target are left alone, so a test sets
    // those beforehand and they stay in force over several draws.
    void draw(const Program& program)
    {
        IDirect3DDevice9* d = shared.device;
        d->SetVertexDeclaration(declaration);
        d->SetStreamSource(0, vb, 0, 20);
        d->SetIndices(ib);
        d->SetVertexShader(program.vs);
        d->SetPixelShader(program.ps);
        ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    }

    // Copies a render target into a system-memory texture of the same size and format, then locks
    // that copy. The result holds height rows of width pixels without gaps, as 0xAARRGGBB, with
    // pixel (x, y) at y * width + x. width and height must be those of the surface.
    std::vector<uint32_t> readBack(IDirect3DSurface9* surface, UINT width, UINT height)
    {
        IDirect3DTexture9* copy = nullptr;
        IDirect3DSurface9* level = nullptr;
        std::vector<uint32_t> pixels(width * height);
        EXPECT_EQ(shared.device->CreateTexture(width, height, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM,
                                               &copy, nullptr),
                  D3D_OK);
        copy->GetSurfaceLevel(0, &level);
        EXPECT_EQ(shared.device->GetRenderTargetData(surface, level), D3D_OK);
        D3DLOCKED_RECT locked{};
        level->LockRect(&locked, nullptr, 0);
        // Rows are copied one at a time because Pitch may be larger than the bytes of a row. At a
        // width of 64, 256 bytes are taken from each row and the step to the next one is Pitch.
        for (UINT y = 0; y < height; ++y)
            std::memcpy(&pixels[y * width], static_cast<char*>(locked.pBits) + y * locked.Pitch, width * 4);
        level->UnlockRect();
        level->Release();
        copy->Release();
        return pixels;
    }

    IDirect3DSurface9* backBuffer = nullptr;
    IDirect3DTexture9* target = nullptr;
    IDirect3DSurface9* targetSurface = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    IDirect3DVertexDeclaration9* declaration = nullptr;
};

}  // namespace

// The value is set through the first program's table and the draw uses the second program, for
// which nothing was set. Green can only arrive if both programs read acolor from the same place.
TEST_F(ShimTest, ConstantsLiveInRegistersSharedByEveryProgram)
{
    Program first, second;
    compile(&first, kVertexText, kColourPixel);
    compile(&second, kVertexText, kColourPixel);
    const D3DXVECTOR4 green = {0, 1, 0, 1};
    ASSERT_EQ(first.vertexConstants->SetVectorArray(shared.device, "acolor", &green, 1), D3D_OK);
    // Unknown names are refused and change nothing.
    const D3DXVECTOR4 red = {1, 0, 0, 1};
    EXPECT_EQ(first.vertexConstants->SetVectorArray(shared.device, "nosuch", &red, 1), D3DERR_INVALIDCALL);
    // Had the refused call still written its value, this draw would come out red instead of green.
    draw(second);
    EXPECT_EQ(readBack(targetSurface, kSize, kSize)[kSize * 10 + 10], 0xFF00FF00u);
}

// A handle is the table's own name: setting through it, through a name held
// elsewhere, or through another table's handle of the same name all reach
// the same register.
TEST_F(ShimTest, HandlesSetTheConstantTheirNameSets)
{
    Program first, second;
    compile(&first, kVertexText, kColourPixel);
    compile(&second, kVertexText, kColourPixel);
    ID3DXConstantTable* table = first.vertexConstants;
    // A null parent asks for a constant at the top level. The handle can be read as a string,
    // which is what the comparison below relies on.
    D3DXHANDLE handle = table->GetConstantByName(nullptr, "acolor");
    ASSERT_NE(handle, nullptr);
    EXPECT_STREQ(handle, "acolor");
    EXPECT_EQ(table->GetConstantByName(nullptr, "nosuch"), nullptr);
    EXPECT_EQ(table->GetConstantByName(nullptr, nullptr), nullptr);
    EXPECT_EQ(table->GetConstantByName(handle, "acolor"), nullptr) << "constants have no members";

    // An array of its own, so its address differs from that of the handle. It can only reach
    // acolor if the characters are compared, not the pointers.
    char copied[] = "acolor";
    const D3DXVECTOR4 colours[3] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {1, 0, 1, 1}};
    // Three ways to say acolor: this table's handle, a string from elsewhere and the other table's
    // handle. All three are passed to the first table. A different colour for each means that a
    // call which changed nothing would leave the previous colour and fail.
    const D3DXHANDLE ways[3] = {handle, copied, second.vertexConstants->GetConstantByName(nullptr, "acolor")};
    const uint32_t expected[3] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF00FFu};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(table->SetVectorArray(shared.device, ways[i], &colours[i], 1), D3D_OK);
        draw(second);
        EXPECT_EQ(readBack(targetSurface, kSize, kSize)[kSize * 10 + 10], expected[i]);
    }
}

// A constant table is not tied to a device: the register it finds for a name
// on one device must not be the one it writes on another, where names were
// given registers in another order.
TEST_F(ShimTest, ConstantTablesFindTheirRegistersOnEveryDevice)
{
    // Only the constant table of this stage is used; the program built from it is compiled but not
    // drawn. Its constant has a name that kVertexText lacks, which is how the second round gets
    // another name in before acolor.
    const char otherVertex[] =
        "layout(location = 0) in vec3 POSITION0;\n"
        "uniform vec4 offset;\n"
        "void main() { gl_Position = vec4(POSITION0, 1.0) + offset; }\n";
    const D3DXVECTOR4 zero = {0, 0, 0, 0};
    const D3DXVECTOR4 colours[2] = {{0, 1, 0, 1}, {0, 0, 1, 1}};
    const uint32_t expected[2] = {0xFF00FF00u, 0xFF0000FFu};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first device" : "second device, another name registered first");
        IDirect3DDevice9* device = nullptr;
        // CreateDevice takes a pointer it may write through, so it gets a copy and the shared
        // parameters stay as the fixture expects them.
        D3DPRESENT_PARAMETERS params = shared.params;
        ASSERT_EQ(shared.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, shared.hwnd,
                                           D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
                  D3D_OK);
        {
            // The inner block ends before device is released, so the destructors of both programs
            // run while their device still exists.
            Program program, other;
            compile(&program, kVertexText, kColourPixel, device);
            compile(&other, otherVertex, kColourPixel, device);
            // Only the second device sees offset set before acolor. A table that remembered the
            // register it found on the first device would then write to the wrong one here.
            if (round == 1) {
                ASSERT_EQ(other.vertexConstants->SetVectorArray(device, "offset", &zero, 1), D3D_OK);
            }
            // Round 0 gives this device green and the shared one blue; round 1 gives this one blue
            // and the shared one green. The two devices differ in both rounds, so a write that
            // landed on the wrong device shows, and green is what the shared device holds at the
            // end.
            ASSERT_EQ(program.vertexConstants->SetVectorArray(device, "acolor", &colours[round], 1), D3D_OK);
            // The same table on the shared device as well, between the two.
            ASSERT_EQ(program.vertexConstants->SetVectorArray(shared.device, "acolor", &colours[1 - round], 1), D3D_OK);

            // The same quad as the fixture's, built again because the fixture's buffers and
            // declaration belong to the shared device.
            const float vertices[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1, -1, -1, 0, 0, 1};
            const WORD indices[] = {0, 1, 2, 0, 2, 3};
            IDirect3DVertexBuffer9* vertexBuffer = nullptr;
            IDirect3DIndexBuffer9* indexBuffer = nullptr;
            IDirect3DVertexDeclaration9* layout = nullptr;
            IDirect3DSurface9* back = nullptr;
            void* bits = nullptr;
            ASSERT_EQ(device->CreateVertexBuffer(sizeof vertices, 0, 0, D3DPOOL_DEFAULT, &vertexBuffer, nullptr),
                      D3D_OK);
            vertexBuffer->Lock(0, 0, &bits, 0);
            std::memcpy(bits, vertices, sizeof vertices);
            vertexBuffer->Unlock();
            ASSERT_EQ(
                device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &indexBuffer, nullptr),
                D3D_OK);
            indexBuffer->Lock(0, 0, &bits, 0);
            std::memcpy(bits, indices, sizeof indices);
            indexBuffer->Unlock();
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT3, 0, 0, 0}, {0, 12, D3DDECLTYPE_FLOAT2, 0, 0, 1}, D3DDECL_END()};
            device->CreateVertexDeclaration(elements, &layout);
            device->GetRenderTarget(0, &back);
            device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
            // The clear above set only the colour, so the depth test is turned off to keep the
            // draw independent of what the depth surface holds.
            device->SetRenderState(D3DRS_ZENABLE, FALSE);
            device->SetVertexDeclaration(layout);
            device->SetStreamSource(0, vertexBuffer, 0, 20);
            device->SetIndices(indexBuffer);
            device->SetVertexShader(program.vs);
            device->SetPixelShader(program.ps);
            EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);

            IDirect3DTexture9* copy = nullptr;
            IDirect3DSurface9* level = nullptr;
            ASSERT_EQ(device->CreateTexture(kSize, kSize, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy, nullptr),
                      D3D_OK);
            copy->GetSurfaceLevel(0, &level);
            EXPECT_EQ(device->GetRenderTargetData(back, level), D3D_OK);
            D3DLOCKED_RECT locked{};
            ASSERT_EQ(level->LockRect(&locked, nullptr, 0), D3D_OK);
            uint32_t centre = 0;
            // Row 32, column 32 of the 64 x 64 picture: 32 whole pitches down, then 32 * 4 = 128
            // bytes along.
            std::memcpy(&centre, static_cast<char*>(locked.pBits) + 32 * locked.Pitch + 32 * 4, 4);
            level->UnlockRect();
            EXPECT_EQ(centre, expected[round]);
            level->Release();
            copy->Release();
            back->Release();
            layout->Release();
            indexBuffer->Release();
            vertexBuffer->Release();
        }
        device->Release();
    }
    // The shared device kept the value given to it last.
    ASSERT_EQ(shared.device->Reset(&shared.params), D3D_OK);
    // This program sets no constant of its own. It draws with what the register of the shared
    // device holds, which therefore has to survive the Reset as well.
    Program program;
    compile(&program, kVertexText, kColourPixel);
    // Reset made the back buffer the render target again, so the fixture's target has to be bound
    // before drawing.
    shared.device->SetRenderTarget(0, targetSurface);
    draw(program);
    EXPECT_EQ(readBack(targetSurface, kSize, kSize)[kSize * 10 + 10], 0xFF00FF00u);
}

// Draws switch between pairs of stages, and pairs are released and made
// anew (maybe at the released one's addresses): each draw runs its own pair.
TEST_F(ShimTest, EachDrawRunsTheProgramOfItsOwnPair)
{
    // The vertex stage is the same in all three pairs and the colours are fixed in the pixel text.
    // A wrong colour therefore means that another pair's pixel stage ran.
    const struct {
        const char* pixel;
        uint32_t expected;
    } cases[] = {
        {"in vec2 uv; in vec4 colour; void main() { COLOR0 = vec4(1.0, 0.0, 0.0, 1.0); }\n", 0xFFFF0000u},
        {"in vec2 uv; in vec4 colour; void main() { COLOR0 = vec4(0.0, 1.0, 0.0, 1.0); }\n", 0xFF00FF00u},
        {"in vec2 uv; in vec4 colour; void main() { COLOR0 = vec4(0.0, 0.0, 1.0, 1.0); }\n", 0xFF0000FFu},
    };
    for (int generation = 0; generation < 2; ++generation) {
        // Declared inside the loop, so the three pairs are released at the end of a generation and
        // the next one compiles new objects. Anything remembered by the address of a released
        // shader would give a wrong colour in generation 1.
        Program programs[3];
        for (int i = 0; i < 3; ++i)
            compile(&programs[i], kVertexText, cases[i].pixel);
        // The order goes up and back down, so pairs 0 and 1 are also returned to after others ran.
        // Drawing twice covers both the draw that switches pairs and the one that finds its pair
        // already in use.
        for (int i : {0, 1, 2, 1, 0}) {
            SCOPED_TRACE(testing::Message() << "generation " << generation << ", pair " << i);
            draw(programs[i]);
            draw(programs[i]);
            EXPECT_EQ(readBack(targetSurface, kSize, kSize)[kSize * 10 + 10], cases[i].expected);
        }
    }
}

// A draw asks SDL which context is current only when something may have
// changed it since the device last made its own current: another device
// made, made current or released between two draws, or a context of code
// outside the devices made current before the frame starts. Each draw after
// one of those must still reach the device's own context.
TEST_F(ShimTest, DrawsReachTheirOwnContextWhateverWasMadeCurrentBetween)
{
    // The things that may happen between the red draw and the green one. The first three involve a
    // second device on the same window; the last uses a plain SDL context and then begins a scene.
    enum Between { OtherDeviceMade, OtherDeviceDraws, OtherDeviceReleased, OutsideContextThenNewFrame };
    const struct {
        Between between;
        const char* name;
    } cases[] = {
        {OtherDeviceMade, "another device made"},
        {OtherDeviceDraws, "another device clears its target"},
        {OtherDeviceReleased, "another device released"},
        {OutsideContextThenNewFrame, "a context of outside code made current, then a frame begins"},
    };
    Program program;
    compile(&program, kVertexText, kColourPixel);
    const D3DXVECTOR4 red = {1, 0, 0, 1}, green = {0, 1, 0, 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Red goes down first, so a green draw that ended up in another context leaves red in the
        // target, not green left over from the previous case.
        ASSERT_EQ(program.vertexConstants->SetVectorArray(shared.device, "acolor", &red, 1), D3D_OK);
        draw(program);
        IDirect3DDevice9* other = nullptr;
        SDL_GLContext outside = nullptr;
        if (c.between != OutsideContextThenNewFrame) {
            D3DPRESENT_PARAMETERS params = shared.params;
            ASSERT_EQ(shared.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, shared.hwnd,
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &other),
                      D3D_OK);
            // Making the other device may already have changed the current context. The extra draw
            // brings back the shared device's own, so the clear that follows is the only event
            // left between it and the green draw.
            if (c.between == OtherDeviceDraws) {
                draw(program);
                ASSERT_EQ(other->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
            }
            // As above, a draw comes first so that the release alone is tested. The pointer is
            // then cleared to keep the end of the loop from releasing the device again.
            if (c.between == OtherDeviceReleased) {
                draw(program);
                other->Release();
                other = nullptr;
            }
        } else {
            // SDL makes a new context current as it creates it, so the device's own context is no
            // longer current at this point. BeginScene is the call from which the device has to
            // notice that.
            outside = SDL_GL_CreateContext(shared.window.getWindow());
            ASSERT_NE(outside, nullptr) << SDL_GetError();
            ASSERT_EQ(shared.device->BeginScene(), D3D_OK);
        }
        ASSERT_EQ(program.vertexConstants->SetVectorArray(shared.device, "acolor", &green, 1), D3D_OK);
        draw(program);
        // Closes the scene begun above; in the other cases none was begun.
        if (outside) {
            ASSERT_EQ(shared.device->EndScene(), D3D_OK);
        }
        EXPECT_EQ(readBack(targetSurface, kSize, kSize)[kSize * 10 + 10], 0xFF00FF00u);
        if (other)
            other->Release();
        // The context is deleted only after the pixel was read, so it still exists throughout the
        // green draw and the readback.
        if (outside)
            SDL_GL_DeleteContext(outside);
    }
}

// Indices count from the base vertex; a base of 0 and a later one draw
// different vertices of one buffer.
TEST_F(ShimTest, BaseVertexPicksTheVerticesTheIndicesCountFrom)
{
    // The whole target, then its left half only.
    const float vertices[] = {-1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, -1, 0, 1, 1, -1, -1, 0, 0, 1,
                              -1, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, -1, 0, 1, 1, -1, -1, 0, 0, 1};
    IDirect3DDevice9* d = shared.device;
    IDirect3DVertexBuffer9* both = nullptr;
    ASSERT_EQ(d->CreateVertexBuffer(sizeof vertices, 0, 0, D3DPOOL_DEFAULT, &both, nullptr), D3D_OK);
    void* bits = nullptr;
    both->Lock(0, 0, &bits, 0);
    std::memcpy(bits, vertices, sizeof vertices);
    both->Unlock();
    // The second set of four vertices spans x from -1 to 0, which is columns 0 to 31 of 64. With
    // base 4 the indices 0 to 3 reach vertices 4 to 7, and the right half stays black.
    Program program;
    compile(&program, kVertexText, kColourPixel);
    const D3DXVECTOR4 white = {1, 1, 1, 1};
    program.vertexConstants->SetVectorArray(d, "acolor", &white, 1);
    // Base 4 is drawn both before and after base 0, so a base kept from the previous draw shows up
    // in either direction.
    const struct {
        INT base;
        bool rightDrawn;
    } cases[] = {{4, false}, {0, true}, {4, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        d->SetVertexDeclaration(declaration);
        // The fixture's draw() is not used here, since it binds the fixture's vertices and passes
        // a base of 0. The index buffer and the declaration are still the fixture's.
        d->SetStreamSource(0, both, 0, 20);
        d->SetIndices(ib);
        d->SetVertexShader(program.vs);
        d->SetPixelShader(program.ps);
        ASSERT_EQ(d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, c.base, 0, 4, 0, 2), D3D_OK);
        const std::vector<uint32_t> pixels = readBack(targetSurface, kSize, kSize);
        // Column 8 lies inside both quads and has to be white in all cases, which shows that
        // something was drawn. Column 56 lies only in the full one.
        EXPECT_EQ(pixels[kSize * 32 + 8], 0xFFFFFFFFu);
        EXPECT_EQ(pixels[kSize * 32 + 56], c.rightDrawn ? 0xFFFFFFFFu : 0xFF000000u);
    }
    // The buffer is taken off the stream before its reference is given back, so stream 0 does not
    // keep it bound.
    d->SetStreamSource(0, nullptr, 0, 0);
    both->Release();
}

// Two textures with the same two texels are drawn one after the other, and the filter is set once,
// before either is bound. Were the states kept by the texture bound when they are set, the two
// results would differ.
TEST_F(ShimTest, SamplerStatesBelongToTheStageNotTheTexture)
{
    Program program;
    compile(&program, kVertexText, kTexturePixel);
    IDirect3DTexture9* textures[2] = {};
    for (IDirect3DTexture9*& texture : textures) {
        ASSERT_EQ(shared.device->CreateTexture(2, 1, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture,
                                               nullptr),
                  D3D_OK);
        D3DLOCKED_RECT locked{};
        texture->LockRect(0, &locked, nullptr, 0);
        const uint32_t texels[2] = {0xFF000000u, 0xFFFFFFFFu};
        std::memcpy(locked.pBits, texels, sizeof texels);
        texture->UnlockRect(0);
    }
    shared.device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    shared.device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    shared.device->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    uint32_t middle[2];
    for (int i = 0; i < 2; ++i) {
        shared.device->SetTexture(0, textures[i]);
        draw(program);
        // Column 32 lies at a u of about 0.5, midway between the texel centres at 0.25 and 0.75.
        // Linear filtering gives a grey there, while point filtering would give plain black or
        // plain white, the two values ruled out below.
        middle[i] = readBack(targetSurface, kSize, kSize)[kSize * 5 + 32];
    }
    // Linear filtering blends the two texels in the middle for both textures.
    EXPECT_NE(middle[0], 0xFF000000u);
    EXPECT_NE(middle[0], 0xFFFFFFFFu);
    EXPECT_EQ(middle[1], middle[0]);
    for (IDirect3DTexture9* texture : textures)
        texture->Release();
}

// A failed compile must leave the code pointer null and hand back a message that names the unknown
// function. The length passed is sizeof broken - 1, which leaves out the terminating zero.
TEST_F(ShimTest, CompileErrorsComeBackAsText)
{
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    const char broken[] = "void main() { undefined_thing(); }";
    EXPECT_TRUE(FAILED(
        D3DXCompileShader(broken, sizeof broken - 1, nullptr, nullptr, "main", "ps_2_b", 0, &code, &errors, nullptr)));
    EXPECT_EQ(code, nullptr);
    ASSERT_NE(errors, nullptr);
    // Built from pointer and size, so it does not depend on a terminating zero in the message.
    std::string text(static_cast<const char*>(errors->GetBufferPointer()), errors->GetBufferSize());
    EXPECT_NE(text.find("undefined_thing"), std::string::npos) << text;
    errors->Release();
}

// Checks the size, the file format and that the file loads again. Colours are not compared, and
// JPEG would not have to return them exactly.
TEST_F(ShimTest, ImageFilesRoundTripThroughPngAndJpeg)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(
        shared.device->CreateTexture(5, 3, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr),
        D3D_OK);
    D3DLOCKED_RECT locked{};
    texture->LockRect(0, &locked, nullptr, 0);
    for (int i = 0; i < 15; ++i)
        static_cast<uint32_t*>(locked.pBits)[i] = 0xFF000000u | (uint32_t(i) * 0x111111u);
    texture->UnlockRect(0);
    const std::string dir = std::string(QX_BINARY_DIR) + "/";
    for (D3DXIMAGE_FILEFORMAT format : {D3DXIFF_PNG, D3DXIFF_JPG}) {
        std::string path = dir + (format == D3DXIFF_PNG ? "roundtrip.png" : "roundtrip.jpg");
        ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), format, texture, nullptr), D3D_OK);
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        // Room for 4096 bytes, then cut to what fread returned, so that bytes.size() is the length
        // passed on as the length of the file.
        std::vector<uint8_t> bytes(4096);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
        std::fclose(file);
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info), D3D_OK);
        EXPECT_EQ(info.Width, 5u);
        EXPECT_EQ(info.Height, 3u);
        EXPECT_EQ(info.ImageFileFormat, format);
        IDirect3DTexture9* loaded = nullptr;
        ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(shared.device, bytes.data(), UINT(bytes.size()), 5, 3,
                                                      D3DX_FROM_FILE, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &loaded),
                  D3D_OK);
        loaded->Release();
        // The file cut short decodes to nothing rather than past its end.
        EXPECT_NE(D3DXCreateTextureFromFileInMemoryEx(shared.device, bytes.data(), UINT(bytes.size() / 2), 0, 0,
                                                      D3DX_FROM_FILE, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &loaded),
                  D3D_OK);
    }
    texture->Release();
}

// Images from the network: a header may claim 16384 x 16384 in a file of a
// few bytes. Such a file is refused at the header, before a gigabyte is
// allocated and filled, while a large picture that compresses well loads.
TEST_F(ShimTest, ImagesClaimingMorePixelsThanTheirFileHoldsAreRefused)
{
    // A file that cannot be opened gives an empty vector. The loaders would refuse that too, so
    // the caller checks for it first; otherwise a missing sample would pass as a refused one.
    const auto readFile = [](const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    };
    // Width and height of 0 leave the size to the file's header, so the claimed size is what the
    // loader has to judge.
    const auto load = [&](const std::vector<uint8_t>& bytes, IDirect3DTexture9** texture) {
        return D3DXCreateTextureFromFileInMemoryEx(shared.device, bytes.data(), UINT(bytes.size()), 0, 0,
                                                   D3DX_FROM_FILE, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                   D3DX_DEFAULT, 0, nullptr, nullptr, texture);
    };
    const std::string dir = std::string(QX_SOURCE_DIR) + "/tests/fuzz/regressions/fuzz_image/";
    for (const char* name : {"header-past-its-data.png", "header-past-its-data.jpg"}) {
        // Both entry points are tried on the sample: the one that only reads the header and the
        // one that makes a texture. Neither may accept it.
        const std::vector<uint8_t> bytes = readFile(dir + name);
        ASSERT_FALSE(bytes.empty()) << name;
        D3DXIMAGE_INFO info{};
        EXPECT_NE(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info), D3D_OK) << name;
        IDirect3DTexture9* texture = nullptr;
        EXPECT_NE(load(bytes, &texture), D3D_OK) << name;
    }

    // One colour over 1024 x 1024: a few kilobytes of PNG or JPEG for 4 MB of
    // pixels, well within what their bytes can hold.
    constexpr UINT kSide = 1024;
    IDirect3DTexture9* plain = nullptr;
    ASSERT_EQ(shared.device->CreateTexture(kSide, kSide, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &plain,
                                           nullptr),
              D3D_OK);
    D3DLOCKED_RECT locked{};
    plain->LockRect(0, &locked, nullptr, 0);
    // Filled row by row through Pitch, which may be more than the 4096 bytes that 1024 pixels
    // take.
    for (UINT row = 0; row < kSide; ++row)
        std::fill_n(reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) + row * UINT(locked.Pitch)), kSide,
                    0xFF3366CCu);
    plain->UnlockRect(0);
    for (D3DXIMAGE_FILEFORMAT format : {D3DXIFF_PNG, D3DXIFF_JPG}) {
        const std::string path = std::string(QX_BINARY_DIR) + (format == D3DXIFF_PNG ? "/plain.png" : "/plain.jpg");
        ASSERT_EQ(D3DXSaveTextureToFileA(path.c_str(), format, plain, nullptr), D3D_OK);
        const std::vector<uint8_t> bytes = readFile(path);
        // The limit is 1024 * 1024 / 32 = 32768 bytes for 4194304 bytes of pixels, so a file under
        // it unpacks to more than 128 times its size. This makes sure that the load below tests a
        // strongly compressed picture and not an ordinary one.
        EXPECT_LT(bytes.size(), std::size_t(kSide) * kSide / 32) << path << " compresses well";
        D3DXIMAGE_INFO info{};
        ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(bytes.data(), UINT(bytes.size()), &info), D3D_OK) << path;
        EXPECT_EQ(info.Width, kSide);
        IDirect3DTexture9* loaded = nullptr;
        EXPECT_EQ(load(bytes, &loaded), D3D_OK) << path;
        // EXPECT does not end the test, so a load that failed arrives here with a null pointer.
        if (loaded)
            loaded->Release();
    }
    plain->Release();
}

// A 45-byte PNG whose text, palette or Exif chunk claims 1.9 GB made the
// system's reader allocate them before reading a byte: a chunk longer than
// the file has left is refused before the reader sees the file.
TEST_F(ShimTest, PngChunksLongerThanTheirFileAreRefusedBeforeAllocating)
{
    const std::string dir = std::string(QX_SOURCE_DIR) + "/tests/fuzz/regressions/fuzz_image/";
    LargestAllocation::available();
    for (const char* kind : {"sPLT", "tEXt", "zTXt", "iTXt", "eXIf"}) {
        std::ifstream file(dir + "chunk-past-its-data-" + kind + ".png", std::ios::binary);
        // The extra parentheses around the first iterator are needed: without them the line would
        // declare a function named bytes instead of a vector.
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty()) << kind;
        // Comes after the file has been read, so that the measurement starts with the load itself.
        LargestAllocation::reset();
        IDirect3DTexture9* texture = nullptr;
        EXPECT_NE(D3DXCreateTextureFromFileInMemoryEx(shared.device, bytes.data(), UINT(bytes.size()), 0, 0,
                                                      D3DX_FROM_FILE, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT,
                                                      D3DX_DEFAULT, 0, nullptr, nullptr, &texture),
                  D3D_OK)
            << kind;
        // The limit is 1 MiB: far more than these small files need, far less than the length their
        // chunk claims. The check on the result alone would also pass for a loader that allocates
        // first and refuses afterwards.
        EXPECT_LT(LargestAllocation::get(), std::size_t(1) << 20) << kind;
    }
}

// The fixture's vertex buffer holds 4 * 20 = 80 bytes. A lock of 40 at 60 would end at 100 and one
// of 4 at 80 would start at the end, so both are refused; 4 at 76 ends exactly at 80 and is
// allowed. Only the lock that succeeded is unlocked.
TEST_F(ShimTest, BuffersRefuseLocksPastTheirEnd)
{
    void* bits = nullptr;
    EXPECT_EQ(vb->Lock(60, 40, &bits, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(80, 4, &bits, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(76, 4, &bits, 0), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3D_OK);
    Program program;
    compile(&program, kVertexText, kColourPixel);
    shared.device->SetVertexDeclaration(declaration);
    shared.device->SetStreamSource(0, vb, 0, 20);
    shared.device->SetIndices(ib);
    shared.device->SetVertexShader(program.vs);
    shared.device->SetPixelShader(program.ps);
    // Two triangles from start index 3 need indices 3 to 8, but the buffer holds only 0 to 5. The
    // draw has to be refused, not read past the end.
    EXPECT_EQ(shared.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 3, 2), D3DERR_INVALIDCALL);
}

// A buffer keeps its copy of the bytes only as far as its locks have reached:
// a lock further on must still read back every byte written before it and
// zero where nothing was written, whatever order the locks come in.
TEST_F(ShimTest, BufferLocksReadBackWhatWasWrittenAsTheyReachFurther)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(shared.device->CreateVertexBuffer(4096, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    struct Write {
        UINT offset, size;
        uint8_t value;
    };
    // The ranges jump about: the second leaves a gap from 24 to 999, the third goes back before
    // the first and the last ends exactly at 4096. After each write furthest is 24, 1024, 1024 and
    // 4096.
    const Write writes[] = {{16, 8, 0x11}, {1000, 24, 0x22}, {0, 4, 0x33}, {4000, 96, 0x44}};
    // A plain copy of what the buffer should hold, zero where nothing was written. The same bytes
    // are set in it after each lock, and the comparison runs against it.
    std::vector<uint8_t> expected(4096, 0);
    UINT furthest = 0;
    for (const Write& write : writes) {
        void* bits = nullptr;
        ASSERT_EQ(buffer->Lock(write.offset, write.size, &bits, 0), D3D_OK);
        std::memset(bits, write.value, write.size);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        std::memset(expected.data() + write.offset, write.value, write.size);
        // Everything up to the furthest byte written so far, read back after
        // each write; the last lock takes the whole buffer.
        furthest = std::max(furthest, write.offset + write.size);
        ASSERT_EQ(buffer->Lock(0, furthest, &bits, 0), D3D_OK);
        EXPECT_EQ(std::memcmp(bits, expected.data(), furthest), 0) << "after the write at " << write.offset;
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    }
    buffer->Release();
}

// Discarding and no-overwrite locks map write-only: what they write is what
// later locks read back, bytes they first reach read as zero, and a
// discarding lock of part of a buffer leaves the rest as it was.
TEST_F(ShimTest, WriteOnlyBufferLocksKeepWhatTheyWrite)
{
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(shared.device->CreateVertexBuffer(256, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    struct Write {
        UINT offset, size;
        DWORD flags;
        uint8_t value;
        UINT written;  // bytes of the write the caller fills; the rest stays as the lock gave it
    };
    // The second row locks 64 to 127 but fills only up to 95, so 96 to 127 must read as zero. The
    // third discards 32 to 47 inside bytes already written, and the bytes around them must stay
    // 0x11. The fourth leaves 128 to 199 untouched. The last replaces 16 bytes in the middle of a
    // full buffer.
    const Write writes[] = {
        {0, 64, 0, 0x11, 64},
        {64, 64, D3DLOCK_NOOVERWRITE, 0x22, 32},
        {32, 16, D3DLOCK_DISCARD, 0x33, 16},
        {200, 8, D3DLOCK_NOOVERWRITE, 0x44, 8},
        {0, 256, D3DLOCK_DISCARD, 0x55, 256},
        {128, 16, D3DLOCK_NOOVERWRITE, 0x66, 16},
    };
    std::vector<uint8_t> expected(256, 0);
    for (const Write& write : writes) {
        SCOPED_TRACE(testing::Message() << "write at " << write.offset << " flags " << write.flags);
        void* bits = nullptr;
        ASSERT_EQ(buffer->Lock(write.offset, write.size, &bits, write.flags), D3D_OK);
        ASSERT_NE(bits, nullptr);
        // Fills written bytes, not size, and the copy below is changed by the same amount.
        std::memset(bits, write.value, write.written);
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
        std::memset(expected.data() + write.offset, write.value, write.written);
        // A lock without flags over all 256 bytes, so the check after a write also covers bytes
        // that the write did not reach.
        ASSERT_EQ(buffer->Lock(0, 0, &bits, 0), D3D_OK);
        // A discarding lock leaves the bytes it reached but the caller skipped
        // undefined; every other byte is checked.
        for (UINT i = 0; i < 256; ++i) {
            const bool skippedInDiscard =
                (write.flags & D3DLOCK_DISCARD) && i >= write.offset + write.written && i < write.offset + write.size;
            if (!skippedInDiscard) {
                ASSERT_EQ(static_cast<uint8_t*>(bits)[i], expected[i]) << "byte " << i;
            }
        }
        ASSERT_EQ(buffer->Unlock(), D3D_OK);
    }
    buffer->Release();
}

// A lock writes into the buffer's own storage; a buffer that outlives its
// device keeps what was written there, and its later locks still read it
// back (and zero where nothing was written).
TEST_F(ShimTest, BufferLocksKeepTheirBytesWhenTheDeviceGoesFirst)
{
    // A device of its own, because this test releases the device while the buffer is still in use;
    // the shared one has to last for the other tests.
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS params = shared.params;
    ASSERT_EQ(shared.d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, shared.hwnd,
                                       D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(device->CreateVertexBuffer(256, 0, 0, D3DPOOL_DEFAULT, &buffer, nullptr), D3D_OK);
    void* bits = nullptr;
    ASSERT_EQ(buffer->Lock(32, 64, &bits, 0), D3D_OK);
    std::memset(bits, 0x5A, 64);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    // The device goes while the test still holds its buffer. The locks below have to work without
    // it.
    device->Release();
    // The shared device's context is current again for what follows.
    ASSERT_EQ(shared.device->BeginScene(), D3D_OK);
    ASSERT_EQ(shared.device->EndScene(), D3D_OK);

    std::vector<uint8_t> expected(256, 0);
    std::memset(expected.data() + 32, 0x5A, 64);
    ASSERT_EQ(buffer->Lock(0, 0, &bits, 0), D3D_OK);
    EXPECT_EQ(std::memcmp(bits, expected.data(), expected.size()), 0);
    // Bytes 0 to 7 were not written before the release. Setting them now and reading byte 7, the
    // last of them, shows that a lock also still writes once the device is gone.
    std::memset(bits, 0x11, 8);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    ASSERT_EQ(buffer->Lock(0, 8, &bits, 0), D3D_OK);
    EXPECT_EQ(static_cast<uint8_t*>(bits)[7], 0x11);
    ASSERT_EQ(buffer->Unlock(), D3D_OK);
    buffer->Release();
}

// Calls Reset with a smaller size while the fixture's objects are alive. It has to succeed, report
// on stderr how many default-pool objects remain, and leave a back buffer of the new size as the
// render target.
TEST_F(ShimTest, ResetResizesTheBackBufferAndCountsTheDefaultPool)
{
    // The fixture's target, vertex and index buffers.
    EXPECT_EQ(D3D9Shim_GetDefaultPoolCount(shared.device), 3u);
    // A copy, so the next test's SetUp resets the device to the usual 64 x 64.
    D3DPRESENT_PARAMETERS params = shared.params;
    params.BackBufferWidth = 32;
    params.BackBufferHeight = 16;
    // Starts catching stderr just before Reset; GetCapturedStderr below ends the capture and
    // returns the text.
    testing::internal::CaptureStderr();
    ASSERT_EQ(shared.device->Reset(&params), D3D_OK);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("3 default-pool"), std::string::npos);
    // Hides the fixture's member of the same name on purpose of scope: this one is fetched after
    // Reset, while the member holds the reference from before it, which TearDown releases.
    IDirect3DSurface9* backBuffer = nullptr;
    ASSERT_EQ(shared.device->GetRenderTarget(0, &backBuffer), D3D_OK);
    D3DSURFACE_DESC desc{};
    backBuffer->GetDesc(&desc);
    EXPECT_EQ(desc.Width, 32u);
    EXPECT_EQ(desc.Height, 16u);
    shared.device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF336699u, 1.0f, 0);
    EXPECT_EQ(shared.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<uint32_t> pixels = readBack(backBuffer, 32, 16);
    // The first and the last of the 512 pixels, so both the clear and the copy must span all 32 x
    // 16. They are read after Present and must still hold the cleared colour.
    EXPECT_EQ(pixels[0], 0xFF336699u);
    EXPECT_EQ(pixels[32 * 16 - 1], 0xFF336699u);
    backBuffer->Release();
}

TEST_F(ShimTest, DdsHeaderGivesBlockFormatAndSize)
{
    // A DDS file starts with 4 bytes of magic and a header of 124, together 128. One 4 x 4 block
    // of DXT1 takes 8 bytes, which is all the picture needs.
    std::vector<uint8_t> dds(128 + 8, 0);
    std::memcpy(dds.data(), "DDS ", 4);
    // The header's numbers are 32-bit little-endian. The vector is zeroed and the values fit in
    // one byte, so setting the lowest byte is enough.
    dds[4] = 124;
    dds[12] = 4;  // height
    dds[16] = 4;  // width
    dds[80] = 4;  // pixel format flags: four-character code
    std::memcpy(&dds[84], "DXT1", 4);
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(D3DXGetImageInfoFromFileInMemory(dds.data(), UINT(dds.size()), &info), D3D_OK);
    EXPECT_EQ(info.Format, D3DFMT_DXT1);
    EXPECT_EQ(info.Width, 4u);
    // One block short of its data: refused at decode.
    IDirect3DTexture9* texture = nullptr;
    EXPECT_NE(D3DXCreateTextureFromFileInMemoryEx(shared.device, dds.data(), UINT(dds.size() - 1), 0, 0, D3DX_FROM_FILE,
                                                  0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                  nullptr, nullptr, &texture),
              D3D_OK);
    // Text with no image signature at all must be refused by the header reader as well.
    const char html[] = "<html>not an image</html>";
    EXPECT_NE(D3DXGetImageInfoFromFileInMemory(html, sizeof html, &info), D3D_OK);
}

TEST_F(ShimTest, AlphaTestDiscardsOnlyWhileSwitchedOn)
{
    // Green, alpha 0.25 (0x40) on the left half and 0.75 (0xBF) on the right.
    const char halves[] =
        "in vec2 uv; in vec4 colour;\n"
        "void main() { COLOR0 = vec4(0.0, 1.0, 0.0, uv.x < 0.5 ? 0.25 : 0.75); }\n";
    Program program;
    compile(&program, kVertexText, halves);
    IDirect3DDevice9* d = shared.device;
    // A row gives the three alpha states and which halves should then be drawn. The rows run in
    // order on one device, so a state left over from the row before would show.
    struct Case {
        const char* name;
        BOOL enabled;
        DWORD function;
        DWORD reference;
        bool leftDrawn, rightDrawn;
    };
    // On the left alpha is 0x40 = 64, on the right 0xBF = 191. GREATEREQUAL with 0x80 = 128 drops
    // the left and keeps the right, and 0xF0 = 240 drops both. In the last row a working LESS
    // would drop the right half, but both are expected, as the layer then draws without a test.
    const Case cases[] = {
        {"off", FALSE, D3DCMP_GREATEREQUAL, 0x80, true, true},
        {"on, between the halves", TRUE, D3DCMP_GREATEREQUAL, 0x80, false, true},
        {"on, above both", TRUE, D3DCMP_GREATEREQUAL, 0xF0, false, false},
        {"off again after being on", FALSE, D3DCMP_GREATEREQUAL, 0xF0, true, true},
        {"a function the layer does not run", TRUE, D3DCMP_LESS, 0x80, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
        d->SetRenderState(D3DRS_ALPHATESTENABLE, c.enabled);
        d->SetRenderState(D3DRS_ALPHAFUNC, c.function);
        d->SetRenderState(D3DRS_ALPHAREF, c.reference);
        draw(program);
        const std::vector<uint32_t> pixels = readBack(targetSurface, kSize, kSize);
        // Columns 8 and 56 of the middle row lie well inside the two halves, away from the edge at
        // u = 0.5.
        const uint32_t left = pixels[kSize * 32 + 8], right = pixels[kSize * 32 + 56];
        // A drawn pixel keeps its own alpha in the target, 0x40 or 0xBF. A discarded one keeps the
        // opaque black of the clear, so the two cannot be confused.
        EXPECT_EQ(left, c.leftDrawn ? 0x4000FF00u : 0xFF000000u);
        EXPECT_EQ(right, c.rightDrawn ? 0xBF00FF00u : 0xFF000000u);
    }
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
}

// A depth or stencil test that can change nothing (always passes, writes
// nothing) is left off in GL; the one state that makes it matter again must
// turn it back on, whichever state that is.
TEST_F(ShimTest, DepthAndStencilTestsComeBackWithTheStateThatMakesThemMatter)
{
    Program program;
    compile(&program, kVertexText, kColourPixel);
    IDirect3DDevice9* d = shared.device;
    struct Step {
        D3DRENDERSTATETYPE state;
        DWORD value;
    };
    // A case draws green, changes the states in first, draws red, changes those in second and
    // draws blue. The expected colour is that of the last draw that should pass, so a test that
    // failed to come back on shows as a later colour.
    struct Case {
        const char* name;
        float clearDepth;
        std::vector<Step> off;     // after the shared tests that match nothing
        std::vector<Step> first;   // then red is drawn
        std::vector<Step> second;  // then blue is drawn
        uint32_t expected;
    };
    // In the first case depth is cleared to 0 and LESS compares 0 with 0, so red and blue both
    // fail and green stays. With the stencil function alone, reference 1 is compared for EQUAL
    // with a stencil of 0, with the same outcome.
    const uint32_t green = 0xFF00FF00u, red = 0xFFFF0000u;
    // The quad lies at depth 0; stencil is cleared to 0.
    const Case cases[] = {
        {"depth function alone", 0.0f, {}, {{D3DRS_ZFUNC, D3DCMP_LESS}}, {}, green},
        {"depth writes alone",
         1.0f,
         {},
         {{D3DRS_ZWRITEENABLE, TRUE}},
         {{D3DRS_ZWRITEENABLE, FALSE}, {D3DRS_ZFUNC, D3DCMP_LESS}},
         red},
        {"stencil function alone", 1.0f, {}, {{D3DRS_STENCILFUNC, D3DCMP_EQUAL}}, {}, green},
        {"stencil pass operation alone",
         1.0f,
         {},
         {{D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE}},
         {{D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILREF, 0}},
         red},
        {"stencil write mask alone",
         1.0f,
         {{D3DRS_STENCILPASS, D3DSTENCILOP_REPLACE}, {D3DRS_STENCILWRITEMASK, 0}},
         {{D3DRS_STENCILWRITEMASK, 0xFF}},
         {{D3DRS_STENCILPASS, D3DSTENCILOP_KEEP}, {D3DRS_STENCILFUNC, D3DCMP_EQUAL}, {D3DRS_STENCILREF, 0}},
         red},
    };
    // Sets acolor and draws the whole quad; which pixels change is then up to the depth and
    // stencil states.
    const auto drawIn = [&](float r, float g, float b) {
        const D3DXVECTOR4 colour = {r, g, b, 1};
        ASSERT_EQ(program.vertexConstants->SetVectorArray(d, "acolor", &colour, 1), D3D_OK);
        draw(program);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset puts back the states the previous case changed, among them the stencil pass
        // operation, which the neutral list does not set. It also puts back the render target,
        // hence the next line.
        ASSERT_EQ(d->Reset(&shared.params), D3D_OK);
        d->SetRenderTarget(0, targetSurface);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, c.clearDepth, 0);
        // Both tests are switched on but can neither reject a pixel nor change a value: ALWAYS for
        // both functions, no depth writes, and a pass operation that is still Direct3D's default
        // KEEP. The reference is 1, so that a later REPLACE stores something other than the
        // cleared 0.
        const Step neutral[] = {
            {D3DRS_ZENABLE, TRUE},          {D3DRS_ZFUNC, D3DCMP_ALWAYS},       {D3DRS_ZWRITEENABLE, FALSE},
            {D3DRS_STENCILENABLE, TRUE},    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS}, {D3DRS_STENCILREF, 1},
            {D3DRS_STENCILWRITEMASK, 0xFF}, {D3DRS_CULLMODE, D3DCULL_NONE}};
        for (const Step& step : neutral)
            d->SetRenderState(step.state, step.value);
        for (const Step& step : c.off)
            d->SetRenderState(step.state, step.value);
        drawIn(0, 1, 0);
        for (const Step& step : c.first)
            d->SetRenderState(step.state, step.value);
        // Red passes in the cases that expect red, and it must leave a trace. With depth writes on
        // it stores depth 0; with REPLACE and a full write mask it stores stencil 1.
        drawIn(1, 0, 0);
        for (const Step& step : c.second)
            d->SetRenderState(step.state, step.value);
        // Blue tests for that trace. Depth 0 is not LESS than a stored 0, and a stored stencil of
        // 1 is not EQUAL to 0, so blue is rejected. Had red stored nothing, depth would still be 1
        // or stencil 0, and blue would cover it.
        drawIn(0, 0, 1);
        EXPECT_EQ(readBack(targetSurface, kSize, kSize)[kSize * 32 + 32], c.expected);
    }
}

namespace {

// Screen rectangles in pixels, edges on whole pixels as Direct3D 9 places them.
struct ScreenRect {
    // right and bottom are the first column and row outside. {10, 5, 30, 21} covers columns 10 to
    // 29 and rows 5 to 20.
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

}  // namespace

// The back buffer has the window's size here, so it is drawn straight into
// the window; the same frame drawn into an offscreen target must read back
// the same, pixel for pixel.
class WindowFrameTest : public ShimTest {
protected:
    // Draws one rectangle given in pixels, in a colour given as 0xRRGGBB. It rewrites the
    // fixture's vertex buffer, so several calls in a frame lock the same buffer between draws, and
    // each draw must use the vertices it was issued with.
    void quad(const Program& program, ScreenRect r, bool clockwise, uint32_t colour)
    {
        // Turns pixel edges into clip space: x = 10 gives 10 * 2 / 64 - 1 = -0.6875. The vertical
        // one is flipped because rows count downwards, so y = 5 gives 1 - 10 / 64 = 0.84375.
        auto nx = [](int x) { return float(x) * 2.0f / float(kSize) - 1.0f; };
        auto ny = [](int y) { return 1.0f - float(y) * 2.0f / float(kSize); };
        const float l = nx(r.left), rt = nx(r.right), t = ny(r.top), b = ny(r.bottom);
        // Top-left, top-right, bottom-right, bottom-left is clockwise on screen.
        float vertices[] = {l, t, 0, 0, 0, rt, t, 0, 1, 0, rt, b, 0, 1, 1, l, b, 0, 0, 1};
        // Swaps vertex 1 (floats 5 to 9) with vertex 3 (floats 15 to 19). The corners then run
        // top-left, bottom-left, bottom-right, top-right, which covers the same rectangle in the
        // opposite winding.
        if (!clockwise) {
            for (int i = 0; i < 5; ++i)
                std::swap(vertices[5 + i], vertices[15 + i]);
        }
        void* bits = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &bits, 0), D3D_OK);
        std::memcpy(bits, vertices, sizeof vertices);
        vb->Unlock();
        const D3DXVECTOR4 c = {float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f,
                               float(colour & 0xFF) / 255.0f, 1.0f};
        program.vertexConstants->SetVectorArray(shared.device, "acolor", &c, 1);
        draw(program);
    }

    // Quad edges, both cull modes and a scissor rectangle.
    std::vector<uint32_t> drawFrame(IDirect3DSurface9* surface)
    {
        IDirect3DDevice9* d = shared.device;
        Program program;
        compile(&program, kVertexText, kColourPixel);
        d->SetRenderTarget(0, surface);
        d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u, 1.0f, 0);
        d->SetRenderState(D3DRS_ZENABLE, FALSE);
        // Drops counter-clockwise triangles, so red shows and the quad after it does not. With CW
        // the roles are reversed. A surface drawn with the winding mixed up would show the two
        // culled quads and lose red and yellow.
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        quad(program, kRed, true, 0xFF0000u);
        quad(program, {2, 30, 20, 50}, false, 0x00FF00u);  // culled
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
        quad(program, {22, 30, 40, 50}, true, 0x0000FFu);  // culled
        quad(program, kYellow, false, 0xFFFF00u);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        const RECT scissor = {kScissor.left, kScissor.top, kScissor.right, kScissor.bottom};
        d->SetScissorRect(&scissor);
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, TRUE);
        // White over the full size, with the scissor leaving only kScissor of it. A scissor placed
        // upside down would put the white in the lower rows.
        quad(program, {0, 0, int(kSize), int(kSize)}, true, 0xFFFFFFu);
        // The states go back to Direct3D's defaults, so a second call in the same test starts from
        // the same ones as the first.
        d->SetRenderState(D3DRS_SCISSORTESTENABLE, FALSE);
        d->SetRenderState(D3DRS_ZENABLE, TRUE);
        d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
        return readBack(surface, kSize, kSize);
    }

    // The colour drawFrame should leave at a pixel. The three rectangles do not overlap, so the
    // order of the checks does not matter. The two culled quads are not listed, which makes their
    // area count as black.
    static uint32_t expected(int x, int y)
    {
        if (kScissor.contains(x, y))
            return 0xFFFFFFFFu;
        if (kRed.contains(x, y))
            return 0xFFFF0000u;
        if (kYellow.contains(x, y))
            return 0xFFFFFF00u;
        return 0xFF000000u;
    }

    static constexpr ScreenRect kRed = {10, 5, 30, 21};
    static constexpr ScreenRect kYellow = {42, 30, 60, 50};
    static constexpr ScreenRect kScissor = {40, 2, 56, 20};
};

// Definitions for the static members declared in the class. Before C++17 they are required,
// because calling contains() on a member needs it to have an address.
constexpr ScreenRect WindowFrameTest::kRed;
constexpr ScreenRect WindowFrameTest::kYellow;
constexpr ScreenRect WindowFrameTest::kScissor;

TEST_F(WindowFrameTest, ReadsBackLikeAnOffscreenTarget)
{
    const std::vector<uint32_t> window = drawFrame(backBuffer);
    const std::vector<uint32_t> offscreen = drawFrame(targetSurface);
    // drawFrame left the offscreen target bound; the back buffer is bound again before the frame
    // is presented.
    shared.device->SetRenderTarget(0, backBuffer);
    EXPECT_EQ(shared.device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    // Counts pixels that differ in either picture. The EXPECT lines name a few of them, and the
    // ASSERT ends the test at the eighth, so a wholly wrong frame does not print thousands of
    // messages.
    int wrong = 0;
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x) {
            const size_t i = size_t(y) * kSize + size_t(x);
            // Offscreen targets keep alpha; the back buffer reads back opaque.
            EXPECT_EQ(offscreen[i] | 0xFF000000u, expected(x, y)) << "offscreen " << x << "," << y;
            EXPECT_EQ(window[i], expected(x, y)) << "window " << x << "," << y;
            if (offscreen[i] != expected(x, y) || window[i] != expected(x, y))
                ++wrong;
            ASSERT_LT(wrong, 8);
        }
}

// The frame starts with a plain colour draw and only then relies on the depth values. What was
// drawn and cleared before that point must still be there afterwards.
TEST_F(WindowFrameTest, DepthOrStencilUseMovesTheFrameOffscreenIntact)
{
    IDirect3DDevice9* d = shared.device;
    Program program;
    compile(&program, kVertexText, kColourPixel);
    d->SetRenderTarget(0, backBuffer);
    // Depth 0 everywhere: a test against LESS then passes nowhere.
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.0f, 0);
    // Passes under the default LESSEQUAL, since the quad's depth of 0 equals the cleared 0. This
    // is the content that must be kept when the depth test starts to matter.
    quad(program, kRed, true, 0xFF0000u);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Covers the whole target but must change nothing, as 0 is not LESS than 0. Blue anywhere
    // means that the depth clear to 0 was lost on the way.
    quad(program, {0, 0, int(kSize), int(kSize)}, true, 0x0000FFu);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    quad(program, kYellow, true, 0xFFFF00u);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    const std::vector<uint32_t> pixels = readBack(backBuffer, kSize, kSize);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    for (int y = 0; y < int(kSize); ++y)
        for (int x = 0; x < int(kSize); ++x) {
            // Red from before the depth test, yellow from the draw with ALWAYS, and the black of
            // the clear elsewhere.
            const uint32_t want = kRed.contains(x, y)      ? 0xFFFF0000u
                                  : kYellow.contains(x, y) ? 0xFFFFFF00u
                                                           : 0xFF000000u;
            ASSERT_EQ(pixels[size_t(y) * kSize + size_t(x)], want) << x << "," << y;
        }
}

TEST_F(WindowFrameTest, AHeldBackDepthClearReachesTheWholeSurfaceThroughASmallerTarget)
{
    IDirect3DDevice9* d = shared.device;
    Program program;
    compile(&program, kVertexText, kColourPixel);
    // 16 x 16 against a depth surface of 64 x 64, so a clear limited to this target's area would
    // reach only a sixteenth of the depth values.
    IDirect3DTexture9* small = nullptr;
    IDirect3DSurface9* smallSurface = nullptr;
    ASSERT_EQ(d->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &small, nullptr),
              D3D_OK);
    small->GetSurfaceLevel(0, &smallSurface);
    // The fixture left depth 1 everywhere; the window's frame clears it to 0.
    d->SetRenderTarget(0, backBuffer);
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 0.0f, 0);
    // A smaller target drawn with the same depth surface bound, depth unused.
    d->SetRenderTarget(0, smallSurface);
    // With the depth test off and a clear of colour only, nothing done on the small target asks
    // for the depth values.
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0);
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderTarget(0, backBuffer);
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // Tests the depth clear at each pixel. Where depth is 0 the draw fails LESS; where it is still
    // the fixture's 1 the draw passes and leaves blue, as it would outside a 16 x 16 corner if the
    // clear had been cut to the small target.
    quad(program, {0, 0, int(kSize), int(kSize)}, true, 0x0000FFu);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    const std::vector<uint32_t> pixels = readBack(backBuffer, kSize, kSize);
    EXPECT_EQ(d->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    smallSurface->Release();
    small->Release();
    // All 4096 pixels must still be black. A failure prints column and row: i = 130 is 130 % 64 =
    // 2 and 130 / 64 = 2.
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], 0xFF000000u) << i % kSize << "," << i / kSize;
}
