#pragma once

// The documentation module: data preparation of the survey documentation
// (identifiers, placeholders, building versions, parcel mapping, land-use
// recalculation) and the document generators built on it.
//
// Every function runs on the caller's thread.  The module loads once per
// process (load()); each entry point loads it first when needed.

#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"
#include "dossier_core/change_lists/land_change_list.hpp"
#include "dossier_core/change_lists/parcel_change_list.hpp"
#include "dossier_core/docx/change_cells.hpp"
#include "dossier_core/docx/cover.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/landuse/landuse_refresh.hpp"
#include "dossier_core/landuse/landuse_texts.hpp"
#include "dossier_core/parcels/division_matching.hpp"
#include "dossier_core/parcels/parcel_mapping.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/point_change_lists/point_change_lists_multi.hpp"
#include "dossier_core/point_matching/mapping_input.hpp"
#include "dossier_core/point_matching/point_mapping_runs.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "dossier_core/sources/mapping_signature.hpp"
#include "dossier_core/sources/source_checks.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/technical_report/report_text_utils.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

// The categories of the EGiB boundary-point list and the list of given categories.
#include "dossier_core/coordinate_lists/egib_categories.hpp"

// The coordinate lists of detail and EGiB boundary points.
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"

// Change lists from drawing change records: the record, the building list, the parcel lists.
#include "dossier_core/drawing_lists/drawing_lists.hpp"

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
