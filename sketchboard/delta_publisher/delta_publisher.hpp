#pragma once

// delta_publisher: the versioned differential export.  This far it holds the
// module's tables and the rules by which the export judges each drawing
// entity against the register: its register, class and tracking status, the
// objects the register has already closed, the working copy, whether a
// modified object really changed (with its change report), the label and
// presentation rules, stair directions and two-line elevation labels; and
// the EGiB building clusters with their pre-export choice list.
//
// Loading binds the host modules and schema_writer's names; every entry
// point loads the module first, so a host that lacks a required module gets
// kal::ImportError from the first call.

#include <memory>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::delta_publisher {

/// The name under which the host loads the module.
inline constexpr const char* MODULE_NAME = "sketchboard.delta_publisher";

using Entity = kal::host::sheet_items::DxfEntity;
using EntityPtr = kal::host::sheet_items::EntityPtr;
using EntityList = std::vector<EntityPtr>;

/// The error of a cancelled export (`GmlExportCancelled`).
using GmlExportCancelled = kal::GmlExportCancelled;

/// The difference, in square metres, between a parcel's register area and its geometric area up to
/// which the area is not recalculated.
inline constexpr double EGIB_AREA_RECALC_TOLERANCE_M2 = 1.0;
/// The distance, in metres, within which a boundary point counts as lying on a parcel or contour
/// edge and a vertex as unmoved.
inline constexpr double EGIB_BOUNDARY_SPLIT_TOLERANCE_M = 0.05;
/// The attribute that marks an object of a multi-part source written as one part: the source's
/// multi-part attributes are not carried over, and its change report lists the merge.
inline constexpr const char* SINGLE_PART_ATTR = "_gml_single_part";

/// Runs the module's initialisation: binds the host modules and
/// schema_writer's names (kal::ImportError naming the first one missing) and
/// builds the tables.  The XML pair is optional: without it the module loads
/// with LXML_AVAILABLE() false.  Loading again rebinds.
void load();

/// `LXML_AVAILABLE`: whether the XML library and the hardened parser were bound.
bool LXML_AVAILABLE();

/// What the export decides about one entity before it builds anything.
struct EntityVerdict {
    /// The register key of the entity's code ("" for none).
    std::string baza;
    /// The GML class of the entity's code ("" for none).
    std::string object_type;
    /// The base export status ("missing_status" included).
    std::string status;
    /// The register had already closed the object; it never enters the export.
    bool source_closed = false;
    /// The label of the change report.
    std::string report_label;
    /// The change report lines (the report is made for every entity; the
    /// export reads it for the modified ones).
    std::vector<std::string> changes;
    /// A "modified" mark that changes nothing, in a register and class where
    /// such marks are suppressed.
    bool noop = false;
    /// A text entity: the label of an object of its code, never an object itself.
    bool label = false;
};

/// The verdict of every entity, in list order.
std::vector<EntityVerdict> classify_entities(const EntityList& entities);

/// `znajdz_budynki_egib_do_wyboru`: the building choice list of the export
/// planner, one row (a map of `key`, `label`, `status`, `detail`,
/// `default_checked`, `selectable`, `sort`) per building cluster of the
/// entities, sorted by state and label.
Value znajdz_budynki_egib_do_wyboru(const EntityList& entities);

/// Forgets the bindings, the tables and the label converter (tests).
void reset_for_tests();

} // namespace kal::sketchboard::delta_publisher
