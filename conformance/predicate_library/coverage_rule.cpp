// The cadastral-unit coverage rule: overlaps between active cadastral units,
// optionally measured against the overlaps already present in a base file.

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/geom/availability.hpp"
#include "common/geom/geometry.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/xml/element.hpp"
#include "conformance/predicate_library/predicate_library.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::predicate_library {

namespace detail {

namespace {

using kal::geom::Coord;
using kal::geom::Geometry;
using kal::xml::Element;

constexpr std::string_view UNIT_CLASS = "EGB_JednostkaEwidencyjna";

// Turns the conversion error into an empty result, so that one bad token costs its point and not
// the whole reading.
std::optional<double> number(std::string_view text) {
    try {
        return kal::py::py_float(text);
    } catch (const kal::Error&) {
        // Text that is no number gives none.
        return std::nullopt;
    }
}

// With commas_separate the text 1,2 3,4 becomes the four values 1 2 3 4; without it the two tokens
// 1,2 and 3,4 remain. Missing or blank text gives an empty list.
std::vector<std::string> values_of(const std::optional<std::string>& text, bool commas_separate) {
    const auto trimmed = kal::text::py_strip(text.value_or(""));
    if (trimmed.empty()) {
        return {};
    }
    return kal::text::py_split(commas_separate ? kal::text::replace_all(trimmed, ",", " ")
                                               : trimmed);
}

// Values are taken strictly two by two, so the text must hold two per point. An unreadable value
// drops its own pair without shifting the next: 1 2 x 4 5 6 gives 1 2 and 5 6. A lone last value
// is ignored.
void append_pairs(const std::vector<std::string>& values, Coords& points) {
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
        const auto x = number(values[i]);
        const auto y = number(values[i + 1]);
        if (x && y) {
            points.push_back(Coord{*x, *y});
        }
    }
}

// Uses the first two values of a single position and ignores further ones, such as a height.
// Unlike a list, a position with a bad value gives no point at all.
std::optional<Coord> pos_point(const std::vector<std::string>& values) {
    if (values.size() < 2) {
        return std::nullopt;
    }
    const auto x = number(values[0]);
    const auto y = number(values[1]);
    if (!x || !y) {
        return std::nullopt;
    }
    return Coord{*x, *y};
}

std::string unreadable(const Element& unit) {
    return "Nie mozna odczytac powierzchni jednostki " + get_gml_id(unit);
}

// Shared search behind the polygon, patch, exterior and posList lookups. No match gives an empty
// vector, so callers must test before they use front().
std::vector<Element> gml_below(const Element& element, std::string_view local) {
    std::vector<Element> found;
    element.walk(
        [&](const Element& node) {
            if (node.is(NS_GML, local)) {
                found.push_back(node);
            }
            return true;
        },
        false);
    return found;
}

// A direct child wins over a deeper one, so an exterior belonging to something nested is used only
// when the polygon has none of its own.
std::optional<Element> exterior_of(const Element& polygon) {
    if (auto direct = polygon.first_child(NS_GML, "exterior")) {
        return direct;
    }
    const auto deeper = gml_below(polygon, "exterior");
    return deeper.empty() ? std::nullopt : std::optional<Element>(deeper.front());
}

// One polygon of a unit, or nothing when it is unusable.
std::optional<Geometry> read_polygon(const Element& element) {
    const auto exterior = exterior_of(element);
    if (!exterior) {
        return std::nullopt;
    }
    const auto shell = coords_from_position_container(*exterior);
    // A closed ring needs at least four points, three corners and the return to the first. The
    // count is taken after repeated neighbours were removed, so a ring padded with duplicates does
    // not pass.
    if (shell.size() < 4) {
        return std::nullopt;
    }
    std::vector<Coords> holes;
    element.each_element_child([&](const Element& child) {
        if (child.is(NS_GML, "interior")) {
            auto hole = coords_from_position_container(child);
            // A hole with too few points is left out while the polygon is kept, so the surface
            // then counts as solid there.
            if (hole.size() >= 4) {
                holes.push_back(std::move(hole));
            }
        }
        return true;
    });
    try {
        auto polygon = kal::geom::polygon(shell, holes);
        // Written as a negated comparison so that an area that is not a number is refused along
        // with zero.
        if (!polygon.is_valid() || polygon.is_empty() || !(polygon.area() > 0.0)) {
            return std::nullopt;
        }
        return polygon;
    } catch (const kal::Error&) {
        // A shape the library refuses is treated like any other unusable polygon, and the unit's
        // remaining polygons can still carry it.
        return std::nullopt;
    }
}

// Escapes backslash and apostrophe, so a'b becomes 'a\'b' and the end of one part cannot be
// confused with the start of the next.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\\' || c == '\'') {
            out += '\\';
        }
        out += c;
    }
    return out + "'";
}

} // namespace

// Collects two lists in one pass and decides at the end: elements in the namespace bound to egb
// win, and matches by local name alone are the fallback. The namespace test applies to class names
// starting with EGB_ and needs that prefix in the map.
std::vector<Element> all_objects_by_class(const Element& root, const std::string& klasa) {
    const auto ns = build_ns(root);
    const auto egb = ns.find("egb");
    const bool qualified_search = klasa.starts_with("EGB_") && egb != ns.end();
    std::vector<Element> qualified;
    std::vector<Element> by_local;
    const auto take = [&](const Element& node) {
        by_local.push_back(node);
        // The root can enter the fallback list but not the qualified one.
        if (qualified_search && node.namespace_uri_view() == egb->second && !(node == root)) {
            qualified.push_back(node);
        }
    };
    // An index for the root saves the walk over the whole tree; both ways go through take, so the
    // choice between the lists follows the same rule.
    if (const auto* indexed = indexed_by_local_name(root, klasa)) {
        for (const auto& node : *indexed) {
            take(node);
        }
    } else {
        root.walk([&](const Element& node) {
            if (node.local_name_view() == klasa) {
                take(node);
            }
            return true;
        });
    }
    // A single qualified match is enough to discard those found by local name in other namespaces.
    return qualified.empty() ? by_local : qualified;
}

Coords coords_from_position_container(const Element& container) {
    // Every position element counts, in document order: a ring written as
    // several curve segments (or members) is one ring, and the point that a
    // segment shares with the one before it is taken once.
    Coords read;
    container.walk(
        [&](const Element& node) {
            if (node.is(NS_GML, "posList")) {
                append_pairs(values_of(node.text(), true), read);
            } else if (node.is(NS_GML, "pos")) {
                if (const auto point = pos_point(values_of(node.text(), true))) {
                    read.push_back(*point);
                }
            }
            return true;
        },
        false);
    Coords points;
    points.reserve(read.size());
    // Compares neighbours only, so the closing point, equal to the first but not next to it,
    // survives. 0 0, 1 0, 1 0, 1 1, 0 0 becomes four points, which is just enough for
    // read_polygon.
    for (const auto& point : read) {
        if (points.empty() || !(points.back() == point)) {
            points.push_back(point);
        }
    }
    return points;
}

// Joins all usable polygons and patches of the unit into one surface, so parts that overlap are
// not counted twice in its area. A null pointer means that none was usable, and the callers turn
// that into an error.
std::shared_ptr<const Geometry> unit_surface_geometry(const Element& unit) {
    auto elements = gml_below(unit, "Polygon");
    const auto patches = gml_below(unit, "PolygonPatch");
    elements.insert(elements.end(), patches.begin(), patches.end());
    std::vector<Geometry> kept;
    for (const auto& element : elements) {
        if (auto polygon = read_polygon(element)) {
            kept.push_back(std::move(*polygon));
        }
    }
    if (kept.empty()) {
        return nullptr;
    }
    try {
        return std::make_shared<const Geometry>(kal::geom::unary_union(kept));
    } catch (const kal::Error&) {
        // Surfaces the geometry library cannot join: the first one stands for the unit.
        return std::make_shared<const Geometry>(std::move(kept.front()));
    }
}

// The local id with its namespace is preferred, and the namespace may be empty. Otherwise the
// gml:id is used, marked by the text gml:id in the first place to keep the two kinds apart. With
// neither there is no identity, and the state builders skip the unit.
std::optional<UnitIdentity> unit_identity(const Element& unit) {
    const auto local_id = find_text(unit, "lokalnyId", "").value_or("");
    const auto space = find_text(unit, "przestrzenNazw", "").value_or("");
    if (!local_id.empty()) {
        return UnitIdentity{space, local_id};
    }
    const auto id = get_gml_id(unit);
    if (id.empty()) {
        return std::nullopt;
    }
    return UnitIdentity{"gml:id", id};
}

// Gives the text that unit_overlap_areas sorts by; the namespace PL with id a becomes ('PL', 'a').
std::string identity_order_text(const UnitIdentity& identity) {
    return "(" + quoted(identity.first) + ", " + quoted(identity.second) + ")";
}

UnitState active_unit_state(const Element& root) {
    UnitState state;
    for (const auto& unit : all_objects_by_class(root, std::string(UNIT_CLASS))) {
        const auto identity = unit_identity(unit);
        // Closed units are passed over before their surface is read, so an old version with
        // unreadable geometry does not stop the rule.
        if (!identity || object_is_closed(unit)) {
            continue;
        }
        auto surface = unit_surface_geometry(unit);
        if (!surface) {
            // An active unit without a surface ends the run with an error instead of being
            // skipped, since its overlaps would otherwise go unnoticed.
            throw kal::ValueError(unreadable(unit));
        }
        // Keyed by identity: if several active versions share one, the last in the list replaces
        // the earlier ones.
        state[*identity] = UnitEntry{get_gml_id(unit), std::move(surface)};
    }
    return state;
}

// Describes the register as it would stand after the result file is applied: the base units come
// first, then each identity named in the result replaces or removes its base entry. Base units
// that the result does not mention stay. Without a base the result's own active units are the
// state.
UnitState final_unit_state(const Element& root, const std::optional<Element>& base_root) {
    if (!base_root) {
        return active_unit_state(root);
    }
    auto state = active_unit_state(*base_root);
    // The vector holds the groups in order of first appearance, and the map gives the position of
    // each identity in it.
    std::vector<std::pair<UnitIdentity, std::vector<Element>>> groups;
    std::map<UnitIdentity, std::size_t> group_of;
    for (const auto& unit : all_objects_by_class(root, std::string(UNIT_CLASS))) {
        const auto identity = unit_identity(unit);
        if (!identity) {
            continue;
        }
        // The position is offered before the group exists: on a new identity it is the index that
        // the next statement fills, and on a known one emplace changes nothing and returns the
        // earlier index.
        const auto [found, inserted] = group_of.emplace(*identity, groups.size());
        if (inserted) {
            groups.emplace_back(*identity, std::vector<Element>{});
        }
        groups[found->second].second.push_back(unit);
    }
    for (const auto& [identity, versions] : groups) {
        // The base entry goes first, whatever follows. If every version in the result is closed,
        // nothing is put back and the unit is gone: with A and B in the base, a closed B and a new
        // active A leave just the new A.
        state.erase(identity);
        // Among several active versions the last one listed is taken; closed versions do not reset
        // the choice.
        std::optional<Element> last;
        for (const auto& version : versions) {
            if (!object_is_closed(version)) {
                last = version;
            }
        }
        if (!last) {
            continue;
        }
        auto surface = unit_surface_geometry(*last);
        if (!surface) {
            throw kal::ValueError(unreadable(*last));
        }
        state[identity] = UnitEntry{get_gml_id(*last), std::move(surface)};
    }
    return state;
}

// Compares each pair of units once. The entries are pointers into state, which must therefore stay
// unchanged while the function runs.
OverlapMap unit_overlap_areas(const UnitState& state) {
    std::vector<std::pair<std::string, const UnitState::value_type*>> ordered;
    ordered.reserve(state.size());
    for (const auto& entry : state) {
        ordered.emplace_back(identity_order_text(entry.first), &entry);
    }
    // Sorting by the identity text fixes which unit of a pair comes first, so the same two units
    // appear in the same order for the base and the final state. The coverage rule depends on this
    // when it matches pairs.
    std::sort(ordered.begin(), ordered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    OverlapMap overlaps;
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        for (std::size_t j = i + 1; j < ordered.size(); ++j) {
            const auto& [first_identity, first] = *ordered[i].second;
            const auto& [second_identity, second] = *ordered[j].second;
            try {
                auto common = first.surface->intersection(*second.surface);
                const double area = common.area();
                // Units that merely share a border have a common area of zero and drop out here,
                // as does an area exactly at the tolerance.
                if (area <= EGIB_UNIT_OVERLAP_TOLERANCE) {
                    continue;
                }
                overlaps.push_back(Overlap{first_identity, second_identity, area, first.gml_id,
                                           second.gml_id,
                                           std::make_shared<const Geometry>(std::move(common))});
            } catch (const kal::Error&) {
                // An overlap the geometry library cannot compute counts as absent.
                continue;
            }
        }
    }
    return overlaps;
}

// Keeps one point list per posList, unlike the ring reader that joins them. Single pos elements
// are not read, commas do not separate values, and repeated points stay. A list without a readable
// pair is left out, so positions in the result need not match the count of posList elements.
std::vector<Coords> extract_all_coords(const Element& element) {
    std::vector<Coords> all;
    for (const auto& list : gml_below(element, "posList")) {
        Coords points;
        append_pairs(values_of(list.text(), false), points);
        if (!points.empty()) {
            all.push_back(std::move(points));
        }
    }
    return all;
}

} // namespace detail

// Compares the overlaps in the final state with those already in the base and reports the growth.
// A unit with unreadable geometry in either file raises ValueError, which is not caught here.
RuleResult jednostkaEwidencyjnaFullCoverage(const kal::xml::Element& root,
                                            const std::optional<kal::xml::Element>& base_root) {
    using namespace detail;
    // Without the geometry library the result is one line saying that the check was skipped, so a
    // caller cannot take an empty list for a completed check.
    if (!kal::geom::available(MODULE_NAME)) {
        return {"[Pominieto] Brak biblioteki GEOS - nie mozna sprawdzic pokrycia jednostek"};
    }
    const auto final_overlaps = unit_overlap_areas(final_unit_state(root, base_root));
    const auto base_overlaps =
        base_root ? unit_overlap_areas(active_unit_state(*base_root)) : OverlapMap{};
    RuleResult findings;
    for (const auto& overlap : final_overlaps) {
        // Stays zero when there is no base or the pair is not listed there, so the whole overlap
        // then counts as new. That includes a base overlap within the tolerance, which was never
        // listed.
        double base_area = 0.0;
        for (const auto& base : base_overlaps) {
            // No swapped comparison is needed, because both lists order the units of a pair by the
            // same identity text.
            if (base.first == overlap.first && base.second == overlap.second) {
                base_area = base.area;
                break;
            }
        }
        // An overlap of 12 m2 that was 10 m2 in the base has grown by 2 m2. One handed over
        // unchanged has grown by zero and is not reported, however large it is.
        const double increase = overlap.area - base_area;
        if (increase <= EGIB_UNIT_OVERLAP_TOLERANCE) {
            continue;
        }
        std::string location;
        try {
            // A point on the surface lies within the overlap even when its shape is bent or in
            // several parts, where a centroid could fall outside.
            const auto point = overlap.geometry->point_on_surface();
            if (!point.is_empty()) {
                const auto coords = point.coords();
                if (!coords.empty()) {
                    // The first ordinate is printed as N and the second as E, in the order in
                    // which they were read from the file.
                    location = "; N=" + kal::py::fixed(coords.front().x, 3) +
                               ", E=" + kal::py::fixed(coords.front().y, 3);
                }
            }
        } catch (const kal::Error&) {
            // No point on the surface: the finding is given without its location.
            location.clear();
        }
        // Gives the full present area as well as the growth, so the two numbers differ when part
        // of the overlap was already in the base.
        findings.push_back("Nakladanie: " + overlap.first_gml_id + " i " + overlap.second_gml_id +
                           " (pow. " + kal::py::fixed(overlap.area, 4) + " m2; przyrost " +
                           kal::py::fixed(increase, 4) + " m2" + location + ")");
    }
    return findings;
}

} // namespace kal::conformance::predicate_library
