#pragma once

// The run state of one versioned differential export, shared by its stages
// (export_driver.cpp and the export_*_stage.cpp files).

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS)
#error                                                                                             \
    "for kal_delta_publisher and its tests and the tests that use its fixtures only (docs/layout.md)"
#endif

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/sys/publication_set.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

/// One written register file awaiting publication.
struct PendingOutput {
    std::string pending_path;
    std::string target_path;
    GMLNamespace register_namespace = GMLNamespace::EGIB;
    Value manifest;
};

struct ExportRun {
    ExportRun(const EntityList& entities_, std::string tryb_, std::vector<std::string> bazy_,
              std::string output_dir_, std::string base_name_, DiffExportOptions options_)
        : caller_entities(entities_), tryb(std::move(tryb_)), bazy(std::move(bazy_)),
          output_dir(std::move(output_dir_)), base_name(std::move(base_name_)),
          options(std::move(options_)) {}

    // The call's parameters (egib_mode and srs_name normalised).
    const EntityList& caller_entities;
    /// The caller's entities given over to the run: its working copy is made
    /// of them instead of copies (adopt_entities_for_diff_export).
    EntityList* given_entities = nullptr;
    std::string tryb;
    std::vector<std::string> bazy;
    std::string output_dir;
    std::string base_name;
    DiffExportOptions options;

    std::set<std::string> selected_bazy;
    /// The result the export call returns: the counts "nowe", "zmodyfikowane", "usuniete",
    /// "zweryfikowane", the lists "bledy", "ostrzezenia", "pliki", "raport_zmian", and the rest.
    Value result = Value::map();
    std::vector<std::string> protected_paths;
    std::vector<std::string> pending_output_paths;
    std::vector<PendingOutput> pending_outputs;
    /// The writers' hidden files that a killed export left in the output
    /// folder have been named (once a run).
    bool leftovers_named = false;
    /// The drawing's srsName could not be found (said only when something is to be written).
    bool srs_unknown = false;

    // Values the stages hand on.
    EntityList entities;
    RuntimeIdSet suppressed_parcel_ids;
    /// Parcels the drawing marks modified that the change analysis gave back
    /// their register version (data and shape as in the register).
    EntityList demoted_parcels;
    BuildingClusterContext egib_building_context;
    Value force_egib_parcel_keys = Value::list();
    Value force_egib_building_cluster_keys = Value::list();
    Value force_contour_affected_egib_parcel_keys = Value::list();
    EntityList contour_affected_parcels;
    EntityList spatial_context_parcels;
    LabelMap label_entities_by_baza;
    /// Neighbouring parcels whose label move the analysis left out.
    EntityList neighbour_label_moves_ignored;
    DeletedSourceLabelIds deleted_source_label_ids;
    std::vector<std::pair<std::string, EntityList>> export_entities;
    /// What of the drawing the files written so far hold.
    WrittenDrawing written_drawing;

    bool has(const std::string& baza) const { return selected_bazy.count(baza) > 0; }
    /// The list of a register in export_entities (created when missing).
    EntityList& export_list(const std::string& baza);
    /// The list of a register in export_entities, or null.
    const EntityList* find_export_list(const std::string& baza) const;

    void report(int percent, const std::string& stage, const std::string& detail) const;
    void add_error(const std::string& text);
    void add_warning(const std::string& text);
    bool has_errors() const;
    /// Throws GmlExportCancelled when the cancel callback asks, after removing the pending outputs.
    void check_cancelled();
    /// Removes the files written so far that are still pending and forgets them.
    void cleanup_pending_outputs();
};

/// The target file of a register: `output_dir`/`base_name`-<suffix>.gml, or
/// nothing for a key without a suffix.
std::optional<std::string> diff_target_path(const ExportRun& run, const std::string& baza);

// The stages, in their order; each gives false when the run ends with the result.
bool prepare_working_copy(ExportRun& run);
void analyse_changes(ExportRun& run);
bool select_export_objects(ExportRun& run);
/// The preparation of the per-register build.
struct RegisterBuildContext {
    /// The active elevation points of the working copy.
    RzednaContext existing_rzedna;
    /// The source vertex index of the working copy (shared by every register).
    Value source_vertex_index;
    std::map<std::string, std::string> register_namespaces;
    std::string export_timestamp;
    std::vector<std::string> registers_to_build;
};
bool prepare_register_build(ExportRun& run, RegisterBuildContext& context);
/// The objects of one register; false when the run ends.  `objects` empty: nothing to write.
bool build_register_objects(ExportRun& run, const RegisterBuildContext& context,
                            const std::string& baza, std::size_t index,
                            std::vector<GMLObjectPtr>& objects, int& build_end, int& base_end);
/// Writes, checks and registers one register's pending file.
void write_register_file(ExportRun& run, const std::string& baza,
                         std::vector<GMLObjectPtr>& objects, int build_end, int base_end);
/// After the loop: the stop rule, the publication of the set through the
/// run's locked set folder `set_folder` (its list, for the put-back of an
/// interrupted publication) and the closing report.
void publish_file_set(ExportRun& run, kal::fs::PublicationFolder& set_folder);
/// Names in a warning each drawn change of status new or modified that the
/// run did not write and no warning names yet (nothing after an error).
void account_drawn_changes(ExportRun& run);

} // namespace kal::sketchboard::delta_publisher::detail
