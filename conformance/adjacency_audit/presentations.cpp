// Graphic presentations of a register file and the ticks of slope
// presentations: what a presentation names and carries, its tick lines, and
// on which line of the slope outline the ticks stand.  The tree is only read.

#include <algorithm>
#include <exception>
#include <functional>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "conformance/shape_readers/shape_readers.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace eh = kal::host::embankment_hatching;
using kal::conformance::shape_readers::NS_GML;

// The first element among `node` and the siblings after it.
std::optional<kal::xml::Element> element_from(std::optional<kal::xml::Element> node) {
    // Steps over text, comments and other nodes that are not elements. An empty argument comes
    // back empty, so the result of next_sibling() can be passed in unchecked.
    while (node && !node->is_element()) {
        node = node->next_sibling();
    }
    return node;
}

std::optional<kal::xml::Element> first_element_child(const kal::xml::Element& parent) {
    std::optional<kal::xml::Element> first;
    // Returning false ends the iteration after the first child, so the remaining children are not
    // visited.
    parent.each_element_child([&](const kal::xml::Element& child) {
        first = child;
        return false;
    });
    return first;
}

// Matches "member" anywhere in the name and in any letter case, so member, featureMember and
// featureMembers all qualify.
bool is_member_holder(const kal::xml::Element& node) {
    return kal::text::lower(local_name(node.local_name_view())).find("member") != std::string::npos;
}

// How many ticks end (first or last point) within `tol` of `line`.
std::size_t tick_hits(const kal::geom::Geometry& line, const std::vector<TickLine>& ticks,
                      double tol) {
    std::size_t hits = 0;
    for (const auto& tick : ticks) {
        if (tick.empty()) {
            // An empty tick has no end points to read. The ticks from pg_tick_lines hold at least
            // two points each, so this concerns callers that build their own lists.
            throw kal::ValueError("Linia znacznika skarpy nie ma punktow");
        }
        const auto& first = tick.front();
        const auto& last = tick.back();
        // The nearer of the two ends decides, so a tick adds at most one hit to a line even if
        // both its ends touch it. Points between the ends play no part.
        const double d = std::min(line.distance(kal::geom::point(first.first, first.second)),
                                  line.distance(kal::geom::point(last.first, last.second)));
        if (d <= tol) {
            ++hits;
        }
    }
    return hits;
}

std::vector<kal::geom::Coord> to_coords(const eh::PointList& points) {
    std::vector<kal::geom::Coord> coords;
    coords.reserve(points.size());
    for (const auto& [x, y] : points) {
        coords.push_back({x, y});
    }
    return coords;
}

} // namespace

std::size_t SegmentKeyHash::operator()(const SegmentKey& key) const noexcept {
    const std::hash<double> h;
    std::size_t seed = 0;
    for (const double v :
         {key.first.first, key.first.second, key.second.first, key.second.second}) {
        // Each coordinate is mixed with the seed so far, so the order of the values matters: a
        // segment with its ends swapped generally hashes differently. Keys for the same segment
        // must therefore hold their points in the same order.
        seed ^= h(v) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

bool pg_points_to_closed(const kal::xml::Element& pg_element,
                         const std::set<std::string>& closed_ids) noexcept {
    if (closed_ids.empty()) {
        return false;
    }
    try {
        bool found = false;
        pg_element.walk([&](const kal::xml::Element& node) {
            if (node.local_name_view() != "obiektPrzedstawiany") {
                return true;
            }
            std::string ref = node.get(XLINK_HREF).value_or("");
            if (ref.empty()) {
                ref = node.get("href").value_or("");
            }
            // Just one leading "#" is removed here, unlike in pg_presented_href, which strips them
            // all: "##a" is looked up as "#a".
            if (!ref.empty() && ref.front() == '#') {
                ref.erase(0, 1);
            }
            // Each presented object on the way is tested in turn and the walk ends at the first
            // match. A reference that is not in the set does not end the search.
            found = !ref.empty() && closed_ids.contains(ref);
            return !found;
        });
        return found;
    } catch (const std::exception&) {
        // Never throws: a presentation that cannot be read points to no closed object.
        return false;
    }
}

bool pg_has_active_graphics(const kal::xml::Element& pg_element) noexcept {
    try {
        bool active = false;
        pg_element.each_element_child([&](const kal::xml::Element& child) {
            const auto name = child.local_name_view();
            if (name != "geometria" && name != "etykieta") {
                return true;
            }
            // One geometria or etykieta child with content is enough. An empty one does not settle
            // the answer, and the loop goes on to the next child.
            active =
                !child.children().empty() || !kal::text::py_strip(child.text_or_empty()).empty();
            return !active;
        });
        return active;
    } catch (const std::exception&) {
        // Never throws: a presentation that cannot be read counts as without graphics.
        return false;
    }
}

std::vector<TickLine> pg_tick_lines(const kal::xml::Element& pg_element) {
    std::vector<TickLine> ticks;
    for (const auto& child : pg_element.element_children()) {
        if (local_name(child.local_name_view()) != "geometria") {
            continue;
        }
        const auto geometry = first_element_child(child);
        // Just the first element inside geometria is looked at, and it must be a kind of curve; a
        // presentation drawn as a point or a surface yields no ticks from it.
        if (!geometry || !is_curve_geometry_kind(local_name(geometry->local_name_view()))) {
            continue;
        }
        geometry->walk([&](const kal::xml::Element& node) {
            if (node.is(NS_GML, "posList")) {
                auto points = kal::conformance::shape_readers::parse_pos_list(node);
                // Every posList with two or more points becomes a tick of its own, so a
                // multi-curve of three lists gives three ticks. Shorter lists are dropped, which
                // lets later code read front() and back() without a check.
                if (points.size() >= 2) {
                    ticks.emplace_back(points.begin(), points.end());
                }
            }
            return true;
        });
    }
    return ticks;
}

std::string pg_code(const kal::xml::Element& pg_element) {
    std::string code = descendant_text(pg_element, {"kodObiektu"});
    // Whatever follows the first parenthesis is cut before the blanks are stripped, so "ABC (x)"
    // becomes "ABC". A missing code gives an empty string.
    const auto paren = code.find('(');
    if (paren != std::string::npos) {
        code.erase(paren);
    }
    return kal::text::py_strip(code);
}

std::string pg_presented_href(const kal::xml::Element& pg_element) {
    std::optional<std::string> href;
    pg_element.walk([&](const kal::xml::Element& node) {
        if (local_name(node.local_name_view()) != "obiektPrzedstawiany") {
            return true;
        }
        for (const auto& [name, value] : node.attributes()) {
            // Testing the end of the name accepts a plain href as well as a namespace-qualified
            // one. An element without such an attribute is passed over, and the walk goes on to
            // the next obiektPrzedstawiany.
            if (name.ends_with("href")) {
                const auto first = value.find_first_not_of('#');
                // A value made up only of "#" signs becomes an empty reference, yet it still ends
                // the search.
                href = first == std::string::npos ? std::string() : value.substr(first);
                return false;
            }
        }
        return true;
    });
    return href.value_or("");
}

// The outer walk finds holders of the given name, the inner one a position within them. The flag
// carries the decision outwards, because ending the inner walk does not end the outer one.
std::optional<Point> point_child(const kal::xml::Element& element, std::string_view name) {
    std::optional<Point> point;
    bool decided = false;
    element.walk([&](const kal::xml::Element& holder) {
        if (local_name(holder.local_name_view()) != name) {
            return true;
        }
        holder.walk([&](const kal::xml::Element& node) {
            if (!node.is(NS_GML, "pos")) {
                return true;
            }
            const auto parts = kal::text::py_split(node.text_or_empty());
            // A position with fewer than two parts decides nothing and the search goes on. With
            // more than two, the rest is ignored: "1 2 3" gives the point (1, 2).
            if (parts.size() < 2) {
                return true;
            }
            decided = true;
            try {
                point = Point{kal::py::py_float(parts[0]), kal::py::py_float(parts[1])};
            } catch (const kal::ValueError&) {
                // The first position decides: one that is no pair of numbers gives no point.
                point.reset();
            }
            return false;
        });
        return !decided;
    });
    return point;
}

RootFeatureObjects::RootFeatureObjects(const kal::xml::Element& root) : m_root(root) {}

// Hands out one feature per call: first the element siblings of the last feature within the same
// member, then the first element of the next holder that has one. The cursor only moves forward,
// and after the end each further call returns nothing again.
std::optional<kal::xml::Element> RootFeatureObjects::next() {
    if (m_feature) {
        m_feature = element_from(m_feature->next_sibling());
        if (m_feature) {
            return m_feature;
        }
    }
    while (true) {
        if (!m_started) {
            m_started = true;
            m_member = first_element_child(m_root);
        } else if (m_member) {
            m_member = element_from(m_member->next_sibling());
        }
        if (!m_member) {
            return std::nullopt;
        }
        // Children of the root that are not holders, such as a bounding box, and holders without
        // an element inside are passed over by another turn of the loop.
        if (is_member_holder(*m_member)) {
            m_feature = first_element_child(*m_member);
            if (m_feature) {
                return m_feature;
            }
        }
    }
}

// Splits the outline into a top and a bottom line, counts the ticks that end on each and names the
// side that clearly wins. An empty result means no verdict: the module is absent, the split fails
// or the counts are too close.
std::string ticks_top_side(const kal::geom::Geometry& polygon, const Point& top_start,
                           const Point& top_end, const std::vector<TickLine>& ticks, double tol) {
    const auto module = kal::plugin::Registry::instance().find<eh::Api>(eh::MODULE_NAME);
    if (!module || !module->split_polygon_into_directed_top_bottom) {
        return {};
    }
    auto exterior = polygon.exterior_ring_coords();
    // The ring's last point repeats its first, and the split is given the ring without that
    // repeat.
    if (!exterior.empty()) {
        exterior.pop_back();
    }
    eh::PointList ring;
    ring.reserve(exterior.size());
    for (const auto& c : exterior) {
        ring.emplace_back(c.x, c.y);
    }
    std::pair<eh::PointList, eh::PointList> split;
    try {
        split = module->split_polygon_into_directed_top_bottom(ring, top_start, top_end);
    } catch (const std::exception&) {
        // A polygon the slope module cannot split has no tick side to report.
        return {};
    }
    if (split.first.size() < 2 || split.second.size() < 2) {
        return {};
    }
    const auto top = tick_hits(kal::geom::line_string(to_coords(split.first)), ticks, tol);
    const auto bottom = tick_hits(kal::geom::line_string(to_coords(split.second)), ticks, tol);
    // The losing side must have under three quarters of the winner's hits, and the winner at least
    // three. Bottom 4 and top 2 give "reverse", as 2 < 3; 3 against 3 gives no verdict, as 3 is
    // not below 2.25. Both sides can never win at once.
    const auto below_ratio = [](std::size_t count, std::size_t other) {
        return static_cast<double>(count) < 0.75 * static_cast<double>(other);
    };
    if (bottom >= 3 && below_ratio(top, bottom)) {
        return "reverse";
    }
    if (top >= 3 && below_ratio(bottom, top)) {
        return "forward";
    }
    return {};
}

} // namespace kal::conformance::adjacency_audit
