#include "assets/QXPackFile.h"

#include "assets/QXAssets.h"
#include "assets/QXPackStepLoad.h"
#include "core/QXUtils.h"

#include <cstdint>
#include <utility>

namespace {

bool isKeptTexture(const std::string& ext)
{
    return ext == ".png" || ext == ".jpg" || ext == ".atf";
}

// The listener a pack leaves for one of its files. It carries the file's
// name, so the pack looks up what the queue keeps for that name instead of
// casting the argument; bound weakly, it does nothing once the pack is gone.
class FileListener : public QXFunction::ClassHandle {
public:
    FileListener(QXPackFile* pack, std::string name) : ClassHandle(pack), mPack(pack), mName(std::move(name)) {}

    void execute(void*) override
    {
        if (QXPackFile* pack = mPack.get())
            pack->onResourceLoaded(mName);
    }
    std::intptr_t functionId() const override { return reinterpret_cast<std::intptr_t>(&sId); }
    bool sameCallable(const Handle& other) const override
    {
        const auto* same = dynamic_cast<const FileListener*>(&other);
        return same && same->mObject == mObject && same->mName == mName;
    }

private:
    static const char sId;
    QXWeakRef<QXPackFile> mPack;
    std::string mName;
};

const char FileListener::sId = 0;

QXFunction fileListener(QXPackFile* pack, const std::string& name)
{
    return QXFunction(new FileListener(pack, name));
}

}  // namespace

QXPackFile::QXPackFile(std::shared_ptr<QXByteArray> bytes, const std::string& packUrl)
    : data(std::move(bytes)), url(packUrl)
{
}

QXPackFile::~QXPackFile()
{
    QXPackStepLoad::cancel(this);
    dropHeld();
    if (QXAssets* assets = QXAssets::instance) {
        for (const Request& request : mRequests)
            assets->removeLoad(request.url, fileListener(this, request.name));
        for (auto it = assets->PackFiles.begin(); it != assets->PackFiles.end();) {
            if (it->second == this)
                it = assets->PackFiles.erase(it);
            else
                ++it;
        }
    }
}

void QXPackFile::addFile(const std::string& name)
{
    files.push_back(name);
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    std::string ext = QXUtils::getPostfix(name);
    if (isKeptTexture(ext)) {
        // A name that is a known alias is loaded under the url it stands for.
        auto alias = assets->textureAliases.find(name);
        mRequests.push_back({name, alias != assets->textureAliases.end() ? alias->second : name});
        assets->loadTexture(name, "", fileListener(this, name), 0);
    } else if (ext == ".mesh" || ext == ".skeleton") {
        mRequests.push_back({name, name});
        assets->loadFile(name, fileListener(this, name), 0);
    }
}

void QXPackFile::onResourceLoaded(const std::string& name)
{
    QXAssets* assets = QXAssets::instance;
    if (!assets)
        return;
    const std::string ext = QXUtils::getPostfix(name);
    QXObject* resource = nullptr;
    if (isKeptTexture(ext))
        resource = assets->getTexture(name);
    else if (ext == ".mesh")
        resource = assets->getMesh(name);
    else if (ext == ".skeleton")
        resource = assets->getSkeleton(name);
    if (!resource)
        return;
    resource->retain();
    mHeld.emplace_back(resource);
}

void QXPackFile::dispose()
{
    // Its files still on their way would take counts again on arrival.
    if (QXAssets* assets = QXAssets::instance) {
        std::vector<Request> requests;
        requests.swap(mRequests);
        for (const Request& request : requests)
            assets->removeLoad(request.url, fileListener(this, request.name));
    }
    dropHeld();
    files.clear();
}

void QXPackFile::dropHeld()
{
    std::vector<QXWeakRef<QXObject>> held;
    held.swap(mHeld);
    for (const QXWeakRef<QXObject>& ref : held) {
        if (QXObject* resource = ref.get())
            resource->release();
    }
}
