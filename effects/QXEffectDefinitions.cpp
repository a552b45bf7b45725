#include "effects/QXEffectDefinitions.h"

#include "effects/QXEffectSystem.h"

std::map<std::string, QXWeakRef<QXEffectSystem>>& QXEffectDefinitions::table()
{
    static std::map<std::string, QXWeakRef<QXEffectSystem>> sTable;
    return sTable;
}

std::set<std::pair<std::string, QXEffectDefinitions::Refusal>>& QXEffectDefinitions::refused()
{
    static std::set<std::pair<std::string, Refusal>> sRefused;
    return sRefused;
}

bool QXEffectDefinitions::firstRefusal(const std::string& url, Refusal why)
{
    return refused().emplace(url, why).second;
}

QXEffectSystem* QXEffectDefinitions::find(const std::string& url)
{
    auto found = table().find(url);
    if (found == table().end())
        return nullptr;
    // A disposed definition has handed its particle systems to the dispose
    // pool: there is nothing left to copy, so the next effect reads the
    // document and takes its place.
    if (!found->second || found->second->isDisposed()) {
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
    refused().clear();
}

int QXEffectDefinitions::size()
{
    return static_cast<int>(table().size());
}
