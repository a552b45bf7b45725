/*
 * Collects what the engine's modules contribute: types, asset and line builders, and script
 * packages. Repeats are treated in two ways: a module or type met again is passed over, while a
 * second builder or package for the same slot throws.
 */
#include "core/EngineModules.h"

#include <algorithm>
#include <stdexcept>

bool EngineModules::enter(const char* module)
{
    if (std::find(mEntered.begin(), mEntered.end(), module) != mEntered.end())
        return false;
    // Recorded before the module registers anything, so a nested call for the same module returns
    // false instead of repeating it.
    mEntered.emplace_back(module);
    return true;
}

void EngineModules::addTypes(std::initializer_list<QXObject::Type*> types)
{
    for (QXObject::Type* type : types) {
        // Types are told apart by address, and each is registered with QXObject once per registry.
        if (std::find(mTypes.begin(), mTypes.end(), type) != mTypes.end())
            continue;
        mTypes.push_back(type);
        QXObject::registerType(type);
    }
}

void EngineModules::addAssetBuilder(const std::string& extension, AssetBuilder builder)
{
    if (mAssetBuilders.count(extension))
        throwTwice("asset builder for " + extension);
    mAssetBuilders[extension] = std::move(builder);
}

void EngineModules::setLinesBuilder(LinesBuilder builder)
{
    if (mLinesBuilder)
        throwTwice("lines builder");
    mLinesBuilder = std::move(builder);
}

void EngineModules::addScriptPackage(const std::string& name, ScriptOpen open)
{
    for (const ScriptPackage& package : mScriptPackages)
        if (package.name == name)
            throwTwice("script package " + name);
    mScriptPackages.push_back({name, open});
}

void EngineModules::addServerScriptPackage(const std::string& name, ScriptOpen open)
{
    // Checked against the server list alone, so a name may also stand in the other list.
    for (const ScriptPackage& package : mServerScriptPackages)
        if (package.name == name)
            throwTwice("server script package " + name);
    mServerScriptPackages.push_back({name, open});
}

void EngineModules::throwTwice(const std::string& what)
{
    throw std::logic_error("EngineModules: " + what + " entered twice");
}
