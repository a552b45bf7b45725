#pragma once

#include <optional>
#include <string>

class QXConfigFile;

// The keys of config.ini's section "default" that start-up reads. Absent
// keys stay empty (an empty value is still present).
struct StartupConfig {
    static constexpr const char* kSection = "default";

    std::optional<std::string> path;
    std::optional<std::string> ip;
    std::optional<std::string> port;
    std::optional<std::string> server;
    std::optional<std::string> client;
    std::optional<std::string> assets;
    // Base address that pack start files are requested from; https is
    // fetched with certificate verification.
    std::optional<std::string> packUrl;

    static StartupConfig read(const QXConfigFile& config);
};
