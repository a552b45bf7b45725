#pragma once

#include <string>

class QXByteArray;

// The local store of downloaded files, keyed by URL exactly as requested and
// versioned: a request names the lowest version it accepts.
class QXResourceCache {
public:
    static QXResourceCache* instance;

    QXResourceCache();
    virtual ~QXResourceCache();
    QXResourceCache(const QXResourceCache&) = delete;
    QXResourceCache& operator=(const QXResourceCache&) = delete;

    // Stores a copy of the bytes; a negative version stores into the permanent
    // blob and only when the name is not cached yet.
    virtual void put(const std::string& name, const QXByteArray& bytes, int version) = 0;

    // A new byte array owned by the caller (position 0, empty resUrl), or null.
    virtual QXByteArray* get(const std::string& name, int minVersion) = 0;

    // Forgets every downloaded entry; pushed (permanent) entries stay.
    virtual void clean() = 0;
};
