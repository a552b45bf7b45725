#pragma once

#include "core/QXXML.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QXXMLNodePool;

// The engine's own small XML dialect: elements, attributes in double quotes,
// the text before an element's first child, an optional leading declaration;
// no comments or CDATA. The five standard entities are written for the
// characters that would otherwise end a text or value early (& < > ") and
// read back, so every tree the writer saves loads back unchanged.
class QXXMLTree : public QXXML {
public:
    // A document nesting elements deeper than this loads as no tree, and no
    // element is added below this level (insert answers null, write adds
    // nothing): every reader of a tree may walk it one level at a time, and
    // a tree built deeper could not be loaded back from its own file.
    static constexpr int kMaxDepth = 1024;
    // A document holds at most this many elements and attributes: a load of
    // more makes no tree, and past them insert answers null, write and a new
    // attribute add nothing (a script's write and set raise an error). The
    // totals count the document's present tree: init and load start anew. An element costs 80 bytes and an attribute 32
    // whatever the text spends on them (a bare "<a/>" is four bytes), so the
    // totals hold one document's records to 144 MB.
    static constexpr uint32_t kMaxElements = uint32_t(1) << 20;
    static constexpr uint32_t kMaxAttributes = uint32_t(1) << 21;

    // One element. Its strings are bytes its document's pool holds; they
    // stay valid as long as the document, and change only through the
    // document's setters.
    class Node {
    public:
        class Attribute {
        public:
            Attribute(std::string_view name, std::string_view value, uint32_t room)
                : mName(name.data()),
                  mValue(value.data()),
                  mNameSize(static_cast<uint32_t>(name.size())),
                  mValueSize(static_cast<uint32_t>(value.size())),
                  mRoom(room)
            {
            }
            std::string_view name() const { return std::string_view(mName, mNameSize); }
            std::string_view value() const { return std::string_view(mValue, mValueSize); }
            bool operator==(const Attribute& other) const { return name() == other.name() && value() == other.value(); }
            bool operator!=(const Attribute& other) const { return !(*this == other); }

        private:
            friend class Node;
            friend class QXXMLTree;
            void setValue(std::string_view value)
            {
                mValue = value.data();
                mValueSize = static_cast<uint32_t>(value.size());
            }

            const char* mName;
            const char* mValue;
            uint32_t mNameSize;
            uint32_t mValueSize;
            // Bytes at mValue this attribute may overwrite.
            uint32_t mRoom;
        };

        // In name order with each name once: the order the writer keeps.
        class Attributes {
        public:
            Attributes(const Attribute* begin, size_t size) : mBegin(begin), mSize(size) {}
            const Attribute* begin() const { return mBegin; }
            const Attribute* end() const { return mBegin + mSize; }
            size_t size() const { return mSize; }
            bool empty() const { return mSize == 0; }
            const Attribute& operator[](size_t i) const { return mBegin[i]; }
            bool operator==(const Attributes& other) const
            {
                return mSize == other.mSize && std::equal(begin(), end(), other.begin());
            }
            bool operator!=(const Attributes& other) const { return !(*this == other); }

        private:
            const Attribute* mBegin;
            size_t mSize;
        };

        // The children in order, walked through their sibling links.
        class Children {
        public:
            class Iterator {
            public:
                explicit Iterator(Node* node) : mNode(node) {}
                Node* operator*() const { return mNode; }
                Iterator& operator++()
                {
                    mNode = mNode->mNext;
                    return *this;
                }
                bool operator!=(const Iterator& other) const { return mNode != other.mNode; }
                bool operator==(const Iterator& other) const { return mNode == other.mNode; }

            private:
                Node* mNode;
            };

            explicit Children(Node* first) : mFirst(first) {}
            Iterator begin() const { return Iterator(mFirst); }
            Iterator end() const { return Iterator(nullptr); }
            bool empty() const { return mFirst == nullptr; }
            // Walks the list.
            size_t size() const;

        private:
            Node* mFirst;
        };

        std::string_view name() const { return std::string_view(mName, mNameSize); }
        std::string_view text() const { return std::string_view(mText, mTextSize); }
        Attributes attributes() const { return Attributes(mAttributes, mAttributeCount); }
        Children children() const { return Children(mFirst); }
        Node* parent() const { return mParent; }
        Node* firstChild() const { return mFirst; }
        Node* nextSibling() const { return mNext; }

        // 1 for a root; at most kMaxDepth.
        int depth() const;
        // Null when the node has no attribute of that name.
        const Attribute* findAttribute(std::string_view key) const;

    private:
        friend class QXXMLTree;
        friend class QXXMLNodePool;

        Node() = default;
        void appendLoaded(Node* child);
        Attribute* insertAttribute(QXXMLNodePool& pool, Attribute* at, std::string_view key);

        // Sizes of 32 bits: a text past 4 GB is never loaded.
        const char* mName = nullptr;
        char* mText = nullptr;
        Attribute* mAttributes = nullptr;
        Node* mParent = nullptr;
        Node* mFirst = nullptr;
        Node* mLast = nullptr;
        Node* mNext = nullptr;
        uint32_t mNameSize = 0;
        uint32_t mTextSize = 0;
        uint32_t mTextRoom = 0;
        uint32_t mAttributeCount = 0;
        uint32_t mAttributeRoom = 0;
    };

    QXXMLTree();
    // A cursor on a node of document's trees (document null: a node the
    // caller keeps alive); it reads as empty once document is deleted.
    explicit QXXMLTree(Node* node, QXXMLTree* document = nullptr);
    ~QXXMLTree() override;

    void init(const std::string& name) override;
    void load(QXByteArray* bytes) override;
    void save(QXByteArray* bytes) override;
    QXXML* insert(const std::string& name) override;
    QXXML* element(const std::string& name) override;
    bool hasElement() override { return live() != nullptr; }
    void nextElement() override;
    std::string text() override;
    void write(const std::string& name, const std::string& value) override;
    void set(const std::string& name, const std::string& value) override;
    std::string read(const std::string& name) override;
    std::string get(const std::string& name) override;

    // The same as load and save over plain memory.
    void loadText(const char* data, size_t size);
    void loadText(const std::string& data) { loadText(data.data(), data.size()); }
    std::string saveText() const;

    // Null once the document holding the node is deleted.
    Node* node() const { return live(); }
    // Sets the current node's text (nothing without a current node).
    void setText(std::string_view text);
    // Elements and attributes the document holds, against the totals.
    uint32_t elementCount() const;
    uint32_t attributeCount() const;
    // What keeps insert and write on this cursor from adding an element, and
    // set from adding the attribute name: the text of the bound reached, or
    // null when they can (or when the cursor has no element, where they do
    // nothing).
    const char* childRefusal() const;
    const char* attributeRefusal(std::string_view name) const;

    static std::string escape(std::string_view text);
    static void escapeInto(std::string& out, std::string_view text);
    static std::string unescape(std::string_view text);
    // Writes the unescaped bytes to out (room for size bytes: unescaping
    // never lengthens) and answers how many it wrote; out may be text.
    static size_t unescapeTo(char* out, const char* text, size_t size);

private:
    static void writeTree(const Node& top, std::string& out);

    // The node, unless the document holding it has been deleted or has
    // moved on to another tree since this cursor was made.
    Node* live() const
    {
        if (mDocument.expired())
            return nullptr;
        const QXXMLTree* holder = mDocument.get();
        return holder && holder->mTree != mTree ? nullptr : mNode;
    }
    // The cursor whose trees hold this cursor's node: what its own child
    // cursors watch.
    QXXMLTree* document() { return mDocument ? mDocument.get() : this; }
    // After init or load the node is in this cursor's own tree.
    void ownNode(Node* node);
    // init and load: the tree held so far goes, with everything in its pool,
    // and cursors into it read as empty from now on.
    QXXMLNodePool& freshPool();
    QXXMLNodePool& pool();
    // The pool of the document this cursor's node is in.
    QXXMLNodePool& nodePool() { return document()->pool(); }
    // Null, and nothing added, when node is at kMaxDepth or the document
    // holds kMaxElements.
    Node* appendChild(Node* node, std::string_view childName);
    void setAttribute(Node* node, std::string_view key, std::string_view value);
    void setNodeText(Node* node, std::string_view text);
    // Keeps a copy of the bytes in the pool, reusing the room of the value
    // they replace when they fit.
    std::string_view store(std::string_view bytes, const char* old, uint32_t& room);

    Node* mNode = nullptr;
    // The tree made by the last init or load on this cursor; cursors from
    // insert and element point into it and own nothing.
    std::unique_ptr<QXXMLNodePool> mOwned;
    // Empty while the node is in mOwned (or set by the caller).
    QXWeakRef<QXXMLTree> mDocument;
    // A document counts the trees init and load have made on it; a cursor
    // into one keeps the count it was made with.
    uint64_t mTree = 0;
};
