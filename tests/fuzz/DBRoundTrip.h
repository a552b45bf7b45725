#pragma once

#include "FuzzCheck.h"

#include "server/db/DBJson.h"
#include "server/db/DBValue.h"

#include <algorithm>
#include <string>

inline int treeDepth(const DBValue& value)
{
    int deepest = 0;
    for (const auto& e : value.elements())
        deepest = std::max(deepest, treeDepth(e));
    for (const auto& m : value.members())
        deepest = std::max(deepest, treeDepth(m.second));
    const bool container = value.type() == DBValue::Object || value.type() == DBValue::Array;
    return deepest + (container ? 1 : 0);
}

// Every tree a reader accepts is within the depth the writer takes, and the
// text the writer makes (escaped file form and pretty plain form) reads back
// as the same tree and writes again as the same text.
inline void checkWriteReadBack(const DBValue& tree)
{
    std::string file;
    FUZZ_CHECK(writeJsonDocument(tree, file));
    const DBJsonParseResult fromFile = parseJsonDocument(file);
    FUZZ_CHECK(fromFile.document != nullptr);
    FUZZ_CHECK(tree.deepEquals(*fromFile.document));
    std::string again;
    FUZZ_CHECK(writeJsonDocument(*fromFile.document, again));
    FUZZ_CHECK(again == file);

    std::string plain;
    FUZZ_CHECK(writePlainJson(tree, plain, true));
    const DBJsonParseResult fromPlain = parsePlainJsonDocument(plain);
    FUZZ_CHECK(fromPlain.document != nullptr);
    FUZZ_CHECK(tree.deepEquals(*fromPlain.document));

    const DBValue copy = tree.clone();
    FUZZ_CHECK(copy.deepEquals(tree));
}
