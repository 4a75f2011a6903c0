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
#include "dossier_core/relation_groups_internal.hpp"

namespace kal::dossier_core::detail {

namespace {

/// A mapping value as a list of its elements: a single text is one element,
/// an absent or empty value (or one of another kind) none.
std::vector<Value> value_as_list(const Value& value) {
    // Text is tested first so that a single number stays one element and is not taken apart.
    if (value.is_str()) {
        return value.as_str().empty() ? std::vector<Value>() : std::vector<Value>{value};
    }
    if (value.is_sequence()) {
        return value.elements();
    }
    return {};
}

// Expects a mapping from cleaned_parcel_mapping, where every value is a list of texts; a raw
// mapping may hold a single text or other kinds. An old number without an entry gives an empty
// list.
std::vector<std::string> mapped_numbers(const Value& mapowanie, const std::string& old_number) {
    std::vector<std::string> numbers;
    if (const Value* found = mapowanie.find(old_number); found != nullptr) {
        for (const Value& item : found->elements()) {
            numbers.push_back(item.as_str());
        }
    }
    return numbers;
}

} // namespace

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
            // Duplicates are found after trimming, so "5" and " 5 " count once, in the place of
            // the first.
            if (!number.empty() &&
                std::find(normalized.begin(), normalized.end(), number) == normalized.end()) {
                normalized.push_back(std::move(number));
            }
        }
        if (normalized.empty()) {
            // Leaving out the entry matters to the grouping, which takes the mere presence of a
            // key as a sign that the parcel is mapped.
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

// Works in three steps: select the parcels by number, index which old numbers lead to each new
// one, then walk from old to new and back until a group stops growing. With 1 -> 10, 11; 2 -> 11;
// 3 -> 12 the groups are old 1, 2 with new 10, 11, and old 3 with new 12.
std::vector<ParcelRelationGroup>
wzde_grupy_relacji_dzialek(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek) {
    const Value mapowanie = cleaned_parcel_mapping(mapowanie_dzialek);

    // The selection by trimmed number: the first one's place, the last one's record.
    std::vector<std::string> selected_order;
    std::map<std::string, DzialkaPtr> old_by_number;
    for (const DzialkaPtr& parcel : dzialki_dotychczasowe) {
        if (!parcel) {
            continue;
        }
        const std::string number = py::trimmed_text(parcel->get_or("numer_dzialki"));
        if (number.empty()) {
            continue;
        }
        // Must be tested before the record is stored below, or no number would ever enter the
        // order.
        if (old_by_number.count(number) == 0) {
            selected_order.push_back(number);
        }
        old_by_number[number] = parcel;
    }

    // Built from selected parcels only, so an old number that is just a key of the mapping never
    // enters a group, and every number the walk looks up has its record.
    std::map<std::string, std::vector<std::string>> new_to_old;
    for (const std::string& old_number : selected_order) {
        for (const std::string& new_number : mapped_numbers(mapowanie, old_number)) {
            new_to_old[new_number].push_back(old_number);
        }
    }

    std::vector<ParcelRelationGroup> result;
    std::set<std::string> visited;
    for (const std::string& start : selected_order) {
        if (visited.count(start) > 0) {
            continue;
        }
        // The parcel stands alone even if its number is also a new number of another parcel,
        // because links run only through shared new numbers.
        if (!mapowanie.contains(start)) {
            visited.insert(start);
            result.push_back(ParcelRelationGroup{{old_by_number[start]}, {start}, false});
            continue;
        }
        std::deque<std::string> queue{start};
        ParcelRelationGroup group;
        group.jest_mapowanie = true;
        while (!queue.empty()) {
            const std::string old_number = queue.front();
            queue.pop_front();
            // Numbers are marked when taken from the queue, not when added. One old parcel reached
            // through two new numbers can therefore be queued twice, and the second copy is
            // dropped here.
            if (!visited.insert(old_number).second) {
                continue;
            }
            group.stare.push_back(old_by_number[old_number]);
            for (const std::string& new_number : mapped_numbers(mapowanie, old_number)) {
                if (std::find(group.nowe_numery.begin(), group.nowe_numery.end(), new_number) ==
                    group.nowe_numery.end()) {
                    group.nowe_numery.push_back(new_number);
                }
                // Going back from a new number to all its old parcels is what joins chains: a
                // parcel sharing nothing with the start still gets in through one between them.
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

// Uses the same cleaning and the same trimmed numbers as the grouping, so both cover the same
// numbers. The set removes repeats and orders as text, with "10" before "9".
std::set<std::string>
wzde_numery_dzialek_wykazu(const std::vector<DzialkaPtr>& dzialki_dotychczasowe,
                           const Value& mapowanie_dzialek) {
    std::set<std::string> numery;
    const Value mapowanie = cleaned_parcel_mapping(mapowanie_dzialek);
    for (const DzialkaPtr& parcel : dzialki_dotychczasowe) {
        if (!parcel) {
            continue;
        }
        const std::string numer = py::trimmed_text(parcel->get_or("numer_dzialki"));
        if (numer.empty()) {
            continue;
        }
        // The old number goes in whether or not it is mapped; new numbers come on top of it and do
        // not replace it.
        numery.insert(numer);
        for (const std::string& nowy_numer : mapped_numbers(mapowanie, numer)) {
            numery.insert(nowy_numer);
        }
    }
    return numery;
}

} // namespace kal::dossier_core::detail
