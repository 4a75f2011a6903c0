// Attributes that many register classes share: identity, life cycle and
// provenance of BDOT500, GESUT and control-point features, the land-use rows
// of a parcel, and the control-point and utility-network codes.  Every value
// stays the text the file holds, trimmed; nothing is converted here.

#include "sketchboard/drawing_loader/detail/attributes.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/control_points/control_points.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

// Order and duplicates are kept. No texts give an empty list rather than an empty text, and
// store_control_point_attributes relies on that when it leaves empty lists out.
Value text_list(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.emplace_back(text);
    }
    return Value::list(std::move(items));
}

// The empty text when the record lacks the field or holds a false value.
std::string field_text(const GMLObject& obj, std::string_view name) {
    const auto value = obj.get_field(std::string(name));
    return value ? py::text_or_empty(*value) : std::string();
}

} // namespace

// The path starts at the direct children, so elem has to be the parcel element itself and not
// something above it. Each row holds just the keys that have text: with OFU "R", an area of
// "0.1200" and nothing else, the map has ofu and powierzchnia, and the area is still text. Readers
// of a row must expect missing keys.
Value parse_klasouzytki(const xml::Element& elem) {
    ValueList rows;
    for (const auto& row :
         elem.findall("./egb:klasouzytek/egb:EGB_Klasouzytek", namespaces_nsmap())) {
        ValueMap map;
        const std::pair<const char*, const char*> keys[] = {
            {"ofu", "./egb:OFU"},
            {"ozu", "./egb:OZU"},
            {"ozk", "./egb:OZK"},
            {"powierzchnia", "./egb:powierzchnia"},
        };
        for (const auto& [key, path] : keys) {
            std::string value = get_text(row, path);
            if (!value.empty()) {
                map.set(key, Value(std::move(value)));
            }
        }
        // A land-use element with none of the four values adds no row, so the list can be shorter
        // than the number of elements, and a row's position does not tell which element it came
        // from.
        if (!map.empty()) {
            rows.emplace_back(std::move(map));
        }
    }
    return Value::list(std::move(rows));
}

// The paths search at any depth below elem, so it must be a single feature; a wider element would
// mix values of several. The four fields at the end are set whether or not text was found, so an
// empty text there means the file gave none.
void parse_common_bdot_attrs(const xml::Element& elem, GMLObject& obj) {
    obj.gml_id = get_gml_id(elem);
    obj.lokalny_id = get_text(elem, ".//ot:idIIP/ot:OT_IdentyfikatorIIP/ot:lokalnyId");
    obj.przestrzen_nazw = get_text(elem, ".//ot:idIIP/ot:OT_IdentyfikatorIIP/ot:przestrzenNazw");
    obj.wersja_id = get_text(elem, ".//ot:idIIP/ot:OT_IdentyfikatorIIP/ot:wersjaId");
    obj.start_obiekt = get_text(elem, ".//ot:startObiekt");
    obj.start_wersja_obiekt = get_text(elem, ".//ot:startWersjaObiekt");
    obj.koniec_obiekt = get_text(elem, ".//ot:koniecObiekt");
    obj.koniec_wersja_obiekt = get_text(elem, ".//ot:koniecWersjaObiekt");
    obj.set_field("zrodlo", Value(get_text(elem, ".//ot:zrodlo")));
    obj.set_field("data_przyjecia_do_zasobu", Value(get_text(elem, ".//ot:dataPrzyjeciaDoZasobu")));
    obj.set_field("informacja_dodatkowa", Value(get_text(elem, ".//ot:informacjaDodatkowa")));
    obj.set_field("numer_operatu", Value(get_text(elem, ".//ot:numerOperatu")));
}

void parse_common_gesut_attrs(const xml::Element& elem, GMLObject& obj) {
    // Gives an empty Value instead of an empty text when nothing is found. Just status and
    // eksploatacja go through it; the other texts of a GESUT record stay plain, possibly empty,
    // strings.
    const auto optional_text = [&elem](std::string_view path) {
        std::string value = get_text(elem, path);
        return value.empty() ? Value() : Value(std::move(value));
    };
    obj.gml_id = get_gml_id(elem);
    obj.lokalny_id = get_text(elem, ".//ges:idIIP/ges:GES_IdentyfikatorIIP/ges:lokalnyId");
    obj.przestrzen_nazw =
        get_text(elem, ".//ges:idIIP/ges:GES_IdentyfikatorIIP/ges:przestrzenNazw");
    obj.wersja_id = get_text(elem, ".//ges:idIIP/ges:GES_IdentyfikatorIIP/ges:wersjaId");
    obj.start_obiekt = get_text(elem, ".//ges:startObiekt");
    obj.start_wersja_obiekt = get_text(elem, ".//ges:startWersjaObiekt");
    obj.koniec_obiekt = get_text(elem, ".//ges:koniecObiekt");
    obj.koniec_wersja_obiekt = get_text(elem, ".//ges:koniecWersjaObiekt");
    obj.set_field("zrodlo", Value(get_text(elem, ".//ges:zrodlo")));
    obj.set_field("data_przyjecia_do_zasobu",
                  Value(get_text(elem, ".//ges:dataPrzyjeciaDoZasobu")));
    obj.set_field("numer_operatu", Value(get_text(elem, ".//ges:numerOperatu")));
    obj.set_field("status", optional_text(".//ges:status"));
    obj.set_field("eksploatacja", optional_text(".//ges:eksploatacja"));
    obj.set_field("wladajacy", Value(get_text(elem, ".//ges:wladajacy")));
    obj.set_field("idBranzowy", Value(get_text(elem, ".//ges:idBranzowy")));
    obj.set_field("informacja_dodatkowa", Value(get_text(elem, ".//ges:informacjaDodatkowa")));
}

// Reads values by local name alone, so neither the prefix nor the nesting used by the producer
// matters. The fields have to be complete before the last call, which copies from them, and
// read_control_point later takes klasa_osn from the record to work out a missing code.
void parse_common_prpog_attrs(const xml::Element& elem, GMLObject& obj) {
    // The names passed in one call are alternative spellings of the same value. To accept another
    // spelling, add it to the call and keep the field key, since later steps look values up by
    // that key.
    const auto first = [&elem](std::initializer_list<std::string_view> names) {
        return get_text_by_local_names(elem, NameSet(names));
    };
    const auto all = [&elem](std::initializer_list<std::string_view> names) {
        return get_texts_by_local_names(elem, NameSet(names));
    };
    obj.gml_id = get_gml_id(elem);
    obj.lokalny_id = first({"lokalnyId"});
    obj.przestrzen_nazw = first({"przestrzenNazw"});
    obj.wersja_id = first({"wersjaId"});
    obj.start_obiekt = first({"startObiekt"});
    obj.start_wersja_obiekt = first({"startWersjaObiekt"});
    obj.koniec_wersja_obiekt = first({"koniecWersjaObiekt"});
    obj.koniec_obiekt = first({"koniecObiekt"});
    obj.set_field("data_przyjecia_do_zasobu", Value(first({"dataPrzyjeciaDoZasobu"})));
    obj.set_field("numer_operatu", Value(first({"numerOperatu"})));
    // Control points have no reading for these two, but the keys are set so that the record
    // carries the same ones as BDOT500 and GESUT records.
    obj.set_field("zrodlo", Value(""));
    obj.set_field("informacja_dodatkowa", Value(""));
    // Read once and stored under two keys, so that both hold the same number.
    const std::string nr_pkt = first({"nrPkt", "numerPunktu", "nrPunktu"});
    obj.set_field("nr_pkt", Value(nr_pkt));
    obj.set_field("numer_punktu", Value(nr_pkt));
    obj.set_field("nazwa_pkt", Value(first({"nazwaPkt", "nazwaPunktu", "nazwa"})));
    obj.set_field("klasa_osn", Value(first({"klasaOsn", "klasa", "klasaOsnowy"})));
    // Every state found is kept in the list, and the first one also stands alone as text: "A" and
    // "B" give stan_pkt "A". The emptiness test is needed because front() on an empty vector is
    // undefined.
    const auto stan_values = all({"stanPkt", "stanStabilizacji"});
    obj.set_field("stan_pkt_values", text_list(stan_values));
    obj.set_field("stan_pkt", Value(stan_values.empty() ? std::string() : stan_values.front()));
    obj.set_field("typ_pkt", Value(first({"typPkt", "typPunktu"})));
    obj.set_field("typ_stab", Value(first({"typStab", "typStabilizacji"})));
    obj.set_field("typ_zab", Value(first({"typZab", "typZabudowy"})));
    obj.set_field("met_fi_la", Value(first({"metFiLa", "metodaWyznaczenia"})));
    obj.set_field("wazny_od", Value(first({"waznyOd", "ważnyOd"})));
    obj.set_field("data_ostatniej_akt", Value(first({"dataOstatniejAkt", "dataAktualizacji"})));
    obj.set_field("wys_pkt", Value(first({"wysPkt", "wysokoscPunktu"})));
    obj.set_field("rodzaj_pkt", Value(first({"rodzajPkt", "rodzajPunktu"})));
    obj.set_field("rodzaj_osn", Value(first({"rodzajOsn"})));
    obj.set_field("cel_h", Value(first({"celH", "celh"})));
    obj.set_field("nr_glow", Value(first({"nrGlow"})));
    obj.set_field("typ_pom", Value(first({"typPom"})));
    // This field, h_values and u_h are lists because the element may repeat. Nothing here ties an
    // entry of one list to the entry at the same position in another.
    obj.set_field("uklad_geod", text_list(all({"ukladGeod"})));
    obj.set_field("uwagi", Value(first({"uwagi"})));
    obj.set_field("etykieta_osnowy", Value(first({"etykieta"})));
    obj.set_field("m_p", Value(first({"mP"})));
    obj.set_field("m_h", Value(first({"mH"})));
    obj.set_field("h_values", text_list(all({"H"})));
    obj.set_field("status_weryfikacji", Value(first({"statusWeryfikacji"})));
    obj.set_field("u_h", text_list(all({"uH"})));

    // Has to stay after the last set_field above: a field set later would not reach the
    // attributes.
    store_control_point_attributes(obj);
}

// Copies field values into the attributes of the record. ATTRIBUTE_KEYS is split at
// NUMBER_KEY_COUNT: the keys before it all receive the point number, and each key after it
// receives the field of the same name. The first key must therefore name the field that holds the
// number. An attribute whose field is missing or empty is left as it was.
void store_control_point_attributes(GMLObject& obj) {
    namespace cp = kal::control_points;
    // The number under both of its keys, when the point has one.
    const std::string number = field_text(obj, cp::ATTRIBUTE_KEYS.front());
    if (!number.empty()) {
        for (const std::string_view key :
             std::span(cp::ATTRIBUTE_KEYS).first(cp::NUMBER_KEY_COUNT)) {
            obj.attributes.set(std::string(key), Value(number));
        }
    }
    for (const std::string_view key : std::span(cp::ATTRIBUTE_KEYS).subspan(cp::NUMBER_KEY_COUNT)) {
        const auto value = obj.get_field(std::string(key));
        if (!value) {
            continue;
        }
        // Just non-empty texts and non-empty lists pass; a value of another type is skipped. A
        // list is copied as a list, not joined into text.
        if ((value->is_str() && !value->as_str().empty()) ||
            (value->is_list() && !value->empty())) {
            obj.attributes.set(std::string(key), *value);
        }
    }
}

// Supplies a code when the element has none of its own. A keyword in the type picks the row and
// the class picks the column: "OS_PunktOsnowyWysokosciowej" with class " 2 " is stripped to "2",
// takes column 1 and gives "OSHB". A type without a keyword, such as "OS_OgolnyPunktOsnowy", gives
// "OSPF" whatever the class.
std::string infer_prpog_code(std::string_view obj_type, std::string_view klasa) {
    const std::string cls = text::py_strip(klasa);
    struct Row {
        const char* keyword;
        const char* codes[4]; // class "1", "2", "3", any other
    };
    static const Row rows[] = {
        {"Poziom", {"OSPF", "OSPB", "OSPP", "OSPP"}},
        {"Wysok", {"OSHF", "OSHB", "OSHH", "OSHH"}},
        {"Graw", {"OSGF", "OSGB", "OSGF", "OSGF"}},
        {"Magnet", {"OSMF", "OSMB", "OSMF", "OSMF"}},
    };
    // The comparison is with the exact digit, so an empty class or "II" lands in the last column,
    // which repeats the code of class 3 in every row.
    const std::size_t column = cls == "1" ? 0 : cls == "2" ? 1 : cls == "3" ? 2 : 3;
    for (const auto& row : rows) {
        if (obj_type.find(row.keyword) != std::string_view::npos) {
            return row.codes[column];
        }
    }
    return "OSPF";
}

// The match is case-sensitive and may fall anywhere in the name, so a name containing "Wodociag"
// gives "w". The first matching row wins, and a name that matches none gives "i".
std::string gesut_network_code_from_type(std::string_view type_name) {
    static const std::pair<const char*, const char*> rows[] = {
        {"Wodociag", "w"}, {"Kanalizac", "k"},     {"Elektro", "e"},  {"Gazow", "g"},
        {"Cieplow", "c"},  {"Telekomunikac", "t"}, {"Specjaln", "s"}, {"Niezidentyfikow", "x"},
    };
    for (const auto& [keyword, code] : rows) {
        if (type_name.find(keyword) != std::string_view::npos) {
            return code;
        }
    }
    return "i";
}

// Tries the field first, then the attribute under its two spellings, and reduces the text to its
// first letter: "Gazowa" gives "g". Unlike the lookup by type name, it returns an empty text when
// no known letter is found, and "i" is not among the letters it accepts.
std::string gesut_network_code_from_attr(const GMLObject& obj) {
    std::string raw = field_text(obj, "rodzaj_sieci");
    if (raw.empty()) {
        raw = py::text_or_empty(obj.attributes.get_or("rodzaj_sieci"));
    }
    if (raw.empty()) {
        raw = py::text_or_empty(obj.attributes.get_or("rodzajSieci"));
    }
    // A whole code point is taken, not a byte, so a Polish letter of two UTF-8 bytes fails the
    // size test below instead of being compared by half. The size test also keeps first[0] from
    // being read on an empty text.
    const std::string first = text::first_code_point(text::lower(text::py_strip(raw)));
    static const std::string_view letters = "wkegctsx";
    if (first.size() == 1 && letters.find(first[0]) != std::string_view::npos) {
        return first;
    }
    return {};
}

} // namespace kal::sketchboard::drawing_loader::detail
