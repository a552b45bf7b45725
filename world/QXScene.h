#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/QXRankedList.h"
#include "core/QXWeakRef.h"
#include "model/QXObj3D.h"
#include "world/QXSceneObjHost.h"
#include "world/QXSceneWeatherSet.h"

struct QXColor;
class QXDisplayContainer;
class QXLamp;
class QXMap;
class QXOctree;
class QXRenderTexture;
class QXSceneObj;
class QXSceneTree;
class QXShape;
class QXTerrain;
class QXXML;

// The 3D world object: the terrain, the 2D map, the placed scene objects and
// lamps, two octrees that cull the terrain chunks and the objects, a tree of
// collision triangles, and the layers of the editor. Filled from a scene
// document (setSceneFile) or made empty (initWithEmpty); OBJ_INITED once the
// document is applied and its map is present.
//
// Ownership: the records, the scene tree, the octrees and layers it made are
// the scene's. A terrain read from a document belongs to the terrain cache
// and a loaded map to the asset queue; a terrain or map the scene built
// itself (initWithEmpty, changeScene) is the scene's, freed when replaced
// and with the scene. Every replacement goes through QXLifetime::free: a
// script may replace them from a callback of one of their own pieces (a map
// tile's OBJ_LOADED), and that piece's method is still running then.
//
// Loads, replacements and draws call scripts (listeners of what they build,
// loads the asset queue completes at once): whatever a script does there
// (delete the scene, remove the document, load another one, make it empty),
// the work in progress stops, and a scene is never drawn inside its own
// draw.
class QXScene : public QXObj3D, public QXSceneObjHost {
    QX_DECLARE_TYPE(QXScene)
public:
    // Default edge of one lamp-light cell, in world units.
    static constexpr int kLampCellSize = 64;
    // Lamps of one scene: every record and chunk of a light bake tests each
    // lamp, and a lamp is a few bytes of a scene file.
    static constexpr std::size_t kMaxLamps = 8192;
    // Terrain vertices and lamp cells one genLightBake may light, summed
    // over its lamps (a vertex under ten lamps counts ten times): a few
    // wide lamps over a large terrain are lamps times the terrain.
    static constexpr int64_t kMaxLampVisits = int64_t{1} << 24;

    QXScene();
    ~QXScene() override;

    // Leaves the scheduler, disposes the water and lamp layers, then
    // OBJ_DISPOSE and the children.
    void dispose() override;
    // A script's free of the terrain or map this scene built: the scene lets
    // go of it first.
    bool releaseHeld(QXObject* held) override;
    // Draws as a 3D object, but never inside its own draw (a listener of a
    // child drawing the scene into a render texture): the inner draw is
    // skipped.
    void render(QXRenderStateStack* stack) override;

    // Stores url and applies its document now (already parsed) or when it
    // arrives. Returns url.
    std::string setSceneFile(const std::string& url);
    // An empty scene: col x row chunks of tile x tile cells of tileSize
    // units, a map of mapTileSize cells. Sizes that the terrain refuses
    // leave the scene unchanged and send nothing.
    void initWithEmpty(int col, int row, int tile, int tileSize, int mapTileSize, int exportSize = 0);

    // Reads a whole document into the scene (the load sequence).
    void loadXML(QXXML* document);
    // The asset queue's completion listener of setSceneFile (arg: QXXML*).
    void onSceneLoaded(void* document);
    // Takes the terrain cached for resUrl, or builds the one the document's
    // terrain element describes. A document that describes none that can be
    // built keeps the current terrain.
    void loadTerrainXML(QXXML* document);
    void loadMap(const std::string& url);
    // The asset queue's completion listener of loadMap (arg: the QXMap).
    void onMapLoaded(void* map);

    const std::string& getResUrl() const { return resUrl; }
    // Used by the writer: the url becomes the one the file is saved under.
    void setResUrl(const std::string& url) { resUrl = url; }
    const std::string& getMapUrl() const { return mapUrl; }
    void setMapUrl(const std::string& url) { mapUrl = url; }
    QXTerrain* getTerrain() const { return mTerrain.get(); }
    QXMap* getMap() const { return mMap.get(); }
    QXDisplayContainer* getTerrainLayer() const { return terrainLayer.get(); }
    QXDisplayContainer* getSceneObjLayer() const { return sceneObjLayer.get(); }
    QXDisplayContainer* getFlowerLayer() const { return flowerLayer.get(); }
    QXDisplayContainer* getWaterLayer() const { return waterLayer.get(); }
    QXDisplayContainer* getLampLayer() const { return lampLayer.get(); }
    QXOctree* getOctreeTr() const { return octreeTr.get(); }
    QXOctree* getOctree() const { return octree.get(); }
    QXSceneTree* getSceneTree() const { return sceneTree.get(); }
    // What the scene objects placed here read of it.
    QXOctree* getOctree() override { return octree.get(); }
    QXSceneTree* getSceneTree() override { return sceneTree.get(); }
    std::vector<QXLamp*> getLamps() override { return lamps.items(); }
    float getSceneX() const override { return x; }
    float getSceneY() const override { return y; }
    void forgetRecord(QXObject* record) override;
    void recordProgress(int counted, int loaded) override;
    bool admitLampBake(int64_t visits) override;
    void recordEntityChanged(QXObject* record, bool hasEntity) override;
    int getSceneWidth() const { return sceneWidth; }
    int getSceneHeight() const { return sceneHeight; }
    int getSceneObjSize() const { return static_cast<int>(sceneObjs.size()); }
    int getLampSize() const { return static_cast<int>(lamps.size()); }
    QXSceneObj* getSceneObjAt(int index) const;
    QXLamp* getLampAt(int index) const;
    // (scene objects with a loaded mesh + inited chunks) / (scene objects
    // with an entity + chunks); 0 without a terrain or with nothing to load.
    float getScenePercent() const;
    // Whether the terrain and the map were built by this scene.
    bool ownsTerrain() const { return mOwnsTerrain; }
    bool ownsMap() const { return mOwnsMap; }

    // The map url as the document stores it: relative to the scene's folder
    // when it lies there.
    std::string getRelativeMapUrl() const;
    // Writes the terrain element, the map, the sizes and every record under
    // root. Records are written from their own fields, so lamps and floor
    // objects without entities keep everything they were read with.
    void saveXML(QXXML* root);
    void saveTerrainXML(QXXML* root);

    // Editing.
    void changeScene(int colOffset, int rowOffset, int col, int row, int tileSize);
    int findSceneObjIndex(QXObj3D* obj) const;
    QXSceneObj* getSceneObj(QXObj3D* obj) const;
    QXSceneObj* addSceneObj(QXObj3D* obj);
    bool delSceneObj(QXObj3D* obj);
    bool switchSceneObj(int from, int to);
    QXLamp* addLamp(QXObj3D* obj);
    bool delLamp(int index);
    bool switchLamp(int from, int to);
    float getSceneTreeHeight(float x, float y, float z);
    void genTerrainHeight();
    float getTerrainHeight(float x, float y) const;
    void genLightBake();
    // One step of the bake, also run by the terrain's chunk reader: the
    // lamp-light cells over chunk k, and the vertex colours of one water or
    // flower shape.
    void bakeLampCells(int k);
    void bakeShapeVertices(QXShape* shape);
    // Owned by the terrain; null outside the scene, before a bake or where
    // no lamp reached.
    const QXColor* getLampLight(float x, float y) const;
    void genTerrainShadow(QXRenderTexture* texture);

    // Weathers: the set does the work; the scene forwards its frame and the
    // tween property "lightningStrength" to it.
    void advance(float ms) override;
    bool hasTweenProp(const QXTweenProp::Prop* prop) override;
    float getTweenProp(const QXTweenProp::Prop* prop) override;
    void setTweenProp(const QXTweenProp::Prop* prop, float value) override;
    QXSceneWeatherSet& getWeatherSet() { return weathers; }
    QXSceneWeather* getWeather(int id) const { return weathers.getWeather(id); }
    QXSceneWeather* addWeather(int id) { return weathers.addWeather(id); }
    bool delWeather(int id) { return weathers.delWeather(id); }
    QXSceneWeather* getCurrWeather() const { return weathers.getCurrWeather(); }
    QXSceneWeather* setCurrWeather(int id) { return weathers.setCurrWeather(id); }
    // Switches to the weather named by the map cell under the world point:
    // false without a map, outside it, for the current weather's id and for
    // an id no weather has.
    bool updateWeather(float x, float y);
    void showWeatherEffect(bool show) { weathers.showWeatherEffect(show); }
    void updateRenderer(const QXSceneWeather* weather = nullptr) { weathers.updateRenderer(weather); }

    // The scene-object records in the order of the document, owned.
    const QXRankedList<QXSceneObj>& sceneObjList() const { return sceneObjs; }
    // Lists a record made and bound elsewhere at the end (the records of a
    // document and addSceneObj list their own).
    void listSceneObj(QXSceneObj* record);

    // Lamp records, owned; in the order of the document.
    const QXRankedList<QXLamp>& lampList() const { return lamps; }
    // Lists a lamp made elsewhere at the end (the lamps of a document and
    // addLamp list their own).
    void listLamp(QXLamp* lamp);
    int lampCellSize = kLampCellSize;

private:
    // Sizes the roots of both octrees and of the scene tree from the scene
    // size.
    void sizeRoots();
    // The extent of the terrain loading the document leaves the scene with;
    // 0 x 0 when there is none.
    void terrainExtent(QXXML* document, int64_t& w, int64_t& h) const;
    // The chunks, waters and flowers of terrain go into this scene's layers
    // (a cached terrain's already built ones are re-parented).
    void placeTerrain(QXTerrain* terrain);
    // Lets go of the current terrain and map: deletes them when this scene
    // built them, else only takes their shapes out of the layers.
    void dropTerrain();
    void dropMap();
    // Lets go of the current terrain and map and takes these two, which
    // the scene built; answers terrain.
    QXTerrain* install(QXTerrain* terrain, QXMap* map);
    void sizeLampCells();
    void markInited();
    void deleteRecords();
    // Keeps a listed record without an entity among the others, in list
    // order.
    void noteWithoutEntity(QXSceneObj* record);
    // Starts a piece of work that calls scripts (a document read, an empty
    // scene, a resize): the work goes on only while goesOn answers true for
    // the number this returns, i.e. while the scene lives and no later such
    // work was started on it.
    int startWork() { return ++mWork; }
    bool goesOn(const QXWeakRef<QXScene>& self, int work) const { return self.get() && mWork == work; }

    std::string resUrl;
    std::string mapUrl;
    std::string pendingMapUrl;
    QXWeakRef<QXTerrain> mTerrain;
    bool mOwnsTerrain = false;
    QXWeakRef<QXMap> mMap;
    bool mOwnsMap = false;
    bool mEditor = false;
    bool mDrawing = false;
    int mWork = 0;
    int sceneWidth = 0;
    int sceneHeight = 0;
    // Made by the constructor; weak so that a layer deleted elsewhere (the
    // dispose pool) reads null here.
    QXWeakRef<QXDisplayContainer> terrainLayer;
    QXWeakRef<QXDisplayContainer> sceneObjLayer;
    QXWeakRef<QXDisplayContainer> flowerLayer;
    QXWeakRef<QXDisplayContainer> waterLayer;
    QXWeakRef<QXDisplayContainer> lampLayer;
    QXWeakRef<QXOctree> octreeTr;
    QXWeakRef<QXOctree> octree;
    std::unique_ptr<QXSceneTree> sceneTree;
    QXSceneWeatherSet weathers;
    // The scene-object records: a record is found by its entity (through
    // the entity's one holder field), reached by index, moved and taken out
    // in a logarithm of their number.
    QXRankedList<QXSceneObj> sceneObjs;
    // The listed records without an entity, in list order: nil finds the
    // first of them without a walk past those that have one.
    QXRankedList<QXSceneObj> mRecordsWithoutEntity;
    // A lamp is found by its marker the way a record is by its entity; the
    // listed lamps without a marker are kept apart for nil.
    QXRankedList<QXLamp> lamps;
    QXRankedList<QXLamp> mLampsWithoutMarker;
    // Of the listed records: those with an entity, and those whose entity's
    // mesh has loaded; each record keeps its part up to date
    // (QXSceneObj::startCounting), so the loaded fraction walks none.
    int mCountedRecords = 0;
    int mLoadedRecords = 0;
    // Vertices times lamps the records' bakes visited since the load or the
    // last genLightBake, within kMaxLampVisits; one line for the first
    // record left unlit.
    int64_t mRecordBakeVisits = 0;
    bool mRecordBakeRefused = false;
};
