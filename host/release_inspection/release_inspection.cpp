/*
 * Runs the history, relation and manifest checks over a list of GML files and gathers their text
 * lines in a map keyed by path. The loosely typed keyword map is first read through small helpers
 * that turn absent keys into defaults. Each file is then parsed once, and its tree is shared by
 * the history and relation checks. partition_kalviron_issues later splits such a map by the tag at
 * the head of each line, so the wording of the findings decides their severity.
 */
#include "host/release_inspection/release_inspection.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "conformance/lineage_audit/lineage_audit.hpp"
#include "conformance/linkage_audit/linkage_audit.hpp"
#include "conformance/provenance_audit/provenance_audit.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::host::release_inspection {

namespace {

namespace provenance = kal::conformance::provenance_audit;

// The leading "[BLAD]" is what partition_kalviron_issues looks for; without it an unreadable file
// would count as a warning.
const std::string UNREADABLE = "[BLAD] [WALIDATOR KALVIRON] Nie mozna wczytac pliku GML: ";

// The fallback applies only when the key is absent or kwargs is no map. A value that is present
// but falsy overrides a fallback of true.
bool flag(const kal::Value& kwargs, const char* name, bool fallback) {
    const auto* value = kwargs.is_map() ? kwargs.find(name) : nullptr;
    return value == nullptr ? fallback : kal::py::truthy(*value);
}

std::string text(const kal::Value& kwargs, const char* name) {
    const auto* value = kwargs.is_map() ? kwargs.find(name) : nullptr;
    return value == nullptr ? std::string() : kal::py::text_or_empty(*value);
}

// Takes a pointer so that the result of find() can be passed straight in: null, or a value that is
// neither a sequence nor a set, gives an empty list.
std::vector<std::string> texts(const kal::Value* value) {
    std::vector<std::string> out;
    if (value != nullptr && (value->is_sequence() || value->is_set())) {
        for (const auto& item : *value) {
            out.push_back(kal::py::py_str(item));
        }
    }
    return out;
}

// A value that is no sequence gives an empty manifest, but an item that is no map throws. That
// TypeError leaves validate_exported_gml_files as well, since only read() catches errors.
provenance::ExportManifest manifest_of(const kal::Value& entries) {
    provenance::ExportManifest manifest;
    if (!entries.is_sequence()) {
        return manifest;
    }
    for (const auto& item : entries) {
        if (!item.is_map()) {
            throw kal::TypeError("export manifest entry must be a map");
        }
        provenance::ExportManifestEntry entry;
        entry.gml_id = text(item, "gml_id");
        entry.object_type = text(item, "object_type");
        entry.local_id = text(item, "local_id");
        // Without the key the entry keeps the origin it was constructed with, whereas the text()
        // fields above are overwritten with an empty string.
        if (const auto* origin = item.find("origin")) {
            entry.origin = kal::py::py_str(*origin);
        }
        entry.defaulted_fields = texts(item.find("defaulted_fields"));
        manifest.push_back(std::move(entry));
    }
    return manifest;
}

kal::Value lines_value(const std::vector<std::string>& lines) {
    kal::Value list = kal::Value::list();
    for (const auto& line : lines) {
        list.push_back(line);
    }
    return list;
}

// Reads a file for the checks; a failure becomes the file's one finding.
std::optional<kal::xml::Element> read(const std::string& path, std::vector<std::string>& findings) {
    try {
        return kal::host::schema_gate::parse_gml(path);
    } catch (const kal::Error& failure) {
        // Both handlers write the same wording, so the finding does not depend on which kind of
        // error the parser threw.
        findings.push_back(UNREADABLE + failure.what());
    } catch (const std::exception& failure) {
        findings.push_back(UNREADABLE + failure.what());
    }
    return std::nullopt;
}

} // namespace

kal::Value validate_exported_gml_files(const kal::Value& kwargs) {
    const auto files = texts(kwargs.is_map() ? kwargs.find("files") : nullptr);
    const auto base_gml_path = text(kwargs, "base_gml_path");
    const bool rules = flag(kwargs, "validate_kalviron_rules", true);
    const bool history = flag(kwargs, "validate_kalviron_history", true);
    const kal::Value* manifests = kwargs.is_map() ? kwargs.find("export_manifests") : nullptr;

    kal::Value issues = kal::Value::map();
    std::optional<kal::xml::Element> base_root;
    std::error_code error;
    // Only the history audit uses the base, so it is not parsed when that check is off. A path
    // that is no regular file is passed over without a finding, and the audit then receives an
    // empty base_root. The error_code overload keeps a file system error from throwing here.
    if (history && !base_gml_path.empty() &&
        std::filesystem::is_regular_file(base_gml_path, error)) {
        std::vector<std::string> base_findings;
        base_root = read(base_gml_path, base_findings);
        if (!base_findings.empty()) {
            issues.set(base_gml_path, lines_value(base_findings));
        }
    }

    for (const auto& path : files) {
        std::vector<std::string> findings;
        const auto root = read(path, findings);
        // An unreadable file skips every check but keeps the line that read() added, so it still
        // gets its entry below.
        if (root) {
            if (history) {
                for (auto& line : kal::conformance::lineage_audit::validate_lifecycle_history(
                         *root, base_root)) {
                    findings.push_back(std::move(line));
                }
            }
            if (rules) {
                for (auto& line :
                     kal::conformance::linkage_audit::validate_relation_integrity(*root)) {
                    findings.push_back(std::move(line));
                }
                // The manifest is looked up by the exact text of the path in "files". A path
                // spelled differently, such as "./a.gml" against "a.gml", finds no entry and the
                // manifest check is skipped for that file.
                const kal::Value* entries =
                    manifests != nullptr && manifests->is_map() ? manifests->find(path) : nullptr;
                if (entries != nullptr) {
                    for (auto& line :
                         provenance::validate_export_manifest(path, manifest_of(*entries))) {
                        findings.push_back(std::move(line));
                    }
                }
            }
        }
        if (!findings.empty()) {
            issues.set(path, lines_value(findings));
        }
    }
    return kal::Value::map({{"xsd_errors", kal::Value::map()},
                            {"kalviron_issues", issues},
                            {"xsd_sources", kal::Value::map()}});
}

std::pair<kal::Value, kal::Value> partition_kalviron_issues(const kal::Value& issues) {
    kal::Value errors = kal::Value::map();
    kal::Value warnings = kal::Value::map();
    if (!issues.is_map()) {
        return {errors, warnings};
    }
    for (const auto& [path, lines] : issues.as_map()) {
        std::vector<std::string> error_lines;
        std::vector<std::string> warning_lines;
        // The tag has to stand at the very start of the line. "[BLAD] x" goes to the errors, while
        // " [BLAD] x" with a leading space goes to the warnings. Lines keep their order within
        // each side.
        for (const auto& line : texts(&lines)) {
            (line.starts_with("[BLAD]") ? error_lines : warning_lines).push_back(line);
        }
        if (!error_lines.empty()) {
            errors.set(path, lines_value(error_lines));
        }
        if (!warning_lines.empty()) {
            warnings.set(path, lines_value(warning_lines));
        }
    }
    return {errors, warnings};
}

std::shared_ptr<Module> register_standin() {
    // A new Module starts with the default functions, so replacements made in an earlier instance
    // do not carry over.
    auto module = std::make_shared<Module>();
    kal::plugin::Registry::instance().provide<Module>(MODULE_NAME, module);
    return module;
}

} // namespace kal::host::release_inspection
