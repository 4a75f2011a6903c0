#pragma once

// Stand-in of the host's configuration module `config`.  The logic core
// asks it only for the program's version text, which the exporter signature
// of written GML carries; the host owns every other setting.  The stand-in
// holds injectable settings, so that a test can give a version, an empty one
// or none at all.  The technical report also reads the equipment map
// `sprzet_config` (a map, or no such name).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/value/value.hpp"

namespace kal::host::config {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "config";

/// The configuration the module hands out.
class Api {
public:
    virtual ~Api() = default;
    /// APP_VERSION: the program's version text; nothing when the
    /// configuration has no such name.
    virtual std::optional<std::string> APP_VERSION() const = 0;
    /// get_projekty_path(): the folder that holds the projects; kal::Error
    /// when the configuration names none.
    virtual std::filesystem::path get_projekty_path() const;
    /// is_cloud_mode: whether the installation keeps its projects in a cloud
    /// folder (documents then may not go into the database of a server).
    virtual bool is_cloud_mode() const { return false; }
    /// sprzet_config: the equipment map of the technical report (keys
    /// "odbiornik_gnss" and "strumien_rtn"), or nothing when the
    /// configuration has no such name.  The value is handed out as stored.
    virtual std::optional<Value> sprzet_config() const { return std::nullopt; }
};

/// The program's version number, as the build's project declares it: the
/// host's --version, the demo's first line and the default APP_VERSION.
std::string project_version();

/// The stand-in's settings.  The reference version is the project's own
/// version number.
struct Settings {
    std::optional<std::string> app_version = project_version();
    /// The projects root; none: get_projekty_path() fails.
    std::optional<std::filesystem::path> projekty_path = std::nullopt;
    bool cloud_mode = false;
    /// The equipment map; none: the configuration lacks the name.
    std::optional<Value> sprzet_config = std::nullopt;
};

/// Configuration from fixed settings.
class StandinConfig final : public Api {
public:
    explicit StandinConfig(Settings settings) : m_settings(std::move(settings)) {}
    std::optional<std::string> APP_VERSION() const override { return m_settings.app_version; }
    std::filesystem::path get_projekty_path() const override;
    bool is_cloud_mode() const override { return m_settings.cloud_mode; }
    std::optional<Value> sprzet_config() const override { return m_settings.sprzet_config; }

private:
    Settings m_settings;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin(Settings settings = {});

} // namespace kal::host::config
