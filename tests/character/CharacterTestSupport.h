#pragma once

#include "tests/model/ModelTestSupport.h"

#include "ModelFixtures.h"
#include "character/CharacterModule.h"
#include "core/QXDisposePool.h"

namespace character_test {

using model_test::Counter;

// The model engine with the character types, serving the fixture models
// under m/.
struct CharacterEngine : model_test::ModelEngine {
    CharacterEngine()
    {
        registerCharacterModule(testModules());
        net.succeed("m/arm.mesh", modelfix::writeMesh(modelfix::armMesh()));
        net.succeed("m/cube.mesh", modelfix::writeMesh(modelfix::cubeMesh()));
        net.succeed("m/armhero.skeleton", modelfix::writeSkeleton(modelfix::armSkeleton()));
        net.succeed("m/arm.txt", modelfix::armAnimationSet());
    }
    ~CharacterEngine() { QXDisposePool::instance()->deleteCurrent(); }
    // The end of a frame: what was disposed during it is deleted.
    void endFrame() { QXDisposePool::instance()->deleteCurrent(); }
};

}  // namespace character_test
