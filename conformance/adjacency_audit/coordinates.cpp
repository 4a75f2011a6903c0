/*
 * Small helpers for tag names, for comparing points and segments, and for finding text below an
 * element.
 */
#include <cmath>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/xml/element.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"

namespace kal::conformance::adjacency_audit {

std::string local_name(std::string_view tag) {
    return kal::xml::local_name_after_brace_and_colon(tag);
}

// Each axis is compared by itself and strictly, so a difference of exactly `tol` is not equal, and
// a zero `tol` makes even identical points unequal.
bool pts_equal(const Point& a, const Point& b, double tol) {
    return std::fabs(a.first - b.first) < tol && std::fabs(a.second - b.second) < tol;
}

double dist(const Point& a, const Point& b) {
    const double dx = a.first - b.first;
    const double dy = a.second - b.second;
    return std::sqrt(dx * dx + dy * dy);
}

std::pair<Point, Point> segment_key(const Point& first, const Point& second) {
    // Adding zero turns a rounded -0.0 into 0.0, so that equal keys also
    // hash alike.
    const auto r = [](double v) { return kal::py::py_round(v, 3) + 0.0; };
    const Point a{r(first.first), r(first.second)};
    const Point b{r(second.first), r(second.second)};
    // The smaller point goes first, so direction is lost: (2.0004, 1) to (1, 5) and its reverse
    // both give (1, 5), (2, 1).
    return b < a ? std::pair<Point, Point>{b, a} : std::pair<Point, Point>{a, b};
}

std::string descendant_text(const kal::xml::Element& element,
                            const std::vector<std::string>& names) {
    std::string found;
    element.walk([&](const kal::xml::Element& node) {
        const auto local = node.local_name_view();
        for (const auto& name : names) {
            if (local == name) {
                // A matching element with blank text does not end the search. The first non-blank
                // match in walk order wins, whatever its place in `names`; without one the result
                // is empty.
                std::string text = kal::text::py_strip(node.text_or_empty());
                if (!text.empty()) {
                    found = std::move(text);
                    return false;
                }
                break;
            }
        }
        return true;
    });
    return found;
}

} // namespace kal::conformance::adjacency_audit
