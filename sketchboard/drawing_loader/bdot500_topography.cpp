// BDOT500 readers of transport areas, slopes, elevation points, buildings not
// shown in the cadastre, land development and structures.  Each reads one
// feature into one record under its own guard; coordinates stay as the file
// writes them (the readings record the source precision on the record).

#include <optional>
#include <string>
#include <string_view>

#include "common/core/console.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/attributes.hpp"
#include "sketchboard/drawing_loader/detail/bdot500_gesut_readers.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/geometry.hpp"
#include "sketchboard/drawing_loader/detail/reader_support.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

namespace rf = host::register_features;

// The first slope-top point that any of the matching elements yields.
void read_first_slope_point(GMLObject& obj, std::string_view field, const xml::Element& elem,
                            std::string_view path) {
    // A candidate without a readable point is passed over: if the first is unusable and the second
    // is good, the second is stored. When none is readable the field is not set at all, whereas
    // the water reader stores an empty value for an unusable point.
    for (const auto& candidate : elem.findall(path, namespaces_nsmap())) {
        if (const auto point = parse_point(candidate, 2, &obj)) {
            obj.set_field(field, point_to_value(*point));
            return;
        }
    }
}

} // namespace

// The record is filled completely before append_record hands it to the importer, so a failure in
// an earlier step leaves no half-read record behind. The other readers here keep the same order.
void import_komunikacja(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu komunikacji: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_Komunikacja");
        parse_common_bdot_attrs(elem, *obj);
        // A feature without geometry is still recorded, with its attributes and no coordinates
        // from the file.
        if (const auto geometry = bdot_geometry(elem)) {
            // Both searches are made; a multi-surface of polygons or surfaces
            // passes through them too.
            const bool polygon = has_gml_descendant(*geometry, {"Polygon"});
            const bool surface = has_gml_descendant(*geometry, {"Surface"});
            // The area reading comes first, and the line reading is tried only when neither
            // element is present. An area is marked POLYGON even if its ring comes back empty,
            // while a line is marked CURVE only when it holds at least one pair.
            if (polygon || surface) {
                obj->coordinates = parse_polygon(*geometry, obj.get());
                obj->geometry_type = GeometryType::POLYGON;
            } else if (CoordinateList line = parse_curve(*geometry, obj.get()); !line.empty()) {
                obj->coordinates = std::move(line);
                obj->geometry_type = GeometryType::CURVE;
            }
        }
        // The last argument is the kind that stands in when the file gives none, so this field
        // differs from rodzaj_nawierzchni below, which is simply left unset.
        obj->set_field("rodzaj_obiektu", Value(get_text(elem, ".//ot:rodzajObiektu", "j")));
        // The mark is written only when a direction polyline was read from the feature. Without
        // one the key stays absent, which is not the same as holding true.
        if (read_bdot_direction_polyline(*obj, elem)) {
            obj->attributes.set("_gml_synthetic_polilinia_kierunkowa", Value(false));
        }
        if (std::string surface_kind = get_text(elem, ".//ot:rodzajNawierzchni");
            !surface_kind.empty()) {
            obj->set_field("rodzaj_nawierzchni", Value(std::move(surface_kind)));
        }
        set_whole_number(*obj, "polozenie", elem, ".//ot:polozenie");
        append_record(importer, obj);
    });
}

// Neither geometry branch sets geometry_type here, unlike in the transport reader, so code that
// relies on the type must not expect this function to tell an area from a line.
void import_skarpa(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu skarpy: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_Skarpa");
        parse_common_bdot_attrs(elem, *obj);
        if (const auto geometry = bdot_geometry(elem)) {
            // MultiSurface is tested as well, so a multi-surface goes to the polygon reader even
            // when no gml:Polygon or gml:Surface is found inside it.
            if (has_gml_descendant(*geometry, {"Polygon", "Surface", "MultiSurface"})) {
                obj->coordinates = parse_polygon(*geometry, obj.get());
            } else if (CoordinateList line = parse_curve(*geometry, obj.get()); !line.empty()) {
                // A slope outline drawn as an open line is stored closed; a
                // line of two pairs has no outline to close.
                if (line.size() > 2 && line.back() != line.front()) {
                    // Three pairs A, B, C become A, B, C, A, while A, B, C, A is left alone. The
                    // ends are compared exactly, so a line whose ends differ by 0.01 counts as
                    // open and gets a closing pair.
                    line.push_back(line.front());
                }
                obj->coordinates = std::move(line);
            }
        }
        obj->set_field("rodzaj_skarpy", Value(get_text(elem, ".//ot:rodzajSkarpy", "k")));
        // The two ends are read independently, so a record can carry one without the other.
        read_first_slope_point(*obj, "poczatek_gory_skarpy", elem, ".//ot:poczatekGorySkarpy");
        read_first_slope_point(*obj, "koniec_gory_skarpy", elem, ".//ot:koniecGorySkarpy");
        append_record(importer, obj);
    });
}

void import_rzedna_bdot(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu rzednej BDOT: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_Rzedna");
        parse_common_bdot_attrs(elem, *obj);
        if (const auto geometry = bdot_geometry(elem)) {
            // The coordinates end up as one pair or, when no point can be read, untouched; the
            // record is stored in both cases.
            if (const auto point = parse_point(geometry, 2, obj.get())) {
                obj->coordinates = CoordinateList{*point};
            }
        }
        obj->set_field("rodzaj_rzednej", Value(get_text(elem, ".//ot:rodzajRzednej", "n")));
        // The height stays the text of the file: the drawing labels it as written.
        if (std::string height = get_text(elem, ".//ot:rzedna"); !height.empty()) {
            // The field exists only when the file gives a height, so a missing height cannot be
            // mistaken for an empty label or for zero.
            obj->set_field("rzedna", Value(std::move(height)));
        }
        append_record(importer, obj);
    });
}

void import_budynek_niewykazany(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu budynku niewykazanego: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_BudynekNiewykazanyWEGIB");
        parse_common_bdot_attrs(elem, *obj);
        if (const auto geometry = bdot_geometry(elem)) {
            // The geometry goes straight to the polygon reader without a test of its kind, and an
            // empty result is stored as it is.
            obj->coordinates = parse_polygon(*geometry, obj.get());
        }
        // This kind and the next one are set even when their text is empty, whereas status falls
        // back to "i". A reader of the record can thus meet an empty kind.
        obj->set_field("rodzaj_budynku", Value(get_text(elem, ".//ot:rodzajBudynku")));
        obj->set_field("rodzaj_kst", Value(get_text(elem, ".//ot:rodzajKST")));
        obj->set_field("status", Value(get_text(elem, ".//ot:status", "i")));
        set_whole_number(*obj, "liczba_kondygnacji_nadziemnych", elem,
                         ".//ot:liczbaKondygnacjiNadziemnych");
        set_whole_number(*obj, "liczba_kondygnacji_podziemnych", elem,
                         ".//ot:liczbaKondygnacjiPodziemnych");
        append_record(importer, obj);
    });
}

void import_zagospodarowanie_terenu(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu zagospodarowania terenu: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_ZagospodarowanieTerenu");
        parse_common_bdot_attrs(elem, *obj);
        // Kept in a variable because it is needed twice: the field gets a copy, and the progress
        // message at the end still reads the text.
        const std::string kind = get_text(elem, ".//ot:rodzajObiektu", "l");
        obj->set_field("rodzaj_obiektu", Value(kind));
        if (const auto geometry = bdot_geometry(elem)) {
            // A multipoint keeps all its points, held as the fixture and
            // device readers hold theirs; read as a single point it would
            // lose every point but the first.
            if (const auto multipoint = geometry->find(".//gml:MultiPoint", namespaces_nsmap())) {
                // Finding a multipoint settles the choice, even if its points turn out unreadable:
                // the readings below are not tried then.
                set_multipoint_geometry(*obj, *multipoint);
            } else if (const auto point = parse_point(geometry, 2, obj.get())) {
                // From here on each reading runs only if the one before it gave nothing, in the
                // order point, polygon, line. Coordinates and type are set together, so a geometry
                // that none of them can read leaves both untouched.
                obj->coordinates = CoordinateList{*point};
                obj->geometry_type = GeometryType::POINT;
            } else if (CoordinateList ring = parse_polygon(*geometry, obj.get()); !ring.empty()) {
                obj->coordinates = std::move(ring);
                obj->geometry_type = GeometryType::POLYGON;
            } else if (CoordinateList line = parse_curve(*geometry, obj.get()); !line.empty()) {
                obj->coordinates = std::move(line);
                obj->geometry_type = GeometryType::CURVE;
            }
        }
        // The register's rotation is not taken over: the drawing places the
        // symbol upright.
        obj->set_field("kat_obrotu", Value(0.0));
        append_record(importer, obj);
        // The type is optional and may be unset when no reading succeeded, so it is tested before
        // it is dereferenced. The message then says "BRAK", and the record has already been stored
        // all the same.
        const std::string geom =
            obj->geometry_type ? std::string(rf::value(*obj->geometry_type)) : std::string("BRAK");
        // The count is that of the record's own coordinate list, so a polygon stored with five
        // pairs reports coords=5.
        console::progress("[ROR IZU] Zaimportowano zagospodarowanie: rodzaj=" + kind + ", geom=" +
                          geom + ", coords=" + std::to_string(obj->coordinates.size()) + " pkt");
    });
}

void import_budowle(RORIZUImporter& importer, const xml::Element& elem) {
    guard_feature(importer, "Blad importu budowli: ", elem, [&] {
        const GMLObjectPtr obj = make_record("OT_Budowle");
        parse_common_bdot_attrs(elem, *obj);
        read_bdot_area_line_or_point(*obj, elem);
        // There is no fallback kind here: a structure whose kind is not given is stored with an
        // empty text.
        obj->set_field("rodzaj_budowli", Value(get_text(elem, ".//ot:rodzajBudowli")));
        // The result is not used, so a structure with a direction polyline does not get the mark
        // that import_komunikacja writes beside it.
        read_bdot_direction_polyline(*obj, elem);
        append_record(importer, obj);
    });
}

} // namespace kal::sketchboard::drawing_loader::detail
