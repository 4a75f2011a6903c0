// The relations the EGiB versioned set refreshes before it converts, as far
// as it needs them until the identifier prediction and the spatial relation
// refresh are built: the boundary-point references of a parcel, predicted as
// the conversion itself names the points, and building relations left as
// they are.

#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Turns a timestamp into a form that may stand in a gml:id, since an XML ID cannot hold a colon:
// "2024-01-01T10:00:00" becomes "2024-01-01T10-00-00". The text is taken by value, so the caller's
// string keeps its colons.
std::string dashed(std::string text) {
    for (char& ch : text) {
        if (ch == ':') {
            ch = '-';
        }
    }
    return text;
}

// An override wins over the status stored on the point, and either one is normalised before it is
// compared. Overrides are looked up by the entity's address, so a copy of a point would not find
// its override.
std::string effective_status(const Entity& point, const StatusOverrides& overrides) {
    const auto it = overrides.find(&point);
    return normalize_entity_status(it != overrides.end() ? it->second : point.gml_status);
}

/// The gml:id the conversion gives the point in this export.
std::string predict_point_gml_id(Entity& point, const std::string& default_przestrzen,
                                 const std::string& export_timestamp, const std::string& status) {
    // The point's own namespace comes first; the default fills in just for a point without one.
    const std::string przestrzen =
        !point.gml_przestrzen_nazw.empty() ? point.gml_przestrzen_nazw : default_przestrzen;
    // A new point without an identifier gets one here, and it is written back to the entity.
    // Without that, a second prediction for the same point, say from a neighbouring parcel, would
    // draw another UUID and the references would disagree.
    if (status == "new" && point.gml_local_id.empty()) {
        point.gml_local_id = kal::hash::uuid4_text();
    }
    // An empty result means that the identity is incomplete; the caller turns it into an error
    // that names the parcel.
    if (przestrzen.empty() || point.gml_local_id.empty()) {
        return "";
    }
    // A new or modified point gets a new version, so its id carries the export time, whatever
    // version it had: namespace "PL.TEST.EGIB", identifier "p1" and export time
    // "2024-05-01T08:00:00" give "PL.TEST.EGIB_p1_2024-05-01T08-00-00".
    if (status == "new" || status == "modified") {
        return przestrzen + "_" + point.gml_local_id + "_" + dashed(export_timestamp);
    }
    // The snapshot in the current attributes is preferred; the original attributes are the
    // fallback.
    const Value snapshot = map_or_empty(point.gml_attributes).get_or(bound().SOURCE_FEATURE_XML_ATTR);
    const Value source = kal::py::truthy(snapshot)
                             ? snapshot
                             : map_or_empty(point.gml_original_attributes).get_or(bound().SOURCE_FEATURE_XML_ATTR);
    if (kal::py::truthy(source)) {
        const auto reading = read_source_snapshot(source, false);
        // A point that is neither new nor modified keeps the id of its source feature as written
        // there, as rebuilding it from parts could give a different text.
        if (reading->parsed && !reading->root_gml_id.empty()) {
            return reading->root_gml_id;
        }
    }
    // Without a usable snapshot the id is built from parts. A point with status "from_gml" or
    // without a version takes the export time; one with another status and a version of its own
    // keeps that version.
    const std::string version = status == "from_gml" || point.gml_version_id.empty() ? export_timestamp
                                                                                     : point.gml_version_id;
    return przestrzen + "_" + point.gml_local_id + "_" + dashed(version);
}

// Reads the original attributes first and turns to the current ones just when those give no usable
// href, so the two sets are never mixed in one result.
std::vector<std::string> source_hrefs(const Entity& parcel) {
    for (const Value* attrs : {&parcel.gml_original_attributes, &parcel.gml_attributes}) {
        const Value& map = map_or_empty(*attrs);
        Value value = map.get_or("punkt_granicy_dzialki_refs");
        if (value.is_none() || (value.is_str() && value.as_str().empty())) {
            value = map.get_or("punktGranicyDzialki");
        }
        std::vector<std::string> hrefs;
        // A single reference may be held as a plain string; wrapping it in a list lets the loop
        // below handle both forms.
        if (value.is_str()) {
            value = Value::list({value});
        }
        if (value.is_list()) {
            for (const auto& item : value.elements()) {
                if (item.is_none()) {
                    continue;
                }
                const std::string text = kal::py::py_str(item);
                // Blank items are dropped, but the others keep their text unstripped, so that an
                // href can be written back exactly as it was read.
                if (!strip(text).empty()) {
                    hrefs.push_back(text);
                }
            }
        }
        if (!hrefs.empty()) {
            return hrefs;
        }
    }
    return {};
}

std::string three_decimals(double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.3f", value);
    return buffer;
}

} // namespace

// Works in two ways. A "supporting" parcel keeps its source hrefs, and just those to points that
// get a new version are rewritten; for another status each vertex is matched to a point by
// distance. Doubtful cases throw rather than guess, and a point without an identifier may get one
// on the way.
Value match_boundary_point_hrefs_for_entity(const Entity& ent, const EntityList& candidate_points,
                                            const std::string& default_przestrzen,
                                            const std::string& export_timestamp,
                                            const StatusOverrides& point_status_by_id,
                                            std::vector<std::string>* source_defect_warnings) {
    const auto rings = parcel_boundary_rings(ent);
    bool any_vertex = false;
    for (const auto& ring : rings) {
        any_vertex = any_vertex || !ring.empty();
    }
    // A parcel without vertices has nothing to match and gives an empty list, whatever its status
    // and source references.
    if (!any_vertex) {
        return Value::list();
    }
    const std::string label = egib_parcel_public_id(ent);
    ValueList result;
    if (normalize_entity_status(ent.gml_status) == "supporting") {
        const auto hrefs = source_hrefs(ent);
        for (const auto& href : hrefs) {
            // An href that names no version stays right when the point gets a new one, so it needs
            // no lookup.
            if (is_version_free_urn_href(Value(href))) {
                result.emplace_back(href);
                continue;
            }
            const std::string local_id = extract_local_id_from_href(Value(href));
            std::vector<EntityPtr> matching;
            std::vector<EntityPtr> active;
            for (const auto& point : candidate_points) {
                // The test for an empty identifier keeps an unreadable href from matching the
                // points that have no identifier yet.
                if (point && strip(point->gml_local_id) == local_id && !local_id.empty()) {
                    matching.push_back(point);
                    // Deleted points count as matching but not as active. An href whose point is
                    // deleted therefore fails below instead of being kept as if the point were
                    // unknown.
                    if (effective_status(*point, point_status_by_id) != "deleted") {
                        active.push_back(point);
                    }
                }
            }
            // The point is not among the candidates, so there is nothing here to replace the
            // reference with.
            if (matching.empty()) {
                result.emplace_back(href);
                continue;
            }
            // Exactly one version may be active: none means that the parcel would refer to a
            // deleted point, two or more leave open which one is meant.
            if (active.size() != 1) {
                throw kal::ValueError("EGIB: nie mozna jednoznacznie odtworzyc aktywnej wersji punktu " +
                                      (local_id.empty() ? href : local_id) + " dla dzialki " + label + ".");
            }
            const std::string status = effective_status(*active.front(), point_status_by_id);
            if (status != "modified" && status != "new") {
                result.emplace_back(href);
                continue;
            }
            const std::string predicted = predict_point_gml_id(*active.front(), default_przestrzen, export_timestamp, status);
            if (predicted.empty()) {
                throw kal::ValueError("EGIB: brak kompletnej tozsamosci aktywnego punktu " + local_id +
                                      " dla dzialki " + label + ".");
            }
            result.emplace_back("#" + predicted);
        }
        // Each href above gives one result or throws, so fewer than three results means that the
        // source itself held fewer than three. A parcel without source references is not reported
        // here.
        if (!hrefs.empty() && result.size() < 3) {
            const std::string message = "Dzialka " + label + " nie byla edytowana, ale w pliku z zasobu ma tylko " +
                                        std::to_string(result.size()) +
                                        " relacje punktGranicyDzialki (wymagane 3). Wyeksportowano ja bez zmian, "
                                        "razem z tym bledem z zasobu - zglos go do PODGiK.";
            // The defect comes from the source, so a caller that collects warnings can go on with
            // the export; for one that passes null it is an error.
            if (!source_defect_warnings) {
                throw kal::ValueError("EGIB: " + message);
            }
            source_defect_warnings->push_back(message);
        }
        return Value::list(std::move(result));
    }
    // Shared by all rings, so a point serves one vertex at most. A position met twice, such as a
    // repeated closing vertex, would find its point already taken.
    std::unordered_set<const Entity*> used;
    for (const auto& ring : rings) {
        for (const auto& [x, y] : ring) {
            std::vector<std::pair<double, EntityPtr>> candidates;
            for (const auto& point : candidate_points) {
                if (!point || used.count(point.get()) != 0 || point->points.empty() ||
                    effective_status(*point, point_status_by_id) == "deleted") {
                    continue;
                }
                const auto& [px, py] = point->points.front();
                const double distance = std::hypot(x - px, y - py);
                // The outer limit, in the units of the coordinates, with the limit itself
                // included.
                if (distance <= 0.25) {
                    candidates.emplace_back(distance, point);
                }
            }
            std::vector<EntityPtr> pool;
            for (const auto& [distance, point] : candidates) {
                // Points that practically coincide with the vertex take precedence: with distances
                // 0.0004 and 0.12 the pool holds the first alone, and the match is clear.
                if (distance <= 0.001) {
                    pool.push_back(point);
                }
            }
            // With no coinciding point, all those within the outer limit compete. The nearest is
            // not picked: distances 0.05 and 0.20 give a pool of two and the error below.
            if (pool.empty()) {
                for (const auto& candidate : candidates) {
                    pool.push_back(candidate.second);
                }
            }
            if (pool.size() != 1) {
                throw kal::ValueError(std::string("EGIB: ") +
                                      (pool.empty() ? "brak punktu" : "wiele punktow w tolerancji") +
                                      " dla wierzcholka (" + three_decimals(x) + ", " + three_decimals(y) +
                                      ") dzialki " + label + "; relacja nie zostala odgadnieta.");
            }
            const std::string predicted = predict_point_gml_id(
                *pool.front(), default_przestrzen, export_timestamp, effective_status(*pool.front(), point_status_by_id));
            if (predicted.empty()) {
                throw kal::ValueError("EGIB: brak kompletnej tozsamosci punktu granicznego dla dzialki " + label + ".");
            }
            // References are added in the order of the vertices, ring after ring, so the result
            // follows the outline.
            used.insert(pool.front().get());
            result.emplace_back("#" + predicted);
        }
    }
    return Value::list(std::move(result));
}

void refresh_egib_building_relations_least(const EntityList& /*entities*/, const EntityList& /*all_entities*/,
                                           const std::string& /*default_przestrzen*/,
                                           const std::string& /*export_timestamp*/,
                                           const RuntimeIdSet* /*suppressed_parcel_ids*/) {
    // Building-to-parcel relations keep what the entities hold until the
    // spatial relation refresh is built.
}

} // namespace kal::sketchboard::delta_publisher::detail
