// Building records: identity, kind, floors, outline, parcels, address and
// address point; and the module entry that gathers the extract.

#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

// The code is matched without regard to case, so "M" and "m" both give "Mieszkalny". A code
// outside the table is returned just as the file wrote it.
std::string kind_label(const std::string& code) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"m", "Mieszkalny"},         {"p", "Przemyslowy"},          {"t", "Transportu"},
        {"h", "Handlowo-uslugowy"},  {"s", "Zbiorniki i magazyny"}, {"b", "Biurowy"},
        {"z", "Szpitale i opieka"},  {"k", "Oswiaty i kultury"},    {"g", "Gospodarczy rolnictwa"},
        {"i", "Inny niemieszkalny"},
    };
    const std::string lower = text::lower(code);
    for (const auto& [key, label] : kinds) {
        if (lower == key) {
            return label;
        }
    }
    return code;
}

// Only plain digits make a count: a missing text, "-1", "2.5" or " 3" all give 0, while "12" gives
// 12. The check runs first so that the conversion meets nothing but digits.
Value floors(const std::optional<std::string>& text) {
    if (!text || text->empty()) {
        return Value(std::int64_t{0});
    }
    for (const char c : *text) {
        if (c < '0' || c > '9') {
            return Value(std::int64_t{0});
        }
    }
    return py::py_int_value(*text);
}

// Two items a and b give "['a', 'b']" and no items give "[]". Quotes inside an item are not
// escaped; the text goes to the console.
std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", '" : "'") + items[i] + "'";
    }
    return out + "]";
}

// What identifies a building in the register.
struct BuildingIdentity {
    std::string id;
    // Kept as written in the file; building_record stores it beside the label that kind_label
    // makes from it.
    std::string kind_code;
    std::string gml_id;
    // Empty while the object has no recorded end. A non-empty text turns the record's status into
    // "deleted".
    std::string ended;
};

// The parcels a building stands on and the basis of its version.
struct BuildingParcels {
    // Starts as an empty list and not as null, so that building_record can ask for its size when
    // no parcel is found.
    Value parcel_ids = Value::list();
    // Still carries any leading "#" of the link; _parse_buildings strips them before the record is
    // made.
    std::string basis;
};

// Collects the building objects of the document, in document order.
std::vector<xml::Element> building_elements(const xml::Element& root) {
    // The position in this vector identifies a building from here on: replacing_versions answers
    // with a vector of the same length and order.
    std::vector<xml::Element> buildings;
    root.walk([&](const xml::Element& element) {
        if (name_is(element, "egb_budynek")) {
            buildings.push_back(element);
        }
        return true;
    });
    return buildings;
}

// The building's gml:id, in the GML 3.2 namespace or as written.
std::string building_gml_id(const xml::Element& building, const std::string& gml32_id) {
    // The namespaced attribute is tried first and the literal "gml:id" second. A building with
    // neither gives an empty text.
    std::string gml_id = building.get(gml32_id).value_or("");
    return gml_id.empty() ? building.get("gml:id").value_or("") : gml_id;
}

// Where one version of a building stands among the versions of its object.
struct BuildingVersion {
    std::string object;  // namespace and lokalnyId; empty when the file gives no lokalnyId
    std::string started; // wersjaId, else startWersjaObiekt
    std::string version_end;
    std::string gml_id;
};

// Namespace and lokalnyId are joined by "|", so equal local ids in two namespaces stay apart: "NS"
// and "abc" give "NS|abc", and a missing namespace gives "|abc".
BuildingVersion building_version(const xml::Element& building, const std::string& gml_id) {
    BuildingVersion version;
    const std::string local_id =
        text::py_strip(or_empty(GMLParserEngine::_get_text(building, {"lokalnyId"})));
    if (!local_id.empty()) {
        version.object =
            text::py_strip(or_empty(GMLParserEngine::_get_text(building, {"przestrzenNazw"}))) +
            "|" + local_id;
    }
    // The start date of the version is consulted only when wersjaId is missing or blank.
    version.started = text::py_strip(or_empty(GMLParserEngine::_get_text(building, {"wersjaId"})));
    if (version.started.empty()) {
        version.started =
            text::py_strip(or_empty(GMLParserEngine::_get_text(building, {"startWersjaObiekt"})));
    }
    version.version_end =
        text::py_strip(or_empty(GMLParserEngine::_get_text(building, {"koniecWersjaObiekt"})));
    version.gml_id = gml_id;
    return version;
}

// Whether `newer` replaces `older`, a version of the same object: it began
// later (the register's date-times compare as texts); where either lacks
// its date-time, a version still open replaces a closed one.
bool replaces(const BuildingVersion& newer, const BuildingVersion& older) {
    // Date-times written with the year first sort correctly as text: "2021-01-01T00:00:00" is
    // greater than "2020-12-31T23:59:59". Equal texts do not replace each other, so two versions
    // with the same start both stay.
    if (!newer.started.empty() && !older.started.empty()) {
        return newer.started > older.started;
    }
    return newer.version_end.empty();
}

// For each building element, the gml:id of the newer version of its object
// that replaces it, or an empty text: a version whose end is recorded
// (koniecWersjaObiekt) and that a later version of the same lokalnyId
// follows is history, not a building of the file.  The last version of an
// ended building stays: it is how the register tells the building ended.
std::vector<std::string> replacing_versions(const std::vector<xml::Element>& buildings,
                                            const std::string& gml32_id) {
    std::vector<BuildingVersion> versions;
    // Maps each object to the positions of its versions. A building without a lokalnyId is not
    // entered, so it cannot be taken for a version of another.
    std::unordered_map<std::string, std::vector<std::size_t>> by_object;
    for (const auto& building : buildings) {
        versions.push_back(building_version(building, building_gml_id(building, gml32_id)));
        if (!versions.back().object.empty()) {
            by_object[versions.back().object].push_back(versions.size() - 1);
        }
    }
    std::vector<std::string> replaced_by(versions.size());
    for (std::size_t i = 0; i < versions.size(); ++i) {
        // An open version is not replaced, whatever others exist, and a building without an object
        // key has nothing to be compared with.
        if (versions[i].version_end.empty() || versions[i].object.empty()) {
            continue;
        }
        // The first version in document order that replaces this one is named, which need not be
        // the newest. With versions of 2019 and 2020 ended and one of 2021 open, in that order,
        // the first names the second, the second names the third, and the third stays.
        for (const std::size_t j : by_object[versions[i].object]) {
            if (j != i && replaces(versions[j], versions[i])) {
                // The "?" stands for a missing gml:id, because an empty text would tell the caller
                // that the building was not replaced.
                replaced_by[i] = versions[j].gml_id.empty() ? "?" : versions[j].gml_id;
                break;
            }
        }
    }
    return replaced_by;
}

// Reads the building's identifier, kind code, gml:id and end of object.
BuildingIdentity building_identity(const xml::Element& building, const std::string& gml32_id) {
    BuildingIdentity identity;
    identity.id = or_empty(GMLParserEngine::_get_text(building, {"idBudynku", "identyfikator"}));
    identity.kind_code = or_empty(GMLParserEngine::_get_text(building, {"rodzajWgKST"}));
    identity.gml_id = building_gml_id(building, gml32_id);
    // Only the end of the object is read here. The end of a version does not count, so a building
    // kept as a closed version is not marked deleted for that reason.
    identity.ended = or_empty(GMLParserEngine::_get_text(building, {"koniecObiekt"}));
    return identity;
}

// Outline: the first coordinate list, else the single positions.  In a
// posList only blanks separate values: one holding a comma (a decimal comma)
// is a GeometryTextError; in gml:coordinates the comma separates the values
// of a position.
Value building_outline(const xml::Element& building) {
    // The result is a flat list of x and y maps; it stays empty when the building has no usable
    // coordinates.
    Value outline = Value::list();
    bool list_found = false;
    building.walk([&](const xml::Element& node) {
        const bool pos_list = name_has(node, "poslist");
        if (!pos_list && !name_has(node, "coordinates")) {
            return true;
        }
        const std::string content = text::py_strip(node.full_text());
        // An empty list element does not end the search; the walk goes on to the next one.
        if (content.empty()) {
            return true;
        }
        // Set as soon as a list with content is found, even if it yields no complete pair, so the
        // single positions further down are then left alone.
        list_found = true;
        // In gml:coordinates the commas become blanks before splitting: "1,2 3,4" gives the values
        // 1, 2, 3 and 4, hence two positions.
        const auto tokens =
            text::py_split(pos_list ? content : text::replace_all(content, ",", " "));
        // The check runs over all values before the first pair is stored, and the `pos_list`
        // condition switches it off for gml:coordinates. The exception leaves this function, and
        // _parse_buildings skips the building.
        for (std::size_t i = 0; pos_list && i < tokens.size(); ++i) {
            if (tokens[i].find(',') != std::string::npos) {
                throw GeometryTextError(coordinate_failure(tokens, i, true));
            }
        }
        // Values are taken in pairs and kept as text. With an odd count the last value has no
        // partner and is dropped: five values make two positions.
        for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
            outline.push_back(Value::map({{"x", tokens[i]}, {"y", tokens[i + 1]}}));
        }
        // Stops at the first list with content, so the points of a later list, such as that of an
        // inner ring, do not run on into this outline.
        return false;
    });
    if (!list_found) {
        // Each pos element adds one point, so this walk goes through the whole building instead of
        // stopping at the first match.
        building.walk([&](const xml::Element& node) {
            if (!name_is(node, "pos")) {
                return true;
            }
            const auto tokens = text::py_split(node.full_text());
            // A position with a single value is passed over, and the points around it are still
            // taken.
            if (tokens.size() < 2) {
                return true;
            }
            const auto a = number_of(Value(tokens[0]));
            const auto b = number_of(Value(tokens[1]));
            // Both values must read as numbers before either is rewritten; otherwise both stay as
            // the file has them, so a point does not mix the two forms.
            if (a && b) {
                outline.push_back(Value::map({{"x", shortest(*a)}, {"y", shortest(*b)}}));
            } else {
                outline.push_back(Value::map({{"x", tokens[0]}, {"y", tokens[1]}}));
            }
            return true;
        });
    }
    return outline;
}

// Tells the building's identifier and outline size on the console.
void report_building(const std::string& id, const Value& outline) {
    console::progress("\n[DEBUG BUDYNEK] " + id + ":");
    console::progress("  - Geometria: " + std::to_string(outline.size()) + " punktów");
    console::progress(std::string("  - SHAPELY_AVAILABLE: ") +
                      (SHAPELY_AVAILABLE() ? "True" : "False"));
}

// The parcels of the building: its links, replaced by the parcels its outline
// overlaps where there are any; and the basis of its version.
template <typename Reference>
BuildingParcels building_parcels(GMLParserEngine& engine, const xml::Element& building,
                                 const std::string& id, const Value& outline,
                                 const Reference& reference) {
    BuildingParcels found;
    std::vector<std::string> parcels;
    building.walk([&](const xml::Element& node) {
        if (name_has(node, "dzialkazabudowana")) {
            // An element without a link, or with an empty one, adds no parcel and falls through to
            // the next test.
            const auto href = reference(node);
            if (href && !href->empty()) {
                parcels.push_back(without_hashes(*href));
                console::progress("  [METODA 1] Znaleziono href: " + parcels.back());
                return true;
            }
        }
        // If several elements match, the last one decides, and one without a link sets the basis
        // back to an empty text.
        if (name_has(node, "podstawautworzeniawersjiobiektu")) {
            found.basis = reference(node).value_or("");
        }
        return true;
    });
    console::progress("  - dzialki_ids po METODZIE 1: " + quoted_list(parcels));
    // The overlay is asked for even when links were found, since its answer takes precedence.
    const auto overlaps = engine._building_parcel_overlaps(outline);
    if (!overlaps.empty()) {
        // Links and overlaps are not merged: a building linked to A and B whose outline overlaps
        // only C ends up with C alone. The links remain when no overlap is found.
        parcels.clear();
        for (const auto& overlap : overlaps) {
            parcels.push_back(overlap.gml_id);
            std::string number = or_empty(GMLParserEngine::_get_text(overlap.node, {"idDzialki"}));
            // The shortened number is for the console message; the record keeps the parcel's
            // gml:id.
            if (number.find('.') != std::string::npos) {
                number = number.substr(number.rfind('.') + 1);
            }
            console::progress("  [GEOMETRIA] Budynek " + id + " -> dzialka " + number + " (" +
                              fixed(overlap.area, 2) + " m2)");
        }
    }
    // The order is kept, because building_record takes the first entry as the building's main
    // parcel.
    for (const auto& parcel : parcels) {
        found.parcel_ids.push_back(parcel);
    }
    return found;
}

// The street, number and place of the address the building links to, or an
// empty map.
template <typename Reference>
Value building_address(const GMLParserEngine& engine, const xml::Element& building,
                       const Reference& reference) {
    Value address = Value::map();
    std::optional<xml::Element> address_element;
    // The walk ends at the first address element, even if that element turns out to carry no link.
    building.walk([&](const xml::Element& node) {
        if (name_has(node, "adresbudynku")) {
            address_element = node;
            return false;
        }
        return true;
    });
    if (address_element) {
        const auto href = reference(*address_element);
        if (href && !href->empty()) {
            // The map is searched with the hashes taken off the link. A link to an object that is
            // not in the map leaves the address an empty map, while a part missing from a found
            // address becomes an empty text.
            if (const xml::Element* target = engine.id_map.find(without_hashes(*href))) {
                address = Value::map(
                    {{"ulica",
                      or_empty(GMLParserEngine::_get_text(*target, {"nazwaUlicy", "ulica"}))},
                     {"numer", or_empty(GMLParserEngine::_get_text(
                                   *target, {"numerPorzadkowy", "numerDomu", "nrDomu"}))},
                     {"miejscowosc", or_empty(GMLParserEngine::_get_text(
                                         *target, {"nazwaMiejscowosci", "miejscowosc"}))}});
                console::progress("  [ADRES] {'ulica': '" + address["ulica"].as_str() +
                                  "', 'numer': '" + address["numer"].as_str() +
                                  "', 'miejscowosc': '" + address["miejscowosc"].as_str() + "'}");
            }
        }
    }
    return address;
}

// All leading "#" go from the version basis.
std::string without_leading_hashes(const std::string& basis) {
    // "##a#b" gives "a#b", since a hash after the first other character stays. An empty text, or
    // one made of hashes alone, gives an empty text.
    const std::size_t first = basis.find_first_not_of('#');
    return first == std::string::npos ? std::string() : basis.substr(first);
}

// Puts the building's record together.
Value building_record(const xml::Element& building, const BuildingIdentity& identity,
                      const std::string& basis, const Value& outline, const Value& parcel_ids,
                      const Value& address, const std::tuple<Value, Value, Value>& address_point) {
    // The three parts come in the order x, y, angle, as calculate_address_point returns them.
    const auto& [point_x, point_y, angle] = address_point;
    Value record = Value::map();
    record.set("id", identity.id);
    record.set("gml_id", identity.gml_id);
    record.set("_gml_id", identity.gml_id);
    record.set("lokalny_id", or_empty(GMLParserEngine::_get_text(building, {"lokalnyId"})));
    record.set("wersja_id", or_empty(GMLParserEngine::_get_text(building, {"wersjaId"})));
    record.set("start_wersja_obiekt",
               or_empty(GMLParserEngine::_get_text(building, {"startWersjaObiekt"})));
    // Can be filled in a record that is kept: the last version of a building stays in the extract
    // even when its end is recorded.
    record.set("koniec_wersja_obiekt",
               or_empty(GMLParserEngine::_get_text(building, {"koniecWersjaObiekt"})));
    record.set("koniec_obiekt", identity.ended);
    record.set("status", identity.ended.empty() ? "" : "deleted");
    record.set("podstawa_utworzenia_wersji_obiektu", basis);
    record.set("rodzaj", kind_label(identity.kind_code));
    record.set("rodzaj_kod", identity.kind_code);
    record.set("kondygnacje_nadziemne",
               floors(GMLParserEngine::_get_text(building, {"liczbaKondygnacjiNadziemnych"})));
    record.set("kondygnacje_podziemne",
               floors(GMLParserEngine::_get_text(building, {"liczbaKondygnacjiPodziemnych"})));
    const auto built_up =
        GMLParserEngine::_get_text(building, {"powZabudowy", "powierzchniaZabudowy"});
    // A missing area is null, unlike the floor counts above, where a missing value becomes 0. A
    // given area stays text as written.
    record.set("powierzchnia", built_up ? Value(*built_up) : Value());
    record.set("geometria", outline);
    // The first parcel, or null when there is none. The full list follows under its own key, so
    // the emptiness test must come before `at(0)`.
    record.set("dzialka_gml_id", parcel_ids.empty() ? Value() : parcel_ids.at(0));
    record.set("dzialki_gml_ids", parcel_ids);
    record.set("adres", address);
    record.set("punkt_adresowy_x", point_x);
    record.set("punkt_adresowy_y", point_y);
    record.set("punkt_adresowy_angle", angle);
    return record;
}

} // namespace

void GMLParserEngine::_parse_buildings() {
    console::progress("--- PARSOWANIE BUDYNKÓW ---");
    const std::string gml32_id = "{" + std::string(kGmlNamespace) + "}id";
    // Wraps the member function so that the free function templates above can resolve links
    // without access to the parser's members.
    const auto href = [this](const xml::Element& node) { return reference(node); };
    const std::vector<xml::Element> buildings = building_elements(*root);
    // Worked out for all buildings before the loop, because a version can be replaced by one that
    // stands later in the document.
    const std::vector<std::string> replaced_by = replacing_versions(buildings, gml32_id);
    for (std::size_t n = 0; n < buildings.size(); ++n) {
        const xml::Element& building = buildings[n];
        const BuildingIdentity identity = building_identity(building, gml32_id);
        // Replaced versions are left out before their outline is read, so faulty coordinates in an
        // old version cause no warning.
        if (!replaced_by[n].empty()) {
            console::progress("[BUDYNEK] Pominięto wersję " + identity.gml_id + " budynku " +
                              identity.id + ": zastąpiła ją nowsza wersja " + replaced_by[n]);
            continue;
        }
        Value outline;
        // The try block covers the outline alone. A coordinate text error costs this one building
        // and the loop goes on; other exceptions pass to the caller.
        try {
            outline = building_outline(building);
        } catch (const GeometryTextError& failure) {
            console::warning("[BŁĄD] Budynek " + identity.id + " (" + identity.gml_id +
                             ") nie zostal wczytany: " + failure.what());
            continue;
        }
        report_building(identity.id, outline);
        // Needs the finished outline, since the overlaps computed from it can replace the linked
        // parcels.
        const BuildingParcels parcels =
            building_parcels(*this, building, identity.id, outline, href);
        const Value address = building_address(*this, building, href);
        // The point is computed from the outline, not taken from the address element, so it does
        // not depend on the address having been found.
        const auto address_point = calculate_address_point(outline);
        const std::string basis = without_leading_hashes(parcels.basis);
        buildings_data.push_back(building_record(building, identity, basis, outline,
                                                 parcels.parcel_ids, address, address_point));
    }
    // The count is of the records stored, so replaced and unreadable buildings are not in it.
    console::progress("Znaleziono " + std::to_string(buildings_data.size()) + " budynków");
}

// The parser lives for this call only. Its parse() has to run first, as the lists, the status and
// the error text are read from the parser afterwards.
Value parse_gml(const std::string& file_path, bool use_kontury) {
    GMLParserEngine reader(file_path);
    const Value parcels = reader.parse(use_kontury);
    // Stays in force when the parcel or building looked at below offers no coordinates.
    std::string epsg = "EPSG:2177";
    // The first parcel alone decides the coordinate system: its exterior ring if it has points,
    // else its `_points`. Buildings are consulted only when there are no parcels at all, not when
    // the first parcel lacks coordinates.
    if (!parcels.empty()) {
        const Value& first = parcels.at(0);
        const Value geometry = first.get_or("geometry", Value::map());
        // The map test comes first because the geometry entry can hold something other than a map;
        // the exterior is then an empty list and the points are tried.
        const Value exterior =
            geometry.is_map() ? geometry.get_or("exterior", Value::list()) : Value::list();
        const Value points = first.get_or("_points", Value::list());
        if (exterior.is_sequence() && !exterior.empty()) {
            epsg = detect_epsg_from_coordinates(exterior);
        } else if (points.is_sequence() && !points.empty()) {
            epsg = detect_epsg_from_coordinates(points);
        }
    } else if (!reader.buildings_data.empty()) {
        // As with the parcels, only the first building's outline is looked at.
        const Value outline = reader.buildings_data.at(0).get_or("geometria", Value::list());
        if (outline.is_sequence() && !outline.empty()) {
            epsg = detect_epsg_from_coordinates(outline);
        }
    }
    console::progress("[GML] Wykryty układ współrzędnych projektu: " + epsg);
    Value extract = Value::map();
    extract.set("parcels", parcels);
    extract.set("buildings", reader.buildings_data);
    extract.set("punkty_graniczne", reader.punkty_data);
    extract.set("kontury_uzytkow", reader.kontury_uzytkow_data);
    extract.set("kontury_klasyfikacyjne", reader.kontury_klasyfikacyjne_data);
    extract.set("epsg_kod", epsg);
    // The error text is filled only for a failed read and is null otherwise, so a caller can tell
    // a failed read from an extract with nothing in it.
    extract.set("status_odczytu", reader.read_status);
    extract.set("blad_odczytu",
                reader.read_status == kReadFailed ? Value(reader.read_error) : Value());
    return extract;
}

} // namespace kal::register_reader
