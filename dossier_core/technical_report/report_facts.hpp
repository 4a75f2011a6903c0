#pragma once

// Facts for the text of the technical report: whether a text looks like a
// building identifier, the short parcel numbers of identifiers, parcel maps
// and change-list metadata, the names of the GNSS receiver and the RTN
// stream from the host configuration, and the sentence on the boundary
// points of a survey for design purposes with its place in the report.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/docx/docx.hpp"

namespace kal::dossier_core::detail {

/// `_wyglada_na_id_budynku`: the trimmed text form of the value begins with
/// six digits, "_", one digit, ".", four digits and "." or, lower-cased,
/// contains "auto".  An empty text gives false.
bool wyglada_na_id_budynku(const Value& value);

/// `_numery_dzialek`: the short parcel numbers (the trimmed part after the
/// last full stop) of a text, an integer, or a list (or tuple) of texts,
/// integers and parcel maps (named by `id_full`, `identyfikator_dzialki`,
/// `id`, `nr`, the first with a text), without empty ones and repeats, in
/// first-seen order.  A lone map counts as a list of one; a floating-point
/// number counts only when it is whole, written as an integer.  Absent or
/// empty input gives the empty list.
std::vector<std::string> numery_dzialek(const Value& values);

/// `_numery_dzialek_z_metadanych_wzde`: the first non-empty list of
/// `numery_dzialek` of the metadata's `dzialki_budynku`, `dzialka_numer`,
/// `identyfikator_dzialki`, in this order; empty for metadata that is no map.
std::vector<std::string> numery_dzialek_z_metadanych_wzde(const Value& meta);

/// `_sprzet_sprawozdania`: the receiver and the correction stream: the
/// equipment map `sprzet_config` of the host module `config` (looked up at
/// each call; a missing module or name, or a value that is no map, counts
/// as empty), each entry of `nadpisanie` with a non-blank text replacing the
/// configured one (the configuration is not changed), then the trimmed
/// texts of `odbiornik_gnss` and `strumien_rtn`, SPRAWOZDANIE_PUSTE_POLE for
/// an empty one.
std::pair<std::string, std::string> sprzet_sprawozdania(const Value& nadpisanie = Value());

/// `_zdanie_mdcp_granice`: the sentence that the boundary points of the
/// subject parcel (at most 1) or parcels meet the accuracy standards.
std::string zdanie_mdcp_granice(std::int64_t liczba_przedmiotowych = 1);

/// `_dopisz_zdanie_mdcp_granice`: appends that sentence to the first table
/// paragraph of the body (tables, rows, cells per grid column, paragraphs,
/// each paragraph once) that mentions "przydatność do dalszego
/// wykorzystania" and does not yet hold the sentence: at the end of its
/// last run (trailing white space replaced by one space), or as a new run
/// when it has none.  Without such a paragraph it prints a diagnostic line,
/// leaves the document unchanged and returns false.
bool dopisz_zdanie_mdcp_granice(const docx::Document& doc, std::int64_t liczba_przedmiotowych = 1);

} // namespace kal::dossier_core::detail
