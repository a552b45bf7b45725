// The worst-case sweep's files that name other files, served through the
// asset queue of the story tests' engine under a folder of their own per
// load, and the scene records that name one mesh.
#pragma once

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "WorstCaseSweep.h"
#include "character/QXEntity.h"
#include "model/QXMesh.h"
#include "tests/world/StoryTestSupport.h"
#include "world/QXScene.h"
#include "world/QXSceneObj.h"

namespace worstcase {

// The files of one input, by their names under the folder a load serves
// them in.
using Files = std::map<std::string, std::string>;

inline double bytesOf(const Files& files)
{
    double bytes = 0;
    for (const auto& file : files)
        bytes += static_cast<double>(file.second.size());
    return bytes;
}

// Serves each input's files under a folder of its own for every load (the
// queue keeps what it built by url, so a load of the same names would find
// them built), and keeps the inputs a sweep made, by number.
class FileSets {
public:
    explicit FileSets(story_test::StoryEngine& engine) : mEngine(engine) {}

    // An input whose units are the files' bytes, or units when given.
    Input add(Files files, double units = -1)
    {
        const double measure = units < 0 ? bytesOf(files) : units;
        mSets.push_back(std::move(files));
        return Input{std::to_string(mSets.size() - 1), measure};
    }
    // Serves the set named by an input's data; answers its folder.
    std::string serve(const std::string& data)
    {
        const std::string folder = "w" + std::to_string(++mServed) + "/";
        for (const auto& file : mSets.at(std::stoul(data))) {
            std::string body = file.second;
            // Documents name each other by their folder: "@/" stands for it.
            // Models and pictures are left as they are (their bytes may hold
            // the pair anywhere).
            for (std::size_t at = isDocument(file.first) ? body.find("@/") : std::string::npos; at != std::string::npos;
                 at = body.find("@/", at + folder.size()))
                body.replace(at, 2, folder);
            mEngine.serve(folder + file.first, body);
        }
        return folder;
    }

private:
    static bool isDocument(const std::string& name)
    {
        for (const char* extension : {".scene", ".xml", ".effect", ".particle", ".story"}) {
            const std::size_t length = std::strlen(extension);
            if (name.size() >= length && name.compare(name.size() - length, length, extension) == 0)
                return true;
        }
        return false;
    }

    story_test::StoryEngine& mEngine;
    std::vector<Files> mSets;
    int mServed = 0;
};

// count records of one mesh, spread over a scene of 4,096 x 4,096, each
// with the fields given (written inside the record).
inline std::string sceneObjs(const std::string& mesh, int count, const std::string& fields = "")
{
    std::string s;
    for (int i = 0; i < count; ++i)
        s += "<sceneObj><file>" + mesh + "</file><name>rock" + std::to_string(i) + "</name><position>" +
             std::to_string(64 + (i * 97) % 3968) + "," + std::to_string(64 + (i * 61) % 3968) +
             ",0</position><scale>1,1,1</scale>" + fields + "</sceneObj>";
    return s;
}

// Whether every record of the scene has its entity with its mesh read.
inline bool recordsLoaded(QXScene& scene, int records)
{
    if (scene.getSceneObjSize() != records)
        return false;
    for (int i = 0; i < records; ++i) {
        auto* entity = dynamic_cast<QXEntity*>(scene.getSceneObjAt(i)->obj.get());
        if (!entity || !entity->getMesh() || !entity->getMesh()->isLoaded())
            return false;
    }
    return true;
}

// Runs frames until done() holds: the long form's inputs name thousands of
// files, and the queue takes a few a frame. False after 5,000 frames.
inline bool pump(story_test::StoryEngine& engine, const std::function<bool()>& done)
{
    for (int frame = 0; frame < 5000 && !done(); ++frame)
        engine.frame();
    return done();
}

// Keeps a static switch set for the test.
struct Switch {
    Switch(bool& flag, bool value) : flag(flag), kept(flag) { flag = value; }
    ~Switch() { flag = kept; }
    bool& flag;
    bool kept;
};

}  // namespace worstcase
