// The poles of an overhead axis laid out without its register object: the
// pole entities of the scene that belong to the axis's moment of the
// register history, dated by the version data stored in their attributes.

#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/historical_validity.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

/// An entity shaped like a register object for the history service.
struct VersionModel {
    // Shared because the history service takes the same record as a candidate. Its address stays
    // the same when the model is moved, so it can also serve as a lookup key.
    GMLObjectPtr record;
    std::string status;
    // Null for the axis, whose model is built only for its dates; for a pole it leads back from
    // the record to the drawing entity.
    EntityPtr entity;

    bool closed() const { return closed_version(*record); }
};

// Argument order is priority order. Every text is built before the call, so a later one costs its
// lookup even when the first wins; an empty string comes back when none has content.
std::string first_non_empty(std::initializer_list<std::string> texts) {
    for (const std::string& text : texts) {
        if (!text.empty()) {
            return text;
        }
    }
    return {};
}

/// The version record of a drawing entity (its code, attributes and version dates, the dates of
/// "_cad_source_version_context" first), its "status" and `holder`.
VersionModel version_model(const DxfEntity& entity, EntityPtr holder) {
    // Static, because `attrs` and `ctx` are references that fall back to this map when the real
    // value is absent or not a map.
    static const kal::Value empty = kal::Value::map();
    const kal::Value& attrs = entity.gml_attributes.is_map() ? entity.gml_attributes : empty;
    const kal::Value* stored = attrs.find("_cad_source_version_context");
    const kal::Value& ctx = stored != nullptr && stored->is_map() ? *stored : empty;
    auto record = std::make_shared<GMLObject>();
    record->gml_code = entity.gml_code;
    record->object_type = "";
    record->attributes = attrs;
    // The stored context wins, then the snake-case attribute, then the camel-case one. With no
    // context and only "startWersjaObiekt" = "2020-01-01", that last text becomes the start date.
    record->start_wersja_obiekt = first_non_empty({map_entry_text(ctx, "start_wersja_obiekt"),
                                                   map_entry_text(attrs, "start_wersja_obiekt"),
                                                   map_entry_text(attrs, "startWersjaObiekt")});
    record->wersja_id = entity.gml_version_id;
    record->start_obiekt = entity.gml_start_obiekt;
    record->koniec_wersja_obiekt = first_non_empty({map_entry_text(ctx, "koniec_wersja_obiekt"),
                                                    map_entry_text(attrs, "koniec_wersja_obiekt"),
                                                    map_entry_text(attrs, "koniecWersjaObiekt")});
    // The entity's own field comes first here, unlike the version dates above, where the stored
    // context leads.
    record->koniec_obiekt =
        first_non_empty({entity.gml_koniec_obiekt, map_entry_text(ctx, "koniec_obiekt"),
                         map_entry_text(attrs, "koniec_obiekt")});
    return {std::move(record), map_entry_text(attrs, "status"), std::move(holder)};
}

} // namespace

// A value that is not a map reads like a map without the key, so callers need no check of their
// own.
std::string map_entry_text(const kal::Value& map, const char* key) {
    const kal::Value* value = map.is_map() ? map.find(key) : nullptr;
    return value == nullptr ? std::string() : kal::py::text_or_empty(*value);
}

EntityList overhead_scene_poles(const GmlFileImporter& importer, const DxfEntity& axis) {
    const VersionModel own = version_model(axis, nullptr);
    std::vector<VersionModel> models;
    for (const EntityPtr& entity : importer._overhead_context_entities) {
        if (entity && entity->gml_code == "SUPP" && !entity->is_decoration) {
            VersionModel model = version_model(*entity, entity);
            // Dropped before the two branches below, so neither the history service nor the
            // open-version filter sees a pole with this status.
            if (model.status != "p") {
                models.push_back(std::move(model));
            }
        }
    }
    EntityList chosen;
    // A closed axis needs the poles of its own period, which the history service picks. An open
    // axis simply takes the poles whose version is open too.
    if (own.closed()) {
        std::vector<GMLObjectPtr> candidates;
        // The service answers with records; this map turns each back into its entity. Every model
        // has its own freshly made record, so the keys do not collide.
        std::unordered_map<const GMLObject*, EntityPtr> entity_of;
        for (const VersionModel& model : models) {
            candidates.push_back(model.record);
            entity_of.emplace(model.record.get(), model.entity);
        }
        const auto code_for = [](const GMLObject& candidate) { return candidate.gml_code; };
        static const CodeSet poles{"SUPP"};
        for (const GMLObjectPtr& record :
             importer._historical_edge_objects(*own.record, poles, &candidates, code_for).first) {
            // `at` throws std::out_of_range if the service returns a record that was not among the
            // candidates. Poles keep the order of the service here, and scene order in the other
            // branch.
            chosen.push_back(entity_of.at(record.get()));
        }
    } else {
        for (const VersionModel& model : models) {
            if (!model.closed()) {
                chosen.push_back(model.entity);
            }
        }
    }
    return chosen;
}

} // namespace kal::sketchboard::feature_bridge::detail
