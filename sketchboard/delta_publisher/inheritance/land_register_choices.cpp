// The pre-export list of new parcels split off from register parcels with
// the land-register numbers (numer KW) of their parents.

#include <string>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher {

namespace {

// Offers each new parcel the land-register numbers found on its deleted parents, using the same
// split_selection, ParentIndex and split_choice_row steps as the address and JRG2 lists. kw_number
// reads a number as stripped text, with a missing or None value giving an empty text that callers
// treat as no number. A child without parents gets no row here, even when include_unambiguous is
// set.
std::string kw_number(const Value& attrs) {
    const Value* value = detail::map_or_empty(attrs).find("numer_kw");
    if (value == nullptr || value->is_none()) {
        return {};
    }
    return detail::strip(kal::py::py_str(*value));
}

} // namespace

std::vector<Value> znajdz_przypisania_kw_egib(const EntityList& entities,
                                              const std::string& source_gml_path,
                                              bool include_unambiguous) {
    const auto selection = detail::split_selection(entities, source_gml_path);
    std::vector<Value> rows;
    if (selection.children.empty()) {
        return rows;
    }
    const detail::ParentIndex parent_index(selection.parents);
    for (const auto& child : selection.children) {
        const std::string own = kw_number(child->gml_attributes);
        if (!own.empty() && !include_unambiguous) {
            continue;
        }
        const EntityList parents = parent_index.parents_of(*child);
        if (parents.empty()) {
            continue;
        }
        detail::OptionParents options;
        for (const auto& parent : parents) {
            // The number the parent had in the source comes first; its current attributes are
            // asked only when that one is missing or blank. A parent with neither adds no option.
            std::string number = kw_number(parent->gml_original_attributes);
            if (number.empty()) {
                number = kw_number(parent->gml_attributes);
            }
            if (!number.empty()) {
                options.add(number, detail::egib_parcel_public_id(*parent));
            }
        }
        // Added before the ambiguity test, unlike in the JRG2 list. A child holding KW1 whose
        // parent holds KW2 thus has two options and is marked ambiguous, although KW1 is still
        // suggested.
        if (!own.empty()) {
            options.add(own);
        }
        const bool ambiguous = options.size() > 1;
        if (!ambiguous && !include_unambiguous) {
            continue;
        }
        // The child's own number wins, then a single option. Several options without an own number
        // leave the default Value, so nothing is preselected.
        Value suggestion;
        if (!own.empty()) {
            suggestion = Value(own);
        } else if (options.size() == 1) {
            suggestion = Value(options.options().front().first);
        }
        rows.push_back(detail::split_choice_row(*child, parents, "kw_options",
                                                detail::option_records(options, "value"),
                                                "suggested_kw", std::move(suggestion), ambiguous));
    }
    return rows;
}

} // namespace kal::sketchboard::delta_publisher
