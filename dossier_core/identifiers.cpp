// Parcel and building identifiers: placeholders of buildings, full and short
// parcel identifiers, and the matching of parcel records against references.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/identifiers_internal.hpp"

namespace kal::dossier_core::detail {

namespace {

bool is_hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Holds for empty text too, so callers settle the length themselves: is_bare_uuid() checks each
// group's length first, and is_generated_building_identifier() asks for exactly 32 characters.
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
        // The length test must come first: it keeps substr() in range and stops a cut-off last
        // group, such as three digits where twelve are due, from passing as all hexadecimal.
        if (text.size() < at + groups[g] || !all_hex(text.substr(at, groups[g]))) {
            return false;
        }
        at += groups[g];
    }
    // Text left over after the fifth group fails here, so a UUID with a version suffix is not a
    // bare UUID.
    return at == text.size();
}

// Text made only of "#" gives the empty string, which parcel_matches_reference() treats as no
// identifier at all.
std::string without_leading_hashes(std::string text) {
    const std::size_t first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

bool is_segment_boundary(char c) { return c == '.' || c == '_' || c == '#'; }

/// `ref` stands in `candidate` as a whole segment: each of its ends meets the
/// end of the candidate or one of the separators ".", "_", "#".
bool holds_segment(const std::string& candidate, const std::string& ref) {
    // The search resumes one character after a failed hit, because a later occurrence may still be
    // a whole segment. With ref "12" and candidate "112.12", the hit at 1 fails since "1" stands
    // before it, and the hit at 4 succeeds between "." and the end.
    for (std::size_t at = candidate.find(ref); at != std::string::npos; at = candidate.find(ref, at + 1)) {
        const std::size_t after = at + ref.size();
        const bool start_ok = at == 0 || is_segment_boundary(candidate[at - 1]);
        const bool end_ok = after == candidate.size() || is_segment_boundary(candidate[after]);
        if (start_ok && end_ok) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string identifier_text(const Value& value) { return py::trimmed_text(value); }

bool holds_identifier_segment(const std::string& candidate, const std::string& ref) {
    return holds_segment(candidate, ref);
}

// True for placeholders rather than register identifiers: empty text, "-", the words and prefixes
// below in either case, 32 hexadecimal digits without dashes, or a bare UUID. Words must match
// whole while prefixes need only open the text, so "nowy_3" counts but "nowy3" does not.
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

// Returns the stored value itself, untrimmed and not turned into text, from the first key that
// holds a truthy one. The key order is the precedence, with the fullest form first; a record that
// is no map, or has none of the keys set, gives "".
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

// Takes what follows the last dot: "0001.12/3" gives "12/3". Text without a dot comes back whole,
// and text ending in a dot gives "".
std::string parcel_short_identifier(const Value& value) {
    const std::string text = identifier_text(value);
    const std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(dot + 1);
}

// Drops a bare number when a dotted identifier in the same input ends in it: "12/3", "0001.12/3",
// "7" become "0001.12/3", "7". Blanks and exact repeats go first, and the survivors keep the order
// of their first appearance. A value that is neither sequence nor set gives an empty list.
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
        // Only dotless texts can be dropped, so two full identifiers sharing one short number,
        // such as "0001.5" and "0002.5", both stay.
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
    // An empty reference must answer no before the loop: it names no parcel, and a search for
    // empty text would find it at the start of every candidate.
    if (reference.empty()) {
        return false;
    }
    // Every key is tried until one matches, unlike parcel_full_identifier(), which settles on the
    // first set key. A reference may therefore name the parcel by its GML id as well as by its
    // number.
    for (const char* key : {"gml_id", "_gml_id", "id_full", "identyfikator_dzialki", "identyfikator", "nr"}) {
        const std::string candidate = without_leading_hashes(identifier_text(parcel.get_or(key)));
        if (candidate.empty()) {
            continue;
        }
        // A whole segment, not any containment: "12" must not answer "112" or "12/3".
        if (candidate == reference || holds_segment(candidate, reference)) {
            return true;
        }
    }
    return false;
}

} // namespace kal::dossier_core::detail
