#pragma once

#include <gtest/gtest.h>

#include <string>

#include "server/db/DBJson.h"
#include "server/db/DBValue.h"

// A document from its JSON text (a failed parse fails the test).
inline DBValue::Ptr doc(const std::string& json)
{
    DBJsonParseResult r = parseJsonDocument(json);
    EXPECT_TRUE(r.document) << r.error;
    return std::move(r.document);
}

// A store's tree as plain JSON, or "" for none.
inline std::string dump(const DBValue* root)
{
    std::string out;
    if (root)
        writePlainJson(*root, out);
    return out;
}
