#pragma once

#include "core/QXXML.h"

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QXXMLNodePool;

// The engine's own small XML dialect: elements, attributes in double quotes,
// the text before an element's first child, an optional leading declaration;
// no comments or CDATA. The five standard entities are written for the
// characters that would otherwise end a text or value early (& < > ") and
// read back, so every tree the writer saves loads back unchanged.
class QXXMLTree : public QXXML {
public:
    // A document nesting elements deeper than this loads as no tree: the
    // writer and the destructor recurse once per level, and a small file of
    // "<a>" repeated would otherwise run them off the stack.
    static constexpr int kMaxDepth = 1024;

    struct Node {
        using Attribute = std::pair<std::string, std::string>;
        // In name order with each name once: the order the writer keeps.
        using Attributes = std::vector<Attribute>;

        // Provided, so that a pooled node is not zero-filled before its
        // members are set up.
        Node() {}

        std::string name;
        std::string text;
        Attributes attributes;
        // Nodes of the same pool.
        std::vector<Node*> children;
        Node* parent = nullptr;
        // Position in the parent's children (children are only appended).
        size_t index = 0;
        // The pool holding this node; its children are made there too.
        QXXMLNodePool* pool = nullptr;

        Node* appendChild(const std::string& childName);
        // Null when the node has no attribute of that name.
        const std::string* findAttribute(const std::string& key) const;
        void setAttribute(const std::string& key, const std::string& value);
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

    static std::string escape(const std::string& text);
    static void escapeInto(std::string& out, const std::string& text);
    static std::string unescape(const std::string& text);
    static void unescapeInto(std::string& out, const char* text, size_t size);

private:
    static void writeNode(const Node& node, int indent, std::string& out);

    // The node, unless the document holding it has been deleted.
    Node* live() const { return mDocument.expired() ? nullptr : mNode; }
    // The cursor whose trees hold this cursor's node: what its own child
    // cursors watch.
    QXXMLTree* document() { return mDocument ? mDocument.get() : this; }
    // After init or load the node is in this cursor's own trees.
    void ownNode(Node* node);
    QXXMLNodePool& pool();

    Node* mNode = nullptr;
    // Trees made by init or load on this cursor; cursors from insert and
    // element point into them and own nothing.
    std::unique_ptr<QXXMLNodePool> mOwned;
    // Empty while the node is in mOwned (or set by the caller).
    QXWeakRef<QXXMLTree> mDocument;
};
