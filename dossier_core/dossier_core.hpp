#pragma once

// The documentation module: data preparation of the survey documentation
// (identifiers, placeholders, building versions, parcel mapping, land-use
// recalculation) and the document generators built on it.
//
// Every function runs on the caller's thread.  The module loads once per
// process (load()); each entry point loads it first when needed.

#include "dossier_core/building_change_data.hpp"
#include "dossier_core/building_change_list.hpp"
#include "dossier_core/catalogue.hpp"
#include "dossier_core/change_cells.hpp"
#include "dossier_core/cover.hpp"
#include "dossier_core/division_matching.hpp"
#include "dossier_core/docx.hpp"
#include "dossier_core/document_fill.hpp"
#include "dossier_core/document_store.hpp"
#include "dossier_core/errors.hpp"
#include "dossier_core/gml_sources.hpp"
#include "dossier_core/land_change_list.hpp"
#include "dossier_core/landuse_refresh.hpp"
#include "dossier_core/landuse_texts.hpp"
#include "dossier_core/mapping_input.hpp"
#include "dossier_core/mapping_point.hpp"
#include "dossier_core/mapping_signature.hpp"
#include "dossier_core/options.hpp"
#include "dossier_core/parcel_change_list.hpp"
#include "dossier_core/parcel_mapping.hpp"
#include "dossier_core/placeholders.hpp"
#include "dossier_core/point_attribute_errors.hpp"
#include "dossier_core/point_attributes.hpp"
#include "dossier_core/point_change_document.hpp"
#include "dossier_core/point_change_list.hpp"
#include "dossier_core/point_change_lists_multi.hpp"
#include "dossier_core/point_change_rows.hpp"
#include "dossier_core/point_comparison.hpp"
#include "dossier_core/point_events.hpp"
#include "dossier_core/point_keys.hpp"
#include "dossier_core/point_mapping_record.hpp"
#include "dossier_core/point_mapping_runs.hpp"
#include "dossier_core/point_matching.hpp"
#include "dossier_core/point_pairs.hpp"
#include "dossier_core/point_sequence.hpp"
#include "dossier_core/project_record.hpp"
#include "dossier_core/records.hpp"
#include "dossier_core/report_checks.hpp"
#include "dossier_core/report_database.hpp"
#include "dossier_core/report_facts.hpp"
#include "dossier_core/report_passages.hpp"
#include "dossier_core/report_texts.hpp"
#include "dossier_core/report_control.hpp"
#include "dossier_core/report_text_utils.hpp"
#include "dossier_core/source_checks.hpp"
#include "dossier_core/state.hpp"
#include "dossier_core/tables.hpp"
#include "dossier_core/technical_report.hpp"

// The categories of the EGiB boundary-point list and the list of given categories.
#include "dossier_core/egib_categories.hpp"

// The coordinate lists of detail and EGiB boundary points.
#include "dossier_core/coordinate_list.hpp"

// Change lists from drawing change records: the record, the building list.
#include "dossier_core/drawing_building_list.hpp"
#include "dossier_core/drawing_change_record.hpp"

// The parcel change lists made from the drawing editor's change records.
#include "dossier_core/drawing_parcel_change_list.hpp"

namespace kal::dossier_core {

/// The name under which the host finds the module.
inline constexpr const char* MODULE_NAME = "dossier_core";

// --- loading ---------------------------------------------------------------

/// Loads the module: binds the host modules it takes names from, in their
/// order.  kal::ImportError when a required one is missing or lacks a name;
/// the module then stays unloaded and the next call starts again.
void load();
/// load() unless the module is loaded.
void ensure_loaded();
/// Forgets the loaded state (tests).
void unload_for_tests();

} // namespace kal::dossier_core
