#pragma once

// Private to drawing_loader (its sources and tests): the register namespaces
// and their lookups, and the point, coordinate-list and rounding names that
// every reader uses.

#if !defined(KAL_INSIDE_DRAWING_LOADER) && !defined(KAL_INSIDE_SCHEMA_WRITER_TESTS)
#error                                                                                             \
    "for kal_drawing_loader and its tests and the tests of kal_schema_writer only (docs/layout.md)"
#endif

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "common/xml/element.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader {

using host::register_features::GeometryType;
using Point = host::register_features::Coordinate;
using CoordinateList = host::register_features::CoordinateList;

/// A rounding setting: a count of decimal places, or nullopt for coordinates
/// kept exactly as parsed.  Operations that take it default to 2.
using Decimals = std::optional<int>;

inline constexpr std::string_view GML_NS = "http://www.opengis.net/gml/3.2";
inline constexpr std::string_view XLINK_NS = "http://www.w3.org/1999/xlink";
inline constexpr std::string_view EGB_NS = "ewidencjaGruntowIBudynkow:1.0";
inline constexpr std::string_view GES_NS = "geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0";
inline constexpr std::string_view OT_NS = "bazaDanychObiektowTopograficznych500:1.0";
inline constexpr std::string_view OS_NS = "urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0";

/// The prefix table of every path query, in its order (gml, egb, ges, ot, os, xlink).
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> NAMESPACES{{
    {"gml", GML_NS},
    {"egb", EGB_NS},
    {"ges", GES_NS},
    {"ot", OT_NS},
    {"os", OS_NS},
    {"xlink", XLINK_NS},
}};

/// NAMESPACES as the prefix map that xml::Element::find takes.
const xml::NsMap& namespaces_nsmap();

/// Clark names of the two attributes every reader reads.
inline constexpr std::string_view GML_ID_ATTR = "{http://www.opengis.net/gml/3.2}id";
inline constexpr std::string_view XLINK_HREF_ATTR = "{http://www.w3.org/1999/xlink}href";

} // namespace kal::sketchboard::drawing_loader

namespace kal::sketchboard::drawing_loader::detail {

/// `namespace_by_uri`: the register of a namespace URI, or nullopt.
std::optional<GMLNamespace> namespace_by_uri(std::string_view uri);

/// `CASE_NORMALIZED_NAMESPACES`: the canonical egb, ges and ot texts.
inline constexpr std::array<std::string_view, 3> CASE_NORMALIZED_NAMESPACES{EGB_NS, GES_NS, OT_NS};

/// `UNSUPPORTED_SCHEMA_NAMESPACES`: lower-case namespace and its message.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 1>
    UNSUPPORTED_SCHEMA_NAMESPACES{{
        {"urn:gugik:specyfikacje:gmlas:ewidencjagruntowbudynkow:1.0",
         "EGiB 1.0 (urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:1.0). KALVIRON obsluguje "
         "EGiB 1.9/1.11; pobierz z PODGiK plik w aktualnym schemacie."},
    }};

/// `XML_INVALID_CONTROL_BYTES`: true for the 29 bytes 0x00-0x08, 0x0B, 0x0C, 0x0E-0x1F.
const std::array<bool, 256>& XML_INVALID_CONTROL_BYTES();

} // namespace kal::sketchboard::drawing_loader::detail
