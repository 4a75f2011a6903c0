// Building records: identity, kind, floors, outline, parcels, address and
// address point; and the module entry that gathers the extract.

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "register_reader/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

using namespace detail;

namespace {

std::string kind_label(const std::string& code) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"m", "Mieszkalny"},        {"p", "Przemyslowy"},          {"t", "Transportu"},
        {"h", "Handlowo-uslugowy"}, {"s", "Zbiorniki i magazyny"}, {"b", "Biurowy"},
        {"z", "Szpitale i opieka"}, {"k", "Oswiaty i kultury"},    {"g", "Gospodarczy rolnictwa"},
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

std::string quoted_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", '" : "'") + items[i] + "'";
    }
    return out + "]";
}

} // namespace

void GMLParserEngine::_parse_buildings() {
    console::line("--- PARSOWANIE BUDYNKÓW ---");
    const std::string gml32_id = "{" + std::string(kGmlNamespace) + "}id";
    std::vector<xml::Element> buildings;
    root->walk([&](const xml::Element& element) {
        if (name_is(element, "egb_budynek")) {
            buildings.push_back(element);
        }
        return true;
    });
    for (const auto& building : buildings) {
        const std::string id = or_empty(_get_text(building, {"idBudynku", "identyfikator"}));
        const std::string kind_code = or_empty(_get_text(building, {"rodzajWgKST"}));
        std::string gml_id = building.get(gml32_id).value_or("");
        if (gml_id.empty()) {
            gml_id = building.get("gml:id").value_or("");
        }
        const std::string ended = or_empty(_get_text(building, {"koniecObiekt"}));

        // Outline: the first coordinate list (commas separate values too, as in
        // the parcel rings), else the single positions.
        Value outline = Value::list();
        bool list_found = false;
        building.walk([&](const xml::Element& node) {
            if (!name_has(node, "poslist") && !name_has(node, "coordinates")) {
                return true;
            }
            const std::string content = text::py_strip(node.full_text());
            if (content.empty()) {
                return true;
            }
            list_found = true;
            const auto tokens = text::py_split(text::replace_all(content, ",", " "));
            for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
                outline.push_back(Value::map({{"x", tokens[i]}, {"y", tokens[i + 1]}}));
            }
            return false;
        });
        if (!list_found) {
            building.walk([&](const xml::Element& node) {
                if (!name_is(node, "pos")) {
                    return true;
                }
                const auto tokens = text::py_split(node.full_text());
                if (tokens.size() < 2) {
                    return true;
                }
                const auto a = number_of(Value(tokens[0]));
                const auto b = number_of(Value(tokens[1]));
                if (a && b) {
                    outline.push_back(Value::map({{"x", shortest(*a)}, {"y", shortest(*b)}}));
                } else {
                    outline.push_back(Value::map({{"x", tokens[0]}, {"y", tokens[1]}}));
                }
                return true;
            });
        }
        console::line("\n[DEBUG BUDYNEK] " + id + ":");
        console::line("  - Geometria: " + std::to_string(outline.size()) + " punktów");
        console::line(std::string("  - SHAPELY_AVAILABLE: ") + (SHAPELY_AVAILABLE() ? "True" : "False"));

        std::vector<std::string> parcels;
        std::string basis;
        building.walk([&](const xml::Element& node) {
            if (name_has(node, "dzialkazabudowana")) {
                const auto href = reference(node);
                if (href && !href->empty()) {
                    parcels.push_back(without_hashes(*href));
                    console::line("  [METODA 1] Znaleziono href: " + parcels.back());
                    return true;
                }
            }
            if (name_has(node, "podstawautworzeniawersjiobiektu")) {
                basis = reference(node).value_or("");
            }
            return true;
        });
        console::line("  - dzialki_ids po METODZIE 1: " + quoted_list(parcels));
        const auto overlaps = _building_parcel_overlaps(outline);
        if (!overlaps.empty()) {
            parcels.clear();
            for (const auto& overlap : overlaps) {
                parcels.push_back(overlap.gml_id);
                std::string number = or_empty(_get_text(overlap.node, {"idDzialki"}));
                if (number.find('.') != std::string::npos) {
                    number = number.substr(number.rfind('.') + 1);
                }
                console::line("  [GEOMETRIA] Budynek " + id + " -> dzialka " + number + " (" +
                              fixed(overlap.area, 2) + " m2)");
            }
        }
        Value parcel_ids = Value::list();
        for (const auto& parcel : parcels) {
            parcel_ids.push_back(parcel);
        }

        Value address = Value::map();
        std::optional<xml::Element> address_element;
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
                if (const xml::Element* target = id_map.find(without_hashes(*href))) {
                    address = Value::map({{"ulica", or_empty(_get_text(*target, {"nazwaUlicy", "ulica"}))},
                                          {"numer", or_empty(_get_text(*target, {"numerPorzadkowy", "numerDomu",
                                                                                 "nrDomu"}))},
                                          {"miejscowosc",
                                           or_empty(_get_text(*target, {"nazwaMiejscowosci", "miejscowosc"}))}});
                    console::line("  [ADRES] {'ulica': '" + address["ulica"].as_str() + "', 'numer': '" +
                                  address["numer"].as_str() + "', 'miejscowosc': '" +
                                  address["miejscowosc"].as_str() + "'}");
                }
            }
        }
        auto [point_x, point_y, angle] = calculate_address_point(outline);

        // All leading "#" go from the version basis.
        const std::size_t first = basis.find_first_not_of('#');
        basis = first == std::string::npos ? std::string() : basis.substr(first);

        Value record = Value::map();
        record.set("id", id);
        record.set("gml_id", gml_id);
        record.set("_gml_id", gml_id);
        record.set("lokalny_id", or_empty(_get_text(building, {"lokalnyId"})));
        record.set("wersja_id", or_empty(_get_text(building, {"wersjaId"})));
        record.set("start_wersja_obiekt", or_empty(_get_text(building, {"startWersjaObiekt"})));
        record.set("koniec_wersja_obiekt", or_empty(_get_text(building, {"koniecWersjaObiekt"})));
        record.set("koniec_obiekt", ended);
        record.set("status", ended.empty() ? "" : "deleted");
        record.set("podstawa_utworzenia_wersji_obiektu", basis);
        record.set("rodzaj", kind_label(kind_code));
        record.set("rodzaj_kod", kind_code);
        record.set("kondygnacje_nadziemne", floors(_get_text(building, {"liczbaKondygnacjiNadziemnych"})));
        record.set("kondygnacje_podziemne", floors(_get_text(building, {"liczbaKondygnacjiPodziemnych"})));
        const auto built_up = _get_text(building, {"powZabudowy", "powierzchniaZabudowy"});
        record.set("powierzchnia", built_up ? Value(*built_up) : Value());
        record.set("geometria", outline);
        record.set("dzialka_gml_id", parcel_ids.empty() ? Value() : parcel_ids.at(0));
        record.set("dzialki_gml_ids", parcel_ids);
        record.set("adres", address);
        record.set("punkt_adresowy_x", point_x);
        record.set("punkt_adresowy_y", point_y);
        record.set("punkt_adresowy_angle", angle);
        buildings_data.push_back(record);
    }
    console::line("Znaleziono " + std::to_string(buildings_data.size()) + " budynków");
}

Value parse_gml(const std::string& file_path, bool use_kontury) {
    GMLParserEngine reader(file_path);
    const Value parcels = reader.parse(use_kontury);
    std::string epsg = "EPSG:2177";
    if (!parcels.empty()) {
        const Value& first = parcels.at(0);
        const Value geometry = first.get_or("geometry", Value::map());
        const Value exterior = geometry.is_map() ? geometry.get_or("exterior", Value::list()) : Value::list();
        const Value points = first.get_or("_points", Value::list());
        if (exterior.is_sequence() && !exterior.empty()) {
            epsg = detect_epsg_from_coordinates(exterior);
        } else if (points.is_sequence() && !points.empty()) {
            epsg = detect_epsg_from_coordinates(points);
        }
    } else if (!reader.buildings_data.empty()) {
        const Value outline = reader.buildings_data.at(0).get_or("geometria", Value::list());
        if (outline.is_sequence() && !outline.empty()) {
            epsg = detect_epsg_from_coordinates(outline);
        }
    }
    console::line("[GML] Wykryty układ współrzędnych projektu: " + epsg);
    Value extract = Value::map();
    extract.set("parcels", parcels);
    extract.set("buildings", reader.buildings_data);
    extract.set("punkty_graniczne", reader.punkty_data);
    extract.set("kontury_uzytkow", reader.kontury_uzytkow_data);
    extract.set("kontury_klasyfikacyjne", reader.kontury_klasyfikacyjne_data);
    extract.set("epsg_kod", epsg);
    extract.set("status_odczytu", reader.read_status);
    extract.set("blad_odczytu", reader.read_status == kReadFailed ? Value(reader.read_error) : Value());
    return extract;
}

} // namespace kal::register_reader
