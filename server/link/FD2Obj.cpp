/*
 * Maps connection numbers to object pointers in a fixed table, where null marks a free slot; a
 * refused call prints a line and changes nothing.
 */
#include "server/link/FD2Obj.h"

bool FD2Obj::bind(int fd, Obj* obj)
{
    // With kCapacity at 18001, the last fd accepted is 18000.
    if (fd < 0 || fd >= kCapacity || mObjects[static_cast<size_t>(fd)]) {
        std::fprintf(mOut, "Invalid id when add:%d\n", fd);
        return false;
    }
    mObjects[static_cast<size_t>(fd)] = obj;
    return true;
}

bool FD2Obj::unbind(int fd, const Obj* obj)
{
    if (fd < 0 || fd >= kCapacity || !mObjects[static_cast<size_t>(fd)] || mObjects[static_cast<size_t>(fd)] != obj) {
        std::fprintf(mOut, "Invalid id when del:%d\n", fd);
        return false;
    }
    mObjects[static_cast<size_t>(fd)] = nullptr;
    return true;
}

Obj* FD2Obj::lookup(int fd) const
{
    if (fd < 0 || fd >= kCapacity) {
        std::fprintf(mErr, "Invalid fd:%d\n", fd);
        return nullptr;
    }
    // Null without a line when the fd is in range but unbound.
    return mObjects[static_cast<size_t>(fd)];
}
