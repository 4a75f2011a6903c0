/*
 * Supplies the build's version text and the projects folder lookup, whose base version fails so
 * that a configuration without a folder reports an error.
 */
#include "host/config/config.hpp"

#include <memory>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

#ifndef KAL_VERSION
#error "KAL_VERSION: the build gives the project's version"
#endif

namespace kal::host::config {

std::string project_version() { return KAL_VERSION; }

std::filesystem::path Api::get_projekty_path() const {
    throw Error("Konfiguracja nie wskazuje folderu projektow.");
}

std::filesystem::path StandinConfig::get_projekty_path() const {
    if (!m_settings.projekty_path) {
        // The qualified name bypasses virtual dispatch; an unqualified call would come back to
        // this override and recurse without end.
        return Api::get_projekty_path();
    }
    return *m_settings.projekty_path;
}

void register_standin(Settings settings) {
    kal::plugin::Registry::instance().provide<Api>(
        MODULE_NAME, std::make_shared<StandinConfig>(std::move(settings)));
}

} // namespace kal::host::config
