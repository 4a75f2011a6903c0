/*
 * Builds the module object through which schema checking is reached, and finds the schema files on
 * disk. make_module fills in the settings and binds the operations; those that depend on settings
 * look the module up again at each call, so later changes to it take effect. The accessors turn an
 * unset member into an error that names it. register_standin publishes such a module in the plugin
 * registry.
 */
#include "host/schema_gate/schema_gate.hpp"

#include <filesystem>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"

namespace kal::host::schema_gate {

namespace {

[[noreturn]] void throw_missing_name(const char* name) { plugin::missing_name(name, MODULE_NAME); }

} // namespace

const NamespaceMap& reference_namespace_map() {
    // Built once on first use and kept for the whole run, so the returned reference stays valid.
    static const NamespaceMap map = {
        {"ewidencjaGruntowIBudynkow:1.0", "EGIB.XSD"},
        {"bazaDanychObiektowTopograficznych500:1.0", "BDOT500.XSD"},
        {"geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0", "GESUT.XSD"},
    };
    return map;
}

namespace {

bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    // The error code overload makes a path that cannot be examined count as no file instead of
    // throwing.
    return std::filesystem::is_regular_file(path, error);
}

// A single known schema file is enough; the folder need not hold all of them.
bool holds_register_schemas(const std::filesystem::path& folder) {
    for (const auto& [uri, file_name] : reference_namespace_map()) {
        if (!file_name.empty() && is_file(folder / file_name)) {
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<SchemaLocation> locate_schemas(const std::string& folder) {
    const std::filesystem::path base(folder);
    std::optional<std::filesystem::path> registers;
    // The folder itself is tried before its "registers" subfolder and wins when both hold schemas.
    for (const auto& candidate : {base, base / "registers"}) {
        if (holds_register_schemas(candidate)) {
            registers = candidate;
            break;
        }
    }
    if (!registers) {
        return std::nullopt;
    }
    SchemaLocation found{registers->string(), std::nullopt};
    // With schemas in "a/b" itself, the catalog is sought in a/b/ogc, a/b, a/ogc and a, in that
    // order. With schemas in "a/b/registers", both rounds look beside that folder, in a/b. The
    // first hit is kept, and finding none still gives a location, just without a catalog.
    for (const auto& beside : {base, registers->parent_path()}) {
        for (const auto& candidate : {beside / "ogc" / "catalog.xml", beside / "catalog.xml"}) {
            if (!found.catalog && is_file(candidate)) {
                found.catalog = candidate.string();
            }
        }
    }
    return found;
}

std::string schema_file(const std::string& folder, const std::string& file_name) {
    const std::filesystem::path direct = std::filesystem::path(folder) / file_name;
    const std::filesystem::path nested = std::filesystem::path(folder) / "registers" / file_name;
    // The nested path is used only when it exists and the direct one does not; if neither exists,
    // the caller gets the direct path.
    return !is_file(direct) && is_file(nested) ? nested.string() : direct.string();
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

const ValidateXsd& Module::validate_xsd_function() const {
    // An empty function is reported here by name, before a caller could run into
    // std::bad_function_call.
    if (!validate_xsd) {
        throw_missing_name("validate_xsd");
    }
    return validate_xsd;
}

std::shared_ptr<Module> make_module(const std::string& default_xsd_dir,
                                    const std::vector<std::string>& catalog_files) {
    auto module = std::make_shared<Module>();
    module->DEFAULT_XSD_DIR = default_xsd_dir;
    module->NAMESPACE_MAP = reference_namespace_map();
    module->CATALOG_FILES = catalog_files;
    // A weak handle: the check reads the module's settings as they are when
    // it runs, without the module keeping itself alive.
    module->validate_xsd = [weak = std::weak_ptr<Module>(module)](
                               const std::string& path, const std::string& force_type,
                               const std::optional<std::string>& schema_path) {
        // The locked pointer also keeps the module alive until the check returns; if the module is
        // already gone, the call fails as if it were not registered.
        const auto self = weak.lock();
        if (!self) {
            throw ImportError(plugin::Registry::missing_module_message(MODULE_NAME));
        }
        return schema_gate::validate_xsd(*self, path, force_type, schema_path);
    };
    module->read_memory = std::make_shared<ReadMemory>();
    // This captures the shared memory rather than the module, so it forms no ownership cycle and a
    // copy of the function still works after the module is gone.
    module->parse_gml = [memory = module->read_memory](const std::string& path) {
        auto root = schema_gate::parse_gml(path);
        // Reached only after a successful parse; a read that throws leaves the earlier entry in
        // place.
        memory->remember(path, root);
        return root;
    };
    module->detect_gml_type = [](const kal::xml::Element& root) {
        return schema_gate::detect_gml_type(root);
    };
    module->resolve_schema_selection =
        [weak = std::weak_ptr<Module>(module)](const kal::xml::Element& root,
                                               const std::string& register_type,
                                               const std::optional<std::string>& schema_path) {
            const auto self = weak.lock();
            if (!self) {
                throw ImportError(plugin::Registry::missing_module_message(MODULE_NAME));
            }
            return schema_gate::resolve_schema_selection(*self, root, register_type, schema_path);
        };
    return module;
}

void switch_off_schema_check(Module& module) {
    // Only this function is replaced: it reports success with an empty remainder for any arguments
    // and opens no file. The module's other operations stay as they were.
    module.validate_xsd = [](const std::string&, const std::string&,
                             const std::optional<std::string>&) {
        return XsdResult{true, {}};
    };
}

std::shared_ptr<Module> register_standin(const std::string& default_xsd_dir,
                                         const std::vector<std::string>& catalog_files) {
    auto module = make_module(default_xsd_dir, catalog_files);
    plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    // The caller gets the module it just registered, so it can go on adjusting the settings.
    return module;
}

} // namespace kal::host::schema_gate
