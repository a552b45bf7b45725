#pragma once

#include "bindings/ScriptClasses.h"

struct lua_State;

// Collectors run when the garbage collector frees the userdata of an object
// the script owns (made by new_local or the call form). Each takes the object
// out of the userdata at index 1; a cleared userdata (the object was deleted
// explicitly) frees nothing.
int collectObject(lua_State* L);
int collectPlain(lua_State* L);
int collectFunction(lua_State* L);
int collectByteArray(lua_State* L);
int collectTweenProp(lua_State* L);
int collectStringVector(lua_State* L);
int collectTypeVector(lua_State* L);
int collectPointVector(lua_State* L);
int collectXML(lua_State* L);

// The collector of a class, or null when the class has none or its engine
// class does not exist yet.
using ScriptCollectorFunction = int (*)(lua_State*);
ScriptCollectorFunction scriptCollectorFor(const ScriptClass& cls);
// The collector of the Keyframe kind: the particles area, which owns the
// records' class, hands it in before its class tables are entered.
void setKeyframeCollector(ScriptCollectorFunction collector);
// The collectors of story nodes (the Virtual kind's other class) and story
// events: the world area, which owns the records' classes, hands them in
// before its class tables are entered.
void setStoryCollectors(ScriptCollectorFunction node, ScriptCollectorFunction event);
