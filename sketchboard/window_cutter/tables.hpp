#pragma once

// The fixed tables of window_cutter: tolerances beyond those of
// window_cutter.hpp, marker keys, code sets and label tables.  They never
// change once made and may be read from any thread.

#include <map>
#include <set>
#include <string>

namespace kal::sketchboard::window_cutter {

/// `POINT_SYMBOL_CIRCLE_MAX_RADIUS`: the largest radius (m, inclusive) of a
/// CIRCLE that can stand for a point symbol.
inline constexpr double POINT_SYMBOL_CIRCLE_MAX_RADIUS = 1.0;
/// `KLASOUZYTEK_SLIVER_FULL_AREA`: the absolute sliver threshold (m²) of land-use label groups.
inline constexpr double KLASOUZYTEK_SLIVER_FULL_AREA = 0.2;
/// `KLASOUZYTEK_SLIVER_RELATIVE_AREA`: the relative sliver threshold of the same groups.
inline constexpr double KLASOUZYTEK_SLIVER_RELATIVE_AREA = 0.01;

/// `GML_MULTICURVE_MEMBER_ROLE`: the technical role of the member lines of a cut multicurve.
inline constexpr const char* GML_MULTICURVE_MEMBER_ROLE = "gml_multicurve_member";

using CodeSet = std::set<std::string, std::less<>>;

/// `TECHNICAL_EXTENT_LAYERS`: layers (trimmed, lower case) of the working extent's outline.
const CodeSet& TECHNICAL_EXTENT_LAYERS();
/// The surface codes whose decorations, clipped by an older cut, are drawn again from the clipped
/// surface.
const CodeSet& REGENERABLE_CLIPPED_SURFACE_DECORATION_CODES();
/// The codes drawn as bands whose fragments, when cut, keep their band decorations if drawn with
/// line weight 0.
const CodeSet& BAND_CODES();
/// The codes labelled along a line besides the utility pipes, cables and networks the code pattern
/// already names.
const CodeSet& LINE_CODES();
/// The codes whose objects get no label text.
const CodeSet& NO_LABEL_CODES();
/// The codes whose labels stand inside their surface; a text on layer "<code>_OPIS" belongs to
/// them.
const CodeSet& SURFACE_LABEL_CODES();
/// The EGiB surface codes (parcels, land uses, classification contours, buildings) whose colliding
/// labels the declutter moves within their surface.
const CodeSet& EGIB_SURFACE_CODES();
/// The line codes whose colliding labels the declutter slides along their line.
const CodeSet& MOVABLE_LINE_CODES();
/// The point codes whose colliding labels the declutter tries at the point offsets.
const CodeSet& POINT_CODES();

/// `GESUT_ACI_COLORS`: colour index by the lower-case third letter of a utility code.
const std::map<char, int>& GESUT_ACI_COLORS();
/// The colour of a letter, 7 for a letter outside the table.
int gesut_aci_color(char letter);
/// `STATIC_LABELS_MAP`: the fixed label text of BDOT500 objects by code.
const std::map<std::string, std::string, std::less<>>& STATIC_LABELS_MAP();

} // namespace kal::sketchboard::window_cutter
