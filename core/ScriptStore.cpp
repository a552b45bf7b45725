/*
 * Keeps scripts in memory under normalised paths. put and find normalise alike, so "a.lua",
 * "./a.lua" and "/a.lua" reach one entry, while findKey takes a key already in that form.
 */
#include "core/ScriptStore.h"

#include <cstring>

#include "core/NativePath.h"

bool ScriptStore::scriptsFromMemory = false;

ScriptStore& ScriptStore::instance()
{
    static ScriptStore store;
    return store;
}

std::string ScriptStore::normalisePath(const std::string& path)
{
    // Keys are paths as the disk would take them, so a store entry and the
    // file it stands for are found by the same name.
    std::string p = NativePath::of(path);
    if (p.size() > 1) {
        if (p.compare(0, 2, "./") == 0) {
            p.erase(0, 1);
        } else if (p[0] != '/') {
            p.insert(p.begin(), '/');
        }
    }
    return p;
}

void ScriptStore::put(const std::string& path, const char* data, int length)
{
    if (length < 0)
        length = 0;
    Entry entry;
    // The extra byte holds a terminator that length does not count, so an empty script still has a
    // valid pointer.
    entry.bytes.reset(new char[static_cast<std::size_t>(length) + 1]);
    if (length > 0)
        std::memcpy(entry.bytes.get(), data, static_cast<std::size_t>(length));
    entry.bytes[static_cast<std::size_t>(length)] = '\0';
    entry.data.data = entry.bytes.get();
    entry.data.length = length;
    // Moving the entry leaves its heap block in place, so data.data stays valid. A repeated key
    // replaces the entry and frees its old bytes.
    mEntries[normalisePath(path)] = std::move(entry);
}

const ScriptData* ScriptStore::find(const std::string& path) const
{
    return findKey(normalisePath(path));
}

const ScriptData* ScriptStore::findKey(const std::string& key) const
{
    auto it = mEntries.find(key);
    return it == mEntries.end() ? nullptr : &it->second.data;
}
