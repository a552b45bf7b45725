/*
 * Builds one stage, with its assets and null render context, for the whole test run and lends it
 * to every widget test. The global environment fills two file-level pointers that uiStage() and
 * uiRoot() hand out; each test then builds its widgets under that shared root and empties it
 * afterwards. Input is simulated by dispatching mouse events on the stage, and listeners append
 * what they receive to one shared log, which is cleared before each test.
 */
#include "UITestSupport.h"

#include <memory>

#include "assets/AssetsModule.h"
#include "assets/QXAssets.h"
#include "core/CoreModule.h"
#include "core/EngineModules.h"
#include "display/QXStage.h"
#include "platform/win32/Win32Platform.h"
#include "render/QXDeclarationCache.h"
#include "render/QXFreeGPUManager.h"
#include "render/QXProgramCache.h"
#include "render/RenderModule.h"
#include "render/null/NullContext.h"
#include "tests/support/TestModules.h"
#include "ui/QXUIManager.h"
#include "ui/UIModule.h"

namespace {

// Borrowed pointers, null outside the environment's SetUp and TearDown: mStage owns the stage, and
// the root goes with its removal from it.
QXStage* sStage = nullptr;
QXSprite* sRoot = nullptr;

class UIEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        // The platform of the application: its clock for the stage, and the
        // code-page conversion of layout files.
        QXPlatform::instance = &Win32Platform::shared();
        EngineModules& modules = uiModules();
        mAssets = std::make_unique<QXAssets>();
        mAssets->useModules(modules);
        mStage = std::make_unique<QXStage>();
        mStage->useModules(modules);
        mStage->setWidth(800);
        mStage->setHeight(600);
        mStage->init();
        mContext = std::make_unique<NullContext>(800, 600);
        sStage = mStage.get();
        // Routing starts once: each init adds the stage listeners again.
        sRoot = new QXSprite();
        sRoot->setName("root");
        mStage->addChild(sRoot, -1);
        QXUIManager::init(sRoot);
    }
    void TearDown() override
    {
        sStage = nullptr;
        mStage->removeChild(sRoot, true);
        sRoot = nullptr;
        mStage->advance();
        // The GPU caches are emptied while the context still exists; after that the members go in
        // reverse order of their creation.
        QXFreeGPUManager::instance()->dispose();
        QXProgramCache::instance()->dispose();
        QXDeclarationCache::instance()->dispose();
        mContext.reset();
        mStage.reset();
        mAssets.reset();
    }

private:
    std::unique_ptr<QXAssets> mAssets;
    std::unique_ptr<QXStage> mStage;
    std::unique_ptr<NullContext> mContext;
};

// Registered during static initialisation, so before the tests run; googletest takes ownership and
// deletes the environment.
testing::Environment* const sEnvironment = testing::AddGlobalTestEnvironment(new UIEnvironment());

}  // namespace

EngineModules& uiModules()
{
    EngineModules& modules = testModules();
    registerCoreModule(modules);
    registerAssetsModule(modules);
    registerRenderModule(modules);
    registerUIModule(modules);
    return modules;
}

QXStage* uiStage()
{
    return sStage;
}

QXSprite* uiRoot()
{
    return sRoot;
}

std::vector<std::string>& eventLog()
{
    static std::vector<std::string> log;
    return log;
}

void logEvent(void* arg)
{
    auto* event = static_cast<QXEvent*>(arg);
    // A null target, or one that is no display object, is logged as "?". A CHANGE of type 304 on a
    // widget named bar gives "bar:304".
    auto* current = dynamic_cast<QXDisplayObject*>(event->currentTarget ? event->currentTarget : event->target);
    eventLog().push_back((current ? current->name : std::string("?")) + ":" + std::to_string(event->type));
}

void UITest::SetUp()
{
    ASSERT_NE(uiStage(), nullptr);
    eventLog().clear();
    root = uiRoot();
}

void UITest::TearDown()
{
    root->removeChildren(true);
    uiStage()->advance();
    // The touched component is static state that outlives the test, so it is cleared lest it point
    // at a removed widget.
    QXUIManager::setTouchComp(nullptr);
}

void UITest::mouse(int type, int x, int y)
{
    QXMouseEvent event;
    event.init(uiStage(), type);
    event.stageX = x;
    event.stageY = y;
    uiStage()->dispatch(&event);
}

void UITest::click(int x, int y)
{
    mouse(QXMouseEvent::MOUSE_DOWN, x, y);
    mouse(QXMouseEvent::CLICK, x, y);
    mouse(QXMouseEvent::MOUSE_UP, x, y);
}

void UITest::frame()
{
    uiStage()->renderFrame();
}
