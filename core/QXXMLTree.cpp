#include "core/QXXMLTree.h"

#include "core/QXByteArray.h"
#include "core/QXXMLNodePool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

namespace {

// The tag states a byte can change anything in (one bit per state): runs
// of other bytes are skipped without looking at them twice.
enum TagState : uint8_t {
    NAME = 1,          // reading an element name
    IN_TAG = 2,        // inside a start tag, between attributes
    AFTER_EQUALS = 4,  // waiting for the opening quote of a value
};

struct TagStops {
    uint8_t states[256] = {};

    constexpr TagStops()
    {
        mark('<', NAME | IN_TAG | AFTER_EQUALS);
        mark('?', NAME | IN_TAG | AFTER_EQUALS);
        mark('/', NAME | IN_TAG | AFTER_EQUALS);
        mark(' ', NAME | IN_TAG);
        mark('>', NAME | IN_TAG);
        mark('=', IN_TAG);
        mark('"', AFTER_EQUALS);
    }
    constexpr void mark(char ch, int states_) { states[static_cast<uint8_t>(ch)] = static_cast<uint8_t>(states_); }
};

constexpr TagStops kTagStops;

// memchr, but the short runs of saved files (indentation, numbers, names)
// are looked through in place rather than with a call each.
inline const char* findByte(const char* text, char ch, size_t size)
{
    const size_t inPlace = size < 16 ? size : 16;
    for (size_t i = 0; i < inPlace; ++i) {
        if (text[i] == ch)
            return text + i;
    }
    return size > inPlace ? static_cast<const char*>(std::memchr(text + inPlace, ch, size - inPlace)) : nullptr;
}

// The first byte at or after i that matters in the tag state, or size.
inline size_t skipInTag(const char* data, size_t i, size_t size, TagState state)
{
    while (i < size && !(kTagStops.states[static_cast<uint8_t>(data[i])] & state))
        ++i;
    return i;
}

// Byte order of names, in line: they are a few bytes long.
inline bool nameLess(std::string_view a, std::string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]);
    }
    return a.size() < b.size();
}

// The writer puts a line break and indentation before every child; that
// layout is not part of the parent's text. Entities hold none of these
// bytes, so the layout is cut from the raw text before unescaping.
size_t withoutChildIndent(const char* text, size_t size)
{
    size_t end = size;
    while (end > 0 && text[end - 1] == ' ')
        --end;
    if (end == 0 || text[end - 1] != '\n')
        return size;
    --end;
    if (end > 0 && text[end - 1] == '\r')
        --end;
    return end;
}

using Node = QXXMLTree::Node;

// The records docs/LIMITS.md counts per element and attribute.
static_assert(sizeof(Node) <= 80, "an element's record");
static_assert(sizeof(Node::Attribute) <= 32, "an attribute's record");

template <class Attribute>
Attribute* attributeAtOrAfter(Attribute* begin, Attribute* end, std::string_view key)
{
    return std::lower_bound(begin, end, key,
                            [](const Attribute& a, std::string_view k) { return nameLess(a.name(), k); });
}

// One attribute of the start tag being read, as offsets into the text (a
// loaded text is below 4 GB); the attributes are made once the tag is done.
struct PendingAttribute {
    uint32_t nameStart;
    uint32_t nameLength;
    uint32_t valueStart;
    uint32_t valueLength;
};

}  // namespace

size_t QXXMLTree::Node::Children::size() const
{
    size_t count = 0;
    for (Node* child = mFirst; child; child = child->mNext)
        ++count;
    return count;
}

void QXXMLTree::Node::appendLoaded(Node* child)
{
    child->mParent = this;
    if (mLast)
        mLast->mNext = child;
    else
        mFirst = child;
    mLast = child;
}

int QXXMLTree::Node::depth() const
{
    int levels = 1;
    for (const Node* up = mParent; up; up = up->mParent)
        ++levels;
    return levels;
}

QXXMLTree::Node* QXXMLTree::appendChild(Node* node, std::string_view childName)
{
    // Every way of adding an element comes through here (the loader keeps
    // the same bounds on its own), so no tree is ever deeper or larger than
    // a file may be.
    if (node->depth() >= kMaxDepth || nodePool().elements() >= kMaxElements)
        return nullptr;
    uint32_t room = 0;
    const std::string_view name = store(childName, nullptr, room);
    Node* child = nodePool().make();
    child->mName = name.data();
    child->mNameSize = static_cast<uint32_t>(name.size());
    node->appendLoaded(child);
    return child;
}

std::string_view QXXMLTree::store(std::string_view bytes, const char* old, uint32_t& room)
{
    if (old && bytes.size() <= room) {
        // The room is this value's own: a loaded value's bytes in the
        // document's copy or a block given to it earlier.
        char* at = const_cast<char*>(old);
        std::memmove(at, bytes.data(), bytes.size());
        return std::string_view(at, bytes.size());
    }
    if (bytes.size() >= UINT32_MAX / 2)
        throw std::bad_alloc();
    // Growing values get twice their room, so a value set over and over
    // takes a bounded amount of the pool.
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    const uint32_t grown = room > size / 2 ? room * 2 : size;
    char* at = nodePool().allocateText(grown);
    if (!bytes.empty())
        std::memcpy(at, bytes.data(), bytes.size());
    room = grown;
    return std::string_view(at, bytes.size());
}

void QXXMLTree::setNodeText(Node* node, std::string_view text)
{
    const std::string_view stored = store(text, node->mText, node->mTextRoom);
    node->mText = const_cast<char*>(stored.data());
    node->mTextSize = static_cast<uint32_t>(stored.size());
}

void QXXMLTree::setText(std::string_view text)
{
    if (Node* node = live())
        setNodeText(node, text);
}

uint32_t QXXMLTree::elementCount() const
{
    const QXXMLTree* holder = mDocument ? mDocument.get() : this;
    return holder && holder->mOwned ? holder->mOwned->elements() : 0;
}

uint32_t QXXMLTree::attributeCount() const
{
    const QXXMLTree* holder = mDocument ? mDocument.get() : this;
    return holder && holder->mOwned ? holder->mOwned->attributes() : 0;
}

static_assert(QXXMLTree::kMaxDepth == 1024 && QXXMLTree::kMaxElements == 1048576 &&
                  QXXMLTree::kMaxAttributes == 2097152,
              "the refusal texts name the bounds");

const char* QXXMLTree::childRefusal() const
{
    const Node* node = live();
    if (!node)
        return nullptr;
    if (node->depth() >= kMaxDepth)
        return "the element is at the deepest level a document may have (1024)";
    if (elementCount() >= kMaxElements)
        return "the document holds the most elements it may (1048576)";
    return nullptr;
}

const char* QXXMLTree::attributeRefusal(std::string_view name) const
{
    const Node* node = live();
    if (!node || node->findAttribute(name) || attributeCount() < kMaxAttributes)
        return nullptr;
    return "the document holds the most attributes it may (2097152)";
}

QXXMLTree::Node::Attribute* QXXMLTree::Node::insertAttribute(QXXMLNodePool& pool, Attribute* at, std::string_view key)
{
    const size_t before = static_cast<size_t>(at - mAttributes);
    if (mAttributeCount == mAttributeRoom) {
        const uint32_t room = mAttributeRoom ? mAttributeRoom * 2 : 4;
        auto* grown = pool.allocateArray<Attribute>(room);
        if (mAttributeCount > 0)
            std::memcpy(static_cast<void*>(grown), mAttributes, mAttributeCount * sizeof(Attribute));
        mAttributes = grown;
        mAttributeRoom = room;
    }
    Attribute* slot = mAttributes + before;
    if (before < mAttributeCount)
        std::memmove(static_cast<void*>(slot + 1), slot, (mAttributeCount - before) * sizeof(Attribute));
    ++mAttributeCount;
    return new (slot) Attribute(key, std::string_view(), 0);
}

const QXXMLTree::Node::Attribute* QXXMLTree::Node::findAttribute(std::string_view key) const
{
    const Attribute* begin = mAttributes;
    const Attribute* end = begin + mAttributeCount;
    const Attribute* at = attributeAtOrAfter(begin, end, key);
    return at != end && at->name() == key ? at : nullptr;
}

void QXXMLTree::setAttribute(Node* node, std::string_view key, std::string_view value)
{
    Node::Attribute* end = node->mAttributes + node->mAttributeCount;
    Node::Attribute* at = attributeAtOrAfter(node->mAttributes, end, key);
    if (at == end || at->name() != key) {
        QXXMLNodePool& nodes = nodePool();
        if (nodes.attributes() >= kMaxAttributes)
            return;
        uint32_t keyRoom = 0;
        const std::string_view storedKey = store(key, nullptr, keyRoom);
        nodes.takeAttributes(1);
        at = node->insertAttribute(nodes, at, storedKey);
    }
    const std::string_view stored = store(value, at->mValue, at->mRoom);
    at->setValue(stored);
}

QXXMLTree::QXXMLTree(Node* node, QXXMLTree* document)
    : mNode(node), mDocument(document), mTree(document ? document->mTree : 0)
{
}

QXXMLTree::QXXMLTree() = default;

QXXMLTree::~QXXMLTree() = default;

void QXXMLTree::ownNode(Node* node)
{
    mNode = node;
    mDocument.reset();
}

QXXMLNodePool& QXXMLTree::freshPool()
{
    // The old pool goes at once: no engine code keeps a node across a call
    // that could reach this one, and every cursor into the old tree answers
    // empty from here on (its tree count is behind), as after a delete.
    // Kept, a document loaded or built again and again held every tree it
    // ever had, and its totals ran out.
    auto fresh = std::make_unique<QXXMLNodePool>();
    mNode = nullptr;
    mDocument.reset();
    mOwned = std::move(fresh);
    ++mTree;
    return *mOwned;
}

QXXMLNodePool& QXXMLTree::pool()
{
    if (!mOwned)
        mOwned = std::make_unique<QXXMLNodePool>();
    return *mOwned;
}

void QXXMLTree::init(const std::string& name)
{
    // The new tree is this cursor's own from here on, its name included.
    Node* root = freshPool().make();
    ownNode(root);
    if (!root)
        return;
    uint32_t room = 0;
    const std::string_view stored = store(name, nullptr, room);
    root->mName = stored.data();
    root->mNameSize = static_cast<uint32_t>(stored.size());
}

void QXXMLTree::escapeInto(std::string& out, std::string_view text)
{
    const char* data = text.data();
    size_t runStart = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity;
        switch (data[i]) {
        case '&':
            entity = "&amp;";
            break;
        case '<':
            entity = "&lt;";
            break;
        case '>':
            entity = "&gt;";
            break;
        case '"':
            entity = "&quot;";
            break;
        default:
            continue;
        }
        out.append(data + runStart, i - runStart);
        out += entity;
        runStart = i + 1;
    }
    out.append(data + runStart, text.size() - runStart);
}

std::string QXXMLTree::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    escapeInto(out, text);
    return out;
}

size_t QXXMLTree::unescapeTo(char* out, const char* text, size_t size)
{
    const char* amp = findByte(text, '&', size);
    if (!amp) {
        if (out != text && size > 0)
            std::memmove(out, text, size);
        return size;
    }
    static const struct {
        const char* entity;
        size_t length;
        char ch;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    // Each entity is longer than its byte, so writing never overtakes
    // reading and out may be text itself.
    size_t i = static_cast<size_t>(amp - text);
    if (out != text && i > 0)
        std::memmove(out, text, i);
    size_t written = i;
    while (i < size) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : kEntities) {
                if (size - i >= e.length && std::memcmp(text + i, e.entity, e.length) == 0) {
                    out[written++] = e.ch;
                    i += e.length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out[written++] = text[i++];
    }
    return written;
}

std::string QXXMLTree::unescape(std::string_view text)
{
    std::string out(text);
    out.resize(unescapeTo(&out[0], out.data(), out.size()));
    return out;
}

void QXXMLTree::loadText(const char* data, size_t size)
{
    QXXMLNodePool& nodes = freshPool();
    const QXXMLNodePool::Mark before = nodes.mark();
    // Offsets into the text are kept in 32 bits.
    if (size >= UINT32_MAX) {
        ownNode(nullptr);
        return;
    }
    // The tree's strings are views of one copy of the text; the few values
    // holding entities are unescaped in place there, and the parse reads
    // the caller's bytes, which stay as they were.
    char* copy = nodes.allocateText(size);
    if (size > 0)
        std::memcpy(copy, data, size);
    Node* root = nullptr;
    Node* cursor = nullptr;
    int depth = 0;
    size_t i = 0;
    size_t nameStart = 0, attrStart = 0, attrNameStart = 0, attrNameLength = 0, valueStart = 0, textStart = 0;
    // The attributes of the open start tag, made into the node's sorted
    // array once the tag is done.
    std::vector<PendingAttribute> pending;

    auto unescapeInCopy = [&](size_t start, size_t length) {
        char* at = copy + start;
        return findByte(at, '&', length) ? unescapeTo(at, at, length) : length;
    };
    // False when the document would hold more than kMaxAttributes.
    auto applyAttributes = [&] {
        Node& node = *cursor;
        if (!nodes.takeAttributes(pending.size()))
            return false;
        if (node.mAttributeRoom == 0) {
            node.mAttributes = nodes.allocateArray<Node::Attribute>(pending.size());
            node.mAttributeRoom = static_cast<uint32_t>(pending.size());
        }
        // Names out of order would each be inserted in the middle of the
        // array, which grows with the square of their number: order the tag's
        // own list first, stably, so that a name given twice keeps its last.
        const auto keyLess = [&](const PendingAttribute& a, const PendingAttribute& b) {
            return nameLess(std::string_view(copy + a.nameStart, a.nameLength),
                            std::string_view(copy + b.nameStart, b.nameLength));
        };
        if (!std::is_sorted(pending.begin(), pending.end(), keyLess))
            std::stable_sort(pending.begin(), pending.end(), keyLess);
        for (const PendingAttribute& p : pending) {
            const std::string_view value(copy + p.valueStart, unescapeInCopy(p.valueStart, p.valueLength));
            const std::string_view key(copy + p.nameStart, p.nameLength);
            // Saved files list attributes in name order, so they append.
            Node::Attribute* end = node.mAttributes + node.mAttributeCount;
            Node::Attribute* at = end;
            if (node.mAttributeCount > 0 && !nameLess(end[-1].name(), key)) {
                at = attributeAtOrAfter(node.mAttributes, end, key);
                // A name given twice keeps its last value.
                if (at != end && at->name() == key) {
                    at->setValue(value);
                    at->mRoom = p.valueLength;
                    continue;
                }
            }
            if (at == end && node.mAttributeCount < node.mAttributeRoom) {
                new (end) Node::Attribute(key, value, p.valueLength);
                ++node.mAttributeCount;
                continue;
            }
            at = node.insertAttribute(nodes, at, key);
            at->setValue(value);
            at->mRoom = p.valueLength;
        }
        pending.clear();
        return true;
    };
    auto nameCursor = [&] {
        cursor->mName = copy + nameStart;
        cursor->mNameSize = static_cast<uint32_t>(i - nameStart);
    };
    auto closeCursor = [&] {
        cursor = cursor->mParent;
        --depth;
    };
    // "/>" at i ends an empty element.
    auto endsEmptyElement = [&] { return i + 1 < size && data[i + 1] == '>'; };
    auto closeEmptyElement = [&] {
        if (!pending.empty() && !applyAttributes())
            return false;
        closeCursor();
        i += 2;
        return true;
    };

    // Each state is a label; tags only move forward through the text. In a
    // tag the cursor is always the element being opened.
outside:
    // Between tags (also after a closing tag: that text is dropped) only
    // "<" matters.
    {
        const char* next = findByte(data + i, '<', size - i);
        if (!next)
            goto done;
        i = static_cast<size_t>(next - data);
        goto tagStart;
    }

text:
    // The text after a start tag, up to the next tag.
    {
        const char* next = findByte(data + i, '<', size - i);
        if (!next)
            goto done;
        i = static_cast<size_t>(next - data);
        size_t textSize = i - textStart;
        if (i + 1 < size && data[i + 1] != '/')
            textSize = withoutChildIndent(data + textStart, textSize);
        cursor->mText = copy + textStart;
        cursor->mTextSize = static_cast<uint32_t>(unescapeInCopy(textStart, textSize));
        cursor->mTextRoom = static_cast<uint32_t>(textSize);
        goto tagStart;
    }

tagStart:
    // "<" at i, in any state but inside a value.
    if (cursor && !pending.empty() && !applyAttributes())
        goto refuse;
    if (i + 1 < size && data[i + 1] == '/') {
        if (cursor)
            closeCursor();
        i += 2;
        goto outside;
    }
    if (!root) {
        root = nodes.make();
        if (!root)
            goto refuse;
        cursor = root;
        depth = 1;
    } else if (cursor) {
        Node* child = depth < kMaxDepth ? nodes.make() : nullptr;
        if (!child)
            goto refuse;
        cursor->appendLoaded(child);
        cursor = child;
        ++depth;
    } else {
        // Once the top element has closed there is nowhere to attach more
        // elements; the rest of the document is ignored.
        goto done;
    }
    nameStart = ++i;

name:
    i = skipInTag(data, i, size, NAME);
    if (i == size)
        goto done;
    switch (data[i]) {
    case ' ':
        nameCursor();
        attrStart = ++i;
        goto inTag;
    case '>':
        nameCursor();
        textStart = ++i;
        goto text;
    case '<':
        goto tagStart;
    case '?':
        // A declaration's "<?" has made the unnamed root; skip its body.
        ++i;
        goto outside;
    default:  // '/'
        if (endsEmptyElement()) {
            nameCursor();
            if (!closeEmptyElement())
                goto refuse;
            goto outside;
        }
        ++i;
        goto name;
    }

inTag:
    // Between attributes.
    i = skipInTag(data, i, size, IN_TAG);
    if (i == size)
        goto done;
    switch (data[i]) {
    case ' ':
        attrStart = ++i;
        goto inTag;
    case '=':
        attrNameStart = attrStart;
        attrNameLength = i - attrStart;
        ++i;
        goto afterEquals;
    case '>':
        textStart = ++i;
        goto text;
    case '<':
        goto tagStart;
    case '?':
        ++i;
        goto outside;
    default:  // '/'
        if (endsEmptyElement()) {
            if (!closeEmptyElement())
                goto refuse;
            goto outside;
        }
        ++i;
        goto inTag;
    }

afterEquals:
    // Waiting for the opening quote of a value.
    i = skipInTag(data, i, size, AFTER_EQUALS);
    if (i == size)
        goto done;
    switch (data[i]) {
    case '"':
        valueStart = ++i;
        goto inValue;
    case '<':
        goto tagStart;
    case '?':
        ++i;
        goto outside;
    default:  // '/'
        if (endsEmptyElement()) {
            if (!closeEmptyElement())
                goto refuse;
            goto outside;
        }
        ++i;
        goto afterEquals;
    }

inValue:
    // Only the closing quote ends a value.
    {
        const char* next = findByte(data + i, '"', size - i);
        if (!next)
            goto done;
        i = static_cast<size_t>(next - data);
        pending.push_back({static_cast<uint32_t>(attrNameStart), static_cast<uint32_t>(attrNameLength),
                           static_cast<uint32_t>(valueStart), static_cast<uint32_t>(i - valueStart)});
        attrStart = ++i;
        goto inTag;
    }

done:
    if (cursor && !pending.empty() && !applyAttributes())
        goto refuse;
    // Elements still open at the end of the text keep what they gathered.
    while (cursor)
        closeCursor();
    if (!root)
        nodes.rewind(before);
    ownNode(root);
    return;

refuse:
    // Deeper than kMaxDepth, or more elements or attributes than the totals:
    // no tree, and the pool as it was before.
    nodes.rewind(before);
    ownNode(nullptr);
}

void QXXMLTree::writeTree(const Node& top, std::string& out)
{
    // One level at a time from a list of open elements rather than a call
    // per level: the walk takes the same room whatever the tree's shape.
    struct Open {
        const Node* node;
        const Node* next;  // the child to write next
        size_t indent;
    };
    std::vector<Open> open;
    auto start = [&](const Node& node, size_t indent) {
        out.append(indent, ' ');
        out += '<';
        out += node.name();
        for (const auto& attr : node.attributes()) {
            out += ' ';
            out += attr.name();
            out += "=\"";
            escapeInto(out, attr.value());
            out += '"';
        }
        out += '>';
        escapeInto(out, node.text());
        open.push_back({&node, node.mFirst, indent});
    };
    start(top, 0);
    while (!open.empty()) {
        Open& last = open.back();
        if (const Node* child = last.next) {
            last.next = child->mNext;
            const size_t indent = last.indent + 2;
            out += '\n';
            start(*child, indent);
            continue;
        }
        if (last.node->mFirst) {
            out += '\n';
            out.append(last.indent, ' ');
        }
        out += "</";
        out += last.node->name();
        out += '>';
        open.pop_back();
    }
}

std::string QXXMLTree::saveText() const
{
    std::string out;
    if (Node* node = live())
        writeTree(*node, out);
    return out;
}

void QXXMLTree::load(QXByteArray* bytes)
{
    if (!bytes)
        return;
    // Read where the bytes lie: the tree keeps a copy of its own.
    const uint32_t length = bytes->getLength();
    const uint32_t position = bytes->getPosition();
    const uint8_t* data = bytes->data();
    if (position < length && data && length <= bytes->capacity()) {
        bytes->setPosition(length);
        loadText(reinterpret_cast<const char*>(data) + position, length - position);
    } else {
        loadText("", 0);
    }
}

void QXXMLTree::save(QXByteArray* bytes)
{
    // The byte array grows as needed, so a large tree cannot run past it.
    if (bytes && live())
        bytes->writeUTFBytes(saveText());
}

QXXML* QXXMLTree::insert(const std::string& name)
{
    Node* node = live();
    if (!node)
        return nullptr;
    // Below the deepest level there is no element to point at.
    Node* child = appendChild(node, name);
    return child ? new QXXMLTree(child, document()) : nullptr;
}

QXXML* QXXMLTree::element(const std::string& name)
{
    Node* found = nullptr;
    if (Node* node = live()) {
        for (Node* child = node->mFirst; child; child = child->mNext) {
            if (child->name() == name) {
                found = child;
                break;
            }
        }
    }
    return new QXXMLTree(found, found ? document() : nullptr);
}

std::string QXXMLTree::text()
{
    Node* node = live();
    return node ? std::string(node->text()) : std::string();
}

void QXXMLTree::nextElement()
{
    Node* current = live();
    if (!current)
        return;
    mNode = nullptr;
    for (Node* sibling = current->mNext; sibling; sibling = sibling->mNext) {
        if (sibling->name() == current->name()) {
            mNode = sibling;
            return;
        }
    }
}

void QXXMLTree::write(const std::string& name, const std::string& value)
{
    Node* node = live();
    if (Node* child = node ? appendChild(node, name) : nullptr)
        setNodeText(child, value);
}

void QXXMLTree::set(const std::string& name, const std::string& value)
{
    if (Node* node = live())
        setAttribute(node, name, value);
}

std::string QXXMLTree::read(const std::string& name)
{
    if (Node* node = live()) {
        for (const Node* child = node->mFirst; child; child = child->mNext) {
            if (child->name() == name)
                return std::string(child->text());
        }
    }
    return std::string();
}

std::string QXXMLTree::get(const std::string& name)
{
    Node* node = live();
    const Node::Attribute* attribute = node ? node->findAttribute(name) : nullptr;
    return attribute ? std::string(attribute->value()) : std::string();
}
