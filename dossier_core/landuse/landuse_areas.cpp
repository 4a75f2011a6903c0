// Land-use rows of a parcel from the contours: raw areas per (OFU, OZU, OZK)
// and their rounding to 0.0001 ha against the parcel's target area.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/landuse/detail/internal.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The code under the lower-case key, else under the upper-case one, as
/// trimmed text; letter case is kept.
std::string code_of(const Value& record, const char* lower, const char* upper) {
    for (const char* key : {lower, upper}) {
        const Value* value = record.find(key);
        // An empty value under the lower-case key does not end the search; the upper-case key is
        // still tried.
        if (value != nullptr && py::truthy(*value)) {
            return py::trimmed_text(*value);
        }
    }
    return std::string();
}

// Used as the filter of the cut: a contour without a land-use code is no candidate, so it takes no
// area away from the contours that have one.
bool is_land_use_candidate(const Value& record) { return !code_of(record, "ofu", "OFU").empty(); }

// One of the two codes is enough; a contour with neither would only produce rows without a class.
bool is_class_candidate(const Value& record) {
    return !code_of(record, "ozu", "OZU").empty() || !code_of(record, "ozk", "OZK").empty();
}

/// Rows by triple; std::string orders by byte, which for UTF-8 is the order
/// of character codes.
using Triple = std::tuple<std::string, std::string, std::string>;

} // namespace

Value raw_spatial_klasouzytki(const std::optional<geom::Geometry>& parcel_poly,
                              ContourIndex& uzytki, ContourIndex& klasy) {
    Value rows = Value::list();
    if (!parcel_poly) {
        return rows;
    }
    std::map<Triple, double> areas;
    const auto add = [&areas](Triple triple, double area_m2) {
        // Created at the first contribution; contributions add in piece order.
        areas[std::move(triple)] += area_m2 / 10000.0;
    };
    for (const ContourPiece& piece :
         disjoint_contour_pieces(parcel_poly, uzytki, 0.5, is_land_use_candidate)) {
        const std::string ofu = code_of(piece.record, "ofu", "OFU");
        // A land use that carries no soil classes stays one row, and the class contours are not
        // consulted for it.
        if (!ofu_uses_classification(Value(ofu))) {
            add({ofu, "", ""}, piece.area);
            continue;
        }
        // The cut takes an optional that owns its geometry, while the piece is reached through a
        // const reference, hence the clone.
        const std::optional<geom::Geometry> land_piece(piece.geometry.clone());
        const auto classes = disjoint_contour_pieces(land_piece, klasy, 0.5, is_class_candidate);
        // With no class piece of at least 0.5 m2 the whole land-use piece is kept under its own
        // code, so its area still counts towards the coverage.
        if (classes.empty()) {
            add({ofu, "", ""}, piece.area);
            continue;
        }
        for (const ContourPiece& class_piece : classes) {
            // Here the areas come from the class pieces alone; ground of the land-use piece under
            // no class piece enters no row and lowers the coverage measured later.
            add({ofu, code_of(class_piece.record, "ozu", "OZU"),
                 code_of(class_piece.record, "ozk", "OZK")},
                class_piece.area);
        }
    }
    for (const auto& [triple, area] : areas) {
        rows.push_back(Value::map({{"ofu", std::get<0>(triple)},
                                   {"ozu", std::get<1>(triple)},
                                   {"ozk", std::get<2>(triple)},
                                   {"_area_ha", area}}));
    }
    return rows;
}

Value round_spatial_klasouzytki(const Value& raw_rows, double target_area_ha) {
    struct Retained {
        // Points into raw_rows, which outlives this list.
        const Value* row;
        double area;
        double rounded = 0.0;
        double remainder = 0.0;
    };
    std::vector<Retained> retained;
    if (raw_rows.is_sequence()) {
        for (const Value& row : raw_rows.elements()) {
            const double area = float_ha(row.get_or("_area_ha"));
            if (area > 0.0) {
                retained.push_back(Retained{&row, area});
            }
        }
    }
    Value result = Value::list();
    if (retained.empty() || target_area_ha <= 0.0) {
        return result;
    }
    double total = 0.0;
    for (const Retained& r : retained) {
        total += r.area;
    }
    if (total <= 0.0) {
        return result;
    }
    // Raw areas of 0.3 and 0.1 ha against a target of 0.5 ha give a scale of 1.25, hence 0.375 and
    // 0.125 ha.
    const double scale = target_area_ha / total;
    double rounded_sum = 0.0;
    for (Retained& r : retained) {
        const double value = r.area * scale;
        r.rounded = py::py_round(value, 4);
        // Positive when the value was rounded down, negative when it was rounded up; the sign and
        // size decide below who gets a unit.
        r.remainder = value - r.rounded;
        rounded_sum += r.rounded;
    }
    // Three equal rows with a target of 1 ha round to 0.3333 each, 0.9999 together. The difference
    // is 0.0001, one unit, and the first row becomes 0.3334.
    const double difference = py::py_round(target_area_ha - rounded_sum, 4);
    // The difference is already rounded to four places, so this only tells zero from one unit or
    // more.
    if (std::fabs(difference) >= 0.00005) {
        const double step = difference > 0.0 ? 0.0001 : -0.0001;
        const double count = py::round_half_even(std::fabs(difference) * 10000.0);
        std::vector<std::size_t> order(retained.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        // Stable: equal remainders keep their numbering order in both directions.
        std::stable_sort(
            order.begin(), order.end(), [&retained, difference](std::size_t a, std::size_t b) {
                // Missing units go first to the rows that lost most by rounding down, surplus
                // units come first off those that gained most by rounding up.
                return difference > 0.0 ? retained[a].remainder > retained[b].remainder
                                        : retained[a].remainder < retained[b].remainder;
            });
        // Each row is off by at most half a unit, so one unit per row is enough; the bound keeps
        // the index inside the list.
        const std::size_t units = std::min(static_cast<std::size_t>(count), retained.size());
        for (std::size_t k = 0; k < units; ++k) {
            Retained& r = retained[order[k]];
            // Rounded again so that adding the step leaves no binary residue beyond the fourth
            // place.
            r.rounded = py::py_round(r.rounded + step, 4);
        }
    }
    for (const Retained& r : retained) {
        // A share such as 0.00004 ha rounds to zero and gives no row; the sum of the rows left is
        // unaffected.
        if (!(r.rounded > 0.0)) {
            continue;
        }
        const std::string area_text = py::fixed(r.rounded, 4);
        Value row = Value::map({{"ofu", py::text_or_empty(r.row->get_or("ofu"))},
                                {"area", area_text},
                                {"powierzchnia", area_text}});
        // Empty codes are left out of the row, not stored as empty texts.
        for (const char* key : {"ozu", "ozk"}) {
            const std::string code = py::text_or_empty(r.row->get_or(key));
            if (!code.empty()) {
                row.set(key, code);
            }
        }
        result.push_back(std::move(row));
    }
    return result;
}

} // namespace kal::dossier_core::detail
