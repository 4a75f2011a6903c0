// The GML-to-drawing import: the choice between the planning-zone road and
// the register road, and the register road as a row of phases (reading,
// history filter, conversion with provenance stamping, labels, relations and
// warnings, summary, the 2015-model preview).  Every phase works on the
// importer's own fields, so one importer runs one import at a time.

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/register_features/register_features.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/detail/bindings.hpp"
#include "sketchboard/feature_bridge/detail/historical_validity.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/detail/source_tagging.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

namespace rf = kal::host::register_features;
namespace dl = kal::sketchboard::drawing_loader;
using kal::host::sheet_items::DxfEntity;
using kal::plugin::missing_name;
using kal::plugin::require_function;
using kal::plugin::require_module;

// rfind with start position 0 can match only at the beginning, so the rest of the text is not
// searched.
bool starts_with(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

/// The map the entity holds, for the steps that write into it as it is.
kal::ValueMap& held_attributes(DxfEntity& entity) { return entity.gml_attributes.mutable_map(); }

/// The local id, or the gml:id when the object has none.
std::string local_or_gml_id(const rf::GMLObject& obj) {
    // Labels refer to their parent by this id and stamp_converted writes the same one on entities,
    // so both must go through here to keep matching.
    return obj.lokalny_id.empty() ? obj.gml_id : obj.lokalny_id;
}

/// "i/n" of a progress message.
std::string position_text(std::size_t i, std::size_t n) {
    return std::to_string(i) + "/" + std::to_string(n);
}

/// One run of import_gml.
class ImportRun {
public:
    // Path and callback are kept as references, so a run may not outlive the import_gml call that
    // makes it; the store is shared and kept alive.
    ImportRun(GmlFileImporter& importer, const std::string& path,
              std::shared_ptr<const ImportSourceStore> store, const ProgressCallback& progress)
        : m_importer(importer), m_path(path), m_store(std::move(store)), m_progress(progress) {}

    void report(int percent, const std::string& stage) const {
        if (m_progress) {
            m_progress(percent, stage);
        }
    }

    // The order of the phases matters. Reading fills m_working, palettes and tagging; the filter
    // sets the groups, the totals and the importer's object lists; conversion fills m_entities and
    // the labels are appended to it; the relations need both kinds of entity; the summary counts
    // the result, and the preview adds to that summary.
    void reset_working_fields();
    bool is_planning_file() const;
    EntityList import_planning();
    void read_register_file();
    void filter_history();
    void convert_objects();
    void generate_labels();
    void resolve_relations();
    void build_summary();
    void preview_model_2015();
    EntityList finish();

private:
    void stamp_converted(DxfEntity& entity, const rf::GMLObject& obj, const std::string& status);
    void stamp_label(DxfEntity& label, const rf::GMLObject& obj, const std::string& status);
    void tag(DxfEntity& entity, const rf::GMLObject& obj) const;

    GmlFileImporter& m_importer;
    const std::string& m_path;
    std::shared_ptr<const ImportSourceStore> m_store;
    const ProgressCallback& m_progress;

    RegisterPalettes m_palettes;
    // Optional because it needs the store and is made only while a register file is read; tag()
    // must not run before that.
    std::optional<detail::SourceTagging> m_tagging;
    // The objects of this import, narrowed by filter_history and then walked in the same order by
    // conversion and labels.
    std::vector<GMLObjectPtr> m_working;
    kal::Value m_groups;
    // Divisor of the progress percentages, never zero.
    std::size_t m_total = 1;
    EntityList m_entities;
};

void ImportRun::reset_working_fields() {
    report(-1, "Odczyt pliku GML…");
    m_importer._hidden_gesut_rzedna_labels = 0;
    m_importer.reset_presentation_diagnostics();
    // Both edge caches and the context object hold data of the previous file. Left in place, they
    // would turn symbols by edges that are not in this one.
    m_importer._edge_segments_cache.reset();
    m_importer._historical_edge_caches.clear();
    m_importer._edge_context_object.reset();
    // What the previous file left must not pass for this file's, whether
    // this import fails early or takes the planning road.
    m_importer.last_import_summary = kal::Value::map();
    m_importer.last_import_errors = {};
    m_importer.last_source_program.clear();
    m_importer.last_source_version.clear();
    m_importer.imported_epsg = 0;
    m_importer.unsupported_schema.clear();
    m_importer.model_2015_entities = {};
    m_importer.model_2015_report.reset();
}

bool ImportRun::is_planning_file() const {
    namespace zpr = kal::host::zoning_plan_reader;
    // The reader is demanded before the store is looked at, so its absence shows on any import.
    // With a store the answer is always no, and the file takes the register road.
    const auto reader = require_module<zpr::Api>(zpr::MODULE_NAME);
    require_function(reader->is_mpzp_gml, "MPZPRegisterReader", zpr::MODULE_NAME);
    return !m_store && reader->is_mpzp_gml(m_path);
}

// The phases of the register road do not run here, so the summary and the error list stay as
// reset_working_fields left them unless the planning service fills them.
EntityList ImportRun::import_planning() {
    report(-1, "Wczytywanie danych planistycznych GML…");
    EntityList entities = m_importer._import_mpzp(m_path);
    report(100, "GML wczytany");
    return entities;
}

void ImportRun::read_register_file() {
    // drawing_loader is linked into this deliverable: nothing is looked up
    // on a module search path, nor loaded from a folder found at run time.
    namespace rp = kal::host::register_palettes;
    // Required parts are checked before the file is opened, so a missing one does not surface
    // halfway through an import.
    require_module<rf::Module>(rf::MODULE_NAME)->require("GeometryType");
    const auto palettes = require_module<rp::Api>(rp::MODULE_NAME);
    const std::pair<const kal::Value*, const char*> tables[] = {
        {&palettes->GESUT_COLORS, "GESUT_COLORS"},
        {&palettes->BDOT500_COLORS, "BDOT500_COLORS"},
        {&palettes->EGIB_COLORS, "EGIB_COLORS"},
        {&palettes->LINE_WIDTHS_MM, "LINE_WIDTHS_MM"},
    };
    // A table that is None is reported under its own name, not met later as a colour or width that
    // cannot be found.
    for (const auto& [table, name] : tables) {
        if (table->is_none()) {
            missing_name(name, rp::MODULE_NAME);
        }
    }
    m_palettes = {palettes->GESUT_COLORS, palettes->BDOT500_COLORS, palettes->EGIB_COLORS,
                  palettes->LINE_WIDTHS_MM};

    dl::RORIZUImporter reader;
    std::vector<GMLObjectPtr> source = reader.import_file(m_path, m_store);
    // Taken over right after reading, ahead of the later steps that use the reader's results.
    m_importer.unsupported_schema = reader.unsupported_schema;
    report(15, "Przygotowanie obiektów GML…");
    m_importer.source_store = m_store;
    // The full source list is stored first, because the next line may move it away.
    m_importer._source_gml_objects = source;
    // When the reader supplies a separate list for presentation, all later phases work on that
    // one; _source_gml_objects still holds what was read.
    m_working = reader.presentation_objects ? *reader.presentation_objects : std::move(source);
    m_tagging.emplace(m_store);

    m_importer.last_import_errors = reader.errors;
    m_importer.last_source_program = reader.source_program;
    m_importer.last_source_version = reader.source_version;
    const auto& stamps = *detail::bindings().intake_stamps;
    // Both steps see the whole list, before filter_history can take superseded versions out of it.
    stamps.resolve_operat_acceptance_dates(m_working);
    stamps.resolve_egib_operat_display(m_working);
    m_importer.imported_epsg = reader.epsg_code;
}

void ImportRun::filter_history() {
    // Left out are exactly the superseded versions: an end of version
    // without an end of object.
    std::vector<GMLObjectPtr> current;
    current.reserve(m_working.size());
    for (const GMLObjectPtr& obj : m_working) {
        // An object closed for good has an end of object and stays in; stamp_converted later marks
        // its entities as deleted. With only an end of version it is superseded and left out of
        // this list.
        if (!obj->koniec_obiekt.empty() || obj->koniec_wersja_obiekt.empty()) {
            current.push_back(obj);
        }
    }
    if (!m_importer.include_historical) {
        // A copy and not a move, since current is handed to the importer further down.
        m_working = current;
    }
    // The pool for edges of the past. With history on it includes superseded versions, which
    // _historical_edge_objects then sorts out by date.
    m_importer._edge_all_gml_objects = m_working;

    m_groups = kal::Value::map({{"EGIB", kal::Value(0)},
                                {"BDOT", kal::Value(0)},
                                {"GESUT", kal::Value(0)},
                                {"OS", kal::Value(0)}});
    std::int64_t egib = 0;
    std::int64_t bdot = 0;
    std::int64_t gesut = 0;
    std::int64_t os = 0;
    for (const GMLObjectPtr& obj : m_working) {
        // Counted by class prefix over the working list, so superseded versions count when history
        // is on. Classes with none of these prefixes appear in no group.
        const std::string& name = obj->class_name();
        if (starts_with(name, "EGB_")) {
            ++egib;
        } else if (starts_with(name, "OT_")) {
            ++bdot;
        } else if (starts_with(name, "GES_")) {
            ++gesut;
        } else if (starts_with(name, "OS_")) {
            ++os;
        }
    }
    m_groups.set("EGIB", kal::Value(egib));
    m_groups.set("BDOT", kal::Value(bdot));
    m_groups.set("GESUT", kal::Value(gesut));
    m_groups.set("OS", kal::Value(os));

    m_entities.clear();
    // During conversion this list holds no superseded versions even when history is imported, so a
    // common edge table built then ignores them. convert_objects replaces it at its end.
    m_importer._gml_objects = std::move(current);
    // An empty file gets 1 here, which keeps the percentage formulas free of a division by zero.
    m_total = m_working.empty() ? 1 : m_working.size();
}

// Shared by converted entities and labels. The first mark depends on the object type alone, the
// owner tags also need a source store.
void ImportRun::tag(DxfEntity& entity, const rf::GMLObject& obj) const {
    if (starts_with(obj.object_type, "GES_") || starts_with(obj.object_type, "OT_")) {
        detail::SourceTagging::tag_shared_text(entity);
    }
    if (m_store) {
        m_tagging->tag_owners(entity, obj);
    }
}

void ImportRun::stamp_converted(DxfEntity& entity, const rf::GMLObject& obj,
                                const std::string& status) {
    // Everything up to the decoration test applies to all entities; what follows gives the entity
    // its identity in the register.
    tag(entity, obj);
    entity.gml_status = status;
    if (!obj.koniec_obiekt.empty()) {
        // The closing date stays in the attributes for decorations too, which do not get the
        // gml_koniec_obiekt field below.
        detail::fresh_attributes(entity).set(rf::SOURCE_CLOSED_OBJECT_ATTR,
                                             kal::Value(obj.koniec_obiekt));
    }
    // Entities of closed objects are still returned, only hidden, unless history was asked for.
    if (status == "deleted" && !m_importer.include_historical) {
        entity.visible = false;
    }
    // Decorations get no ids and no original geometry, so they cannot be taken for the object
    // itself.
    if (entity.is_decoration) {
        return;
    }
    if (obj.geometry_type == rf::GeometryType::POLYGON &&
        gesut_polygon_label(m_importer._get_gml_code(obj))) {
        detail::fresh_attributes(entity).set("_cad_polygon_label_managed", kal::Value(true));
    }
    // Both ids fall back to gml_id: an object without a local id but with gml_id "A1" gets
    // gml_local_id "A1". The gml:id itself is kept apart under _formal_gml_id.
    entity.gml_local_id = local_or_gml_id(obj);
    held_attributes(entity).set("_formal_gml_id", kal::Value(obj.gml_id));
    entity.gml_version_id = obj.wersja_id.empty() ? obj.gml_id : obj.wersja_id;
    entity.gml_przestrzen_nazw = obj.przestrzen_nazw;
    entity.gml_start_obiekt = obj.start_obiekt;
    entity.gml_koniec_obiekt = obj.koniec_obiekt;
    const auto& rounding = *detail::bindings().coordinate_rounding;
    // The number of decimals is passed on only when the source object states it, and before the
    // precision is captured in the next step.
    if (const auto decimals = obj.get_field("geometry_coordinate_decimals");
        decimals && !decimals->is_none()) {
        detail::fresh_attributes(entity).set(rounding.SOURCE_GEOMETRY_DECIMALS_ATTR,
                                             kal::py::py_int_value(*decimals));
    }
    // Precision and original points are taken from the geometry as converted. Doing this after
    // canonicalize_entity_geometry_inplace would record the changed coordinates as the source.
    rounding.capture_source_geometry_precision(entity);
    entity.gml_original_points = entity.points;
    // The copy shares the source snapshots with the entity's map until one
    // of them is written; removing the keys below detaches the map only.
    entity.gml_original_attributes =
        entity.gml_attributes.is_map() ? entity.gml_attributes : kal::Value::map();
    // The XML snapshots remain in gml_original_attributes, so they must be copied there before
    // they are erased here.
    if (entity.gml_attributes.is_map()) {
        entity.gml_attributes.erase(rf::SOURCE_FEATURE_XML_ATTR);
        entity.gml_attributes.erase(rf::SOURCE_PRESENTATION_XMLS_ATTR);
    }
    rounding.canonicalize_entity_geometry_inplace(entity);
}

// Converts the objects in file order and appends their entities in that order. Warnings are
// recorded on the object during the loop; its entities are stamped once they are all made.
void ImportRun::convert_objects() {
    const std::size_t n = m_working.size();
    for (std::size_t i = 0; i < n; ++i) {
        const GMLObjectPtr& obj = m_working[i];
        if (i % 50 == 0) {
            // Conversion covers 15 to 70 percent. Object 100 of 200 reports 15 + 5500 / 200 in
            // whole numbers, which is 42. Reporting every 50th object keeps the callback from
            // running for each one.
            report(static_cast<int>(15 + (55 * i) / m_total),
                   "Konwersja obiektów: " + position_text(i, n));
        }
        // Set before converting, because _find_nearest_edge_angle reads it to choose between
        // present and past edges.
        m_importer._edge_context_object = obj;
        if (const auto presentations = obj->get_field("presentations");
            presentations && presentations->is_sequence()) {
            // Codes the reader attached to a presentation become warnings of the object, whether
            // or not the conversion draws anything from it.
            for (const kal::Value& presentation : presentations->elements()) {
                for (const kal::Value& code : presentation["diagnosticCodes"].elements()) {
                    m_importer._presentation_warning(*obj, kal::py::py_str(code));
                }
            }
        }
        EntityList converted = m_importer._convert_object(obj, m_palettes);
        // Only the end of the object makes it deleted; a superseded version kept for history still
        // counts as from_gml.
        const std::string status = obj->koniec_obiekt.empty() ? "from_gml" : "deleted";
        for (const auto& entity : converted) {
            stamp_converted(*entity, *obj, status);
        }
        m_entities.insert(m_entities.end(), converted.begin(), converted.end());
    }
    // From here on the importer's list includes the superseded versions when history is on, in
    // contrast to the list used while converting.
    m_importer._gml_objects = m_working;
    // No object is in work any more; a context left behind would make later angle searches use the
    // edges of the last object's date.
    m_importer._edge_context_object.reset();
}

void ImportRun::stamp_label(DxfEntity& label, const rf::GMLObject& obj, const std::string& status) {
    // The same first steps as for converted entities, but a label gets references to its parent
    // and no identity of its own.
    tag(label, obj);
    label.gml_status = status;
    if (!obj.koniec_obiekt.empty()) {
        detail::fresh_attributes(label).set(rf::SOURCE_CLOSED_OBJECT_ATTR,
                                            kal::Value(obj.koniec_obiekt));
    }
    const std::string parent_id = local_or_gml_id(obj);
    // Without an id there is nothing to refer to, and the parent attributes are left out
    // altogether.
    if (!parent_id.empty()) {
        // A value that label generation set wins.
        kal::Value& attrs = detail::fresh_attributes(label);
        attrs.setdefault("label_parent_local_id", kal::Value(parent_id));
        if (!obj.gml_id.empty()) {
            attrs.setdefault("label_parent_gml_id", kal::Value(obj.gml_id));
        }
        if (!obj.wersja_id.empty()) {
            attrs.setdefault("label_parent_version_id", kal::Value(obj.wersja_id));
        }
    }
    if (status == "deleted" && !m_importer.include_historical) {
        label.visible = false;
        // A hidden label also becomes a decoration, unlike a hidden converted entity, which keeps
        // its flag.
        label.is_decoration = true;
    }
}

void ImportRun::generate_labels() {
    namespace ga = kal::host::graphic_annotations;
    report(70, "Przygotowanie etykiet GML…");
    // The annotations module turns one object into one or more variants, each of which is labelled
    // separately.
    const auto annotations = require_module<ga::Module>(ga::MODULE_NAME);
    const std::size_t n = m_working.size();
    EntityList labels_of_all;
    for (std::size_t i = 0; i < n; ++i) {
        const GMLObjectPtr& obj = m_working[i];
        if (i % 50 == 0) {
            // Labels cover 70 to 90 percent: object 100 of 200 reports 70 + 2000 / 200 = 80.
            report(static_cast<int>(70 + (20 * i) / m_total),
                   "Przygotowanie etykiet: " + position_text(i, n));
        }
        EntityList labels;
        for (const GMLObjectPtr& variant : annotations->label_variants(obj)) {
            // A variant need not carry an attribute map; then it brings no diagnostics and its
            // labels get an empty source id.
            const kal::Value* attributes =
                variant->attributes.is_map() ? &variant->attributes : nullptr;
            if (const kal::Value* codes =
                    attributes ? attributes->find("_presentation_diagnostics") : nullptr) {
                for (const kal::Value& code : codes->elements()) {
                    // Reported on the object and not on the variant, so the warning names
                    // something the file contains.
                    m_importer._presentation_warning(*obj, kal::py::py_str(code));
                }
            }
            EntityList generated = m_importer._generate_labels(variant, m_palettes);
            const kal::Value label_id =
                attributes ? attributes->get_or("_source_label_id") : kal::Value();
            for (const auto& label : generated) {
                // Written even when empty, and it replaces any value already there, so each label
                // names the variant it came from.
                held_attributes(*label).set("_source_label_id", label_id);
            }
            labels.insert(labels.end(), generated.begin(), generated.end());
        }
        const std::string status = obj->koniec_obiekt.empty() ? "from_gml" : "deleted";
        for (const auto& label : labels) {
            // Stamping uses the object itself, so the labels of all its variants share the same
            // parent ids and status.
            stamp_label(*label, *obj, status);
        }
        labels_of_all.insert(labels_of_all.end(), labels.begin(), labels.end());
    }
    // First the conversion entities of all objects, then the labels of all objects.
    m_entities.insert(m_entities.end(), labels_of_all.begin(), labels_of_all.end());
}

// Runs after the labels because these steps take the full entity list and may connect entities of
// different objects.
void ImportRun::resolve_relations() {
    namespace hcs = kal::host::height_caption_sharing;
    report(90, "Rozwiązywanie powiązań GML…");
    const auto sharing = require_module<hcs::Api>(hcs::MODULE_NAME);
    require_function(sharing->share_imported_height_presentations,
                     "share_imported_height_presentations", hcs::MODULE_NAME);
    // The height checks look at the objects only and do not depend on the entities.
    m_importer._warn_pipe_heights_without_rzedna(m_working);
    m_importer._warn_equal_single_and_bottom_heights(m_working);
    hcs::HistoricalIds historical_ids;
    for (const GMLObjectPtr& obj : m_working) {
        // The ids are built by local_or_gml_id like those stamped on entities and labels; another
        // rule here would stop closed versions from being recognised.
        if (detail::closed_version(*obj)) {
            historical_ids.insert(local_or_gml_id(*obj));
        }
    }
    // The entity list is handed over as a whole, already in its final order of conversion entities
    // followed by labels.
    sharing->share_imported_height_presentations(m_entities, historical_ids);
    m_importer._resolve_address_refs(m_working, m_entities);
    report(95, "Przygotowanie punktów i geometrii…");
    m_importer._match_egde_vertices_to_egpg(m_working, m_entities);
}

void ImportRun::build_summary() {
    // The set removes duplicates and sorts the names, so the layer list does not depend on the
    // order of the objects. Entities without a layer add nothing.
    std::set<std::string> layers;
    for (const auto& entity : m_entities) {
        if (!entity->layer.empty()) {
            layers.insert(entity->layer);
        }
    }
    kal::ValueList layer_list(layers.begin(), layers.end());
    // Counts include hidden entities and labels, since these are part of the returned list. The
    // whole map is replaced, so keys for the preview can only be added afterwards.
    m_importer.last_import_summary = kal::Value::map({
        {"objects", kal::Value(static_cast<std::int64_t>(m_working.size()))},
        {"entities", kal::Value(static_cast<std::int64_t>(m_entities.size()))},
        {"groups", m_groups},
        {"hidden_gesut_rzedna_labels", kal::Value(m_importer._hidden_gesut_rzedna_labels)},
        {"layers", kal::Value::list(std::move(layer_list))},
    });
}

void ImportRun::preview_model_2015() {
    namespace osp = kal::host::older_schema_preview;
    m_importer.model_2015_entities = {};
    m_importer.model_2015_report.reset();
    // The preview needs the file behind the path, so an import from a store goes without it even
    // when detection is on.
    if (!m_importer.detect_model_2015 || m_store) {
        return;
    }
    const auto preview = require_module<osp::Api>(osp::MODULE_NAME);
    require_function(preview->build_model_2015_background, "build_model_2015_background",
                     osp::MODULE_NAME);
    require_function(preview->has_model_2015_markers, "has_model_2015_markers", osp::MODULE_NAME);
    // The functions are looked up and the markers tested outside the try below, so an exception
    // there ends the import; only building the preview is allowed to fail.
    if (!preview->has_model_2015_markers(m_path)) {
        return;
    }
    report(-1, "Konwersja obiektów modelu 2015 do podglądu…");
    try {
        osp::Preview built = preview->build_model_2015_background(m_path, m_importer.drawing_scale);
        m_importer.model_2015_entities = std::move(built.first);
        // Entities can come without a report; the report then stays unset and the summary gets no
        // extra key.
        if (!built.second.is_none()) {
            m_importer.model_2015_report = std::move(built.second);
        }
    } catch (const std::exception& error) {
        // The preview is an aid beside the import: its failure is only a message.
        m_importer.model_2015_entities = {};
        // Entities and report are both cleared, so a failure after the first was stored leaves no
        // half of a preview.
        m_importer.model_2015_report.reset();
        m_importer.last_import_errors.push_back(std::string("Podglad modelu 2015 pominiety: ") +
                                                error.what());
    }
    if (m_importer.model_2015_report) {
        // Adds to the map made by build_summary, which therefore has to run first.
        m_importer.last_import_summary.set("model_2015_objects",
                                           (*m_importer.model_2015_report)["total"]);
    }
}

EntityList ImportRun::finish() {
    report(100, "GML wczytany");
    // Moves the entities out, so this has to be the last call on a run.
    return std::move(m_entities);
}

} // namespace

// Runs one import from start to end on this importer's fields. An exception from a phase passes to
// the caller and leaves the fields as far as they were filled; the next import clears its working
// fields first.
EntityList GmlFileImporter::import_gml(const std::string& path,
                                       std::shared_ptr<const ImportSourceStore> store,
                                       const ProgressCallback& progress_callback) {
    ImportRun run(*this, path, std::move(store), progress_callback);
    run.reset_working_fields();
    // Asked after the reset, so a planning import does not show leftovers of an earlier register
    // import.
    if (run.is_planning_file()) {
        return run.import_planning();
    }
    run.read_register_file();
    run.filter_history();
    run.convert_objects();
    run.generate_labels();
    run.resolve_relations();
    run.build_summary();
    run.preview_model_2015();
    return run.finish();
}

// Replaces only the services that are given. A null entry keeps the present one, so tests or hosts
// can exchange a single service.
void GmlFileImporter::bind_services(const ImportServices& services) {
    if (services.conversion) {
        m_services.conversion = services.conversion;
    }
    if (services.labels) {
        m_services.labels = services.labels;
    }
    if (services.planning) {
        m_services.planning = services.planning;
    }
}

// Creates what nobody has bound, at the first use of any service, and keeps it. A service bound
// before that is not overwritten, and one bound later takes effect at the next call.
const ImportServices& GmlFileImporter::services() {
    if (!m_services.conversion) {
        m_services.conversion = detail::make_feature_conversion();
    }
    if (!m_services.labels) {
        m_services.labels = detail::make_label_generation();
    }
    if (!m_services.planning) {
        m_services.planning = detail::make_planning_import();
    }
    return m_services;
}

std::string GmlFileImporter::_get_gml_code(const rf::GMLObject& obj) {
    return services().conversion->_get_gml_code(*this, obj);
}

EntityList GmlFileImporter::_convert_object(const GMLObjectPtr& obj,
                                            const RegisterPalettes& palettes) {
    // The conversion reports refused runs of marks only through this counter, so its value before
    // the call is compared with the one after it.
    const std::size_t refused = m_refused_mark_runs;
    EntityList entities = services().conversion->_convert_object(*this, obj, palettes);
    // However many runs were refused for the object, it gets one warning. The null test guards the
    // dereference, since the object is passed to the service unchecked.
    if (obj && m_refused_mark_runs != refused) {
        _presentation_warning(*obj, DECORATION_MARKS_OVER_LIMIT);
    }
    return entities;
}

void GmlFileImporter::_resolve_address_refs(const std::vector<GMLObjectPtr>& gml_objects,
                                            const EntityList& entities) {
    services().conversion->_resolve_address_refs(*this, gml_objects, entities);
}

void GmlFileImporter::_match_egde_vertices_to_egpg(const std::vector<GMLObjectPtr>& gml_objects,
                                                   const EntityList& entities) {
    services().conversion->_match_egde_vertices_to_egpg(*this, gml_objects, entities);
}

// Receives one variant and not the original object; linking the labels to their object is left to
// stamp_label.
EntityList GmlFileImporter::_generate_labels(const GMLObjectPtr& variant,
                                             const RegisterPalettes& palettes) {
    return services().labels->_generate_labels(*this, variant, palettes);
}

EntityList GmlFileImporter::_import_mpzp(const std::string& path) {
    return services().planning->_import_mpzp(*this, path);
}

} // namespace kal::sketchboard::feature_bridge
