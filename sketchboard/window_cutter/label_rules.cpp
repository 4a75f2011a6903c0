// The label of a register object rebuilt from its code and attributes: the
// text, its height at the drawing scale, its colour, and whether the object
// is a line (its label runs along it).

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tables.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::Value;

// Blankness follows Python truthiness: none, an empty string, an empty container and a numeric 0
// are blank, while the string "0" is not.
bool blank(const Value& value) { return !kal::py::truthy(value); }

// A none value becomes an empty string here, because Python's own conversion would put the word
// "None" on the drawing.
std::string text(const Value& value) {
    return value.is_none() ? std::string() : kal::py::py_str(value);
}

/// The stored value under `key`, or `fallback` when the key is missing.
Value get(const Value& attributes, const char* key, Value fallback = "") {
    // A key that is present but holds none or an empty string gives back that stored value, not
    // the fallback, so callers still test the result with blank().
    const Value* value = attributes.is_map() ? attributes.find(key) : nullptr;
    return value != nullptr ? *value : fallback;
}

/// The first non-blank of two keys (the second's value, possibly blank, otherwise).
Value first_of(const Value& attributes, const char* a, const char* b) {
    Value first = get(attributes, a);
    return blank(first) ? get(attributes, b) : first;
}

// An identifier such as "12.0003.45/2" gives "45/2", and a value without a point comes back whole.
// A trailing point gives an empty string.
std::string after_last_point(const std::string& value) {
    const auto point = value.rfind('.');
    return point == std::string::npos ? value : value.substr(point + 1);
}

std::string trim(std::string value) { return kal::text::py_strip(value); }

std::string lower(std::string value) { return kal::text::lower(value); }

std::string upper(std::string value) { return kal::text::upper(value); }

std::string replace_all(std::string value, const std::string& what, const std::string& with) {
    // The search resumes behind the inserted text, so a replacement that contains the pattern is
    // not replaced again. The pattern must not be empty: it would match at every position and the
    // loop would not end.
    for (std::size_t at = value.find(what); at != std::string::npos;
         at = value.find(what, at + with.size())) {
        value.replace(at, what.size(), with);
    }
    return value;
}

// The length test is also what lets callers read code[2] and code[3] once this has returned true.
bool is_utility_code(const std::string& code) { return code.size() == 4 && code.starts_with("SU"); }

// A count of "0" stored as a string is truthy, so it needs its own test next to blank().
bool storeys_count(const Value& storeys) { return !blank(storeys) && text(storeys) != "0"; }

// Kind "m" with 2 storeys gives "m2", and with no storeys or 0 it gives "m". Without a kind, the
// storey count stands alone as "2", unless bdot is set, in which case there is no label.
std::optional<std::string> building_label(const Value& kind, const Value& storeys, bool bdot) {
    if (blank(kind)) {
        if (bdot || !storeys_count(storeys)) {
            return std::nullopt;
        }
        return text(storeys);
    }
    return storeys_count(storeys) ? text(kind) + text(storeys) : text(kind);
}

std::string first_lower(const std::string& value) {
    // std::tolower has undefined behaviour for negative values, so the character goes through
    // unsigned char first.
    return value.empty()
               ? std::string()
               : std::string(1,
                             static_cast<char>(std::tolower(static_cast<unsigned char>(value[0]))));
}

// Returns the part of the label that follows the network letter. The networks differ in what a
// missing line type means: 'k' and 'w' fall back to "o", 'g' to "s", and the others add nothing.
// The network letter must already be lower case.
std::string qualifier(char network, const std::string& line_type) {
    switch (network) {
    case 'k':
    case 'w':
        return line_type.empty() ? "o" : first_lower(line_type);
    case 'g':
        return line_type.empty() ? "s" : first_lower(line_type);
    case 'c':
    case 's':
        return first_lower(line_type);
    case 't':
        // For this network a type that begins with "i" counts the same as a missing one, so the
        // label stays the bare network letter.
        return line_type.empty() || line_type[0] == 'i' || line_type[0] == 'I'
                   ? std::string()
                   : first_lower(line_type);
    case 'e': {
        // Whole words and short codes are compared in lower case, so "WW" and "najwyzszego" both
        // give "NN". A value outside these lists falls through to its own first letter in upper
        // case.
        const std::string kind = lower(line_type);
        if (kind == "ww" || kind == "najwyzszego" || kind == "najwyzsze") {
            return "NN";
        }
        if (kind == "w" || kind == "wysokiego" || kind == "wysokie") {
            return "W";
        }
        if (kind == "s" || kind == "sredniego" || kind == "srednie") {
            return "S";
        }
        if (kind == "n" || kind == "niskiego" || kind == "niskie") {
            return "N";
        }
        return kind.empty() ? std::string() : upper(line_type.substr(0, 1));
    }
    default:
        return {};
    }
}

// The code must have four characters, which the caller ensures with is_utility_code(). A pipe
// "SUWP" with line type "r" and diameter "160 mm" becomes "w", then "wr", then "wr160".
std::optional<std::string> utility_label(const std::string& code, const Value& attributes) {
    const char network = static_cast<char>(std::tolower(static_cast<unsigned char>(code[2])));
    const char kind = code[3];
    const std::string network_text(1, network);
    // Codes that do not end in P, S or N are settled in this block from the code alone; the
    // attributes are not read for them.
    if (kind != 'P' && kind != 'S' && kind != 'N') {
        if (code == "SUPK" || code == "SUKL" || code == "SUKK" || code == "SUEO" ||
            code == "SUEM" || code == "SUWG") {
            return std::nullopt;
        }
        if (code == "SUKM") {
            return "kl";
        }
        if (code == "SULL") {
            return "KT";
        }
        if (code == "SUWR") {
            return "H";
        }
        if (kind == 'U' || kind == 'T' || kind == 'W') {
            return network_text;
        }
        return std::nullopt;
    }
    // The fallbacks "p" and "i" apply when the keys are missing, so an object without these
    // attributes passes both tests below and gets a full label.
    const std::string route = text(get(attributes, "przebieg", "p"));
    const std::string status = text(get(attributes, "status", "i"));
    // Status "p" is exempt here so that such an object still reaches the next test and gets its
    // "proj." label.
    if (route == "n" && (network == 't' || network == 'e') && status != "p") {
        return std::nullopt;
    }
    if (status == "p") {
        // Returning here leaves out the qualifier, source, dimensions and suffix: network 'e'
        // gives just "proj.e".
        return "proj." + network_text;
    }
    const Value line_type_value = get(attributes, "typ_przewodu");
    const std::string line_type = blank(line_type_value) ? std::string() : text(line_type_value);
    std::string label = network_text + qualifier(network, line_type);
    const Value source = get(attributes, "zrodlo");
    // A blank source is read as "O", the one letter that adds nothing to the label. Another source
    // adds its first letter in upper case, so "d" adds "D".
    const std::string source_text = blank(source) ? "O" : text(source);
    if (upper(source_text) != "O" && !source_text.empty()) {
        label += upper(source_text.substr(0, 1));
    }
    const Value diameter = get(attributes, "srednica");
    const Value vertical = get(attributes, "wymiar_pionowy");
    const Value across = get(attributes, "wymiar_poprzeczny");
    // A diameter takes precedence over the two section dimensions, and those are used only as a
    // pair: 600 and 400 give "600/400", while one alone adds nothing.
    if (!blank(diameter)) {
        label += replace_all(replace_all(text(diameter), "mm", ""), " ", "");
    } else if (!blank(vertical) && !blank(across)) {
        label += text(vertical) + "/" + text(across);
    }
    if (text(get(attributes, "eksploatacja", "c")) == "n") {
        label += "-niecz.";
    }
    return label;
}

// Turns an empty text into nullopt, so that a rule whose attributes were all blank reports no
// label instead of an empty one.
std::optional<std::string> non_empty(std::string value) {
    return value.empty() ? std::nullopt : std::optional<std::string>(std::move(value));
}

// Writes a number with two decimals, so "123,4" becomes "123.40". Text that is not a plain number
// is returned exactly as stored, with its comma and spaces.
std::optional<std::string> elevation_text(const Value& value) {
    const std::string written = text(value);
    const std::string dotted = trim(replace_all(written, ",", "."));
    char* end = nullptr;
    const double number = dotted.empty() ? 0.0 : std::strtod(dotted.c_str(), &end);
    // The whole string has to be consumed: "12.5 m" stops strtod at the space and is kept as
    // written. The finite test turns away "inf" and "nan", which strtod accepts as numbers.
    if (dotted.empty() || end == nullptr || *end != '\0' || !std::isfinite(number)) {
        return written;
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", number);
    return std::string(buffer);
}

} // namespace

// The first matching rule decides, so the order of the tests matters. Codes in the static table
// get their fixed text before any attribute is read, and the table therefore overrides each rule
// below it.
std::optional<std::string> reconstruct_label_text(const std::string& code,
                                                  const Value& attributes) {
    if (code.empty()) {
        return std::nullopt;
    }
    const auto& statics = STATIC_LABELS_MAP();
    if (const auto found = statics.find(code); found != statics.end()) {
        return found->second;
    }
    if (code == "EGDE") {
        Value number = get(attributes, "numer_dzialki");
        // The parcel number is preferred; the identifiers are a substitute, from which
        // after_last_point() keeps the last section.
        if (blank(number)) {
            number = first_of(attributes, "identyfikator_dzialki", "id_dzialki");
        }
        return non_empty(after_last_point(text(number)));
    }
    if (code == "EGBU") {
        return building_label(
            first_of(attributes, "rodzaj_budynku", "rodzaj_kst"),
            first_of(attributes, "liczba_kondygnacji", "liczba_kondygnacji_nadziemnych"), false);
    }
    if (code == "EGUG") {
        const Value ofu = first_of(attributes, "ofu", "OFU");
        const Value ozu = first_of(attributes, "ozu", "OZU");
        // Here ofu wins over ozu, whereas the EGKK rule below looks at ozu first and uses ofu as
        // the last resort.
        if (!blank(ofu)) {
            return text(ofu);
        }
        return blank(ozu) ? std::nullopt : std::optional<std::string>(text(ozu));
    }
    if (code == "EGKK") {
        const Value ozu = first_of(attributes, "ozu", "OZU");
        const Value ozk = first_of(attributes, "ozk", "OZK");
        const Value ofu = first_of(attributes, "ofu", "OFU");
        // With ozu "R" and ozk "III" the label is "R-III". An ozk without an ozu is not shown; the
        // rule then falls back to ofu.
        if (!blank(ozu) && !blank(ozk)) {
            return text(ozu) + "-" + text(ozk);
        }
        if (!blank(ozu)) {
            return text(ozu);
        }
        return blank(ofu) ? std::nullopt : std::optional<std::string>(text(ofu));
    }
    if (code == "EGPG") {
        const Value id = first_of(attributes, "id_punktu", "identyfikator");
        return blank(id) ? std::nullopt : std::optional<std::string>(after_last_point(text(id)));
    }
    if (is_utility_code(code)) {
        return utility_label(code, attributes);
    }
    if (code == "OTBU") {
        // The mirror of EGBU: the same attributes are read with the other key of each pair
        // preferred, and a building without a kind gets no label even when its storeys are known.
        return building_label(
            first_of(attributes, "rodzaj_kst", "rodzaj_budynku"),
            first_of(attributes, "liczba_kondygnacji_nadziemnych", "liczba_kondygnacji"), true);
    }
    // Fetched after the rules above, so the codes they settle are labelled without touching the
    // host functions.
    const detail::Bindings& host = detail::bound();
    if (code == "OTKJ") {
        const Value kind = get(attributes, "rodzaj_nawierzchni");
        return blank(kind)
                   ? std::nullopt
                   : std::optional<std::string>(host.bdot500_nawierzchnia_label("j.", text(kind)));
    }
    if (code == "OTKU") {
        return non_empty(
            host.bdot500_nawierzchnia_label("", text(get(attributes, "rodzaj_nawierzchni"))));
    }
    if (code == "OTKC") {
        return host.bdot500_nawierzchnia_label("ch.", text(get(attributes, "rodzaj_nawierzchni")));
    }
    // OTKJ, OTKU and OTKC share this prefix and must be handled before it, otherwise their surface
    // labels would be replaced by this lookup of the object kind.
    if (code.size() == 4 && code.starts_with("OTK")) {
        const Value kind = get(attributes, "rodzaj_obiektu");
        if (blank(kind)) {
            return std::nullopt;
        }
        const std::string k = text(kind);
        if (k == "g") {
            return "r";
        }
        if (k == "r") {
            return "w.";
        }
        if (k == "n") {
            return "per";
        }
        if (k == "p" || k == "k") {
            return k;
        }
        return std::nullopt;
    }
    if (code == "OTWP" || code == "OTWS") {
        const Value name = get(attributes, "nazwa_wlasna");
        return blank(name) ? std::string("w.") : text(name);
    }
    if (code == "OTWI") {
        const Value info = get(attributes, "informacja_dodatkowa");
        return blank(info) ? std::nullopt : std::optional<std::string>(text(info));
    }
    if (code == "OTRN" || code == "OTRS") {
        const Value elevation = get(attributes, "rzedna");
        return blank(elevation) ? std::nullopt : elevation_text(elevation);
    }
    // This test comes after the rules above, so a code listed here that also has a rule of its own
    // there keeps its label.
    if (NO_LABEL_CODES().contains(code)) {
        return std::nullopt;
    }
    if (code == "EGJE") {
        // Trimming removes the joining space when the number or the name is missing. If both are
        // missing nothing remains, and non_empty() reports no label.
        return non_empty(trim(text(first_of(attributes, "id_jednostki_ewid", "identyfikator")) +
                              " " + text(first_of(attributes, "nazwa_wlasna", "nazwa"))));
    }
    if (code == "EGOE") {
        return non_empty(trim(text(first_of(attributes, "numer_obrebu", "numer")) + " " +
                              text(first_of(attributes, "nazwa_obrebu", "nazwa"))));
    }
    return std::nullopt;
}

// The base height depends on the code group, and the host's factor for the drawing scale
// multiplies it: a base of 1.75 with a factor of 2 gives 3.5.
double get_label_text_height(const std::string& code, int drawing_scale) {
    double base = 0.75;
    if (code == "EGDE" || code == "EGBU" || code == "EGUG" || code == "EGKK" || code == "OTBU") {
        base = 1.0;
    } else if (code == "EGJE" || code == "EGOE") {
        base = 1.75;
    }
    namespace mr = kal::host::map_ratio;
    // The module is looked up on each call and its function checked before use; there is no
    // fallback factor.
    const auto ratio = kal::plugin::require_module<mr::Api>(mr::MODULE_NAME);
    kal::plugin::require_function(ratio->label_scale_factor, "label_scale_factor", mr::MODULE_NAME);
    return base * ratio->label_scale_factor(drawing_scale);
}

int get_label_aci_color(const std::string& code) {
    if (code == "EGUG") {
        return 94;
    }
    if (code == "EGKK") {
        return 3;
    }
    // The network letter is lowered before the colour lookup, as utility_label() does before
    // choosing its text.
    if (is_utility_code(code)) {
        return gesut_aci_color(
            static_cast<char>(std::tolower(static_cast<unsigned char>(code[2]))));
    }
    return 7;
}

// Decides which path label suggestions take: true leads to the line pass, false to the surface
// pass. "SUWP" is a line through its last letter, while "SUWU" is one only if the table lists it.
bool is_line_code(const std::string& code) {
    if (LINE_CODES().contains(code)) {
        return true;
    }
    return is_utility_code(code) && (code[3] == 'P' || code[3] == 'S' || code[3] == 'N');
}

} // namespace kal::sketchboard::window_cutter
