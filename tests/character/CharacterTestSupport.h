#pragma once

#include "tests/model/ModelTestSupport.h"

#include <map>
#include <string>

#include "ModelFixtures.h"
#include "assets/QXPackFile.h"
#include "character/CharacterModule.h"
#include "core/QXConfigFile.h"
#include "core/QXDisposePool.h"
#include "core/QXLifetime.h"
#include "model/QXSkeleton.h"

namespace character_test {

using model_test::Counter;

// The model engine with the character types, serving the fixture models
// under m/.
struct CharacterEngine : model_test::ModelEngine {
    CharacterEngine()
    {
        // Every file comes from the fake network, never from a cache on disk
        // that another test filled.
        QXAssets::RES_CACHE = false;
        registerCharacterModule(testModules());
        net.succeed("m/arm.mesh", modelfix::writeMesh(modelfix::armMesh()));
        net.succeed("m/cube.mesh", modelfix::writeMesh(modelfix::cubeMesh()));
        net.succeed("m/armhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
        net.succeed("m/arm.txt", modelfix::armAnimationSet());
    }
    ~CharacterEngine()
    {
        QXDisposePool::instance()->deleteCurrent();
        for (auto& entry : assets.configFiles)
            delete entry.second;
        assets.configFiles.clear();
        // A pack's destructor takes itself out of the table: the table is
        // emptied first, so no deletion erases the entry being walked.
        std::map<std::string, QXPackFile*> packs;
        packs.swap(assets.PackFiles);
        for (auto& entry : packs)
            delete entry.second;
        QXAssets::RES_CACHE = true;
    }
    // Serves the model under another url.
    void serve(const std::string& url, const std::string& body) { net.succeed(url, body); }
    // The end of a frame: what was disposed during it is deleted, and what
    // scripts freed inside callbacks goes, as the frame loop does.
    void endFrame()
    {
        QXDisposePool::instance()->deleteCurrent();
        QXLifetime::flush();
    }
};

}  // namespace character_test
