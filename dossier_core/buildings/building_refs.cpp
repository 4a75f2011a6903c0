// The parcels a new-state building record names: its references to parcels
// by GML identifier, resolved against the project's parcel records, and the
// parcel identifiers written into the record itself.

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/preparation/preparation.hpp"

namespace kal::dossier_core::detail {

namespace {

/// The reference text of a value: trimmed, without its leading "#".
std::string reference_text(const Value& value) {
    const std::string text = identifier_text(value);
    // Each leading # goes, so ##12 gives 12. A text of nothing but # gives an empty text, which
    // parcel_matches_ref treats as no reference.
    const std::size_t first = text.find_first_not_of('#');
    return first == std::string::npos ? std::string() : text.substr(first);
}

// A null result means that no key was set; a value that was found is truthy and so never null.
// Callers can therefore test the result with is_none.
Value first_set(const Value& map, std::initializer_list<std::string_view> keys) {
    for (const std::string_view key : keys) {
        const Value* value = map.find(key);
        if (value != nullptr && py::truthy(*value)) {
            return *value;
        }
    }
    return Value();
}

} // namespace

bool parcel_matches_ref(const Value& parcel, const Value& ref) {
    if (!parcel.is_map()) {
        throw TypeError("Rekord działki nie jest obiektem (jest: " + py::rodzaj_wartosci(parcel) +
                        ")");
    }
    const std::string reference = reference_text(ref);
    if (reference.empty()) {
        return false;
    }
    // A key that does not match does not end the search: a parcel whose gml_id differs from the
    // reference can still answer to it by nr.
    for (const char* key : {"gml_id", "_gml_id", "id_full", "identyfikator_dzialki", "nr"}) {
        const Value* value = parcel.find(key);
        if (value == nullptr || !py::truthy(*value)) {
            continue;
        }
        const std::string candidate = reference_text(*value);
        // The reference 12 names neither 112 nor 12/3, nor 5 the district of 061304_5.0012.811.
        if (!candidate.empty() &&
            (candidate == reference || holds_identifier_segment(candidate, reference))) {
            return true;
        }
    }
    return false;
}

Value parcel_full_id(const Value& parcel) {
    if (!parcel.is_map()) {
        throw TypeError("Rekord działki nie jest obiektem (jest: " + py::rodzaj_wartosci(parcel) +
                        ")");
    }
    // The value is returned as it stands, neither trimmed nor turned into text, so a caller may
    // receive a number.
    const Value full = first_set(parcel, {"id_full", "identyfikator_dzialki", "nr"});
    return full.is_none() ? Value("") : full;
}

// Adds to what the target already holds and keeps the order of first occurrence: ["a"] with the
// values "b", "a", "b" becomes ["a", "b"]. A null or empty value adds nothing, and a non-empty map
// raises the error.
void append_unique_ids(std::vector<std::string>& target, const Value& values) {
    if (!py::truthy(values)) {
        return;
    }
    ValueList items;
    // A text is one identifier, not a sequence of characters, so it becomes a list of one item.
    if (values.is_str()) {
        items.push_back(values);
    } else if (values.is_sequence() || values.is_set()) {
        items = values.elements();
    } else {
        throw TypeError("Odniesienia do działek nie są tekstem ani listą (jest: " +
                        py::rodzaj_wartosci(values) + ")");
    }
    for (const Value& value : items) {
        std::string text = identifier_text(value);
        if (!text.empty() && std::find(target.begin(), target.end(), text) == target.end()) {
            target.push_back(std::move(text));
        }
    }
}

// The sources are read in a fixed order: the listed ids, the single full id, then the overlap
// entries. An identifier found twice keeps its first place up to the final step.
void append_building_parcel_metadata(std::vector<std::string>& target, const Value& building) {
    if (!building.is_map()) {
        return;
    }
    const Value listed = building.get_or("dzialki_ids");
    append_unique_ids(target, py::truthy(listed) ? listed : Value::list());
    // Inside a list the value counts as one item, so a number here goes to identifier_text instead
    // of raising the type error of append_unique_ids.
    append_unique_ids(target, Value::list({building.get_or("dzialka_id_full")}));
    const Value overlaps = building.get_or("dzialki_overlap_m2");
    // A text, a map or a set holds no overlap entry (its characters, keys or
    // members are no maps); only a value that cannot be walked at all fails.
    if (py::truthy(overlaps) && !overlaps.is_str() && !overlaps.is_map() && !overlaps.is_set()) {
        if (!overlaps.is_sequence()) {
            throw TypeError("Działki przecinane przez budynek nie są listą (jest: " +
                            py::rodzaj_wartosci(overlaps) + ")");
        }
        for (const Value& entry : overlaps.elements()) {
            if (!entry.is_map()) {
                continue;
            }
            const Value ident = first_set(entry, {"id_full", "identyfikator_dzialki", "id"});
            // The nr is only a fallback. It is read when the entry has none of the three
            // identifiers; otherwise a null fills its place.
            append_unique_ids(target,
                              Value::list({ident, ident.is_none() ? entry.get_or("nr") : Value()}));
        }
    }
    // The whole target is passed on and replaced, including what the caller had put in before the
    // call. Callers must not rely on earlier positions in it. A building that is no map leaves the
    // target untouched.
    ValueList current;
    for (const std::string& text : target) {
        current.emplace_back(text);
    }
    target = prefer_full_parcel_identifiers(Value::list(std::move(current)));
}

} // namespace kal::dossier_core::detail
