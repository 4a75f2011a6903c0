#pragma once

// What the files of the lists from drawing change records share: the
// building list's steps and the parcel list's steps, each in its section
// below.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/drawing_lists/drawing_change_record.hpp"
#include "host/sheet_items/sheet_items.hpp"

// === drawing building ========================================================
//
// The building change list made from drawing change records, shared among
// dossier_core's own sources (leading underscores dropped): the key of a
// change, the parcel part of its metadata and the outline change test.

namespace kal::dossier_core::detail {

/// `klucz_zmiany_budynku`: the texts of `local_id`, `numer` and `status`
/// (each "" when null or false) as one text: the JSON list of the three, so
/// two keys are equal only when all three texts are.
std::string klucz_zmiany_budynku(const DrawingChangeRecord& zmiana);

/// `metadane_wzde_budynku_dzialki`: "dzialka_numer", "dzialki_budynku" and,
/// for status "new", "typ"; an empty map when no parcel is found.  Takes the
/// cache entry of the change out first.
Value metadane_wzde_budynku_dzialki(const DrawingChangeRecord& zmiana,
                                    const std::vector<kal::host::sheet_items::EntityPtr>& entities);

/// Above this area of the symmetric difference (m2) an outline changed.
inline constexpr double TOLERANCJA_ZMIANY_KONTURU_M2 = 0.0001;

/// `geometria_budynku_zmieniona`: whether the outline changed.  With
/// either list empty (or null): whether one of them is not; otherwise
/// whether a polygon cannot be formed of either, or the area of their
/// symmetric difference is greater than `tolerancja_m2`, both read in
/// geodetic axes (so a pair and a map of the same point agree).  Any failure
/// counts as a change.
bool geometria_budynku_zmieniona(const Value& old_points, const Value& new_points,
                                 double tolerancja_m2 = TOLERANCJA_ZMIANY_KONTURU_M2);

} // namespace kal::dossier_core::detail

// === drawing parcel change list ==============================================
//
// The parcel change list made from a drawing change record with a watch on
// its row copies (tests make one fail), shared among dossier_core's own
// sources.

namespace kal::dossier_core::detail {

/// Called with the position of each row copy (0 for the first data row)
/// once it stands in the table with its cells filled; an exception fails
/// that copy.
using PoWstawieniuKopiiWiersza = std::function<void(std::size_t pozycja)>;

/// generuj_wzde_dzialki_z_encji() with `po_wstawieniu` watching the copies.
std::string generuj_wzde_dzialki_z_encji(const Value& projekt_id, const Value& zmiana,
                                         const Value& klasouzytki_stare,
                                         const Value& klasouzytki_nowe,
                                         const PoWstawieniuKopiiWiersza& po_wstawieniu);

} // namespace kal::dossier_core::detail
