#include "core/QXByteArray.h"
#include "core/QXXMLTree.h"
#include "tests/support/PeakLiveBytes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Node = QXXMLTree::Node;

std::unique_ptr<QXXMLTree> parse(const std::string& text)
{
    auto doc = std::make_unique<QXXMLTree>();
    doc->loadText(text);
    return doc;
}

// Structural equality of two trees.
bool sameTree(const Node* a, const Node* b)
{
    if (!a || !b)
        return a == b;
    if (a->name() != b->name() || a->text() != b->text() || a->attributes() != b->attributes())
        return false;
    const Node* x = a->firstChild();
    const Node* y = b->firstChild();
    for (; x && y; x = x->nextSibling(), y = y->nextSibling()) {
        if (!sameTree(x, y))
            return false;
    }
    return !x && !y;
}

}  // namespace

TEST(XMLTree, ParsesAttributesTextAndDropsTailText)
{
    auto doc = parse("<a x=\"1\" y=\"2\">hi<b>t</b>tail</a>");
    ASSERT_TRUE(doc->hasElement());
    Node* root = doc->node();
    EXPECT_EQ(root->name(), "a");
    EXPECT_EQ(doc->get("x"), "1");
    EXPECT_EQ(doc->get("y"), "2");
    EXPECT_EQ(doc->get("z"), "");
    EXPECT_EQ(doc->text(), "hi");
    ASSERT_EQ(root->children().size(), 1u);
    EXPECT_EQ(doc->read("b"), "t");
    EXPECT_EQ(doc->saveText(), "<a x=\"1\" y=\"2\">hi\n  <b>t</b>\n</a>");
}

TEST(XMLTree, WriterIsByteExact)
{
    QXXMLTree doc;
    doc.init("scene");
    doc.set("v", "1");
    doc.setText("x");
    doc.write("obj", "y");
    EXPECT_EQ(doc.saveText(), "<scene v=\"1\">x\n  <obj>y</obj>\n</scene>");

    // Attribute order is by name whatever the order they were set in; an
    // empty element is written with both tags; deeper levels indent by two.
    QXXMLTree d2;
    d2.init("r");
    d2.set("zeta", "3");
    d2.set("alpha", "1");
    d2.set("mid", "2");
    std::unique_ptr<QXXML> c(d2.insert("c"));
    std::unique_ptr<QXXML> g(c->insert("g"));
    g->setNumber("w", 2.0f);
    g->setInt("n", -4);
    c->writeNumber("f", 1.5f);
    c->writeInt("i", 7);
    delete d2.insert("empty");
    delete d2.insert("e2");
    EXPECT_EQ(d2.saveText(),
              "<r alpha=\"1\" mid=\"2\" zeta=\"3\">\n"
              "  <c>\n"
              "    <g n=\"-4\" w=\"2\"></g>\n"
              "    <f>1.5</f>\n"
              "    <i>7</i>\n"
              "  </c>\n"
              "  <empty></empty>\n"
              "  <e2></e2>\n"
              "</r>");
}

TEST(XMLTree, EmptyElementTagsAndDeclaration)
{
    auto doc = parse("<list><item/><item k=\"v\"/></list>");
    std::unique_ptr<QXXML> it(doc->element("item"));
    ASSERT_TRUE(it->hasElement());
    EXPECT_EQ(it->get("k"), "");
    EXPECT_EQ(it->text(), "");
    it->nextElement();
    ASSERT_TRUE(it->hasElement());
    EXPECT_EQ(it->get("k"), "v");
    it->nextElement();
    EXPECT_FALSE(it->hasElement());

    auto decl = parse("<?xml version=\"1.0\"?>\n<root a=\"1\"><x>5</x></root>");
    Node* top = decl->node();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name(), "");
    ASSERT_EQ(top->children().size(), 1u);
    std::unique_ptr<QXXML> root(decl->element("root"));
    ASSERT_TRUE(root->hasElement());
    EXPECT_EQ(root->get("a"), "1");
    EXPECT_EQ(root->readInt("x"), 5);
}

TEST(XMLTree, TypedReaders)
{
    auto doc = parse("<a n=\"3.25\" i=\"-9x\"><p>12abc</p><q>abc</q><r>1.5</r></a>");
    EXPECT_EQ(doc->readInt("p"), 12);
    EXPECT_EQ(doc->readInt("q"), 0);
    EXPECT_EQ(doc->readInt("missing"), 0);
    EXPECT_FLOAT_EQ(doc->readNumber("r"), 1.5f);
    EXPECT_FLOAT_EQ(doc->getNumber("n"), 3.25f);
    EXPECT_EQ(doc->getInt("i"), -9);
    EXPECT_EQ(doc->getInt("none"), 0);
}

TEST(XMLTree, NextElementSkipsOtherNames)
{
    auto doc = parse("<r><a>1</a><b>x</b><a>2</a><a>3</a></r>");
    std::unique_ptr<QXXML> it(doc->element("a"));
    std::string seen;
    for (; it->hasElement(); it->nextElement())
        seen += it->text();
    EXPECT_EQ(seen, "123");
    std::unique_ptr<QXXML> none(doc->element("zzz"));
    EXPECT_FALSE(none->hasElement());
    EXPECT_EQ(none->text(), "");
    EXPECT_EQ(none->read("a"), "");
    EXPECT_EQ(none->insert("x"), nullptr);
    // The root has no siblings.
    doc->nextElement();
    EXPECT_FALSE(doc->hasElement());
}

TEST(XMLTree, EscapedCharactersRoundTrip)
{
    QXXMLTree doc;
    doc.init("t");
    doc.set("q", "say \"hi\" & <bye>");
    doc.write("c", "a<b && c>d \"e\" 'f' ?/> x");
    const std::string saved = doc.saveText();
    EXPECT_EQ(saved,
              "<t q=\"say &quot;hi&quot; &amp; &lt;bye&gt;\">\n"
              "  <c>a&lt;b &amp;&amp; c&gt;d &quot;e&quot; 'f' ?/&gt; x</c>\n"
              "</t>");
    auto back = parse(saved);
    EXPECT_TRUE(sameTree(doc.node(), back->node()));
    EXPECT_EQ(back->get("q"), "say \"hi\" & <bye>");
    EXPECT_EQ(back->read("c"), "a<b && c>d \"e\" 'f' ?/> x");
    EXPECT_EQ(back->saveText(), saved);

    auto apos = parse("<a v=\"&apos;x&apos; &unknown; &amp\">&lt;&gt;</a>");
    EXPECT_EQ(apos->get("v"), "'x' &unknown; &amp");
    EXPECT_EQ(apos->text(), "<>");
}

// A loaded tree keeps its strings in the bytes it was read from; values
// rewritten there, longer, shorter or with entities, must leave the values
// beside them as they were.
TEST(XMLTree, EditsOfALoadedTreeKeepTheirNeighbours)
{
    struct Edit {
        const char* key;
        const char* value;
    };
    const Edit edits[] = {
        {"b", "a much longer value than before"},
        {"b", "s"},
        {"b", ""},
        {"b", "x&y<z"},
        {"a", "&amp;"},
        {"c", "3"},
        {"aa", "inserted"},
        {"b", "grown again, longer still"},
    };
    const std::string source = "<r a=\"1&amp;2\" b=\"bee\" c=\"sea\">lead<k>kid &lt;1&gt;</k><k>two</k></r>";
    auto doc = parse(source);
    std::unique_ptr<QXXML> kid(doc->element("k"));
    std::map<std::string, std::string> expected = {{"a", "1&2"}, {"b", "bee"}, {"c", "sea"}};
    for (const Edit& edit : edits) {
        doc->set(edit.key, edit.value);
        expected[edit.key] = edit.value;
        for (const auto& [key, value] : expected)
            EXPECT_EQ(doc->get(key), value) << "after setting " << edit.key;
        EXPECT_EQ(doc->text(), "lead");
        EXPECT_EQ(kid->text(), "kid <1>");
    }
    static_cast<QXXMLTree&>(*kid).setText("a kid text longer than the first");
    doc->setText("l");
    doc->write("k", "three");
    EXPECT_EQ(doc->saveText(),
              "<r a=\"&amp;amp;\" aa=\"inserted\" b=\"grown again, longer still\" c=\"3\">l\n"
              "  <k>a kid text longer than the first</k>\n"
              "  <k>two</k>\n"
              "  <k>three</k>\n"
              "</r>");

    // Loading again into the same document replaces its tree: cursors on
    // the first tree read as empty, as after a delete, and new ones read the
    // new tree.
    doc->loadText("<r b=\"other\"><k>new</k></r>");
    EXPECT_EQ(doc->get("b"), "other");
    EXPECT_FALSE(kid->hasElement());
    EXPECT_EQ(kid->text(), "");
    kid->nextElement();
    EXPECT_EQ(kid->text(), "");
    EXPECT_EQ(doc->read("k"), "new");
}

TEST(XMLTree, GeneratedTreesRoundTrip)
{
    std::mt19937 rng(42);
    const std::string alphabet = "abc XYZ09<>&\"'?/=.\t-";
    auto randomText = [&](size_t maxLen) {
        std::string s;
        const size_t n = rng() % (maxLen + 1);
        for (size_t i = 0; i < n; ++i)
            s += alphabet[rng() % alphabet.size()];
        return s;
    };
    for (int round = 0; round < 50; ++round) {
        QXXMLTree doc;
        doc.init("root");
        std::vector<std::unique_ptr<QXXML>> cursors;
        std::vector<QXXML*> open = {&doc};
        for (int i = 0; i < 30; ++i) {
            QXXML* parent = open[rng() % open.size()];
            cursors.emplace_back(parent->insert("n" + std::to_string(rng() % 4)));
            QXXML* child = cursors.back().get();
            child->set("k" + std::to_string(rng() % 3), randomText(8));
            open.push_back(child);
        }
        // Text only on leaves: an element keeps just the text before its
        // first child, and the writer puts the children after the text.
        for (QXXML* c : open) {
            auto* tree = static_cast<QXXMLTree*>(c);
            if (tree->node()->children().empty())
                tree->setText(randomText(12));
        }
        const std::string saved = doc.saveText();
        auto back = parse(saved);
        ASSERT_TRUE(sameTree(doc.node(), back->node())) << saved;
        EXPECT_EQ(back->saveText(), saved);
    }
}

TEST(XMLTree, ParentTextBeforeChildrenRoundTrips)
{
    QXXMLTree doc;
    doc.init("p");
    doc.setText("lead");
    doc.write("c", "1");
    auto back = parse(doc.saveText());
    EXPECT_EQ(back->text(), "lead");
    EXPECT_EQ(back->saveText(), doc.saveText());
}

TEST(XMLTree, MalformedInputNeverCrashes)
{
    const char* inputs[] = {
        "",
        "<",
        "<a",
        "<a x=",
        "<a x=\"unterminated",
        "</a></b></c>",
        "<a></a><b>after root</b><c/>",
        "<a><b><c>",
        "<a x=\"1\"/><b/>",
        "text only",
        "<?",
        "<?xml?>",
        "<a =\"1\" b = \"2\">",
        "<<<>>>///",
        "<a/>/>/>",
        "<a>\"\"\"</a>",
        "<a b=\"1\" b=\"2\"></a>",
    };
    for (const char* in : inputs) {
        SCOPED_TRACE(in);
        auto doc = parse(in);
        (void)doc->saveText();
    }
    auto dup = parse("<a b=\"1\" b=\"2\"></a>");
    EXPECT_EQ(dup->get("b"), "2");
    auto spaced = parse("<a b = \"2\"></a>");
    EXPECT_EQ(spaced->get(""), "2");
    auto after = parse("<a></a><b>after root</b>");
    EXPECT_EQ(after->node()->name(), "a");
    EXPECT_TRUE(after->node()->children().empty());
    auto unclosed = parse("<a><b><c>x");
    EXPECT_EQ(unclosed->saveText(), "<a>\n  <b>\n    <c></c>\n  </b>\n</a>");

    // Random bytes: whatever tree comes out, no crash and no leak.
    std::mt19937 rng(7);
    const std::string pieces[] = {"<", ">", "/", "?", "\"", "=", " ", "a", "b", "&amp;", "\n"};
    for (int round = 0; round < 300; ++round) {
        std::string s;
        const int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; ++i)
            s += pieces[rng() % (sizeof(pieces) / sizeof(pieces[0]))];
        auto doc = parse(s);
        (void)doc->saveText();
    }
}

TEST(XMLTree, NestingPastTheLimitLoadsNoTree)
{
    auto nested = [](int levels) {
        std::string s;
        for (int i = 0; i < levels; ++i)
            s += "<a>";
        s += "x";
        for (int i = 0; i < levels; ++i)
            s += "</a>";
        return s;
    };
    // At the limit the tree loads whole and writes back.
    auto deepest = parse(nested(QXXMLTree::kMaxDepth));
    ASSERT_TRUE(deepest->hasElement());
    EXPECT_EQ(parse(deepest->saveText())->saveText(), deepest->saveText());
    // Siblings do not add up: closed elements give their level back.
    auto wide = parse("<r>" + nested(QXXMLTree::kMaxDepth - 1) + nested(QXXMLTree::kMaxDepth - 1) + "</r>");
    ASSERT_TRUE(wide->hasElement());
    EXPECT_EQ(wide->node()->children().size(), 2u);

    // One level more, or a file of unclosed tags (this one used to overflow
    // the stack when the tree was freed), gives no tree.
    EXPECT_FALSE(parse(nested(QXXMLTree::kMaxDepth + 1))->hasElement());
    std::string unclosed;
    for (int i = 0; i < 300000; ++i)
        unclosed += "<a>";
    auto flood = parse(unclosed);
    EXPECT_FALSE(flood->hasElement());
    EXPECT_EQ(flood->saveText(), "");
}

// A node took about 140 bytes an element, so a file of bare "<a/>" cost 37
// bytes a byte (16 MB: 594 MB) with no bound on the elements. A document now
// holds at most kMaxElements elements and kMaxAttributes attributes, loaded
// or added, each in a record of the size docs/LIMITS.md states; at the
// bounds a tree loads, one past them loads none, and the live bytes of a
// load are the text's copy and those records.
TEST(XMLTree, ElementsAndAttributesAreBoundedByATotal)
{
    PeakLiveBytes::available();
    // One copy of the longest text, read at the lengths each case wants.
    std::string elements = "<r>";
    elements.reserve(4 * QXXMLTree::kMaxElements + 8);
    for (size_t i = 0; i < QXXMLTree::kMaxElements; ++i)
        elements += "<a/>";
    std::string attributes = "<r";
    attributes.reserve(5 * QXXMLTree::kMaxAttributes + 8);
    for (size_t i = 0; i <= QXXMLTree::kMaxAttributes; ++i)
        attributes += " b=\"\"";
    const std::string ended = "</r>";
    const auto bare = [&](size_t count) { return elements.substr(0, 3 + 4 * (count - 1)) + ended; };
    const auto written = [&](size_t count) { return attributes.substr(0, 2 + 5 * count) + "/>"; };
    struct Case {
        const char* what;
        std::string text;
        bool loads;
        size_t elements, attributes;
    };
    const Case cases[] = {
        {"the most elements", bare(QXXMLTree::kMaxElements), true, QXXMLTree::kMaxElements, 0},
        {"one element more", bare(QXXMLTree::kMaxElements + 1), false, 0, 0},
        {"the most attributes", written(QXXMLTree::kMaxAttributes), true, 1, QXXMLTree::kMaxAttributes},
        {"one attribute more", written(QXXMLTree::kMaxAttributes + 1), false, 0, 0},
    };
    std::vector<std::unique_ptr<QXXMLTree>> loaded;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PeakLiveBytes::reset();
        auto doc = std::make_unique<QXXMLTree>();
        doc->loadText(c.text);
        const size_t peak = PeakLiveBytes::get();
        ASSERT_EQ(doc->hasElement(), c.loads);
        EXPECT_EQ(doc->elementCount(), c.elements);
        EXPECT_EQ(doc->attributeCount(), c.attributes);
        if (PeakLiveBytes::available() && c.loads) {
            // The copy of the text, 80 bytes an element and 32 an attribute,
            // and the attribute list of the open tag while it is read (16
            // bytes each); a megabyte for the pool's last chunk and the rest.
            const size_t budget = c.text.size() + 80 * c.elements + 48 * c.attributes + (size_t(1) << 20);
            std::printf("xml of %s: %zu bytes, peak %.1f MB (budget %.1f MB)\n", c.what, c.text.size(),
                        peak / 1048576.0, budget / 1048576.0);
            EXPECT_LE(peak, budget);
        }
        if (c.loads)
            loaded.push_back(std::move(doc));
    }

    // Added by a cursor, the same totals hold: past them insert answers
    // null, write adds nothing and a new attribute is not set (the value of
    // one already there still changes).
    QXXMLTree& most = *loaded[0];
    EXPECT_EQ(most.insert("b"), nullptr);
    most.write("c", "x");
    EXPECT_EQ(most.read("c"), "");
    EXPECT_EQ(most.elementCount(), QXXMLTree::kMaxElements);
    // The one tag that wrote the most attributes (the same name over and
    // over) takes no new one.
    QXXMLTree& full = *loaded[1];
    full.set("c", "1");
    EXPECT_EQ(full.get("c"), "");
    full.set("b", "2");
    EXPECT_EQ(full.get("b"), "2");
    EXPECT_EQ(full.saveText(), "<r b=\"2\"></r>");
    // Which bound refused them, as a script's write and set say it.
    EXPECT_STREQ(most.childRefusal(), "the document holds the most elements it may (1048576)");
    EXPECT_STREQ(full.attributeRefusal("c"), "the document holds the most attributes it may (2097152)");
    EXPECT_EQ(full.attributeRefusal("b"), nullptr);

    // The totals are those of the tree a document holds now: loaded or
    // made again, a full document takes elements and attributes anew.
    most.loadText("<r/>");
    ASSERT_TRUE(most.hasElement());
    EXPECT_EQ(most.elementCount(), 1u);
    EXPECT_EQ(most.childRefusal(), nullptr);
    most.write("c", "x");
    EXPECT_EQ(most.read("c"), "x");
    full.init("r");
    full.set("c", "1");
    EXPECT_EQ(full.get("c"), "1");
    EXPECT_EQ(full.attributeCount(), 1u);
}

// A document a game keeps and loads or builds again (its save, rebuilt
// before every save; a level file read over the same document) holds its
// latest tree alone: the bytes it holds and its totals stay those of one
// tree however often it is used, where every tree it ever held stayed in its
// pool until, after 2^20 elements over its life, loads and writes gave
// nothing.
TEST(XMLTree, ADocumentUsedAgainHoldsItsLatestTreeAlone)
{
    PeakLiveBytes::available();
    std::string level = "<level n=\"1\">";
    for (int i = 0; i < 40; ++i)
        level += "<item k=\"" + std::to_string(i) + "\">t</item>";
    level += "</level>";
    const struct {
        const char* what;
        void (*use)(QXXMLTree&, const std::string&);
        uint32_t elements;
    } ways[] = {
        {"loaded again", [](QXXMLTree& doc, const std::string& text) { doc.loadText(text); }, 41},
        {"built again",
         [](QXXMLTree& doc, const std::string&) {
             doc.init("save");
             doc.setInt("version", 3);
             for (int i = 0; i < 40; ++i)
                 doc.writeInt("item", i);
         },
         41},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        QXXMLTree doc;
        way.use(doc, level);
        const std::string first = doc.saveText();
        PeakLiveBytes::reset();
        for (int cycle = 0; cycle < 64; ++cycle)
            way.use(doc, level);
        EXPECT_EQ(doc.elementCount(), way.elements);
        EXPECT_EQ(doc.saveText(), first);
        if (PeakLiveBytes::available()) {
            EXPECT_LE(PeakLiveBytes::now(), 0) << "bytes held after 64 more uses";
        }
    }
}

// Every way a cursor adds an element keeps the loader's bound: insert, and
// write followed by element on what it wrote.
TEST(XMLTree, NoWayOfAddingElementsBuildsDeeperThanALoadReads)
{
    using Step = QXXML* (*)(QXXML&);
    const struct {
        const char* way;
        Step down;
    } ways[] = {
        {"insert", [](QXXML& at) { return at.insert("a"); }},
        {"write then element",
         [](QXXML& at) -> QXXML* {
             at.write("a", "t");
             std::unique_ptr<QXXML> child(at.element("a"));
             return child->hasElement() ? child.release() : nullptr;
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.way);
        QXXMLTree root;
        root.init("a");
        // Cursors made by insert and element belong to the caller; keep them
        // for the walk.
        std::vector<std::unique_ptr<QXXML>> cursors;
        QXXML* cursor = &root;
        int depth = 1;
        while (QXXML* child = way.down(*cursor)) {
            cursors.emplace_back(child);
            cursor = child;
            ++depth;
            ASSERT_LE(depth, QXXMLTree::kMaxDepth + 1);
        }
        // The deepest tree a file may hold; the deepest element takes no
        // child, and the tree reads back as saved.
        EXPECT_EQ(depth, QXXMLTree::kMaxDepth);
        EXPECT_EQ(static_cast<QXXMLTree*>(cursor)->node()->depth(), QXXMLTree::kMaxDepth);
        EXPECT_TRUE(static_cast<QXXMLTree*>(cursor)->node()->children().empty());
        const std::string saved = root.saveText();
        auto back = parse(saved);
        ASSERT_TRUE(back->hasElement());
        EXPECT_EQ(back->saveText(), saved);
    }
}

TEST(XMLTree, CursorsFromInsertAndElementDoNotOwnTheTree)
{
    auto doc = std::make_unique<QXXMLTree>();
    doc->init("r");
    QXXML* child = doc->insert("c");
    child->set("a", "1");
    delete child;
    QXXML* again = doc->element("c");
    EXPECT_EQ(again->get("a"), "1");
    delete again;
    // A second init replaces the tree: a cursor still pointing into the
    // first reads as empty and writes nothing.
    std::unique_ptr<QXXML> keep(doc->element("c"));
    doc->init("other");
    EXPECT_FALSE(keep->hasElement());
    EXPECT_EQ(keep->get("a"), "");
    keep->write("w", "1");
    EXPECT_EQ(doc->saveText(), "<other></other>");
    keep.reset();
    doc.reset();
}

// Scripts delete documents while cursors taken from them live on; every
// answer of such a cursor is empty and nothing reads the freed tree
// (AddressSanitizer would report it).
TEST(XMLTree, CursorsOfADeletedDocumentAnswerEmpty)
{
    auto doc = parse("<a><b k=\"v\">t<c>1</c></b><b>2</b></a>");
    std::unique_ptr<QXXML> b(doc->element("b"));
    std::unique_ptr<QXXML> c(b->element("c"));
    std::unique_ptr<QXXML> inserted(b->insert("n"));
    std::unique_ptr<QXXML> sibling(doc->element("b"));
    ASSERT_EQ(b->get("k"), "v");
    ASSERT_EQ(c->text(), "1");
    doc.reset();

    for (QXXML* cursor : {b.get(), c.get(), inserted.get(), sibling.get()}) {
        EXPECT_FALSE(cursor->hasElement());
        EXPECT_EQ(cursor->text(), "");
        EXPECT_EQ(cursor->get("k"), "");
        EXPECT_EQ(cursor->read("c"), "");
        EXPECT_EQ(cursor->readInt("c"), 0);
        EXPECT_EQ(cursor->getNumber("k"), 0.0f);
        cursor->set("k", "w");
        cursor->write("c", "3");
        cursor->setInt("i", 1);
        cursor->nextElement();
        EXPECT_EQ(cursor->insert("x"), nullptr);
        std::unique_ptr<QXXML> child(cursor->element("c"));
        ASSERT_NE(child, nullptr);
        EXPECT_FALSE(child->hasElement());
        QXByteArray out;
        cursor->save(&out);
        EXPECT_EQ(out.getLength(), 0u);
        EXPECT_EQ(static_cast<QXXMLTree*>(cursor)->node(), nullptr);
        EXPECT_EQ(static_cast<QXXMLTree*>(cursor)->saveText(), "");
    }

    // A cursor given a tree of its own works again, and its children now
    // depend on it alone.
    b->init("own");
    b->set("k", "mine");
    EXPECT_EQ(b->get("k"), "mine");
    std::unique_ptr<QXXML> ownChild(b->insert("d"));
    ownChild->set("z", "1");
    EXPECT_EQ(static_cast<QXXMLTree*>(b.get())->saveText(), "<own k=\"mine\">\n  <d z=\"1\"></d>\n</own>");
    b.reset();
    EXPECT_EQ(ownChild->get("z"), "");
}

TEST(XMLTree, CursorsOutlivedByTheirDocumentKeepWorking)
{
    auto doc = parse("<a><b>1</b><b>2</b></a>");
    {
        std::unique_ptr<QXXML> b(doc->element("b"));
        b->nextElement();
        EXPECT_EQ(b->text(), "2");
        std::unique_ptr<QXXML> n(b->insert("n"));
        n->set("k", "v");
    }
    EXPECT_EQ(doc->saveText(), "<a>\n  <b>1</b>\n  <b>2\n    <n k=\"v\"></n>\n  </b>\n</a>");
}

TEST(XMLTree, LoadAndSaveThroughByteArray)
{
    const std::string text = "<a k=\"v\">\n  <b>1</b>\n</a>";
    QXByteArray in;
    in.writeUTFBytes(text);
    in.setPosition(0);
    QXXMLTree doc;
    doc.load(&in);
    EXPECT_EQ(in.getPosition(), in.getLength());
    EXPECT_EQ(doc.get("k"), "v");
    EXPECT_EQ(doc.readInt("b"), 1);
    // Loading starts at the position.
    QXByteArray tail;
    tail.writeUTFBytes("<x/>" + text);
    tail.setPosition(4);
    QXXMLTree fromTail;
    fromTail.load(&tail);
    EXPECT_EQ(tail.getPosition(), tail.getLength());
    EXPECT_EQ(fromTail.saveText(), text);

    // The writer starts at the position and grows the array as needed.
    QXByteArray out;
    out.writeUTFBytes("xy");
    doc.save(&out);
    out.setPosition(0);
    EXPECT_EQ(out.readUTFBytes(out.getLength()), "xy" + text);

    QXByteArray none;
    QXXMLTree empty;
    empty.save(&none);
    EXPECT_EQ(none.getLength(), 0u);
}
