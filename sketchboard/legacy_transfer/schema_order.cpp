// Register schema knowledge for the merge: the order of a feature class's
// children and the children it must not lack, read from the register XSD of
// the feature's namespace.  The host's schema service names the folder and
// the file of each namespace; what was read is kept for the life of the
// process, since the merge asks for every merged feature.

#include <exception>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/legacy_transfer/detail/internal.hpp"

namespace kal::sketchboard::legacy_transfer::detail {

namespace {

bool is_xsd(const xml::Element& node, const char* local_name) {
    return node.is_element() && node.namespace_uri() == XSD_NS && node.local_name() == local_name;
}

bool is_xsd_element(const xml::Element& node) {
    return node.is_element() && node.namespace_uri() == XSD_NS;
}

std::string non_empty_attribute(const xml::Element& node, const char* name) {
    return node.get(name).value_or("");
}

/// "ot:OT_BudynekType" -> "OT_BudynekType"; the prefix is not resolved, bases
/// are looked up in the same document only.
std::string strip_prefix(const std::string& qualified) {
    const auto colon = qualified.rfind(':');
    return colon == std::string::npos ? qualified : qualified.substr(colon + 1);
}

/// Whether an occurrence is mandatory: only the exact text "0" makes it optional.
bool is_mandatory(const xml::Element& node) { return node.get("minOccurs").value_or("1") != "0"; }

std::optional<xml::Element> named_child(const xml::Element& root, const char* kind,
                                        const std::string& name) {
    for (const auto& child : root.element_children()) {
        if (is_xsd(child, kind)) {
            const auto value = child.get("name");
            if (value && *value == name) {
                return child;
            }
        }
    }
    return std::nullopt;
}

/// The extension of a complex type derived by complex-content extension.
std::optional<xml::Element> complex_extension(const xml::Element& complex_type) {
    for (const auto& content : complex_type.element_children()) {
        if (!is_xsd(content, "complexContent")) {
            continue;
        }
        for (const auto& child : content.element_children()) {
            if (is_xsd(child, "extension")) {
                return child;
            }
        }
    }
    return std::nullopt;
}

using NamesOf = std::vector<std::string> (*)(const xml::Element&);

/// The walk shared by the child order and the required names: the base of an
/// extension contributes first, and each type once (which also ends cycles).
std::vector<std::string> walk_type(const xml::Element& root, const std::string& type_name,
                                   std::set<std::string>& seen, NamesOf names_of) {
    if (!seen.insert(type_name).second) {
        return {};
    }
    const auto complex_type = named_child(root, "complexType", type_name);
    if (!complex_type) {
        return {};
    }
    const auto extension = complex_extension(*complex_type);
    if (!extension) {
        return names_of(*complex_type);
    }
    const std::string base = strip_prefix(non_empty_attribute(*extension, "base"));
    std::vector<std::string> names = walk_type(root, base, seen, names_of);
    const auto own = names_of(*extension);
    names.insert(names.end(), own.begin(), own.end());
    return names;
}

/// Where the class of a feature is declared: the XSD root and the name of the
/// declaration's complex type ("" when there is none to follow).
struct SchemaClass {
    xml::Element root;
    std::string type_name;
};

FeatureKey feature_key(const xml::Element& feature) {
    return {feature.namespace_uri(), feature.local_name()};
}

/// None when the host knows no schema for the namespace.  Throws when the
/// schema service or the file fails.
std::optional<SchemaClass> find_schema_class(const FeatureKey& key) {
    // Bound at every uncached lookup, so that a host that registers its
    // schema service later is still heard.
    const auto gate = plugin::Registry::instance().require<host::schema_gate::Module>(
        host::schema_gate::MODULE_NAME);
    const std::string& folder = gate->default_xsd_dir();
    const auto& namespaces = gate->namespace_map();
    const auto entry = namespaces.find(key.first);
    if (entry == namespaces.end() || entry->second.empty()) {
        return std::nullopt;
    }
    const std::string path = host::schema_gate::schema_file(folder, entry->second);
    const xml::Element root = xsd_tree(path);
    std::string type_name;
    if (const auto declaration = named_child(root, "element", key.second)) {
        type_name = strip_prefix(non_empty_attribute(*declaration, "type"));
    }
    return SchemaClass{root, type_name};
}

/// A schema that cannot be read is not remembered as "no schema": the line
/// says why, once, and the next lookup tries again.
void report_failure(const FeatureKey& key, const std::string& reason) {
    const std::string line = std::string(TAG) +
                             "Nie mozna odczytac schematu XSD dla przestrzeni nazw '" + key.first +
                             "': " + reason;
    if (module_state().reported_failures.insert(line).second) {
        console::warning(line);
    }
}

} // namespace

void ModuleState::reset_for_tests() {
    xsd_trees.clear();
    xsd_orders.clear();
    xsd_required.clear();
    reported_failures.clear();
}

ModuleState& module_state() {
    static ModuleState state;
    return state;
}

xml::Element xsd_tree(const std::string& path) {
    auto& trees = module_state().xsd_trees;
    const auto cached = trees.find(path);
    if (cached != trees.end()) {
        return cached->second.root();
    }
    xml::Document document = xml::parse_file(path, host::guarded_markup::safe_xml_parser());
    const xml::Element root = document.root();
    trees.emplace(path, std::move(document));
    return root;
}

std::vector<std::string> compositor_names(const xml::Element& node) {
    std::vector<std::string> names;
    for (const auto& child : node.children()) {
        if (!is_xsd_element(child)) {
            continue;
        }
        const std::string kind = child.local_name();
        const std::string name = non_empty_attribute(child, "name");
        if (kind == "element" && !name.empty()) {
            names.push_back(name);
        } else if (kind == "sequence" || kind == "choice" || kind == "all") {
            const auto nested = compositor_names(child);
            names.insert(names.end(), nested.begin(), nested.end());
        }
    }
    return names;
}

std::vector<std::string> type_child_order(const xml::Element& root, const std::string& type_name,
                                          std::set<std::string>& seen) {
    return walk_type(root, type_name, seen, &compositor_names);
}

std::vector<std::string> required_names(const xml::Element& node) {
    std::vector<std::string> names;
    for (const auto& child : node.children()) {
        if (!is_xsd_element(child)) {
            continue;
        }
        const std::string kind = child.local_name();
        const std::string name = non_empty_attribute(child, "name");
        if (kind == "element" && !name.empty()) {
            if (is_mandatory(child)) {
                names.push_back(name);
            }
        } else if (kind == "sequence" && is_mandatory(child)) {
            const auto nested = required_names(child);
            names.insert(names.end(), nested.begin(), nested.end());
        }
    }
    return names;
}

std::vector<std::string> type_required(const xml::Element& root, const std::string& type_name,
                                       std::set<std::string>& seen) {
    return walk_type(root, type_name, seen, &required_names);
}

std::optional<std::vector<std::string>> xsd_child_order(const xml::Element& feature) {
    const FeatureKey key = feature_key(feature);
    auto& orders = module_state().xsd_orders;
    if (const auto cached = orders.find(key); cached != orders.end()) {
        return cached->second;
    }
    std::optional<std::vector<std::string>> order;
    try {
        if (const auto schema_class = find_schema_class(key)) {
            std::set<std::string> seen;
            auto names = type_child_order(schema_class->root, schema_class->type_name, seen);
            if (!names.empty()) {
                order = std::move(names);
            }
        }
    } catch (const Error& error) {
        report_failure(key, error.what());
        return std::nullopt;
    } catch (const std::exception& error) {
        report_failure(key, error.what());
        return std::nullopt;
    }
    orders.emplace(key, order);
    return order;
}

std::set<std::string> xsd_required_children(const xml::Element& feature) {
    const FeatureKey key = feature_key(feature);
    auto& required = module_state().xsd_required;
    if (const auto cached = required.find(key); cached != required.end()) {
        return cached->second;
    }
    std::set<std::string> names;
    try {
        if (const auto schema_class = find_schema_class(key)) {
            std::set<std::string> seen;
            const auto found = type_required(schema_class->root, schema_class->type_name, seen);
            names.insert(found.begin(), found.end());
        }
    } catch (const Error& error) {
        report_failure(key, error.what());
        return {};
    } catch (const std::exception& error) {
        report_failure(key, error.what());
        return {};
    }
    required.emplace(key, names);
    return names;
}

} // namespace kal::sketchboard::legacy_transfer::detail
