// BDOT500 readers of fences, building blocks, building fixtures, sport and
// recreation objects and water.  References to buildings are stored as the
// file writes them, for later stages to resolve.

#include <string>
#include <string_view>
#include <utility>

#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// The reference exactly as written; an absent or empty href creates no key.
void set_reference(GMLObject& obj, std::string_view key, const xml::Element& elem,
                   std::string_view path) {
    if (std::string href = raw_href(elem, path); !href.empty()) {
        obj.attributes.set(std::string(key), Value(std::move(href)));
    }
}

// Only the first element is read; it sets the field even when it holds no
// readable point, so that the record says the file gave an unusable one.
void read_water_slope_point(GMLObject& obj, std::string_view field, const xml::Element& elem,
                            std::string_view path) {
    const auto holder = elem.find(path, namespaces_nsmap());
    if (!holder) {
        return;
    }
    const auto point = parse_point(holder, 2, &obj);
    obj.set_field(field, point ? point_to_value(*point) : Value());
}

} // namespace

void import_ogrodzenia(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu ogrodzenia: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_Ogrodzenia");
        parse_common_bdot_attrs(elem, *obj);
        if (const auto geometry = bdot_geometry(elem)) {
            obj->coordinates = parse_curve(*geometry, obj.get());
            obj->geometry_type = GeometryType::CURVE;
        }
        set_text_field(*obj, "rodzaj_ogrodzenia", elem, ".//ot:rodzajOgrodzenia");
        append_record(importer, obj);
    });
}

void import_blok_budynku_bdot(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu bloku budynku BDOT: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_BlokBudynku");
        parse_common_bdot_attrs(elem, *obj);
        if (const auto geometry = bdot_geometry(elem)) {
            obj->coordinates = parse_polygon(*geometry, obj.get());
        }
        set_text_field(*obj, "rodzaj_bloku", elem, ".//ot:rodzajBloku");
        set_text_field(*obj, "oznaczenie_bloku", elem, ".//ot:oznaczenieBloku");
        set_whole_number(*obj, "numer_najwyzszej_kondygnacji", elem,
                         ".//ot:numerNajwyzszejKondygnacji");
        set_whole_number(*obj, "numer_najnizszej_kondygnacji", elem,
                         ".//ot:numerNajnizszejKondygnacji");
        set_reference(*obj, "blok_z_budynkiem", elem, ".//ot:blokZBudynkiem");
        append_record(importer, obj);
    });
}

void import_obiekt_trwale_bdot(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu obiektu trwale zwiazanego BDOT: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_ObiektTrwaleZwiazanyZBudynkami");
        parse_common_bdot_attrs(elem, *obj);
        if (const auto geometry = bdot_geometry(elem)) {
            // A surface of polygon patches has no gml:Polygon inside; it is
            // still an area, read by the polygon reader like a polygon.
            if (has_gml_descendant(*geometry, {"Polygon", "Surface"})) {
                obj->coordinates = parse_polygon(*geometry, obj.get());
                obj->geometry_type = GeometryType::POLYGON;
            } else if (const auto multipoint =
                           geometry->find(".//gml:MultiPoint", namespaces_nsmap())) {
                set_multipoint_geometry(*obj, *multipoint);
            } else if (const auto point = parse_point(geometry, 2, obj.get())) {
                obj->coordinates = CoordinateList{*point};
                obj->geometry_type = GeometryType::POINT;
            }
        }
        set_text_field(*obj, "rodzaj_obiektu", elem, ".//ot:rodzajObiektu");
        read_bdot_direction_polyline(*obj, elem);
        set_reference(*obj, "budynek_z_obiektami", elem, ".//ot:budynekZObiektami");
        append_record(importer, obj);
    });
}

void import_sport_i_rekreacja(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu sportu i rekreacji: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_SportIRekreacja");
        parse_common_bdot_attrs(elem, *obj);
        read_bdot_area_line_or_point(*obj, elem);
        // Some producers write the kind element with a capital letter; it
        // wins when it holds a value.
        std::string kind = get_text(elem, ".//ot:RodzajObiektu");
        if (kind.empty()) {
            kind = get_text(elem, ".//ot:rodzajObiektu");
        }
        obj->set_field("rodzaj_obiektu", Value(std::move(kind)));
        append_record(importer, obj);
    });
}

void import_wody(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu wod: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_Wody");
        parse_common_bdot_attrs(elem, *obj);
        read_bdot_area_line_or_point(*obj, elem);
        set_text_field(*obj, "rodzaj_obiektu", elem, ".//ot:rodzajObiektu");
        set_text_field(*obj, "nazwa_wlasna", elem, ".//ot:nazwaWlasna");
        read_water_slope_point(*obj, "poczatek_gory_skarpy", elem, ".//ot:poczatekGorySkarpy");
        read_water_slope_point(*obj, "koniec_gory_skarpy", elem, ".//ot:koniecGorySkarpy");
        append_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
