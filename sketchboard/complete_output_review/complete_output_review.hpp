#pragma once

// Two preparations of single register objects for a GML export, and the
// validation run after a full export: the host's validation of the written
// files with every local check switched on, inside its progress dialog, then
// modeless windows with what was found and a one-line summary.  Nothing here
// changes or removes a written file.
//
// The message boxes of the run are bound when the module loads (load());
// the progress dialog, the findings window and the validation itself are
// looked up by name each time the run executes.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "conformance/provenance_audit/provenance_audit.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::sketchboard::complete_output_review {

/// The check groups the full-export run switches on; the GUGiK QGIS check stays off.
inline constexpr std::array<std::pair<std::string_view, bool>, 4> FULL_EXPORT_CHECKS_RUN = {
    {{"xsd", true}, {"rules", true}, {"history", true}, {"topology", true}}};

/// Binds the message boxes.  Throws kal::ImportError when the host offers none.
void load();

/// Forgets the load-time bindings (tests).
void reset_for_tests();

/// A formal object ("GES_", "OT_") gets the field "zrodlo" emptied; every object is marked
/// as coming from the project ("_export_origin" "project").
void prepare_project_object_for_full_export(kal::host::register_features::GMLObject& gml_obj);

/// Whether a utility object (not an elevation point) carries an elevation of
/// its own ("rzedna_gory", "rzedna_dolu", "rzedna_dna"; 0 counts) while it is
/// linked to no elevation point.  A link held in "linked_rzedna_local_ids"
/// (field or attribute) or in the attribute "_linked_rzedna_identities" counts.
bool has_unlinked_inline_gesut_height(const kal::host::register_features::GMLObject& gml_obj);

/// The arguments of the validation run.
struct FullExportValidation {
    std::vector<std::string> files;
    std::string base_gml_path;
    /// The project's drawing entities, handed to the validation unchanged; None when absent.
    kal::Value project_entities;
    /// The export manifests per written file; absent reaches the validation as an empty map.
    std::optional<kal::conformance::provenance_audit::ExportManifests> export_manifests;
    std::optional<std::vector<std::string>> bases;
    std::string output_dir;
    bool show_viewers = true;
};

/// Runs the validation in the progress dialog owned by `parent`, opens the
/// viewers of what it found and returns (summary, validation result).  The
/// summary is a Polish line ("Walidacja: OK; ostrzezenia: N", else the counts
/// of schema errors, findings and warnings, with the schema sources on a
/// second line); the result is the map of the validation ("xsd_errors",
/// "kalviron_issues", "xsd_sources"), absent when the run was cancelled or
/// failed.  Throws
/// kal::ImportError when a window or the validation is missing, and whatever
/// the issue partition or a viewer throws.
std::pair<std::string, std::optional<kal::Value>>
run_full_export_validation_with_result(const kal::Value& parent,
                                       const FullExportValidation& arguments);

/// As run_full_export_validation_with_result() with the viewers shown; the summary alone.
std::string run_full_export_validation(const kal::Value& parent, FullExportValidation arguments);

} // namespace kal::sketchboard::complete_output_review
