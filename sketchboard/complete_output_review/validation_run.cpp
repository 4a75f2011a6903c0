/*
 * Runs the validation of exported GML files behind a progress dialog and turns its outcome into a
 * summary text, with message boxes or viewers on the way. A run looks up its windows and the
 * validation module, hands over the arguments, and ends early with a box when it was cancelled or
 * failed. Otherwise the findings are split into problems and warnings, shown if asked for, and
 * counted. Only the message boxes are kept between runs; the other modules are looked up each
 * time, so a replaced registration takes effect at the next run.
 */
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/release_inspection/release_inspection.hpp"
#include "host/review_windows/review_windows.hpp"
#include "sketchboard/complete_output_review/complete_output_review.hpp"

namespace kal::sketchboard::complete_output_review {

namespace {

namespace windows = kal::host::review_windows;
namespace inspection = kal::host::release_inspection;

struct ModuleState {
    std::shared_ptr<windows::ReviewWindows> message_boxes;
};

ModuleState& state() {
    static ModuleState module_state;
    return module_state;
}

// Loads on first use, so an explicit load() beforehand is optional. The reference stays good while
// the state holds the pointer, that is until a reset or another load().
windows::ReviewWindows& message_boxes() {
    if (!state().message_boxes) {
        load();
    }
    return *state().message_boxes;
}

// Throws kal::ImportError when no module is registered under the name.
template <class T> std::shared_ptr<T> bind(const char* module) {
    return kal::plugin::Registry::instance().require<T>(module);
}

using kal::plugin::missing_name;

// A copy, as a map, of result[key]; absent or false values give an empty map.
kal::Value map_of(const kal::Value& result, const char* key) {
    const auto* value = result.is_map() ? result.find(key) : nullptr;
    // A value of another type, such as a list, also becomes an empty map, so callers can use the
    // result as a map without further checks.
    if (value == nullptr || !kal::py::truthy(*value) || !value->is_map()) {
        return kal::Value::map();
    }
    return *value;
}

// Counts messages, not files: two messages under one file and one under another give 3. The
// argument must be a map, which the caller makes sure of.
std::size_t message_count(const kal::Value& findings) {
    std::size_t count = 0;
    for (const auto& item : findings.as_map()) {
        // Values that are not collections add nothing; a bare text is not counted by its length.
        if (item.second.is_sequence() || item.second.is_set() || item.second.is_map()) {
            count += item.second.size();
        }
    }
    return count;
}

// Rebuilds the typed manifests as plain values: each path maps to a list with one map per entry.
// Without manifests the result is an empty map, the same as for manifests with no paths.
kal::Value manifests_value(
    const std::optional<kal::conformance::provenance_audit::ExportManifests>& manifests) {
    kal::Value map = kal::Value::map();
    if (!manifests) {
        return map;
    }
    for (const auto& [path, entries] : *manifests) {
        kal::Value list = kal::Value::list();
        for (const auto& entry : entries) {
            kal::Value fields = kal::Value::list();
            for (const auto& name : entry.defaulted_fields) {
                fields.push_back(name);
            }
            list.push_back(kal::Value::map({{"gml_id", entry.gml_id},
                                            {"object_type", entry.object_type},
                                            {"local_id", entry.local_id},
                                            {"origin", entry.origin},
                                            {"defaulted_fields", fields}}));
        }
        map.set(path, list);
    }
    return map;
}

kal::Value text_list(const std::vector<std::string>& items) {
    kal::Value list = kal::Value::list();
    for (const auto& item : items) {
        list.push_back(item);
    }
    return list;
}

} // namespace

// The lookup comes before the assignment, so when it throws, the earlier binding stays as it was.
void load() { state().message_boxes = bind<windows::ReviewWindows>(windows::MESSAGE_BOXES_MODULE); }

// The next run or load() looks the message boxes up again.
void reset_for_tests() { state() = ModuleState{}; }

std::pair<std::string, std::optional<kal::Value>>
run_full_export_validation_with_result(const kal::Value& parent,
                                       const FullExportValidation& arguments) {
    // Everything the run needs is looked up before the dialog is made, so a missing module stops
    // the call before any file is checked.
    auto& boxes = message_boxes();
    const auto findings_window = bind<windows::ReviewWindows>(windows::FINDINGS_WINDOW_MODULE);
    const auto status_window = bind<windows::ReviewWindows>(windows::STATUS_WINDOW_MODULE);
    const auto release = bind<inspection::Module>(inspection::MODULE_NAME);
    // Both functions are checked up front. Without this, a missing partition function would show
    // up only after the whole validation had run.
    if (!release->partition_kalviron_issues) {
        missing_name("partition_kalviron_issues", inspection::MODULE_NAME);
    }
    if (!release->validate_exported_gml_files) {
        missing_name("validate_exported_gml_files", inspection::MODULE_NAME);
    }

    const kal::Value kwargs = kal::Value::map({
        {"files", text_list(arguments.files)},
        {"base_gml_path", arguments.base_gml_path},
        {"validate_xsd", true},
        {"validate_kalviron_rules", true},
        {"validate_kalviron_history", true},
        {"validate_kalviron_topology", true},
        {"validate_gugik_qgis", false},
        {"project_entities", arguments.project_entities},
        {"export_manifests", manifests_value(arguments.export_manifests)},
    });
    windows::ProgressDialogSettings settings;
    // Bases that were not given are passed as an empty list.
    settings.bases = arguments.bases.value_or(std::vector<std::string>{});
    settings.mode_label = "Walidacja pelnego eksportu GML";
    settings.output_dir = arguments.output_dir;
    settings.parent = parent;
    settings.window_title = "Walidacja pelnego eksportu GML - postep";
    settings.heading = "Trwa kontrola wyeksportowanych plikow GML";
    settings.intro_text =
        "Program sprawdza XSD, atrybuty, historie, topologie, relacje i zgodnosc formalnych "
        "obiektow z manifestem projektu.";
    settings.completion_stage = "Walidacja zakonczona";
    settings.completion_detail = "Wyniki kontroli sa gotowe do podsumowania.";
    settings.cancel_button_text = "Anuluj walidacje";
    settings.cancelled_stage = "Walidacja anulowana";
    settings.cancelled_detail = "Pliki GML pozostaly zapisane na dysku.";
    settings.failure_stage = "Walidacja zakonczona bledem";
    settings.default_error_message = "Nieznany blad walidacji GML";

    // The dialog receives the validation function and its arguments and calls it during
    // run_export(). The settings are moved away here and must not be read afterwards.
    auto dialog = status_window->GmlDiffExportProgressDialog(release->validate_exported_gml_files,
                                                             kwargs, std::move(settings));
    const auto result = dialog->run_export();
    // No result means either a cancel or a failure, and the dialog tells which. Both return
    // without a value, so callers can tell them from a run that found nothing.
    if (!result) {
        if (dialog->was_cancelled()) {
            boxes.information(parent, "Walidacja GML",
                              "Walidacja zostala anulowana. Pliki GML pozostaly zapisane.");
            return {"Walidacja: anulowana; pliki zachowane", std::nullopt};
        }
        const auto error = dialog->error_message();
        boxes.critical(parent, "Walidacja GML",
                       "Nie udalo sie wykonac walidacji:\n\n" +
                           (error.empty() ? std::string("Nieznany blad walidacji.") : error));
        return {"Walidacja: blad wykonania; pliki zachowane", std::nullopt};
    }

    const auto xsd_errors = map_of(*result, "xsd_errors");
    auto [kalviron_errors, kalviron_warnings] =
        release->partition_kalviron_issues(map_of(*result, "kalviron_issues"));
    // Both halves are forced to be maps, because message_count() reads them as maps.
    if (!kalviron_errors.is_map()) {
        kalviron_errors = kal::Value::map();
    }
    if (!kalviron_warnings.is_map()) {
        kalviron_warnings = kal::Value::map();
    }

    // The flag governs the display alone; the counts below are taken either way. Each viewer opens
    // just for its own non-empty group.
    if (arguments.show_viewers) {
        if (!xsd_errors.empty()) {
            findings_window->show_validation_errors_modeless(
                parent, "Pelny eksport GML - bledy XSD",
                "Walidacja XSD wykryla problemy. Pliki pozostaja na dysku, aby mozna bylo przejsc "
                "do wskazanych "
                "obiektow i je poprawic.",
                xsd_errors);
        }
        if (!kalviron_errors.empty()) {
            findings_window->show_validation_errors_modeless(
                parent, "Pelny eksport GML - problemy KALVIRON",
                "Kontrole atrybutow, historii, topologii, relacji lub proweniencji wykryly "
                "problemy. Pliki "
                "pozostaja na dysku.",
                kalviron_errors);
        }
        if (!kalviron_warnings.empty()) {
            findings_window->show_validation_errors_modeless(
                parent, "Pelny eksport GML - ostrzezenia KALVIRON",
                "Kontrole lokalne wykryly ostrzezenia informacyjne.", kalviron_warnings);
        }
    }

    const auto xsd_count = message_count(xsd_errors);
    const auto error_count = message_count(kalviron_errors);
    const auto warning_count = message_count(kalviron_warnings);

    std::vector<std::string> sources;
    // Held in a local so that the map lives as long as the loop over it.
    const auto xsd_sources = map_of(*result, "xsd_sources");
    for (const auto& [path, source] : xsd_sources.as_map()) {
        if (!kal::py::truthy(source)) {
            continue;
        }
        // The folder is dropped to keep the line short: "/data/out/x.gml" with the source
        // "EGIB.XSD (lokalny)" gives "x.gml: EGIB.XSD (lokalny)".
        sources.push_back(std::filesystem::path(path).filename().string() + ": " +
                          kal::py::py_str(source));
    }

    std::string summary;
    // Warnings do not spoil the OK: no errors and 2 warnings still give "Walidacja: OK;
    // ostrzezenia: 2".
    if (xsd_count == 0 && error_count == 0) {
        summary = "Walidacja: OK; ostrzezenia: " + std::to_string(warning_count);
    } else {
        summary = "Walidacja: bledy XSD: " + std::to_string(xsd_count) +
                  "; problemy KALVIRON: " + std::to_string(error_count) +
                  "; ostrzezenia: " + std::to_string(warning_count) + "; pliki zachowane";
    }
    // The sources are added to either form of the summary, on a second line.
    if (!sources.empty()) {
        summary += "\nXSD: " + kal::text::join(sources, "; ");
    }
    // The result goes back as the validation gave it, not split into problems and warnings.
    return {summary, result};
}

std::string run_full_export_validation(const kal::Value& parent, FullExportValidation arguments) {
    // The arguments are taken by value, so switching the viewers on does not touch the caller's
    // object.
    arguments.show_viewers = true;
    return run_full_export_validation_with_result(parent, arguments).first;
}

} // namespace kal::sketchboard::complete_output_review
