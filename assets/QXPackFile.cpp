#include "assets/QXPackFile.h"

#include "assets/QXAssets.h"
#include "assets/QXPackStepLoad.h"
#include "core/QXUtils.h"

QXPackFile::QXPackFile(std::shared_ptr<QXByteArray> bytes, const std::string& packUrl)
    : data(std::move(bytes)), url(packUrl)
{
}

QXPackFile::~QXPackFile()
{
    QXPackStepLoad::cancel(this);
    if (QXAssets* assets = QXAssets::instance) {
        QXFunction handle = QXFunction::fromMethod(this, &QXPackFile::onResourceLoaded);
        for (const std::string& name : files)
            assets->removeLoad(name, handle);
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
    QXFunction handle = QXFunction::fromMethod(this, &QXPackFile::onResourceLoaded);
    if (ext == ".png" || ext == ".jpg" || ext == ".atf")
        assets->loadTexture(name, "", handle, 0);
    else if (ext == ".mesh" || ext == ".skeleton")
        assets->loadFile(name, handle, 0);
}

void QXPackFile::onResourceLoaded(void* resource)
{
    if (!resource)
        return;
    auto* object = static_cast<QXObject*>(resource);
    object->retain();
    mHeld.emplace_back(object);
}

void QXPackFile::dispose()
{
    std::vector<QXWeakRef<QXObject>> held;
    held.swap(mHeld);
    for (const QXWeakRef<QXObject>& ref : held) {
        if (QXObject* resource = ref.get())
            resource->release();
    }
    files.clear();
    if (!held.empty() && QXAssets::instance)
        QXAssets::instance->sweepReleased();
}
