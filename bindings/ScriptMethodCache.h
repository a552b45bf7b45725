#pragma once

struct lua_State;

// Speeds up obj:method() on engine objects. The binding runtime answers a
// member read on an object by walking its class tables up to the root on
// every call; this puts a lookup of its own in front of that walk for every
// class table entered so far. A member of the object's own class table is
// read straight from it; for one inherited from a base, each class remembers
// in which base class table the name was found and reads it from there on the
// next call. Either way the member is read where it stands, so one a script
// replaces or removes is still answered as it stands now. A script that adds
// a member to any class table (the only change that can hide a remembered
// one) empties what every class remembers. Reads the walk answers otherwise
// (objects with fields of their own, C++ variables, indexes, missing names)
// still go to the walk each time. A member stored with rawset is not seen as
// a change: it is found once what a class remembers is emptied.
// Reads and writes on a class table itself go where the runtime sends them,
// and on to the class's bases (ScriptClassInheritance) where the runtime's
// own lookup on a class table stops.
class ScriptMethodCache {
public:
    // Fronts every class table of L not fronted yet; calling it again after
    // more classes were entered fronts those too and forgets what was
    // remembered, as members may have been added meanwhile.
    static void install(lua_State* L);
};
