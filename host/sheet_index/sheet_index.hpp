#pragma once

// Stand-in of the host's optional module `sheet_index`: the designation of
// the map sheet at scale 1:500 in which a project lies.
//
// Reference rule of this stand-in (the host owns the real one): the project
// is placed by the first point of the first parcel record in its column
// "gml_cache_json" ("x" northing, "y" easting of PL-2000; a point list under
// "_points", "points" or "geometria").  The zone is the millions digit of the
// easting (5 to 8).  A 1:10 000 sheet is 5 km along x by 8 km along y, row
// floor((x - 5 000 000) / 5000) and column floor((y - zone * 1 000 000 +
// 300 000) / 8000) - 37; it holds 5 x 5 sheets 1:2000 numbered 01 to 25 row
// by row from the north-west, each of 2 x 2 sheets 1:1000, each of 2 x 2
// sheets 1:500, numbered 1 (north-west), 2 (north-east), 3 (south-west), 4
// (south-east).  The designation is "zone.row.column.n2000.n1000.n500", row
// with three digits, column and n2000 with two.  A project without such a
// point, a point outside PL-2000, or another scale gives the empty text.
// Only the first record of the stored list is read (the text after it is not
// looked at), so the designation costs the same for any size of project.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/value/value.hpp"

namespace kal::host::sheet_index {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sheet_index";

/// Reads one field of the project record; absent when the record lacks it.
using ProjectFields = std::function<std::optional<Value>(std::string_view)>;

/// The designation of the 1:500 sheet that holds the PL-2000 point (x
/// northing, y easting); empty outside PL-2000 or for another scale.
std::string sheet_designation(double x, double y, int skala = 500);

/// `oblicz_godlo_dla_projektu`: the designation for the project, or empty.
Value oblicz_godlo_dla_projektu(const ProjectFields& projekt, int skala = 500);

struct Api {
    std::function<Value(const ProjectFields&, int)> oblicz_godlo_dla_projektu =
        sheet_index::oblicz_godlo_dla_projektu;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::sheet_index
