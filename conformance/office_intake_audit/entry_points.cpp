/*
 * Runs the checks in a fixed order, for one file or for a list, and gathers their lines. Both
 * entry points bind the parser before anything else and outside any try block, so a missing schema
 * service ends the whole call. After that the one-file form lets failures through, while the list
 * form turns them into a line for the file concerned. A list shares one parsed base file; the
 * lines about the base file itself are attached to the first path once all files have run.
 */
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "conformance/office_intake_audit/detail/internal.hpp"
#include "conformance/office_intake_audit/office_intake_audit.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::conformance::office_intake_audit {

namespace {

constexpr std::string_view SOFTENED_SUFFIX =
    " | bez pliku bazowego - moze dotyczyc danych z osrodka";
constexpr std::string_view RUN_FAILED =
    "[UWAGA] [WALIDATOR KALVIRON] Kontrole gotowosci PODGiK nie wykonaly sie: ";

using ParseGml = kal::xml::Element (*)(const std::string&);

// The schema service is looked up anew at every call: a host without it
// fails the call, not the loading of this module.
ParseGml bind_parse_gml() {
    // Called for its check alone, the result being dropped; it has to come before the function
    // pointer is handed out.
    kal::plugin::Registry::instance().require<kal::host::schema_gate::Module>(
        kal::host::schema_gate::MODULE_NAME);
    return &kal::host::schema_gate::parse_gml;
}

// Takes `more` by value so that its strings can be moved out; a caller that passes a named vector
// without std::move keeps its own copy.
void append(std::vector<std::string>& lines, std::vector<std::string> more) {
    lines.insert(lines.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
}

std::vector<std::string> run_one(ParseGml parse_gml, const std::string& gml_path,
                                 const AuditOptions& options) {
    // With a ready root the path is not parsed, yet it still feeds the file name check. The
    // feature records refer into this document, so `root` has to live as long as they are used.
    const auto root = options.root ? *options.root : parse_gml(gml_path);
    const auto features = detail::features(root);
    // Empty without a base file. Each pointer derived from it below is then null, which makes
    // changed_features return all features and tells the checks that there is no base.
    const auto context = detail::base_context(options.base_root);
    const auto changed =
        detail::changed_features(features, context ? &context->base_versions : nullptr);

    std::vector<std::string> lines;
    append(lines, check_file_name(gml_path));
    append(lines, check_contour_identifiers(changed));
    append(lines, check_namespaces(features, changed));
    append(lines, check_lifecycle_dates(changed, context ? &context->base_identities : nullptr));
    append(lines,
           check_gesut_heights(features, changed, context ? &context->base_referenced : nullptr));
    append(lines, check_skarpa_direction(changed, detail::base_skarpa_tops(options.base_root)));
    append(lines, check_text_whitespace(changed));

    // Has to follow the last append, as it rewrites the lines collected so far. The 6 is the
    // length of "[BLAD]"; lines that are already "[UWAGA]" keep their text and get no suffix.
    if (!context) {
        // Without a base file the findings may concern the centre's own data.
        for (auto& line : lines) {
            if (line.starts_with("[BLAD]")) {
                line = "[UWAGA]" + line.substr(6) + std::string(SOFTENED_SUFFIX);
            }
        }
    }
    return lines;
}

// Adds an empty entry when the path has none, so call it only with lines to store, or a file
// without findings would appear in the result. The reference points into the vector and may dangle
// after a later call adds an entry.
std::vector<std::string>& entry_of(FilesAuditResult& result, const std::string& path) {
    const auto found = std::find_if(result.begin(), result.end(),
                                    [&](const auto& entry) { return entry.first == path; });
    if (found != result.end()) {
        return found->second;
    }
    result.emplace_back(path, std::vector<std::string>{});
    return result.back().second;
}

// Added outside run_one, so this line keeps its "[BLAD]" although the run has no base file.
std::string base_unusable_line(const std::string& path, const std::string& reason) {
    return "[BLAD] [WALIDATOR KALVIRON] Plik bazowy " + path + " nie zostal uzyty (" + reason +
           ") - kontrole gotowosci PODGiK wykonano bez pliku bazowego";
}

} // namespace

std::vector<std::string> run_office_intake_audit(const std::string& gml_path,
                                                 const AuditOptions& options) {
    return run_one(bind_parse_gml(), gml_path, options);
}

FilesAuditResult run_office_intake_audit_for_files(const std::vector<std::string>& gml_paths,
                                                   const FilesAuditOptions& options) {
    const auto parse_gml = bind_parse_gml();

    // A base file the user named but that cannot be used is reported: the
    // run then goes on without it, and its softened lines say why.
    std::optional<kal::xml::Element> base_root = options.base_root;
    std::optional<std::string> base_problem;
    // A base root passed in by the caller wins, and the path is then not examined here.
    if (!base_root && !options.base_gml_path.empty()) {
        std::error_code error;
        const std::filesystem::path base_path(options.base_gml_path);
        // The overloads with an error code return false on failure instead of throwing, so a
        // failed lookup also ends in a problem line.
        if (!std::filesystem::exists(base_path, error)) {
            base_problem = base_unusable_line(options.base_gml_path, "plik nie istnieje");
        } else if (!std::filesystem::is_regular_file(base_path, error)) {
            base_problem = base_unusable_line(options.base_gml_path, "to nie jest zwykly plik");
        } else {
            // When parsing throws, `base_root` stays empty and the files below are audited without
            // a base.
            try {
                base_root = parse_gml(options.base_gml_path);
            } catch (const kal::Error& failure) {
                base_problem = base_unusable_line(
                    options.base_gml_path, std::string("nie mozna go odczytac: ") + failure.what());
            } catch (const std::exception& failure) {
                base_problem = base_unusable_line(
                    options.base_gml_path, std::string("nie mozna go odczytac: ") + failure.what());
            }
        }
    }

    FilesAuditResult result;
    for (const auto& path : gml_paths) {
        std::vector<std::string> lines;
        // The try block covers a single file, so one failure does not stop the files after it.
        try {
            lines = run_one(parse_gml, path, AuditOptions{base_root, std::nullopt});
        } catch (const kal::Error& failure) {
            lines = {std::string(RUN_FAILED) + failure.what()};
        } catch (const std::exception& failure) {
            lines = {std::string(RUN_FAILED) + failure.what()};
        }
        // A path listed twice is audited twice but has one entry, and later lines replace the
        // earlier ones.
        if (!lines.empty()) {
            entry_of(result, path) = std::move(lines);
        }
    }

    // Works from the path alone, whether or not the base file could be parsed.
    auto age_lines = check_base_age(options.base_gml_path, options.now);
    if (!gml_paths.empty()) {
        // The problem line goes in front of the first file's findings and the age lines behind
        // them. Either one creates the entry if that file had no findings.
        if (base_problem) {
            auto& first = entry_of(result, gml_paths.front());
            first.insert(first.begin(), *base_problem);
        }
        if (!age_lines.empty()) {
            append(entry_of(result, gml_paths.front()), std::move(age_lines));
        }
    }
    return result;
}

} // namespace kal::conformance::office_intake_audit
