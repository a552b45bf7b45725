#include "effects/QXEffectDefinitions.h"

#include "effects/QXEffectSystem.h"

std::map<std::string, QXWeakRef<QXEffectSystem>>& QXEffectDefinitions::table()
{
    static std::map<std::string, QXWeakRef<QXEffectSystem>> sTable;
    return sTable;
}

QXEffectSystem* QXEffectDefinitions::find(const std::string& url)
{
    auto found = table().find(url);
    if (found == table().end())
        return nullptr;
    if (!found->second) {
        table().erase(found);
        return nullptr;
    }
    return found->second.get();
}

void QXEffectDefinitions::record(const std::string& url, QXEffectSystem* effect)
{
    table()[url] = effect;
}

void QXEffectDefinitions::clear()
{
    table().clear();
}

int QXEffectDefinitions::size()
{
    return static_cast<int>(table().size());
}
