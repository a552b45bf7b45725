#pragma once

struct lua_State;

// Class tables answer for their bases. The binding runtime makes a base's
// class table the metatable of its derived class tables, but its own lookup
// on a class table stops at that table's static variables, so a derived
// class table would not show a function, constant or variable of a base
// (QXMouseEvent.ENTER_FRAME, QXImage.addChild). These walk the bases, nearest
// first, the way the runtime already walks them for objects. Only names that
// scripts read are inherited: the runtime's own fields (".get", ".set",
// ".collector", ".call") stay each class's own.
class ScriptClassInheritance {
public:
    // With a class table at 1 and a name at 2 that the table itself and its
    // own variables do not answer: pushes the member of that name of the
    // nearest base that has one (a static variable's value, read through its
    // getter), or nil. Returns 1.
    static int index(lua_State* L);

    // With a class table at 1, a name at 2 and a value at 3: when a base has
    // a variable of that name that can be set, sets it through that base's
    // setter and answers true; otherwise answers false and changes nothing.
    static bool assign(lua_State* L);
};
