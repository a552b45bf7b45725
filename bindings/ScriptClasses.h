#pragma once

#include <vector>

struct lua_State;

// How the script side frees an object it owns when its userdata is collected.
enum class ScriptCollector {
    None,
    Object,        // virtual deleting destructor of an engine object
    Plain,         // value types: storage only, no destructor work
    PlainVector,   // vectors of plain records
    TweenProp,     // tween property lists
    Function,      // function handles
    Virtual,       // roots of their own virtual hierarchy (XML cursors, story nodes)
    StringVector,
    StoryEvent,
    ByteArray,
};

struct ScriptConstant {
    const char* name;
    double value;
};

struct ScriptClass {
    const char* scriptName;
    const char* typeName;
    const char* baseName;   // "" for a root
    const char* outerName;  // "" unless nested inside another class table
    ScriptCollector collector;
    const ScriptConstant* constants;
    int constantCount;
};

// Every class of the script API, bases before the classes derived from them.
const std::vector<ScriptClass>& scriptClasses();

// Enters every class table with its base, collector and constants into the
// current module (the global table). Members come from the binding packages.
void registerScriptClasses(lua_State* L);
