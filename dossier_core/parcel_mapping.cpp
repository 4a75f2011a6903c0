// Point lists, parcel polygons and the spatial mapping of old to new parcels.

#include "dossier_core/parcel_mapping.hpp"

#include <cmath>
#include <cstddef>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/value/py.hpp"
#include "dossier_core/identifiers_internal.hpp"
#include "dossier_core/internal.hpp"
#include "dossier_core/parcel_mapping_internal.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

/// float() of a number or of a numeric text; nothing for null, other kinds
/// and texts float() refuses (a decimal comma among them).
std::optional<double> coordinate_value(const Value* value) {
    // A null pointer is how a map lookup reports an absent key, so a point without "x" or "y" ends
    // up the same as one with an unreadable coordinate.
    if (value == nullptr) {
        return std::nullopt;
    }
    return py::float_or_none(*value);
}

} // namespace

std::vector<geom::Coord> xy_points(const Value& points) {
    std::vector<geom::Coord> pairs;
    if (!points.is_sequence()) {
        return pairs;
    }
    for (const Value& item : points.elements()) {
        // Both start empty for each item, so nothing carries over from the previous one. The list
        // [[1, 2], ["0,5", 3], {"x": 4, "y": 5}] gives (1, 2) and (4, 5): one bad coordinate drops
        // its whole point.
        std::optional<double> x;
        std::optional<double> y;
        if (item.is_map()) {
            x = coordinate_value(item.find("x"));
            y = coordinate_value(item.find("y"));
        } else if (item.is_sequence() && item.size() >= 2) {
            x = coordinate_value(&item.at(0));
            y = coordinate_value(&item.at(1));
        }
        if (x && y) {
            pairs.push_back(geom::Coord{*x, *y});
        }
    }
    return pairs;
}

std::optional<geom::Geometry> polygon_from_points(const Value& points, const Value& interiors) {
    return bound().shape_builders->polygon_from_points(points, interiors);
}

Value parcel_points_from_dict(const Value& parcel) {
    if (!parcel.is_map()) {
        return Value::list();
    }
    // The order is the precedence. An empty list under an earlier key counts as not set, so the
    // search goes on to the next key instead of returning it.
    for (const char* key : {"_points", "points", "border_points", "geometria"}) {
        const Value* points = parcel.find(key);
        if (points != nullptr && py::truthy(*points)) {
            return *points;
        }
    }
    return Value::list();
}

std::string parcel_number_for_mapping(const Value& parcel) {
    if (parcel.is_map()) {
        for (const char* key : {"nr", "numer_dzialki"}) {
            const Value* value = parcel.find(key);
            // A missing, null, empty or zero value falls through to the next key, and after both
            // keys to the short form of the full identifier.
            if (value != nullptr && py::truthy(*value)) {
                return identifier_text(*value);
            }
        }
        return parcel_short_identifier(parcel_full_identifier(parcel));
    }
    // Rows are recognised by the tag that dzialka_value() wraps them with; a value that is neither
    // a record nor such a row gets an empty number, which the spatial mapping skips.
    if (const auto* row = parcel.opaque_as<host::database::Dzialka>(DZIALKA_VALUE_TAG)) {
        return identifier_text(row->get_or("numer_dzialki"));
    }
    return std::string();
}

std::optional<geom::Geometry> parcel_polygon_for_mapping(const Value& parcel) {
    if (parcel.is_map()) {
        try {
            return bound().shape_builders->parcel_dict_to_polygon(parcel);
        } catch (const ValueError& error) {
            // A vertex that is no number ("0,5") names its parcel.
            throw ValueError("Działka " + parcel_number_for_mapping(parcel) +
                             ": nie można zbudować obrysu z jej punktów: " + error.what());
        } catch (const TypeError& error) {
            // Both error kinds leave as a ValueError that carries the parcel number, so a caller
            // has one type to handle and can tell which record of a long list failed.
            throw ValueError("Działka " + parcel_number_for_mapping(parcel) +
                             ": nie można zbudować obrysu z jej punktów: " + error.what());
        }
    }
    if (const auto* row = parcel.opaque_as<host::database::Dzialka>(DZIALKA_VALUE_TAG)) {
        return bound().shape_builders->db_parcel_to_polygon(*row);
    }
    return std::nullopt;
}

double oblicz_powierzchnie_z_punktow(const Value& points) {
    std::vector<geom::Coord> pairs = xy_points(points);
    if (pairs.size() < 3) {
        return 0.0;
    }
    if (pairs.front() == pairs.back()) {
        pairs.pop_back();
    }
    // Checked again because dropping the closing point can leave too few: A, B, A passes the first
    // check with three points but has only two distinct corners.
    if (pairs.size() < 3) {
        return 0.0;
    }
    double twice = 0.0;
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        const geom::Coord& a = pairs[i];
        // The modulo joins the last corner back to the first, so the ring is closed whether or not
        // the list repeated its first point.
        const geom::Coord& b = pairs[(i + 1) % pairs.size()];
        twice += a.x * b.y - b.x * a.y;
    }
    // The absolute value makes the result independent of the ring's direction. For (0,0), (100,0),
    // (100,100), (0,100) the sum is 20000, halved to 10000 square metres, which is 1.0 ha.
    return std::fabs(twice) / 2.0 / 10000.0;
}

} // namespace detail

Value dzialka_value(std::shared_ptr<host::database::Dzialka> row) {
    return Value::opaque(DZIALKA_VALUE_TAG, std::move(row));
}

namespace {

// Keeps the threshold at zero or above, which the box search in the mapping relies on. A value
// that does not convert gives 0.01; a negative one or NaN gives 0, since a comparison with NaN
// would reject every overlap.
double mapping_threshold(const Value& value) {
    const std::optional<double> converted = py::float_or_none(value);
    if (!converted) {
        return 0.01;
    }
    if (std::isnan(*converted) || *converted < 0.0) {
        return 0.0;
    }
    return *converted;
}

// A new parcel that has both a number and an outline. Its position in the candidate list is also
// its id in the tree, so the list must not be reordered after insertion.
struct Candidate {
    std::string number;
    geom::Geometry polygon;
};

} // namespace

Value wykryj_mapowanie_dzialek_przestrzennie(const Value& dzialki_stare, const Value& dzialki_nowe,
                                              const Value& min_overlap_area_m2) {
    const double threshold = mapping_threshold(min_overlap_area_m2);
    std::vector<Candidate> candidates;
    geom::STRtree tree;
    if (dzialki_nowe.is_sequence()) {
        for (const Value& parcel : dzialki_nowe.elements()) {
            std::string number = detail::parcel_number_for_mapping(parcel);
            std::optional<geom::Geometry> polygon = detail::parcel_polygon_for_mapping(parcel);
            if (number.empty() || !polygon) {
                continue;
            }
            // Inserted before the push, so the current size is the position this candidate is
            // about to get, and the polygon is still intact because the next line moves it away.
            tree.insert(candidates.size(), *polygon);
            candidates.push_back(Candidate{std::move(number), std::move(*polygon)});
        }
    }
    Value result = Value::map();
    if (!dzialki_stare.is_sequence()) {
        return result;
    }
    // Built once, after the last insertion and before the first query; with no candidates the tree
    // is neither built nor queried.
    if (!candidates.empty()) {
        tree.build();
    }
    for (const Value& parcel : dzialki_stare.elements()) {
        const std::string number = detail::parcel_number_for_mapping(parcel);
        const std::optional<geom::Geometry> polygon = detail::parcel_polygon_for_mapping(parcel);
        if (number.empty() || !polygon) {
            continue;
        }
        Value matches = Value::list();
        std::set<std::string> seen;
        // The tree answers in list order; a candidate whose box misses the old
        // polygon's box overlaps it by 0, which never exceeds a threshold >= 0.
        const std::vector<std::size_t> hits = candidates.empty() ? std::vector<std::size_t>() : tree.query(*polygon);
        for (const std::size_t index : hits) {
            const Candidate& candidate = candidates[index];
            double overlap = 0.0;
            try {
                overlap = polygon->intersection(candidate.polygon).area();
            } catch (const GeometryError&) {
                // A pair whose intersection cannot be computed is left out, while the other
                // candidates of this old parcel are still tested.
                continue;
            }
            // The overlap must exceed the threshold, so exactly 0.01 against 0.01 is no match. The
            // number is recorded as seen only after that test passes, so a sliver of one candidate
            // does not block a later candidate with the same number.
            if (overlap > threshold && seen.insert(candidate.number).second) {
                matches.push_back(Value(candidate.number));
            }
        }
        // Old parcels without a match get no key at all, so a reader of the result has to expect
        // absent numbers rather than empty lists.
        if (!matches.empty()) {
            result.set(number, std::move(matches));
        }
    }
    return result;
}

} // namespace kal::dossier_core
