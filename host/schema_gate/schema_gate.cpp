#include "host/schema_gate/schema_gate.hpp"

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::schema_gate {

namespace {

[[noreturn]] void throw_missing_name(const char* name) {
    throw ImportError(std::string("cannot import name '") + name + "' from '" + MODULE_NAME + "'");
}

} // namespace

const NamespaceMap& reference_namespace_map() {
    static const NamespaceMap map = {
        {"ewidencjaGruntowIBudynkow:1.0", "EGIB.XSD"},
        {"bazaDanychObiektowTopograficznych500:1.0", "BDOT500.XSD"},
        {"geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0", "GESUT.XSD"},
    };
    return map;
}

const std::string& Module::default_xsd_dir() const {
    if (!DEFAULT_XSD_DIR) {
        throw_missing_name("DEFAULT_XSD_DIR");
    }
    return *DEFAULT_XSD_DIR;
}

const NamespaceMap& Module::namespace_map() const {
    if (!NAMESPACE_MAP) {
        throw_missing_name("NAMESPACE_MAP");
    }
    return *NAMESPACE_MAP;
}

std::shared_ptr<Module> make_module(const std::string& default_xsd_dir) {
    auto module = std::make_shared<Module>();
    module->DEFAULT_XSD_DIR = default_xsd_dir;
    module->NAMESPACE_MAP = reference_namespace_map();
    return module;
}

std::shared_ptr<Module> register_standin(const std::string& default_xsd_dir) {
    auto module = make_module(default_xsd_dir);
    plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    return module;
}

} // namespace kal::host::schema_gate
