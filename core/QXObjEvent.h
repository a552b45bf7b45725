/*
 * Event codes 200 to 214, clear of the 103 to 116 that QXMouseEvent uses, so one integer can tell
 * the two sets apart. A code added here needs an unused number.
 */
#pragma once

// Codes of events raised by 3D objects; carried by plain QXEvent records.
struct QXObjEvent {
    static constexpr int OBJ_ADD = 200;
    static constexpr int OBJ_REMOVE = 201;
    static constexpr int OBJ_UPDATE = 202;
    static constexpr int OBJ_DISPOSE = 203;
    static constexpr int OBJ_INITED = 204;
    static constexpr int OBJ_LOADED = 205;
    static constexpr int OBJ_PLAYOUT = 206;
    static constexpr int ENT_HITPOINT = 207;
    static constexpr int ENT_COMBOS = 208;
    static constexpr int ENT_FRAMEEND = 209;
    static constexpr int ENT_ACTIONEND = 210;
    static constexpr int ENT_PATCH_IN = 211;
    static constexpr int ENT_PATCH_OUT = 212;
    static constexpr int ENT_LOAD_ANIMSET = 213;
    static constexpr int ENT_LOAD_MESH = 214;
};
