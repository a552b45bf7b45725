#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>

#include "core/QXWeakRef.h"

class QXEffectSystem;

// The effect that first read a url outside editor mode: later effects of the
// url copy it instead of reading the document again. Entries are weak: a
// deleted (or disposed) definition reads as none and the next effect of its
// url reads the document and takes its place.
class QXEffectDefinitions {
public:
    // The url's living, undisposed definition, or null.
    static QXEffectSystem* find(const std::string& url);
    static void record(const std::string& url, QXEffectSystem* effect);
    // Why particles were refused an effect: a file nested in itself or too
    // deep (keyed by the effect file), or the root effect's budget spent
    // (keyed by the root's file).
    enum Refusal { NESTING, BUDGET, OBJECTS };
    // True the first time url is refused for that reason, so that it is
    // reported once.
    static bool firstRefusal(const std::string& url, Refusal why = NESTING);
    // Forgets every entry and refusal (tests, shut-down).
    static void clear();
    // Urls with an entry, gone ones included.
    static int size();

private:
    static std::map<std::string, QXWeakRef<QXEffectSystem>>& table();
    static std::set<std::pair<std::string, Refusal>>& refused();
};
