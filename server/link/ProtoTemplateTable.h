#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

struct lua_State;
struct RecvMsg;
struct SendPacket;

// Message templates of one server state: per message id, the fields of the
// message in wire order with their kinds, so script tables are packed into
// send packets and received messages unpacked into tables. Names are held
// as registry references of that state.
class ProtoTemplateTable {
public:
    enum class Kind { NONE, CHAR, SHORT, INT, DOUBLE };
    struct Field {
        int count = 0;
        int nestedId = 0;
        int nameRef = -1;
        int lengthNameRef = -1;
        Kind kind = Kind::NONE;
    };
    static constexpr int kFirstNestedId = 20000;
    // An array carries at most this many elements: its count goes on the
    // wire as 16 bits.
    static constexpr int kMaxArrayElements = 0xFFFF;
    // Array elements one message may visit in all. A payload holds 40960
    // bytes, so a message that writes something for each element stops far
    // below this; elements that write nothing (records without fields, or
    // values that no longer fit) would otherwise keep the server thread
    // busy with arrays nested in arrays.
    static constexpr int kMaxElementVisits = 1 << 18;
    // Ids beyond this are refused, so a script cannot make the list huge.
    static constexpr int kMaxTemplateId = 65535;
    // Records nested in records below a message template, at most; real
    // templates stay within a few levels.
    static constexpr int kMaxNestingDepth = 32;
    // Fields of one definition in all, its nested records' included.
    static constexpr int kMaxDefinitionFields = 1 << 16;
    // The last id a nested record can take (the counter is 16 bits wide).
    static constexpr int kLastNestedId = 32767;

    explicit ProtoTemplateTable(FILE* out) : mOut(out) {}

    // Builds template id from the definition table on top of the stack, once.
    void define(int id, lua_State* L);
    // Packs the table on top of the stack into the packet.
    void encode(SendPacket& packet, int id, lua_State* L);
    // Unpacks the message into the table on top of the stack; false when an
    // array count is above the template's.
    bool decode(RecvMsg& message, int id, lua_State* L);

    bool defined(int id) const;

private:
    // What a walk of a definition finds before anything is built.
    enum class Shape { BUILDS, MEETS_ITSELF, TOO_DEEP, TOO_LARGE };
    // Plain data: a script error may leave the walk by a long jump.
    struct Walk {
        const void* path[kMaxNestingDepth + 1];
        int depth = 0;
        int fields = 0;
        int nested = 0;
    };
    // Walks the definition at index definition as defineFields would build
    // it, down to where the build would stop (stops is then set), counting
    // its fields and nested records. Anything but BUILDS: it meets a table
    // already on its path, nests deeper than kMaxNestingDepth or has more
    // than kMaxDefinitionFields fields.
    Shape walkDefinition(lua_State* L, int definition, Walk& walk, bool& stops) const;
    // The first nested record id after `after` that is neither self nor a
    // defined template; past kLastNestedId when none is left.
    int nextNestedId(int after, int self) const;
    // False when the definition stopped early.
    bool defineFields(int id, lua_State* L, int definition);
    // budget: element visits left for the message; at 0 the rest is left out.
    void encodeTable(SendPacket& packet, int id, lua_State* L, int table, int& budget);
    bool decodeTable(RecvMsg& message, int id, lua_State* L, int table);
    void writeValue(SendPacket& packet, Kind kind, lua_State* L, int index);
    static void writeText(SendPacket& packet, const char* text, size_t length);
    static int readValue(RecvMsg& message, Kind kind);

    FILE* mOut;
    std::vector<std::vector<Field>> mTemplates;
    int mNestedCounter = kFirstNestedId;
};
