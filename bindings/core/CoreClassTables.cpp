// The class tables of the core classes: objects, events, tweens, the
// scheduler, function handles, byte arrays, script vectors, math and geometry
// values, config files and XML. Their constants are the engine's own.
#include "bindings/core/CoreClassTables.h"

#include "core/QXByteArray.h"
#include "core/QXEvent.h"
#include "core/QXKeyboardEvent.h"
#include "core/QXMouseEvent.h"
#include "core/QXObjEvent.h"
#include "core/QXTouchEvent.h"
#include "core/QXTween.h"
#include "core/QXUIEvent.h"

namespace {

// In a constant row the string is the name scripts look up, while the value is read from the C++
// class. A changed engine value therefore reaches scripts with the next build, but a changed
// string breaks the scripts that use it, which is why even a spelling such as LOSTED has to stay
// as scripts know it.
const ScriptConstant kQXEventConstants[] = {
    {"ADDED", QXEvent::ADDED},
    {"ADDED_TO_STAGE", QXEvent::ADDED_TO_STAGE},
    {"ENTER_FRAME", QXEvent::ENTER_FRAME},
    {"REMOVED", QXEvent::REMOVED},
    {"REMOVED_FROM_STAGE", QXEvent::REMOVED_FROM_STAGE},
    {"TRIGGERED", QXEvent::TRIGGERED},
    {"RESIZE", QXEvent::RESIZE},
    {"MOVE", QXEvent::MOVE},
    {"FULLSCREEN", QXEvent::FULLSCREEN},
    {"LOSTED", QXEvent::LOSTED},
    {"COMPLETE", QXEvent::COMPLETE},
    {"CONTEXT3D_CREATE", QXEvent::CONTEXT3D_CREATE},
    {"ROOT_CREATED", QXEvent::ROOT_CREATED},
    {"TEXTURES_RESTORED", QXEvent::TEXTURES_RESTORED},
    {"IO_ERROR", QXEvent::IO_ERROR},
    {"SECURITY_ERROR", QXEvent::SECURITY_ERROR},
    {"PARSE_ERROR", QXEvent::PARSE_ERROR},
    {"FATAL_ERROR", QXEvent::FATAL_ERROR},
    {"CHANGE", QXEvent::CHANGE},
    {"CANCEL", QXEvent::CANCEL},
    {"MOUSE_SCROLL", QXEvent::MOUSE_SCROLL},
    {"OPEN", QXEvent::OPEN},
    {"CLOSE", QXEvent::CLOSE},
    {"SELECT", QXEvent::SELECT},
    {"ACTIVATE", QXEvent::ACTIVATE},
    {"DEACTIVATE", QXEvent::DEACTIVATE},
    {"CHAR", QXEvent::CHAR},
    {"CONNECT", QXEvent::CONNECT},
    {"SOCKET_DATA", QXEvent::SOCKET_DATA},
    {"VISIBLE", QXEvent::VISIBLE},
    {"PROGRESS", QXEvent::PROGRESS},
};
// The QXMouseEvent row names QXEvent as its base and has collector None, like the other event
// rows. An event record lives only for its dispatch and belongs to its producer, so Lua must not
// free it when the script value is collected.
const ScriptConstant kQXMouseEventConstants[] = {
    {"CLICK", QXMouseEvent::CLICK},
    {"DOUBLE_CLICK", QXMouseEvent::DOUBLE_CLICK},
    {"MOUSE_DOWN", QXMouseEvent::MOUSE_DOWN},
    {"MOUSE_UP", QXMouseEvent::MOUSE_UP},
    {"MOUSE_MOVE", QXMouseEvent::MOUSE_MOVE},
    {"MOUSE_OVER", QXMouseEvent::MOUSE_OVER},
    {"MOUSE_OUT", QXMouseEvent::MOUSE_OUT},
    {"MOUSE_WHEEL", QXMouseEvent::MOUSE_WHEEL},
    {"RIGHT_CLICK", QXMouseEvent::RIGHT_CLICK},
    {"RIGHT_DOWN", QXMouseEvent::RIGHT_DOWN},
    {"RIGHT_UP", QXMouseEvent::RIGHT_UP},
    {"MIDDLE_CLICK", QXMouseEvent::MIDDLE_CLICK},
    {"MIDDLE_DOWN", QXMouseEvent::MIDDLE_DOWN},
    {"MIDDLE_UP", QXMouseEvent::MIDDLE_UP},
};
// Among the rows with the Object collector, QXTween's is the one that also brings constants.
// Scripts can own a tween, whereas the event classes above and below have nothing to collect.
const ScriptConstant kQXTweenConstants[] = {
    {"TYPE_LINEAR", QXTween::TYPE_LINEAR},       {"TYPE_SPEEDUP", QXTween::TYPE_SPEEDUP},
    {"TYPE_SPEEDDOWN", QXTween::TYPE_SPEEDDOWN}, {"TYPE_SINE", QXTween::TYPE_SINE},
    {"TYPE_CHANGE", QXTween::TYPE_CHANGE},       {"TYPE_TARGET", QXTween::TYPE_TARGET},
};
// MOVE and CANCEL are also names in the QXEvent list, and QXEvent is the base of this class.
// Listing them here again, qualified with QXTouchEvent, gives the touch class its own entries
// instead of leaving scripts with the base's values.
const ScriptConstant kQXTouchEventConstants[] = {
    {"BEGIN", QXTouchEvent::BEGIN},   {"END", QXTouchEvent::END},   {"MOVE", QXTouchEvent::MOVE},
    {"CANCEL", QXTouchEvent::CANCEL}, {"BACK", QXTouchEvent::BACK}, {"MENU", QXTouchEvent::MENU},
};
// CHANGE is also a QXEvent name, and MOUSE_OVER and MOUSE_OUT are also QXMouseEvent names. The
// lists belong to separate classes, so the names do not collide, but nothing here makes the values
// equal: a script has to take the constant from the class whose event it listens for.
const ScriptConstant kQXUIEventConstants[] = {
    {"SCHEME_UPDATE", QXUIEvent::SCHEME_UPDATE},
    {"EXPAND", QXUIEvent::EXPAND},
    {"LINK_OVER", QXUIEvent::LINK_OVER},
    {"LINK_DOWN", QXUIEvent::LINK_DOWN},
    {"CHANGE", QXUIEvent::CHANGE},
    {"CHANGE_TXT", QXUIEvent::CHANGE_TXT},
    {"MOUSE_OVER", QXUIEvent::MOUSE_OVER},
    {"MOUSE_OUT", QXUIEvent::MOUSE_OUT},
    {"INPUT_ENTER", QXUIEvent::INPUT_ENTER},
};
// A further constant needs only a row here: the array length is deduced and the QXKeyboardEvent
// row passes the array as a whole.
const ScriptConstant kQXKeyboardEventConstants[] = {
    {"KEY_UP", QXKeyboardEvent::KEY_UP},
    {"KEY_DOWN", QXKeyboardEvent::KEY_DOWN},
    {"KEY_CODE", QXKeyboardEvent::KEY_CODE},
};
// The OBJ_ and ENT_ names share one class table, so the prefix is part of the name a script
// writes. The class row stands apart from the other event rows, after QXData, which works because
// its base QXEvent still comes earlier.
const ScriptConstant kQXObjEventConstants[] = {
    {"OBJ_ADD", QXObjEvent::OBJ_ADD},
    {"OBJ_REMOVE", QXObjEvent::OBJ_REMOVE},
    {"OBJ_UPDATE", QXObjEvent::OBJ_UPDATE},
    {"OBJ_DISPOSE", QXObjEvent::OBJ_DISPOSE},
    {"OBJ_INITED", QXObjEvent::OBJ_INITED},
    {"OBJ_LOADED", QXObjEvent::OBJ_LOADED},
    {"OBJ_PLAYOUT", QXObjEvent::OBJ_PLAYOUT},
    {"ENT_HITPOINT", QXObjEvent::ENT_HITPOINT},
    {"ENT_COMBOS", QXObjEvent::ENT_COMBOS},
    {"ENT_FRAMEEND", QXObjEvent::ENT_FRAMEEND},
    {"ENT_ACTIONEND", QXObjEvent::ENT_ACTIONEND},
    {"ENT_PATCH_IN", QXObjEvent::ENT_PATCH_IN},
    {"ENT_PATCH_OUT", QXObjEvent::ENT_PATCH_OUT},
    {"ENT_LOAD_ANIMSET", QXObjEvent::ENT_LOAD_ANIMSET},
    {"ENT_LOAD_MESH", QXObjEvent::ENT_LOAD_MESH},
};
// QXByteArray has no base class and a collector of its own kind, so its row cannot be modelled on
// the event rows.
const ScriptConstant kQXByteArrayConstants[] = {
    {"ENDIAN_BIG", QXByteArray::ENDIAN_BIG},
    {"ENDIAN_LITTLE", QXByteArray::ENDIAN_LITTLE},
};

// In the class order (bindings/ScriptClassOrder.cpp).
const ScriptClass kClasses[] = {
    {"QXObject", "QXObject", "", "", ScriptCollector::Object, {}},
    {"Type", "QXObject::Type", "", "QXObject", ScriptCollector::None, {}},
    {"QXAnimatable", "QXAnimatable", "QXObject", "", ScriptCollector::None, {}},
    {"QXEventDispatcher", "QXEventDispatcher", "QXAnimatable", "", ScriptCollector::None, {}},
    {"QXEvent", "QXEvent", "", "", ScriptCollector::None, kQXEventConstants},
    {"QXMouseEvent", "QXMouseEvent", "QXEvent", "", ScriptCollector::None, kQXMouseEventConstants},
    {"QXTween", "QXTween", "QXAnimatable", "", ScriptCollector::Object, kQXTweenConstants},
    {"QXTouchEvent", "QXTouchEvent", "QXEvent", "", ScriptCollector::None, kQXTouchEventConstants},
    {"QXUIEvent", "QXUIEvent", "QXEvent", "", ScriptCollector::None, kQXUIEventConstants},
    {"QXKeyboardEvent", "QXKeyboardEvent", "QXEvent", "", ScriptCollector::None, kQXKeyboardEventConstants},
    {"QXData", "QXData", "QXObject", "", ScriptCollector::Object, {}},
    {"QXObjEvent", "QXObjEvent", "QXEvent", "", ScriptCollector::None, kQXObjEventConstants},
    {"QXObjectVector", "QXObjectVector", "QXObject", "", ScriptCollector::Object, {}},
    {"QXFunction", "QXFunction", "", "", ScriptCollector::Function, {}},
    {"QXScheduler", "QXScheduler", "", "", ScriptCollector::None, {}},
    {"QXTypeVector", "QXTypeVector", "", "", ScriptCollector::PlainVector, {}},
    {"QXAxisBox", "QXAxisBox", "", "", ScriptCollector::Plain, {}},
    {"QXBoundBox", "QXBoundBox", "", "", ScriptCollector::Plain, {}},
    {"QXLine", "QXLine", "", "", ScriptCollector::Plain, {}},
    {"QXMath", "QXMath", "", "", ScriptCollector::None, {}},
    {"QXMatrix2D", "QXMatrix2D", "", "", ScriptCollector::Plain, {}},
    {"QXMatrix3D", "QXMatrix3D", "", "", ScriptCollector::Plain, {}},
    {"QXPoint", "QXPoint", "", "", ScriptCollector::Plain, {}},
    {"QXRay", "QXRay", "", "", ScriptCollector::Plain, {}},
    {"QXRectangle", "QXRectangle", "", "", ScriptCollector::Plain, {}},
    {"QXVector2", "QXVector2", "", "", ScriptCollector::Plain, {}},
    {"QXVector3", "QXVector3", "", "", ScriptCollector::Plain, {}},
    {"QXVector4", "QXVector4", "", "", ScriptCollector::Plain, {}},
    {"QXByteArray", "QXByteArray", "", "", ScriptCollector::ByteArray, kQXByteArrayConstants},
    {"QXColor", "QXColor", "", "", ScriptCollector::Plain, {}},
    {"QXConfigFile", "QXConfigFile", "", "", ScriptCollector::None, {}},
    {"QXPointVector", "QXPointVector", "", "", ScriptCollector::PlainVector, {}},
    {"QXStringVector", "QXStringVector", "", "", ScriptCollector::StringVector, {}},
    {"QXTweenProp", "QXTweenProp", "", "", ScriptCollector::TweenProp, {}},
    {"Prop", "QXTweenProp::Prop", "", "QXTweenProp", ScriptCollector::None, {}},
    {"QXUtils", "QXUtils", "", "", ScriptCollector::None, {}},
    {"QXXML", "QXXML", "", "", ScriptCollector::Virtual, {}},
};

}  // namespace

// A row gives script name, C++ name, base, enclosing class, collector and constants. Prop, for
// example, is QXTweenProp::Prop, has no base and sits inside QXTweenProp. A base or enclosing
// class stands above the rows that name it, so a new row goes below both.
ScriptClassGroup coreClassTables()
{
    // The rows have static storage, so they outlive whatever group is returned here.
    return ScriptClassGroup(kClasses);
}

// Has to run before the member packages: tolua_core_function_open, for one, opens the QXFunction
// table by name without creating it, and would have nothing to add its functions to.
int tolua_core_class_tables_open(lua_State* L)
{
    enterScriptClasses(L, coreClassTables());
    // Tells Lua that the call has one result, the value on top of the stack.
    return 1;
}
