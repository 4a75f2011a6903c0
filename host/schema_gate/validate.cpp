// The stand-in's schema check: the register XSD of a register type, compiled
// from local files, applied to a file read with the hardened parser.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/xml/schema.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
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
            return (std::filesystem::path(*schema_path) / found->second).string();
        }
        return *schema_path;
    }
    if (found == names.end() || found->second.empty()) {
        throw ValueError("Brak schematu XSD dla przestrzeni nazw " + uri);
    }
    return (std::filesystem::path(module.default_xsd_dir()) / found->second).string();
}

} // namespace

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

XsdResult validate_xsd(const Module& module, const std::string& path,
                       const std::string& force_type,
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
    try {
        if (!document) {
            document.emplace(kal::xml::parse_file(path, guarded_markup::safe_xml_parser()));
        }
    } catch (const XmlSyntaxError& error) {
        result.valid = false;
        result.errors.push_back(Value(entry_text(error.line(), error.what())));
        return result;
    }
    const auto findings = kal::xml::validate_against_xsd(*document, xsd, module.CATALOG_FILES);
    result.valid = findings.empty();
    for (const auto& finding : findings) {
        result.errors.push_back(Value(entry_text(finding.line, finding.message)));
    }
    return result;
}

} // namespace kal::host::schema_gate
