// The ticks of slope presentations against the slope's outline and top edge.
// A defect the base file already had (same ticks, same outline) is marked
// as inherited rather than reported as the surveyor's own.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"

namespace kal::conformance::adjacency_audit {

namespace {

namespace pl = kal::conformance::predicate_library::detail;

/// Ticks may reach this far beyond the outline (m).
constexpr double TICK_OUTLINE_MARGIN = 0.05;
/// Outlines differing by this much area or less (m²) are the same.
constexpr double OUTLINE_SAME_AREA = 0.0001;

using TickKeys = std::set<SegmentKey>;

// Reduces each tick to a key made from its two ends and puts the keys in a set, so the order of
// ticks, repeats and points between the ends do not affect a comparison. Ticks must not be empty,
// which pg_tick_lines ensures.
TickKeys tick_keys(const std::vector<TickLine>& ticks) {
    TickKeys keys;
    for (const auto& tick : ticks) {
        keys.insert(segment_key(tick.front(), tick.back()));
    }
    return keys;
}

// Accepts a single polygon only: a multipolygon, or no geometry at all, gives false.
bool is_polygon(const std::shared_ptr<const kal::geom::Geometry>& g) {
    return g && g->type_id() == kal::geom::GeometryType::Polygon;
}

std::vector<kal::geom::Coord> coords_of(const TickLine& tick) {
    std::vector<kal::geom::Coord> out;
    out.reserve(tick.size());
    for (const auto& [x, y] : tick) {
        out.push_back({x, y});
    }
    return out;
}

} // namespace

// Works in two passes. The first gathers slope presentations and indexes the other open objects by
// gml:id; the second resolves the references, since a presentation may stand before its object in
// the file. The result is keyed by lokalnyId, which the audited file's slopes are later looked up
// by.
std::map<std::string, BaseSlope> TopologyChecker::base_skarpa_presentations() const {
    std::map<std::string, BaseSlope> slopes;
    if (!m_base_root) {
        return slopes;
    }
    std::vector<kal::xml::Element> presentations;
    std::map<std::string, kal::xml::Element> index;
    RootFeatureObjects features(*m_base_root);
    while (auto feature = features.next()) {
        // Closed objects enter neither list, so a presentation of a closed slope finds no partner
        // below and gives no base state.
        if (object_is_closed(*feature)) {
            continue;
        }
        if (local_name(feature->tag()) == "PrezentacjaGraficzna") {
            if (is_skarpa_presentation_code(pg_code(*feature))) {
                presentations.push_back(*feature);
            }
            continue;
        }
        const std::string id = pl::get_gml_id(*feature);
        if (!id.empty()) {
            index.insert_or_assign(id, *feature);
        }
    }
    const auto base_ns = pl::build_ns(*m_base_root);
    for (const auto& pg : presentations) {
        const auto presented = index.find(pg_presented_href(pg));
        if (presented == index.end()) {
            continue;
        }
        const std::string lid = descendant_text(presented->second, {"lokalnyId"});
        if (lid.empty()) {
            continue;
        }
        auto geometry = extract_shapely_geom(presented->second, base_ns);
        // If several presentations show the same slope, the last one read replaces the earlier
        // ones. The outline is null when the object is not a single polygon; its ticks can still
        // be compared then, but the outline can never count as unchanged.
        slopes.insert_or_assign(lid,
                                BaseSlope{tick_keys(pg_tick_lines(pg)),
                                          is_polygon(geometry) ? std::move(geometry) : nullptr});
    }
    return slopes;
}

TopoCheckResult TopologyChecker::check_skarpa_presentation_ticks() {
    TopoCheckResult result{"topo_skarpa_kreski", "Skarpa: kreski prezentacji"};
    build_shapely_objects();
    // The object index and the base file's slopes are made at the first
    // slope presentation: a file without one pays for neither.
    std::optional<std::map<std::string, const CachedObject*>> index;
    std::map<std::string, BaseSlope> base_slopes;

    for (const auto& pg : cached_class("PrezentacjaGraficzna")) {
        const std::string code = pg_code(pg.element);
        if (!is_skarpa_presentation_code(code)) {
            continue;
        }
        if (!index) {
            index.emplace();
            for (const auto& [klasa, entries] : m_objects_cache) {
                for (const auto& entry : entries) {
                    if (!entry.gml_id.empty() &&
                        local_name(entry.element.tag()) != "PrezentacjaGraficzna") {
                        // The index holds pointers into the object cache, so the cache must not be
                        // rebuilt while this check runs. A repeated gml:id leaves the last entry
                        // in place.
                        index->insert_or_assign(entry.gml_id, &entry);
                    }
                }
            }
            base_slopes = base_skarpa_presentations();
        }
        const auto& objects = *index;
        const auto ticks = pg_tick_lines(pg.element);
        const auto presented = objects.find(pg_presented_href(pg.element));
        if (ticks.empty() || presented == objects.end()) {
            continue;
        }
        const auto& slope = *presented->second;
        if (!is_polygon(slope.geometry) || slope.geometry->is_empty()) {
            continue;
        }
        const auto& outline = *slope.geometry;
        const std::string lid = descendant_text(slope.element, {"lokalnyId"});
        // An object without lokalnyId is treated as unknown to the base file, so its defects are
        // reported in full.
        const auto base = lid.empty() ? base_slopes.end() : base_slopes.find(lid);
        const bool ticks_from_base =
            base != base_slopes.end() && base->second.ticks == tick_keys(ticks);
        // The tests run from left to right, which keeps the base entry from being read when none
        // was found and the outline from being used when it is null. The symmetric difference is
        // the area that lies in just one of the two outlines, so it also grows when a shape is
        // moved without changing size.
        const bool base_unchanged =
            ticks_from_base && base->second.outline &&
            base->second.outline->sym_difference(outline).area() <= OUTLINE_SAME_AREA;
        const std::string suffix =
            base_unchanged ? std::string(" ") + BASE_STATE_MARKER : std::string();

        // The outline is widened once for all ticks: a tick reaching 0.03 m beyond it passes, one
        // reaching 0.10 m does not.
        const auto grown = outline.buffer(TICK_OUTLINE_MARGIN);
        std::size_t outside = 0;
        const TickLine* first_outside = nullptr;
        for (const auto& tick : ticks) {
            // The whole tick line must lie within the widened outline, so one that leaves it
            // between two inner ends counts as outside too.
            if (!grown.contains(kal::geom::line_string(coords_of(tick)))) {
                ++outside;
                if (first_outside == nullptr) {
                    first_outside = &tick;
                }
            }
        }
        if (outside > 0) {
            std::string message = "Kreski skarpy " + code +
                                  " poza obrysem obiektu: " + std::to_string(outside) + " z " +
                                  std::to_string(ticks.size());
            // The hint is added when the ticks match the base file but the outline does not, or
            // when the base had no usable outline. Ticks that differ from the base get the plain
            // message.
            if (ticks_from_base && !base_unchanged) {
                message += " - kreski z pliku bazowego, a obrys skarpy zmieniony; prezentacja "
                           "potrzebuje sam obrys "
                           "albo nowe kreski";
            }
            const auto& a = first_outside->front();
            const auto& b = first_outside->back();
            // One finding covers all outlying ticks of the presentation. It is placed midway
            // between the ends of the first one, so ends (0, 0) and (2, 4) give (1, 2). An
            // inherited defect is lowered to a warning.
            result.errors.push_back({"topo_skarpa_kreski", pg.gml_id, message + suffix,
                                     base_unchanged ? "warning" : "error", "",
                                     Location{(a.first + b.first) / 2, (a.second + b.second) / 2}});
            // Ticks outside the outline say little about which edge they belong to, so the side is
            // not tested for this presentation.
            continue;
        }
        const auto start = point_child(slope.element, "poczatekGorySkarpy");
        const auto end = point_child(slope.element, "koniecGorySkarpy");
        // Both ends of the top edge are needed to split the outline, so a slope with just one of
        // them is not tested.
        if (!start || !end) {
            continue;
        }
        // "forward" and the empty answer both pass, so an undecided split produces no finding.
        if (ticks_top_side(outline, *start, *end, ticks) == "reverse") {
            result.errors.push_back(
                {"topo_skarpa_kreski", pg.gml_id,
                 "Gora skarpy " + code +
                     " (poczatekGorySkarpy -> koniecGorySkarpy) lezy po przeciwnej stronie niz "
                     "kreski prezentacji - po imporcie kreski stana przy drugiej krawedzi" +
                     suffix,
                 "warning", "", *start});
        }
    }
    return result;
}

} // namespace kal::conformance::adjacency_audit
