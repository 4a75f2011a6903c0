// Object codes of register objects, the device codes of utility devices and
// the network letter of utility objects.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace detail {

kal::Value field_or_none(const rf::GMLObject& obj, std::string_view name) {
    std::optional<kal::Value> value = obj.get_field(name);
    return value ? std::move(*value) : kal::Value();
}

std::string field_text(const rf::GMLObject& obj, std::string_view name) {
    return kal::py::text_or_empty(field_or_none(obj, name));
}

const kal::Value& attribute_map(const rf::GMLObject& obj) {
    static const kal::Value empty = kal::Value::map();
    return obj.attributes.is_map() ? obj.attributes : empty;
}

std::string first_upper(std::string_view text) {
    return kal::text::upper(kal::text::first_code_point(text));
}

std::string structure_code(const rf::GMLObject& obj) {
    const std::string kind = field_text(obj, "rodzaj_budowli");
    if (kind.empty()) {
        return "OTDI";
    }
    if (kal::text::code_point_len(kind) >= 2) {
        const std::string first = kal::text::first_code_point(kind);
        return "OT" + kal::text::upper(first + kal::text::first_code_point(
                                                   std::string_view(kind).substr(first.size())));
    }
    return "OTD" + first_upper(kind);
}

} // namespace detail

namespace {

using detail::contains;
using detail::field_text;
using detail::first_upper;

/// The network prefix of a device class name, in the order of the search.
constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kDevicePrefixes = {{
    {"Wodociag", "SUW"},
    {"Kanalizac", "SUK"},
    {"Elektroenergetycz", "SUE"},
    {"Gazow", "SUG"},
    {"Cieplow", "SUC"},
    {"Telekomunikac", "SUT"},
    {"Specjaln", "SUS"},
    {"Niezidentyfikow", "SUN"},
    {"TowarzyszczaceLiniowe", "SUL"},
    {"Towarzysz", "SUP"},
    {"Inne", "SUP"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNetworkWords = {{
    {"Wodociag", "w"},
    {"Kanalizac", "k"},
    {"Elektro", "e"},
    {"Gazow", "g"},
    {"Cieplow", "c"},
    {"Telekomunikac", "t"},
    {"Specjaln", "s"},
    {"Niezidentyfikow", "x"},
}};

constexpr std::string_view kNetworkLetters = "wkegctsx";

bool is_network_letter(std::string_view letter) {
    return letter.size() == 1 && kNetworkLetters.find(letter[0]) != std::string_view::npos;
}

std::string_view device_prefix(std::string_view object_type) {
    for (const auto& [word, prefix] : kDevicePrefixes) {
        if (contains(object_type, word)) {
            return prefix;
        }
    }
    return {};
}

std::string pipe_code(std::string_view letter) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> codes = {{
        {"w", "SUWP"},
        {"k", "SUKP"},
        {"e", "SUEP"},
        {"g", "SUGP"},
        {"c", "SUCP"},
        {"t", "SUTP"},
        {"s", "SUSP"},
        {"x", "SUNP"},
    }};
    for (const auto& [key, code] : codes) {
        if (key == letter) {
            return std::string(code);
        }
    }
    return {};
}

/// The first truthy value, as text ("" when none).
std::string first_text(std::initializer_list<kal::Value> values) {
    for (const kal::Value& value : values) {
        if (kal::py::truthy(value)) {
            return kal::py::py_str(value);
        }
    }
    return {};
}

std::string control_point_code(const rf::GMLObject& obj) {
    const kal::Value& attrs = detail::attribute_map(obj);
    const std::string explicit_code = kal::text::upper(
        first_text({kal::Value(obj.gml_code), detail::field_or_none(obj, "kod_obiektu"),
                    attrs.get_or("kod_obiektu")}));
    if (!explicit_code.empty()) {
        return explicit_code;
    }
    const std::string klasa =
        first_text({detail::field_or_none(obj, "klasa_osn"), attrs.get_or("klasa_osn")});
    struct Row {
        std::string_view word;
        std::array<std::string_view, 4> codes; // classes "1", "2", "3", other
    };
    static constexpr std::array<Row, 4> rows = {{
        {"Poziom", {"OSPF", "OSPB", "OSPP", "OSPP"}},
        {"Wysok", {"OSHF", "OSHB", "OSHH", "OSHH"}},
        {"Graw", {"OSGF", "OSGB", "OSGF", "OSGF"}},
        {"Magnet", {"OSMF", "OSMB", "OSMF", "OSMF"}},
    }};
    const std::size_t column = klasa == "1" ? 0 : klasa == "2" ? 1 : klasa == "3" ? 2 : 3;
    for (const Row& row : rows) {
        if (contains(obj.object_type, row.word)) {
            return std::string(row.codes[column]);
        }
    }
    return "OSPF";
}

/// "prefix" + the first character of the kind upper-cased, else the default.
std::string kind_code(const rf::GMLObject& obj, std::string_view field, std::string_view prefix,
                      std::string_view fallback) {
    const std::string kind = field_text(obj, field);
    if (kind.empty()) {
        return std::string(fallback);
    }
    return std::string(prefix) + first_upper(kind);
}

} // namespace

std::string GmlFileImporter::_get_gesut_rodzaj_code(std::string_view obj_type) {
    for (const auto& [word, letter] : kNetworkWords) {
        if (contains(obj_type, word)) {
            return std::string(letter);
        }
    }
    return "i";
}

std::string GmlFileImporter::_get_gesut_device_code(const GMLObject& obj) {
    const std::string_view prefix = device_prefix(obj.object_type);
    if (prefix.empty()) {
        return {};
    }
    const kal::Value kind_value = detail::field_or_none(obj, "rodzaj_urzadzenia");
    const std::string kind =
        kind_value.is_none() ? std::string()
                             : kal::text::lower(kal::text::py_strip(kal::py::py_str(kind_value)));
    return std::string(prefix) + (kind.empty() ? std::string("U") : first_upper(kind));
}

std::string GmlFileImporter::_get_gml_code(const GMLObject& obj) const {
    if (obj.namespace_ == rf::GMLNamespace::PRPOG || obj.object_type.starts_with("OS_")) {
        return control_point_code(obj);
    }
    if (obj.is_a("OT_BudynekNiewykazanyWEGIB")) {
        return detail::field_is(obj, "status", "b") ? "OTBB" : "OTBU";
    }
    if (obj.is_a("OT_BlokBudynku")) {
        return kind_code(obj, "rodzaj_bloku", "OTB", "OTBN");
    }
    if (obj.is_a("OT_ObiektTrwaleZwiazanyZBudynkami")) {
        return kind_code(obj, "rodzaj_obiektu", "OTB", "OTBT");
    }
    if (obj.is_a("OT_Budowle")) {
        return detail::structure_code(obj);
    }
    if (obj.is_a("OT_Ogrodzenia")) {
        return kind_code(obj, "rodzaj_ogrodzenia", "OTO", "OTOO");
    }
    if (obj.is_a("OT_Komunikacja")) {
        return kind_code(obj, "rodzaj_obiektu", "OTK", "OTKJ");
    }
    if (obj.is_a("OT_ZagospodarowanieTerenu")) {
        return kind_code(obj, "rodzaj_obiektu", "OTZ", "OTZL");
    }
    if (obj.is_a("OT_SportIRekreacja")) {
        return kind_code(obj, "rodzaj_obiektu", "OTS", "OTSI");
    }
    if (obj.is_a("OT_Wody")) {
        return kind_code(obj, "rodzaj_obiektu", "OTW", "OTWI");
    }
    if (obj.is_a("OT_Skarpa")) {
        return detail::field_is(obj, "rodzaj_skarpy", "u") ? "OTRU" : "OTRK";
    }
    if (obj.is_a("OT_Rzedna")) {
        return detail::field_is(obj, "rodzaj_rzednej", "s") ? "OTRS" : "OTRN";
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> fixed = {{
        {"EGB_Dzialka", "EGDE"},
        {"EGB_PunktGraniczny", "EGPG"},
        {"EGB_AdresNieruchomosci", "EGB_ADRES"},
        {"EGB_KonturUzytkuGruntowego", "EGUG"},
        {"EGB_KonturKlasyfikacyjny", "EGKK"},
        {"EGB_ObrebEwidencyjny", "EGOE"},
        {"EGB_JednostkaEwidencyjna", "EGJE"},
    }};
    if (obj.is_a("EGB_Budynek")) {
        return "EGBU";
    }
    if (obj.is_a("EGB_BlokBudynku")) {
        return kind_code(obj, "rodzaj_bloku", "EGB", "EGBN");
    }
    if (obj.is_a("EGB_ObiektTrwaleZwiazanyZBudynkiem")) {
        return kind_code(obj, "rodzaj_obiektu", "EGB", "EGBT");
    }
    if (obj.is_a("EGB_Budowle")) {
        return kind_code(obj, "rodzaj_budowli", "EGD", "EGDI");
    }
    for (const auto& [class_name, code] : fixed) {
        if (obj.is_a(class_name)) {
            return std::string(code);
        }
    }
    if (obj.is_a("GES_Przewod")) {
        return pipe_code(_get_gesut_rodzaj_code(obj.object_type));
    }
    if (obj.is_a("GES_Urzadzenie")) {
        return _get_gesut_device_code(obj);
    }
    if (obj.is_a("GES_Rzedna")) {
        return "GES_Rzedna";
    }
    return {};
}

std::string GmlFileImporter::_get_gesut_network_code(const GMLObject& obj) {
    namespace rfr = kal::host::register_field_rules;
    const auto rules = kal::plugin::require_module<rfr::Api>(rfr::MODULE_NAME);
    const kal::Value& attrs = detail::attribute_map(obj);
    kal::Value values = rules->gesut_network_values(attrs);
    if (!kal::py::truthy(values) && !attrs.contains("rodzaj_sieci") &&
        !attrs.contains("rodzajSieci")) {
        kal::Value probe = kal::Value::map();
        const kal::Value own = detail::field_or_none(obj, "rodzaj_sieci");
        probe.set("rodzaj_sieci", obj.has_field("rodzaj_sieci") ? own : kal::Value(""));
        values = rules->gesut_network_values(probe);
    }
    if (kal::py::truthy(values)) {
        const std::string letter = kal::text::first_code_point(
            kal::text::lower(kal::text::py_strip(kal::py::py_str(values.at(0)))));
        if (is_network_letter(letter)) {
            return letter;
        }
    }
    const std::string from_class = _get_gesut_rodzaj_code(obj.object_type);
    return is_network_letter(from_class) ? from_class : std::string();
}

} // namespace kal::sketchboard::feature_bridge
