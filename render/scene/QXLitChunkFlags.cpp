/*
 * Turns the facts known about one lit chunk into a shader program id and a vertex declaration
 * index. Lamp and fog come from tests of a bound sphere against global settings, and fogVariant
 * folds them into one offset. libraryId adds such offsets to the base of a program family, and
 * programId puts the variant bits on top. Lamp and fog must be set before the id is asked for,
 * since they help to choose the program.
 */
#include "render/scene/QXLitChunkFlags.h"

#include "render/QXRenderContext.h"
#include "render/QXShaderLibrary.h"

namespace {

float distance(const QXVector3& a, const QXVector3& b)
{
    QXVector3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return d.length();
}

// The families of one lighting kind: the lit families without normal and
// specular mapping, and their specular twins.
struct LitFamilies {
    int patch;
    int gray;
    int flow;
    int flowCylinder;
    int shadowed;
    int plain;
    int lightMap;
    int lampColours;
    int fogged;
};

const LitFamilies kLit = {PROGRAM_MESH_LIT_PATCH,   PROGRAM_MESH_LIT_GRAY,    PROGRAM_MESH_LIT_FLOW,
                          PROGRAM_MESH_LIT_FLOW_UV, PROGRAM_MESH_SHADOWED,    PROGRAM_MESH_LIT,
                          PROGRAM_MESH_LIT_FOG,     PROGRAM_MESH_LIT_FOG + 2, PROGRAM_MESH_LIT_FOG + 10};
const LitFamilies kSpecular = {850,
                               820,
                               830,
                               840,
                               PROGRAM_MESH_SPECULAR_SHADOWED,
                               PROGRAM_MESH_SPECULAR,
                               PROGRAM_MESH_SPECULAR_FOG,
                               PROGRAM_MESH_SPECULAR_FOG + 2,
                               PROGRAM_MESH_SPECULAR_FOG + 10};

bool lampSet()
{
    return QXRenderContext::sLampRange > 0;
}

bool fogSet()
{
    const QXVector4& fogParams = QXRenderContext::sFogParams;
    return fogParams.y > fogParams.x;
}

// Vertical fog covers the sphere when its bottom is below the fog's top.
bool vfogCovers(const QXVector3& c, float r)
{
    const QXVector4& vfogParams = QXRenderContext::sVFogParams;
    return vfogParams.y > vfogParams.x && c.z - r < vfogParams.y;
}

}  // namespace

void QXLitChunkFlags::setFogLamp(bool gate, const QXVector3& c, float r, const QXVector3& cameraEye,
                                 const QXVector3& cameraCenter)
{
    lamp = gate && lampSet() && distance(c, cameraCenter) <= r + static_cast<float>(QXRenderContext::sLampRange);
    // The sphere counts as fogged once its far side passes the fog start: with a start of 1000 and
    // a radius of 50, fog comes on beyond a distance of 950. The lamp test widens its range by the
    // radius in the same way.
    fog = gate && fogSet() && distance(c, cameraEye) > QXRenderContext::sFogParams.x - r;
    vfog = gate && vfogCovers(c, r);
}

std::vector<QXLitChunkFlags> QXLitChunkFlags::fogLampChoices(bool gate, const QXVector3& c, float r) const
{
    std::vector<QXLitChunkFlags> choices;
    for (bool lampOn : {false, true}) {
        if (lampOn && !(gate && lampSet()))
            continue;
        for (bool fogOn : {false, true}) {
            if (fogOn && !(gate && fogSet()))
                continue;
            QXLitChunkFlags choice = *this;
            choice.lamp = lampOn;
            choice.fog = fogOn;
            choice.vfog = gate && vfogCovers(c, r);
            choices.push_back(choice);
        }
    }
    return choices;
}

int QXLitChunkFlags::fogVariant() const
{
    if (vfog)
        return lamp ? 8 : 6;
    if (fog)
        return lamp ? 4 : 2;
    return lamp ? 0 : -1;
}

int QXLitChunkFlags::programId() const
{
    int id = libraryId();
    if (skinned && twoBones)
        id |= PROGRAM_TWO_BONES;
    if (opaqueTexture && !effect)
        id |= PROGRAM_OPAQUE_TEXTURE;
    return id;
}

int QXLitChunkFlags::libraryId() const
{
    const int s = skinned ? 1 : 0;
    // The three offsets never overlap, so each combination has its own id: UV and outline on a
    // skinned chunk give 2 + 4 + 1 = 7.
    const int ues = (uv ? 2 : 0) + (edge ? 4 : 0) + s;
    if (effect)
        return PROGRAM_SIMPLE + (psMultiply ? 10 : 0) + (uv ? 2 : 0) + s;
    if (!lighting && !nspec) {
        if (placeholder)
            return PROGRAM_MESH_HEIGHT_FLOW + (edge ? 2 : 0) + s;
        // Patch wins over gray and gray over flow, here and in the lit families below. drawLitPass
        // picks its uniforms in the same order, so a change here must be made there too.
        if (patch)
            return PROGRAM_MESH_PATCH + ues;
        if (gray)
            return PROGRAM_MESH_GRAY + ues;
        if (flow)
            return (flowCylinder ? PROGRAM_MESH_FLOW_UV : PROGRAM_MESH_FLOW) + ues;
        return PROGRAM_MESH + ues;
    }
    const LitFamilies& family = nspec ? kSpecular : kLit;
    if (patch)
        return family.patch + ues;
    if (gray)
        return family.gray + ues;
    if (flow)
        return (flowCylinder ? family.flowCylinder : family.flow) + ues;
    const int f = fogVariant();
    if (shadowed) {
        if (f < 0)
            return family.shadowed + (lightMap ? 2 : lampColours ? 4 : 0) + s;
        // Fog variants go up in twos to leave room for the skinned twin. A skinned, light-mapped
        // chunk with fog and lamp gets 10 + 4 + 20 + 1 = 35 above the shadowed base.
        return family.shadowed + 10 + f + (lightMap ? 20 : lampColours ? 10 : 0) + s;
    }
    if (f < 0) {
        if (lightMap)
            return family.lightMap + s;
        if (lampColours)
            return family.lampColours + s;
        return family.plain + ues;
    }
    return family.fogged + f + (lightMap ? 20 : lampColours ? 10 : 0) + s;
}

int QXLitChunkFlags::declarationKind() const
{
    // The skinned effect programs read the bone streams as every skinned
    // program does: their declaration is the skinned twin of 50.
    if (effect)
        return 50 + (skinned ? 1 : 0);
    // Cylindrical flow takes precedence over the light map and the lamp colours. A skinned,
    // light-mapped chunk with normal and specular mapping gives 4 + 10 + 1 = 15.
    const int base = flow && flowCylinder ? 6 : lightMap ? 4 : lampColours ? 2 : 0;
    return base + (nspec ? 10 : 0) + (skinned ? 1 : 0);
}
