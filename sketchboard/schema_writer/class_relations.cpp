// The register's rule book for the children that no attribute mapping
// produces: the relations between EGiB objects (which are required, which
// are inferred, which stay empty because the register's own file has them
// empty, and in which order they stand), the land-use rows of a parcel, the
// slope-top points, directional polylines and building links of BDOT500.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"

namespace kal::sketchboard::schema_writer::detail {

namespace {

using kal::xml::Element;

/// Precincts and cadastral units always list at least this many boundary points.
constexpr std::size_t kMinimumBoundaryPointSlots = 3;

// Both words are compared exactly, so "historical", an empty text or any other state counts as
// neither. In this code the answer decides whether a building may look for its parcel by overlap.
bool new_or_modified(const GMLObject& obj) {
    return obj.change_type == "new" || obj.change_type == "modified";
}

// Opens a parenthesis before the object's label and leaves it open, so each caller's text has to
// begin with ")". Since it never returns, callers can carry on after it as if the missing relation
// were there. Children already appended to the feature at that point are not taken back.
[[noreturn]] void refuse(const GMLObject& obj, const std::string& class_name,
                         const std::string& text) {
    throw kal::ValueError("EGIB: " + class_name + " (" + egib_obj_label(obj) + text);
}

// Differs from append_fragment only in the last flag given to append_xlink_relation. The choice
// goes with the relation, not with the value: boundary points, a building's address and the owning
// building go through this one, parcels, units and locations through the other.
void append_bare(const Element& feature, std::string_view ns_prefix, std::string_view tag,
                 const std::string& href) {
    append_xlink_relation(feature, ns_prefix, tag, kal::Value(href), true);
}

void append_fragment(const Element& feature, std::string_view ns_prefix, std::string_view tag,
                     const std::string& href) {
    append_xlink_relation(feature, ns_prefix, tag, kal::Value(href), false);
}

/// The texts of one list of a map value (none when it is absent).
std::vector<std::string> listed_texts(const kal::Value& map, std::string_view key) {
    std::vector<std::string> texts;
    // Only a map is searched. A marker of another kind, a missing key and a value that is not a
    // sequence all end in the same empty list, so callers need no checks of their own.
    const kal::Value* value = map.is_map() ? map.find(std::string(key)) : nullptr;
    if (value && value->is_sequence()) {
        for (const auto& item : value->elements()) {
            texts.push_back(kal::py::text_or_empty(item));
        }
    }
    return texts;
}

/// A new parcel whose parents all hold the relation empty in the register
/// inherits the emptiness ("_egib_inherited_empty": the relations, the
/// parcel's identifier and its parents'): one empty element, and the defect
/// named with the parcel and its parents.
bool keep_inherited_empty_relation(const GMLObject& obj, const Element& feature,
                                   std::string_view ns_prefix, const std::string& relation_name) {
    // Returns true only after it has written the empty element itself, which tells the caller
    // neither to refuse the parcel nor to write the relation again. A false result leaves the
    // feature untouched.
    const kal::Value* marker = attribute(obj, "_egib_inherited_empty");
    if (marker == nullptr) {
        return false;
    }
    const auto relations = listed_texts(*marker, "relations");
    // The marker covers only the relations it lists. A parcel that inherits an empty JRG2 can
    // still be refused for a missing lokalizacjaDzialki.
    if (std::find(relations.begin(), relations.end(), relation_name) == relations.end()) {
        return false;
    }
    append_fragment(feature, ns_prefix, relation_name, "");
    std::string parents;
    for (const auto& parent : listed_texts(*marker, "parents")) {
        // The separator goes in front of each parent but the first: 12/1 and 12/2 become "12/1,
        // 12/2".
        parents += (parents.empty() ? "" : ", ") + parent;
    }
    const std::string child = kal::py::text_or_empty(marker->get_or("child"));
    add_source_defect(obj.object_type + " " + egib_obj_label(obj) +
                      (child.empty() ? std::string() : " (działka " + child + ")") +
                      ": działki, z których powstała (" + parents +
                      "), mają w pliku z zasobu pustą relację " + relation_name +
                      ". Nowa działka zachowuje ją pustą - zgłoś to do PODGiK.");
    return true;
}

// Appends the children in a fixed order: land use, additional information, JRG2, addresses,
// boundary points, location. Each step adds to the end of the feature, so moving a block moves its
// elements in the output. Land use, JRG2, boundary points and location can each stop the export,
// while additional information and addresses may be missing.
void build_parcel(const GMLObject& obj, const Element& feature, std::string_view ns_prefix) {
    // The call gets the feature and does its work before the test, so the land-use rows come ahead
    // of everything below. A count of zero or less means refusal.
    if (build_egib_klasouzytek(feature, obj, ns_prefix) <= 0) {
        refuse(obj, "EGB_DzialkaEwidencyjna",
               ") nie ma wymaganego klasouzytku. Uzupelnij OFU/OZU/OZK albo wygeneruj klasouzytki "
               "przed eksportem.");
    }
    // The field is tried before the attributes, and the first text that is not empty wins. An
    // empty field therefore does not hide a filled attribute.
    const std::string additional =
        pick_first_non_empty({field_value_or_none(obj, "dodatkowe_informacje"),
                              attribute_or_none(obj, "dodatkowe_informacje"),
                              attribute_or_none(obj, "dodatkoweInformacje")});
    if (!additional.empty()) {
        append_child(feature, ns_prefix, "dodatkoweInformacje").set_text(additional);
    }

    // A unit that can be resolved wins over every marker. Without one, an empty JRG2 is accepted
    // for three reasons, tried in turn: the user's choice, emptiness inherited from the parents,
    // and emptiness in the source. The tests are chained so that the first one to succeed ends the
    // search, and a parcel with both kinds of marker does not get a second empty element.
    const std::string jrg2 = resolve_dzialka_jrg2_href(obj);
    if (!jrg2.empty()) {
        append_fragment(feature, ns_prefix, "JRG2", jrg2);
    } else {
        // The user's choice of no unit still writes the required element, empty.
        const kal::Value* allow_empty = attribute(obj, "_egib_allow_empty_jrg2");
        if (allow_empty && kal::py::truthy(*allow_empty)) {
            append_fragment(feature, ns_prefix, "JRG2", "");
        } else if (!keep_inherited_empty_relation(obj, feature, ns_prefix, "JRG2") &&
                   !keep_source_empty_relation(obj, feature, ns_prefix, "JRG2")) {
            refuse(
                obj, "EGB_DzialkaEwidencyjna",
                ") nie ma wymaganej relacji JRG2. Uzupelnij jednostke rejestrowa przed eksportem.");
        }
    }

    for (const auto& href : resolve_dzialka_adres_hrefs(obj)) {
        append_fragment(feature, ns_prefix, "adresDzialki", href);
    }

    // The count is checked before any point is written. Two references are refused with the number
    // 2 in the message, three pass. Precincts and units are treated differently: their missing
    // points are filled up with empty elements.
    const auto points =
        resolve_granica_hrefs(obj, {"punkt_granicy_dzialki_refs", "punktGranicyDzialki"});
    if (points.size() < 3) {
        refuse(obj, "EGB_DzialkaEwidencyjna",
               ") ma tylko " + std::to_string(points.size()) +
                   " poprawne relacje punktGranicyDzialki; wymagane sa co najmniej 3.");
    }
    for (const auto& href : points) {
        append_bare(feature, ns_prefix, "punktGranicyDzialki", href);
    }

    // Follows the JRG2 pattern, but without a user's choice of emptiness: `_egib_allow_empty_jrg2`
    // has no effect on the location.
    const std::string location = resolve_lokalizacja_dzialki_href(obj);
    if (!location.empty()) {
        append_fragment(feature, ns_prefix, "lokalizacjaDzialki", location);
    } else if (!keep_inherited_empty_relation(obj, feature, ns_prefix, "lokalizacjaDzialki") &&
               !keep_source_empty_relation(obj, feature, ns_prefix, "lokalizacjaDzialki")) {
        refuse(obj, "EGB_DzialkaEwidencyjna", ") nie ma wymaganej relacji lokalizacjaDzialki.");
    }
}

// Looks for the building's parcels in falling order of trust: stored references, a relation kept
// empty from the source, then overlap of geometry. If all three fail, the building is refused.
void build_building(const GMLObject& obj, const Element& feature, std::string_view ns_prefix) {
    auto parcels = resolve_relation_list(
        obj, {"dzialka_zabudowana_ref", "dzialki_zabudowane_refs", "dzialkaZabudowana"});
    bool kept_from_source = false;
    if (parcels.empty()) {
        // Asked only when there are no stored references. Success switches off both the overlap
        // search and the refusal, and because `parcels` stays empty, the loop below then adds
        // nothing to the relation that was kept.
        kept_from_source = keep_source_empty_relation(obj, feature, ns_prefix, "dzialkaZabudowana");
    }
    // Geometry may supply a parcel only for a new or modified building. One in any other state,
    // without references and without a kept empty relation, goes straight to the refusal.
    if (parcels.empty() && !kept_from_source && new_or_modified(obj)) {
        parcels = resolve_building_parcel_hrefs_by_overlap(obj);
    }
    if (parcels.empty() && !kept_from_source) {
        refuse(obj, "EGB_Budynek",
               ") nie ma wymaganej relacji dzialkaZabudowana. Wskaz dzialke jawnie; eksporter nie "
               "zapisuje pustej relacji.");
    }
    for (const auto& href : parcels) {
        append_fragment(feature, ns_prefix, "dzialkaZabudowana", href);
    }

    const std::string address = pick_first_non_empty({field_value_or_none(obj, "adres_budynku_ref"),
                                                      attribute_or_none(obj, "adres_budynku_ref"),
                                                      attribute_or_none(obj, "adresBudynku")});
    // The address is optional, and without one no element is written, not even an empty one.
    if (!address.empty()) {
        append_bare(feature, ns_prefix, "adresBudynku", resolve_export_href(kal::Value(address)));
    }
}

/// Writes the references, then empty elements until there are three.
void append_boundary_point_slots(const Element& feature, std::string_view ns_prefix,
                                 std::string_view tag, const std::vector<std::string>& hrefs) {
    for (const auto& href : hrefs) {
        append_bare(feature, ns_prefix, tag, href);
    }
    // Counting starts at the number of references already written: one reference is followed by
    // two empty elements, none by three, and four by none. Nothing is subtracted, so a list longer
    // than the minimum cannot wrap the unsigned counter.
    for (std::size_t i = hrefs.size(); i < kMinimumBoundaryPointSlots; ++i) {
        append_bare(feature, ns_prefix, tag, "");
    }
}

/// The building of a block or of an attached object, on the version the
/// object names for a historical object, else on the version written now.
void append_owning_building(const GMLObject& obj, const Element& feature,
                            std::string_view ns_prefix, std::string_view tag,
                            std::string_view xlink_key) {
    // The order of the four sources sets their priority: the field first, then the attribute of
    // the same name, the key with the `xlink_` prefix, and last the element's own name. Finding
    // nothing is no reason to refuse here; the empty text goes on to the resolver and the relation
    // is still appended.
    const std::string value = pick_first_non_empty(
        {field_value_or_none(obj, "budynek_ref"), attribute_or_none(obj, "budynek_ref"),
         attribute_or_none(obj, xlink_key), attribute_or_none(obj, tag)});
    const std::string href = obj.change_type == "historical"
                                 ? resolve_export_href(kal::Value(value))
                                 : resolve_current_export_href(kal::Value(value));
    append_bare(feature, ns_prefix, tag, href);
}

// Chooses the relations by exact class name. EGiB classes not named here, such as
// EGB_PunktGraniczny or EGB_AdresNieruchomosci, pass through without gaining a child. Of the
// branches, only those for parcels and buildings call refuse; the others hand on what their
// resolver returns without checking whether it is empty.
void build_egib(const GMLObject& obj, const Element& feature, std::string_view ns_prefix) {
    const std::string& type = obj.object_type;
    if (type == "EGB_DzialkaEwidencyjna") {
        build_parcel(obj, feature, ns_prefix);
    } else if (type == "EGB_Budynek") {
        build_building(obj, feature, ns_prefix);
    } else if (type == "EGB_KonturKlasyfikacyjny") {
        append_fragment(feature, ns_prefix, "lokalizacjaKonturu",
                        resolve_lokalizacja_konturu_href(obj));
    } else if (type == "EGB_KonturUzytkuGruntowego") {
        append_fragment(feature, ns_prefix, "lokalizacjaUzytku",
                        resolve_lokalizacja_uzytku_href(obj));
    } else if (type == "EGB_ObrebEwidencyjny") {
        append_boundary_point_slots(
            feature, ns_prefix, "punktGranicyObrebu",
            resolve_relation_list(obj, {"punkt_granicy_obrebu_refs", "punktGranicyObrebu"}));
        append_fragment(feature, ns_prefix, "lokalizacjaObrebu",
                        resolve_lokalizacja_obrebu_href(obj));
    } else if (type == "EGB_JednostkaEwidencyjna") {
        append_boundary_point_slots(
            feature, ns_prefix, "punktGranicyJednEwid",
            resolve_relation_list(obj, {"punkt_granicy_jednostki_refs", "punktGranicyJednEwid"}));
    } else if (type == "EGB_BlokBudynku") {
        append_owning_building(obj, feature, ns_prefix, "budynekZBlokiemBud",
                               "xlink_budynekZBlokiemBud");
    } else if (type == "EGB_ObiektTrwaleZwiazanyZBudynkiem") {
        append_owning_building(obj, feature, ns_prefix, "budynekZElementamiZwiazanymi",
                               "xlink_budynekZElementamiZwiazanymi");
    }
}

/// The first two numbers of a stored point; nothing when it is not one.
std::optional<Point> slope_point(const GMLObject& obj, std::string_view name) {
    // An absent value and a falsy one, such as an empty text or list, both mean that there is no
    // point, and neither reaches the parser.
    const auto stored = field_value(obj, name);
    if (!stored || !kal::py::truthy(*stored)) {
        return std::nullopt;
    }
    return point_from_value(*stored);
}

void append_slope_tops(const GMLObject& obj, const Element& feature, std::string_view ns_prefix,
                       std::string_view srs_name) {
    const auto start = slope_point(obj, "poczatek_gory_skarpy");
    const auto end = slope_point(obj, "koniec_gory_skarpy");
    // Either end may be missing without affecting the other. Only when both are missing is nothing
    // written at all.
    if (!start && !end) {
        return;
    }
    const int precision = geometry_coordinate_precision(obj);
    // Wraps one coordinate pair as holder, gml:Point and gml:pos. An identifier is drawn for each
    // point actually written, the start before the end, so a missing start uses none up and
    // swapping the calls below would swap the identifiers.
    const auto append_point = [&](std::string_view tag, const Point& point) {
        const auto holder = append_child(feature, ns_prefix, tag);
        const auto gml_point = append_child(holder, "gml", "Point");
        gml_point.set(ns("gml", "id"), next_geom_id(obj));
        gml_point.set("srsName", srs_name);
        append_child(gml_point, "gml", "pos").set_text(coords_to_pos_list({point}, precision));
    };
    if (start) {
        append_point("poczatekGorySkarpy", *start);
    }
    if (end) {
        append_point("koniecGorySkarpy", *end);
    }
}

/// A BDOT500 building link, written as stored: an href without "#" added and without a type.
void append_raw_link(const Element& feature, std::string_view ns_prefix, std::string_view tag,
                     const std::string& value) {
    // The element is appended before the value is looked at, so an empty value leaves a bare
    // element without an href.
    const auto link = append_child(feature, ns_prefix, tag);
    if (!value.empty()) {
        link.set(ns("xlink", "href"), value);
    }
}

std::string raw_text(const kal::Value& value) {
    if (value.is_none()) {
        return "";
    }
    return kal::py::py_str(value);
}

} // namespace

// Adds the children in sequence after testing the prefix once and the class name several times.
// The tests are separate, not a chain, because one class can need more than one step:
// OT_ObiektTrwaleZwiazanyZBudynkami gets its directional polyline first and its building link
// after it.
void build_special_elements(const GMLObject& obj, const Element& feature,
                            std::string_view ns_prefix, std::string_view srs_name) {
    if (ns_prefix == "egb") {
        build_egib(obj, feature, ns_prefix);
    }
    const std::string& type = obj.object_type;
    if (type == "OT_Skarpa" || type == "OT_Wody") {
        append_slope_tops(obj, feature, ns_prefix, srs_name);
    }
    if (type == "OT_Komunikacja" || type == "OT_Budowle" ||
        type == "OT_ObiektTrwaleZwiazanyZBudynkami") {
        append_polilinia_kierunkowa(obj, feature, ns_prefix, srs_name);
    }
    if (type == "OT_BlokBudynku") {
        append_raw_link(feature, ns_prefix, "blokZBudynkiem",
                        raw_text(attribute_or_none(obj, "blok_z_budynkiem")));
    }
    if (type == "OT_ObiektTrwaleZwiazanyZBudynkami") {
        std::string value = raw_text(attribute_or_none(obj, "budynek_z_obiektami"));
        const kal::Value* pointed = attribute(obj, "_budynek_z_obiektami_wskazany");
        // The stored link is replaced by a resolved one only if it is not empty and the object is
        // marked as having had its building pointed out. Without the mark the stored text is
        // written unchanged, and a mark without a link still gives an empty element.
        if (!value.empty() && pointed && kal::py::truthy(*pointed)) {
            value = resolve_current_export_href(kal::Value(value));
        }
        append_raw_link(feature, ns_prefix, "budynekZObiektami", value);
    }
}

} // namespace kal::sketchboard::schema_writer::detail
