#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "win32/WinBase.h"

namespace {

struct Block {
    std::vector<unsigned char> bytes;
    int locks = 0;
};

// Live blocks, so a stale or foreign handle fails instead of reaching freed
// memory. Blocks may be made and freed on any thread.
struct Blocks {
    std::mutex lock;
    std::set<Block*> live;
};

Blocks& blocks()
{
    static Blocks all;
    return all;
}

Block* find(HGLOBAL handle)
{
    Blocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    auto* block = static_cast<Block*>(handle);
    return all.live.count(block) ? block : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    std::unique_ptr<Block> block(new (std::nothrow) Block());
    if (!block)
        return nullptr;
    try {
        // Zeroed whatever the flags say: no reader sees stale bytes.
        block->bytes.assign(bytes, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    Blocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    all.live.insert(block.get());
    return block.release();
}

LPVOID GlobalLock(HGLOBAL handle)
{
    Block* block = find(handle);
    if (!block)
        return nullptr;
    ++block->locks;
    // A block of no bytes still locks to a valid (unreadable) pointer.
    return block->bytes.empty() ? static_cast<LPVOID>(block) : block->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL handle)
{
    Block* block = find(handle);
    if (!block || block->locks == 0)
        return FALSE;
    return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL handle)
{
    Block* block = find(handle);
    return block ? block->bytes.size() : 0;
}

HGLOBAL GlobalFree(HGLOBAL handle)
{
    Blocks& all = blocks();
    std::lock_guard<std::mutex> guard(all.lock);
    auto* block = static_cast<Block*>(handle);
    if (!all.live.erase(block))
        return handle;
    delete block;
    return nullptr;
}
