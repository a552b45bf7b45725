#include "app/ClientScriptStartup.h"

#include "app/ScriptStartup.h"
#include "assets/QXAssets.h"
#include "assets/Win32Loader.h"
#include "core/QXByteArray.h"
#include "core/QXConfigFile.h"
#include "core/QXFunction.h"
#include "core/ScriptStore.h"
#include "platform/win32/Win32Platform.h"

ClientScriptStartup::~ClientScriptStartup()
{
    Win32Platform::shared().luaState = nullptr;
    if (mAssets && !mRequestUrl.empty()) {
        // The listeners are bound to this object; none may fire after it.
        QXFunction listener = QXFunction::fromMethod(this, &ClientScriptStartup::onStartFileLoaded);
        mAssets->removeLoad(mRequestUrl, listener);
        mAssets->removeFailureListener(mRequestUrl, listener);
    }
}

void ClientScriptStartup::start(const std::vector<std::string>& args, const QXConfigFile& config, QXAssets* assets,
                                Finished finished)
{
    mState = std::make_unique<ClientScriptState>(mModules);
    Win32Platform::shared().luaState = mState->state();
    mAssets = assets;
    mFinished = std::move(finished);

    mConfig = StartupConfig::read(config);
    mStart = StartPath::resolve(args, mConfig.path ? mConfig.path->c_str() : nullptr);
    ScriptStartup::defineGlobals(mState->state(), mStart, mConfig);
    ScriptStartup::printBanner(mStart.startFile);

    ScriptStore::scriptsFromMemory = mStart.packMode;
    mRequestUrl = mStart.requestUrl(mConfig.packUrl.value_or(std::string()));
    // A failed start pack is reported under its short name, as the user gave it.
    Win32Loader::errorLinePrefix =
        mStart.packMode ? mRequestUrl.substr(0, mRequestUrl.size() - mStart.startFile.size()) : std::string();
    if (!mAssets)
        return;
    // The start file is always fetched afresh, never from the local cache.
    QXAssets::RES_CACHE = false;
    QXFunction listener = QXFunction::fromMethod(this, &ClientScriptStartup::onStartFileLoaded);
    mAssets->setFailureListener(mRequestUrl, listener);
    mAssets->loadFile(mRequestUrl, listener);
}

void ClientScriptStartup::onStartFileLoaded(void* resource)
{
    if (mHandled || !mState)
        return;
    mHandled = true;
    if (!resource) {
        QXAssets::RES_CACHE = true;
        if (mFinished)
            mFinished(false);
        return;
    }
    // The asset queue keeps the bytes of the URL whatever it built from them
    // (a pack object for a pack); plain files arrive as the bytes themselves.
    std::shared_ptr<QXByteArray> bytes;
    if (mAssets)
        bytes = mAssets->getSharedBytes(mRequestUrl);
    if (!bytes && !mStart.packMode) {
        const auto* arrived = static_cast<const QXByteArray*>(resource);
        bytes = std::make_shared<QXByteArray>(*arrived);
    }
    ScriptStartup::runStartFile(mState->state(), mStart, bytes, mAssets);
    if (mFinished)
        mFinished(true);
}
