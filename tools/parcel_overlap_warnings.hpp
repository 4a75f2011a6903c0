#pragma once

// The warnings of the commands that map old parcels onto new ones by the
// overlap of their outlines: the pairs left out as slivers and the pairs kept
// by a small overlap.

#include <optional>
#include <ostream>
#include <string>

#include "common/value/value.hpp"

namespace kal::tools {

/// Below this overlap (m2) a kept pair is worth a surveyor's look.
inline constexpr double SMALL_PARCEL_OVERLAP_M2 = 1.0;

/// `--min-overlap M2` of the commands that map parcels: the area into `m2`,
/// or the sentence of what is wrong (not a finite number, or negative).
std::optional<std::string> read_min_overlap(const std::string& text, double& m2);

/// Writes to `out`, one line each after "Ostrzeżenie: ", every pair of an
/// old and a new parcel that the mapping leaves out because its overlap is
/// slivers alone, and every pair it keeps by an overlap under
/// SMALL_PARCEL_OVERLAP_M2, each with the parcels, the overlap's area and its
/// mean width.  The lists and the threshold are those the mapping was made of.
void warn_of_parcel_overlaps(std::ostream& out, const Value& dzialki_stare,
                             const Value& dzialki_nowe, const Value& min_overlap_area_m2);

} // namespace kal::tools
