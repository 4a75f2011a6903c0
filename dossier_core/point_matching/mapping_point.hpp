#pragma once

// The MappingPoint: the one normalised record of a boundary point in a point
// mapping, a flat record of texts plus the flag `w_gml`, in three forms: of
// the GML parcel data (13 keys), of the parcel's stored points (the base
// form, 10 keys), of the field point list (11 keys).  Readers look keys up
// with a default and never assume `w_gml`, `zrd` or `bpp`.

#include <string>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// `czy_cache_punktow_wymaga_odswiezenia`: whether a point of the cached GML
/// parcel lists of the project (`gml_stan_nowy_data`, then
/// `gml_przed_podzialem_data`, then `gml_cache_json`) lacks the key `zrd`, so
/// that the data must be loaded again.  Damaged JSON, other kinds and
/// elements that are no records are passed over; it only reads.
bool czy_cache_punktow_wymaga_odswiezenia(const RecordRef& projekt);

/// The text form of a stored coordinate: a text unchanged, a number in its
/// shortest decimal form (512, 512.0, 512.12).
std::string coordinate_text(const Value& value);

/// The base form of a point stored in `punkty_graniczne_json` of a parcel
/// row: `full_id`, `id` and `id_punktu` (both from `id_punktu`),
/// `nr_w_operacie` (from `nr`), `x`, `y` as texts, `spd`, `isd`, `stb`,
/// `operat` ("-" when absent).  kal::TypeError for an element that is no
/// record.
Value base_mapping_point(const Value& stored);

/// The field-list form of a point of the field point list: `id` gives
/// `full_id`, `id` and `id_punktu`; `nr_w_operacie` (else `id`); `spd` and
/// `isd` "1", `stb` "2" when absent; `operat` when absent `numer_zgloszenia`,
/// or "-" when that is empty; `w_gml` true.  kal::TypeError for an element
/// that is no record.
Value field_list_mapping_point(const Value& txt_point, const Value& numer_zgloszenia);

namespace detail {

/// `_punkt_do_mapowania`: the GML form of a boundary-point record of the GML
/// parcel data; `nr` wins over `nr_w_operacie` and `id_punktu` over `id` by
/// the presence of the key, not by its value.  `numer_operatu` does not change
/// the result.  The record is not changed; kal::TypeError for a value that
/// is no record.
Value punkt_do_mapowania(const Value& pkt, const Value& numer_operatu = Value("-"));

} // namespace detail

} // namespace kal::dossier_core
