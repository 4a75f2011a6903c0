/*
 * Checks that both top ends of each active OT_Skarpa lie on a vertex of the slope's outline.
 * Coordinates are gathered recursively from pos and posList elements, with the dimension taken
 * from the nearest usable srsDimension. base_skarpa_tops() records the state of the same ends in
 * the base file, keyed by identity. check_skarpa_direction() consults that record to report a
 * defect already present and unmoved as a warning, and other misplaced ends as errors.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "conformance/lineage_audit/shared_with_office_intake_audit.hpp"
#include "conformance/office_intake_audit/detail/internal.hpp"

namespace kal::conformance::office_intake_audit {

namespace la = kal::conformance::lineage_audit::detail;

namespace {

constexpr std::string_view TOP_START = "poczatekGorySkarpy";
constexpr std::string_view TOP_END = "koniecGorySkarpy";
// Inner rings are skipped when the outline is collected, so an end that lies on a hole's vertex
// does not count as attached.
constexpr std::array<std::string_view, 1> INTERIOR = {"interior"};
// Metres: an end this close to the base file's off-vertex end is taken as unchanged.
constexpr double UNCHANGED_END_TOL = 0.001;

// A number in the usual decimal form: sign, digits, point, exponent.  A
// decimal comma or any other text is refused.
std::optional<double> parse_number(const std::string& token) {
    static const kal::re::Regex form(R"([+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?)");
    if (!form.fullmatch(token)) {
        return std::nullopt;
    }
    // std::from_chars does not accept a leading plus although the pattern does, so the sign is
    // stepped over.
    const char* begin = token.data() + (token.front() == '+' ? 1 : 0);
    double value = 0.0;
    const auto [end, error] = std::from_chars(begin, token.data() + token.size(), value);
    if (error == std::errc::result_out_of_range) {
        // As a float reader does: a huge exponent overflows to infinity, a
        // tiny one underflows to zero.
        const auto exponent = token.find_first_of("eE");
        const bool negative = token.front() == '-';
        // The pattern guarantees a character after the exponent letter, so this index is valid.
        // For instance 1e-400 gives 0.0 and -1e400 gives negative infinity.
        if (exponent != std::string::npos && token[exponent + 1] == '-') {
            return negative ? -0.0 : 0.0;
        }
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    // The whole token must be consumed; a partly read number is refused rather than shortened.
    if (error != std::errc() || end != token.data() + token.size()) {
        return std::nullopt;
    }
    return value;
}

// Appends to pairs in document order. A skipped name cuts off its whole subtree, while any other
// element that is not a coordinate list is searched deeper.
void collect_pairs(const kal::xml::Element& element, detail::NameSpan skip,
                   std::vector<detail::Point>& pairs) {
    for (const auto& child : element.element_children()) {
        const auto name = la::node_local_name(child);
        if (la::name_in(name, skip)) {
            continue;
        }
        if (name != "pos" && name != "posList") {
            collect_pairs(child, skip, pairs);
            continue;
        }
        std::vector<double> values;
        bool readable = true;
        for (const auto& token : kal::text::py_split(child.text_or_empty())) {
            const auto value = parse_number(token);
            if (!value) {
                readable = false;
                break;
            }
            values.push_back(*value);
        }
        // One unreadable token discards the whole list, since dropping just that token would shift
        // every later coordinate.
        if (!readable) {
            continue;
        }
        const std::size_t d = detail::srs_dimension(child);
        // Takes the first two values of each position and ignores the rest. With d = 3 and six
        // values, k = 0 reads values 0 and 1, k = 1 reads 3 and 4, and k = 2 stops because 7 is
        // not below 6. A trailing value without a partner is ignored.
        for (std::size_t k = 0; k * d + 1 < values.size(); ++k) {
            pairs.emplace_back(values[k * d], values[k * d + 1]);
        }
    }
}

// Reads only the geometria children, so the points stored in the two top-end elements cannot count
// as vertices of the outline.
std::vector<detail::Point> outline_vertices(const kal::xml::Element& slope) {
    std::vector<detail::Point> vertices;
    for (const auto& geometry : detail::direct_children(slope, "geometria")) {
        const auto pairs = detail::coordinate_pairs(geometry, INTERIOR);
        vertices.insert(vertices.end(), pairs.begin(), pairs.end());
    }
    return vertices;
}

double distance(const detail::Point& a, const detail::Point& b) {
    return std::hypot(a.first - b.first, a.second - b.second);
}

double nearest_distance(const detail::Point& point, const std::vector<detail::Point>& vertices) {
    // With no vertices the result stays infinite, so callers test for an empty outline first.
    double nearest = std::numeric_limits<double>::infinity();
    for (const auto& vertex : vertices) {
        nearest = std::min(nearest, distance(point, vertex));
    }
    return nearest;
}

} // namespace

namespace detail {

// Starts at the element itself and climbs through its ancestors, so the innermost usable value
// wins. Values that are empty, non-numeric or below 2 are passed over, and 2 is the default. The
// result is therefore at least 2, which the pair reading in collect_pairs() relies on.
std::size_t srs_dimension(const kal::xml::Element& element) {
    for (std::optional<kal::xml::Element> node = element; node; node = node->parent()) {
        const auto value = la::text(node->get("srsDimension").value_or(""));
        if (value.empty() || value.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::size_t dimension = 0;
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), dimension);
        if (error == std::errc::result_out_of_range) {
            // Wider than anything a file can hold: every position but the first is out of reach.
            return std::numeric_limits<std::size_t>::max() / 2;
        }
        if (error == std::errc() && end == value.data() + value.size() && dimension >= 2) {
            return dimension;
        }
    }
    return 2;
}

std::vector<Point> coordinate_pairs(const kal::xml::Element& element, NameSpan skip) {
    std::vector<Point> pairs;
    collect_pairs(element, skip, pairs);
    return pairs;
}

// Maps each end's element name to its first point and a flag telling whether it lies off the
// outline. An end with no element or no readable coordinates gets no entry.
TopVertexState skarpa_top_vertex_state(const kal::xml::Element& element) {
    const auto vertices = outline_vertices(element);
    TopVertexState state;
    for (const auto name : {TOP_START, TOP_END}) {
        const auto children = direct_children(element, name);
        if (children.empty()) {
            continue;
        }
        const auto pairs = coordinate_pairs(children.front());
        if (pairs.empty()) {
            continue;
        }
        const auto& point = pairs.front();
        // Without outline vertices the end is not marked as off, because there is nothing to
        // measure against.
        const bool off =
            !vertices.empty() && nearest_distance(point, vertices) > SKARPA_TOP_VERTEX_TOL;
        state.emplace(std::string(name), std::make_pair(point, off));
    }
    return state;
}

BaseTops base_skarpa_tops(const std::optional<kal::xml::Element>& base_root) {
    BaseTops tops;
    if (!base_root) {
        return tops;
    }
    for (const auto& feature : features(*base_root)) {
        if (feature.feature_type == "OT_Skarpa" && feature.active) {
            // Ended versions are left out above; if several active features share an identity, the
            // last one stays.
            tops[feature.identity] = skarpa_top_vertex_state(feature.element);
        }
    }
    return tops;
}

} // namespace detail

std::vector<std::string> check_skarpa_direction(const detail::Features& changed,
                                                const detail::BaseTops& base_tops) {
    std::vector<std::string> lines;
    for (const auto& feature : changed) {
        if (feature.feature_type != "OT_Skarpa" || !feature.active) {
            continue;
        }
        const auto starts = detail::direct_children(feature.element, TOP_START);
        const auto ends = detail::direct_children(feature.element, TOP_END);
        // Either missing element gives one warning for the whole slope, and the position of the
        // other end is then not examined.
        if (starts.empty() || ends.empty()) {
            lines.push_back(detail::issue("UWAGA", CODE_SKARPA_DIRECTION,
                                          "brak poczatekGorySkarpy/koniecGorySkarpy", &feature));
            continue;
        }
        const auto vertices = outline_vertices(feature.element);
        // A slope without a readable outline yields no finding here.
        if (vertices.empty()) {
            continue;
        }
        for (const auto& top : {starts.front(), ends.front()}) {
            const auto pairs = detail::coordinate_pairs(top);
            if (pairs.empty()) {
                continue;
            }
            const auto& point = pairs.front();
            const double nearest = nearest_distance(point, vertices);
            if (nearest <= SKARPA_TOP_VERTEX_TOL) {
                continue;
            }
            const auto name = la::node_local_name(top);
            bool unchanged_defect = false;
            const auto base = base_tops.find(feature.identity);
            if (base != base_tops.end()) {
                const auto end = base->second.find(name);
                // The downgrade needs both conditions: the base end was already off the outline
                // and it has moved by at most 0.001 m. An end that was attached in the base stays
                // an error even if only the outline around it moved.
                if (end != base->second.end() && end->second.second &&
                    distance(point, end->second.first) <= UNCHANGED_END_TOL) {
                    unchanged_defect = true;
                }
            }
            // The distance is rounded to two decimals for display only; the comparison above uses
            // the full value.
            const auto detail_text =
                name + " = " + kal::py::fixed(point.first, 2) + " " +
                kal::py::fixed(point.second, 2) + " nie jest wierzcholkiem obrysu (najblizszy " +
                kal::py::fixed(nearest, 2) +
                (unchanged_defect
                     ? " m) - tak samo w pliku bazowym, koniec gory nie byl zmieniany; wada "
                       "zasobu przekazana bez zmian (stan z pliku bazowego)"
                     : " m) - dociagnij koniec gory skarpy do pikiety");
            lines.push_back(detail::issue(unchanged_defect ? "UWAGA" : "BLAD",
                                          CODE_SKARPA_TOP_VERTEX, detail_text, &feature));
        }
    }
    return lines;
}

} // namespace kal::conformance::office_intake_audit
