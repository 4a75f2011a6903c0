// The planning-zone GML import: plan boundaries and titles, zone outlines
// with their fills and labels, and the outlines of area regulations, made
// from what the host's planning-zone reader read of a file.

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/feature_bridge/detail/source_tagging.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/planning_shared.hpp"

namespace kal::sketchboard::feature_bridge {

namespace {

namespace ph = kal::host::polygon_holes;
namespace zpr = kal::host::zoning_plan_reader;
using planning::LabelPoint;

// Stored as text with each zone's attributes, next to the colours it describes.
constexpr const char* kPaletteSource = "Dz.U. 2023 poz. 2758, zalacznik nr 2; ACI przyblizone";

// Only a missing key is an error; a field holding None is returned as it is. The reference points
// into `record`, and `what` serves only to name the record in the messages.
const kal::Value& required(const kal::Value& record, const char* key, const char* what) {
    if (!record.is_map()) {
        throw kal::TypeError(std::string("Rekord ") + what +
                             " nie jest mapa: " + kal::py::py_repr(record));
    }
    const kal::Value* value = record.find(key);
    if (value == nullptr) {
        throw kal::KeyError(std::string("Rekord ") + what + " nie ma pola '" + key + "'");
    }
    return *value;
}

// Returns by value because the fallback is usually a temporary. A key that is present with None
// gives None, not the fallback, which is why list fields are also passed through `list_of`.
kal::Value optional_field(const kal::Value& record, const char* key, kal::Value fallback) {
    if (!record.is_map()) {
        return fallback;
    }
    const kal::Value* value = record.find(key);
    return value == nullptr ? fallback : *value;
}

// None means no items, but any other non-list is an error that stops the import, so a misread
// field is not taken for an empty one.
kal::ValueList list_of(const kal::Value& value) {
    if (value.is_none()) {
        return {};
    }
    if (!value.is_sequence()) {
        throw kal::TypeError("Oczekiwano listy, podano: " + kal::py::py_repr(value));
    }
    return value.elements();
}

/// A ring of (northing, easting) pairs as drawing points.
std::vector<PointXY> swapped(const kal::ValueList& ring, const std::string& what) {
    std::vector<PointXY> points = planning::ring_points(ring, what);
    // A point read as (560, 650), northing first, becomes x = 650, y = 560.
    for (auto& [a, b] : points) {
        std::swap(a, b);
    }
    return points;
}

// The pairs stay northing first, unlike in `swapped`, because the callers pass the result to
// `gml_ne_rings_to_dxf_xy`, which does the conversion. Swapping here as well would turn the axes
// twice.
std::vector<ph::Ring> ne_rings(const kal::ValueList& rings, const std::string& what) {
    std::vector<ph::Ring> out;
    for (const auto& ring : rings) {
        out.push_back(planning::ring_points(list_of(ring), what));
    }
    return out;
}

// Holds no state of its own: what one import gathers lives in a `Run`, and what outlasts it is
// written to the importer.
class PlanningZoneImport : public PlanningImport {
public:
    ServiceEntityList _import_mpzp(GmlFileImporter& importer, const std::string& path) override;

private:
    // Working state of a single import. `act`, `zone` and `regulation` append to `entities`
    // through the two helpers, and the list is handed over only once all records have passed.
    struct Run {
        // A reference, so the importer must outlive the run; the run is a local of `_import_mpzp`,
        // which receives the importer from its caller.
        GmlFileImporter& importer;
        planning::PaletteNames palette;
        // `_import_mpzp` checks the ring conversion function of this module once, before the first
        // record, so `part_outline` calls it without testing.
        std::shared_ptr<ph::Api> holes;
        EntityList entities;

        /// The outline of one part, or null when its exterior is too short.
        EntityPtr part_outline(const kal::Value& part, const std::string& what,
                               const std::string& layer, int color, const std::string& linetype,
                               int lineweight, const std::string& gml_code,
                               const kal::Value& record, std::size_t index, std::size_t count,
                               const kal::ValueMap& extra) const {
            auto [exterior, interiors] = GmlFileImporter::_mpzp_part_rings(part);
            // Fewer than three points enclose no area. The caller skips the null and goes on, and
            // the remaining parts keep their own index, so part numbers can have gaps.
            if (exterior.size() < 3) {
                return nullptr;
            }
            EntityPtr entity = planning::outline(layer, color, swapped(exterior, what), linetype,
                                                 lineweight, gml_code);
            importer._mpzp_entity_identity(*entity, record);
            // `index` counts from 1, as the callers pass i + 1; the second of three parts carries
            // 2 and 3.
            kal::Value attrs =
                importer._mpzp_identity_attrs(record, kal::Value(static_cast<std::int64_t>(index)),
                                              kal::Value(static_cast<std::int64_t>(count)));
            for (const auto& [key, value] : extra) {
                attrs.set(key, value);
            }
            // The attribute exists only when at least one hole was converted, so its absence means
            // an outline without holes. The holes are stored as data of the outline and get no
            // entities of their own.
            if (!interiors.empty()) {
                const auto converted = holes->gml_ne_rings_to_dxf_xy(ne_rings(interiors, what));
                if (!converted.empty()) {
                    attrs.set(ph::INTERIOR_RINGS_ATTR, planning::rings_value(converted));
                }
            }
            entity->gml_attributes = std::move(attrs);
            return entity;
        }

        void part_label(const kal::Value& first_part, const std::string& layer, int color,
                        const std::string& text, double height, const std::string& gml_code,
                        const kal::Value& record, std::size_t count, const kal::ValueMap& extra) {
            // The label sits in the first part only, however many parts there are. A part without
            // a usable point loses its label but not its outline.
            const LabelPoint point = importer._mpzp_centroid(first_part);
            // Tests whether each half is present, not its value, so a coordinate of 0.0 still gets
            // a label.
            if (!point.first || !point.second) {
                return;
            }
            EntityPtr entity = planning::label(layer, color, {*point.first, *point.second}, text,
                                               height, gml_code);
            importer._mpzp_entity_identity(*entity, record);
            // Part index 1 matches the part the point was taken from; the count still gives the
            // total, so a label on a three-part plan says 1 of 3.
            kal::Value attrs = importer._mpzp_identity_attrs(
                record, kal::Value(std::int64_t{1}), kal::Value(static_cast<std::int64_t>(count)));
            for (const auto& [key, value] : extra) {
                attrs.set(key, value);
            }
            entity->gml_attributes = std::move(attrs);
            entities.push_back(std::move(entity));
        }

        void act(const kal::Value& act);
        void zone(const kal::Value& zone);
        void regulation(const kal::Value& regulation);
    };

    static void collect_links(GmlFileImporter& importer, const kal::Value& result,
                              const kal::ValueList& acts);
};

// Fills two lists on the importer: links to drawings and links to GML data sets. The drawings of
// the result come first, then the references of each act, sorted by the form of the link.
void PlanningZoneImport::collect_links(GmlFileImporter& importer, const kal::Value& result,
                                       const kal::ValueList& acts) {
    // Both lists live on the importer between imports, so they are emptied first; otherwise links
    // of an earlier file would remain.
    importer._mpzp_rysunek_urls.clear();
    importer._mpzp_gml_app_urls.clear();
    for (const auto& drawing : list_of(optional_field(result, "rysunki", kal::Value::list()))) {
        // A drawing without this key stops the import, while one with an empty link is just
        // skipped.
        const kal::Value& link = required(drawing, "lacze_url", "rysunku");
        if (kal::py::truthy(link)) {
            importer._mpzp_rysunek_urls.push_back(kal::py::py_str(link));
        }
    }
    // Keeps the order of first appearance, which a set would lose. The linear search compares
    // exact text, so links differing in case are both kept.
    const auto add_once = [](std::vector<std::string>& list, const std::string& link) {
        if (std::find(list.begin(), list.end(), link) == list.end()) {
            list.push_back(link);
        }
    };
    for (const auto& act : acts) {
        for (const auto& item : list_of(optional_field(act, "rysunek_refs", kal::Value::list()))) {
            const std::string link = kal::py::py_str(item);
            // The lower-case copy serves only the tests below; the link is stored with its own
            // case.
            std::string lower = link;
            // The unsigned char parameter matters: std::tolower is undefined for negative values,
            // which plain char can give for non-ASCII bytes.
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            // "Plan.GML" ends in ".gml" once lowered and goes to the GML list; "plan.gml.pdf" goes
            // to the drawings. The length test must come first, since size() - 4 would wrap around
            // for a shorter link and `compare` would throw.
            const bool gml_set =
                lower.find("appv.php") != std::string::npos ||
                (lower.size() >= 4 && lower.compare(lower.size() - 4, 4, ".gml") == 0);
            add_once(gml_set ? importer._mpzp_gml_app_urls : importer._mpzp_rysunek_urls, link);
        }
    }
}

void PlanningZoneImport::Run::act(const kal::Value& act) {
    // The single "akt" field can be present but None, and it is passed on in that form.
    if (act.is_none()) {
        return;
    }
    const kal::ValueList zasieg = list_of(optional_field(act, "zasieg", kal::Value::list()));
    // Leaves before the required fields are read, so an act without an extent may lack them
    // without failing the import.
    if (zasieg.empty()) {
        return;
    }
    // Built once and shared by all parts of the act. A missing required key throws here, before
    // any outline of this act is added.
    const kal::ValueMap extra{
        {"tytul", required(act, "tytul", "aktu")},
        {"typ_planu", required(act, "typ_planu", "aktu")},
        {"status", required(act, "status", "aktu")},
        {"obowiazuje_od", required(act, "obowiazuje_od", "aktu")},
        {"rysunek_refs",
         kal::Value::list(list_of(optional_field(act, "rysunek_refs", kal::Value::list())))},
        {"dokument_refs", kal::Value::list(list_of(required(act, "dokument_refs", "aktu")))}};
    // An act with two extents yields two outlines with the same attributes, told apart by part
    // index.
    for (std::size_t i = 0; i < zasieg.size(); ++i) {
        if (EntityPtr entity =
                part_outline(zasieg[i], "zasiegu aktu", "MPGR", palette.GRANICA_COLOR_ACI,
                             "GM_MPZP_PLAN_BOUNDARY", palette.GRANICA_LINEWEIGHT, "MPGR", act,
                             i + 1, zasieg.size(), extra)) {
            entities.push_back(std::move(entity));
        }
    }
    // An act without a title keeps its outlines and gets no label. The label carries only the
    // title besides the identity attributes, not the whole `extra` set.
    const kal::Value& tytul = required(act, "tytul", "aktu");
    if (kal::py::truthy(tytul)) {
        part_label(zasieg.front(), "MPGR_OPIS", palette.GRANICA_COLOR_ACI, kal::py::py_str(tytul),
                   5.0, "MPGR", act, zasieg.size(), kal::ValueMap{{"tytul", tytul}});
    }
}

// Reads and checks all fields of the zone before drawing anything, then gives every outline and
// the label the same attributes. Nothing is caught here, so one malformed zone ends the whole
// import.
void PlanningZoneImport::Run::zone(const kal::Value& zone) {
    // Turns each reference of a list field into a href/title/text map. The field itself must
    // exist, though it may be None, which gives an empty list.
    const auto references = [&](const char* key) {
        kal::ValueList maps;
        for (const auto& item : list_of(required(zone, key, "strefy"))) {
            maps.push_back(GmlFileImporter::_mpzp_reference_dict(item));
        }
        return kal::Value::list(std::move(maps));
    };
    // Kept in two forms: the raw value goes into the attributes, the text serves the palette
    // lookups, the error message and the label.
    const kal::Value& oznaczenie_value = required(zone, "oznaczenie", "strefy");
    const std::string oznaczenie = kal::py::text_or_empty(oznaczenie_value);
    const std::string symbol = kal::py::text_or_empty(required(zone, "symbol", "strefy"));
    const kal::Value profile_podstawowe = references("profile_podstawowe");
    const kal::Value profile_dodatkowe = references("profile_dodatkowe");

    // Stays an empty list when the palette has no official colour for this zone, so the attribute
    // is present either way.
    kal::Value official = kal::Value::list();
    if (!palette.api->get_strefa_official_rgb) {
        kal::plugin::missing_name("get_strefa_official_rgb",
                                  kal::host::zoning_plan_palette::MODULE_NAME);
    }
    if (const auto rgb = palette.api->get_strefa_official_rgb(oznaczenie, symbol)) {
        official =
            kal::Value::list({kal::Value((*rgb)[0]), kal::Value((*rgb)[1]), kal::Value((*rgb)[2])});
    }
    // The colour to draw with, which is -1 while area fills are switched off.
    const int fill = importer._mpzp_fill_aci(oznaczenie, symbol);
    if (!palette.api->get_strefa_fill_aci) {
        kal::plugin::missing_name("get_strefa_fill_aci",
                                  kal::host::zoning_plan_palette::MODULE_NAME);
    }
    // Looked up apart from `fill` so that the attributes record the palette colour even when the
    // outline is drawn unfilled.
    const int palette_aci = palette.api->get_strefa_fill_aci(oznaczenie, symbol);

    // Checked here because `as_map` is called on it below, and the message can name the zone.
    const kal::Value& indicators = required(zone, "wskazniki", "strefy");
    if (!indicators.is_map()) {
        throw kal::TypeError("Wskazniki strefy '" + oznaczenie +
                             "' nie sa mapa: " + kal::py::py_repr(indicators));
    }
    kal::ValueMap attrs{
        {"oznaczenie", oznaczenie_value},
        {"symbol", required(zone, "symbol", "strefy")},
        {"profil_podstawowy", required(zone, "profil_podstawowy", "strefy")},
        {"profil_dodatkowy", required(zone, "profil_dodatkowy", "strefy")},
        {"profile_podstawowe", profile_podstawowe},
        {"profile_dodatkowe", profile_dodatkowe},
        {"nazwa", GmlFileImporter::_mpzp_reference_dict(required(zone, "nazwa", "strefy"))},
        {"status_app", GmlFileImporter::_mpzp_reference_dict(required(zone, "status", "strefy"))},
        {"charakter_ustalenia",
         GmlFileImporter::_mpzp_reference_dict(required(zone, "charakter_ustalenia", "strefy"))},
        {"akt_ref", GmlFileImporter::_mpzp_reference_dict(required(zone, "akt_ref", "strefy"))},
        {"poczatek_wersji_obiektu", required(zone, "poczatek_wersji_obiektu", "strefy")},
        {"obowiazuje_od", required(zone, "obowiazuje_od", "strefy")},
        {"wskazniki", indicators},
        {"pog_fill_rgb", official},
        {"pog_fill_aci", kal::Value(palette_aci)},
        {"pog_palette_source", kal::Value(kPaletteSource)}};
    // Flattens each indicator into plain attributes. An indicator "a" with value 12 and uom "m"
    // gives "a" = 12 and "a_uom" = "m". Without a value the attribute is empty text, and without a
    // unit there is no "_uom" key at all.
    for (const auto& [name, indicator] : indicators.as_map()) {
        const kal::Value value = optional_field(indicator, "value", kal::Value(""));
        attrs.set(name, value);
        const kal::Value uom = optional_field(indicator, "uom", kal::Value());
        if (kal::py::truthy(uom)) {
            attrs.set(name + "_uom", uom);
        }
    }
    const kal::ValueList geometria = list_of(required(zone, "geometria", "strefy"));
    // The attributes are complete at this point; every part gets its own copy of them through
    // `part_outline`.
    for (std::size_t i = 0; i < geometria.size(); ++i) {
        EntityPtr entity =
            part_outline(geometria[i], "geometrii strefy", "MPSP", palette.STREFA_OUTLINE_COLOR_ACI,
                         "GM_MPZP_AREA_DIVIDER", 70, "MPSP", zone, i + 1, geometria.size(), attrs);
        if (entity) {
            // Only the outlines carry the fill; the label made below is left without it.
            entity->fill_color = fill;
            entities.push_back(std::move(entity));
        }
    }
    // The geometry test also protects `front()`, which is undefined on an empty list.
    if (!oznaczenie.empty() && !geometria.empty()) {
        part_label(geometria.front(), "MPSP_OPIS", palette.STREFA_OUTLINE_COLOR_ACI, oznaczenie,
                   3.0, "MPSP", zone, geometria.size(), attrs);
    }
}

// Draws outlines only, with no label. The kind decides layer and colour, and the layer name
// doubles as the GML code of the entity.
void PlanningZoneImport::Run::regulation(const kal::Value& regulation) {
    const std::string kind = kal::py::text_or_empty(required(regulation, "typ", "regulacji"));
    // These defaults serve every kind not matched below, including an empty one.
    std::string layer = "MPZS";
    int color = 1;
    if (kind == "uzupelnienie") {
        layer = "MPUZ";
        color = 30;
    } else if (kind == "standardy_dis") {
        layer = "MPSD";
        color = 5;
    }
    // The keys must all exist, even for a regulation without geometry, because they are read
    // before the parts are counted.
    const kal::ValueMap extra{
        {"typ", required(regulation, "typ", "regulacji")},
        {"oznaczenie", required(regulation, "oznaczenie", "regulacji")},
        {"status_app",
         GmlFileImporter::_mpzp_reference_dict(required(regulation, "status", "regulacji"))},
        {"charakter_ustalenia", GmlFileImporter::_mpzp_reference_dict(
                                    required(regulation, "charakter_ustalenia", "regulacji"))},
        {"akt_ref",
         GmlFileImporter::_mpzp_reference_dict(required(regulation, "akt_ref", "regulacji"))},
        {"poczatek_wersji_obiektu", required(regulation, "poczatek_wersji_obiektu", "regulacji")},
        {"obowiazuje_od", required(regulation, "obowiazuje_od", "regulacji")}};
    const kal::ValueList geometria = list_of(required(regulation, "geometria", "regulacji"));
    for (std::size_t i = 0; i < geometria.size(); ++i) {
        if (EntityPtr entity = part_outline(geometria[i], "geometrii regulacji", layer, color,
                                            "GM_DASH_04", palette.REGULACJA_LINEWEIGHT, layer,
                                            regulation, i + 1, geometria.size(), extra)) {
            entities.push_back(std::move(entity));
        }
    }
}

// Runs in two stages with separate failure handling: first the reader turns the file into one
// value, then the records of that value become entities. The importer's source facts are set
// between the two.
ServiceEntityList PlanningZoneImport::_import_mpzp(GmlFileImporter& importer,
                                                   const std::string& path) {
    const auto reader = kal::plugin::require_module<zpr::Api>(zpr::MODULE_NAME);
    kal::plugin::require_function(reader->import_file, "MPZPRegisterReader", zpr::MODULE_NAME);
    // Declared outside both try blocks because the reader fills it by reference, and both failure
    // summaries need what it collected before the exception.
    std::vector<std::string> reader_errors;
    const auto texts = [](const std::vector<std::string>& items) {
        kal::ValueList list;
        for (const auto& item : items) {
            list.emplace_back(item);
        }
        return kal::Value::list(std::move(list));
    };
    kal::Value result;
    // Only a ValueError from the reader is recorded here. Any other exception passes through and
    // leaves the importer's errors and summary as they were.
    try {
        result = reader->import_file(path, reader_errors);
    } catch (const kal::ValueError&) {
        importer.last_import_errors = reader_errors;
        importer.last_import_summary = kal::Value::map({{"objects", kal::Value(0)},
                                                        {"entities", kal::Value(0)},
                                                        {"errors", texts(reader_errors)}});
        throw;
    }

    // Source facts and links.
    importer.imported_epsg =
        static_cast<int>(kal::py::py_int(optional_field(result, "epsg_code", kal::Value(0))));
    // Set before the conversion starts, so these facts describe the file that was read even if the
    // conversion fails later.
    importer.last_import_errors = reader_errors;
    importer.last_source_program = "APP/MPZP";
    importer.last_source_version =
        kal::py::text_or_empty(optional_field(result, "schema_version", kal::Value("")));
    kal::ValueList acts = list_of(optional_field(result, "akty", kal::Value::list()));
    // The list "akty" takes precedence; the single "akt" is used only when that list is missing or
    // empty. Later steps then deal with one shape, a list.
    if (acts.empty()) {
        acts.clear();
        if (const kal::Value* akt = result.is_map() ? result.find("akt") : nullptr;
            akt != nullptr) {
            acts.push_back(*akt);
        }
    }

    // Everything from the links to the summary is covered: an exception at any record discards the
    // entities gathered so far, so the caller gets either all of them or none.
    try {
        // Comes before the modules are bound, so the links are already on the importer if a module
        // turns out to be missing.
        collect_links(importer, result, acts);
        Run run{importer,
                planning::bind_palette(true),
                kal::plugin::require_module<ph::Api>(ph::MODULE_NAME),
                {}};
        // Tested up front, so a missing function is reported even for a file in which no part has
        // holes.
        kal::plugin::require_function(run.holes->gml_ne_rings_to_dxf_xy, "gml_ne_rings_to_dxf_xy",
                                      ph::MODULE_NAME);
        // The order of these three loops is the order of the returned entities: plan boundaries,
        // then zones, then regulations.
        for (const auto& act : acts) {
            run.act(act);
        }
        const kal::ValueList zones = list_of(optional_field(result, "strefy", kal::Value::list()));
        for (const auto& zone : zones) {
            run.zone(zone);
        }
        const kal::ValueList regulations =
            list_of(optional_field(result, "regulacje", kal::Value::list()));
        for (const auto& regulation : regulations) {
            run.regulation(regulation);
        }
        // A set gives each layer once and in sorted order, for example MPGR, MPGR_OPIS, MPSP,
        // regardless of the order of drawing.
        std::set<std::string> layers;
        for (const auto& entity : run.entities) {
            layers.insert(entity->layer);
        }
        kal::ValueList layer_list;
        for (const auto& layer : layers) {
            layer_list.emplace_back(layer);
        }
        // "objects" counts source records and "entities" what was drawn from them: one zone with
        // two parts and a label is 1 object and 3 entities. The size must be read before the list
        // is moved out below.
        importer.last_import_summary = kal::Value::map(
            {{"objects", kal::Value(static_cast<std::int64_t>(acts.size() + zones.size() +
                                                              regulations.size()))},
             {"entities", kal::Value(static_cast<std::int64_t>(run.entities.size()))},
             {"schema_version", kal::Value(importer.last_source_version)},
             {"epsg_code", kal::Value(importer.imported_epsg)},
             {"layers", kal::Value::list(std::move(layer_list))}});
        // The explicit move is needed because a member of a local is not moved implicitly on
        // return; without it the list would be copied.
        return std::move(run.entities);
    } catch (const std::exception& error) {
        // A failed conversion leaves the failure summary, never the one of
        // the import before.
        kal::Value errors = texts(reader_errors);
        // The reader's messages come first and the exception that stopped the conversion last. It
        // is added to the summary only; `last_import_errors` keeps just the reader's list.
        errors.push_back(kal::Value(std::string(error.what())));
        importer.last_import_summary = kal::Value::map(
            {{"objects", kal::Value(0)}, {"entities", kal::Value(0)}, {"errors", errors}});
        // Rethrows the original exception with its own type, so callers can still tell a KeyError
        // from a TypeError.
        throw;
    }
}

} // namespace

// Finds a point for a label. With the geometry library it asks for a point on the surface;
// otherwise it takes the mean of the vertices and moves to a vertex if that mean falls into a
// hole. Both halves are absent when no point can be given.
std::pair<std::optional<double>, std::optional<double>>
GmlFileImporter::_mpzp_centroid(const kal::Value& part) const {
    const auto [exterior_values, interior_values] = _mpzp_part_rings(part);
    if (exterior_values.size() < 3) {
        return {};
    }
    try {
        // Swapped to drawing axes first, so the returned point can be used as x and y directly.
        const std::vector<PointXY> exterior = swapped(exterior_values, "czesci planu");
        if (geometry_available()) {
            std::vector<std::vector<PointXY>> holes;
            for (const auto& ring : interior_values) {
                holes.push_back(swapped(list_of(ring), "czesci planu"));
            }
            return planning::point_on_surface(exterior, holes);
        }
        const auto module = kal::plugin::require_module<ph::Api>(ph::MODULE_NAME);
        // Without this test the holes cannot be checked, so no point is returned and the label is
        // left out, rather than the import failing.
        if (!module->point_in_polygon_xy) {
            return {};
        }
        double sum_x = 0.0;
        double sum_y = 0.0;
        for (const auto& [x, y] : exterior) {
            sum_x += x;
            sum_y += y;
        }
        // The mean of the corners, not the centre of the area. For (0,0), (4,0), (4,4), (0,4) it
        // is 8/4 = 2 on both axes. The length check above rules out a division by zero.
        const PointXY mean{sum_x / static_cast<double>(exterior.size()),
                           sum_y / static_cast<double>(exterior.size())};
        // Converted to drawing axes like the exterior, since both are compared in the same test.
        const auto holes =
            module->gml_ne_rings_to_dxf_xy(ne_rings(interior_values, "czesci planu"));
        const auto in_hole = [&](const PointXY& point) {
            return std::any_of(holes.begin(), holes.end(), [&](const ph::Ring& ring) {
                return module->point_in_polygon_xy(point, ring);
            });
        };
        if (!in_hole(mean)) {
            return {mean.first, mean.second};
        }
        // If a hole covers the mean (2,2) of that square, the first corner outside all holes is
        // taken, here (0,0). Ring order decides which corner wins.
        for (const auto& point : exterior) {
            if (!in_hole(point)) {
                return {point.first, point.second};
            }
        }
        // Reached only when every corner tests as inside a hole; the mean is then still returned,
        // so the label is kept.
        return {mean.first, mean.second};
    } catch (const std::exception&) {
        // A part whose rings do not read has no centroid (both halves absent).
        return {};
    }
}

namespace detail {

// The class is local to this source, so other code receives it through this function and uses it
// by its `PlanningImport` interface. Each call makes a new object.
std::shared_ptr<PlanningImport> make_planning_import() {
    return std::make_shared<PlanningZoneImport>();
}

} // namespace detail

} // namespace kal::sketchboard::feature_bridge
