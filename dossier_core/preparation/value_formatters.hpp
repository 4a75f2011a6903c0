#pragma once

// Small formatters of the documents: stored areas, the built-up area of a
// building, lists of unique texts and the name of a coordinate system.
// Shared among dossier_core's own sources.

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

/// `is_empty_area_value`: null or "" are empty; otherwise the value is read
/// as a number (its text, "," as "."): empty when at most 0, filled when above
/// 0 or not a number; a text that is no number counts as filled.
bool is_empty_area_value(const Value& value);

/// `format_building_area_value`: the stored built-up area as printed, or,
/// when it is empty, the area of the outline `points` in whole square metres
/// (ties to even), "-" when that is not above 0.  A number close to a whole
/// one (within 0.0001) prints as the whole number, others with at most two
/// decimals and a decimal point; a value that is no number comes back as its
/// text.
std::string format_building_area_value(const Value& value, const Value& points = Value());

/// `append_unique_text`: appends to `target` the trimmed texts of `values`
/// (a list, a single text, or an empty element) that are not empty and not
/// yet there, in the order of their first appearance.
void append_unique_text(std::vector<std::string>& target, const Value& values);

/// `epsg_na_uklad_wspolrzednych`: the name of the coordinate system of an
/// EPSG code (2176-2180), "EPSG:" + the code for others, "" for an empty one.
std::string epsg_na_uklad_wspolrzednych(const Value& epsg_kod);

/// `safe_float`: the value's text with "," as "." read as a number; 0.0
/// for an absent, empty, zero or unreadable value.  Never fails.  (Also
/// what a written land-use area adds to a sum.)
double safe_float(const Value& val);

} // namespace kal::dossier_core::detail
