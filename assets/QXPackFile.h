#pragma once

#include "core/QXByteArray.h"
#include "core/QXEventDispatcher.h"
#include "core/QXWeakRef.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The files one pack brought, and one reference on each texture, mesh and
// skeleton among them for as long as the pack lives.
class QXPackFile : public QXEventDispatcher {
public:
    // data is shared with the asset queue, so forgetting the pack's URL there
    // does not pull the bytes from under a step load still reading them.
    QXPackFile(std::shared_ptr<QXByteArray> data, const std::string& url);
    // Stops a step load still working on this pack and withdraws the
    // listeners the pack left with the asset queue.
    ~QXPackFile() override;

    // Records a file and asks for the kinds the pack keeps alive.
    void addFile(const std::string& name);
    // Listener of the request for one of its files: one more reference on
    // what the queue keeps for that name under the file's kind. What the
    // listener is handed is never trusted: a texture alias may stand for a
    // text file, and with RES_PUSH the queue hands out raw bytes.
    void onResourceLoaded(const std::string& name);
    // Drops the references the pack took, withdraws the requests for files
    // still on their way and empties the file list. The pack's destructor
    // drops the references too.
    void dispose() override;
    // Hands the references the pack took to nobody: they stay when the pack
    // goes, so what it brought is never purged as unused. The start pack
    // does this: it is read once and deleted, and its textures, meshes and
    // skeletons (reached later under names that exist only inside it) must
    // last the run.
    void leaveHeldBehind() { mHeld.clear(); }

    QXByteArray* getData() const { return data.get(); }
    const std::shared_ptr<QXByteArray>& getSharedData() const { return data; }
    const std::string& getUrl() const { return url; }
    const std::vector<std::string>& getFiles() const { return files; }

    // Bytes its records have inflated to so far (kept by the queue under
    // their names), which the queue bounds per pack.
    uint64_t inflatedBytes() const { return mInflated; }
    void addInflated(uint64_t bytes) { mInflated += bytes; }

    std::shared_ptr<QXByteArray> data;
    std::string url;
    std::vector<std::string> files;

private:
    void dropHeld();

    // What the pack retained, by object rather than by url: a url may have
    // been removed, or loaded again as another object, by the time the pack
    // lets go.
    std::vector<QXWeakRef<QXObject>> mHeld;
    // The url each listener went to (an alias asked for as a texture is
    // loaded under the url it stands for), so the pack can withdraw it.
    struct Request {
        std::string name;
        std::string url;
    };
    std::vector<Request> mRequests;
    uint64_t mInflated = 0;
};
