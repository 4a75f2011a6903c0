// A new building that repeats the idBudynku of a register building changed
// in the same export takes over that building's history, but only when it
// carries a confirmation naming the existing lokalnyId; without one the
// export stops instead of changing the identity of a register object.

#include <string>
#include <unordered_map>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

/// The key under which the host stores the confirmed lokalnyId.
constexpr const char* CONFIRMED_EXISTING_BUILDING_ATTR = "_confirmed_existing_building_local_id";

/// A modified register building with a lokalnyId, a wersjaId and an idBudynku.
/// A lokalnyId of blanks counts as none: no confirmation can name it.
bool is_existing_building(const Entity& ent) {
    // Requiring an identifier here keeps empty keys out of the map that
    // adopt_egib_existing_building_histories builds.
    return entity_object_type(ent) == "EGB_Budynek" &&
           normalize_entity_status(ent.gml_status) == "modified" && !ent.gml_local_id.empty() &&
           !strip(ent.gml_local_id).empty() && !ent.gml_version_id.empty() &&
           !egib_building_identifier(ent).empty();
}

// An empty map counts as none, so the caller can fall through to its next choice. The result
// refers to the argument or to the static null, so the argument must outlive it.
const Value& non_empty_map_or_null(const Value& value) {
    static const Value none;
    return value.is_map() && !value.empty() ? value : none;
}

} // namespace

// Copies the new building and lays the register building's identity and history over it. The drawn
// points stay those of `ent`; only the copy is written to.
EntityPtr clone_building_as_existing_modification(const Entity& ent, const Entity& source) {
    EntityPtr copy = ent.clone();
    // The recorded original attributes come first, then the current ones, then an empty map, so
    // that the merge below has a map to write into.
    Value source_attrs = non_empty_map_or_null(source.gml_original_attributes);
    if (source_attrs.is_none()) {
        source_attrs = non_empty_map_or_null(source.gml_attributes);
    }
    if (source_attrs.is_none()) {
        source_attrs = Value::map();
    }
    Value merged = source_attrs;
    for (const auto& [key, value] : map_or_empty(copy->gml_attributes).as_map()) {
        // A null or empty value in the new building does not wipe out a register value: "5" in the
        // source and "" in `ent` leaves "5".
        if (!kal::py::is_null_or_empty_text(value)) {
            merged.set(key, value);
        }
    }
    // In the adoption below both buildings share one identifier, so either call gives the same
    // text; the order matters only for other pairs.
    if (kal::py::trimmed_text(merged.get_or("id_budynku")).empty()) {
        std::string identifier = egib_building_identifier(ent);
        if (identifier.empty()) {
            identifier = egib_building_identifier(source);
        }
        if (!identifier.empty()) {
            merged.set("id_budynku", Value(std::move(identifier)));
        }
    }
    copy->gml_status = "modified";
    // Each identity field is replaced only when the source has one; otherwise the clone keeps its
    // own.
    if (!source.gml_local_id.empty()) {
        copy->gml_local_id = source.gml_local_id;
    }
    if (!source.gml_version_id.empty()) {
        copy->gml_version_id = source.gml_version_id;
    }
    if (!source.gml_przestrzen_nazw.empty()) {
        copy->gml_przestrzen_nazw = source.gml_przestrzen_nazw;
    }
    // Without a recorded start the source's wersjaId stands in for it. Sources chosen by
    // is_existing_building have a wersjaId.
    if (!source.gml_start_obiekt.empty()) {
        copy->gml_start_obiekt = source.gml_start_obiekt;
    } else if (!source.gml_version_id.empty()) {
        copy->gml_start_obiekt = source.gml_version_id;
    }
    // A source without recorded original points gives its current ones as the state before the
    // change.
    copy->gml_original_points =
        !source.gml_original_points.empty() ? source.gml_original_points : source.points;
    copy->gml_original_attributes = std::move(source_attrs);
    copy->gml_attributes = std::move(merged);
    copy->visible = true;
    return copy;
}

// Returns the list in its old order and length, with the adopting buildings replaced by copies,
// and the number replaced. Null and unaffected entries pass through as they are.
std::pair<EntityList, std::int64_t>
adopt_egib_existing_building_histories(const EntityList& export_entities,
                                       const EntityList& all_entities) {
    if (export_entities.empty() || all_entities.empty()) {
        return {export_entities, 0};
    }
    // The map points into `all_entities`, which must stay unchanged while it is used. When two
    // register buildings share an identifier, emplace keeps the first in list order.
    std::unordered_map<std::string, const EntityPtr*> existing;
    for (const auto& ent : all_entities) {
        if (ent && is_existing_building(*ent)) {
            existing.emplace(egib_building_identifier(*ent), &ent);
        }
    }
    if (existing.empty()) {
        return {export_entities, 0};
    }
    EntityList result;
    result.reserve(export_entities.size());
    std::int64_t adopted = 0;
    for (const auto& ent : export_entities) {
        if (!ent || normalize_entity_status(ent->gml_status) != "new" ||
            entity_object_type(*ent) != "EGB_Budynek") {
            result.push_back(ent);
            continue;
        }
        const std::string identifier = egib_building_identifier(*ent);
        // A building without an identifier matches nothing and stays new.
        const auto found = identifier.empty() ? existing.end() : existing.find(identifier);
        if (found == existing.end() || found->second->get() == ent.get()) {
            result.push_back(ent);
            continue;
        }
        const Entity& source = **found->second;
        // Both sides are trimmed, so surrounding blanks do not matter. The existing lokalnyId is
        // never blank here, so an empty confirmation cannot match it.
        const std::string confirmation = kal::py::trimmed_text(
            map_or_empty(ent->gml_attributes).get_or(CONFIRMED_EXISTING_BUILDING_ATTR));
        const std::string existing_local_id = strip(source.gml_local_id);
        if (confirmation != existing_local_id) {
            // One unconfirmed match abandons the whole call, and the copies made so far are
            // dropped with the result list.
            throw kal::ValueError(
                "EGIB: nowy budynek ma idBudynku zgodne z istniejacym obiektem (" + identifier +
                "), ale brak jawnego potwierdzenia przejecia historii lokalnyId " +
                existing_local_id +
                ". Eksport zatrzymano zamiast automatycznie zmieniac tozsamosc i historie "
                "budynku.");
        }
        result.push_back(clone_building_as_existing_modification(*ent, source));
        ++adopted;
    }
    return {std::move(result), adopted};
}

} // namespace kal::sketchboard::delta_publisher::detail
