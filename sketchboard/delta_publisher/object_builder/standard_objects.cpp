// The object set of a register that the versioned cadastral builder does not
// build: one label pass over the register, point parts of one object joined
// into a multipoint, history copies beside the current objects, and the
// elevation points that the utility objects link to.

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

using ParentKey = std::pair<std::string, std::string>;

// A missing key, a None value and blank text all come back as an empty string, so callers need to
// test only with empty(). Other values go through py_str first, so a numeric id 12 compares as
// "12".
std::string attr_text(const Value& attrs, std::string_view key) {
    const Value* value = map_or_empty(attrs).find(key);
    return value && !value->is_none() ? strip(kal::py::py_str(*value)) : std::string();
}

// The map is keyed by the entity's address, so an override is found only for the very Entity
// object that was registered, not for a copy of it. Callers fall back to gml_status on nullopt
// alone; an override holding empty text still counts as an override.
std::optional<std::string> override_of(const Entity& ent, const StatusOverrides* overrides) {
    if (overrides) {
        if (const auto found = overrides->find(&ent); found != overrides->end()) {
            return found->second;
        }
    }
    return std::nullopt;
}

/// Where the register's source labels stand now: parent key -> label id -> (northing, easting).
std::map<ParentKey, Value> source_label_positions(const EntityList& label_entities) {
    std::map<ParentKey, Value> positions;
    for (const auto& label : label_entities) {
        if (!label) {
            continue;
        }
        const std::string parent = attr_text(label->gml_attributes, "label_parent_local_id");
        const std::string label_id = attr_text(label->gml_attributes, "_source_label_id");
        // Without both ids the position could not be keyed, and a deleted label has no current
        // place to report.
        if (parent.empty() || label_id.empty() ||
            normalize_entity_status(label->gml_status) == "deleted") {
            continue;
        }
        // Labels without a usable point are left out here, so an object may get positions for some
        // of its labels and none for the others.
        const auto point = label_entity_point_ne(*label);
        if (!point) {
            continue;
        }
        // Labels of one parent share one slot: labels L1 and L2 of parent 17 give a single key
        // with a map of two ids. The code part is reduced with code_baza on both sides;
        // apply_presentation_entries must build its key the same way, or no position is found.
        auto [slot, inserted] =
            positions.try_emplace({code_baza(label_candidate_code(*label)), parent});
        // try_emplace leaves a default Value in a fresh slot, which has to become a map before
        // label ids can be set on it.
        if (inserted) {
            slot->second = Value::map();
        }
        slot->second.set(label_id, Value::tuple({Value(point->first), Value(point->second)}));
    }
    return positions;
}

/// The deleted label ids and current label positions handed to a modified object.
void apply_presentation_entries(GMLObject& obj, const Entity& ent,
                                const DeletedSourceLabelIds* deleted,
                                const std::map<ParentKey, Value>& positions) {
    // Objects that do not already carry this map are left alone; the function extends an existing
    // change record and does not start one.
    const auto changes = obj.get_field("source_presentation_changes");
    if (!changes || !changes->is_map()) {
        return;
    }
    // Same normalisation as the keys of source_label_positions: the base code, then the stripped
    // id without a namespace.
    const ParentKey key{code_baza(ent.gml_code), strip(ent.gml_local_id)};
    Value updated = *changes;
    bool touched = false;
    if (deleted) {
        if (const auto found = deleted->find(key);
            found != deleted->end() && !found->second.empty()) {
            ValueList ids;
            for (const auto& id : found->second) {
                ids.emplace_back(id);
            }
            updated.set("deleted_source_label_ids", Value::set(std::move(ids)));
            touched = true;
        }
    }
    if (const auto found = positions.find(key);
        found != positions.end() && !found->second.empty()) {
        updated.set("source_label_positions", found->second);
        touched = true;
    }
    // Written back only when one of the two entries was added, so an object without deleted or
    // placed labels does not get its field set again.
    if (touched) {
        obj.set_field("source_presentation_changes", std::move(updated));
    }
}

// The relation can sit in the object's fields and in its attributes, so both are handled: the
// fields get empty values, while the attribute keys are removed, the element-style name included.
// Clearing one place alone would leave the old parcel readable from the other.
void empty_building_parcel_refs(GMLObject& obj) {
    obj.set_field("dzialka_zabudowana_ref", Value(""));
    obj.set_field("dzialki_zabudowane_refs", Value::list());
    if (obj.attributes.is_map()) {
        Value attrs = obj.attributes;
        for (const char* key :
             {"dzialka_zabudowana_ref", "dzialki_zabudowane_refs", "dzialkaZabudowana"}) {
            attrs.erase(key);
        }
        obj.attributes = std::move(attrs);
    }
}

/// The entries of `by_parent` under an object's identity, also when the
/// builder hyphenated its lokalnyId: the points name the register's form.
const std::vector<RzednaKey>* parent_entries(const RzednaByParent& by_parent,
                                             const std::string& space,
                                             const std::string& local_id) {
    // The id as written is tried first, and a second lookup is made only when register_local_id
    // gives a different form. An id that was never hyphenated therefore costs one search.
    auto found = by_parent.find({space, local_id});
    if (found == by_parent.end()) {
        if (std::string own = register_local_id(local_id); own != local_id) {
            found = by_parent.find({space, std::move(own)});
        }
    }
    // The pointer leads into by_parent and holds only while that map keeps the entry; nullptr
    // means that neither form of the id was found.
    return found == by_parent.end() ? nullptr : &found->second;
}

// The namespace comes first and the local id second. The readers of these pairs, here and in
// named_elevation_points, go by position, so the order must not change.
Value pair_value(const std::string& first, const std::string& second) {
    return Value::list({Value(first), Value(second)});
}

/// Links every utility object to its elevation points; gives the identities
/// of the active points that the links need.
std::set<RzednaKey> link_elevation_points(const std::vector<GMLObjectPtr>& objects,
                                          const RzednaByParent* by_parent,
                                          const RzednaByIdentity* by_identity) {
    namespace hl = kal::host::height_links;
    std::set<RzednaKey> wanted;
    // Fetched when the first object with links turns up, so a register without linked utility
    // objects does not require the module at all.
    std::shared_ptr<const hl::Api> links;
    for (const auto& obj : objects) {
        // rfind with position 0 tests for a prefix. Elevation points share that prefix but are the
        // targets of the links, so they are skipped as sources.
        if (!obj || obj->object_type.rfind("GES_", 0) != 0 || obj->object_type == "GES_Rzedna") {
            continue;
        }
        Value attrs = map_or_empty(obj->attributes);
        std::vector<std::string> linked;
        // The ids are looked for in a fixed order: the object's field, its attributes, then the
        // register's own index by parent. The first source that gives a non-empty list wins, and
        // the lists are not merged.
        if (const auto field = obj->get_field("linked_rzedna_local_ids")) {
            linked = clean_id_list(*field);
        }
        if (linked.empty()) {
            linked = clean_id_list(attrs.get_or("linked_rzedna_local_ids", Value::list()));
        }
        if (linked.empty()) {
            if (by_parent) {
                if (const auto* entries =
                        parent_entries(*by_parent, obj->przestrzen_nazw, obj->lokalny_id);
                    entries != nullptr && !entries->empty()) {
                    // The index knows the namespace of each point, which a bare id list would
                    // lose. Storing the pairs here also makes them the references read further
                    // down, in place of the guess that a point shares the object's namespace.
                    Value identities = Value::list();
                    for (const auto& [space, local] : *entries) {
                        identities.push_back(pair_value(space, local));
                    }
                    attrs.set("_linked_rzedna_identities", std::move(identities));
                    obj->attributes = attrs;
                }
            }
            // This reads the same index entries as above but yields bare local ids without
            // repeats, so a point listed twice is linked once.
            for (const auto& id : existing_rzedna_ids_for_device(*obj, by_parent)) {
                append_unique_ids(linked, Value(id));
            }
        }
        if (linked.empty()) {
            continue;
        }
        // The same list goes to the field and to the attributes, so a reader of either place sees
        // the same links.
        const Value ids = text_values(linked);
        obj->set_field("linked_rzedna_local_ids", ids);
        attrs.set("linked_rzedna_local_ids", ids);
        obj->attributes = attrs;

        // Stored identities take precedence. Without them each id is assumed to be in the object's
        // own namespace: ids 5 and 6 on an object of namespace A become the pairs (A, 5) and (A,
        // 6).
        Value refs = attrs.get_or("_linked_rzedna_identities");
        if (!kal::py::truthy(refs)) {
            refs = Value::list();
            for (const auto& id : linked) {
                refs.push_back(pair_value(obj->przestrzen_nazw, id));
            }
        }
        if (!links) {
            links = kal::plugin::require_module<hl::Api>(hl::MODULE_NAME);
        }
        // The module may answer with a sequence or a set, and both are walked below. Any other
        // result means that this object asks for no points, though the ids stored above remain on
        // it.
        const Value identities = links->normalize_identity_refs(obj->przestrzen_nazw, refs);
        if (!identities.is_sequence() && !identities.is_set()) {
            continue;
        }
        // Keeps a pair only if the identity index knows it. Malformed items are passed over, and
        // without an index nothing is wanted, so the caller is never asked for a point it cannot
        // look up.
        const auto take = [&](const Value& item) {
            if (!item.is_sequence() || item.size() != 2) {
                return;
            }
            const auto text = [](const Value& v) {
                return v.is_none() ? std::string() : kal::py::py_str(v);
            };
            RzednaKey key{text(item.at(0)), text(item.at(1))};
            if (by_identity && by_identity->count(key) != 0) {
                wanted.insert(std::move(key));
            }
        };
        if (identities.is_set()) {
            for (const auto& item : identities.as_set()) {
                take(item);
            }
        } else {
            for (const auto& item : identities.elements()) {
                take(item);
            }
        }
    }
    return wanted;
}

/// A new elevation point and a conduit's vertex this close are one place (metres).
constexpr double kElevationVertexTolerance = 0.001;

/// The elevation point identities an object names: its stored identities,
/// else its linked lokalnyIds in its own namespace.
std::vector<RzednaKey> named_elevation_points(const GMLObject& obj) {
    std::vector<RzednaKey> named;
    const Value identities = map_or_empty(obj.attributes).get_or("_linked_rzedna_identities");
    // A non-empty stored sequence settles the matter: the id list is not consulted after it, even
    // if none of its items is a proper pair and the result is empty.
    if (kal::py::truthy(identities) && identities.is_sequence()) {
        for (const auto& item : identities.elements()) {
            if (item.is_sequence() && item.size() == 2) {
                named.emplace_back(kal::py::text_or_empty(item.at(0)),
                                   kal::py::text_or_empty(item.at(1)));
            }
        }
        return named;
    }
    // The field is preferred and the attribute is read only when the field is missing or empty,
    // the same order as in link_elevation_points.
    Value ids = obj.get_field("linked_rzedna_local_ids").value_or(Value());
    if (!kal::py::truthy(ids)) {
        ids = map_or_empty(obj.attributes).get_or("linked_rzedna_local_ids", Value::list());
    }
    for (const auto& id : clean_id_list(ids)) {
        named.emplace_back(obj.przestrzen_nazw, id);
    }
    return named;
}

// The distance is measured in the plane and the limit itself still matches. A vertex 0.0006 off on
// both axes lies about 0.00085 away and counts; one 0.0008 off on both lies about 0.00113 away and
// does not. An object without coordinates has no match.
bool has_vertex_at(const GMLObject& obj, const kal::host::register_features::Coordinate& where) {
    for (const auto& vertex : obj.coordinates) {
        if (std::hypot(vertex.first - where.first, vertex.second - where.second) <=
            kElevationVertexTolerance) {
            return true;
        }
    }
    return false;
}

} // namespace

// Works in two passes. The first collects the identities that objects already name and the
// conduits that may take a link; the second looks at each new point nobody names and links it when
// exactly one such conduit has a vertex there. With none or several the choice is left to the user
// through a warning. The conduits are changed in place, through the shared pointers, and the list
// keeps its length.
std::vector<std::string> link_new_elevation_points(std::vector<GMLObjectPtr>& objects) {
    std::set<RzednaKey> named;
    std::vector<GMLObjectPtr> conduits;
    for (const auto& obj : objects) {
        if (!obj || obj->object_type == "GES_Rzedna") {
            continue;
        }
        // Names are gathered from objects of every change type, so a point named by an unchanged
        // object is neither linked again nor warned about.
        for (auto& key : named_elevation_points(*obj)) {
            named.insert(std::move(key));
        }
        // Only conduits written in a new version can take up a new relation. A new point lying on
        // an unchanged conduit therefore finds no candidate and ends in the warning.
        if (obj->is_a("GES_Przewod") &&
            (obj->change_type == "new" || obj->change_type == "modified")) {
            conduits.push_back(obj);
        }
    }
    std::vector<std::string> warnings;
    for (const auto& point : objects) {
        // The test for empty coordinates must stay in this condition, because the vertex search
        // and the warning both read the first coordinate.
        if (!point || point->object_type != "GES_Rzedna" || point->change_type != "new" ||
            point->coordinates.empty() ||
            named.count({point->przestrzen_nazw, point->lokalny_id}) != 0) {
            continue;
        }
        std::vector<GMLObjectPtr> at;
        // A conduit is counted once however many of its vertices match, so a line that starts and
        // ends at the point is still a single candidate.
        for (const auto& conduit : conduits) {
            if (has_vertex_at(*conduit, point->coordinates.front())) {
                at.push_back(conduit);
            }
        }
        // Coordinates are stored as northing, easting; the warning prints the easting first.
        const auto& [north, east] = point->coordinates.front();
        // Two conduits meeting at the point make the relation ambiguous, so neither is picked and
        // the warning gives their number.
        if (at.size() != 1) {
            warnings.push_back(
                "GESUT: nowa rzędna lokalnyId=" + point->lokalny_id + " w punkcie (" +
                kal::py::fixed(east, 2) + ", " + kal::py::fixed(north, 2) +
                ") nie jest wskazana relacją rzednaObiektu żadnego obiektu: " +
                (at.empty() ? std::string("nie leży w wierzchołku nowego ani zmienionego przewodu")
                            : std::string("leży w wierzchołku ") + std::to_string(at.size()) +
                                  " nowych lub zmienionych przewodów") +
                "; powiąż ją z obiektem, którego wysokość podaje.");
            continue;
        }
        GMLObject& conduit = *at.front();
        std::vector<std::string> ids;
        if (const auto field = conduit.get_field("linked_rzedna_local_ids")) {
            ids = clean_id_list(*field);
        }
        append_unique_ids(ids, Value(point->lokalny_id));
        Value attrs = map_or_empty(conduit.attributes);
        const Value listed = text_values(ids);
        conduit.set_field("linked_rzedna_local_ids", listed);
        attrs.set("linked_rzedna_local_ids", listed);
        // Where an identity list exists, named_elevation_points reads it and ignores the local
        // ids, so the new point has to be added there too or it would look unnamed. Without such a
        // list the ids alone serve and none is started.
        if (Value identities = attrs.get_or("_linked_rzedna_identities");
            kal::py::truthy(identities) && identities.is_sequence()) {
            Value extended = Value::list();
            for (const auto& item : identities.elements()) {
                extended.push_back(item);
            }
            extended.push_back(pair_value(point->przestrzen_nazw, point->lokalny_id));
            attrs.set("_linked_rzedna_identities", std::move(extended));
        }
        conduit.attributes = std::move(attrs);
        // Marks the point as named, so that a later entry with the same identity is skipped
        // instead of being linked or reported a second time.
        named.insert({point->przestrzen_nazw, point->lokalny_id});
    }
    return warnings;
}

// Gives the key under which point parts of one object fall together, or nothing for an entity that
// must stay in a group of its own: one without a local id, of another drawing type, or whose
// feature code is not written as a point.
std::optional<PointGroupKey> point_duplicate_group_key(const Entity& ent) {
    const std::string local_id = strip(ent.gml_local_id);
    if (local_id.empty() || (ent.entity_type != "POINT" && ent.entity_type != "CIRCLE" &&
                             ent.entity_type != "INSERT")) {
        return std::nullopt;
    }
    namespace fct = kal::host::feature_code_tables;
    const auto& geometry = fct::CODE_TO_GEOMETRY();
    const auto found = geometry.find(ent.gml_code);
    // A code missing from the table is taken as a point. For codes that allow several geometries
    // the entity's own geometry decides, if it states one.
    std::string kind = found == geometry.end() ? "point" : found->second;
    if (fct::MULTI_GEOMETRY_CODES().count(ent.gml_code) != 0 && !ent.gml_geometry.empty()) {
        kind = ent.gml_geometry;
    }
    if (kind != "point") {
        return std::nullopt;
    }
    const std::string own_status = normalize_entity_status(ent.gml_status);
    // Current parts share the word "current" in place of their version id, so two from_gml parts
    // with versions v1 and v2 get one key. Two deleted parts with those versions keep separate
    // keys and become separate history objects. The status is part of the key as well, so a
    // modified part does not join a from_gml one.
    const bool current =
        own_status == "from_gml" || own_status == "modified" || own_status == "new";
    return PointGroupKey{ent.gml_code, strip(ent.gml_przestrzen_nazw), local_id,
                         current ? std::string("current") : strip(ent.gml_version_id), own_status};
}

// Groups stand in the order of their first member, which keeps the export in register order. Null
// entities are dropped, so each group holds at least one valid entity; build_standard_objects
// relies on that when it dereferences the front.
std::vector<EntityList> group_standard_export_entities(const EntityList& entities) {
    std::vector<EntityList> groups;
    // Holds positions in the list rather than pointers to groups, since push_back may move the
    // groups in memory.
    std::map<PointGroupKey, std::size_t> opened;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        auto key = point_duplicate_group_key(*ent);
        if (!key) {
            groups.push_back({ent});
            continue;
        }
        // The size before the insertion is the index the new group will get. For parts A1, B, A2
        // the key of A opens index 0 and B takes 1; A2 then finds 0 and joins A1.
        const auto [slot, inserted] = opened.try_emplace(std::move(*key), groups.size());
        if (inserted) {
            groups.push_back({ent});
        } else {
            groups[slot->second].push_back(ent);
        }
    }
    return groups;
}

// Takes the first point of each entity and turns x, y into northing, easting. Entities without
// points are skipped, so the result may be shorter than the group, or empty.
kal::host::register_features::CoordinateList group_point_coords_ne(const EntityList& group,
                                                                   bool use_original) {
    kal::host::register_features::CoordinateList coords;
    std::set<std::pair<double, double>> seen;
    for (const auto& ent : group) {
        const PointList* points = use_original ? &ent->gml_original_points : &ent->points;
        // An entity that has no original geometry stands at its current points, so a history copy
        // does not lose that part.
        if (points->empty()) {
            points = &ent->points;
        }
        if (points->empty()) {
            continue;
        }
        const auto [x, y] = points->front();
        // Rounding serves the comparison alone: parts at x 10.0000001 and 10.0000002 with equal y
        // count as one place, and the first one is kept with its unrounded values.
        if (seen.emplace(kal::py::py_round(y, 6), kal::py::py_round(x, 6)).second) {
            coords.emplace_back(y, x);
        }
    }
    return coords;
}

// Changes the object in place and returns the same pointer, so a caller may ignore the result. A
// null object, a group of one and a group whose parts share one place are returned as they came:
// three parts on the same spot stay a single point.
GMLObjectPtr apply_multipoint_group_geometry(const GMLObjectPtr& gml_obj, const EntityList& group,
                                             bool use_original) {
    if (!gml_obj || group.size() < 2) {
        return gml_obj;
    }
    auto coords = group_point_coords_ne(group, use_original);
    if (coords.size() < 2) {
        return gml_obj;
    }
    // The geometry type becomes POLYGON although the parts are points; the wrapper name, set both
    // as a field and as an attribute, is what marks the object as a multipoint. All three have to
    // be set together with the coordinates.
    gml_obj->geometry_type = GeometryType::POLYGON;
    gml_obj->set_field("gml_geom_wrapper", Value("MultiPoint"));
    gml_obj->coordinates = std::move(coords);
    Value attrs = map_or_empty(gml_obj->attributes);
    attrs.set("gml_geom_wrapper", Value("MultiPoint"));
    gml_obj->attributes = std::move(attrs);
    return gml_obj;
}

// Undoes the hyphenation of an id only when it can be proved: 36 characters less four hyphens
// leave 32, and hyphenating those again must give the written text exactly. An id with hyphens in
// other places, or one met while the schema writer's helpers are not set, comes back as written.
std::string register_local_id(const std::string& written) {
    const auto& names = bound().schema_writer;
    if (written.size() != 36 || !names.UUID_HEX32_RE || !names.to_dashed_uuid) {
        return written;
    }
    std::string own = written;
    own.erase(std::remove(own.begin(), own.end(), '-'), own.end());
    // The pattern is tested first, so to_dashed_uuid is called only with text of the expected
    // shape.
    return names.UUID_HEX32_RE->match(own) && names.to_dashed_uuid(own) == written ? own : written;
}

// Returns the local ids without their namespaces, in index order and without repeats. An object
// without an id, or a missing or empty index, gives an empty list.
std::vector<std::string> existing_rzedna_ids_for_device(const GMLObject& gml_obj,
                                                        const RzednaByParent* existing_by_parent) {
    std::vector<std::string> ids;
    const std::string local_id = strip(gml_obj.lokalny_id);
    if (local_id.empty() || !existing_by_parent || existing_by_parent->empty()) {
        return ids;
    }
    if (const auto* entries =
            parent_entries(*existing_by_parent, gml_obj.przestrzen_nazw, local_id)) {
        for (const auto& entry : *entries) {
            append_unique_ids(ids, Value(entry.second));
        }
    }
    return ids;
}

// The result follows the order of the groups, with a history copy directly before the current
// object it belongs to, and the supporting elevation points at the end. Wherever a status is
// needed in this function, an override goes before the entity's own.
std::vector<GMLObjectPtr> build_standard_objects(const EntityList& entities,
                                                 const EntityList& label_entities,
                                                 const std::string& default_przestrzen,
                                                 const std::string& export_timestamp,
                                                 const StandardObjectsOptions& options) {
    const StatusOverrides* overrides = options.status_overrides;
    // 1. Where the source labels stand now.
    const auto positions = source_label_positions(label_entities);
    // 2. One label pass over the register.
    std::vector<LabelMatchItem> items;
    for (const auto& ent : entities) {
        if (!ent) {
            continue;
        }
        const auto status_override = override_of(*ent, overrides);
        // Deleted entities do not take part in the label matching, so they cannot take a label
        // away from a current object.
        if (normalize_entity_status(status_override ? *status_override : ent->gml_status) !=
            "deleted") {
            items.push_back({ent, std::nullopt, std::nullopt});
        }
    }
    const EntityList relinked = relink_split_original_labels(entities, label_entities, overrides);
    // Labels are assigned once for the whole register. The conversions below get the outcome by
    // entity and do no matching of their own.
    const LabelAssignment labels = preassign_current_label_entities(items, relinked);

    // 3.-13. The objects of each group.
    std::vector<GMLObjectPtr> objects;
    // The history copy takes the original points of the group, so it shows the place before the
    // edit. close_object is true for a deleted object and false for the earlier version of a
    // modified one. If no history object can be built, nothing is added.
    const auto append_history = [&](const EntityPtr& ent, const EntityList& group,
                                    bool close_object) {
        if (auto history =
                build_historical_object(ent, default_przestrzen, export_timestamp, close_object)) {
            history->change_type = "historical";
            apply_multipoint_group_geometry(history, group, true);
            objects.push_back(std::move(history));
        }
    };
    for (const auto& group : group_standard_export_entities(entities)) {
        // The first entity speaks for the group: status, label and attributes come from it, and
        // the other parts contribute their coordinates.
        const EntityPtr& ent = group.front();
        const auto status_override = override_of(*ent, overrides);
        const std::string status =
            normalize_entity_status(status_override ? *status_override : ent->gml_status);
        if (status == "deleted") {
            // The mark is put on the register's entity itself, and before append_history, because
            // the history object is built from that entity.
            if (looks_like_split_closed_original(*ent, entities)) {
                Value attrs = ent->gml_attributes.is_map() ? ent->gml_attributes : Value::map();
                attrs.set("_split_closed_original", Value(true));
                ent->gml_attributes = std::move(attrs);
            }
            append_history(ent, group, true);
            // A deleted object has no current version, so the group ends with its history copy.
            continue;
        }
        if (status == "modified" && options.include_modified_history) {
            append_history(ent, group, false);
        }
        EntityToGmlOptions conversion;
        conversion.status_override = status_override;
        // Labels are keyed by the entity's address. An entity without an assigned label leaves the
        // option unset, and the flag below keeps the conversion from searching for one.
        if (const auto label = labels.find(ent.get()); label != labels.end()) {
            conversion.matched_label_entity = label->second;
        }
        conversion.skip_label_auto_match = true;
        EntityList no_labels;
        auto obj =
            entity_to_gml_object(ent, no_labels, default_przestrzen, export_timestamp, conversion);
        if (!obj) {
            continue;
        }
        // These steps change the finished object and so come after the conversion, which creates
        // the fields and coordinates they extend or replace.
        apply_presentation_entries(*obj, *ent, options.deleted_source_label_ids, positions);
        apply_multipoint_group_geometry(obj, group, false);
        if (options.zurovide_empty_building_parcel_refs && obj->object_type == "EGB_Budynek") {
            empty_building_parcel_refs(*obj);
        }
        objects.push_back(std::move(obj));
    }

    // 14. Elevation points of the utility objects; 16. the supporting ones.
    const auto wanted = link_elevation_points(objects, options.existing_rzedna_by_parent,
                                              options.existing_rzedna_by_local_id);
    // Points that are already among the objects, whatever their change type, must not be added
    // again as supporting ones.
    std::set<RzednaKey> exported;
    for (const auto& obj : objects) {
        if (obj && obj->object_type == "GES_Rzedna") {
            exported.insert({obj->przestrzen_nazw, obj->lokalny_id});
        }
    }
    // The set is ordered, so the supporting points are appended by namespace and then local id,
    // independent of the order of the objects that link to them.
    for (const auto& key : wanted) {
        if (exported.count(key) != 0 || !options.existing_rzedna_by_local_id) {
            continue;
        }
        const auto found = options.existing_rzedna_by_local_id->find(key);
        if (found == options.existing_rzedna_by_local_id->end() || !found->second) {
            continue;
        }
        EntityToGmlOptions conversion;
        // Overrides the point's own status: it is exported because a link needs it, not because it
        // was edited.
        conversion.status_override = "supporting";
        conversion.skip_label_auto_match = true;
        EntityList no_labels;
        if (auto obj = entity_to_gml_object(found->second, no_labels, default_przestrzen,
                                            export_timestamp, conversion)) {
            // Records the identity the built object really has, which can differ from the
            // looked-up key. A later key that equals it is then skipped.
            exported.insert({obj->przestrzen_nazw, obj->lokalny_id});
            objects.push_back(std::move(obj));
        }
    }
    return objects;
}

} // namespace kal::sketchboard::delta_publisher::detail
