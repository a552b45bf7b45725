#include "server/db/DBIdIndex.h"

#include "server/db/DBValue.h"

DBIdIndex::DBIdIndex(const DBValue& collection)
{
    mIds.reserve(collection.elements().size());
    for (const DBValue& document : collection.elements())
        addDocument(document);
}

void DBIdIndex::addDocument(const DBValue& document)
{
    if (document.type() != DBValue::Object)
        return;
    const DBValue* id = document.member("_id");
    if (id && id->type() == DBValue::String)
        mIds.emplace(id->text());
}
