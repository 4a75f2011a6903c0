// The pre-export lists of new parcels split off from register parcels with
// the addresses and the JRG2 units they may inherit from their parents.

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

// Builds the rows from which the addresses and JRG2 units of split-off parcels are chosen, each
// row pairing one new parcel with the deleted parcels matched to it. split_selection sorts the
// working entities into parents and children, ParentIndex finds the parents of each child, and
// split_choice_row gives the rows of both finders the same shape. With a source path the working
// list is a clone hydrated from that GML; otherwise it holds the caller's own entities. Unless
// include_unambiguous is set, both finders leave out children that already have a value or whose
// parents offer no real choice.
SplitSelection split_selection(const EntityList& entities, const std::string& source_gml_path) {
    SplitSelection selection;
    selection.working = entities;
    if (!source_gml_path.empty()) {
        selection.working = clone_entities_for_diff_export(entities);
        hydrate_source_snapshots_from_gml(selection.working, source_gml_path);
    }
    for (const auto& ent : selection.working) {
        if (!ent || !entity_is_egib_parcel(*ent) || ent->is_decoration ||
            ent->entity_type == "TEXT" || ent->entity_type == "MTEXT") {
            continue;
        }
        // Only these two statuses matter for a split: a deleted parcel can be a parent and a new
        // one a child. A parcel with another status, such as a modified one, lands in neither list
        // and is not offered as a parent.
        const std::string status = normalize_entity_status(ent->gml_status);
        if (status == "deleted") {
            selection.parents.push_back(ent);
        } else if (status == "new") {
            selection.children.push_back(ent);
        }
    }
    return selection;
}

Value text_values(const std::vector<std::string>& texts) {
    ValueList items;
    items.reserve(texts.size());
    for (const auto& text : texts) {
        items.push_back(Value(text));
    }
    return Value::list(std::move(items));
}

// Expects non-null parents, since each is dereferenced unchecked; split_selection has already
// dropped the null entries from the lists it returns.
Value parent_ids(const EntityList& parents) {
    ValueList ids;
    for (const auto& parent : parents) {
        ids.push_back(Value(egib_parcel_public_id(*parent)));
    }
    return Value::list(std::move(ids));
}

// The caller picks the name of the value field: the JRG2 rows use "href" and the land-register
// rows "value", while "parents" names the parcels that brought the option.
Value option_records(const OptionParents& options, const char* value_key) {
    ValueList records;
    for (const auto& [value, ids] : options.options()) {
        records.push_back(Value::map({{value_key, Value(value)}, {"parents", text_values(ids)}}));
    }
    return Value::list(std::move(records));
}

// The two key parameters name the only fields that differ between address, JRG2 and land-register
// rows. Options and suggestion are taken by value and moved into the map.
Value split_choice_row(const Entity& child, const EntityList& parents, const char* options_key,
                       Value options, const char* suggestion_key, Value suggestion,
                       bool ambiguous) {
    const std::string id = egib_parcel_public_id(child);
    return Value::map({{"key", Value(non_survey_parcel_export_key(child))},
                       {"id_dzialki", Value(id)},
                       {"label", Value(id)},
                       {"parents", parent_ids(parents)},
                       {options_key, std::move(options)},
                       {suggestion_key, std::move(suggestion)},
                       {"is_ambiguous", Value(ambiguous)}});
}

} // namespace kal::sketchboard::delta_publisher::detail

namespace kal::sketchboard::delta_publisher {

// The clone has to be in result.entities before hydration, which works on that list and yields the
// message stored beside it.
HydratedEntities hydrated_copy(const EntityList& entities, const std::string& base_gml_path) {
    HydratedEntities result{detail::clone_entities_for_diff_export(entities), {}};
    result.message =
        detail::hydrate_source_snapshots_from_gml(result.entities, base_gml_path).message;
    return result;
}

std::vector<Value> znajdz_niejednoznaczne_dziedziczenie_adresow_egib(
    const EntityList& entities, const std::string& source_gml_path, bool include_unambiguous) {
    const auto selection = detail::split_selection(entities, source_gml_path);
    std::vector<Value> rows;
    if (selection.children.empty()) {
        return rows;
    }
    const detail::ParentIndex parent_index(selection.parents);
    // Filled only when a first row gets as far as its options, so a run without rows never indexes
    // the entities. It is declared after selection, whose entities it points to, and is therefore
    // destroyed first.
    std::optional<detail::AddressLabels> labels;
    for (const auto& child : selection.children) {
        const auto own =
            detail::current_relation_values(*child, {"adres_dzialki_refs", "adresDzialki"});
        if (!own.empty() && !include_unambiguous) {
            continue;
        }
        const EntityList parents = parent_index.parents_of(*child);
        if (parents.size() < 2 && !include_unambiguous) {
            continue;
        }
        // Holds the distinct address lists of the parents, not the distinct addresses. Parents
        // with {a} and {a, b} give two sets and an ambiguous row, and a parent without addresses
        // counts as a set of its own.
        std::vector<std::vector<std::string>> sets;
        for (const auto& parent : parents) {
            auto values =
                detail::source_relation_values(*parent, {"adres_dzialki_refs", "adresDzialki"});
            // Sorting makes the comparison independent of order: {b, a} and {a, b} become the same
            // list and count once.
            std::sort(values.begin(), values.end());
            if (std::find(sets.begin(), sets.end(), values) == sets.end()) {
                sets.push_back(std::move(values));
            }
        }
        const bool ambiguous = sets.size() > 1;
        if (!ambiguous && !include_unambiguous) {
            continue;
        }
        auto options =
            detail::unique_parent_relation_values(parents, {"adres_dzialki_refs", "adresDzialki"});
        // The child's own addresses join the options even when no parent has them, so that every
        // suggested address can also be found among the options.
        for (const auto& value : own) {
            if (std::find(options.begin(), options.end(), value) == options.end()) {
                options.push_back(value);
            }
        }
        if (!labels) {
            labels.emplace(selection.working);
        }
        ValueList addresses;
        for (const auto& href : options) {
            addresses.push_back(
                Value::map({{"href", Value(href)}, {"label", Value(labels->label(href))}}));
        }
        // Own addresses win over those of the parents. Without them an unambiguous row suggests
        // the one common set, or an empty list if there are no parents, and an ambiguous row keeps
        // the default Value, leaving the choice open.
        Value suggestion;
        if (!own.empty()) {
            suggestion = detail::text_values(own);
        } else if (!ambiguous) {
            suggestion =
                detail::text_values(sets.empty() ? std::vector<std::string>{} : sets.front());
        }
        rows.push_back(detail::split_choice_row(
            *child, parents, "addresses", Value::list(std::move(addresses)), "suggested_addresses",
            std::move(suggestion), ambiguous));
    }
    return rows;
}

std::vector<Value> znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(
    const EntityList& entities, const std::string& source_gml_path, bool include_unambiguous) {
    const auto selection = detail::split_selection(entities, source_gml_path);
    std::vector<Value> rows;
    if (selection.children.empty()) {
        return rows;
    }
    const detail::ParentIndex parent_index(selection.parents);
    for (const auto& child : selection.children) {
        const auto own = detail::current_relation_values(*child, {"jrg2_ref", "JRG2"});
        if (!own.empty() && !include_unambiguous) {
            continue;
        }
        const EntityList parents = parent_index.parents_of(*child);
        if (parents.size() < 2 && !include_unambiguous) {
            continue;
        }
        // Single units are compared here rather than whole sets. A parent without a JRG2 unit adds
        // nothing, so one parent with unit x and one with none leave a single option and no
        // ambiguity.
        detail::OptionParents options;
        for (const auto& parent : parents) {
            const std::string id = detail::egib_parcel_public_id(*parent);
            for (const auto& ref : detail::source_relation_values(*parent, {"jrg2_ref", "JRG2"})) {
                options.add(ref, id);
            }
        }
        // Counted before the child's own units are added below, so that only the parents decide
        // whether the row is ambiguous. Moving the count after that loop would let an own unit
        // change the result.
        const std::size_t parent_count = options.size();
        const bool ambiguous = parent_count > 1;
        if (!ambiguous && !include_unambiguous) {
            continue;
        }
        for (const auto& ref : own) {
            options.add(ref);
        }
        // Exactly one own unit is suggested as it is. Otherwise an unambiguous row suggests the
        // first option when the parents gave one, or an empty text when they gave none, and an
        // ambiguous row keeps the default Value.
        Value suggestion;
        if (own.size() == 1) {
            suggestion = Value(own.front());
        } else if (!ambiguous) {
            suggestion = Value(parent_count == 1 ? options.options().front().first : std::string());
        }
        rows.push_back(detail::split_choice_row(
            *child, parents, "jrg2_options", detail::option_records(options, "href"),
            "suggested_jrg2", std::move(suggestion), ambiguous));
    }
    return rows;
}

} // namespace kal::sketchboard::delta_publisher
