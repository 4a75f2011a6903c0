// Geometry structures of surfaces, polygons from coordinate lists, and the
// parcels a building stands on.

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

// Turns the ring coordinates under a GML element into Value lists of pairs, builds polygons from
// them, and ranks the current parcels under a building by shared area. _extract_geometry_structure
// narrows down to one surface and hands its rings to extract_poslist, which checks tokens through
// coordinate_tokens; a bad token raises GeometryTextError with the message composed here.
// _building_parcel_overlaps runs the same extraction over the parcels of id_map on first use and
// keeps the result in m_parcel_tree. So id_map must be filled before that first call, as a tree
// once built is not rebuilt here.
std::string detail::coordinate_failure(const std::vector<std::string>& tokens, std::size_t at,
                                       bool pos_list) {
    return "wspolrzedna '" + tokens[at] + "' nie jest liczba" +
           (pos_list && tokens[at].find(',') != std::string::npos
                ? " (w posList wspolrzedne rozdziela tylko odstep, a separatorem dziesietnym jest "
                  "kropka)"
                : std::string()) +
           " (wspolrzedne: '" + text::excerpt_around(tokens, at, 2) + "')";
}

namespace {

/// The tokens of a coordinate list, each a number as written.  In a posList
/// only blanks separate values, so a decimal comma ("5724109,85") is no
/// number; in gml:coordinates the comma separates the values of a position.
std::vector<std::string> coordinate_tokens(const std::string& text, bool pos_list) {
    // For gml:coordinates the commas become blanks, so "1.5,2.5" yields two tokens; in a posList
    // the comma stays inside its token and fails the check below.
    const auto tokens = text::py_split(pos_list ? text : text::replace_all(text, ",", " "));
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const auto number = number_of(Value(tokens[i]));
        // One bad token rejects the whole list instead of being skipped, because dropping a single
        // value would shift the pairing of all values after it.
        if (tokens[i].find(',') == std::string::npos && number && std::isfinite(*number)) {
            continue;
        }
        throw GeometryTextError(coordinate_failure(tokens, i, pos_list));
    }
    return tokens;
}

/// The pairs of one ring element: its first coordinate list, else its pos elements.
Value extract_poslist(const xml::Element& element) {
    std::optional<std::string> list_text;
    bool pos_list = false;
    element.walk([&](const xml::Element& node) {
        const bool is_pos_list = name_has(node, "poslist");
        if (is_pos_list || name_has(node, "coordinates")) {
            std::string content = text::py_strip(node.full_text());
            // An empty list element is passed over, so a later list or the pos elements can still
            // supply the ring.
            if (!content.empty()) {
                list_text = std::move(content);
                pos_list = is_pos_list;
                return false;
            }
        }
        return true;
    });
    Value pairs = Value::list();
    if (list_text) {
        const auto tokens = coordinate_tokens(*list_text, pos_list);
        // Values pair up two by two and an unpaired last one is dropped: five tokens give two
        // pairs. The tokens were all checked before this, so a bad last token still throws.
        for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
            pairs.push_back(pair_value(tokens[i], tokens[i + 1]));
        }
        return pairs;
    }
    element.walk([&](const xml::Element& node) {
        if (!name_is(node, "pos")) {
            return true;
        }
        const std::string content = text::py_strip(node.full_text());
        const auto tokens = text::py_split(content);
        // A pos with fewer than two values adds no point. Of a longer one only the first two
        // values count; a third, such as a height, is neither checked nor kept.
        if (tokens.size() < 2) {
            return true;
        }
        (void)coordinate_tokens(tokens[0] + " " + tokens[1], true);
        // The dereferences rely on the coordinate_tokens call above having thrown for anything
        // number_of cannot read. Unlike the list branch, which passes the tokens on as written,
        // this one rewrites each number through shortest.
        pairs.push_back(pair_value(shortest(*number_of(Value(tokens[0]))),
                                   shortest(*number_of(Value(tokens[1])))));
        return true;
    });
    return pairs;
}

} // namespace

// Narrows the search in steps: a geometry child, then the first surface inside it, then the rings
// of that surface. A step that finds nothing falls back to the element it searched, so rings
// placed directly under main_node are still found. Without rings both entries are empty lists; a
// GeometryTextError from a ring passes through to the caller.
Value GMLParserEngine::_extract_geometry_structure(const xml::Element& main_node) {
    Value exterior = Value::list();
    Value interiors = Value::list();
    std::optional<xml::Element> geometry_element;
    // Only direct children are looked at here, while the surface and ring searches below go
    // through the whole subtree.
    main_node.each_element_child([&](const xml::Element& child) {
        if (name_has(child, "geometria")) {
            geometry_element = child;
            return false;
        }
        return true;
    });
    const xml::Element geometry = geometry_element.value_or(main_node);
    std::optional<xml::Element> surface_element;
    geometry.walk([&](const xml::Element& node) {
        if (name_is(node, "polygon") || name_is(node, "surface") || name_is(node, "polygonpatch")) {
            surface_element = node;
            return false;
        }
        return true;
    });
    const xml::Element surface = surface_element.value_or(geometry);
    std::vector<std::pair<bool, xml::Element>> rings;
    surface.walk([&](const xml::Element& node) {
        if (name_has(node, "exterior")) {
            rings.emplace_back(true, node);
        } else if (name_has(node, "interior")) {
            rings.emplace_back(false, node);
        }
        return true;
    });
    for (const auto& [is_exterior, ring] : rings) {
        if (is_exterior) {
            // The first exterior that yields points wins; one without coordinates leaves the list
            // empty, so the next exterior gets its turn.
            if (exterior.empty()) {
                exterior = extract_poslist(ring);
            }
        } else {
            interiors.push_back(extract_poslist(ring));
        }
    }
    return Value::map({{"exterior", exterior}, {"interiors", interiors}});
}

// Gives nothing when geometry support is off, coords is not a sequence or it holds fewer than
// three points; beyond that the bound builder decides.
std::optional<geom::Geometry> GMLParserEngine::_polygon_from_coords(const Value& coords,
                                                                    const Value& interiors) const {
    if (!SHAPELY_AVAILABLE() || !coords.is_sequence() || coords.size() < 3) {
        return std::nullopt;
    }
    return bindings().shape_builders->polygon_from_points(coords, interiors);
}

/// The current parcels' polygons, built once per engine, with an R-tree over
/// their envelopes; the entries stand in identifier-map order.
struct GMLParserEngine::ParcelTree {
    struct Parcel {
        std::string gml_id;
        xml::Element node;
        geom::Geometry polygon;
    };
    // A parcel's position here is the number its envelope carries in tree, so the two must grow
    // together and this order must not change afterwards.
    std::vector<Parcel> parcels;
    geom::STRtree tree;
};

// Expects the building outline as a sequence of maps with x and y, and returns the parcels sharing
// more than 1.0 of area with it, largest share first. The result is empty when geometry support is
// off or no building polygon can be made.
std::vector<BuildingParcelOverlap>
GMLParserEngine::_building_parcel_overlaps(const Value& geometria) {
    std::vector<BuildingParcelOverlap> overlaps;
    if (!SHAPELY_AVAILABLE() || !geometria.is_sequence() || geometria.size() < 3) {
        return overlaps;
    }
    // Items that are not maps are dropped, so fewer than three points may remain;
    // _polygon_from_coords tests the count again.
    Value pairs = Value::list();
    for (const auto& item : geometria.elements()) {
        if (item.is_map()) {
            pairs.push_back(Value::tuple({item.get_or("x"), item.get_or("y")}));
        }
    }
    const auto building = _polygon_from_coords(pairs);
    if (!building) {
        return overlaps;
    }
    if (!m_parcel_tree) {
        // Built on the first building that gets this far; a parcel whose
        // polygon cannot be built fails the read here.
        auto built = std::make_shared<ParcelTree>();
        const auto& builder = bindings().shape_builders->polygon_from_geometry_dict;
        for (const auto& [key, element] : id_map.entries()) {
            if (!name_has(element, "dzialka") || !name_has(element, "ewidencyjna")) {
                continue;
            }
            // A value under one of these end tags marks a parcel version as closed, which keeps it
            // out of the tree.
            if (_get_text(element, {"koniecWersjaObiekt", "koniecObiekt", "koniecWersjiObiektu"})) {
                continue;
            }
            std::optional<geom::Geometry> polygon;
            try {
                polygon = builder(_extract_geometry_structure(element));
            } catch (const GeometryTextError&) {
                continue; // named when the parcels are read
            }
            if (!polygon) {
                continue;
            }
            // The insert has to come before the push_back: size() is at this point the index the
            // parcel is about to get, and the push_back moves the polygon away.
            built->tree.insert(built->parcels.size(), *polygon);
            built->parcels.push_back({key, element, std::move(*polygon)});
        }
        // Stored only once complete, so an exception during the build leaves the member unset and
        // the next building starts over. A tree without parcels is stored too, which spares later
        // calls the scan.
        m_parcel_tree = built;
    }
    // The query compares envelopes only, so its hits are candidates that still need the exact
    // intersection test.
    for (const std::size_t index : m_parcel_tree->tree.query(*building)) {
        const auto& parcel = m_parcel_tree->parcels[index];
        try {
            if (!building->intersects(parcel.polygon)) {
                continue;
            }
            const double area = building->intersection(parcel.polygon).area();
            // Neighbours that merely share a boundary have an intersection area of zero and drop
            // out here, as does an overlap of exactly 1.0.
            if (area > 1.0) {
                overlaps.push_back({area, parcel.gml_id, parcel.node});
            }
        } catch (const std::exception&) {
            // A parcel the geometry library cannot intersect is passed over, the search goes on.
            continue;
        }
    }
    // Equal areas keep the order in which the query returned them: 12, 80, 12 becomes 80 followed
    // by the two 12s in their former order.
    std::stable_sort(overlaps.begin(), overlaps.end(),
                     [](const BuildingParcelOverlap& a, const BuildingParcelOverlap& b) {
                         return a.area > b.area;
                     });
    return overlaps;
}

} // namespace kal::register_reader
