/*
 * Converts between script tables and little-endian message bytes, following field lists that
 * scripts define once per message id. A definition is first walked without side effects and only
 * then built; each record nested in it becomes a template of its own, reached through the field's
 * nestedId. Encoding and decoding both recurse along those ids and keep the script stack level for
 * each field. Script errors leave by a long jump, so code that calls into Lua holds no C++ object
 * that needs destroying.
 */
#include "server/link/ProtoTemplateTable.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "server/link/RecvMsg.h"
#include "server/link/SendPacket.h"

namespace {

// Bytes a value takes on the wire; 0 for NONE, which readValue takes as nothing to read.
int widthOf(ProtoTemplateTable::Kind kind)
{
    switch (kind) {
    case ProtoTemplateTable::Kind::CHAR:
        return 1;
    case ProtoTemplateTable::Kind::SHORT:
        return 2;
    case ProtoTemplateTable::Kind::INT:
        return 4;
    case ProtoTemplateTable::Kind::DOUBLE:
        return 8;
    default:
        return 0;
    }
}

// The integer part of a number, kept within 32 bits (script numbers
// converted to integers saturate).
int32_t toInt32(lua_Number value)
{
    // Only NaN differs from itself; it has to be caught before the cast, which is undefined for
    // it.
    if (!(value == value))
        return 0;
    if (value >= 2147483647.0)
        return 2147483647;
    if (value <= -2147483648.0)
        return -2147483647 - 1;
    // The cast drops the fraction toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<int32_t>(value);
}

// Writes the low width bytes, lowest first, whatever the host's byte order. Higher bits are
// dropped: 70000 in 2 bytes goes out as 4464.
void putLittle(uint8_t* out, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        out[i] = static_cast<uint8_t>(value >> (8 * i));
}

[[noreturn]] void notTable(lua_State* L)
{
    // luaL_error does not return; the abort after it only keeps the noreturn promise visible to
    // the compiler.
    luaL_error(L, "not table");
    std::abort();
}

}  // namespace

bool ProtoTemplateTable::defined(int id) const
{
    // An empty list counts as undefined, so the ids that defineFields passes over when it
    // lengthens mTemplates can still be defined later.
    return id >= 0 && id < static_cast<int>(mTemplates.size()) && !mTemplates[static_cast<size_t>(id)].empty();
}

void ProtoTemplateTable::define(int id, lua_State* L)
{
    if (id < 0 || id > kMaxTemplateId || !lua_istable(L, -1) || defined(id))
        return;
    // A definition that contains itself would nest without end, and one
    // that is too deep or too large would take nested ids and memory before
    // failing: such definitions are refused before anything is built, so
    // they leave no template, take no nested id and keep nothing.
    Walk walk;
    bool stops = false;
    const Shape shape = walkDefinition(L, lua_gettop(L), walk, stops);
    if (shape == Shape::BUILDS) {
        // Rehearses the ids the build will take, without moving mNestedCounter. The id itself is
        // passed as self because it is not defined yet: with the counter at 20000, id 20001 and
        // two nested records, they would get 20002 and 20003.
        int last = mNestedCounter;
        for (int k = 0; k < walk.nested && last <= kLastNestedId; ++k)
            last = nextNestedId(last, id);
        if (last > kLastNestedId) {
            std::fprintf(mOut, "message template %d: no nested record ids left\n", id);
            return;
        }
    }
    if (shape != Shape::BUILDS) {
        const char* reason = shape == Shape::MEETS_ITSELF ? "contains itself"
                             : shape == Shape::TOO_DEEP   ? "nesting too deep"
                                                          : "too large";
        std::fprintf(mOut, "message template %d %s\n", id, reason);
        return;
    }
    defineFields(id, L, lua_gettop(L));
}

ProtoTemplateTable::Shape ProtoTemplateTable::walkDefinition(lua_State* L, int definition, Walk& walk,
                                                             bool& stops) const
{
    // Tables are recognised by address, and only against the path from the message down to here.
    // The same table used by two sibling fields is therefore accepted, while one that reaches
    // itself again is not.
    const void* self = lua_topointer(L, definition);
    if (std::find(walk.path, walk.path + walk.depth, self) != walk.path + walk.depth)
        return Shape::MEETS_ITSELF;
    // The message template itself is the first entry of the path.
    if (walk.depth > kMaxNestingDepth || !lua_checkstack(L, 4))
        return Shape::TOO_DEEP;
    const int n = static_cast<int>(lua_objlen(L, definition));
    if (n <= 0)
        return Shape::BUILDS;
    // Compares with what is left of the limit instead of adding first, so a huge n cannot overflow
    // the sum.
    if (n > kMaxDefinitionFields - walk.fields)
        return Shape::TOO_LARGE;
    walk.fields += n;
    // The depth check above lets depth be at most kMaxNestingDepth here, which is the last index
    // of path.
    walk.path[walk.depth++] = self;
    Shape shape = Shape::BUILDS;
    for (int k = 1; k <= n && shape == Shape::BUILDS && !stops; ++k) {
        lua_rawgeti(L, definition, k);
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry)) {
            // defineFields ends at such an entry too, so whatever follows it needs no ids and is
            // not counted.
            stops = true;
        } else {
            lua_rawgeti(L, entry, 2);
            const int type = lua_type(L, -1);
            if (type == LUA_TTABLE) {
                // Counted before going down, as the build takes a record's id before it looks at
                // the record's fields; even an empty record uses one.
                ++walk.nested;
                shape = walkDefinition(L, lua_gettop(L), walk, stops);
            } else if (type == LUA_TSTRING || type == LUA_TNUMBER) {
                // A number turns into text in place, which is harmless on this stack copy; its
                // text matches no kind, so the walk stops there.
                const char* text = lua_tostring(L, -1);
                stops = std::strcmp(text, "INT") != 0 && std::strcmp(text, "SHORT") != 0 &&
                        std::strcmp(text, "CHAR") != 0 && std::strcmp(text, "DOUBLE") != 0;
            } else {
                stops = true;
            }
        }
        // Drops the entry and anything left above it, whichever branch was taken.
        lua_settop(L, entry - 1);
    }
    --walk.depth;
    return shape;
}

int ProtoTemplateTable::nextNestedId(int after, int self) const
{
    // Message templates may use ids of the nested range too: a record never
    // takes one of those (nor the id being defined), or it would carry that
    // template's fields, or its own, in place of its own.
    int id = after + 1;
    // Returns kLastNestedId + 1 when the range is used up, which define checks for.
    while (id <= kLastNestedId && (id == self || defined(id)))
        ++id;
    return id;
}

// Fills the list of id field by field, calling itself for nested records. After an early stop the
// fields already stored remain, and the others keep nameRef -1, by which encodeTable and
// decodeTable skip them.
bool ProtoTemplateTable::defineFields(int id, lua_State* L, int definition)
{
    // No C++ object with a destructor lives across a call that may raise a
    // script error here: those leave by a long jump.
    if (id >= static_cast<int>(mTemplates.size()))
        mTemplates.resize(static_cast<size_t>(id) + 1);
    if (!mTemplates[static_cast<size_t>(id)].empty())
        return true;
    const int n = static_cast<int>(lua_objlen(L, definition));
    if (n <= 0)
        return true;
    // Sized before the loop so that id already counts as defined when nested records look for free
    // ids.
    mTemplates[static_cast<size_t>(id)].resize(static_cast<size_t>(n));
    luaL_checkstack(L, 8, "message template nesting too deep");
    for (int k = 1; k <= n; ++k) {
        lua_rawgeti(L, definition, k);
        const int entry = lua_gettop(L);
        if (!lua_istable(L, entry)) {
            lua_pop(L, 1);
            std::fprintf(mOut, "not string and not table\n");
            return false;
        }
        lua_rawgeti(L, entry, 1);
        if (!lua_isstring(L, -1))
            luaL_typerror(L, -1, "string");
        size_t nameLength = 0;
        lua_tolstring(L, -1, &nameLength);  // a number becomes its text in place
        const int name = lua_gettop(L);
        Field field;

        bool stop = false;
        lua_rawgeti(L, entry, 2);
        if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
            const char* type = lua_tostring(L, -1);
            if (std::strcmp(type, "INT") == 0)
                field.kind = Kind::INT;
            else if (std::strcmp(type, "SHORT") == 0)
                field.kind = Kind::SHORT;
            else if (std::strcmp(type, "CHAR") == 0)
                field.kind = Kind::CHAR;
            else if (std::strcmp(type, "DOUBLE") == 0)
                field.kind = Kind::DOUBLE;
            else {
                std::fprintf(mOut, "is string but not int and not short and not char and not double\n");
                stop = true;
            }
        } else if (lua_istable(L, -1)) {
            // The template being built already has its fields' list, so it
            // counts as defined here.
            mNestedCounter = nextNestedId(mNestedCounter, -1);
            field.nestedId = mNestedCounter;
            // A nested record that stops early stops the enclosing definition as well.
            stop = !defineFields(field.nestedId, L, lua_gettop(L));
        } else {
            std::fprintf(mOut, "not string and not table\n");
            stop = true;
        }
        lua_pop(L, 1);
        if (stop) {
            lua_settop(L, entry - 1);
            return false;
        }

        lua_rawgeti(L, entry, 3);
        field.count = toInt32(luaL_checknumber(L, -1));
        lua_pop(L, 1);
        // A count above 1 makes the field an array, whose length the script keeps under a second
        // name: "item" goes with "itemLen". A count of 1 or less means a single value.
        if (field.count > 1) {
            if (nameLength > 59) {
                lua_settop(L, entry - 1);
                return false;
            }
            lua_pushvalue(L, name);
            lua_pushliteral(L, "Len");
            lua_concat(L, 2);
            field.lengthNameRef = luaL_ref(L, LUA_REGISTRYINDEX);
        }
        lua_pushvalue(L, name);
        // The registry reference keeps the name string from being collected, and luaL_ref pops the
        // copy pushed for it.
        field.nameRef = luaL_ref(L, LUA_REGISTRYINDEX);
        // Looked up afresh because building a nested record may have resized mTemplates and moved
        // its lists. The field is stored only once complete.
        mTemplates[static_cast<size_t>(id)][static_cast<size_t>(k - 1)] = field;
        lua_settop(L, entry - 1);
    }
    return true;
}

// Two length bytes, then the text without a terminator: "abc" becomes 03 00 61 62 63. Text that
// does not fit is left out whole, never cut.
void ProtoTemplateTable::writeText(SendPacket& packet, const char* text, size_t length)
{
    if (length > 0xFFFF || packet.length + 2 + static_cast<int64_t>(length) > SendPacket::kPayloadCapacity)
        return;
    putLittle(packet.payload + packet.length, static_cast<uint32_t>(length), 2);
    std::memcpy(packet.payload + packet.length + 2, text, length);
    packet.length += 2 + static_cast<int>(length);
}

void ProtoTemplateTable::writeValue(SendPacket& packet, Kind kind, lua_State* L, int index)
{
    // Checked before the room test, so a value that is not a number raises a script error even
    // when the packet is full.
    const lua_Number value = luaL_checknumber(L, index);
    const int width = widthOf(kind);
    if (packet.length + width > SendPacket::kPayloadCapacity)
        return;
    uint8_t* out = packet.payload + packet.length;
    if (kind == Kind::DOUBLE) {
        // The bits are copied out as a 64-bit integer, since putLittle handles only 32 bits and
        // toInt32 would lose the fraction.
        const double wide = value;
        uint64_t bits = 0;
        std::memcpy(&bits, &wide, sizeof bits);
        for (int i = 0; i < 8; ++i)
            out[i] = static_cast<uint8_t>(bits >> (8 * i));
    } else {
        putLittle(out, static_cast<uint32_t>(toInt32(value)), width);
    }
    packet.length += width;
}

void ProtoTemplateTable::encode(SendPacket& packet, int id, lua_State* L)
{
    // One budget is shared by reference through the whole recursion, so nested arrays draw on the
    // same allowance instead of multiplying it.
    int budget = kMaxElementVisits;
    encodeTable(packet, id, L, lua_gettop(L), budget);
}

void ProtoTemplateTable::encodeTable(SendPacket& packet, int id, lua_State* L, int table, int& budget)
{
    if (!defined(id) || budget <= 0)
        return;
    luaL_checkstack(L, 8, "message nesting too deep");
    // Templates are not defined while a message is packed, so the list stays put.
    const std::vector<Field>& fields = mTemplates[static_cast<size_t>(id)];
    for (const Field& field : fields) {
        if (!lua_istable(L, table))
            notTable(L);
        if (field.nameRef < 0)
            continue;
        lua_rawgeti(L, LUA_REGISTRYINDEX, field.nameRef);
        // Raw access: metamethods of the script's table do not run while a message is packed.
        lua_rawget(L, table);
        const int value = lua_gettop(L);
        if (field.count < 2) {
            if (field.kind != Kind::NONE)
                writeValue(packet, field.kind, L, value);
            else if (field.nestedId)
                encodeTable(packet, field.nestedId, L, value, budget);
            lua_pop(L, 1);
            continue;
        }
        lua_rawgeti(L, LUA_REGISTRYINDEX, field.lengthNameRef);
        lua_rawget(L, table);
        // The length entry is required for each array field, even when the value turns out to be
        // text: without a number there, a script error is raised.
        const int n = toInt32(luaL_checknumber(L, -1));
        lua_pop(L, 1);
        // Text given for a CHAR array goes out with its own byte length; the script's length entry
        // is not used for it.
        if (field.kind == Kind::CHAR && (lua_type(L, value) == LUA_TSTRING || lua_type(L, value) == LUA_TNUMBER)) {
            size_t length = 0;
            const char* text = lua_tolstring(L, value, &length);
            writeText(packet, text, length);
            lua_pop(L, 1);
            continue;
        }
        // No more elements than the template allows and the 16-bit count
        // can say; the count written is the number of elements that follow.
        const int carried = std::max(0, std::min({n, field.count, kMaxArrayElements}));
        if (packet.length + 2 <= SendPacket::kPayloadCapacity) {
            putLittle(packet.payload + packet.length, static_cast<uint32_t>(carried), 2);
            packet.length += 2;
        }
        if (carried > 0 && !lua_istable(L, value))
            notTable(L);
        for (int j = 1; j <= carried && budget > 0; ++j) {
            --budget;
            lua_rawgeti(L, value, j);
            if (field.kind != Kind::NONE)
                writeValue(packet, field.kind, L, lua_gettop(L));
            else if (field.nestedId)
                encodeTable(packet, field.nestedId, L, lua_gettop(L), budget);
            lua_pop(L, 1);
            // Nothing more fits: the rest would be left out anyway.
            if (packet.length >= SendPacket::kPayloadCapacity)
                break;
        }
        lua_pop(L, 1);
        // The value is popped before this return, so the callers above find the stack as they left
        // it and stop in turn.
        if (budget <= 0)
            return;
    }
}

int ProtoTemplateTable::readValue(RecvMsg& message, Kind kind)
{
    const int width = widthOf(kind);
    // A value that would run past the end reads as 0 and leaves readPos alone, so a message cut
    // short gives zeros for what is missing.
    if (width == 0 || width == 8 || message.readPos < 0 || message.length < 0 || message.length > RecvMsg::kCapacity ||
        message.readPos + width > message.length)
        return 0;
    const uint8_t* in = message.data + message.readPos;
    message.readPos += width;
    // Values are signed: the byte 0xFF reads as -1, and so does the pair FF FF as a SHORT.
    if (kind == Kind::CHAR)
        return static_cast<int8_t>(in[0]);
    if (kind == Kind::SHORT)
        return static_cast<int16_t>(in[0] | (in[1] << 8));
    return static_cast<int32_t>(static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) |
                                (static_cast<uint32_t>(in[2]) << 16) | (static_cast<uint32_t>(in[3]) << 24));
}

bool ProtoTemplateTable::decode(RecvMsg& message, int id, lua_State* L)
{
    return decodeTable(message, id, L, lua_gettop(L));
}

bool ProtoTemplateTable::decodeTable(RecvMsg& message, int id, lua_State* L, int table)
{
    // A record without fields takes no bytes and leaves its table untouched.
    if (!defined(id))
        return true;
    luaL_checkstack(L, 8, "message nesting too deep");
    const std::vector<Field>& fields = mTemplates[static_cast<size_t>(id)];
    for (const Field& field : fields) {
        if (field.nameRef < 0)
            continue;
        if (!lua_istable(L, table))
            notTable(L);
        // DOUBLE has no reader: such a field takes no bytes, like a record
        // without fields.
        const bool hasReader = field.kind == Kind::CHAR || field.kind == Kind::SHORT || field.kind == Kind::INT;
        if (field.count < 2) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, field.nameRef);
            if (hasReader) {
                lua_pushinteger(L, readValue(message, field.kind));
                lua_rawset(L, table);
            } else {
                // Nested records are decoded into the table the script already has under this
                // name; none is created here, so the receiving table must come with its nested
                // tables in place.
                lua_rawget(L, table);
                if (field.nestedId)
                    decodeTable(message, field.nestedId, L, lua_gettop(L));
                lua_pop(L, 1);
            }
            continue;
        }
        const int n = readValue(message, Kind::SHORT);
        // Refused before anything of this array is stored; fields decoded earlier keep their new
        // values.
        if (n > field.count)
            return false;
        lua_rawgeti(L, LUA_REGISTRYINDEX, field.lengthNameRef);
        lua_pushinteger(L, n);
        lua_rawset(L, table);
        lua_rawgeti(L, LUA_REGISTRYINDEX, field.nameRef);
        lua_rawget(L, table);
        const int list = lua_gettop(L);
        if (n > 0 && !lua_istable(L, list))
            notTable(L);
        for (int j = 1; j <= n; ++j) {
            if (hasReader) {
                lua_pushinteger(L, readValue(message, field.kind));
                // Written over the existing list, which is not cleared: entries past n stay from
                // before, and only the length entry tells how many are new. A CHAR array arrives
                // as numbers, not as text.
                lua_rawseti(L, list, j);
            } else if (field.nestedId) {
                // Each element has to be a table in the list beforehand when the nested template
                // has fields; otherwise decodeTable raises the "not table" error.
                lua_rawgeti(L, list, j);
                decodeTable(message, field.nestedId, L, lua_gettop(L));
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    return true;
}
