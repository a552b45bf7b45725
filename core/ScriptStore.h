// Scripts delivered in memory by a start pack, keyed by normalised path.
// Filled on the main thread before the server thread starts and only read
// afterwards, by both script states' file loader.
#pragma once

#include <map>
#include <memory>
#include <string>

struct ScriptData {
    const char* data = nullptr;
    int length = 0;
};

class ScriptStore {
public:
    static ScriptStore& instance();

    // Separators become "/" as the installed NativePath converter turns them
    // (a "\" that ends a double-byte character stays), "./a" becomes "/a",
    // "a" becomes "/a"; one-character paths are left as they are.
    static std::string normalisePath(const std::string& path);

    // The store keeps its own copy of the bytes, so an entry stays valid
    // whatever happens to the buffer it was filled from.
    void put(const std::string& path, const char* data, int length);
    const ScriptData* find(const std::string& path) const;
    // The entry stored under exactly this key (a normalised path).
    const ScriptData* findKey(const std::string& key) const;
    std::size_t size() const { return mEntries.size(); }
    void clear() { mEntries.clear(); }

    // True once a start pack supplied the scripts: the store is then looked up
    // before the disk. Written once, before any script state reads it.
    static bool scriptsFromMemory;

private:
    struct Entry {
        std::unique_ptr<char[]> bytes;
        ScriptData data;
    };
    std::map<std::string, Entry> mEntries;
};
