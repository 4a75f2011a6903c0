// Parcel and building identifiers: placeholders of buildings, full and short
// parcel identifiers, and the matching of parcel records against references.

#include "dossier_core/preparation/identifiers.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::dossier_core::detail {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool all_hex(std::string_view text) { return std::all_of(text.begin(), text.end(), is_hex_digit); }

/// The whole text is a UUID in the 8-4-4-4-12 grouping.
bool is_bare_uuid(std::string_view text) {
    static constexpr std::size_t groups[] = {8, 4, 4, 4, 12};
    std::size_t at = 0;
    for (std::size_t g = 0; g < 5; ++g) {
        if (g > 0) {
            if (at >= text.size() || text[at] != '-') {
                return false;
            }
            ++at;
        }
        if (text.size() < at + groups[g] || !all_hex(text.substr(at, groups[g]))) {
            return false;
        }
        at += groups[g];
    }
    return at == text.size();
}

std::string without_leading_hashes(std::string text) {
    const std::size_t first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

/// A version suffix of a gml:id: "_" and a date, "_2020-05-01T10:00:00"
/// or "_20200501T100000" (the district "_1" of "146501_1" is none).
bool starts_version(std::string_view text) {
    const auto digits = [&](std::size_t from, std::size_t count) {
        return text.size() >= from + count &&
               std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                           text.begin() + static_cast<std::ptrdiff_t>(from + count),
                           [](char c) { return c >= '0' && c <= '9'; });
    };
    if (text.empty() || text[0] != '_' || !digits(1, 4)) {
        return false;
    }
    if (text.size() > 5 && text[5] == '-') {
        return true;
    }
    return digits(1, 8) && (text.size() == 9 || text[9] == 'T');
}

/// The candidate without the version suffix of a versioned gml:id.
std::string_view without_version(std::string_view candidate) {
    for (std::size_t at = candidate.rfind('_'); at != std::string_view::npos && at > 0;
         at = candidate.rfind('_', at - 1)) {
        if (starts_version(candidate.substr(at))) {
            return candidate.substr(0, at);
        }
    }
    return candidate;
}

bool is_segment_boundary(char c) { return c == '.' || c == '_' || c == '#'; }

/// `ref` names `candidate`: it is the whole identifier (a versioned gml:id
/// also without its version), or a whole trailing part of it that begins
/// after ".", "_" or "#" (the parcel number, or the full identifier inside
/// a gml:id).  A district or precinct part alone names nothing.
bool names_identifier(const std::string& candidate, const std::string& ref) {
    if (ref.empty()) {
        return false;
    }
    if (candidate == ref) {
        return true;
    }
    const std::string_view base = without_version(candidate);
    if (base == ref) {
        return true;
    }
    return base.size() > ref.size() && base.ends_with(ref) &&
           is_segment_boundary(base[base.size() - ref.size() - 1]);
}

} // namespace

std::string identifier_text(const Value& value) { return py::trimmed_text(value); }

bool holds_identifier_segment(const std::string& candidate, const std::string& ref) {
    return names_identifier(candidate, ref);
}

bool is_generated_building_identifier(const Value& value) {
    const std::string text = identifier_text(value);
    if (text.empty() || text == "-") {
        return true;
    }
    const std::string upper = text::upper(text);
    if (upper == "NOWY" || upper == "NEW") {
        return true;
    }
    for (const std::string_view prefix : {"BUDYNEK_", "NOWY_", "AUTO_"}) {
        if (upper.starts_with(prefix)) {
            return true;
        }
    }
    if (text.size() == 32 && all_hex(text)) {
        return true;
    }
    return is_bare_uuid(text);
}

std::string display_building_identifier(const Value& value) {
    return is_generated_building_identifier(value) ? std::string("-") : identifier_text(value);
}

Value parcel_full_identifier(const Value& parcel) {
    if (!parcel.is_map()) {
        return Value("");
    }
    for (const char* key : {"id_full", "identyfikator_dzialki", "identyfikator", "nr"}) {
        const Value* value = parcel.find(key);
        if (value != nullptr && py::truthy(*value)) {
            return *value;
        }
    }
    return Value("");
}

std::string parcel_short_identifier(const Value& value) {
    const std::string text = identifier_text(value);
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

std::vector<std::string> prefer_full_parcel_identifiers(const Value& values) {
    std::vector<std::string> cleaned;
    if (values.is_sequence() || values.is_set()) {
        for (const Value& item : values.elements()) {
            std::string text = identifier_text(item);
            if (!text.empty() && std::find(cleaned.begin(), cleaned.end(), text) == cleaned.end()) {
                cleaned.push_back(std::move(text));
            }
        }
    }
    std::vector<std::string> shorts;
    for (const std::string& text : cleaned) {
        if (text.find('.') != std::string::npos) {
            std::string short_id = parcel_short_identifier(Value(text));
            if (!short_id.empty()) {
                shorts.push_back(std::move(short_id));
            }
        }
    }
    std::vector<std::string> result;
    for (const std::string& text : cleaned) {
        const bool bare = text.find('.') == std::string::npos;
        if (bare && std::find(shorts.begin(), shorts.end(), text) != shorts.end()) {
            continue;
        }
        result.push_back(text);
    }
    return result;
}

bool parcel_matches_reference(const Value& parcel, const Value& ref) {
    if (!parcel.is_map()) {
        return false;
    }
    // Only the leading "#" go: blanks behind them stay part of the reference.
    const std::string reference = without_leading_hashes(identifier_text(ref));
    if (reference.empty()) {
        return false;
    }
    for (const char* key :
         {"gml_id", "_gml_id", "id_full", "identyfikator_dzialki", "identyfikator", "nr"}) {
        const std::string candidate = without_leading_hashes(identifier_text(parcel.get_or(key)));
        if (candidate.empty()) {
            continue;
        }
        // Not any containment: "12" must not answer "112" or "12/3", nor "5"
        // the district of "061304_5.0012.811".
        if (names_identifier(candidate, reference)) {
            return true;
        }
    }
    return false;
}

} // namespace kal::dossier_core::detail
