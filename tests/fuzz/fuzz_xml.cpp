// XML reader, cursor interface and writer: any bytes load without a fault,
// the cursor agrees with the tree it walks, and a loaded tree written out
// loads back as the same tree.
#include "FuzzCheck.h"

#include "core/QXByteArray.h"
#include "core/QXXMLTree.h"

#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

using Node = QXXMLTree::Node;

// The cursor walk recurses; deeper trees are still loaded and written.
constexpr int kMaxWalkDepth = 64;

// Text before the first child that ends in a carriage return reads back
// without it: the reader cannot tell it from the CR LF layout of a file
// saved on Windows, which it must drop.
bool sameText(const Node& a, const Node& b, bool exact)
{
    const std::string_view at = a.text();
    if (at == b.text())
        return true;
    return !exact && !a.children().empty() && !at.empty() && at.back() == '\r' &&
           at.substr(0, at.size() - 1) == b.text();
}

bool sameTree(const Node* a, const Node* b, bool exact = false)
{
    if (!a || !b)
        return a == b;
    if (a->name() != b->name() || !sameText(*a, *b, exact) || a->attributes() != b->attributes())
        return false;
    const Node* x = a->firstChild();
    const Node* y = b->firstChild();
    for (; x && y; x = x->nextSibling(), y = y->nextSibling()) {
        if (!sameTree(x, y, exact))
            return false;
    }
    return !x && !y;
}

// Malformed text such as "<a/ >" names an element "a/"; without attributes
// it is written "<a/>", an empty element named "a". Such trees are left out
// of the round trip.
bool writable(const Node& node)
{
    if (!node.name().empty() && node.name().back() == '/' && node.attributes().empty())
        return false;
    for (const Node* child : node.children()) {
        if (!writable(*child))
            return false;
    }
    return true;
}

// element/nextElement must visit exactly the children of that name, in
// order, and the text readers must answer what the tree holds.
void walk(QXXML& cursor, const Node& node, int depth)
{
    std::set<std::string> names;
    for (const Node* child : node.children())
        names.insert(std::string(child->name()));
    for (const std::string& name : names) {
        std::unique_ptr<QXXML> e(cursor.element(name));
        FUZZ_CHECK(e != nullptr);
        const Node* next = node.firstChild();
        for (; e->hasElement(); e->nextElement()) {
            while (next && next->name() != name)
                next = next->nextSibling();
            FUZZ_CHECK(next != nullptr);
            const Node& child = *next;
            next = next->nextSibling();
            FUZZ_CHECK(static_cast<QXXMLTree&>(*e).node() == &child);
            FUZZ_CHECK(e->text() == child.text());
            for (const auto& attr : child.attributes()) {
                const std::string key(attr.name());
                FUZZ_CHECK(e->get(key) == attr.value());
                (void)e->getInt(key);
                (void)e->getNumber(key);
            }
            if (depth < kMaxWalkDepth)
                walk(*e, child, depth + 1);
        }
        while (next && next->name() != name)
            next = next->nextSibling();
        FUZZ_CHECK(next == nullptr);
        (void)cursor.readInt(name);
        (void)cursor.readNumber(name);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kFuzzMaxInput)
        return 0;
    QXXMLTree tree;
    tree.loadText(reinterpret_cast<const char*>(data), size);

    // Loading through a byte array reads the same bytes.
    QXByteArray bytes;
    bytes.writeBuff(data, static_cast<uint32_t>(size));
    bytes.setPosition(0);
    QXXMLTree fromBytes;
    fromBytes.load(&bytes);
    FUZZ_CHECK(sameTree(tree.node(), fromBytes.node(), true));

    if (!tree.node())
        return 0;
    walk(tree, *tree.node(), 0);

    const std::string written = tree.saveText();
    if (!writable(*tree.node()))
        return 0;
    QXXMLTree reread;
    reread.loadText(written);
    FUZZ_CHECK(sameTree(tree.node(), reread.node()));
    if (sameTree(tree.node(), reread.node(), true))
        FUZZ_CHECK(reread.saveText() == written);

    QXByteArray saved;
    tree.save(&saved);
    FUZZ_CHECK(saved.getLength() == written.size());
    return 0;
}
