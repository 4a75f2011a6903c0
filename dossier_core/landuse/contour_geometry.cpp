// Contour polygons, and the cut of a base polygon into disjoint contour pieces.

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/parcels/parcels.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The land uses whose land carries soil classes, case-folded.
constexpr std::string_view CLASSIFIED_OFU_CODES[] = {"r",  "s",  "lzr", "br", "wsr",
                                                     "ps", "ls", "lz",  "ł"};

// Folds a missing key and a falsy value (None, empty text, empty list) into one null result, so
// callers can fall through to the next source with a single test. The pointer refers into `item`
// and must not outlive it.
const Value* set_value(const Value& item, const char* key) {
    const Value* value = item.find(key);
    return value != nullptr && py::truthy(*value) ? value : nullptr;
}

} // namespace

// Each polygon enters the tree under its position in m_pairs, so the numbers candidates() returns
// index pairs() directly. Reordering the pairs after this would break that link.
ContourIndex::ContourIndex(std::vector<ContourPair> pairs) : m_pairs(std::move(pairs)) {
    for (std::size_t i = 0; i < m_pairs.size(); ++i) {
        m_tree.insert(i, m_pairs[i].polygon);
    }
    if (!m_pairs.empty()) {
        m_tree.build();
    }
}

std::vector<std::size_t> ContourIndex::candidates(const geom::Geometry& base) {
    // The constructor does not build the tree when there are no pairs, so an empty index has to
    // answer before the query.
    if (m_pairs.empty()) {
        return {};
    }
    return m_tree.query(base);
}

Value contour_interior_rings(const Value& item) {
    if (item.is_map()) {
        for (const char* key : {"interiors", "interior_rings", "interiory"}) {
            if (const Value* rings = set_value(item, key)) {
                return *rings;
            }
        }
    }
    return Value::list();
}

// Pairs each record that yields a polygon with that polygon, in input order. `geometry` may be a
// map with its own rings or directly the exterior ring; `_points` stands in when neither gives an
// exterior. Records without a usable polygon are left out, so positions here need not match
// positions in `items`.
std::vector<ContourPair> contour_polygons(const Value& items) {
    std::vector<ContourPair> pairs;
    if (!items.is_sequence()) {
        return pairs;
    }
    for (const Value& item : items.elements()) {
        if (!item.is_map()) {
            continue;
        }
        const Value geometry = item.get_or("geometry");
        const Value* points = set_value(item, "_points");
        Value exterior = Value::list();
        Value interiors;
        if (geometry.is_map()) {
            if (const Value* given = set_value(geometry, "exterior")) {
                exterior = *given;
            } else if (points != nullptr) {
                exterior = *points;
            }
            const Value* rings = set_value(geometry, "interiors");
            // Holes named inside the geometry map win; only when it has none are the keys of the
            // record itself consulted.
            interiors = rings != nullptr ? *rings : contour_interior_rings(item);
        } else {
            if (py::truthy(geometry)) {
                exterior = geometry;
            } else if (points != nullptr) {
                exterior = *points;
            }
            interiors = contour_interior_rings(item);
        }
        std::optional<geom::Geometry> polygon = polygon_from_points(exterior, interiors);
        if (polygon) {
            pairs.push_back(ContourPair{std::move(*polygon), item});
        }
    }
    return pairs;
}

// Reduces every useless outcome to 0.0: no geometry, an empty one, a library failure, or an area
// that is not above zero. Callers can then compare with a minimum area without handling errors.
double intersection_area_m2(const std::optional<geom::Geometry>& geometry) {
    if (!geometry) {
        return 0.0;
    }
    try {
        if (geometry->is_empty()) {
            return 0.0;
        }
        const double area = geometry->area();
        // Written as "above zero" rather than "not below zero" so that NaN, which fails every
        // comparison, also gives 0.0.
        return area > 0.0 ? area : 0.0;
    } catch (const GeometryError&) {
        return 0.0;
    }
}

// Compares the whole code after trimming and case folding: " Ls " matches "ls", while a code with
// anything appended does not match.
bool ofu_uses_classification(const Value& ofu) {
    const std::string code = text::casefold(py::trimmed_text(ofu));
    return std::find(std::begin(CLASSIFIED_OFU_CODES), std::end(CLASSIFIED_OFU_CODES), code) !=
           std::end(CLASSIFIED_OFU_CODES);
}

// The result is always a geometry of its own. When there is nothing to subtract, or the library
// cannot subtract it, the input comes back as a full copy, so a failed cut leaves the piece uncut.
std::optional<geom::Geometry> geometry_difference(const std::optional<geom::Geometry>& geometry,
                                                  const std::optional<geom::Geometry>& other) {
    if (!geometry) {
        return std::nullopt;
    }
    if (!other) {
        return geometry->clone();
    }
    try {
        return geometry->difference(*other);
    } catch (const GeometryError&) {
        return geometry->clone();
    }
}

// An absent side counts as empty, which lets a running union start from nothing. If the library
// fails, the first geometry is kept and the second is not added.
std::optional<geom::Geometry> geometry_union(const std::optional<geom::Geometry>& geometry,
                                             const std::optional<geom::Geometry>& other) {
    if (!geometry) {
        return other ? std::optional<geom::Geometry>(other->clone()) : std::nullopt;
    }
    if (!other) {
        return geometry->clone();
    }
    try {
        return geometry->union_(*other);
    } catch (const GeometryError&) {
        return geometry->clone();
    }
}

// Smaller pieces claim their ground first and larger ones keep what is left. If a 100 m² piece
// lies wholly inside a 300 m² piece, the result holds 100 m² and 200 m². With the order reversed,
// the large piece would swallow the small one. Without a base polygon the result is empty.
std::vector<ContourPiece> disjoint_contour_pieces(const std::optional<geom::Geometry>& base_poly,
                                                  ContourIndex& contours, double min_area_m2,
                                                  bool (*accept)(const Value& record)) {
    std::vector<ContourPiece> result;
    if (!base_poly) {
        return result;
    }
    std::vector<ContourPiece> candidates;
    // Pairs whose boxes miss the base polygon's box do not intersect it: the
    // tree leaves out only what the intersects test would, in list order.
    for (const std::size_t index : contours.candidates(*base_poly)) {
        const ContourPair& pair = contours.pairs()[index];
        // A null `accept` lets every record through. The test comes before the geometry work, so
        // rejected records neither cost an intersection nor claim any ground.
        if (accept != nullptr && !accept(pair.record)) {
            continue;
        }
        std::optional<geom::Geometry> piece;
        try {
            if (!base_poly->intersects(pair.polygon)) {
                continue;
            }
            piece = base_poly->intersection(pair.polygon);
        } catch (const GeometryError&) {
            // A contour the geometry library cannot intersect with the parcel gives no piece.
            continue;
        }
        const double area = intersection_area_m2(piece);
        if (area < min_area_m2) {
            continue;
        }
        candidates.push_back(ContourPiece{area, std::move(*piece), pair.record});
    }
    // Pieces of equal area keep their list order, which makes it predictable which of two
    // identical contours gets the ground.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const ContourPiece& a, const ContourPiece& b) { return a.area < b.area; });
    // Union of all the ground handed out so far; it is absent until the first piece is kept, and
    // the first difference therefore cuts nothing.
    std::optional<geom::Geometry> occupied;
    for (ContourPiece& candidate : candidates) {
        std::optional<geom::Geometry> remainder = geometry_difference(
            std::optional<geom::Geometry>(std::move(candidate.geometry)), occupied);
        const double area = intersection_area_m2(remainder);
        // The minimum applies again after the cut, since a piece that was large enough may have
        // shrunk to a sliver. A skipped remainder is not added to `occupied`, so a later, larger
        // contour covering that spot can still take it.
        if (area < min_area_m2) {
            continue;
        }
        occupied = geometry_union(occupied, remainder);
        result.push_back(ContourPiece{area, std::move(*remainder), candidate.record});
    }
    return result;
}

} // namespace kal::dossier_core::detail
