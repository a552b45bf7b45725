#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "core/QXObject.h"

class QXByteArray;
class QXTextLines;
struct lua_State;

// What the libraries contribute to a running engine, gathered in one place.
// Each library has one registration entry, register<Name>Module(EngineModules&),
// which enters its type records, asset builders, script packages and the
// services it offers to the layers below; the application's composition
// root calls them in layer order, and tests and benchmarks call the same
// entries. Nothing is entered behind another library's back: a builder or a
// service entered twice is a wiring fault and throws std::logic_error.
class EngineModules {
public:
    using Bytes = std::shared_ptr<QXByteArray>;
    // Builds the resource of a file from its bytes; null when it cannot.
    using AssetBuilder = std::function<QXObject*(const Bytes& bytes, const std::string& url)>;
    // Builds a resource from a text file's lines (blank and comment lines
    // dropped) that is not a config file.
    using LinesBuilder = std::function<QXObject*(const QXTextLines& lines, const std::string& url)>;
    // A package may carry what it serves (a server library's shared state),
    // so it is a callable rather than a plain function.
    using ScriptOpen = std::function<int(lua_State*)>;
    struct ScriptPackage {
        std::string name;
        ScriptOpen open;
    };

    EngineModules() = default;
    EngineModules(const EngineModules&) = delete;
    EngineModules& operator=(const EngineModules&) = delete;

    // Marks a library's entry as run: false when it ran before on this
    // instance, so an entry called twice (by two tests' fixtures, or by a
    // library and the root) enters nothing twice.
    bool enter(const char* module);

    // Type records, entered into the class registry at once so that objects
    // can be created by name.
    void addTypes(std::initializer_list<QXObject::Type*> types);
    const std::vector<QXObject::Type*>& types() const { return mTypes; }

    // Asset builders by file extension, dot included (".png").
    void addAssetBuilder(const std::string& extension, AssetBuilder builder);
    const std::map<std::string, AssetBuilder>& assetBuilders() const { return mAssetBuilders; }
    void setLinesBuilder(LinesBuilder builder);
    const LinesBuilder& linesBuilder() const { return mLinesBuilder; }

    // Script packages of the client state and of the server's state, opened
    // in the order entered.
    void addScriptPackage(const std::string& name, ScriptOpen open);
    const std::vector<ScriptPackage>& scriptPackages() const { return mScriptPackages; }
    void addServerScriptPackage(const std::string& name, ScriptOpen open);
    const std::vector<ScriptPackage>& serverScriptPackages() const { return mServerScriptPackages; }

    // A service a higher layer offers to a lower one. The lower layer
    // declares the service's type; the higher layer provides it; the root
    // hands the modules to the consumer, which finds it (null when no
    // library provided it).
    template <class Service>
    void provide(Service service)
    {
        auto key = std::type_index(typeid(Service));
        if (mServices.count(key))
            throwTwice(typeid(Service).name());
        mServices[key] = std::make_shared<Service>(std::move(service));
    }

    template <class Service>
    const Service* find() const
    {
        auto it = mServices.find(std::type_index(typeid(Service)));
        return it == mServices.end() ? nullptr : static_cast<const Service*>(it->second.get());
    }

private:
    [[noreturn]] static void throwTwice(const std::string& what);

    std::vector<std::string> mEntered;
    std::vector<QXObject::Type*> mTypes;
    std::map<std::string, AssetBuilder> mAssetBuilders;
    LinesBuilder mLinesBuilder;
    std::vector<ScriptPackage> mScriptPackages;
    std::vector<ScriptPackage> mServerScriptPackages;
    std::map<std::type_index, std::shared_ptr<void>> mServices;
};
