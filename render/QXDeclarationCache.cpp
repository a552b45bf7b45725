/*
 * Hands out vertex declarations by kind, making each on its first request after a device context
 * exists. A request tries the last answer, then the map, and only then feeds the kind's elements
 * to the context, which creates the declaration. The cache owns what it stores and deletes it in
 * dispose, so pointers handed out earlier must not be used after that.
 */
#include "render/QXDeclarationCache.h"

#include "render/QXContext.h"
#include "render/QXDeclaration.h"

namespace {

struct Element {
    int usage;
    int format;  // VertexElementFormat: 1 two, 2 three, 3 four floats
    int stream;
    int offset;  // in floats
};

// Streams 4 and 5 are used by no other per-stream recipe, so the bones can join any mesh kind
// without moving its elements.
const Element kBones[] = {{4, 3, 4, 0}, {5, 3, 5, 0}};

template <size_t N>
void add(const Element (&elements)[N])
{
    for (const Element& element : elements)
        QXContext::instance->addDeclarationElement(element.usage, element.offset, element.format, element.stream);
}

// Adds the elements of a kind; false when the kind has no recipe.
bool addRecipe(int kind)
{
    static const Element kMesh[] = {{0, 2, 0, 0}, {1, 1, 1, 0}, {2, 2, 2, 0}};
    static const Element kMeshUV4[] = {{0, 2, 0, 0}, {1, 3, 1, 0}, {2, 2, 2, 0}};
    switch (kind) {
    // An odd mesh kind is the even kind below it with the bone indices and
    // weights added first.
    case 1:
    case 3:
    case 5:
    case 7:
    case 11:
    case 13:
    case 15:
    case 17:
    case 51:
        // Being odd is not enough: 21, 31, 41 and 61 have recipes of their own. A kind listed here
        // needs a recipe at kind - 1; 13 adds the bones, then 12, which adds 10 and one element
        // more.
        add(kBones);
        return addRecipe(kind - 1);
    case 0:
        add(kMesh);
        return true;
    case 2:
        add(kMesh);
        add({{3, 3, 3, 0}});
        return true;
    case 4:
        add(kMesh);
        add({{3, 1, 3, 0}});
        return true;
    case 6:
        add(kMeshUV4);
        return true;
    case 10:
        add(kMesh);
        add({{3, 2, 3, 0}});
        return true;
    case 12:
        addRecipe(10);
        add({{6, 3, 6, 0}});
        return true;
    case 14:
        addRecipe(10);
        add({{6, 1, 6, 0}});
        return true;
    case 16:
        add(kMeshUV4);
        add({{3, 2, 3, 0}});
        return true;
    case 20:
        add({{0, 2, 0, 0}, {1, 1, 0, 3}});
        return true;
    case 21:
        addRecipe(20);
        add({{2, 1, 0, 5}});
        return true;
    case 30:
        add({{0, 2, 0, 0}, {1, 3, 0, 3}});
        return true;
    case 31:
        addRecipe(30);
        // Offsets run on within stream 0: three floats from 0, four from 3, so this element starts
        // at 7.
        add({{2, 3, 0, 7}});
        return true;
    case 32:
    case 61:
        // Nine floats a vertex (0 to 2, 3 to 6, 7 to 8), in the order QXImageQueue writes them for
        // kind 32.
        add({{0, 2, 0, 0}, {1, 1, 0, 7}, {2, 3, 0, 3}});
        return true;
    case 40:
        add({{0, 2, 0, 0}, {2, 3, 0, 3}, {3, 3, 0, 7}, {1, 2, 1, 0}});
        return true;
    case 41:
        add({{0, 2, 0, 0}, {2, 3, 0, 3}, {1, 2, 1, 0}});
        return true;
    case 50:
        add({{0, 2, 0, 0}, {1, 1, 1, 0}, {2, 3, 2, 0}});
        return true;
    case 52:
        add({{0, 2, 0, 0}});
        return true;
    case 60:
        add({{0, 2, 0, 0}, {1, 1, 0, 7}, {2, 3, 0, 3}, {3, 2, 0, 9}, {4, 3, 0, 12}});
        return true;
    case 62:
        addRecipe(61);
        add({{3, 2, 0, 9}});
        return true;
    default:
        return false;
    }
}

}  // namespace

QXDeclarationCache* QXDeclarationCache::instance()
{
    static QXDeclarationCache cache;
    return &cache;
}

QXDeclarationCache::~QXDeclarationCache()
{
    dispose();
}

QXDeclaration* QXDeclarationCache::getDeclaration(int kind)
{
    // A remembered null never matches here and is answered from the map instead.
    if (mLast && kind == mLastKind)
        return mLast;
    auto kept = mDeclarations.find(kind);
    if (kept != mDeclarations.end()) {
        mLastKind = kind;
        mLast = kept->second;
        return kept->second;
    }
    // Before a device exists nothing is kept: the kind is made once one does.
    if (!QXContext::instance)
        return nullptr;
    QXDeclaration* declaration = nullptr;
    if (addRecipe(kind))
        declaration = QXContext::instance->createDeclaration();
    mDeclarations[kind] = declaration;
    return declaration;
}

void QXDeclarationCache::dispose()
{
    for (auto& entry : mDeclarations) {
        if (entry.second) {
            entry.second->dispose();
            delete entry.second;
        }
    }
    mDeclarations.clear();
    // Without this the shortcut in getDeclaration could return a deleted declaration.
    mLast = nullptr;
}
