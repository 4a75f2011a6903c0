// The stand-in's schema check: the register XSD of a register type, compiled
// from local files, applied to a file read with the hardened parser.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/schema.hpp"
#include "common/xml/xml.hpp"
#include "host/schema_gate/detail/internal.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::schema_gate {

namespace {

std::string entry_text(long line, const std::string& message) {
    if (line > 0) {
        return "[Linia " + std::to_string(line) + "] " + message;
    }
    return message;
}

std::string schema_file_for(const Module& module, const std::string& uri,
                            const std::optional<std::string>& schema_path) {
    const auto& names = module.namespace_map();
    const auto found = names.find(uri);
    if (schema_path && !schema_path->empty()) {
        std::error_code error;
        if (std::filesystem::is_directory(*schema_path, error) && found != names.end()) {
            return schema_file(*schema_path, found->second);
        }
        return *schema_path;
    }
    if (found == names.end() || found->second.empty()) {
        throw ValueError("Brak schematu XSD dla przestrzeni nazw " + uri);
    }
    return schema_file(module.default_xsd_dir(), found->second);
}

/// What the check of `register_type` leaves out of a file that also holds
/// features of other registers: each foreign feature -- a register element
/// among the root's children or, inside the root's other children (the
/// member wrappers of a feature collection), among theirs -- or its member
/// wrapper when the wrapper holds nothing else.  Nothing when the file holds
/// no feature of `register_type`: such a file is checked whole.
std::vector<kal::xml::Element> left_out_of_check(const kal::xml::Element& root,
                                                 const std::string& register_type) {
    std::vector<kal::xml::Element> left_out;
    bool own = false;
    // The register of each namespace met so far: a file uses a handful.
    std::vector<std::pair<std::string, std::string>> registers;
    const auto register_of = [&](std::string_view uri) -> const std::string& {
        for (const auto& [known, type] : registers) {
            if (known == uri) {
                return type;
            }
        }
        registers.emplace_back(std::string(uri), detail::register_of_uri(uri));
        return registers.back().second;
    };
    /// 1: a left_out feature, 0: a feature of the register, -1: no feature.
    const auto sort = [&](const kal::xml::Element& element) {
        const std::string& type = register_of(element.namespace_uri_view());
        if (type.empty()) {
            return -1;
        }
        own = own || type == register_type;
        return type == register_type ? 0 : 1;
    };
    std::vector<kal::xml::Element> wrapped;
    root.each_element_child([&](const kal::xml::Element& child) {
        const int kind = sort(child);
        if (kind == 1) {
            left_out.push_back(child);
        }
        if (kind >= 0) {
            return true;
        }
        wrapped.clear();
        bool only_foreign = true;
        child.each_element_child([&](const kal::xml::Element& feature) {
            if (sort(feature) == 1) {
                wrapped.push_back(feature);
            } else {
                only_foreign = false;
            }
            return true;
        });
        if (only_foreign && !wrapped.empty()) {
            left_out.push_back(child);
        } else {
            left_out.insert(left_out.end(), wrapped.begin(), wrapped.end());
        }
        return true;
    });
    if (!own) {
        left_out.clear();
    }
    return left_out;
}

thread_local int held_tree_checks = 0;

} // namespace

HeldTreeCheck::HeldTreeCheck() noexcept { ++held_tree_checks; }
HeldTreeCheck::~HeldTreeCheck() { --held_tree_checks; }
bool HeldTreeCheck::active() noexcept { return held_tree_checks > 0; }

std::string register_type_namespace(const std::string& register_type) {
    if (register_type == "EGIB") {
        return "ewidencjaGruntowIBudynkow:1.0";
    }
    if (register_type == "BDOT500") {
        return "bazaDanychObiektowTopograficznych500:1.0";
    }
    if (register_type == "GESUT") {
        return "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
    }
    return {};
}

XsdResult validate_xsd(const Module& module, const std::string& path, const std::string& force_type,
                       const std::optional<std::string>& schema_path) {
    const std::string uri = register_type_namespace(force_type);
    if (uri.empty()) {
        throw ValueError("Nieznany typ GML do walidacji XSD: '" + force_type +
                         "' (oczekiwano BDOT500, GESUT albo EGIB)");
    }
    const std::string xsd = schema_file_for(module, uri, schema_path);

    XsdResult result;
    std::optional<kal::xml::Document> document;
    if (module.read_memory) {
        document = module.read_memory->recall(path);
    }
    const bool borrowed = document.has_value();
    std::vector<kal::xml::Element> left_out;
    try {
        if (!document) {
            document.emplace(detail::read_register_file(path));
        }
        // A file of several registers: the register's schema checks the
        // register's own features, not those of the others.
        left_out = left_out_of_check(document->root(), force_type);
        if (!left_out.empty() && borrowed && !HeldTreeCheck::active()) {
            // The remembered tree belongs to its caller and may be in use on
            // another thread: the check leaves features out of a reading of
            // its own.
            left_out.clear();
            document.emplace(detail::read_register_file(path));
            left_out = left_out_of_check(document->root(), force_type);
        }
    } catch (const XmlSyntaxError& error) {
        result.valid = false;
        result.errors.push_back(Value(entry_text(error.line(), error.what())));
        return result;
    }
    const auto findings =
        kal::xml::validate_against_xsd(*document, xsd, module.CATALOG_FILES, left_out);
    result.valid = findings.empty();
    for (const auto& finding : findings) {
        result.errors.push_back(Value(entry_text(finding.line, finding.message)));
    }
    return result;
}

} // namespace kal::host::schema_gate
