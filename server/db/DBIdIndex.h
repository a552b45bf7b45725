#pragma once

#include <string>
#include <unordered_set>

class DBValue;

// The "_id" texts of one collection, so that a generated id is checked
// against the collection in constant time instead of a scan. It may also
// hold ids whose documents have gone (an insert undone after a failed save):
// that only makes the generator skip an id it could have used. A removal
// drops the collection's index, so removed ids do not pile up.
class DBIdIndex {
public:
    // Every string "_id" of the collection's documents.
    explicit DBIdIndex(const DBValue& collection);

    void add(const std::string& id) { mIds.insert(id); }
    // The document's "_id" when it is a string.
    void addDocument(const DBValue& document);
    bool contains(const std::string& id) const { return mIds.count(id) != 0; }
    size_t size() const { return mIds.size(); }

private:
    std::unordered_set<std::string> mIds;
};
