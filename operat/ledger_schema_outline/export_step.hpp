#pragma once

// The differential export step of the work plan: the analysis of the drawing
// before the export (ExportAnalysis), the questions asked from it
// (PlanDecision records of the step STEP) and the named arguments of the
// differential export made from the answers (ExportSettings).
//
// Records are string-keyed, insertion-ordered kal::Value maps.  A value
// "counts as set" when it is present and neither null, false, zero nor an
// empty text or container.  Every provider is bound at the call that needs
// it; a missing one fails that call with kal::ImportError.

#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::operat::ledger_schema_outline {

using ExportEntityList = std::vector<kal::host::sheet_items::EntityPtr>;

/// `ALL_PARCELS_CODES`: codes of land-use contours, classification contours
/// and boundary points, whose changes touch parcels.
const std::vector<std::string>& ALL_PARCELS_CODES();
/// Whether the code is one of ALL_PARCELS_CODES().
bool is_all_parcels_code(const std::string& code);
/// `TECHNICAL_CHANGES`: prefixes of change descriptions that are technical.
const std::vector<std::string>& TECHNICAL_CHANGES();

/// `quiet`: calls `func` with the arguments while the console output of the
/// process is discarded; its result and its errors pass through, and the
/// console is restored either way.
template <class Func, class... Args> decltype(auto) quiet(Func&& func, Args&&... args) {
    kal::console::ConsoleMute mute;
    return std::forward<Func>(func)(std::forward<Args>(args)...);
}

// --- analysis ------------------------------------------------------------------

/// `liczby_zmian`: register -> {status -> number of distinct changed
/// objects}; registers ascending, statuses "deleted", "modified", "new".
/// kal::ImportError without sketchboard.feature_code_tables.
Value liczby_zmian(const ExportEntityList& entities);

/// `changed_codes`: the set of the codes ("" for none) of the changed
/// objects, whatever their register.
Value changed_codes(const ExportEntityList& entities);

/// `zmiany_konturow_i_punktow`: one line "<code> <identity>: <description>"
/// per changed land-use contour, classification contour or boundary point,
/// in entity order ("nowy", "usuniety", or the change texts of a modified
/// one without the technical ones; "zmiana" when its report fails).
std::vector<std::string> zmiany_konturow_i_punktow(const ExportEntityList& entities);

/// `analiza_eksportu`: the ExportAnalysis of the drawing (21 keys in a fixed
/// order).  `przedmiotowe` (a set or list of texts, or null) reaches only
/// the building identifier plan; `zrodla` maps a register to the base GML
/// file chosen for it (null or empty: none).  Every failure of a provider
/// propagates but a value error of the namespace proposal for a path.
Value analiza_eksportu(const ExportEntityList& entities, const std::string& source_gml,
                       const Value& przedmiotowe = Value(), const Value& zrodla = Value());

/// `uwagi_eksportu`: the remarks shown before the export.  kal::KeyError
/// for a missing key it reads.
std::vector<std::string> uwagi_eksportu(const Value& analiza);

/// `bazy_do_eksportu`: those of "EGIB", "BDOT500", "GESUT", in this order,
/// whose count in the analysis's `bazy_ze_zmianami` is non-zero.
std::vector<std::string> bazy_do_eksportu(const Value& analiza);

// --- decisions and settings ---------------------------------------------------

/// `decyzje_eksportu`: the list of the export step's PlanDecision records
/// for the analysis; may append one remark to its `notes` list.
/// kal::KeyError for a missing key it needs.
Value decyzje_eksportu(Value& analiza);

/// `argumenty_eksportu`: ExportSettings (18 named arguments of the
/// differential export) from the analysis and the plan's `decisions` map.
/// kal::ValueError "Otwarta decyzja <id>" for the first open decision read;
/// kal::KeyError for a missing key it needs.
Value argumenty_eksportu(const Value& analiza, const Value& decisions);

namespace detail {

/// `subset_keys`: the key texts that a subset answer ("zadne",
/// "wszystkie", "domyslne" or short numbers separated by ",") selects.
Value subset_keys(const Value& items, const Value& answer,
                  const std::string& default_flag = "default_checked");

/// `allowed`: whether the row passes the subject filter (null admits all).
bool allowed(const Value& item, const Value& allowed_set);

/// `subject_parcel_items`: the `dzialki` rows of the subject parcels.
Value subject_parcel_items(const Value& analiza);

} // namespace detail

} // namespace kal::operat::ledger_schema_outline
