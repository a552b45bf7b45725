/*
 * Builds one map from program id to the names of the uniforms that program reads. Each family
 * function walks its ranges of ids, starts from the names its programs share and adds a feature's
 * names for each digit or bit of the id. The families write to separate ids, so the order in which
 * expectedPrograms calls them does not matter. Since the values are sets, a name that several
 * features bring, such as worldMatrix, is held once.
 */
#include "ProgramTable.h"

namespace {

UniformSet operator+(UniformSet a, const UniformSet& b)
{
    // The left operand is a copy, so the constant sets can be used in sums without being changed.
    a.insert(b.begin(), b.end());
    return a;
}

// Feature sets, as the family table names them.
const UniformSet kSkin = {"boneMatrices"};
const UniformSet kUVAnim = {"uvanim"};
const UniformSet kColourTest = {"colortest"};
const UniformSet kLight = {"worldMatrix", "lightDir", "lightDiffuse", "lightAmbient"};
const UniformSet kLamp = {"worldMatrix", "lampPos", "lampColor"};
const UniformSet kFog = {"worldMatrix", "cameraPos", "fogParams", "fogColor"};
const UniformSet kVFog = {"worldMatrix", "vfogParams", "vfogColor"};
const UniformSet kShadowRead = {"shadowMatrix", "shadowParams", "shadowColor"};
const UniformSet kPatch = {"patchParams", "patchColor"};
// The clip variant reads patchParams alone, where kPatch needs the colour too.
const UniformSet kPatchClip = {"patchParams"};
const UniformSet kGray = {"grayParams", "grayColor"};
const UniformSet kFlow = {"flowTime", "flowColor"};

// Environments: 1 lamp, 2 fog, 4 vertical fog.
UniformSet environment(int bits)
{
    // The bits add up: 6 gives fog and vertical fog, and 0 gives the empty set, which leaves the
    // caller's set as it was.
    UniformSet set;
    if (bits & 1)
        set = set + kLamp;
    if (bits & 2)
        set = set + kFog;
    if (bits & 4)
        set = set + kVFog;
    return set;
}

// The mesh digit (units / 2): lamp, fog, lamp and fog, fog and vertical fog,
// all three.
const int kMeshEnvironments[5] = {1, 2, 3, 6, 7};
// The terrain and water tens digit: none, then the five above.
const int kRowEnvironments[6] = {0, 1, 2, 3, 6, 7};

// Fills 0-57 and 100-157, where the hundreds digit turns the light on, the tens digit picks an
// effect and the units are bits for skin, moving uv and glow. Id 135 is lit, has the flow textures
// of tens 3, and with units 5 = 1 + 4 adds skin and glow. Tens 1 is left out, so 10-19 and 110-119
// have no entry.
void meshFamilies(std::map<int, UniformSet>& table)
{
    for (int lit = 0; lit <= 1; ++lit)
        for (int tens : {0, 2, 3, 4, 5})
            for (int units = 0; units < 8; ++units) {
                UniformSet set = {"mvpMatrix", "acolor", "addcolor", "texture0"};
                if (units & 1)
                    set = set + kSkin;
                if (units & 2)
                    set = set + kUVAnim;
                if (units & 4)
                    set = set + UniformSet{"worldMatrix", "glowDir", "glowColor"};
                if (lit)
                    set = set + kLight;
                if (tens == 2)
                    set = set + kGray;
                if (tens == 3 || tens == 4)
                    set = set + kFlow + UniformSet{"texture1", "texture2"};
                if (tens == 5)
                    set = set + kPatch + UniformSet{"texture1"};
                table[lit * 100 + tens * 10 + units] = set;
            }
}

// 200-239 and 1500-1539; light 0 directional, 1 with vertex colours, 2
// light map (on sampler 1).
UniformSet litMesh(int light, int environmentBits, bool skinned, bool shadowed)
{
    UniformSet set = {"mvpMatrix", "acolor", "addcolor", "texture0"};
    // The light map replaces the direction, so this case reads neither lightDir nor, by itself,
    // worldMatrix. An environment or shadow elsewhere in the id can still add its own names.
    set = set + (light == 2 ? UniformSet{"texture1", "lightDiffuse", "lightAmbient"} : kLight);
    set = set + environment(environmentBits);
    if (skinned)
        set = set + kSkin;
    if (shadowed)
        set = set + kShadowRead + UniformSet{"texture5"};
    return set;
}

// Within each block of ids the lowest bit is the skin, s. The unshadowed directional mesh without
// an environment has no id here, because meshFamilies already holds the same set at 100 + s; the
// shadowed block has no such twin and so starts with light 0 at 1500, which moves its other two
// lights up by 2.
void litFamilies(std::map<int, UniformSet>& table)
{
    for (int s = 0; s <= 1; ++s) {
        table[200 + s] = litMesh(2, 0, s, false);
        table[202 + s] = litMesh(1, 0, s, false);
        table[1500 + s] = litMesh(0, 0, s, true);
        table[1502 + s] = litMesh(2, 0, s, true);
        table[1504 + s] = litMesh(1, 0, s, true);
        for (int row = 0; row < 3; ++row)
            for (int digit = 0; digit < 5; ++digit) {
                // The row serves as the light code as well. Id 227 is row 1, digit 3 and s 1:
                // vertex colours, environment 6 (fog and vertical fog), skinned.
                table[210 + row * 10 + digit * 2 + s] = litMesh(row, kMeshEnvironments[digit], s, false);
                table[1510 + row * 10 + digit * 2 + s] = litMesh(row, kMeshEnvironments[digit], s, true);
            }
    }
}

// The normal-mapped families read the normal map at 1 and the specular mask
// at 2 and always light the specular in tangent space.
const UniformSet kSpecular = {"mvpMatrix", "acolor",      "addcolor",  "texture0",    "texture1",
                              "texture2",  "worldMatrix", "cameraPos", "specularDir", "specularColor"};

// Follows the digits of meshFamilies at 800-857 and the layout of litFamilies at 900-939 and
// 1600-1639. As textures 1 and 2 are taken by the normal map and the mask, the extra textures of
// each effect move up by two, to 3 and 4. There is no unlit variant, so kLight is part of each set
// in this first loop.
void specularFamilies(std::map<int, UniformSet>& table)
{
    for (int tens : {0, 2, 3, 4, 5})
        for (int units = 0; units < 8; ++units) {
            UniformSet set = kSpecular + kLight;
            if (units & 1)
                set = set + kSkin;
            if (units & 2)
                set = set + kUVAnim;
            // Unlike in meshFamilies, worldMatrix need not be added for the glow, since kSpecular
            // has it.
            if (units & 4)
                set = set + UniformSet{"glowDir", "glowColor"};
            if (tens == 2)
                set = set + kGray;
            if (tens == 3 || tens == 4)
                set = set + kFlow + UniformSet{"texture3", "texture4"};
            if (tens == 5)
                set = set + kPatch + UniformSet{"texture3"};
            table[800 + tens * 10 + units] = set;
        }
    // Light 0 directional, 1 with vertex colours, 2 light map (sampler 3).
    const auto lit = [](int light, int environmentBits, bool skinned, bool shadowed) {
        // The ids that use this differ from those of litFamilies by a fixed step: 900 stands for
        // 200 and 1600 for 1500. A change to one layout has to be made in the other.
        UniformSet set = kSpecular + environment(environmentBits);
        set = set + (light == 2 ? UniformSet{"texture3", "lightDiffuse", "lightAmbient"} : kLight);
        if (skinned)
            set = set + kSkin;
        if (shadowed)
            set = set + kShadowRead + UniformSet{"texture5"};
        return set;
    };
    for (int s = 0; s <= 1; ++s) {
        table[900 + s] = lit(2, 0, s, false);
        table[902 + s] = lit(1, 0, s, false);
        table[1600 + s] = lit(0, 0, s, true);
        table[1602 + s] = lit(2, 0, s, true);
        table[1604 + s] = lit(1, 0, s, true);
        for (int row = 0; row < 3; ++row)
            for (int digit = 0; digit < 5; ++digit) {
                table[910 + row * 10 + digit * 2 + s] = lit(row, kMeshEnvironments[digit], s, false);
                table[1610 + row * 10 + digit * 2 + s] = lit(row, kMeshEnvironments[digit], s, true);
            }
    }
}

// Tens 3 and 6 are missing from the first loop because their units have another meaning and are
// filled below. Id 353 has units 3 (skin and moving uv) and tens 5 (colour test and patch).
void simpleFamilies(std::map<int, UniformSet>& table)
{
    for (int tens : {1, 2, 4, 5})
        for (int units = 0; units < 4; ++units) {
            UniformSet set = {"mvpMatrix", "acolor", "texture0"};
            if (units & 1)
                set = set + kSkin;
            if (units & 2)
                set = set + kUVAnim;
            if (tens == 2 || tens == 5)
                set = set + kColourTest;
            if (tens >= 4)
                set = set + kPatch + UniformSet{"texture1"};
            table[300 + tens * 10 + units] = set;
        }
    // Here bit 1 is the moving uv and bit 4 the colour test, not the skin. Id 365 thus reads
    // boneMatrices, uvanim and colortest, the bones being part of every id from 360 on.
    for (int units : {0, 1, 4, 5}) {
        UniformSet features;
        if (units & 1)
            features = features + kUVAnim;
        if (units & 4)
            features = features + kColourTest;
        table[330 + units] = UniformSet{"worldMatrix", "declPos", "viewProjMatrix", "acolor", "texture0"} + features;
        table[360 + units] = UniformSet{"mvpMatrix", "boneMatrices", "acolor", "texture0"} + features;
    }
}

// Units bit 1 is the skin throughout, but bit 2 depends on the pass: in 400-403 it adds the glow,
// in the other passes the patch clip with its texture1.
void effectPasses(std::map<int, UniformSet>& table)
{
    for (int units = 0; units < 4; ++units) {
        const UniformSet skin = (units & 1) ? kSkin : UniformSet{};
        const bool second = (units & 2) != 0;
        table[400 + units] =
            UniformSet{"mvpMatrix", "acolor", "addcolor", "texture0", "texture1", "flowTime", "colortest"} + skin +
            (second ? UniformSet{"worldMatrix", "glowDir", "glowColor"} : UniformSet{});
        // Only patchParams is added, so these passes cut the patch out without reading a colour
        // for it.
        const UniformSet patch = second ? kPatchClip + UniformSet{"texture1"} : UniformSet{};
        table[410 + units] =
            UniformSet{"mvpMatrix", "acolor", "texture0", "worldMatrix", "glowDir", "glowColor"} + skin + patch;
        table[420 + units] =
            UniformSet{"worldMatrix", "lightDir", "viewProjMatrix", "acolor", "texture0"} + skin + patch;
        table[430 + units] = UniformSet{"mvpMatrix", "edgeSize", "acolor", "texture0"} + skin + patch;
        table[1400 + units] = UniformSet{"mvpMatrix", "texture0", "shadowMaps", "colortest"} + skin + patch;
        table[1410 + units] =
            UniformSet{"mvpMatrix", "texture0", "worldMatrix", "cameraPos", "depthParams"} + skin + patch;
    }
}

// The tens are read as two bits, the low one for the direction matrix and the high one for the
// bones, and units 2 is the colour test. Id 532 has all three.
void particleFamilies(std::map<int, UniformSet>& table)
{
    for (int tens = 0; tens < 4; ++tens)
        for (int units : {0, 2}) {
            UniformSet set = {"worldViewMatrix", "projMatrix", "particleScale", "acolor", "texture0"};
            if (tens & 1)
                set = set + UniformSet{"particleDirMatrix"};
            if (tens >= 2)
                set = set + kSkin;
            if (units == 2)
                set = set + kColourTest;
            table[500 + tens * 10 + units] = set;
        }
    table[600] = {"mvpMatrix", "acolor"};
    table[601] = {"mvpMatrix", "acolor", "screenScale"};
    table[610] = {"ribbonPos", "viewProjMatrix", "acolor", "texture0", "ribbonColor"};
    // Copies the entry for 610, so that one must be assigned first; otherwise the lookup would
    // insert an empty set.
    table[611] = table[610] + kColourTest;
}

void imageFamily(std::map<int, UniformSet>& table)
{
    const UniformSet quad = {"mvpMatrix", "acolor", "addcolor", "texture0"};
    const UniformSet grid = quad + UniformSet{"sizeGrid"};
    const UniformSet gray = {"grayParams"};
    // The position in this array is the units digit of 710-714, 720-724 and 730-734. Effects 2 and
    // 3 read the same names, so this table cannot tell those two programs apart.
    const UniformSet effects[5] = {
        gray,
        {"blurOffset"},
        {"warpParams", "texture1"},
        {"warpParams", "texture1"},
        {"motionblurOffset", "blurOffset"},
    };
    const UniformSet bloom = {"bloomParams", "bloomColor", "texture2"};
    const UniformSet depthBloom = bloom + UniformSet{"depthOffset", "texture3"};
    table[700] = quad;
    table[703] = quad + UniformSet{"colortest", "grayParams"};
    table[715] = quad + UniformSet{"gaussianOffset", "gaussianParams"};
    table[716] = table[715];
    table[717] = quad + bloom;
    table[718] = quad + depthBloom;
    table[740] = grid;
    table[741] = grid + gray;
    table[742] = quad + kUVAnim;
    table[743] = quad + kUVAnim + gray;
    table[744] = grid + kUVAnim;
    table[745] = grid + kUVAnim + gray;
    table[746] = quad + UniformSet{"flowTime"};
    table[747] = quad + UniformSet{"flowTime"} + gray;
    // Each effect is listed plain, with bloom and with depth bloom. For e = 4 the ids are 714, 724
    // and 734, and 724 reads both blur offsets and the bloom names.
    for (int e = 0; e < 5; ++e) {
        table[710 + e] = quad + effects[e];
        table[720 + e] = quad + effects[e] + bloom;
        table[730 + e] = quad + effects[e] + depthBloom;
    }
}

// Terrain: the blend map at 0 and layers 1 to 4; the light from the
// directional light with the vertex colours (tiling the layers by
// `lightDir`.w) or from the shade map at 5; the shadow map at 5 or 6.
void terrainFamilies(std::map<int, UniformSet>& table)
{
    // A null shadowSampler means the family takes no shadow. The shade map occupies texture5,
    // which is why the shaded family has its shadow map on texture6.
    struct Family {
        int base;
        bool shaded;
        const char* shadowSampler;
    };
    const Family families[4] = {
        {1000, false, nullptr}, {1100, true, nullptr}, {1700, false, "texture5"}, {1800, true, "texture6"}};
    // Each family has 6 rows of 5 layer counts. Id 1823 is base 1800, row 2 and 3 layers: fog,
    // textures 0 to 3, the shade map at 5 and the shadow map at 6.
    for (const Family& family : families)
        for (int row = 0; row < 6; ++row)
            for (int layers = 0; layers <= 4; ++layers) {
                UniformSet set = {"mvpMatrix", "acolor", "lightDiffuse", "lightAmbient"};
                // The shadowed family lit by the light reads the blend map
                // only to mix two or more layers.
                const bool ignoresBlendAlpha = !family.shaded && family.shadowSampler;
                // So 1701 reads texture1 but not texture0, while 1702 reads textures 0, 1 and 2.
                // In the other three families texture0 is read even with no layers.
                if (!ignoresBlendAlpha || layers >= 2)
                    set.insert("texture0");
                for (int layer = 1; layer <= layers; ++layer)
                    set.insert("texture" + std::to_string(layer));
                if (family.shaded)
                    set.insert("texture5");
                else
                    set.insert("lightDir");
                if (family.shadowSampler)
                    set = set + kShadowRead + UniformSet{family.shadowSampler};
                set = set + environment(kRowEnvironments[row]);
                table[family.base + row * 10 + layers] = set;
            }
    // The layer digit stops at 4, which leaves 1005 free for this separate program; it shares only
    // the base with the terrain.
    table[1005] = {"mvpMatrix", "worldMatrix", "cameraPos", "depthParams"};
}

// Water: the normal map at 0 moved by the warp noise at 1, the reflection
// at 4.
void waterFamily(std::map<int, UniformSet>& table)
{
    const auto water = [](int environmentBits, bool reflection, bool specular) {
        UniformSet set = {"mvpMatrix",  "acolor",   "texture0",     "texture1",
                          "warpParams", "lightDir", "lightDiffuse", "lightAmbient"};
        if (reflection)
            set.insert("texture4");
        if (specular)
            set = set + UniformSet{"worldMatrix", "specularDir", "specularColor", "cameraPos"};
        return set + environment(environmentBits);
    };
    // Without an environment the units simply number three cases, and there is no id with neither
    // reflection nor specular. In the rows below, the units are bits instead: 1 for reflection, 2
    // for specular. So 1202 has both, but 1212 has specular only, and 1243 has both with
    // environment 6.
    table[1200] = water(0, true, false);
    table[1201] = water(0, false, true);
    table[1202] = water(0, true, true);
    for (int row = 1; row <= 5; ++row)
        for (int units = 0; units < 4; ++units)
            table[1200 + row * 10 + units] = water(kRowEnvironments[row], units & 1, units & 2);
}

void foliageFamily(std::map<int, UniformSet>& table)
{
    for (int shadowed = 0; shadowed <= 1; ++shadowed)
        for (int slot = 0; slot < 6; ++slot) {
            const int environmentBits = slot == 0 ? 0 : kMeshEnvironments[slot - 1];
            // Slot 0 has no environment and sits at the base; the others start 10 higher in steps
            // of 2, leaving the low bit for feedback. Shadowed slot 3 with feedback is 1320 + 10 +
            // 4 + 1 = 1335, with lamp and fog.
            const int id = (shadowed ? 1320 : 1300) + (slot == 0 ? 0 : 10 + (slot - 1) * 2);
            for (int feedback = 0; feedback <= 1; ++feedback) {
                UniformSet set = {"mvpMatrix", "timeParams",   "acolor",      "texture0",
                                  "lightDir",  "lightDiffuse", "lightAmbient"};
                if (feedback)
                    set.insert("feedbacks");
                if (shadowed)
                    set = set + kShadowRead + UniformSet{"texture1"};
                table[id + feedback] = set + environment(environmentBits);
            }
        }
}

}  // namespace

// The table is built at the first call and then shared by reference. The constant sets above are
// filled during program start, so call this from running tests, not from another file's static
// initialiser.
const std::map<int, UniformSet>& expectedPrograms()
{
    static const std::map<int, UniformSet> table = [] {
        std::map<int, UniformSet> built;
        meshFamilies(built);
        litFamilies(built);
        specularFamilies(built);
        simpleFamilies(built);
        effectPasses(built);
        particleFamilies(built);
        imageFamily(built);
        terrainFamilies(built);
        waterFamily(built);
        foliageFamily(built);
        return built;
    }();
    return table;
}
