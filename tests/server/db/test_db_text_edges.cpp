// The shared table of texts through the document store: as a string and as
// a member's name of a document, in JSON text and saved, reloaded from disk
// and read back. Documents hold bytes, so each text comes back whole or with
// the replacement its column states.
#include "DBTestDir.h"

#include "server/db/DBJson.h"
#include "server/db/DBStore.h"
#include "tests/support/TextEdgeInputs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<const TextEdgeInput*> allInputs()
{
    std::vector<const TextEdgeInput*> inputs;
    for (const TextEdgeInput& input : textEdgeAnsiInputs())
        inputs.push_back(&input);
    for (const TextEdgeInput& input : textEdgeUtf8Inputs())
        inputs.push_back(&input);
    return inputs;
}

DBValue::Ptr documentOf(const std::string& text)
{
    DBValue::Ptr document = DBValue::makeObject();
    document->insertMember("s", DBValue::ofString(text));
    document->insertMember(text, DBValue::ofNumber(1));
    return document;
}

void expectHolds(const DBValue* document, const std::string& text)
{
    ASSERT_NE(document, nullptr);
    const DBValue* s = document->member("s");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::string(s->text()), text);
    const DBValue* named = document->member(text);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->number(), 1.0);
}

}  // namespace

using TextEdgesDB = DBTestDir;

TEST_F(TextEdgesDB, DocumentTextComesBackWholeOrAsStated)
{
    const std::vector<const TextEdgeInput*> inputs = allInputs();
    DBStore store;
    ASSERT_TRUE(store.connect("edges"));
    for (const TextEdgeInput* input : inputs) {
        SCOPED_TRACE(input->name);
        DBValue::Ptr document = documentOf(input->text);

        // The store's own JSON and the plain JSON handed to people.
        std::string json;
        ASSERT_TRUE(writeJsonDocument(*document, json));
        DBJsonParseResult parsed = parseJsonDocument(json);
        ASSERT_TRUE(parsed.document) << parsed.error;
        expectHolds(parsed.document.get(), input->text);
        std::string plain;
        ASSERT_TRUE(writePlainJson(*document, plain));
        DBJsonParseResult parsedPlain = parsePlainJsonDocument(plain);
        ASSERT_TRUE(parsedPlain.document) << parsedPlain.error;
        expectHolds(parsedPlain.document.get(), input->text);

        ASSERT_TRUE(store.insert("docs", std::move(document)));
    }

    store.close();
    DBStore again;
    ASSERT_TRUE(again.connect("edges"));
    const DBValue* docs = again.root()->member("docs");
    ASSERT_NE(docs, nullptr);
    ASSERT_EQ(docs->elements().size(), inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(inputs[i]->name);
        expectHolds(&docs->elements()[i], inputs[i]->text);
    }
}
