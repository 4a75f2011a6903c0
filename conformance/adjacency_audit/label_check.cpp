// Labels of area objects placed outside them without a leader line.

#include <map>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/geom/index.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "conformance/adjacency_audit/detail/checker_internal.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/shape_readers/shape_readers.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace sr = kal::conformance::shape_readers;

// A leader line counts when it holds a node or non-blank text.
bool has_leader_line(const kal::xml::Element& pg) {
    bool found = false;
    pg.walk([&](const kal::xml::Element& node) {
        const auto local = node.local_name_view();
        if (local != "odnosnik" && local != "Odnosnik") {
            return true;
        }
        if (!node.children().empty() || !kal::text::py_strip(node.text_or_empty()).empty()) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

// The first obiektPrzedstawiany's reference, every leading "#" removed.
std::string presented_reference(const kal::xml::Element& pg) {
    std::string ref;
    pg.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() != "obiektPrzedstawiany") {
            return true;
        }
        auto value = node.get(XLINK_HREF);
        if (!value || value->empty()) {
            value = node.get("href");
        }
        ref = value.value_or("");
        return false;
    });
    return detail::without_leading_hashes(ref);
}

// The first Etykieta decides, whatever it holds.
std::optional<kal::geom::Geometry> label_point(const kal::xml::Element& pg) {
    std::optional<kal::xml::Element> label;
    pg.walk([&](const kal::xml::Element& node) {
        if (node.local_name_view() == "Etykieta") {
            label = node;
            return false;
        }
        return true;
    });
    if (!label) {
        return std::nullopt;
    }
    std::optional<kal::xml::Element> pos;
    label->walk(
        [&](const kal::xml::Element& node) {
            if (node.is(sr::NS_GML, "pos")) {
                pos = node;
                return false;
            }
            return true;
        },
        false);
    if (!pos) {
        return std::nullopt;
    }
    const auto parts = kal::text::py_split(pos->text_or_empty());
    if (parts.size() < 2) {
        return std::nullopt;
    }
    try {
        return kal::geom::point(kal::py::py_float(parts[0]), kal::py::py_float(parts[1]));
    } catch (const kal::ValueError&) {
        // A position that is no pair of numbers gives no label point.
        return std::nullopt;
    }
}

/// `area.contains(point)`, through a prepared copy of the area, which answers
/// what the plain predicate answers; the plain predicate when the library
/// cannot prepare it, with its own failure.
bool contains_point(const kal::geom::Geometry& area, const kal::geom::Geometry& point) {
    std::optional<kal::geom::Prepared> prepared;
    try {
        prepared.emplace(area);
    } catch (const kal::Error&) {
        return area.contains(point);
    }
    try {
        return prepared->contains(point);
    } catch (const kal::Error&) {
        return area.contains(point);
    }
}

} // namespace

TopoCheckResult TopologyChecker::check_label_inside_object() {
    TopoCheckResult result{"topo_label_inside", "Etykieta wewnatrz obiektu"};
    build_shapely_objects();
    std::map<std::string, const kal::geom::Geometry*> areas;
    for (const auto& [klasa, entries] : m_objects_cache) {
        if (klasa == "PrezentacjaGraficzna") {
            continue;
        }
        for (const auto& entry : entries) {
            if (entry.geometry && is_polygonal(*entry.geometry) &&
                detail::shared_is_valid(entry.element, entry.geometry)) {
                areas[entry.gml_id] = entry.geometry.get();
            }
        }
    }
    for (const auto& pg : cached_class("PrezentacjaGraficzna")) {
        if (has_leader_line(pg.element)) {
            continue;
        }
        const std::string ref = presented_reference(pg.element);
        const auto area = ref.empty() ? areas.end() : areas.find(ref);
        if (area == areas.end()) {
            continue;
        }
        const auto point = label_point(pg.element);
        if (!point) {
            continue;
        }
        // contains() is false on the outline: a label there is outside.
        if (!contains_point(*area->second, *point)) {
            const auto c = point->coords().front();
            result.errors.push_back({"topo_label_inside", pg.gml_id,
                                     "Etykieta poza obiektem przedstawianym (brak odnosnika)",
                                     "warning", ref, Location{c.x, c.y}});
        }
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
