#pragma once

#include <cstddef>

struct lua_State;

// How the script side frees an object it owns when its userdata is collected.
enum class ScriptCollector {
    None,
    Object,       // virtual deleting destructor of an engine object
    Plain,        // value types: storage only, no destructor work
    PlainVector,  // vectors of plain records
    TweenProp,    // tween property lists
    Function,     // function handles
    Virtual,      // roots of their own virtual hierarchy (XML cursors, story nodes)
    StringVector,
    StoryEvent,
    ByteArray,
    Keyframe,  // particle keyframe records: the function the particles area hands in
};

struct ScriptConstant {
    const char* name;
    double value;
};

// The constants of one class table: a view of an array.
struct ScriptConstants {
    constexpr ScriptConstants() = default;
    template <std::size_t N>
    constexpr ScriptConstants(const ScriptConstant (&items)[N]) : first(items), count(static_cast<int>(N))
    {
    }

    const ScriptConstant* begin() const { return first; }
    const ScriptConstant* end() const { return first + count; }

    const ScriptConstant* first = nullptr;
    int count = 0;
};

struct ScriptClass {
    const char* scriptName;
    const char* typeName;
    const char* baseName;   // "" for a root
    const char* outerName;  // "" unless nested inside another class table
    ScriptCollector collector;
    ScriptConstants constants;
};

// The classes one area of the script API enters: a view of an array.
struct ScriptClassGroup {
    template <std::size_t N>
    constexpr ScriptClassGroup(const ScriptClass (&items)[N]) : first(items), count(static_cast<int>(N))
    {
    }

    const ScriptClass* begin() const { return first; }
    const ScriptClass* end() const { return first + count; }
    // The class of that type name, or null when it is not one of the group's.
    const ScriptClass* find(const char* typeName) const;

    const ScriptClass* first;
    int count;
};

// Enters the class tables of a group into the global table, each with its
// base, collector and constants, in the one class order (ScriptClassOrder.h).
// Members come from the area's packages, opened after it. Every class of the
// group must be in the order, after every class entered before it, and find
// its base entered; otherwise the composition is wrong and std::logic_error
// names the class.
void enterScriptClasses(lua_State* L, ScriptClassGroup group);

// The number of class tables entered into L so far.
int enteredScriptClassCount(lua_State* L);
