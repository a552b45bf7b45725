// The environment of the image tests that read no pixels: the null device
// and a stage without a window.
#include "images/ImageTestSupport.h"

#include <memory>

#include "display/QXStage.h"
#include "render/QXDeclarationCache.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXProgramCache.h"
#include "render/null/NullContext.h"

namespace {

// Owns the stage and the null context for the whole run. The context is made last and destroyed
// first, so the stage is there for as long as the context is.
class NullImageEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        mStage = std::make_unique<QXStage>();
        mStage->useModules(imageModules());
        mStage->setWidth(kTargetSize);
        mStage->setHeight(kTargetSize);
        mStage->init();
        mContext = std::make_unique<NullContext>(kTargetSize, kTargetSize);
    }
    void TearDown() override
    {
        // The shared singletons are emptied while the context still exists; they outlive this
        // environment, so resetting the members would not do it.
        QXFreeGPUManager::instance()->dispose();
        QXProgramCache::instance()->dispose();
        QXDeclarationCache::instance()->dispose();
        mContext.reset();
        mStage.reset();
    }

private:
    std::unique_ptr<QXStage> mStage;
    std::unique_ptr<NullContext> mContext;
};

// Registered during static initialisation, before the tests run. Googletest takes ownership and
// deletes the environment itself, so nothing here may.
testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new NullImageEnvironment());

}  // namespace
