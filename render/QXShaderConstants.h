#pragma once

struct QXColor;

// Uniforms are named by id, never by text: the id indexes one fixed table of
// names shared by the context and every program of the shader library.
enum ShaderConstantId {
    CONST_MVP_MATRIX,
    CONST_BONE_MATRICES,
    CONST_ACOLOR,
    CONST_ADDCOLOR,
    CONST_UVANIM,
    CONST_LIGHT_DIR,
    CONST_LIGHT_AMBIENT,
    CONST_LIGHT_DIFFUSE,
    CONST_SCREEN_SCALE,
    CONST_WORLD_VIEW_MATRIX,
    CONST_PROJ_MATRIX,
    CONST_PARTICLE_DIR_MATRIX,
    CONST_PARTICLE_SCALE,
    CONST_WARP_PARAMS,
    CONST_COLORTEST,
    CONST_SIZE_GRID,
    CONST_WORLD_MATRIX,
    CONST_SPECULAR_DIR,
    CONST_SPECULAR_COLOR,
    CONST_CAMERA_POS,
    CONST_LAMP_POS,
    CONST_LAMP_COLOR,
    CONST_FOG_COLOR,
    CONST_FOG_PARAMS,
    CONST_VFOG_COLOR,
    CONST_VFOG_PARAMS,
    CONST_TIME_PARAMS,
    CONST_FEEDBACKS,
    CONST_GLOW_DIR,
    CONST_GLOW_COLOR,
    CONST_GRAY_COLOR,
    CONST_PATCH_PARAMS,
    CONST_PATCH_COLOR,
    CONST_FLOW_TIME,
    CONST_FLOW_COLOR,
    CONST_DECL_POS,
    CONST_RIBBON_POS,
    CONST_RIBBON_COLOR,
    CONST_VIEW_PROJ_MATRIX,
    CONST_EDGE_SIZE,
    CONST_GRAY_PARAMS,
    CONST_BLUR_OFFSET,
    CONST_MOTIONBLUR_OFFSET,
    CONST_GAUSSIAN_OFFSET,
    CONST_GAUSSIAN_PARAMS,
    CONST_BLOOM_COLOR,
    CONST_BLOOM_PARAMS,
    CONST_DEPTH_OFFSET,
    CONST_DEPTH_PARAMS,
    CONST_SHADOW_MAPS,
    CONST_SHADOW_PARAMS,
    CONST_SHADOW_COLOR,
    CONST_SHADOW_MATRIX,
    SHADER_CONSTANT_COUNT
};

// The uniform name of an id (0 to 52); ids outside the table are not tested.
const char* shaderConstantName(int id);

// The luminance weights, never changed.
extern const float sGrayWeights[4];

// Setters of the pixel constants several draws share; each sends one float4
// to the current program through QXContext::instance.
void setGrayParamsConstant();
void setPatchParamsConstant(float threshold, float tiling, float rampWidth);
void setPatchColorConstant(float red, float green, float blue);
void setFlowTimeConstant(float speedX, float speedY);
void setFlowColorConstant(float red, float green, float blue, float scale);
void setLampColorConstant(float red, float green, float blue, float intensity);
void setLampPosConstant(float x, float y, float z, float range);
void setSpecularDirConstant();
// With a null colour the global setting goes out; otherwise the ambient
// setting plus colour x scale (the diffuse setter too adds to the ambient).
void setLightAmbientConstant(const QXColor* color, float scale);
void setLightDiffuseConstant(const QXColor* color, float scale);
void setSpecularColorConstant(const QXColor* color, float intensity, int power);
void setFogColorConstant();
// fogOff pushes the fog start to 100000 over a range of 1, which leaves every
// nearer point unfogged without changing the program.
void setFogParamsConstant(bool fogOff);
void setVFogColorConstant();
void setVFogParamsConstant();
// The eye of the render camera (the UI camera during the UI pass).
void setCameraPosConstant();
