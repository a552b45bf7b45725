#include "core/QXXMLTree.h"

#include "core/QXByteArray.h"
#include "core/QXXMLNodePool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>

namespace {

enum State {
    OUTSIDE,       // between tags (also after a closing tag: that text is dropped)
    NAME,          // reading an element name
    IN_TAG,        // inside a start tag, between attributes
    AFTER_EQUALS,  // waiting for the opening quote of a value
    IN_VALUE,      // inside a quoted value
    TEXT,          // the text after a start tag
};

bool inTag(State s)
{
    return s == NAME || s == IN_TAG || s == AFTER_EQUALS;
}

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

// Per byte, the tag states in which it can change anything (one bit per
// state); runs of other bytes are skipped without looking at them twice.
struct TagStops {
    uint8_t states[256] = {};

    constexpr TagStops()
    {
        mark('<', NAME, IN_TAG, AFTER_EQUALS);
        mark('?', NAME, IN_TAG, AFTER_EQUALS);
        mark('/', NAME, IN_TAG, AFTER_EQUALS);
        mark(' ', NAME, IN_TAG, IN_TAG);
        mark('>', NAME, IN_TAG, IN_TAG);
        mark('=', IN_TAG, IN_TAG, IN_TAG);
        mark('"', AFTER_EQUALS, AFTER_EQUALS, AFTER_EQUALS);
    }
    constexpr void mark(char ch, State a, State b, State c)
    {
        states[static_cast<uint8_t>(ch)] |= static_cast<uint8_t>((1u << a) | (1u << b) | (1u << c));
    }
};

constexpr TagStops kTagStops;

// The writer puts a line break and indentation before every child; that
// layout is not part of the parent's text.
void dropChildIndent(std::string& text)
{
    size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ')
        --end;
    if (end == 0 || text[end - 1] != '\n')
        return;
    --end;
    if (end > 0 && text[end - 1] == '\r')
        --end;
    text.erase(end);
}

using Node = QXXMLTree::Node;

template <class Attributes>
auto attributeAtOrAfter(Attributes& attributes, std::string_view key)
{
    return std::lower_bound(attributes.begin(), attributes.end(), key,
                            [](const Node::Attribute& a, std::string_view k) { return std::string_view(a.first) < k; });
}

// One attribute of the start tag being read, as offsets into the text; the
// strings are made once the tag is done.
struct PendingAttribute {
    size_t nameStart;
    size_t nameLength;
    size_t valueStart;
    size_t valueLength;
};

void applyAttributes(Node& node, std::vector<PendingAttribute>& pending, const char* data)
{
    Node::Attributes& attributes = node.attributes;
    if (attributes.empty())
        attributes.reserve(pending.size());
    for (const PendingAttribute& p : pending) {
        const std::string_view key(data + p.nameStart, p.nameLength);
        // Saved files list attributes in name order, so they append.
        auto at = attributes.end();
        if (!attributes.empty() && !(std::string_view(attributes.back().first) < key)) {
            at = attributeAtOrAfter(attributes, key);
            // A name given twice keeps its last value.
            if (at != attributes.end() && at->first == key) {
                QXXMLTree::unescapeInto(at->second, data + p.valueStart, p.valueLength);
                continue;
            }
        }
        at = attributes.emplace(at, std::piecewise_construct, std::forward_as_tuple(key.data(), key.size()),
                                std::forward_as_tuple());
        QXXMLTree::unescapeInto(at->second, data + p.valueStart, p.valueLength);
    }
    pending.clear();
}

}  // namespace

QXXMLTree::Node* QXXMLTree::Node::appendChild(const std::string& childName)
{
    Node* child = pool->make();
    child->name = childName;
    child->parent = this;
    child->index = children.size();
    children.push_back(child);
    return child;
}

const std::string* QXXMLTree::Node::findAttribute(const std::string& key) const
{
    auto at = attributeAtOrAfter(attributes, key);
    return at != attributes.end() && at->first == key ? &at->second : nullptr;
}

void QXXMLTree::Node::setAttribute(const std::string& key, const std::string& value)
{
    auto at = attributeAtOrAfter(attributes, key);
    if (at != attributes.end() && at->first == key)
        at->second = value;
    else
        attributes.emplace(at, key, value);
}

QXXMLTree::QXXMLTree(Node* node, QXXMLTree* document) : mNode(node), mDocument(document) {}

QXXMLTree::QXXMLTree() = default;

QXXMLTree::~QXXMLTree() = default;

void QXXMLTree::ownNode(Node* node)
{
    mNode = node;
    mDocument.reset();
}

QXXMLNodePool& QXXMLTree::pool()
{
    if (!mOwned)
        mOwned = std::make_unique<QXXMLNodePool>();
    return *mOwned;
}

void QXXMLTree::init(const std::string& name)
{
    Node* root = pool().make();
    root->name = name;
    ownNode(root);
}

void QXXMLTree::escapeInto(std::string& out, const std::string& text)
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

std::string QXXMLTree::escape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    escapeInto(out, text);
    return out;
}

void QXXMLTree::unescapeInto(std::string& out, const char* text, size_t size)
{
    if (!findByte(text, '&', size)) {
        out.assign(text, size);
        return;
    }
    static const struct {
        const char* entity;
        size_t length;
        char ch;
    } kEntities[] = {{"&amp;", 5, '&'}, {"&lt;", 4, '<'}, {"&gt;", 4, '>'}, {"&quot;", 6, '"'}, {"&apos;", 6, '\''}};
    out.clear();
    out.reserve(size);
    size_t i = 0;
    while (i < size) {
        bool replaced = false;
        if (text[i] == '&') {
            for (const auto& e : kEntities) {
                if (size - i >= e.length && std::memcmp(text + i, e.entity, e.length) == 0) {
                    out += e.ch;
                    i += e.length;
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
}

std::string QXXMLTree::unescape(const std::string& text)
{
    std::string out;
    unescapeInto(out, text.data(), text.size());
    return out;
}

void QXXMLTree::loadText(const char* data, size_t size)
{
    QXXMLNodePool& nodes = pool();
    const size_t nodesBefore = nodes.size();
    Node* root = nullptr;
    Node* cursor = nullptr;
    // Once the top element has closed there is nowhere to attach more
    // elements; the rest of the document is ignored.
    bool finished = false;
    int depth = 0;
    State state = OUTSIDE;
    size_t nameStart = 0, attrStart = 0, attrNameStart = 0, attrNameLength = 0, valueStart = 0, textStart = 0;
    // The children of each open element, gathered per level and handed to
    // the element when it closes, and the attributes of the open start tag:
    // each list is allocated once, at its final size.
    std::vector<std::vector<Node*>> openChildren;
    std::vector<PendingAttribute> pending;
    auto closeCursor = [&] {
        std::vector<Node*>& children = openChildren[static_cast<size_t>(depth - 1)];
        if (!children.empty()) {
            cursor->children.assign(children.begin(), children.end());
            children.clear();
        }
        cursor = cursor->parent;
        --depth;
    };
    auto openLevel = [&] {
        if (openChildren.size() < static_cast<size_t>(depth))
            openChildren.emplace_back();
    };

    for (size_t i = 0; i < size && !finished; ++i) {
        // Between tags only "<" matters, inside a value only its closing
        // quote: jump straight there. Inside a tag, skip to the next byte
        // that means something in the current state.
        if (state == TEXT || state == OUTSIDE || state == IN_VALUE) {
            const char* next = findByte(data + i, state == IN_VALUE ? '"' : '<', size - i);
            if (!next)
                break;
            i = static_cast<size_t>(next - data);
        } else {
            const uint8_t stateBit = static_cast<uint8_t>(1u << state);
            while (i < size && !(kTagStops.states[static_cast<uint8_t>(data[i])] & stateBit))
                ++i;
            if (i == size)
                break;
        }
        const char ch = data[i];
        const bool hasNext = i + 1 < size;
        switch (ch) {
        case '<':
            if (state == IN_VALUE)
                break;
            if (cursor && !pending.empty())
                applyAttributes(*cursor, pending, data);
            if (state == TEXT && cursor) {
                unescapeInto(cursor->text, data + textStart, i - textStart);
                if (hasNext && data[i + 1] != '/')
                    dropChildIndent(cursor->text);
            }
            if (hasNext && data[i + 1] == '/') {
                if (cursor)
                    closeCursor();
                state = OUTSIDE;
                break;
            }
            if (!root) {
                root = nodes.make();
                cursor = root;
                depth = 1;
                openLevel();
            } else if (cursor) {
                if (depth == kMaxDepth) {
                    nodes.shrinkTo(nodesBefore);
                    ownNode(nullptr);
                    return;
                }
                std::vector<Node*>& siblings = openChildren[static_cast<size_t>(depth - 1)];
                Node* child = nodes.make();
                child->parent = cursor;
                child->index = siblings.size();
                siblings.push_back(child);
                cursor = child;
                ++depth;
                openLevel();
            } else {
                finished = true;
                break;
            }
            nameStart = i + 1;
            state = NAME;
            break;
        case '?':
            // A declaration's "<?" has made the unnamed root; skip its body.
            if (inTag(state))
                state = OUTSIDE;
            break;
        case '/':
            if (inTag(state) && hasNext && data[i + 1] == '>') {
                if (state == NAME && cursor)
                    cursor->name.assign(data + nameStart, i - nameStart);
                if (cursor) {
                    if (!pending.empty())
                        applyAttributes(*cursor, pending, data);
                    closeCursor();
                }
                state = OUTSIDE;
                ++i;
            }
            break;
        case ' ':
            if (state == NAME) {
                if (cursor)
                    cursor->name.assign(data + nameStart, i - nameStart);
                attrStart = i + 1;
                state = IN_TAG;
            } else if (state == IN_TAG) {
                attrStart = i + 1;
            }
            break;
        case '=':
            if (state == IN_TAG) {
                attrNameStart = attrStart;
                attrNameLength = i - attrStart;
                state = AFTER_EQUALS;
            }
            break;
        case '"':
            if (state == AFTER_EQUALS) {
                valueStart = i + 1;
                state = IN_VALUE;
            } else if (state == IN_VALUE) {
                if (cursor)
                    pending.push_back({attrNameStart, attrNameLength, valueStart, i - valueStart});
                attrStart = i + 1;
                state = IN_TAG;
            }
            break;
        case '>':
            if (state == NAME && cursor)
                cursor->name.assign(data + nameStart, i - nameStart);
            if (state == NAME || state == IN_TAG) {
                textStart = i + 1;
                state = TEXT;
            }
            break;
        default:
            break;
        }
    }
    if (cursor && !pending.empty())
        applyAttributes(*cursor, pending, data);
    // Elements still open at the end of the text keep what they gathered.
    while (cursor)
        closeCursor();
    ownNode(root);
}

void QXXMLTree::writeNode(const Node& node, int indent, std::string& out)
{
    out.append(static_cast<size_t>(indent), ' ');
    out += '<';
    out += node.name;
    for (const auto& attr : node.attributes) {
        out += ' ';
        out += attr.first;
        out += "=\"";
        escapeInto(out, attr.second);
        out += '"';
    }
    out += '>';
    escapeInto(out, node.text);
    for (const auto& child : node.children) {
        out += '\n';
        writeNode(*child, indent + 2, out);
    }
    if (!node.children.empty()) {
        out += '\n';
        out.append(static_cast<size_t>(indent), ' ');
    }
    out += "</";
    out += node.name;
    out += '>';
}

std::string QXXMLTree::saveText() const
{
    std::string out;
    if (Node* node = live())
        writeNode(*node, 0, out);
    return out;
}

void QXXMLTree::load(QXByteArray* bytes)
{
    if (!bytes)
        return;
    const uint32_t length = bytes->getLength();
    const uint32_t position = bytes->getPosition();
    const std::string text = position < length ? bytes->readUTFBytes(length - position) : std::string();
    loadText(text);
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
    return new QXXMLTree(node->appendChild(name), document());
}

QXXML* QXXMLTree::element(const std::string& name)
{
    Node* found = nullptr;
    if (Node* node = live()) {
        for (Node* child : node->children) {
            if (child->name == name) {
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
    return node ? node->text : std::string();
}

void QXXMLTree::nextElement()
{
    Node* current = live();
    if (!current)
        return;
    Node* parent = current->parent;
    mNode = nullptr;
    if (!parent)
        return;
    for (size_t i = current->index + 1; i < parent->children.size(); ++i) {
        if (parent->children[i]->name == current->name) {
            mNode = parent->children[i];
            return;
        }
    }
}

void QXXMLTree::write(const std::string& name, const std::string& value)
{
    if (Node* node = live())
        node->appendChild(name)->text = value;
}

void QXXMLTree::set(const std::string& name, const std::string& value)
{
    if (Node* node = live())
        node->setAttribute(name, value);
}

std::string QXXMLTree::read(const std::string& name)
{
    if (Node* node = live()) {
        for (const auto& child : node->children) {
            if (child->name == name)
                return child->text;
        }
    }
    return std::string();
}

std::string QXXMLTree::get(const std::string& name)
{
    Node* node = live();
    const std::string* value = node ? node->findAttribute(name) : nullptr;
    return value ? *value : std::string();
}
