// The floor: the least a GL program can do for the same skinned crowd. One
// vertex buffer and one index buffer for the shared tube, a small GLSL
// program that blends two of eight bone rows per vertex, and per character
// one upload of its world-view-projection matrix and its frame's bone rows
// (precomputed for all 41 frames, as the engine's skeleton holds them) and
// one indexed draw.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <vector>

#include "bench/skinned/SkinnedModel.h"
#include "bench/skinned/SkinnedSides.h"

namespace skinned {

namespace {

// Each bone takes three consecutive rows, so eight bones fill the 24 entries and bone 2 reads rows
// 6 to 8. A row dotted with (x, y, z, 1) gives one skinned coordinate, its fourth element being
// the translation. Bone numbers arrive as floats and are cast back to int. The locations must
// match the order of the attribute loop in runFloor.
const char* kVertexSource = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in vec2 bones;
layout(location = 4) in vec2 weights;
uniform mat4 worldViewProjection;
uniform vec4 boneRows[24];
out vec2 texCoord;
vec3 skin(int bone, vec4 p)
{
    return vec3(dot(boneRows[3 * bone], p), dot(boneRows[3 * bone + 1], p), dot(boneRows[3 * bone + 2], p));
}
void main()
{
    vec4 p = vec4(position, 1.0);
    vec3 q = weights.x * skin(int(bones.x), p) + weights.y * skin(int(bones.y), p);
    gl_Position = worldViewProjection * vec4(q, 1.0);
    texCoord = uv;
}
)";

// Writes the texture colour unlit, so the normals have no effect on the picture.
const char* kPixelSource = R"(#version 330 core
in vec2 texCoord;
uniform sampler2D diffuse;
out vec4 colour;
void main()
{
    colour = texture(diffuse, texCoord);
}
)";

// A failed compile prints its log but still returns the shader, and the run goes on. The failed
// link then makes glUseProgram raise an error, which the glGetError check at the end of runFloor
// picks up.
GLuint compile(GLenum kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024];
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        std::fprintf(stderr, "floor shader: %s\n", log);
    }
    return shader;
}

// Column-major 4 x 4 products and the camera, as GL takes them.
struct Mat4 {
    // Starts as the identity, with column c, row r at m[c * 4 + r]. The callers depend on this:
    // they fill in only the elements that differ, such as the translation in m[12] to m[14].
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Returns a * b, which applies b to a point first and a second.
Mat4 multiply(const Mat4& a, const Mat4& b)
{
    Mat4 r;
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            float s = 0;
            for (int k = 0; k < 4; ++k)
                s += a.m[k * 4 + row] * b.m[c * 4 + k];
            r.m[c * 4 + row] = s;
        }
    return r;
}

// Builds a right-handed look-at view and a perspective projection from the shared camera
// constants, the same ones the engine's side gives to QXCamera.
Mat4 viewProjection()
{
    float f[3] = {kTarget[0] - kEye[0], kTarget[1] - kEye[1], kTarget[2] - kEye[2]};
    auto normalise = [](float* v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        for (int i = 0; i < 3; ++i)
            v[i] /= l;
    };
    normalise(f);
    const float up[3] = {0, 0, 1};
    // Sideways is forward cross up. The view must not point straight along z, or this vector is
    // zero and normalising it divides by zero.
    float s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0]};
    normalise(s);
    const float u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0]};
    Mat4 view;
    for (int i = 0; i < 3; ++i) {
        // The camera axes become the rows of the rotation. Forward is negated because GL's eye
        // space looks down negative z.
        view.m[i * 4 + 0] = s[i];
        view.m[i * 4 + 1] = u[i];
        view.m[i * 4 + 2] = -f[i];
    }
    // Moves the eye to the origin: each entry is minus the dot product of its axis with the eye.
    // The third is positive because its axis is already -f.
    view.m[12] = -(s[0] * kEye[0] + s[1] * kEye[1] + s[2] * kEye[2]);
    view.m[13] = -(u[0] * kEye[0] + u[1] * kEye[1] + u[2] * kEye[2]);
    view.m[14] = f[0] * kEye[0] + f[1] * kEye[1] + f[2] * kEye[2];
    Mat4 projection;
    // Dividing by 360 rather than 180 gives half the angle in radians. A 90 degree field would
    // give tan 45 = 1, hence t = 1.
    const float t = 1.0f / std::tan(kFovDegrees * 3.14159265f / 360.0f);
    // The vertical field is fixed and the width follows the window: at 800 x 600 the x scale would
    // be 0.75 t. Multiplying by the float t first avoids an integer division.
    projection.m[0] = t * kHeight / kWidth;
    projection.m[5] = t;
    // Depth maps the near plane to -1 and the far plane to 1. The -1 in m[11] puts the distance
    // into w for the perspective divide, so the identity's 1 in m[15] has to be cleared.
    projection.m[10] = (kFar + kNear) / (kNear - kFar);
    projection.m[11] = -1;
    projection.m[14] = 2 * kFar * kNear / (kNear - kFar);
    projection.m[15] = 0;
    return multiply(projection, view);
}

}  // namespace

// Draws the same crowd, placement and camera as the engine's side with direct GL calls. Setup and
// precomputation come before timeFrames, so the timed part is only uploads, draws, the swap and
// the wait for the GPU.
SideResult runFloor(int warm, int frames)
{
    SideResult result;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        result.note = SDL_GetError();
        return result;
    }
    // These attributes take effect only if they are set before the window and context are created.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("skinned floor", 0, 0, kWidth, kHeight, SDL_WINDOW_OPENGL);
    // A failed window leaves the context null too, so one test covers both failures.
    SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!context) {
        result.note = SDL_GetError();
        return result;
    }
    // Turns off the wait for vertical sync, which would otherwise cap the measured rate at the
    // display's refresh. It needs a current context.
    SDL_GL_SetSwapInterval(0);

    const GLuint program = glCreateProgram();
    glAttachShader(program, compile(GL_VERTEX_SHADER, kVertexSource));
    glAttachShader(program, compile(GL_FRAGMENT_SHADER, kPixelSource));
    glLinkProgram(program);
    glUseProgram(program);
    const GLint mvpAt = glGetUniformLocation(program, "worldViewProjection");
    const GLint rowsAt = glGetUniformLocation(program, "boneRows");
    // Sets the sampler to texture unit 0, the unit active when the texture is bound below.
    // glUniform1i acts on the program in use, so it must follow glUseProgram.
    glUniform1i(glGetUniformLocation(program, "diffuse"), 0);

    // The vertex as the shader reads it: floats throughout.
    struct GpuVertex {
        float position[3], normal[3], uv[2], bones[2], weights[2];
    };
    std::vector<GpuVertex> vertices;
    for (const Vertex& v : tubeVertices())
        vertices.push_back({{v.position[0], v.position[1], v.position[2]},
                            {v.normal[0], v.normal[1], v.normal[2]},
                            {v.uv[0], v.uv[1]},
                            {static_cast<float>(v.bones[0]), static_cast<float>(v.bones[1])},
                            {v.weights[0], v.weights[1]}});
    const std::vector<uint16_t> indices = tubeIndices();
    GLuint vao = 0, buffers[2] = {0, 0}, texture = 0;
    glGenVertexArrays(1, &vao);
    // The core profile needs a vertex array bound for drawing. It records the index buffer and the
    // attribute setup that follow, so it has to be bound before them.
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(GpuVertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(),
                 GL_STATIC_DRAW);
    const GLint sizes[5] = {3, 3, 2, 2, 2};
    const size_t offsets[5] = {offsetof(GpuVertex, position), offsetof(GpuVertex, normal), offsetof(GpuVertex, uv),
                               offsetof(GpuVertex, bones), offsetof(GpuVertex, weights)};
    // The index i is the shader's attribute location. Each pointer captures the buffer bound to
    // GL_ARRAY_BUFFER at the time of the call.
    for (GLuint i = 0; i < 5; ++i) {
        glEnableVertexAttribArray(i);
        glVertexAttribPointer(i, sizes[i], GL_FLOAT, GL_FALSE, sizeof(GpuVertex),
                              reinterpret_cast<const void*>(offsets[i]));
    }
    unsigned char texels[4 * 4 * 4];
    for (int i = 0; i < 16; ++i) {
        texels[4 * i] = 60;
        texels[4 * i + 1] = 160;
        texels[4 * i + 2] = 220;
        texels[4 * i + 3] = 255;
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    // Only level 0 is uploaded. The default minifying filter expects mipmaps and would leave the
    // texture incomplete, so a filter without them is required.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glEnable(GL_DEPTH_TEST);
    // Back faces are culled, as the engine and Irrlicht cull them.
    glEnable(GL_CULL_FACE);
    glViewport(0, 0, kWidth, kHeight);

    std::vector<std::vector<float>> rowsByFrame;
    for (int f = 0; f < kFrames; ++f)
        rowsByFrame.push_back(boneRows(f));
    const Mat4 camera = viewProjection();
    const GLsizei indexCount = static_cast<GLsizei>(indices.size());

    auto frame = [&](int tick) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        for (int i = 0; i < kCharacters; ++i) {
            Mat4 world;
            // Overwrites only the x and y translation of the identity; z stays 0.
            placement(i, &world.m[12], &world.m[13]);
            const Mat4 mvp = multiply(camera, world);
            glUniformMatrix4fv(mvpAt, 1, GL_FALSE, mvp.m);
            // Each character runs i frames ahead and wraps round: with 41 frames, tick 39 and
            // character 5 give 44 % 41 = 3. The count is in vec4 rows, three per bone.
            glUniform4fv(rowsAt, 3 * kBones, rowsByFrame[static_cast<size_t>((tick + i) % kFrames)].data());
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
    };
    int tick = 0;
    timeFrames(
        warm, frames,
        [&] {
            // The tick keeps counting through warm-up and timed frames, so the animation does not
            // restart between them.
            frame(tick++);
            SDL_GL_SwapWindow(window);
            glFinish();
        },
        &result);
    // Left unswapped so that glReadPixels finds this frame in the back buffer.
    frame(tick);
    glFinish();
    std::vector<unsigned char> pixels(4 * static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    result.covered = coveredShare(pixels.data(), kWidth * kHeight);
    // GL holds an error until it is asked for, so this one check also catches failures from setup
    // and from the timed frames.
    result.ok = glGetError() == GL_NO_ERROR;
    result.note = result.ok ? "skinned on the GPU, one draw per character" : "GL error";
    // The floor draws the reference rows themselves.
    result.poseError = 0.0;
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return result;
}

}  // namespace skinned
