#include "core/QXXMLTree.h"

#include "core/QXByteArray.h"

#include <cstring>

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

}  // namespace

QXXMLTree::Node* QXXMLTree::Node::appendChild(const std::string& childName)
{
    children.push_back(std::make_unique<Node>());
    Node* child = children.back().get();
    child->name = childName;
    child->parent = this;
    child->index = children.size() - 1;
    return child;
}

QXXMLTree::QXXMLTree(Node* node, QXXMLTree* document) : mNode(node), mDocument(document) {}

QXXMLTree::~QXXMLTree() = default;

void QXXMLTree::ownNode(Node* node)
{
    mNode = node;
    mDocument.reset();
}

void QXXMLTree::init(const std::string& name)
{
    mOwned.push_back(std::make_unique<Node>());
    ownNode(mOwned.back().get());
    mNode->name = name;
}

std::string QXXMLTree::escape(const std::string& text)
{
    if (text.find_first_of("&<>\"") == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 16);
    for (char ch : text) {
        switch (ch) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += ch;
            break;
        }
    }
    return out;
}

void QXXMLTree::unescapeInto(std::string& out, const char* text, size_t size)
{
    if (!std::memchr(text, '&', size)) {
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
    Node* root = nullptr;
    Node* cursor = nullptr;
    // Once the top element has closed there is nowhere to attach more
    // elements; the rest of the document is ignored.
    bool finished = false;
    int depth = 0;
    State state = OUTSIDE;
    size_t nameStart = 0, attrStart = 0, valueStart = 0, textStart = 0;
    std::string attrName;

    for (size_t i = 0; i < size && !finished; ++i) {
        // Between tags only "<" matters, inside a value only its closing
        // quote: jump straight there.
        if (state == TEXT || state == OUTSIDE || state == IN_VALUE) {
            const void* next = std::memchr(data + i, state == IN_VALUE ? '"' : '<', size - i);
            if (!next)
                break;
            i = static_cast<size_t>(static_cast<const char*>(next) - data);
        }
        const char ch = data[i];
        const bool hasNext = i + 1 < size;
        switch (ch) {
        case '<':
            if (state == IN_VALUE)
                break;
            if (state == TEXT && cursor) {
                unescapeInto(cursor->text, data + textStart, i - textStart);
                if (hasNext && data[i + 1] != '/')
                    dropChildIndent(cursor->text);
            }
            if (hasNext && data[i + 1] == '/') {
                if (cursor) {
                    cursor = cursor->parent;
                    --depth;
                }
                state = OUTSIDE;
                break;
            }
            if (!root) {
                mOwned.push_back(std::make_unique<Node>());
                root = mOwned.back().get();
                cursor = root;
                depth = 1;
            } else if (cursor) {
                if (depth == kMaxDepth) {
                    // The root was the last tree added.
                    mOwned.pop_back();
                    ownNode(nullptr);
                    return;
                }
                cursor = cursor->appendChild(std::string());
                ++depth;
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
                    cursor = cursor->parent;
                    --depth;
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
                attrName.assign(data + attrStart, i - attrStart);
                state = AFTER_EQUALS;
            }
            break;
        case '"':
            if (state == AFTER_EQUALS) {
                valueStart = i + 1;
                state = IN_VALUE;
            } else if (state == IN_VALUE) {
                if (cursor)
                    unescapeInto(cursor->attributes[attrName], data + valueStart, i - valueStart);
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
        out += escape(attr.second);
        out += '"';
    }
    out += '>';
    out += escape(node.text);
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
        for (const auto& child : node->children) {
            if (child->name == name) {
                found = child.get();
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
            mNode = parent->children[i].get();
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
        node->attributes[name] = value;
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
    if (!node)
        return std::string();
    auto it = node->attributes.find(name);
    return it == node->attributes.end() ? std::string() : it->second;
}
