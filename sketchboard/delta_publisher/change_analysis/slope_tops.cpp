// The direction of slope tops: the two stored top ends follow the ticks the
// user sees, and top ends that are no vertex of the outline are reported.
// The slope-tick module's names are looked up at every call.

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

namespace eh = kal::host::embankment_hatching;

constexpr const char* START_KEY = "poczatek_gory_skarpy";
constexpr const char* END_KEY = "koniec_gory_skarpy";

[[noreturn]] void missing_name(const char* name) {
    kal::plugin::missing_name(name, eh::MODULE_NAME);
}

std::shared_ptr<eh::Api> hatching_module() {
    // A missing module is the registry's import error, naming the module.
    return kal::plugin::Registry::instance().require<eh::Api>(eh::MODULE_NAME);
}

/// Rules 1 to 4 of both operations: a non-decoration slope of a directed
/// code, new or modified, with an attribute map.
bool is_directed_slope(const Entity& ent, std::string& status) {
    // A refusal here leaves status untouched, so callers may read it only after a true result.
    if (ent.is_decoration || !tables().SKARPA_CODES_WITH_DIRECTED_TOP.contains(ent.gml_code)) {
        return false;
    }
    status = normalize_entity_status(ent.gml_status);
    return (status == "new" || status == "modified") && ent.gml_attributes.is_map();
}

std::string fixed2(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", value);
    return buffer;
}

} // namespace

// Swapping start and end asks for the top arc in the opposite direction; the callers compare the
// two answers. The module is looked up without being required, so its absence gives an empty arc
// instead of an exception.
PointList directed_boundary_arc_xy(const PointList& points, const Point& start, const Point& end) {
    try {
        const auto module = kal::plugin::Registry::instance().find<eh::Api>(eh::MODULE_NAME);
        if (!module || !module->split_polygon_into_directed_top_bottom) {
            return {};
        }
        return module->split_polygon_into_directed_top_bottom(points, start, end).first;
    } catch (const std::exception&) {
        // The slope-tick module cannot say: empty, as the header promises.
        return {};
    }
}

// The mean squared distance of the ticks from the arc, lower being better: distances 1 and 3 give
// (1 + 9) / 2 = 5. An arc without a segment scores infinity and can never beat a usable one.
double score_tick_origins_against_arc(const PointList& tick_origins, const PointList& arc) {
    if (arc.size() < 2 || tick_origins.empty()) {
        return std::numeric_limits<double>::infinity();
    }
    double total = 0.0;
    for (const auto& origin : tick_origins) {
        total += point_to_path_distance_sq(origin, arc, false);
    }
    return total / static_cast<double>(tick_origins.size());
}

// Each tick votes for the arc it is nearer to, and the swapped arc needs at least three votes and
// twice those of the forward arc. Six against three passes; five against three does not, nor does
// two against none.
bool ticks_clearly_on_swapped_arc(const PointList& tick_origins, const PointList& forward_arc,
                                  const PointList& swapped_arc) {
    if (forward_arc.size() < 2 || swapped_arc.size() < 2) {
        return false;
    }
    std::size_t swapped_clear = 0;
    std::size_t forward_clear = 0;
    for (const auto& origin : tick_origins) {
        // The roots are taken so that the 0.01 margin is a length in drawing units. Ticks whose
        // two distances differ by no more than that, as near the shared ends, do not vote.
        const double df = std::sqrt(point_to_path_distance_sq(origin, forward_arc, false));
        const double ds = std::sqrt(point_to_path_distance_sq(origin, swapped_arc, false));
        if (ds + 0.01 < df) {
            ++swapped_clear;
        } else if (df + 0.01 < ds) {
            ++forward_clear;
        }
    }
    return swapped_clear >= 3 && swapped_clear >= 2 * forward_clear;
}

// True only if the stored top is no longer the register's and both ends lie on the outline. Lying
// on an edge is enough; being a vertex is not required here.
bool modified_skarpa_top_was_redefined(const Entity& ent, const PointList& ring, const Point& pgs,
                                       const Point& kgs) {
    const auto module = hatching_module();
    // Names of the module can be unset one by one, so each is tested before use and reported by
    // name.
    if (!module->SKARPA_TOP_VERTEX_TOL) {
        missing_name("SKARPA_TOP_VERTEX_TOL");
    }
    if (!module->skarpa_top_is_source_data) {
        missing_name("skarpa_top_is_source_data");
    }
    const double tolerance = *module->SKARPA_TOP_VERTEX_TOL;
    if (module->skarpa_top_is_source_data(ent.gml_original_attributes, pgs, kgs)) {
        return false;
    }
    const double limit = tolerance * tolerance;
    for (const Point* end : {&pgs, &kgs}) {
        // The ring is opened, so it is passed as closed to include the edge back to its first
        // vertex. Both sides are squared. The negated form refuses a NaN as well.
        if (!(point_to_path_distance_sq(*end, ring, true) <= limit)) {
            return false;
        }
    }
    return true;
}

// A new slope is turned when the mean distance favours the swapped arc. A modified one must also
// have a redefined top and a clear vote of its ticks, so that data from the register is not turned
// on thin evidence. The list is const, but the entities behind its pointers are changed.
void ensure_skarpa_top_attrs_from_decorations(const EntityList& entities) {
    // Tick origins by parent, in list order, gathered once.
    std::unordered_map<const Entity*, PointList> ticks;
    for (const auto& ent : entities) {
        if (!ent || !ent->is_decoration ||
            (ent->entity_type != "LINE" && ent->entity_type != "LWPOLYLINE") ||
            ent->points.size() < 2) {
            continue;
        }
        // A decoration whose parent is gone is ignored. The raw pointer only identifies the parent
        // in the map and is not followed.
        if (const auto parent = ent->decoration_of.lock()) {
            // The first point of a tick counts as its origin, the end expected on the top arc.
            ticks[parent.get()].push_back(ent->points.front());
        }
    }
    for (const auto& ent : entities) {
        std::string status;
        if (!ent || !is_directed_slope(*ent, status)) {
            continue;
        }
        const auto pgs = normalize_xy_point(ent->gml_attributes.get_or(START_KEY));
        const auto kgs = normalize_xy_point(ent->gml_attributes.get_or(END_KEY));
        if (!pgs || !kgs) {
            continue;
        }
        const PointList ring = open_ring_points(ent->points);
        if (ring.size() < 3) {
            continue;
        }
        const bool modified = status == "modified";
        if (modified && !modified_skarpa_top_was_redefined(*ent, ring, *pgs, *kgs)) {
            continue;
        }
        const auto found = ticks.find(ent.get());
        // Fewer than three ticks are too little to judge a direction by.
        if (found == ticks.end() || found->second.size() < 3) {
            continue;
        }
        const PointList& origins = found->second;
        const PointList forward = directed_boundary_arc_xy(ring, *pgs, *kgs);
        const PointList swapped = directed_boundary_arc_xy(ring, *kgs, *pgs);
        const double forward_score = score_tick_origins_against_arc(origins, forward);
        const double swapped_score = score_tick_origins_against_arc(origins, swapped);
        if (modified && !ticks_clearly_on_swapped_arc(origins, forward, swapped)) {
            continue;
        }
        // The margin keeps ties as they are, and two infinite scores also change nothing. Scores
        // of 4.0 forward and 0.01 swapped exchange the ends; on a second run the scores have
        // changed places, so the ends are not turned back.
        if (swapped_score + 0.0001 < forward_score) {
            // Both ends were read into local points above, so overwriting the first key does not
            // lose the value needed for the second.
            ent->gml_attributes.set(START_KEY,
                                    Value::tuple({Value(kgs->first), Value(kgs->second)}));
            ent->gml_attributes.set(END_KEY, Value::tuple({Value(pgs->first), Value(pgs->second)}));
        }
    }
}

// Only reports and changes no entity. Unlike directed_boundary_arc_xy it requires the module, and
// a missing name throws before the first entity is looked at, even for an empty list.
std::vector<std::string> skarpa_top_vertex_warnings(const EntityList& entities) {
    const auto module = hatching_module();
    if (!module->skarpa_top_off_vertex) {
        missing_name("skarpa_top_off_vertex");
    }
    if (!module->source_off_vertex_top_keys) {
        missing_name("source_off_vertex_top_keys");
    }
    std::vector<std::string> warnings;
    for (const auto& ent : entities) {
        std::string status;
        if (!ent || !is_directed_slope(*ent, status)) {
            continue;
        }
        const auto findings = module->skarpa_top_off_vertex(open_ring_points(ent->points),
                                                            ent->gml_attributes.get_or(START_KEY),
                                                            ent->gml_attributes.get_or(END_KEY));
        // Keys of top ends that were off the vertices in the register's own data too; these
        // findings get the milder text below.
        const auto register_keys = module->source_off_vertex_top_keys(
            ent->gml_original_attributes, open_ring_points(ent->gml_original_points),
            ent->gml_attributes);
        const std::string& code = ent->gml_code;
        for (const auto& finding : findings) {
            // Points are stored easting first, while the message gives the northing as X: a point
            // (20.5, 10.25) is printed as X=10.25 Y=20.50.
            const std::string end_text =
                "BDOT500: skarpa " + code + " - koniec gory X=" + fixed2(finding.point.second) +
                " Y=" + fixed2(finding.point.first) + " nie jest wierzcholkiem obrysu";
            if (register_keys.contains(finding.key)) {
                warnings.push_back(
                    end_text + ", tak samo w zasobie (nie byl zmieniany) - przekazany bez zmian.");
            } else {
                warnings.push_back(
                    end_text + " (" + fixed2(finding.distance) + " m od wierzcholka X=" +
                    fixed2(finding.vertex.second) + " Y=" + fixed2(finding.vertex.first) +
                    "). PODGiK odrzuca taki obiekt (brak okreslenia gory skarpy) - dociagnij gore "
                    "skarpy do pikiety (Regeneruj ticki skarpy).");
            }
        }
    }
    return warnings;
}

} // namespace kal::sketchboard::delta_publisher::detail
