/*
 * Reads boundary points straight from their records to print a coordinate, tell whether two points
 * are the same, find where two lists first meet, and keep the points near a parcel. The geometric
 * tests share one coordinate reader that takes a missing key as 0 and an unreadable value as
 * nothing. What follows from an unreadable value differs: the comparison says no, the filter drops
 * the point, and a reference point voids the whole area. znajdz_anchor rests on
 * punkty_sa_takie_same and so inherits its rules on ids and distance.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/point_matching/point_matching.hpp"

namespace kal::dossier_core {

namespace {

const Value& point_record(const Value& pkt) {
    if (!pkt.is_map()) {
        throw TypeError("Punkt nie jest rekordem (" + py::rodzaj_wartosci(pkt) + ")");
    }
    return pkt;
}

// Returns the elements of the argument itself, so the list passed in must outlive the loop over
// them.
const ValueList& point_list(const Value& list) {
    if (!list.is_sequence()) {
        throw TypeError("Lista punktow nie jest lista (" + py::rodzaj_wartosci(list) + ")");
    }
    return list.elements();
}

// A coordinate read as the primitives read it: an absent key is 0.
std::optional<double> coordinate_or_zero(const Value& pkt, const char* key) {
    const Value* value = pkt.find(key);
    if (value == nullptr) {
        return 0.0;
    }
    // Nothing, for a value that does not convert, must be kept apart from the 0 of a missing key.
    return py::float_or_none(*value);
}

// Holds bounds that are already widened by the margin.
struct Box {
    double min_x;
    double max_x;
    double min_y;
    double max_y;
};

// The widened box of the reference points, or nothing when one of them
// cannot be read.
std::optional<Box> reference_box(const ValueList& references, double margines) {
    std::vector<double> xs;
    std::vector<double> ys;
    for (const Value& ref : references) {
        if (!ref.is_map()) {
            return std::nullopt;
        }
        const std::optional<double> x = coordinate_or_zero(ref, "x");
        const std::optional<double> y = coordinate_or_zero(ref, "y");
        if (!x || !y) {
            return std::nullopt;
        }
        xs.push_back(*x);
        ys.push_back(*y);
    }
    // The iterators are dereferenced below, so at least one reference point is needed; the caller
    // turns an empty list away first. With x values 10 and 14 and a margin of 2, the box runs from
    // 8 to 16.
    const auto [min_x, max_x] = std::minmax_element(xs.begin(), xs.end());
    const auto [min_y, max_y] = std::minmax_element(ys.begin(), ys.end());
    return Box{*min_x - margines, *max_x + margines, *min_y - margines, *max_y + margines};
}

} // namespace

std::string formatuj_wspolrzedna(const Value& wartosc, const FormatujWspolrzednaOptions& options) {
    const std::string plain = py::py_str(wartosc);
    std::string probe = text::py_strip(plain);
    // The probe only tests whether the value is a number: " 12,5 " is tried as "12.5".
    std::replace(probe.begin(), probe.end(), ',', '.');
    try {
        (void)py::py_float(probe);
    } catch (const ValueError&) {
        // A value that is no number is shown as it is given.
        return plain;
    }
    try {
        return detail::bound().coordinate_rounding->format_coordinate(wartosc, options.precision);
    } catch (const TypeError&) {
        // A value the rounding refuses is shown as it is given.
        return plain;
    } catch (const ValueError&) {
        return plain;
    }
}

bool punkty_sa_takie_same(const Value& pkt1, const Value& pkt2,
                          const PunktySaTakieSameOptions& options) {
    const Value& a = point_record(pkt1);
    const Value& b = point_record(pkt2);
    const Value id1 = a.get_or("id");
    // Equal ids settle the matter at any distance, but different ids do not rule a pair out, as
    // the distance is still tried. The truthy test keeps two records without ids from matching on
    // their missing values.
    if (py::truthy(id1) && py::py_eq(id1, b.get_or("id"))) {
        return true;
    }
    const std::optional<double> x1 = coordinate_or_zero(a, "x");
    const std::optional<double> y1 = coordinate_or_zero(a, "y");
    const std::optional<double> x2 = coordinate_or_zero(b, "x");
    const std::optional<double> y2 = coordinate_or_zero(b, "y");
    if (!x1 || !y1 || !x2 || !y2) {
        return false;
    }
    const double dx = *x1 - *x2;
    const double dy = *y1 - *y2;
    // The limit is inclusive: differences of 3 and 4 give a distance of 5, which passes a
    // tolerance of 5.
    return std::sqrt(dx * dx + dy * dy) <= options.tolerance;
}

std::optional<std::pair<std::size_t, std::size_t>>
znajdz_anchor(const Value& punkty_bazowe, const Value& punkty_nowe,
              const ZnajdzAnchorOptions& options) {
    const ValueList& bazowe = point_list(punkty_bazowe);
    const ValueList& nowe = point_list(punkty_nowe);
    // If base point 0 meets new point 3 and base point 1 meets new point 0, the answer is (0, 3).
    // Without a match each base point is compared with each new one.
    for (std::size_t i = 0; i < bazowe.size(); ++i) {
        for (std::size_t j = 0; j < nowe.size(); ++j) {
            if (punkty_sa_takie_same(bazowe[i], nowe[j],
                                     PunktySaTakieSameOptions{options.tolerance})) {
                return std::make_pair(i, j);
            }
        }
    }
    return std::nullopt;
}

Value filtruj_punkty_po_obszarze(const Value& punkty, const Value& punkty_referencyjne,
                                 const FiltrujPunktyPoObszarzeOptions& options) {
    if (!py::truthy(punkty_referencyjne)) {
        return punkty;
    }
    if (!punkty_referencyjne.is_sequence() || !punkty.is_sequence()) {
        return punkty;
    }
    const std::optional<Box> box = reference_box(punkty_referencyjne.elements(), options.margines);
    // A box made from only the readable reference points could be too small and drop points that
    // belong to the area.
    if (!box) {
        return punkty;
    }
    ValueList filtered;
    for (const Value& pkt : punkty.elements()) {
        if (!pkt.is_map()) {
            return punkty; // not a point: the whole call gives up
        }
        const std::optional<double> x = coordinate_or_zero(pkt, "x");
        const std::optional<double> y = coordinate_or_zero(pkt, "y");
        // Only this point is lost, whereas an element that is no record returns the full list.
        if (!x || !y) {
            continue;
        }
        if (box->min_x <= *x && *x <= box->max_x && box->min_y <= *y && *y <= box->max_y) {
            filtered.push_back(pkt);
        }
    }
    console::progress("[FILTROWANIE] Z " + std::to_string(punkty.size()) + " punktow, " +
                      std::to_string(filtered.size()) + " w obszarze dzialki (+" +
                      py::py_repr_float(options.margines) + "m)");
    return Value::list(std::move(filtered));
}

} // namespace kal::dossier_core
