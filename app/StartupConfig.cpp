/*
 * Copies the start-up keys out of the configuration, with one helper keeping a missing key apart
 * from an empty one.
 */
#include "app/StartupConfig.h"

#include "core/QXConfigFile.h"

namespace {

std::optional<std::string> value(const QXConfigFile& config, const char* key)
{
    const char* text = config.getItemVal(StartupConfig::kSection, key);
    // The text is copied into a string, so the result does not depend on config staying alive.
    return text ? std::optional<std::string>(text) : std::nullopt;
}

}  // namespace

StartupConfig StartupConfig::read(const QXConfigFile& config)
{
    StartupConfig result;
    result.path = value(config, "path");
    result.ip = value(config, "ip");
    result.port = value(config, "port");
    result.server = value(config, "server");
    result.client = value(config, "client");
    result.assets = value(config, "assets");
    result.packUrl = value(config, "packurl");
    return result;
}
