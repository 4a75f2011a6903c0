#pragma once

// delta_publisher: the pre-export questions about split parcels and changed
// contours.  Each list holds EgibChoiceRecord rows (string-keyed maps in the
// key order their function describes), keyed by the parcel's export key.
//
// The three inheritance lists work on a copy of the entities hydrated from
// the base GML when a path is given (read with the hardened parser, never
// written); without a path they read the entities as they are.  None of them
// changes the caller's entities.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH) &&                                    \
    !defined(KAL_INSIDE_LEDGER_SCHEMA_OUTLINE)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/, bench/ and kal_ledger_schema_outline only (docs/layout.md)"
#endif

#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::sketchboard::delta_publisher {

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

/// A copy of the entities whose register objects got their source snapshots
/// back from the base GML, and the reason the base could not be read ("" when
/// it was).  The inheritance lists given the copy and an empty path give the
/// rows they give for the entities and the path.
struct HydratedEntities {
    EntityList entities;
    std::string message;
};
HydratedEntities hydrated_copy(const EntityList& entities, const std::string& base_gml_path);

/// `znajdz_niejednoznaczne_dziedziczenie_adresow_egib`: new parcels with the
/// addresses they may inherit; rows {key, id_dzialki, label, parents,
/// addresses, suggested_addresses, is_ambiguous}.
std::vector<Value>
znajdz_niejednoznaczne_dziedziczenie_adresow_egib(const EntityList& entities,
                                                  const std::string& source_gml_path = "",
                                                  bool include_unambiguous = false);

/// `znajdz_niejednoznaczne_dziedziczenie_jrg2_egib`: new parcels with the JRG2
/// units they may inherit; rows {key, id_dzialki, label, parents, jrg2_options,
/// suggested_jrg2, is_ambiguous}.
std::vector<Value>
znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(const EntityList& entities,
                                               const std::string& source_gml_path = "",
                                               bool include_unambiguous = false);

/// `znajdz_przypisania_kw_egib`: new parcels with the land-register numbers of
/// their parents; rows {key, id_dzialki, label, parents, kw_options,
/// suggested_kw, is_ambiguous}.
std::vector<Value> znajdz_przypisania_kw_egib(const EntityList& entities,
                                              const std::string& source_gml_path = "",
                                              bool include_unambiguous = false);

/// `znajdz_dzialki_dla_zmienionych_konturow_egib`: the parcels in force that
/// the changed contours cover by more than 0.5 m² in total; rows {key,
/// id_dzialki, label, detail, kontury, overlap_m2}, sorted by label.
std::vector<Value> znajdz_dzialki_dla_zmienionych_konturow_egib(const EntityList& entities);

} // namespace kal::sketchboard::delta_publisher
