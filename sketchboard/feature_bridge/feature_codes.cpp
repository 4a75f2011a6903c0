// Object codes of register objects, the device codes of utility devices and
// the network letter of utility objects.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/register_field_rules/register_field_rules.hpp"
#include "sketchboard/feature_bridge/detail/codes.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

namespace rf = kal::host::register_features;

namespace detail {

// A missing field and a field holding None look the same to the caller. Code that must tell them
// apart asks has_field as well, as _get_gesut_network_code does.
kal::Value field_or_none(const rf::GMLObject& obj, std::string_view name) {
    std::optional<kal::Value> value = obj.get_field(name);
    return value ? std::move(*value) : kal::Value();
}

std::string field_text(const rf::GMLObject& obj, std::string_view name) {
    return kal::py::text_or_empty(field_or_none(obj, name));
}

// Returns a reference, so the fallback has to be a static map that outlives the call. In the other
// case the reference points into obj and is valid only as long as obj is.
const kal::Value& attribute_map(const rf::GMLObject& obj) {
    static const kal::Value empty = kal::Value::map();
    return obj.attributes.is_map() ? obj.attributes : empty;
}

// Works on the first code point and not the first byte, so a letter that takes two bytes in UTF-8
// is not cut in half.
std::string first_upper(std::string_view text) {
    return kal::text::upper(kal::text::first_code_point(text));
}

// The length of the kind picks the shape of the code: no kind gives "OTDI", a single character is
// appended to "OTD", and a longer kind puts its first two characters after "OT". So "m" becomes
// "OTDM" and "wt" becomes "OTWT".
std::string structure_code(const rf::GMLObject& obj) {
    const std::string kind = field_text(obj, "rodzaj_budowli");
    if (kind.empty()) {
        return "OTDI";
    }
    if (kal::text::code_point_len(kind) >= 2) {
        const std::string first = kal::text::first_code_point(kind);
        // first.size() is a byte count, which is what substr needs to step over a first character
        // of more than one byte. The length test above counts code points and guarantees that a
        // second character is there.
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

// The same eight letters as in kNetworkWords and in the table of pipe_code; a new network has to
// be added in all three. The "i" that _get_gesut_rodzaj_code gives for an unknown class is left
// out, so is_network_letter refuses it.
constexpr std::string_view kNetworkLetters = "wkegctsx";

bool is_network_letter(std::string_view letter) {
    // The size test comes first because letter[0] must not be read from an empty view. It also
    // refuses a character of several bytes.
    return letter.size() == 1 && kNetworkLetters.find(letter[0]) != std::string_view::npos;
}

std::string_view device_prefix(std::string_view object_type) {
    // The first word found wins, so the order of the table matters: "TowarzyszczaceLiniowe" also
    // contains "Towarzysz", and with those two rows swapped it would give "SUP" instead of "SUL".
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
    // The letter "i" has no row, so a pipe whose class name holds no network word ends up with an
    // empty code.
    return {};
}

/// The first truthy value, as text ("" when none).
std::string first_text(std::initializer_list<kal::Value> values) {
    for (const kal::Value& value : values) {
        // Truth follows Python, so None, an empty text and a zero are all passed over and the next
        // source is tried.
        if (kal::py::truthy(value)) {
            return kal::py::py_str(value);
        }
    }
    return {};
}

// A code carried by the record beats the table. Without one, the word in the object type picks the
// row and the class picks the column: "Wysok" with class "2" gives "OSHB", and with no class
// "OSHH". The result is never empty.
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
    // The class is compared as text, exactly and without stripping, so the number 2 and the text
    // "2" both select the second column, while " 2" falls into the last one.
    const std::size_t column = klasa == "1" ? 0 : klasa == "2" ? 1 : klasa == "3" ? 2 : 3;
    for (const Row& row : rows) {
        if (contains(obj.object_type, row.word)) {
            return std::string(row.codes[column]);
        }
    }
    // With no known word in the object type the class has no influence: even class "2" gives
    // "OSPF" here.
    return "OSPF";
}

/// "prefix" + the first character of the kind upper-cased, else the default.
std::string kind_code(const rf::GMLObject& obj, std::string_view field, std::string_view prefix,
                      std::string_view fallback) {
    const std::string kind = field_text(obj, field);
    if (kind.empty()) {
        return std::string(fallback);
    }
    // Only the first character of the kind is used, so prefix "OTK" with kind "most" gives "OTKM".
    return std::string(prefix) + first_upper(kind);
}

} // namespace

// Returns "i" when no word matches, never an empty text. Callers must treat "i" as no network.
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
    // Without a known network word there is no code, even if the record names a kind of device.
    if (prefix.empty()) {
        return {};
    }
    const kal::Value kind_value = detail::field_or_none(obj, "rodzaj_urzadzenia");
    // None is caught before py_str, which would turn it into the text "None" and yield the letter
    // N. A kind made only of blanks is empty after stripping and gets "U", just like a missing
    // one: "SUW" becomes "SUWU".
    const std::string kind =
        kind_value.is_none() ? std::string()
                             : kal::text::lower(kal::text::py_strip(kal::py::py_str(kind_value)));
    return std::string(prefix) + (kind.empty() ? std::string("U") : first_upper(kind));
}

namespace {

/// How a class gives its code, for the classes tried in turn.
enum class CodeRule : std::uint8_t {
    /// `yes` when the field equals `value`, else `no`.
    FieldIs,
    /// kind_code(field, prefix `yes`, fallback `no`).
    Kind,
    /// detail::structure_code.
    Structure,
    /// `yes` always.
    Fixed,
    /// The pipe code of the network letter of the object type.
    Pipe,
    /// The device code.
    Device,
};

// The meaning of the last columns depends on the rule: for Kind, `yes` is a prefix still to be
// completed, while `no` is a whole code. Structure, Pipe and Device use nothing but the class
// name.
struct ClassCode {
    std::string_view class_name;
    CodeRule rule;
    std::string_view field;
    std::string_view value;
    std::string_view yes;
    std::string_view no;
};

/// The classes in the order they are tried: the first whose ancestry holds
/// the record's class gives the code.
constexpr std::array<ClassCode, 25> kClassCodes = {{
    {"OT_BudynekNiewykazanyWEGIB", CodeRule::FieldIs, "status", "b", "OTBB", "OTBU"},
    {"OT_BlokBudynku", CodeRule::Kind, "rodzaj_bloku", "", "OTB", "OTBN"},
    {"OT_ObiektTrwaleZwiazanyZBudynkami", CodeRule::Kind, "rodzaj_obiektu", "", "OTB", "OTBT"},
    {"OT_Budowle", CodeRule::Structure, "", "", "", ""},
    {"OT_Ogrodzenia", CodeRule::Kind, "rodzaj_ogrodzenia", "", "OTO", "OTOO"},
    {"OT_Komunikacja", CodeRule::Kind, "rodzaj_obiektu", "", "OTK", "OTKJ"},
    {"OT_ZagospodarowanieTerenu", CodeRule::Kind, "rodzaj_obiektu", "", "OTZ", "OTZL"},
    {"OT_SportIRekreacja", CodeRule::Kind, "rodzaj_obiektu", "", "OTS", "OTSI"},
    {"OT_Wody", CodeRule::Kind, "rodzaj_obiektu", "", "OTW", "OTWI"},
    {"OT_Skarpa", CodeRule::FieldIs, "rodzaj_skarpy", "u", "OTRU", "OTRK"},
    {"OT_Rzedna", CodeRule::FieldIs, "rodzaj_rzednej", "s", "OTRS", "OTRN"},
    {"EGB_Budynek", CodeRule::Fixed, "", "", "EGBU", ""},
    {"EGB_BlokBudynku", CodeRule::Kind, "rodzaj_bloku", "", "EGB", "EGBN"},
    {"EGB_ObiektTrwaleZwiazanyZBudynkiem", CodeRule::Kind, "rodzaj_obiektu", "", "EGB", "EGBT"},
    {"EGB_Budowle", CodeRule::Kind, "rodzaj_budowli", "", "EGD", "EGDI"},
    {"EGB_Dzialka", CodeRule::Fixed, "", "", "EGDE", ""},
    {"EGB_PunktGraniczny", CodeRule::Fixed, "", "", "EGPG", ""},
    {"EGB_AdresNieruchomosci", CodeRule::Fixed, "", "", "EGB_ADRES", ""},
    {"EGB_KonturUzytkuGruntowego", CodeRule::Fixed, "", "", "EGUG", ""},
    {"EGB_KonturKlasyfikacyjny", CodeRule::Fixed, "", "", "EGKK", ""},
    {"EGB_ObrebEwidencyjny", CodeRule::Fixed, "", "", "EGOE", ""},
    {"EGB_JednostkaEwidencyjna", CodeRule::Fixed, "", "", "EGJE", ""},
    {"GES_Przewod", CodeRule::Pipe, "", "", "", ""},
    {"GES_Urzadzenie", CodeRule::Device, "", "", "", ""},
    {"GES_Rzedna", CodeRule::Fixed, "", "", "GES_Rzedna", ""},
}};

/// The place in kClassCodes of the first entry the class belongs to, or
/// kClassCodes.size() for a class without a code, found by its ancestry.
std::size_t class_code_place(const rf::ClassInfo& info) {
    std::size_t place = 0;
    // The bound is tested before the entry is read. Because is_a also accepts ancestors, an entry
    // for a derived class has to stand before the entry for its base, or it is never reached.
    while (place < kClassCodes.size() && !info.is_a(kClassCodes[place].class_name)) {
        ++place;
    }
    return place;
}

/// class_code_place of the record's class: looked up for the classes of the
/// class table (whose records the readers make), found by the ancestry for
/// any other.
std::size_t class_code_place_of(const rf::GMLObject& obj) {
    // Built once, on the first call, and only read afterwards. The key is the address of the
    // ClassInfo, not its name. Classes without a code are stored too, with kClassCodes.size(), so
    // they do not walk the ancestry again.
    static const std::unordered_map<const rf::ClassInfo*, std::size_t> places = [] {
        std::unordered_map<const rf::ClassInfo*, std::size_t> place_of;
        for (const rf::ClassInfo* info : rf::all_classes()) {
            place_of.emplace(info, class_code_place(*info));
        }
        return place_of;
    }();
    const rf::ClassInfo& info = obj.class_info();
    const auto found = places.find(&info);
    return found != places.end() ? found->second : class_code_place(info);
}

} // namespace

std::string GmlFileImporter::_get_gml_code(const GMLObject& obj) const {
    // Tested before the class table, so a record in this namespace gets a control point code
    // whatever its class is.
    if (obj.namespace_ == rf::GMLNamespace::PRPOG || obj.object_type.starts_with("OS_")) {
        return control_point_code(obj);
    }
    const std::size_t place = class_code_place_of(obj);
    if (place == kClassCodes.size()) {
        return {};
    }
    const ClassCode& entry = kClassCodes[place];
    switch (entry.rule) {
    case CodeRule::FieldIs:
        return std::string(detail::field_is(obj, entry.field, entry.value) ? entry.yes : entry.no);
    case CodeRule::Kind:
        return kind_code(obj, entry.field, entry.yes, entry.no);
    case CodeRule::Structure:
        return detail::structure_code(obj);
    case CodeRule::Fixed:
        return std::string(entry.yes);
    case CodeRule::Pipe:
        // Goes through the letter: a type with "Gazow" gives "g", then "SUGP".
        return pipe_code(_get_gesut_rodzaj_code(obj.object_type));
    case CodeRule::Device:
        return _get_gesut_device_code(obj);
    }
    return {};
}

std::string GmlFileImporter::_get_gesut_network_code(const GMLObject& obj) {
    namespace rfr = kal::host::register_field_rules;
    const auto rules = kal::plugin::require_module<rfr::Api>(rfr::MODULE_NAME);
    const kal::Value& attrs = detail::attribute_map(obj);
    kal::Value values = rules->gesut_network_values(attrs);
    // The record's own field is consulted only if the attributes hold neither spelling of the key.
    // A key that is present but empty blocks this step, and the class name decides.
    if (!kal::py::truthy(values) && !attrs.contains("rodzaj_sieci") &&
        !attrs.contains("rodzajSieci")) {
        // The field is wrapped in a map of one key so that the same rules read it as they read the
        // attributes. A missing field goes in as an empty text, while a field that holds None
        // stays None.
        kal::Value probe = kal::Value::map();
        const kal::Value own = detail::field_or_none(obj, "rodzaj_sieci");
        probe.set("rodzaj_sieci", obj.has_field("rodzaj_sieci") ? own : kal::Value(""));
        values = rules->gesut_network_values(probe);
    }
    // An empty result has no element 0, so this test must precede at(0). Only the first value
    // counts: " Gazowa" is stripped and lowered to "gazowa" and gives "g".
    if (kal::py::truthy(values)) {
        const std::string letter = kal::text::first_code_point(
            kal::text::lower(kal::text::py_strip(kal::py::py_str(values.at(0)))));
        if (is_network_letter(letter)) {
            return letter;
        }
    }
    const std::string from_class = _get_gesut_rodzaj_code(obj.object_type);
    // A first character outside the known letters does not end the search; the class name is tried
    // last, and its "i" becomes an empty text.
    return is_network_letter(from_class) ? from_class : std::string();
}

} // namespace kal::sketchboard::feature_bridge
