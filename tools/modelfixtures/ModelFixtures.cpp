/*
 * Builds small meshes, a skeleton and two animation-set texts from plain geometry and writes them,
 * with solid-colour images, as files. The helpers append points, faces and matrices to float
 * arrays, the model functions assemble these into descriptions, and writeFixtures turns the
 * descriptions into bytes and stores them. The model functions take no input and share no changing
 * state, so they can be called in any order. They do agree on numbers: the elbow turns about x =
 * 1, where the arm's middle ring lies, and the arm's bone numbers are places in the skeleton's
 * list.
 */
#include "ModelFixtures.h"

#include "FixturePng.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace modelfix {

namespace {

constexpr float kPi = 3.14159265358979f;

struct Vec {
    float x, y, z;
};

// Three floats a point, in x, y, z order: points() relies on this when it divides an array's size
// by 3.
void push(std::vector<float>& out, Vec v)
{
    out.push_back(v.x);
    out.push_back(v.y);
    out.push_back(v.z);
}

Vec add(Vec a, Vec b)
{
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}

Vec scale(Vec a, float s)
{
    return {a.x * s, a.y * s, a.z * s};
}

// Eight points: four around end A, then four around end B, as trails are
// stored.
std::vector<float> trailEnds(Vec a, Vec b, float half)
{
    std::vector<float> out;
    for (Vec centre : {a, b}) {
        // Each end is a square in the plane z = centre.z, whichever way the trail runs, and the
        // mean of its four points is the end itself. For the end (0, 0, 2) and half 0.1 the first
        // point is (-0.1, -0.1, 2) and the third (0.1, 0.1, 2).
        push(out, {centre.x - half, centre.y - half, centre.z});
        push(out, {centre.x + half, centre.y - half, centre.z});
        push(out, {centre.x + half, centre.y + half, centre.z});
        push(out, {centre.x - half, centre.y + half, centre.z});
    }
    return out;
}

// A box record's eight points in file order: the bottom face round, then the
// top face, such that points 0, 1, 3, 2, 4, 7, 5, 6 run through the corners
// with x as the lowest bit, y the next and z the highest.
std::vector<float> boxPoints(Vec lo, Vec hi)
{
    std::vector<float> out;
    // The bottom goes round by way of high x and the top by way of high y, so the two turn
    // opposite ways. Points 4 to 7 are therefore not points 0 to 3 raised: point 7 stands above 1,
    // and 5 above 3.
    const Vec points[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                           {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}};
    for (const Vec& p : points)
        push(out, p);
    return out;
}

// One face of a box: four corners counter-clockwise seen from outside.
void addFace(MeshChunk& chunk, Vec centre, Vec normal, Vec u, Vec v)
{
    // Taken before the count grows below, so it is the number of this face's first vertex. A
    // second face gets base 4 and the indices 4, 5, 6, 4, 6, 7.
    const uint16_t base = static_cast<uint16_t>(chunk.vertexCount);
    // u and v are half edges, and u x v must point along the normal or the winding turns inwards.
    // For the +X side of the cube, (0, 1, 0) x (0, 0, 1) = (1, 0, 0).
    const Vec corners[4] = {add(centre, add(scale(u, -1), scale(v, -1))), add(centre, add(u, scale(v, -1))),
                            add(centre, add(u, v)), add(centre, add(scale(u, -1), v))};
    const float uvs[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        push(chunk.positions, corners[i]);
        push(chunk.normals, normal);
        chunk.uv.push_back(uvs[2 * i]);
        chunk.uv.push_back(uvs[2 * i + 1]);
    }
    for (uint16_t i : {0, 1, 2, 0, 2, 3})
        chunk.indices.push_back(static_cast<uint16_t>(base + i));
    // The writer takes counts as given, so they must keep step with the arrays; the next face's
    // base also comes from here.
    chunk.vertexCount += 4;
    chunk.indexCount += 6;
}

MeshChunk quad(const std::string& name, const std::string& texture, float z, float half)
{
    MeshChunk chunk;
    chunk.name = name;
    chunk.texture = texture;
    addFace(chunk, {0, 0, z}, {0, 0, 1}, {half, 0, 0}, {0, half, 0});
    return chunk;
}

MeshChunk points(const std::string& name, const std::string& texture, std::vector<float> positions)
{
    MeshChunk chunk;
    chunk.name = name;
    chunk.texture = texture;
    // Read before the move below takes the array away. 24 floats give 8 vertices, and the index
    // count stays 0.
    chunk.vertexCount = static_cast<int32_t>(positions.size() / 3);
    chunk.positions = std::move(positions);
    return chunk;
}

// Rows 0 to 2 and the translation of the engine's row-vector matrix of a
// rotation by degrees about Z through the point (pivotX, 0, 0): points are
// moved to the pivot, turned, and moved back. Written from the quaternion
// (0, 0, sin(a / 2), cos(a / 2)) by the usual expansion.
struct BoneTransform {
    float rows[3][3];
    Vec translation;
    float quaternion[4];
};

// Gives one rotation both as matrix and as quaternion. With points as rows, a positive angle turns
// +X towards -Y: 90 degrees about x = 1 gives row 0 = (0, -1, 0) and translation (1, 1, 0), which
// leaves (1, 0, 0) in place and takes (2, 0, 0) to (1, -1, 0).
BoneTransform pivotRotation(float degrees, float pivotX)
{
    // Half the angle, in radians: degrees x pi / 180, then / 2.
    const float half = degrees * kPi / 360.0f;
    const float qx = 0, qy = 0, qz = std::sin(half), qw = std::cos(half);
    // Dividing by the squared length evens out a quaternion that rounding left slightly off unit
    // length; for a unit one s is 2.
    const float s = 2.0f / (qx * qx + qy * qy + qz * qz + qw * qw);
    BoneTransform t{};
    t.rows[0][0] = 1 - s * (qy * qy + qz * qz);
    t.rows[0][1] = s * (qx * qy - qw * qz);
    t.rows[0][2] = s * (qx * qz + qw * qy);
    t.rows[1][0] = s * (qx * qy + qw * qz);
    t.rows[1][1] = 1 - s * (qx * qx + qz * qz);
    t.rows[1][2] = s * (qy * qz - qw * qx);
    t.rows[2][0] = s * (qx * qz - qw * qy);
    t.rows[2][1] = s * (qy * qz + qw * qx);
    t.rows[2][2] = 1 - s * (qx * qx + qy * qy);
    // p' = (p - pivot) R + pivot, so the translation row is pivot - pivot R.
    t.translation = {pivotX - pivotX * t.rows[0][0], -pivotX * t.rows[0][1], -pivotX * t.rows[0][2]};
    t.quaternion[0] = qx;
    t.quaternion[1] = qy;
    t.quaternion[2] = qz;
    t.quaternion[3] = qw;
    return t;
}

// The file's twelve floats: its rows are the engine matrix's columns, with
// the translation as the fourth element of each.
void pushTwelve(std::vector<float>& out, const BoneTransform& t)
{
    const float translation[3] = {t.translation.x, t.translation.y, t.translation.z};
    // For 90 degrees about x = 1 this appends 0, 1, 0, 1, then -1, 0, 0, 1, then 0, 0, 1, 0.
    for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 3; ++row)
            out.push_back(t.rows[row][column]);
        out.push_back(translation[column]);
    }
}

}  // namespace

// One sine wave over 40 frames: 0 at frame 0, 60 at 10, -60 at 30 and, up to rounding, 0 again at
// 40, so the last of the 41 frames matches the first.
float elbowAngle(int frame)
{
    return 60.0f * std::sin(2.0f * kPi * static_cast<float>(frame) / 40.0f);
}

Mesh cubeMesh()
{
    Mesh mesh;
    mesh.version = 262;
    // Lowest corner, then highest. z reaches 3 for the ribbon's upper end; the body stops at 2.
    const float box[6] = {-1, -1, 0, 1, 1, 3};
    std::copy(box, box + 6, mesh.box);

    MeshChunk body;
    body.name = "body";
    body.texture = "body.png";
    // Half edges of length 1 make a cube from (-1, -1, 0) to (1, 1, 2). The sides share no
    // vertices, because each needs its own normal: 24 vertices and 36 indices.
    addFace(body, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    addFace(body, {-1, 0, 1}, {-1, 0, 0}, {0, -1, 0}, {0, 0, 1});
    addFace(body, {0, 1, 1}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    addFace(body, {0, -1, 1}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1});
    addFace(body, {0, 0, 2}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0});
    addFace(body, {0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0});
    mesh.chunks.push_back(body);

    // A shadow plane with vertex colours: half-transparent black.
    MeshChunk shadow = quad("plne.shadow", "shadow.png", 0.01f, 1.5f);
    // The chunk carries colours in place of normals, one for each of the quad's four vertices. The
    // 128 lands in the top byte of the word: 0x80000000.
    shadow.normals.clear();
    shadow.colours.assign(4, packBytes(0, 0, 0, 128));
    mesh.chunks.push_back(shadow);

    MeshChunk trail = points("ribb.4", "trail.png", trailEnds({0, 0, 2}, {0, 0, 3}, 0.1f));
    trail.paletteFlag = 1;
    trail.palette = {0};
    mesh.chunks.push_back(trail);

    // The hit box is exactly the body's cube; the attach box is centred on (1, 0, 1), the middle
    // of the body's +X side.
    mesh.chunks.push_back(points("bbox.hit", "", boxPoints({-1, -1, 0}, {1, 1, 2})));
    mesh.chunks.push_back(points("atta.hand", "", boxPoints({0.9f, -0.1f, 0.9f}, {1.1f, 0.1f, 1.1f})));
    mesh.chunks.push_back(quad("coll.floor", "", 0, 2));
    mesh.chunks.push_back(quad("wall.coll", "wall.png", 1, 1));
    mesh.chunks.push_back(quad("link.y", "", 2, 1));
    return mesh;
}

Mesh armMesh()
{
    Mesh mesh;
    mesh.version = 262;
    // The arm itself ends at z = 1.2; the box goes up to 1.6 for the trail's upper end.
    const float box[6] = {0, -0.2f, 0.8f, 2, 0.2f, 1.6f};
    std::copy(box, box + 6, mesh.box);

    // Three rings of four vertices along X; the middle ring is shared by both
    // bones, the outer rings follow one bone each.
    MeshChunk arm;
    arm.name = "arm";
    arm.texture = "arm.png";
    const float ys[4] = {-0.2f, 0.2f, 0.2f, -0.2f};
    const float zs[4] = {0.8f, 0.8f, 1.2f, 1.2f};
    for (int ring = 0; ring < 3; ++ring) {
        for (int k = 0; k < 4; ++k) {
            const float x = static_cast<float>(ring);
            push(arm.positions, {x, ys[k], zs[k]});
            // The tube's axis is y = 0, z = 1, so a normal is the offset from it made unit length:
            // (-0.2, -0.2) becomes about (-0.707, -0.707).
            const float len = std::sqrt(ys[k] * ys[k] + (zs[k] - 1) * (zs[k] - 1));
            push(arm.normals, {0, ys[k] / len, (zs[k] - 1) / len});
            arm.uv.push_back(x / 2);
            arm.uv.push_back(static_cast<float>(k) / 4);
            // Unused slots hold index 255 with weight 0, and the weights of a vertex add up to
            // 255, which is why the shared ring has 128 and 127.
            if (ring == 0) {
                arm.boneIndices.push_back(packBytes(0, 255, 255, 255));
                arm.boneWeights.push_back(packBytes(255, 0, 0, 0));
            } else if (ring == 1) {
                arm.boneIndices.push_back(packBytes(0, 1, 255, 255));
                arm.boneWeights.push_back(packBytes(128, 127, 0, 0));
            } else {
                arm.boneIndices.push_back(packBytes(1, 255, 255, 255));
                arm.boneWeights.push_back(packBytes(255, 0, 0, 0));
            }
        }
    }
    arm.vertexCount = 12;
    for (int segment = 0; segment < 2; ++segment) {
        for (int k = 0; k < 4; ++k) {
            const uint16_t a = static_cast<uint16_t>(segment * 4 + k);
            // The remainder closes the tube: after k = 3 comes corner 0 of the same ring. Segment
            // 0 with k = 3 gives a = 3, b = 0, c = 4, d = 7.
            const uint16_t b = static_cast<uint16_t>(segment * 4 + (k + 1) % 4);
            const uint16_t c = static_cast<uint16_t>(b + 4);
            const uint16_t d = static_cast<uint16_t>(a + 4);
            for (uint16_t i : {a, b, c, a, c, d})
                arm.indices.push_back(i);
        }
    }
    // 2 segments x 4 sides x 6 indices = 48; the tube's ends stay open.
    arm.indexCount = static_cast<int32_t>(arm.indices.size());
    arm.paletteFlag = 2;
    arm.palette = {0, 1};
    mesh.chunks.push_back(arm);

    MeshChunk trail = points("ribb.8", "trail.png", trailEnds({2, 0, 1}, {2, 0, 1.6f}, 0.05f));
    trail.paletteFlag = 1;
    // Bone 1 is the elbow, second in armSkeleton's list.
    trail.palette = {1};
    mesh.chunks.push_back(trail);
    return mesh;
}

Mesh ribbonMesh()
{
    Mesh mesh;
    mesh.version = 261;
    const float box[6] = {-0.1f, -0.1f, 0, 0.1f, 0.1f, 1};
    std::copy(box, box + 6, mesh.box);
    MeshChunk trail = points("ribb.4", "trail.png", trailEnds({0, 0, 0}, {0, 0, 1}, 0.1f));
    trail.paletteFlag = 1;
    trail.palette = {0};
    mesh.chunks.push_back(trail);
    return mesh;
}

Mesh swingMesh()
{
    Mesh mesh;
    mesh.version = 262;
    const float box[6] = {1.2f, -0.1f, 0.9f, 2.2f, 0.1f, 1.1f};
    std::copy(box, box + 6, mesh.box);
    // Across the arm's tip along the forearm, so that a swing of the elbow
    // sweeps it sideways into a fan; the effect that wears it names the bone.
    MeshChunk trail = points("ribb.16", "trail.png", trailEnds({1.2f, 0, 1}, {2.2f, 0, 1}, 0.05f));
    trail.paletteFlag = 1;
    trail.palette = {0};
    mesh.chunks.push_back(trail);
    return mesh;
}

Skeleton armSkeleton()
{
    Skeleton skeleton;
    skeleton.version = 262;

    Bone root;
    root.name = "root";
    root.frameCount = kArmFrames;
    root.hasTransforms = true;
    root.transformKind = 0;
    // Zero degrees about the origin is the identity, so the root stays still in each frame.
    for (int f = 0; f < kArmFrames; ++f)
        pushTwelve(root.matrices, pivotRotation(0, 0));

    Bone elbow;
    elbow.name = "link.elbow";
    elbow.parent = "root";
    elbow.frameCount = kArmFrames;
    elbow.hasTransforms = true;
    elbow.transformKind = 1;

    Bone grid;
    grid.name = "elbow.grid";
    grid.parent = "root";
    grid.frameCount = kArmFrames;
    grid.hasTransforms = true;
    grid.transformKind = 0;
    grid.hasFrameInts = true;
    grid.hasFrameVectors = true;

    for (int f = 0; f < kArmFrames; ++f) {
        // One transform feeds both bones, so they hold the same motion in two encodings. At frame
        // 10 the angle is 60 degrees: translation about (0.5, 0.866, 0), quaternion about (0, 0,
        // 0.5, 0.866).
        const BoneTransform t = pivotRotation(elbowAngle(f), 1);
        push(elbow.positions, t.translation);
        elbow.rotations.insert(elbow.rotations.end(), t.quaternion, t.quaternion + 4);
        pushTwelve(grid.matrices, t);
        // The extra data carries the frame number, so a shifted read shows: frame 3 gives 30 and
        // (3, 0, 0, 1).
        grid.frameInts.push_back(f * 10);
        grid.frameVectors.insert(grid.frameVectors.end(), {static_cast<float>(f), 0, 0, 1});
    }

    Bone tip;
    tip.name = "tip";
    tip.parent = "link.elbow";

    // The order sets the bone numbers that the arm's mesh uses, and the bones are copied here, so
    // they must be filled before this line.
    skeleton.bones = {root, elbow, grid, tip};
    return skeleton;
}

std::string armAnimationSet()
{
    // By the pattern in the first line, attack has skip 0, skeleton hero, no reverse, speed 1.5,
    // frames 10 to 40, the marks 25, 30:1 and 35:2, and a sound. wave differs in form too: a
    // quoted name and spaces after the commas. Frame 40 is the skeleton's last.
    return "# The arm's animations: name=skip;skeleton,reverse,speed,start,end[,marks][;sound]\r\n"
           "attack=0;hero,0,1.5,10,40,25,30:1,35:2;hit.wav\r\n"
           "idle=0;hero,0,1,10,40\r\n"
           "wave=0;\"hero\", 1, 2, 0, 40, 20\r\n"
           "bindpos=\"elbow\",0.5,0,0,90\r\n"
           "hitpos=0,0,1.5\r\n"
           "animbind=sword,elbow,1,0,0,0,0,90\r\n";
}

std::string staticAnimationSet()
{
    return "# A model without a skeleton: its one animation names none.\r\n"
           "null=0;null,0,1,0,0\r\n";
}

bool writeFixtures(const std::string& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error code is not looked at: if the folder could not be made, the first file below fails
    // to open and the function returns false.
    fs::create_directories(folder, ec);
    const fs::path base(folder);
    // All contents are built in memory before the first file is opened.
    const std::pair<const char*, std::string> files[] = {
        {"cube.mesh", writeMesh(cubeMesh())},
        {"arm.mesh", writeMesh(armMesh())},
        {"armhero.skeleton", writeSkeleton(armSkeleton())},
        {"arm.txt", armAnimationSet()},
        {"ribbon.mesh", writeMesh(ribbonMesh())},
        {"ribbon.txt", staticAnimationSet()},
        {"swing.mesh", writeMesh(swingMesh())},
        {"swing.txt", staticAnimationSet()},
        {"body.png", writeSolidPng(8, 8, 200, 120, 40, 255)},
        {"shadow.png", writeSolidPng(8, 8, 0, 0, 0, 128)},
        {"trail.png", writeSolidPng(8, 8, 255, 255, 255, 160)},
        {"wall.png", writeSolidPng(8, 8, 90, 90, 110, 255)},
        {"arm.png", writeSolidPng(8, 8, 60, 160, 220, 255)},
    };
    for (const auto& [name, bytes] : files) {
        // Binary mode keeps the bytes as built; text mode on Windows would alter line ends and
        // damage the models. Files written before a failure stay in the folder.
        std::ofstream out(base / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return false;
    }
    return true;
}

}  // namespace modelfix
