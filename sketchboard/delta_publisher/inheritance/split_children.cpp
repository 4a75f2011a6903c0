// What a new parcel split off from register parcels takes over from them when
// it lacks it: the land-register number, the JRG2 unit, the location and the
// addresses, from parents that agree or from the user's choice.  A case the
// export cannot settle by itself becomes a message; the value stays as it was.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "common/value/py.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"

namespace kal::sketchboard::delta_publisher::detail {

namespace {

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

/// Collects the messages of one child, each prefixed with its identifier.
class ChildMessages {
public:
    ChildMessages(std::vector<std::string>* errors, std::string child_id)
        : m_errors(errors), m_prefix("EGIB: dzialka " + std::move(child_id)) {}
    void add(const std::string& tail) const {
        if (m_errors != nullptr) {
            m_errors->push_back(m_prefix + tail);
        }
    }

private:
    std::vector<std::string>* m_errors;
    std::string m_prefix;
};

void inherit_land_register_number(Value& attrs, const EntityList& parents, const Value& choice,
                                  const ChildMessages& messages) {
    const std::string own = kal::py::trimmed_text(attrs.get_or("numer_kw"));
    std::vector<std::string> offered;
    for (const auto& parent : parents) {
        std::string number =
            kal::py::trimmed_text(map_or_empty(parent->gml_original_attributes).get_or("numer_kw"));
        if (number.empty()) {
            number = kal::py::trimmed_text(map_or_empty(parent->gml_attributes).get_or("numer_kw"));
        }
        if (!number.empty() && !contains(offered, number)) {
            offered.push_back(std::move(number));
        }
    }
    if (!(choice == tables().KW_ASSIGNMENT_MISSING)) {
        const std::string chosen = kal::py::trimmed_text(choice);
        // The child's own number is a choice too.
        if (!chosen.empty() && !contains(offered, chosen) && chosen != own) {
            messages.add(" ma numer KW spoza dzialek rodzicielskich i wartosci zapisanej na "
                         "dzialce wynikowej.");
            return;
        }
        attrs.set("numer_kw", Value(chosen));
        return;
    }
    if (!own.empty()) {
        return;
    }
    if (offered.size() == 1) {
        attrs.set("numer_kw", Value(offered.front()));
    } else if (offered.size() > 1) {
        messages.add(
            " ma rodzicow z roznymi numerami KW; wymagany jest jawny wybor KW albo opcji bez KW.");
    }
}

/// Whether every parent is a parcel read from the register (its features
/// then hold the relation empty or not at all when none offers a value).
bool all_register_parcels(const EntityList& parents) {
    for (const auto& parent : parents) {
        if (parent->gml_local_id.empty() || normalize_entity_status(parent->gml_status) == "new") {
            return false;
        }
    }
    return true;
}

/// Records that the child inherits the relation empty from its parents: the
/// writer then writes one empty element and names the defect.
void inherit_empty_relation(Value& attrs, const Entity& child, const EntityList& parents,
                            const char* gml_name) {
    Value marker = map_or_empty(attrs.get_or("_egib_inherited_empty"));
    Value relations = marker.get_or("relations", Value::list());
    relations.push_back(Value(gml_name));
    marker.set("relations", std::move(relations));
    marker.set("child", Value(egib_parcel_public_id(child)));
    marker.set("parents", parent_ids(parents));
    attrs.set("_egib_inherited_empty", std::move(marker));
}

/// One single relation (JRG2 or the location); `choice` is null for a
/// relation the user never chooses.
void inherit_single_relation(Value& attrs, const Entity& child, const EntityList& parents,
                             const char* key, const char* gml_name, const Value* choice,
                             const ChildMessages& messages) {
    if (!current_relation_values(child, {key, gml_name}).empty()) {
        return;
    }
    const auto offered = unique_parent_relation_values(parents, {key, gml_name});
    if (choice != nullptr && !(*choice == tables().JRG2_ASSIGNMENT_MISSING)) {
        const auto chosen = clean_id_list(*choice);
        if (chosen.empty()) {
            attrs.set(key, Value(""));
            attrs.set("_egib_allow_empty_jrg2", Value(true));
        } else if (chosen.size() > 1) {
            messages.add(" wymaga wyboru dokladnie jednej relacji JRG2.");
        } else if (!contains(offered, chosen.front())) {
            messages.add(" ma przypisanie JRG2 spoza dzialek rodzicielskich.");
        } else {
            attrs.set(key, Value(chosen.front()));
            attrs.erase("_egib_allow_empty_jrg2");
        }
        return;
    }
    if (offered.size() == 1) {
        attrs.set(key, Value(offered.front()));
    } else if (offered.size() > 1) {
        messages.add(std::string(" ma rodzicow z roznymi relacjami ") + gml_name +
                     "; eksport nie moze wybrac relacji automatycznie.");
    } else if (all_register_parcels(parents)) {
        inherit_empty_relation(attrs, child, parents, gml_name);
    }
}

void inherit_addresses(Value& attrs, const Entity& child, const EntityList& parents,
                       const Value& choice, const ChildMessages& messages) {
    if (!current_relation_values(child, {"adres_dzialki_refs", "adresDzialki"}).empty()) {
        return;
    }
    if (!(choice == tables().ADDRESS_ASSIGNMENT_MISSING)) {
        const auto offered =
            unique_parent_relation_values(parents, {"adres_dzialki_refs", "adresDzialki"});
        const auto chosen = clean_id_list(choice);
        std::string offending;
        for (const auto& href : chosen) {
            if (!contains(offered, href)) {
                offending += (offending.empty() ? "" : ", ") + href;
            }
        }
        if (!offending.empty()) {
            messages.add(" ma przypisanie adresu spoza dzialek rodzicielskich: " + offending + ".");
            return;
        }
        attrs.set("adres_dzialki_refs", text_values(chosen));
        return;
    }
    std::vector<std::vector<std::string>> sets;
    for (const auto& parent : parents) {
        auto values = source_relation_values(*parent, {"adres_dzialki_refs", "adresDzialki"});
        std::sort(values.begin(), values.end());
        if (std::find(sets.begin(), sets.end(), values) == sets.end()) {
            sets.push_back(std::move(values));
        }
    }
    if (sets.size() > 1) {
        messages.add(" powstala z dzialek o roznych adresach; wymagany jest jawny wybor adresu "
                     "albo opcji bez adresu.");
        return;
    }
    attrs.set("adres_dzialki_refs",
              text_values(sets.empty() ? std::vector<std::string>{} : sets.front()));
}

} // namespace

void inherit_missing_egib_child_values(Entity& child, const EntityList& given_parents,
                                       const ChildChoices& choices) {
    EntityList parents;
    for (const auto& parent : given_parents) {
        if (parent) {
            parents.push_back(parent);
        }
    }
    if (parents.empty()) {
        return;
    }
    // The value readers below see the child's map as it stands after each step.
    child.gml_attributes = Value(map_or_empty(child.gml_attributes));
    const ChildMessages messages(choices.errors, egib_parcel_public_id(child));
    inherit_land_register_number(child.gml_attributes, parents, choices.kw_assignment, messages);
    inherit_single_relation(child.gml_attributes, child, parents, "jrg2_ref", "JRG2",
                            &choices.jrg2_assignment, messages);
    inherit_single_relation(child.gml_attributes, child, parents, "lokalizacja_dzialki_ref",
                            "lokalizacjaDzialki", nullptr, messages);
    inherit_addresses(child.gml_attributes, child, parents, choices.address_assignment, messages);
}

} // namespace kal::sketchboard::delta_publisher::detail
