// The per-register build of a run: the preparation shared by every register
// and, per register, the EGiB preparations, the choice of builder and the
// finishing steps on the built objects.

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/clock.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "sketchboard/complete_output_review/complete_output_review.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/run/detail/export_run.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

// Returns a reference, hence the static empty list for a register without labels. The caller keeps
// the address in RegisterInputs, so run.label_entities_by_baza must not be changed while a
// register is being built.
const EntityList& labels_of(const ExportRun& run, const std::string& baza) {
    static const EntityList none;
    for (const auto& [key, labels] : run.label_entities_by_baza) {
        if (key == baza) {
            return labels;
        }
    }
    return none;
}

// No value means that the register has no namespace in the table; build_register_objects then
// skips it as a success, not as an error.
std::optional<GMLNamespace> register_namespace_of(const std::string& baza) {
    for (const auto& [key, member] : tables().BAZA_TO_NS) {
        if (key == baza) {
            return member;
        }
    }
    return std::nullopt;
}

// The result is always false, so a step can record its error, clean up and end the run in a single
// return statement.
bool stop_with(ExportRun& run, const std::string& message) {
    run.add_error(message);
    run.cleanup_pending_outputs();
    return false;
}

// What a register's build works on: its entities, the EGiB entities of the
// drawing, the namespace of its register objects and its labels.
struct RegisterInputs {
    // A copy of the register's export list. Preparation may replace or extend it without touching
    // the run's own list, but the entities are shared pointers, so attribute changes are seen
    // everywhere.
    EntityList base_entities;
    // Filled by prepare_egib_entities, so it stays empty for the other registers.
    EntityList egib_entities;
    // Empty when no entity from the source named a namespace for this register. An entity without
    // one of its own then makes entity_to_gml_object throw.
    std::string default_namespace;
    // Not owned. It points into the run or at the static empty list of labels_of, and must be set
    // before a builder runs, since the builders dereference it unchecked.
    const EntityList* labels = nullptr;
};

// Sets the progress span of the register and announces its build.
void report_register_start(ExportRun& run, const RegisterBuildContext& context,
                           const std::string& baza, std::size_t index, int& build_end,
                           int& base_end) {
    // The registers share the progress span from 25 to 90 in whole-number steps. With 3 registers
    // and index 1, the start is 25 + 65 / 3 = 46, the end is 25 + 130 / 3 = 68, and the build part
    // ends at 46 + 12 = 58. The lower bound of 1 on the total avoids a division by zero, and the
    // one on the build part makes it at least one step long.
    const std::size_t total = std::max<std::size_t>(1, context.registers_to_build.size());
    const int base_start = 25 + static_cast<int>(65 * index / total);
    base_end = 25 + static_cast<int>(65 * (index + 1) / total);
    build_end = base_start + std::max(1, static_cast<int>((base_end - base_start) * 0.55));
    run.report(base_start, "Budowanie bazy " + baza,
               "Baza " + std::to_string(index + 1) + " z " + std::to_string(total) +
                   ": przygotowanie relacji i wersji obiektow.");
    run.check_cancelled();
}

// Settles the EGiB split relations, building histories, clusters and
// supporting contours of the entities to build; false when the run ends.
bool prepare_egib_entities(ExportRun& run, RegisterInputs& inputs) {
    const auto& code_to_baza = kal::host::feature_code_tables::CODE_TO_BAZA();
    // The scan covers the whole drawing and not just the entities to export, so unchanged EGiB
    // objects can serve as the other side of a relation. Decorations, texts and codes missing from
    // the table are left out.
    for (const auto& ent : run.entities) {
        const auto found = code_to_baza.find(ent->gml_code);
        if (found != code_to_baza.end() && found->second == "EGIB" && !ent->is_decoration &&
            ent->entity_type != "TEXT" && ent->entity_type != "MTEXT") {
            inputs.egib_entities.push_back(ent);
        }
    }
    std::vector<std::string> split_errors;
    // Split relations are settled before the histories and clusters, which read the same entities.
    // All split errors are recorded before the run stops, so the user sees them together.
    infer_egib_split_relations(inputs.egib_entities, run.options.egib_address_assignments,
                               run.options.egib_jrg2_assignments, run.options.egib_kw_assignments,
                               &split_errors);
    if (!split_errors.empty()) {
        for (const auto& error : split_errors) {
            run.add_error(error);
        }
        run.cleanup_pending_outputs();
        return false;
    }
    try {
        // The adopted list replaces the old one before the cluster step below, which works on its
        // result.
        auto [adopted_list, adopted] =
            adopt_egib_existing_building_histories(inputs.base_entities, inputs.egib_entities);
        inputs.base_entities = std::move(adopted_list);
        // A building that took over an existing history had been counted as new, so the counters
        // are shifted. With 5 new, 2 modified and 3 adopted, the result is 2 new and 5 modified.
        // The new count is held at zero or above.
        if (adopted != 0) {
            const std::int64_t nowe = run.result.get_or("nowe", Value(std::int64_t{0})).as_int();
            run.result.set("nowe", Value(std::max<std::int64_t>(0, nowe - adopted)));
            run.result.set(
                "zmodyfikowane",
                Value(run.result.get_or("zmodyfikowane", Value(std::int64_t{0})).as_int() +
                      adopted));
        }
    } catch (const kal::ValueError& error) {
        return stop_with(run, error.what());
    }
    inputs.base_entities =
        augment_egib_building_clusters(inputs.base_entities, inputs.egib_entities);
    // Supporting contours are added only in versioned mode and only when the run has context
    // parcels; otherwise the list stays as the cluster step left it.
    if (run.options.egib_mode == "wersjonowany" && !run.spatial_context_parcels.empty()) {
        const auto contours = egib_supporting_contours_for_parcels(
            inputs.egib_entities, run.spatial_context_parcels, &inputs.base_entities);
        inputs.base_entities.insert(inputs.base_entities.end(), contours.begin(), contours.end());
    }
    return true;
}

/// The farthest a boundary point may lie from its parcel's vertex without a
/// word, unless the register already related the parcel to it (m): the
/// tolerance a boundary is split by.
constexpr double kQuietBoundaryPointOffsetM = EGIB_BOUNDARY_SPLIT_TOLERANCE_M;

// Warns of the boundary-point relations that a new or re-shaped parcel gets
// to a point more than kQuietBoundaryPointOffsetM from its nearest vertex when
// the parcel's register version did not name that point, and of re-surveyed
// points whose new version keeps the register's technical report number.
void warn_boundary_point_relations(ExportRun& run, const RegisterInputs& inputs) {
    // Maps a local identifier to its point without owning it, which is fine while
    // inputs.egib_entities holds the entities. When two points share an identifier, emplace keeps
    // the first. The method only adds warnings and changes no entity.
    std::unordered_map<std::string, const Entity*> points;
    for (const auto& ent : inputs.egib_entities) {
        // A point without an identifier cannot be referred to, and one without coordinates has no
        // distance to measure. The distance loop below takes the first coordinate of a mapped
        // point on the strength of this check.
        if (!entity_is_egib_boundary_point(*ent) || ent->gml_local_id.empty() ||
            ent->points.empty()) {
            continue;
        }
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status == "deleted") {
            continue;
        }
        points.emplace(ent->gml_local_id, ent.get());
        // The coordinates are compared exactly, so even the smallest shift counts as a new
        // position.
        if (status == "modified" && !ent->gml_original_points.empty() &&
            ent->points.front() != ent->gml_original_points.front()) {
            const std::string number = kal::py::trimmed_text(
                map_or_empty(ent->gml_attributes).get_or("numer_operatu_technicznego"));
            const std::string source = kal::py::trimmed_text(
                map_or_empty(ent->gml_original_attributes).get_or("numer_operatu_technicznego"));
            // The warning needs a report number on both sides and the two to be equal; a point
            // that was given a different number passes silently.
            if (!number.empty() && number == source) {
                run.add_warning(
                    "EGIB: punkt graniczny " + ent->gml_local_id +
                    " ma nowe współrzędne, a jego nowa wersja zachowuje numer operatu technicznego "
                    "z zasobu: " +
                    number + ". Popraw go, jeśli punkt pomierzono w tej pracy.");
            }
        }
    }
    for (const auto& parcel : inputs.base_entities) {
        const std::string status = normalize_entity_status(parcel->gml_status);
        if (!entity_is_egib_parcel(*parcel) || (status != "new" && status != "modified")) {
            continue;
        }
        // The points the register version named; a new parcel has none.
        std::unordered_set<std::string> named;
        // For a new parcel the set stays empty, so each far relation is reported. For a modified
        // parcel a relation that the register already had is not.
        if (status != "new") {
            for (const auto& href : parcel_source_point_refs(*parcel)) {
                named.insert(local_id_of_href(href));
            }
        }
        const PointList ring = open_ring_points(parcel->points);
        // Reads the references that build_egib_versioned_objects wrote to the shared parcels,
        // reduced to local identifiers so that they compare with the keys of the map and of the
        // named set.
        for (const auto& href : clean_id_list(
                 map_or_empty(parcel->gml_attributes).get_or("punkt_granicy_dzialki_refs"))) {
            const std::string local_id = local_id_of_href(href);
            const auto found = points.find(local_id);
            // A reference is passed over when its point is unknown or deleted, when the register
            // already named it, or when the parcel has no vertices. The last check also guarantees
            // that the minimum below ends as a finite number.
            if (found == points.end() || named.count(local_id) != 0 || ring.empty()) {
                continue;
            }
            const Point& at = found->second->points.front();
            // The distance is taken to the vertices and not to the edges. A point lying on a 10 m
            // edge, 3 m from one corner, counts as 3 m away and not as 0.
            double nearest = std::numeric_limits<double>::infinity();
            for (const auto& vertex : ring) {
                nearest = std::min(nearest,
                                   std::hypot(vertex.first - at.first, vertex.second - at.second));
            }
            if (nearest > kQuietBoundaryPointOffsetM) {
                run.add_warning(
                    "EGIB: działka " + egib_parcel_public_id(*parcel) +
                    " dostaje relację punktGranicyDzialki do punktu " + local_id + " odległego o " +
                    kal::py::fixed(nearest, 2) +
                    " m od jej wierzchołka; w zasobie działka nie wskazywała tego punktu.");
            }
        }
    }
}

// Builds the versioned EGiB objects; false when a relation cannot be settled.
bool build_versioned_egib(ExportRun& run, const RegisterBuildContext& context,
                          const RegisterInputs& inputs, std::vector<GMLObjectPtr>& objects) {
    // The list is created even when nothing is found, so a reader of the result can count on the
    // key being there.
    run.result.setdefault("wady_zrodla", Value::list());
    std::vector<std::string> found;
    EgibVersionedOptions options;
    options.suppressed_parcel_ids = &run.suppressed_parcel_ids;
    options.archive_modified = run.options.archive_modified;
    // The builder appends to this local list through the pointer, so both have to live until the
    // call below returns.
    options.source_defect_warnings = &found;
    try {
        objects = build_egib_versioned_objects(inputs.base_entities, inputs.egib_entities,
                                               *inputs.labels, inputs.default_namespace,
                                               context.export_timestamp, options);
    } catch (const kal::ValueError& error) {
        // A relation the builder cannot settle (a boundary point of a
        // parcel, for one) is the user's to mend: the run ends with it.
        return stop_with(run, error.what());
    }
    // Each defect goes to the result's list and to the run's warnings. This is reached only when
    // the build succeeded.
    for (const auto& text : found) {
        run.result.setdefault("wady_zrodla", Value::list()).push_back(Value(text));
        run.add_warning(text);
    }
    // Has to follow the build, because the point references it checks are written to the parcels
    // during that build.
    warn_boundary_point_relations(run, inputs);
    return true;
}

// Builds the EGiB objects of the design map variant with the contour-affected
// parcels and their boundary points as supporting objects.
void build_zurovide_egib(ExportRun& run, const RegisterBuildContext& context,
                         const RegisterInputs& inputs, std::vector<GMLObjectPtr>& objects) {
    EntityList zurovide;
    // Deleted entities are dropped up front, so this variant gives the builder nothing to make a
    // closing version from.
    for (const auto& ent : inputs.base_entities) {
        if (normalize_entity_status(ent->gml_status) != "deleted") {
            zurovide.push_back(ent);
        }
    }
    // Keyed by entity address. The options below hold only a pointer to this map, so it must
    // outlive the call to the builder.
    StatusOverrides overrides;
    if (!run.force_contour_affected_egib_parcel_keys.empty()) {
        EntityList extra = run.contour_affected_parcels;
        // The override is tied to the entity and not to the list it came from, so an affected
        // parcel that is already among the entities to build becomes supporting as well. The point
        // overrides are written afterwards and win for an equal key.
        for (const auto& parcel : run.contour_affected_parcels) {
            overrides[parcel.get()] = "supporting";
        }
        auto [points, point_overrides] =
            collect_supporting_boundary_points(run.contour_affected_parcels, inputs.egib_entities);
        extra.insert(extra.end(), points.begin(), points.end());
        for (const auto& [key, status] : point_overrides) {
            overrides[key] = status;
        }
        std::unordered_set<const Entity*> present;
        for (const auto& ent : zurovide) {
            present.insert(ent.get());
        }
        for (const auto& ent : extra) {
            // The insertion reports true only for an entity not seen before, which filters both
            // the ones already listed and repeats within the extra list. With A and B listed and
            // B, P, P extra, the outcome is A, B, P.
            if (present.insert(ent.get()).second) {
                zurovide.push_back(ent);
            }
        }
    }
    StandardObjectsOptions options;
    options.zurovide_empty_building_parcel_refs = true;
    options.status_overrides = &overrides;
    options.deleted_source_label_ids = &run.deleted_source_label_ids;
    objects = build_standard_objects(zurovide, *inputs.labels, inputs.default_namespace,
                                     context.export_timestamp, options);
}

// Builds the objects of any other register or EGiB mode with the standard builder.
void build_standard_register(ExportRun& run, const RegisterBuildContext& context,
                             const std::string& baza, RegisterInputs& inputs,
                             std::vector<GMLObjectPtr>& objects) {
    // The versioned builder refreshes these relations itself; on this path it has to happen here,
    // before the objects take over the attributes.
    if (baza == "EGIB") {
        refresh_egib_spatial_relations(inputs.base_entities, inputs.egib_entities,
                                       inputs.default_namespace, context.export_timestamp,
                                       &inputs.base_entities, false, true,
                                       &run.suppressed_parcel_ids);
    }
    StandardObjectsOptions options;
    // Both pointers lead into the shared context, so the context must stay alive until the builder
    // returns.
    if (baza == "GESUT") {
        options.existing_rzedna_by_parent = &context.existing_rzedna.by_parent;
        options.existing_rzedna_by_local_id = &context.existing_rzedna.by_identity;
    }
    // History copies need all three: the archive option, a run other than mdcp, and one of these
    // two registers. An EGiB build that comes this way gets none even with the option on.
    options.include_modified_history = run.options.archive_modified && run.tryb != "mdcp" &&
                                       (baza == "BDOT500" || baza == "GESUT");
    options.deleted_source_label_ids = &run.deleted_source_label_ids;
    objects = build_standard_objects(inputs.base_entities, *inputs.labels, inputs.default_namespace,
                                     context.export_timestamp, options);
}

// Builds the register's objects with the builder its register and mode need;
// false when the run ends.
bool build_objects(ExportRun& run, const RegisterBuildContext& context, const std::string& baza,
                   RegisterInputs& inputs, std::vector<GMLObjectPtr>& objects) {
    // Only the versioned build can end the run through its return value; the other two builders
    // have no failure result. An EGiB mode other than these two falls through to the standard
    // builder.
    if (baza == "EGIB" && run.options.egib_mode == "wersjonowany") {
        return build_versioned_egib(run, context, inputs, objects);
    }
    if (baza == "EGIB" && run.options.egib_mode == "zurovide") {
        build_zurovide_egib(run, context, inputs, objects);
    } else {
        build_standard_register(run, context, baza, inputs, objects);
    }
    return true;
}

// Rounds the coordinates, gives BDOT500 geometry its work origin and snaps
// EGiB contour nodes; false when the decimals are no integer.
bool apply_geometry_finish(ExportRun& run, const RegisterBuildContext& context,
                           const std::string& baza, const RegisterInputs& inputs,
                           std::vector<GMLObjectPtr>& objects) {
    std::optional<int> decimals;
    // A falsy setting, such as None or an empty text, leaves the decimals unset, and the precision
    // step then receives no explicit count.
    if (kal::py::truthy(run.options.coordinate_decimals)) {
        try {
            decimals = static_cast<int>(kal::py::py_int(run.options.coordinate_decimals));
        } catch (const kal::Error&) {
            return stop_with(
                run,
                "Liczba miejsc po przecinku wspolrzednych (coordinate_decimals) nie jest liczba "
                "calkowita: " +
                    kal::py::py_repr(run.options.coordinate_decimals) + ".");
        }
    }
    // Precision comes first for each register, so the origin and snapping steps below work on
    // coordinates that are already rounded.
    apply_source_vertex_precision(objects, context.source_vertex_index, decimals);
    if (baza == "BDOT500" && run.tryb != "mdcp") {
        const Value origin = work_origin(run.entities, run.options.numer_operatu_pracy,
                                         run.options.data_pomiaru_pracy);
        apply_work_origin_to_changed_geometry(objects, inputs.base_entities, origin, run.result);
    }
    if (baza == "EGIB") {
        // Snapping comes after the rounding; the other way round, rounding could move a node off
        // the registry point it had just been placed on.
        snap_egib_contour_nodes_to_registry(objects, inputs.egib_entities);
    }
    return true;
}

// Stops on utility objects whose height has no explicit height relation and
// brings back the source heights; false when the run ends.
bool settle_gesut_heights(ExportRun& run, std::vector<GMLObjectPtr>& objects) {
    // Up to eight names are kept for the message while the counter takes in all blocked objects.
    // With 12 blocked objects the export stops and the message names the first 8.
    std::vector<std::string> blocked;
    std::size_t blocked_count = 0;
    for (const auto& obj : objects) {
        // Only objects this run creates or changes are held to the rule; unchanged, supporting,
        // deleted and historical ones pass with an inline height.
        if ((obj->change_type == "new" || obj->change_type == "modified") &&
            kal::sketchboard::complete_output_review::has_unlinked_inline_gesut_height(*obj)) {
            ++blocked_count;
            if (blocked.size() < 8) {
                std::string name = obj->lokalny_id;
                // The name in the message is the first non-empty one of local identifier, gml:id
                // and feature code, with the register name as the last resort.
                for (const std::string* candidate : {&obj->gml_id, &obj->gml_code}) {
                    if (name.empty()) {
                        name = *candidate;
                    }
                }
                blocked.push_back(name.empty() ? std::string("GESUT") : name);
            }
        }
    }
    if (blocked_count > 0) {
        return stop_with(
            run, "GESUT: wartosc rzednej obiektu wymaga jawnej relacji do GES_Rzedna; eksport "
                 "zatrzymano dla: " +
                     kal::text::join(blocked, ", ") + ".");
    }
    // Runs only after the check above has passed, and replaces the whole object list with the one
    // that carries the source heights.
    try {
        objects = kal::sketchboard::schema_writer::shared::restore_source_gesut_rzedne(
            objects, run.options.source_gml_path);
    } catch (const kal::ValueError& error) {
        return stop_with(run, error.what());
    }
    return true;
}

// Checks the identifier namespace of every new object; false when one is wrong.
bool validate_new_namespaces(ExportRun& run, const std::string& baza,
                             const std::vector<GMLObjectPtr>& objects) {
    namespace ir = kal::host::identifier_realms;
    // The module is fetched when the first new object turns up, so a register without new objects
    // does not need it to be present.
    std::shared_ptr<ir::Api> realms;
    for (const auto& obj : objects) {
        if (obj->change_type != "new") {
            continue;
        }
        if (!realms) {
            realms = kal::plugin::require_module<ir::Api>(ir::MODULE_NAME);
        }
        try {
            // The first namespace that fails ends the run, and the objects after it are not looked
            // at.
            realms->validate_iip_namespace(baza, obj->przestrzen_nazw);
        } catch (const kal::ValueError& error) {
            return stop_with(run, error.what());
        }
    }
    return true;
}

} // namespace

// Fills the context that all registers share and has to succeed before build_register_objects is
// called, which only reads it. On failure the error is already recorded on the run.
bool prepare_register_build(ExportRun& run, RegisterBuildContext& context) {
    run.check_cancelled();
    try {
        context.existing_rzedna = build_existing_rzedna_context(run.entities);
    } catch (const kal::ValueError& error) {
        run.add_error(error.what());
        return false;
    }
    for (const auto& ent : run.entities) {
        if (ent->gml_przestrzen_nazw.empty()) {
            continue;
        }
        const std::string status = base_entity_status_for_export(*ent);
        const std::string baza = code_baza(ent->gml_code);
        if (!baza.empty() &&
            (status == "from_gml" || status == "modified" || status == "deleted")) {
            // The first entity met with a namespace decides the default of its register, because
            // emplace does not overwrite. Only entities that stem from the source count: a new
            // entity carrying its own namespace does not set the default for others.
            context.register_namespaces.emplace(baza, ent->gml_przestrzen_nazw);
        }
    }
    // The index only ever holds changed vertices: without any, the register's
    // own vertices need not be gathered.
    auto changed_vertices = changed_domain_vertices(run.entities);
    context.source_vertex_index = changed_vertices.empty()
                                      ? Value::map()
                                      : bound().rounding->build_source_vertex_index(
                                            source_vertex_points(run.entities), changed_vertices);
    // The time is taken once, so the versions opened or closed in this run carry the same moment
    // in all registers.
    context.export_timestamp = kal::clock::format(kal::clock::now(), "%Y-%m-%dT%H:%M:%S");
    // Keeps the order of run.bazy and leaves out registers without entities and repeats. The
    // length of this list also divides the progress span between the registers.
    for (const auto& baza : run.bazy) {
        const EntityList* list = run.find_export_list(baza);
        if (list && !list->empty() &&
            std::find(context.registers_to_build.begin(), context.registers_to_build.end(), baza) ==
                context.registers_to_build.end()) {
            context.registers_to_build.push_back(baza);
        }
    }
    return true;
}

// True with an empty object list is a normal outcome: the register has no namespace in the table,
// or nothing came out of the build. False means that the run has ended and its error is recorded.
// Both progress values are set before either exit.
bool build_register_objects(ExportRun& run, const RegisterBuildContext& context,
                            const std::string& baza, std::size_t index,
                            std::vector<GMLObjectPtr>& objects, int& build_end, int& base_end) {
    report_register_start(run, context, baza, index, build_end, base_end);
    if (!register_namespace_of(baza)) {
        return true;
    }
    RegisterInputs inputs;
    // The export list is dereferenced without a check, so the register must be one from
    // registers_to_build, where prepare_register_build admitted only those with a non-empty list.
    inputs.base_entities = *run.find_export_list(baza);
    const auto ns_found = context.register_namespaces.find(baza);
    inputs.default_namespace =
        ns_found == context.register_namespaces.end() ? "" : ns_found->second;
    inputs.labels = &labels_of(run, baza);
    // Must come before the build, since it both fills the EGiB entities and rewrites the base
    // entities that the builders receive.
    if (baza == "EGIB" && !prepare_egib_entities(run, inputs)) {
        return false;
    }
    if (!build_objects(run, context, baza, inputs, objects)) {
        return false;
    }
    // With no objects there is nothing to finish, so linking, rounding and the checks below are
    // skipped.
    if (objects.empty()) {
        return true;
    }
    // New elevation points are linked before settle_gesut_heights runs, which stops the export for
    // a height that still has no link at that time.
    if (baza == "GESUT") {
        for (const auto& warning : link_new_elevation_points(objects)) {
            run.add_warning(warning);
        }
    }
    if (!apply_geometry_finish(run, context, baza, inputs, objects)) {
        return false;
    }
    if (baza == "GESUT" && !settle_gesut_heights(run, objects)) {
        return false;
    }
    return validate_new_namespaces(run, baza, objects);
}

} // namespace kal::sketchboard::delta_publisher::detail
