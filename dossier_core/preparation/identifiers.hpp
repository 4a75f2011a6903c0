#pragma once

// Parcel and building identifiers, shared among dossier_core's own sources.
// The leading underscore of each name is dropped here (`parcel_matches_reference`
// is detail::parcel_matches_reference, and so on).

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `is_generated_building_identifier`: empty, "-", NOWY, NEW, a BUDYNEK_ /
/// NOWY_ / AUTO_ prefix, 32 hexadecimal digits or a bare 8-4-4-4-12 UUID
/// (letter case ignored throughout).
bool is_generated_building_identifier(const Value& value);

/// `display_building_identifier`: "-" for a generated identifier, else the
/// trimmed text.
std::string display_building_identifier(const Value& value);

/// `parcel_full_identifier`: the first set value of id_full,
/// identyfikator_dzialki, identyfikator, nr, as stored; "" (a text) when none
/// is set or the value is not a map.
Value parcel_full_identifier(const Value& parcel);

/// `parcel_short_identifier`: the part after the last "." of the trimmed text.
std::string parcel_short_identifier(const Value& value);

/// `prefer_full_parcel_identifiers`: the distinct trimmed texts in order,
/// without a bare number that a full identifier of the list ends in.
std::vector<std::string> prefer_full_parcel_identifiers(const Value& values);

/// `parcel_matches_reference`: whether the reference names a candidate of
/// the record (gml_id, _gml_id, id_full, identyfikator_dzialki,
/// identyfikator, nr; leading "#" removed), by holds_identifier_segment.
bool parcel_matches_reference(const Value& parcel, const Value& ref);

/// Whether `ref` names `candidate`: it is the whole candidate, the candidate
/// without the version suffix of a versioned gml:id ("_2020-05-01T10:00:00"),
/// or a whole trailing part of that beginning after ".", "_" or "#" (the
/// parcel number, the full identifier inside a gml:id).  A district or
/// precinct part ("5", "0012" of "061304_5.0012.811") names nothing.
bool holds_identifier_segment(const std::string& candidate, const std::string& ref);

/// The text form used by these rules: "" for an unset value, else its text,
/// trimmed.
std::string identifier_text(const Value& value);

} // namespace kal::dossier_core::detail
