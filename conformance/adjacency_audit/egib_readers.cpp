/*
 * Turns the XML of cadastral data into the values the adjacency checks compare: feature lists,
 * local identifiers, point coordinates, ring vertices, boundary-point references and area figures.
 * The readers are free functions that keep no state of their own; the feature list alone may come
 * from a memo, reached through detail::shared_features. Absent text is answered with an empty
 * string, zero or none, so callers need no check beforehand. References lose their leading hashes
 * so that they can be compared with bare identifiers.
 */
#include <algorithm>
#include <set>

#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

std::string strip_leading_hashes(std::string text) {
    const auto first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

std::string comma_as_point(const std::optional<std::string>& text) {
    std::string t = kal::text::py_strip(text.value_or(""));
    std::replace(t.begin(), t.end(), ',', '.');
    return t;
}

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// An optional sign, then digits with at most one point and digits on at
// least one side of it.  Exponents and the special values are no area.
bool is_plain_decimal(std::string_view t) {
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        ++i;
    }
    std::size_t digits = 0;
    bool point = false;
    for (; i < t.size(); ++i) {
        if (is_digit(t[i])) {
            ++digits;
        } else if (t[i] == '.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits > 0;
}

} // namespace

std::vector<kal::xml::Element> egib_feature_objects(const std::optional<kal::xml::Element>& root) {
    std::vector<kal::xml::Element> features;
    if (!root) {
        return features;
    }
    // The lambda runs when no memo is alive or the memo has no list for this root; otherwise a
    // copy of the remembered list comes back and the tree is not walked again.
    return detail::shared_features(*root, [&] {
        RootFeatureObjects walk(*root);
        while (auto feature = walk.next()) {
            features.push_back(std::move(*feature));
        }
        return std::move(features);
    });
}

std::string lid_from_token(const std::optional<std::string>& token) {
    const std::string t = strip_leading_hashes(kal::text::py_strip(token.value_or("")));
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto sep = t.find('_', start);
        parts.push_back(
            t.substr(start, sep == std::string::npos ? std::string::npos : sep - start));
        if (sep == std::string::npos) {
            break;
        }
        start = sep + 1;
    }
    // The last part but one is the identifier: "PL_abc_v1" gives "abc" and "A_B_c_2" gives "c".
    // With fewer than two separators, as in "A_b", the whole token stands.
    return parts.size() >= 3 ? parts[parts.size() - 2] : t;
}

std::string egib_local_id(const kal::xml::Element& elem) {
    std::string found;
    elem.walk(
        [&](const kal::xml::Element& node) {
            if (node.local_name_view() == "lokalnyId") {
                // The first lokalnyId ends the walk even when its text is blank; the feature's id
                // then decides below.
                found = kal::text::py_strip(node.full_text());
                return false;
            }
            return true;
        },
        false);
    if (!found.empty()) {
        return found;
    }
    return lid_from_token(kal::conformance::predicate_library::detail::get_gml_id(elem));
}

std::optional<Point> egib_point_coord(const kal::xml::Element& point, const NamespaceMap& ns) {
    // The geometry library's point is preferred. Without the library, or when it yields no usable
    // point, the first pos that holds at least one pair is taken.
    if (const auto geometry = has_shapely() ? extract_shapely_geom(point, ns) : nullptr;
        geometry && geometry->type_id() == kal::geom::GeometryType::Point &&
        !geometry->is_empty()) {
        const auto coords = geometry->coords();
        if (!coords.empty()) {
            return Point{coords.front().x, coords.front().y};
        }
    }
    std::optional<Point> found;
    point.walk(
        [&](const kal::xml::Element& node) {
            if (node.local_name_view() != "pos") {
                return true;
            }
            const auto pairs = kal::conformance::shape_readers::parse_pos_list(node);
            if (pairs.empty()) {
                return true;
            }
            found = pairs.front();
            return false;
        },
        false);
    return found;
}

std::vector<Point> unique_ring_vertices(const std::vector<std::vector<Point>>& rings) {
    std::vector<Point> result;
    std::set<Point> seen;
    for (const auto& ring : rings) {
        std::size_t count = ring.size();
        // The repeated closing vertex is left out. The test for more than one vertex keeps a ring
        // of a single vertex from losing it.
        if (count > 1 && pts_equal(ring.front(), ring.back(), 0.001)) {
            --count;
        }
        for (std::size_t i = 0; i < count; ++i) {
            // Rounding serves the comparison alone: x values 1.0001 and 1.0004 with equal y share
            // one key, and the vertex met first is returned with its unrounded coordinates. The
            // set spans the rings, so a vertex common to two of them is listed once.
            const Point key{kal::py::py_round(ring[i].first, 3),
                            kal::py::py_round(ring[i].second, 3)};
            if (seen.insert(key).second) {
                result.push_back(ring[i]);
            }
        }
    }
    return result;
}

std::vector<std::string> parcel_point_refs(const kal::xml::Element& parcel) {
    std::vector<std::string> refs;
    for (const auto& child : parcel.element_children()) {
        if (child.local_name_view() != "punktGranicyDzialki") {
            continue;
        }
        std::string ref =
            strip_leading_hashes(kal::text::py_strip(child.get(XLINK_HREF).value_or("")));
        // An absent, blank or all-hash reference is dropped; repeated references stay, in document
        // order.
        if (!ref.empty()) {
            refs.push_back(std::move(ref));
        }
    }
    return refs;
}

std::string child_text(const kal::xml::Element& elem, std::string_view local) {
    for (const auto& child : elem.element_children()) {
        if (child.local_name_view() == local) {
            // The first child of that name decides, even when blank, so an empty result does not
            // tell a missing child from an empty one.
            return kal::text::py_strip(child.full_text());
        }
    }
    return {};
}

std::optional<kal::dec::Decimal> parse_area_decimal(const std::optional<std::string>& text) {
    const std::string t = comma_as_point(text);
    // "0,1234" becomes "0.1234" and passes, as does ".5"; "1e3", "1 234" and a lone "." are
    // answered with none before the decimal parser sees them.
    if (t.empty() || !is_plain_decimal(t)) {
        return std::nullopt;
    }
    return kal::dec::Decimal::parse(t);
}

int decimal_places(const std::optional<std::string>& text) {
    const std::string t = comma_as_point(text);
    const auto point = t.find('.');
    if (point == std::string::npos) {
        return 0;
    }
    // Characters, not bytes: a continuation byte of UTF-8 starts none.
    int count = 0;
    // Counts the places as written, trailing zeros included: "12,50" gives 2 and "5." gives 0. The
    // text is not checked to be a number.
    for (std::size_t i = point + 1; i < t.size(); ++i) {
        if ((static_cast<unsigned char>(t[i]) & 0xC0) != 0x80) {
            ++count;
        }
    }
    return count;
}

} // namespace kal::conformance::adjacency_audit
