/*
 * Turns one square of the terrain's grids into a drawable mesh with texture layers, and tests rays
 * against it. buildGeometry writes vertices, indices and the four-way box trees, builds the layers
 * and then announces OBJ_INITED; updateGeometry later rewrites heights, colours and normals in the
 * same arrays. Both go through fillVertex, which also grows the boxes, so mesh and boxes stay in
 * step. intersectRay uses the boxes to skip cells and reads its triangles from the mesh's own
 * vertices. Layer 0 carries an alpha texture the chunk owns, and the layers above it carry files
 * that arrive through the asset queue.
 */
#include "world/QXTerrainChunk.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "assets/QXAssets.h"
#include "core/QXEvent.h"
#include "core/QXFunction.h"
#include "core/QXLifetime.h"
#include "core/QXObjEvent.h"
#include "core/QXRay.h"
#include "core/QXVector4.h"
#include "display/QXDisplayContainer.h"
#include "render/QXBitmapData.h"
#include "render/QXContext.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXTexture.h"
#include "world/QXTerrain.h"
#include "world/QXTerrainDraw.h"

QX_DEFINE_TYPE(QXTerrainChunk, QXShape3D)

bool QXTerrainChunk::sIntersectHeight = false;

QXTerrainChunk::Texture::~Texture()
{
    cancel();
    setTexture(nullptr);
}

void QXTerrainChunk::Texture::setTexture(QXTexture* t)
{
    if (t == texture)
        return;
    if (t)
        t->retain();
    if (texture)
        texture->release();
    texture = t;
}

void QXTerrainChunk::Texture::cancel()
{
    if (!mPendingUrl.empty() && QXAssets::instance)
        QXAssets::instance->removeLoad(mPendingUrl, QXFunction::fromMethod(this, &Texture::onLoaded));
    mPendingUrl.clear();
}

void QXTerrainChunk::Texture::load(const std::string& url)
{
    cancel();
    setTexture(nullptr);
    QXAssets* assets = QXAssets::instance;
    if (!assets || url.empty() || url.back() == '/')
        return;
    if (QXObject* known = assets->getTexture(url)) {
        setTexture(dynamic_cast<QXTexture*>(known));
        return;
    }
    // Set before the request, because loadTexture may call onLoaded at once and that reads the url
    // from here.
    mPendingUrl = url;
    assets->loadTexture(url, std::string(), QXFunction::fromMethod(this, &Texture::onLoaded));
}

void QXTerrainChunk::Texture::onLoaded(void*)
{
    // The queue hands its listeners what it built from the url's extension:
    // only a texture the queue holds for the url is taken, any other kind
    // leaves the layer empty as a missing file does.
    const std::string url = mPendingUrl;
    mPendingUrl.clear();
    QXAssets* assets = QXAssets::instance;
    setTexture(assets && !url.empty() ? dynamic_cast<QXTexture*>(assets->getTexture(url)) : nullptr);
}

QXTerrainChunk::QXTerrainChunk()
{
    mFloatsPerVertex = kFloats;
    mVertexCapacity = 0;
    mIndexCapacity = 0;
    mGroundNodes.resize(kNodes);
    // Height boxes are kept only in the editor. The flag is read once, here; without them the
    // empty mHeightNodes makes picks use the ground boxes.
    if (QXAssets::FOR_EDITOR)
        mHeightNodes.resize(kNodes);
}

QXTerrainChunk::~QXTerrainChunk()
{
    // Layer 0 lets go of the alpha texture before either goes.
    dropAlphaTexture();
    resizeLayers(0);
}

void QXTerrainChunk::dropAlphaTexture()
{
    if (!mLayerZero)
        return;
    if (!mLayers.empty())
        mLayers[0]->setTexture(nullptr);
    // The chunk made this texture and is its only owner.
    QXTexture* made = mLayerZero;
    // Cleared before the texture goes, so a second call, as from dispose and then the destructor,
    // finds nothing to free.
    mLayerZero = nullptr;
    made->dispose();
    QXLifetime::free(made);
}

void QXTerrainChunk::setPlacement(QXTerrain* terrain, int index)
{
    mTerrain = terrain;
    mIndex = index;
}

const std::string* QXTerrainChunk::getTextureFile(int i) const
{
    if (i < 0 || i >= static_cast<int>(mTextureFiles.size()))
        return nullptr;
    return &mTextureFiles[static_cast<std::size_t>(i)];
}

void QXTerrainChunk::resizeLayers(std::size_t n)
{
    // A record may be inside its own load (a texture arriving at once runs
    // scripts that edit the chunk): it goes once the engine has left it.
    while (mLayers.size() > n) {
        Texture* record = mLayers.back();
        mLayers.pop_back();
        QXLifetime::free(record);
    }
    while (mLayers.size() < n)
        mLayers.push_back(new Texture());
}

void QXTerrainChunk::fillVertex(QXTerrain* terrain, uint32_t i, bool withPlace)
{
    const int side = mTile + 1;
    const int c = static_cast<int>(i) % side;
    const int r = static_cast<int>(i) / side;
    const int col = terrain->getCol();
    if (col <= 0 || mTile <= 0)
        return;
    const int W = terrain->gridWidth();
    // Chunk and vertex numbers turn into a place in the terrain grid. With 4 columns and tile 8,
    // chunk 6 starts at column 16, row 8; its vertex 20 is c 2, r 2, so column 18, row 10 and g =
    // 18 + 10 x 33 = 348. The last column of one chunk is the first of the next, so neighbours
    // read the same border values.
    const int column = (mIndex % col) * mTile + c;
    const int row = (mIndex / col) * mTile + r;
    const std::size_t g =
        static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * static_cast<std::size_t>(W);
    // The grid's vertices only, read from grids of the terrain's present
    // size: anything else (a chunk built for another size) leaves the
    // vertex as it was.
    const std::vector<float>& h = terrain->mHeightVals;
    const std::size_t gridSize = static_cast<std::size_t>(W) * static_cast<std::size_t>(terrain->gridHeight());
    if (c > mTile || r > mTile || column >= W || g >= gridSize || h.size() < gridSize ||
        terrain->mGroundVals.size() < gridSize || terrain->mColorVals.size() < gridSize ||
        terrain->mLampLights.size() < gridSize || (static_cast<std::size_t>(i) + 1) * kFloats > mVertices.size())
        return;
    float* v = &mVertices[static_cast<std::size_t>(i) * kFloats];
    // Place and texture coordinates depend only on the sizes, so an update leaves them as built.
    if (withPlace) {
        v[0] = static_cast<float>(static_cast<int64_t>(c) * mTileSize);
        v[1] = static_cast<float>(static_cast<int64_t>(r) * mTileSize);
        v[7] = static_cast<float>(c) / static_cast<float>(mTile);
        v[8] = static_cast<float>(r) / static_cast<float>(mTile);
    }
    v[2] = h[g];
    v[16] = terrain->mGroundVals[g];
    const uint32_t colour = terrain->mColorVals[g];
    v[3] = static_cast<float>((colour >> 16) & 0xFF) / 255.0f;
    v[4] = static_cast<float>((colour >> 8) & 0xFF) / 255.0f;
    v[5] = static_cast<float>(colour & 0xFF) / 255.0f;
    v[6] = 1.0f;
    const QXColor& lamp = terrain->mLampLights[g];
    v[12] = lamp.r;
    v[13] = lamp.g;
    v[14] = lamp.b;
    v[15] = 1.0f;
    float nx = 0.0f, ny = 0.0f, nz = 1.0f;
    // The normal is the cross product of the edges to the next column and the next row, read from
    // the whole grid so that it continues across chunks. With tileSize 32 and a rise of 32 to the
    // next column only, (-1024, 0, 1024) becomes (-0.707, 0, 0.707). The terrain's last column and
    // row have no such neighbour and keep the straight-up normal.
    if (column < col * mTile && row < terrain->getRow() * mTile) {
        const float ts = static_cast<float>(mTileSize);
        nx = -ts * (h[g + 1] - h[g]);
        ny = -ts * (h[g + static_cast<std::size_t>(W)] - h[g]);
        nz = ts * ts;
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        if (len > 0.0f) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
    }
    v[9] = nx;
    v[10] = ny;
    v[11] = nz;
    const QXVector3 top(v[0], v[1], v[2]);
    const QXVector3 ground(v[0], v[1], v[16]);
    axisBox.mergeVec(top);
    if (!mHeightNodes.empty())
        addNodePoint(mHeightNodes, c, r, top, mTile / 2, 0);
    axisBox.mergeVec(ground);
    addNodePoint(mGroundNodes, c, r, ground, mTile / 2, 0);
}

void QXTerrainChunk::buildGeometry(int tile, int tileSize, QXTerrain* terrain, int index)
{
    if (!terrain || tile <= 0 || tile > QXTerrain::kMaxTile || tileSize <= 0 || index < 0 ||
        index >= terrain->chunkCount())
        return;
    mTile = tile;
    mTileSize = tileSize;
    mIndex = index;
    mTerrain = terrain;
    axisBox.reset();
    for (QXAxisBox& box : mGroundNodes)
        box.reset();
    for (QXAxisBox& box : mHeightNodes)
        box.reset();
    const uint32_t side = static_cast<uint32_t>(tile) + 1;
    // At the largest tile, 254, this is 255 x 255 = 65025 vertices, so the last index, 65024, fits
    // in 16 bits.
    const uint32_t vertices = side * side;
    const uint32_t indices = 6u * static_cast<uint32_t>(tile) * static_cast<uint32_t>(tile);
    releaseGPU();
    mVertexCapacity = vertices;
    mIndexCapacity = indices;
    mVertices.assign(static_cast<std::size_t>(vertices) * kFloats, 0.0f);
    mIndices.assign(indices, 0);
    for (uint32_t i = 0; i < vertices; ++i)
        fillVertex(terrain, i, true);
    boundBoxStale = true;
    uint32_t at = 0;
    for (uint32_t k = 0; k < static_cast<uint32_t>(tile * tile); ++k) {
        const uint32_t r = k / static_cast<uint32_t>(tile);
        const uint32_t c = k % static_cast<uint32_t>(tile);
        // The two triangles share the diagonal that getHeightVal and testCells also use; changing
        // it in one place would part the picture from heights and picks. With tile 2, side is 3
        // and k 3 is r 1, c 1, giving triangles 4, 5, 7 and 7, 5, 8.
        const uint32_t quad[6] = {side * r + c,       side * r + c + 1, side * (r + 1) + c,
                                  side * (r + 1) + c, side * r + c + 1, side * (r + 1) + c + 1};
        for (uint32_t q : quad)
            mIndices[at++] = static_cast<uint16_t>(q);
    }
    mVertexCount = vertices;
    mIndexCount = indices;
    mVertexDirty = true;
    mIndexDirty = true;
    buildTextures(terrain, index);
    inited = true;
    // Sent last, since a listener may let the terrain go and this chunk with it: nothing after the
    // dispatch touches the chunk.
    QXEvent event(this, QXObjEvent::OBJ_INITED);
    dispatch(&event);
}

void QXTerrainChunk::updateGeometry(QXTerrain* terrain, int index)
{
    // Only the terrain and index the arrays were built for are accepted. Layers and indices stay
    // as they are, and no event goes out.
    if (!terrain || !inited || index != mIndex || terrain != mTerrain.get())
        return;
    // Merging only makes a box larger, so the boxes are emptied first; otherwise lowered ground
    // would keep its old bounds.
    axisBox.reset();
    for (QXAxisBox& box : mGroundNodes)
        box.reset();
    for (QXAxisBox& box : mHeightNodes)
        box.reset();
    // The grid's (tile + 1)^2 vertices, whatever the counts say: the arrays
    // are the chunk's own layout, which no inherited drawing member may
    // change (scripts are refused them).
    const uint32_t side = static_cast<uint32_t>(mTile) + 1;
    const uint32_t vertices = side * side;
    if (mVertices.size() < static_cast<std::size_t>(vertices) * kFloats)
        return;
    for (uint32_t i = 0; i < vertices; ++i)
        fillVertex(terrain, i, false);
    boundBoxStale = true;
    mVertexDirty = true;
}

void QXTerrainChunk::addNodePoint(std::vector<QXAxisBox>& set, int column, int row, const QXVector3& p, int half,
                                  int first)
{
    // A point on a middle line belongs to every quarter that touches it, so each box holds all
    // corners of its cells. With half 4, a point at column 4, row 1 goes into quarters 0 and 1.
    const bool quarter[4] = {column <= half && row <= half, column >= half && row <= half,
                             column <= half && row >= half, column >= half && row >= half};
    for (int q = 0; q < 4; ++q) {
        if (!quarter[q])
            continue;
        const int m = first + q;
        set[static_cast<std::size_t>(m)].mergeVec(p);
        // The boxes form one flat array: nodes 0 to 3, then the children of m from 4m + 4, so node
        // 3 has 16 to 19 and node 19 has 80 to 83. Nodes from 20 on are leaves and end the
        // recursion.
        if (4 * m + 4 <= 80) {
            const int c = (q == 1 || q == 3) ? column - half : column;
            const int r = (q >= 2) ? row - half : row;
            addNodePoint(set, c, r, p, half / 2, 4 * m + 4);
        }
    }
}

void QXTerrainChunk::setTexture(const std::string& url, uint32_t layer)
{
    if (layer >= mLayers.size())
        return;
    mLayers[layer]->load(url);
}

void QXTerrainChunk::buildTextures(QXTerrain* terrain, int index)
{
    if (!terrain || index != mIndex || mTile <= 0)
        return;
    if (mTextureFiles.size() > static_cast<std::size_t>(QXTerrain::MAX_TEXTURE_CNT))
        mTextureFiles.resize(QXTerrain::MAX_TEXTURE_CNT);
    resizeLayers(mTextureFiles.size() + 1);
    const int side = mTile + 1;
    if (mAlphaMap.getWidth() != side || mAlphaMap.getHeight() != side)
        mAlphaMap.resize(side, side);
    const int col = terrain->getCol();
    const std::size_t W = static_cast<std::size_t>(terrain->gridWidth());
    for (int r = 0; r <= mTile; ++r) {
        for (int c = 0; c <= mTile; ++c) {
            const int column = (mIndex % col) * mTile + c;
            const int row = (mIndex / col) * mTile + r;
            const uint32_t w =
                terrain->mAlphaData[static_cast<std::size_t>(column) + static_cast<std::size_t>(row) * W];
            uint32_t pixel = w;
            // The last column and row keep their own top byte but take the other three from the
            // vertex one step in, diagonally at the corner: 0xFF112233 beside 0x80445566 becomes
            // 0xFF445566.
            if (c == mTile || r == mTile) {
                const int nc = c == mTile ? column - 1 : column;
                const int nr = r == mTile ? row - 1 : row;
                const uint32_t n = terrain->mAlphaData[static_cast<std::size_t>(nc) + static_cast<std::size_t>(nr) * W];
                pixel = (w & 0xFF000000u) | (n & 0x00FFFFFFu);
            }
            mAlphaMap.setPixel(c, r, pixel);
        }
    }
    dropAlphaTexture();
    if (QXContext* context = QXContext::instance) {
        mLayerZero = context->createTexture(side, side, 0, false, false, &mAlphaMap);
        if (mLayerZero) {
            mLayers[0]->setTexture(mLayerZero);
            if (QXAssets::FOR_EDITOR) {
                mLayerZero->uploadGPU();
                QXFreeGPUManager::instance()->touch(mLayerZero);
            }
        }
    }
    // Last: a file the asset queue already holds arrives at once and runs
    // the scripts waiting for it, which may edit or dispose this chunk. The
    // list is read again for every file, and each url is a copy.
    for (std::size_t i = 0; i < mTextureFiles.size(); ++i) {
        const std::string url = mTextureFiles[i];
        setTexture(url, static_cast<uint32_t>(i + 1));
    }
}

void QXTerrainChunk::dispose()
{
    dropAlphaTexture();
    resizeLayers(0);
    // The device buffers go too, and the chunk leaves the GPU manager's
    // lists, so nothing there points at a chunk its terrain deletes.
    releaseGPU();
    QXFreeGPUManager::forget(this);
    if (QXDisplayContainer* p = getParent())
        p->removeChild(this, false);
}

namespace {

// Slab test of a ray against a box (local coordinates).
bool rayMeetsBox(const QXAxisBox& box, const QXVector3& o, const QXVector3& d)
{
    if (box.empty)
        return false;
    // lo and hi bound the stretch of the ray that lies in every slab so far. A box from 0 to 8 on
    // one axis, seen from -8 with direction 2, gives 4 to 8; once lo passes hi the box is missed.
    float lo = -std::numeric_limits<float>::infinity();
    float hi = std::numeric_limits<float>::infinity();
    const float os[3] = {o.x, o.y, o.z};
    const float ds[3] = {d.x, d.y, d.z};
    const float mins[3] = {box.minimum.x, box.minimum.y, box.minimum.z};
    const float maxs[3] = {box.maximum.x, box.maximum.y, box.maximum.z};
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to the slab has no crossing to divide for, and 0 / 0 would be NaN: it
        // either starts within the slab or misses.
        if (ds[k] == 0.0f) {
            if (os[k] < mins[k] || os[k] > maxs[k])
                return false;
            continue;
        }
        float t0 = (mins[k] - os[k]) / ds[k];
        float t1 = (maxs[k] - os[k]) / ds[k];
        if (t0 > t1)
            std::swap(t0, t1);
        lo = std::max(lo, t0);
        hi = std::min(hi, t1);
        if (lo > hi)
            return false;
    }
    return hi >= 0.0f;
}

QXVector3 sub(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

QXVector3 cross(const QXVector3& a, const QXVector3& b)
{
    return QXVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float dot(const QXVector3& a, const QXVector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// The triangle test; t of a hit in front of the origin, else a negative
// value. u and v: the hit's place on the triangle, from a along b - a and
// c - a.
float triangleHit(const QXVector3& o, const QXVector3& d, const QXVector3& a, const QXVector3& b, const QXVector3& c,
                  float& u, float& v)
{
    // This is the Moller-Trumbore test. For a at the origin, b (1, 0, 0) and c (0, 1, 0), a ray
    // from (0.25, 0.25, 5) along (0, 0, -1) gives det 1, u 0.25, v 0.25 and t 5.
    const QXVector3 e1 = sub(b, a);
    const QXVector3 e2 = sub(c, a);
    const QXVector3 p = cross(d, e2);
    float det = dot(e1, p);
    QXVector3 t;
    if (det > 0.0f) {
        t = sub(o, a);
    } else {
        // Flipping t and det together makes a triangle count from either side.
        t = sub(a, o);
        det = -det;
    }
    if (det < 0.0001f)
        return -1.0f;
    // Until the end u and v are scaled by det, so they are compared with it, and the division is
    // done only for a hit.
    u = dot(t, p);
    if (u < 0.0f || u > det)
        return -1.0f;
    const QXVector3 q = cross(t, e1);
    v = dot(d, q);
    if (v < 0.0f || u + v > det)
        return -1.0f;
    u /= det;
    v /= det;
    return dot(e2, q) / det;
}

}  // namespace

bool QXTerrainChunk::testLeaf(int leaf, const QXVector3& o, const QXVector3& d, Pick& nearest)
{
    // k holds two bits for each tree level, column in the lower one and row in the upper, with the
    // leaf's own pair lowest. k 27 (binary 011011) gives bc 5 and br 3; with tile 16 a leaf is 2
    // cells wide, so columns 10 and 11 and rows 6 and 7 are tested.
    const int k = leaf - kFirstLeaf;
    const int bc = (k & 1) | ((k >> 1) & 2) | ((k >> 2) & 4);
    const int br = ((k >> 1) & 1) | ((k >> 2) & 2) | ((k >> 3) & 4);
    const int a = mTile / 8;
    return testCells(bc * a, bc * a + a, br * a, br * a + a, o, d, nearest);
}

bool QXTerrainChunk::testCells(int c0, int c1, int r0, int r1, const QXVector3& o, const QXVector3& d, Pick& nearest)
{
    const int side = mTile + 1;
    // Offset 2 is the drawn height and 16 the ground. The condition has to match the one in
    // intersectRay, or boxes and triangles would describe different surfaces.
    const int hf = (sIntersectHeight && !mHeightNodes.empty()) ? 2 : 16;
    auto vertex = [&](int j, int i) {
        const float* v = &mVertices[static_cast<std::size_t>(j + i * side) * kFloats];
        return QXVector3(v[0], v[1], v[hf]);
    };
    bool hit = false;
    for (int i = r0; i < r1; ++i) {
        for (int j = c0; j < c1; ++j) {
            Pick tests[2];
            tests[0].t = triangleHit(o, d, vertex(j, i), vertex(j + 1, i), vertex(j, i + 1), tests[0].u, tests[0].v);
            tests[1].t =
                triangleHit(o, d, vertex(j + 1, i), vertex(j, i + 1), vertex(j + 1, i + 1), tests[1].u, tests[1].v);
            for (const Pick& test : tests) {
                // A t of 0 in nearest stands for no hit yet. nearest is carried from leaf to leaf,
                // so a true result means this call found a closer triangle.
                if (test.t > 0.0f && (nearest.t == 0.0f || test.t < nearest.t)) {
                    nearest = test;
                    hit = true;
                }
            }
        }
    }
    return hit;
}

bool QXTerrainChunk::testGroup(std::vector<QXAxisBox>& set, int first, const QXVector3& o, const QXVector3& d,
                               Pick& nearest)
{
    bool hit = false;
    for (int node = first; node < first + 4; ++node) {
        if (!rayMeetsBox(set[static_cast<std::size_t>(node)], o, d))
            continue;
        // The test stands left of the ||, so it runs even when hit is already true: the boxes are
        // not sorted by distance, and a later one may hold a nearer triangle.
        if (4 * node + 4 <= 80)
            hit = testGroup(set, 4 * node + 4, o, d, nearest) || hit;
        else
            hit = testLeaf(node, o, d, nearest) || hit;
    }
    return hit;
}

bool QXTerrainChunk::intersectRay(const QXRay& ray, QXVector4* result)
{
    if (!inited || !visible || !touchable || mVertexCount == 0)
        return false;
    // Chunk-local origin: the world matrix holds the chunk's place in the
    // terrain and the scene's offset.
    const QXVector3 o(ray.orig.x - worldMatrix.m[12], ray.orig.y - worldMatrix.m[13], ray.orig.z - worldMatrix.m[14]);
    // ray.dir goes into the tests unchanged, so t keeps the ray's own units; this relies on the
    // world matrix holding no rotation or scale.
    std::vector<QXAxisBox>& set = (sIntersectHeight && !mHeightNodes.empty()) ? mHeightNodes : mGroundNodes;
    Pick nearest;
    // The quadtree's leaves cover every cell only when tile is a multiple of
    // 8; other chunks test all their cells.
    const bool found =
        (mTile % 8 == 0) ? testGroup(set, 0, o, ray.dir, nearest) : testCells(0, mTile, 0, mTile, o, ray.dir, nearest);
    if (!found || nearest.t <= 0.0f)
        return false;
    // The nearest hit's own distance and place: of every triangle the ray
    // meets, the one a pick sees.
    if (result)
        result->setVal(nearest.t, nearest.u, nearest.v, nearest.t);
    return true;
}

void QXTerrainChunk::render(QXRenderStateStack* stack)
{
    QXTerrainDraw::renderChunk(this, stack);
}
