// What reaches GL for constants set again with the values they hold: callers
// set every constant before every draw, and only changes are sent. The
// binary stands in front of GL's glUniform4fv to count the calls.
#include "DeviceTestSupport.h"

#include <dlfcn.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

namespace {

testing::Environment* const kEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

int& uniformVectorCalls()
{
    static int calls = 0;
    return calls;
}

}  // namespace

// The device is linked into this binary, so its calls land here first.
extern "C" void glUniform4fv(GLint location, GLsizei count, const GLfloat* value)
{
    using Function = void (*)(GLint, GLsizei, const GLfloat*);
    static const Function next = reinterpret_cast<Function>(dlsym(RTLD_NEXT, "glUniform4fv"));
    ++uniformVectorCalls();
    next(location, count, value);
}

TEST_F(DeviceTest, ConstantsSetAgainWithTheSameValuesAreNotSentAgain)
{
    QXTexture* white = makeSolidTexture(0xFFFFFFFFu);
    const float red[4] = {1, 0, 0, 1};
    const float green[4] = {0, 1, 0, 1};
    drawQuad(white, 0, 0, 16, 16, 0, red);
    uniformVectorCalls() = 0;
    drawQuad(white, 16, 0, 32, 16, 0, red);
    EXPECT_EQ(uniformVectorCalls(), 0) << "the colour and the added colour are unchanged";
    drawQuad(white, 32, 0, 48, 16, 0, green);
    EXPECT_EQ(uniformVectorCalls(), 1) << "only the colour changed";
    drawQuad(white, 48, 0, 64, 16, 0, red);
    EXPECT_EQ(uniformVectorCalls(), 2) << "back to the first colour";

    const QXBitmapData pixels = readBack(target);
    EXPECT_EQ(pixels.getPixel(8, 8), 0xFFFF0000u);
    EXPECT_EQ(pixels.getPixel(24, 8), 0xFFFF0000u);
    EXPECT_EQ(pixels.getPixel(40, 8), 0xFF00FF00u);
    EXPECT_EQ(pixels.getPixel(56, 8), 0xFFFF0000u) << "a value sent, changed and set back is drawn";
}
