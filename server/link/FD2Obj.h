#pragma once

#include <cstdio>
#include <vector>

struct Obj;

// Connection number to the object bound to it.
class FD2Obj {
public:
    static constexpr int kCapacity = 18001;

    FD2Obj(FILE* out, FILE* err) : mOut(out), mErr(err), mObjects(kCapacity, nullptr) {}

    // False (with its line) when fd is outside the table or already bound.
    bool bind(int fd, Obj* obj);
    // Removes the binding only when obj holds it, so an object never frees
    // a connection another object was bound to since.
    bool unbind(int fd, const Obj* obj);
    // Null (with its line) for an fd outside the table.
    Obj* lookup(int fd) const;

private:
    FILE* mOut;
    FILE* mErr;
    std::vector<Obj*> mObjects;
};
