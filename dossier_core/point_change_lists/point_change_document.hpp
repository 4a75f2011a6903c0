#pragma once

// The document step of the boundary-point change list of one parcel: one row
// per pairing row appended to the points table of the opened template (the
// base state on the left, the state after the work on the right, what is new
// or changed in red, every run 8 pt), the package saved to bytes, and the
// metadata record the host keeps with the document.

#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/point_change_lists/point_change_rows.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// The keys of `WzdePointsMetadata`, in the order the record holds them.
inline constexpr const char* WZDE_POINTS_METADATA_KEYS[] = {
    "mapowanie_punktow", "punkty_bazowe", "punkty_nowe", "dzialka_id", "dzialka_numer", "zrodlo_danych"};

/// `WzdePointsMetadata`: the final events, the whole base list (a closing
/// point included), the new list the events address, the parcel's `id` and
/// `numer_dzialki` (null when the record lacks them) and the data source as
/// given, the lists themselves rather than copies.
Value wzde_points_metadata(const Value& wydarzenia, const Value& punkty_bazowe, const Value& punkty_nowe,
                           const RecordRef& dzialka, const Value& zrodlo_danych);

/// The last step of `generuj_wzde_punktow`: each row of `wszystkie_punkty`
/// appended, in order, after the rows `tabela` already has (the template's
/// heading rows stay as they are) and laid out as a data row of the points
/// table, with one console line per row; then the document saved to bytes and
/// returned with its `WzdePointsMetadata` (and its debug lines).  `tabela` is
/// the points table of `doc`, laid out beforehand.  Errors of the layout
/// (IndexError for a grid of fewer than 18 columns) and of saving reach the
/// caller unchanged; then nothing is returned.
std::pair<std::string, Value> zapisz_wzde_punktow(const docx::Document& doc, const docx::Table& tabela,
                                                  const std::vector<WzdePointRow>& wszystkie_punkty,
                                                  const Value& wydarzenia, const Value& punkty_bazowe,
                                                  const Value& punkty_nowe, const RecordRef& dzialka,
                                                  const Value& zrodlo_danych);

} // namespace kal::dossier_core
