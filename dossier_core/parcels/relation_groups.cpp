// Relation groups of the parcel change list and the set of parcel numbers
// the list covers.

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"

namespace kal::dossier_core::detail {

namespace {

/// A mapping value as a list of its elements: a single text is one element,
/// an absent or empty value (or one of another kind) none.
std::vector<Value> value_as_list(const Value& value) {
    if (value.is_str()) {
        return value.as_str().empty() ? std::vector<Value>() : std::vector<Value>{value};
    }
    if (value.is_sequence()) {
        return value.elements();
    }
    return {};
}

/// A selected parcel with its number and full identifier, trimmed.
struct SelectedParcel {
    DzialkaPtr row;
    std::string number;
    std::string full_id;
    /// The key the selection and the grouping know it by: its full
    /// identifier, its number without one.
    const std::string& key() const { return full_id.empty() ? number : full_id; }
};

// Reads the entry found under the full identifier, else under the number. `mapowanie` has to come
// from cleaned_parcel_mapping: there each stored value is a list of non-empty texts, which is why
// elements() and as_str() are called here without a check of kind. An empty result therefore means
// that the parcel has no entry.
std::vector<std::string> mapped_numbers(const Value& mapowanie, const SelectedParcel& parcel) {
    std::vector<std::string> numbers;
    if (const Value* found = parcel_mapping_entry(mapowanie, parcel.full_id, parcel.number);
        found != nullptr) {
        for (const Value& item : found->elements()) {
            numbers.push_back(item.as_str());
        }
    }
    return numbers;
}

/// The selected parcels with a number, in order.
std::vector<SelectedParcel> with_numbers(const std::vector<DzialkaPtr>& dzialki) {
    std::vector<SelectedParcel> out;
    for (const DzialkaPtr& parcel : dzialki) {
        if (!parcel) {
            continue;
        }
        SelectedParcel selected{parcel, py::trimmed_text(parcel->get_or("numer_dzialki")),
                                parcel_row_full_id(*parcel)};
        // A parcel whose number trims to nothing drops out here even when it has a full
        // identifier, so key() is never empty for the callers.
        if (!selected.number.empty()) {
            out.push_back(std::move(selected));
        }
    }
    return out;
}

} // namespace

// For example {" 12 ": ["12/1", " 12/1", ""], "13": []} becomes {"12": ["12/1"]}. Anything but a
// map gives an empty map, under which each selected parcel ends up in a group of its own.
Value cleaned_parcel_mapping(const Value& mapowanie_dzialek) {
    Value cleaned = Value::map();
    if (!mapowanie_dzialek.is_map()) {
        return cleaned;
    }
    for (const auto& [key, value] : mapowanie_dzialek.as_map()) {
        const std::string old_number = py::trimmed_text(Value(key));
        if (old_number.empty()) {
            continue;
        }
        std::vector<std::string> normalized;
        for (const Value& item : value_as_list(value)) {
            std::string number = py::trimmed_text(item);
            if (!number.empty() &&
                std::find(normalized.begin(), normalized.end(), number) == normalized.end()) {
                normalized.push_back(std::move(number));
            }
        }
        // Storing an empty list would make parcel_mapping_entry find an entry, and the grouping
        // would then build a mapped group without new numbers instead of falling back to the
        // parcel's own number.
        if (normalized.empty()) {
            continue;
        }
        Value list = Value::list();
        for (std::string& number : normalized) {
            list.push_back(Value(std::move(number)));
        }
        cleaned.set(old_number, std::move(list));
    }
    return cleaned;
}

std::vector<ParcelRelationGroup>
wzde_grupy_relacji_dzialek(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek) {
    const Value mapowanie = cleaned_parcel_mapping(mapowanie_dzialek);

    // The selection by key: the first one's place, the last one's record.
    std::vector<std::string> selected_order;
    std::map<std::string, SelectedParcel> old_by_key;
    for (SelectedParcel& parcel : with_numbers(dzialki_dotychczasowe)) {
        // A copy, because key() returns a reference into the parcel that is moved into the map
        // below.
        const std::string key = parcel.key();
        if (old_by_key.count(key) == 0) {
            selected_order.push_back(key);
        }
        old_by_key.insert_or_assign(key, std::move(parcel));
    }

    // The reverse index, new number to old keys, which lets the walk below step from one old
    // parcel to the next. Only selected parcels enter it, so an old parcel that merely appears in
    // the mapping never joins a group.
    std::map<std::string, std::vector<std::string>> new_to_old;
    for (const std::string& old_key : selected_order) {
        for (const std::string& new_number : mapped_numbers(mapowanie, old_by_key.at(old_key))) {
            new_to_old[new_number].push_back(old_key);
        }
    }

    std::vector<ParcelRelationGroup> result;
    std::set<std::string> visited;
    for (const std::string& start : selected_order) {
        if (visited.count(start) > 0) {
            continue;
        }
        const SelectedParcel& first = old_by_key.at(start);
        // A parcel without an entry is not in new_to_old either, so no walk can have reached it
        // from another parcel.
        if (parcel_mapping_entry(mapowanie, first.full_id, first.number) == nullptr) {
            visited.insert(start);
            result.push_back(ParcelRelationGroup{{first.row}, {first.number}, false});
            continue;
        }
        // A breadth-first walk over shared new numbers. With A -> [1, 2], B -> [2, 3] and C ->
        // [3], starting at A collects 1 and 2, reaches B through 2, adds 3 and reaches C through
        // it: one group with old A, B, C and new 1, 2, 3.
        std::deque<std::string> queue{start};
        ParcelRelationGroup group;
        group.jest_mapowanie = true;
        while (!queue.empty()) {
            const std::string old_key = queue.front();
            queue.pop_front();
            // Two shared numbers can queue the same parcel twice before its first visit; the
            // failed insert drops the repeat, so no row is listed twice.
            if (!visited.insert(old_key).second) {
                continue;
            }
            const SelectedParcel& old_parcel = old_by_key.at(old_key);
            group.stare.push_back(old_parcel.row);
            for (const std::string& new_number : mapped_numbers(mapowanie, old_parcel)) {
                if (std::find(group.nowe_numery.begin(), group.nowe_numery.end(), new_number) ==
                    group.nowe_numery.end()) {
                    group.nowe_numery.push_back(new_number);
                }
                // The index already holds this number, since the loop above entered the numbers of
                // each selected parcel, so operator[] adds nothing here. The list includes the
                // current parcel itself, which the visited check passes over.
                for (const std::string& related_old : new_to_old[new_number]) {
                    if (visited.count(related_old) == 0) {
                        queue.push_back(related_old);
                    }
                }
            }
        }
        result.push_back(std::move(group));
    }
    return result;
}

std::set<std::string>
wzde_numery_dzialek_wykazu(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek) {
    std::set<std::string> numery;
    const Value mapowanie = cleaned_parcel_mapping(mapowanie_dzialek);
    for (const SelectedParcel& parcel : with_numbers(dzialki_dotychczasowe)) {
        // The old key goes in whether or not the parcel has an entry. Parcels are not merged by
        // key first as in the grouping: the set absorbs repeats, and every record of a repeated
        // key contributes its mapped numbers.
        numery.insert(parcel.key());
        for (const std::string& nowy_numer : mapped_numbers(mapowanie, parcel)) {
            numery.insert(nowy_numer);
        }
    }
    return numery;
}

} // namespace kal::dossier_core::detail
