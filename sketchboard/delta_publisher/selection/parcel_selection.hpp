#pragma once

// delta_publisher: the pre-export lists and steps of the parcels of the
// EGiB register, and the utility objects to validate before an export.
//
// The lists hold EgibChoiceRecord rows: string-keyed maps in the key order
// their function describes.  A parcel is named by its export key: its
// lokalnyId, "|" and its wersjaId (its public id when it has neither); the
// key collections given to the two application steps are compared as texts.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH) &&                                    \
    !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/, bench/ and kal_ledger_schema_outline only (docs/layout.md)"
#endif

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::delta_publisher {

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

/// A set of parcel designations (public ids, or the part after their last
/// "."); absent and empty differ where a function says so.
using SubjectSet = std::optional<std::unordered_set<std::string>>;

/// `wybierz_gesut_do_walidacji_przed_eksportem`: the utility entities the
/// export would write as changes (unchanged ones too in the mode "mdcp"),
/// in their order.
EntityList wybierz_gesut_do_walidacji_przed_eksportem(const EntityList& entities,
                                                      const Value& tryb = Value("aktualizacja"));

/// `znajdz_pomijane_dzialki_egib`: parcels marked modified whose modification
/// is not the survey's; rows {key, id_dzialki, label, detail}.
std::vector<Value> znajdz_pomijane_dzialki_egib(const EntityList& entities);

/// `znajdz_dzialki_egib_do_wyboru`: every parcel with its export state; rows
/// {key, id_dzialki, label, detail, status, selectable, sort[, synthetic_neighbor]},
/// one per key, sorted.
std::vector<Value> znajdz_dzialki_egib_do_wyboru(const EntityList& entities);

/// `znajdz_dzialki_egib_do_przeliczenia_pola`: parcels whose area differs or
/// whose land-use rows should be re-settled (21 keys per row), sorted.
/// Without `dzialki_przedmiotowe` every parcel is a subject parcel; with an
/// empty set none is.
std::vector<Value>
znajdz_dzialki_egib_do_przeliczenia_pola(const EntityList& entities,
                                         const SubjectSet& dzialki_przedmiotowe = std::nullopt);

/// `zastosuj_przeliczenie_pola_dzialek_egib`: writes the geometric area into
/// `pole_ewidencyjne` of the chosen parcels; rows {key, id_dzialki,
/// pole_rejestrowe_ha, pole_geometryczne_ha, roznica_m2}.
std::vector<Value> zastosuj_przeliczenie_pola_dzialek_egib(const EntityList& entities,
                                                           const Value& keys);

/// `zastosuj_aktualizacje_klasouzytkow_egib`: writes the land-use rows that
/// the contours give into the chosen parcels (fitted to the geometric area
/// for the keys of `area_keys`); rows {key, id_dzialki, metoda, przed, po}.
std::vector<Value> zastosuj_aktualizacje_klasouzytkow_egib(const EntityList& entities,
                                                           const Value& keys,
                                                           const Value& area_keys = Value());

} // namespace kal::sketchboard::delta_publisher
