// Drawing entities made from register records as the drawing import makes
// them: one entity per record, its state at import equal to its current one.

#include <string>
#include <unordered_map>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/polygon_holes/polygon_holes.hpp"
#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

namespace kal::sketchboard::delta_publisher {

namespace {

namespace rf = kal::host::register_features;

// Absent and blank values both come out as an empty string, so the callers need just one test for
// "no kind given".
std::string kind_of(const rf::GMLObject& obj, const char* key) {
    const auto value = obj.value_of(key, rf::Fallback::IfAbsentNullOrEmptyText);
    return value ? kal::py::trimmed_text(*value) : std::string();
}

} // namespace

// Exact type names are looked up first, then the types whose code depends on an attribute, then
// the common prefix. An unknown type gives an empty code, which entities_from_register_objects
// turns into the layer "GML".
std::string register_code_for_object(const rf::GMLObject& obj) {
    static const std::unordered_map<std::string, std::string> single = {
        {"EGB_JednostkaEwidencyjna", "EGJE"},
        {"EGB_ObrebEwidencyjny", "EGOB"},
        {"EGB_DzialkaEwidencyjna", "EGDE"},
        {"EGB_PunktGraniczny", "EGPG"},
        {"EGB_Budynek", "EGBU"},
        {"EGB_BlokBudynku", "EGBL"},
        {"EGB_ObiektTrwaleZwiazanyZBudynkiem", "EGBO"},
        {"EGB_KonturUzytkuGruntowego", "EGUG"},
        {"EGB_KonturKlasyfikacyjny", "EGKK"},
        {"EGB_AdresNieruchomosci", "EGAD"},
        {"OT_Ogrodzenia", "OTOG"},
        {"OT_Rzedna", "OTRZ"},
        {"OT_ZagospodarowanieTerenu", "OTZT"},
        {"OT_Wody", "OTWO"},
        {"GES_PrzewodWodociagowy", "SUWO"},
        {"GES_PrzewodKanalizacyjny", "SUKA"},
        {"GES_PrzewodElektroenergetyczny", "SUEE"},
        {"GES_PrzewodTelekomunikacyjny", "SUTE"},
        {"GES_PrzewodCieplowniczy", "SUCI"},
        {"GES_PrzewodGazowy", "SUGA"},
        {"GES_PrzewodSpecjalny", "SUSP"},
        {"GES_PrzewodNiezidentyfikowany", "SUIN"},
        {"GES_UrzadzeniaSiecWodociagowa", "SUUW"},
        {"GES_UrzadzeniaSiecKanalizacyjna", "SUUK"},
        {"GES_UrzadzeniaSiecElektroenergetyczna", "SUUE"},
        {"GES_UrzadzeniaSiecTelekomunikacyjna", "SUUT"},
        {"GES_UrzadzeniaSiecCieplownicza", "SUUC"},
        {"GES_UrzadzeniaSiecGazowa", "SUUG"},
        {"GES_UrzadzeniaSiecSpecjalna", "SUUS"},
        {"GES_InneUrzadzeniaTowarzyszace", "SUIU"},
        {"GES_UrzadzenieNiezidentyfikowane", "SUUI"},
        {"GES_Rzedna", "SURZ"},
    };
    const std::string type = obj.object_type.empty() ? obj.class_name() : obj.object_type;
    if (const auto it = single.find(type); it != single.end()) {
        return it->second;
    }
    if (type == "OT_Budowle") {
        // As the drawing import codes a structure: "OTD" and its kind letter.
        const std::string kind = kind_of(obj, "rodzaj_budowli");
        // Only the first letter counts and its case does not: a kind "b" gives "OTDB". An empty
        // kind must be caught first, since it would leave the bare "OTD".
        return kind.empty() ? "OTDI" : "OTD" + kal::text::upper(kind.substr(0, 1));
    }
    if (type == "OT_Komunikacja") {
        const std::string kind = kind_of(obj, "rodzaj_obiektu");
        // The comparison is exact and in lower case; every other value, a missing one included,
        // falls through to "OTKJ".
        return kind == "s" ? "OTKS" : kind == "c" ? "OTKC" : kind == "u" ? "OTKU" : "OTKJ";
    }
    if (type == "OT_Skarpa") {
        return kind_of(obj, "rodzaj_skarpy") == "u" ? "OTRU" : "OTRK";
    }
    // Searching backwards from position 0 can only match at the start, so this is a prefix test.
    if (type.rfind("OS_", 0) == 0) {
        return "OSPO";
    }
    return "";
}

// Records can be skipped, so positions in the result need not match positions in the input. The
// polygon-hole module is required before the loop and so is needed even for an empty list.
EntityList entities_from_register_objects(const std::vector<rf::GMLObjectPtr>& objects) {
    namespace ph = kal::host::polygon_holes;
    const auto& bound = detail::bound();
    const auto holes = kal::plugin::Registry::instance().require<ph::Api>(ph::MODULE_NAME);
    EntityList entities;
    entities.reserve(objects.size());
    for (const auto& obj : objects) {
        // A superseded version (an end of version without an end of object)
        // is left out, as the drawing import leaves it out.
        if (!obj || (detail::strip(obj->koniec_obiekt).empty() &&
                     !detail::strip(obj->koniec_wersja_obiekt).empty())) {
            continue;
        }
        auto ent = kal::host::sheet_items::make_entity();
        // A record without a geometry type is drawn as a point, while gml_geometry below stays
        // empty and so still shows that the type was absent.
        const auto geometry = obj->geometry_type.value_or(rf::GeometryType::POINT);
        ent->entity_type = geometry == rf::GeometryType::POINT ? "POINT" : "LWPOLYLINE";
        ent->is_closed = geometry == rf::GeometryType::POLYGON;
        ent->points.reserve(obj->coordinates.size());
        // Register coordinates come northing first; drawing points are (x, y), that is easting
        // first. The interior rings below need the same swap to stay aligned with the outline.
        for (const auto& [northing, easting] : obj->coordinates) {
            ent->points.emplace_back(easting, northing);
        }
        ent->gml_code = register_code_for_object(*obj);
        ent->layer = ent->gml_code.empty() ? std::string("GML") : ent->gml_code;
        ent->gml_local_id = obj->lokalny_id;
        ent->gml_version_id = obj->wersja_id;
        ent->gml_przestrzen_nazw = obj->przestrzen_nazw;
        ent->gml_start_obiekt = obj->start_obiekt;
        ent->gml_geometry =
            obj->geometry_type ? std::string(rf::value(*obj->geometry_type)) : std::string();

        Value attrs = Value::map();
        for (const auto& [key, value] : obj->fields()) {
            if (key != "presentations") {
                attrs.set(key, value);
            }
        }
        // Written after the record's own fields, so on a shared key the value from the attribute
        // map is the one that remains.
        for (const auto& [key, value] : detail::map_or_empty(obj->attributes).as_map()) {
            attrs.set(key, value);
        }
        std::vector<ph::Ring> rings;
        for (const auto& ring : obj->interior_rings) {
            ph::Ring xy;
            for (const auto& [northing, easting] : ring) {
                xy.emplace_back(easting, northing);
            }
            rings.push_back(std::move(xy));
        }
        // Runs for records without interior rings too, with an empty list.
        holes->set_attr_interior_rings_xy(attrs, rings);

        // Stripped before the test, so an end mark of blanks alone leaves the object open.
        const std::string closed = detail::strip(obj->koniec_obiekt);
        if (!closed.empty()) {
            // Closed by the register before the import: kept as context, never exported.
            ent->gml_status = "deleted";
            ent->gml_koniec_obiekt = closed;
            attrs.set(bound.SOURCE_CLOSED_OBJECT_ATTR, Value(closed));
        } else {
            ent->gml_status = "from_gml";
        }
        ent->gml_attributes = std::move(attrs);
        // Has to come after the attributes are moved in and before the originals are taken below;
        // anything it records on the entity is then part of both states and does not look like an
        // edit.
        bound.rounding->capture_source_geometry_precision(*ent);
        // The baseline for later comparison: the slope checks read these originals to tell a top
        // end taken over from the register from one changed in the drawing.
        ent->gml_original_attributes = ent->gml_attributes;
        ent->gml_original_points = ent->points;
        ent->from_gml = true;
        entities.push_back(std::move(ent));
    }
    return entities;
}

} // namespace kal::sketchboard::delta_publisher
