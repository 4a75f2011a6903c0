// The questions about one analysed building (its built-up area and its
// disclosure in the register), the building change-list options read from
// the answers, and the answered built-up areas written back to the drawing.

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/decisions_internal.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace {

namespace bsc = kal::host::building_sheet_choices;

constexpr const char* STEP = "wzde_budynki";

std::string text_of(const Value& value) { return kal::py::py_str(value); }

// A missing key counts as false here, whereas subscripting the record demands that the key exists.
bool truthy_key(const Value& rec, const char* key) {
    const Value* value = rec.find(key);
    return value != nullptr && kal::py::truthy(*value);
}

const bsc::Api& choices() { return *detail::bound().building_sheet_choices; }

/// The decision prefix of the building-options module, as text.
const std::string& disclosure_prefix() {
    // Checked before use because both the id of the disclosure question and its later lookup are
    // built from this prefix; the two must agree or the answer is not found.
    const bsc::Api& api = choices();
    kal::plugin::require_text(api.PREFIKS_DECYZJI, "PREFIKS_DECYZJI", bsc::MODULE_NAME);
    return api.PREFIKS_DECYZJI;
}

// The dereference relies on missing_name not returning when the table is null.
template <class Table> const Table& require_table(const Table* table, const char* name) {
    if (table == nullptr) {
        kal::plugin::missing_name(name, bsc::MODULE_NAME);
    }
    return *table;
}

Value building_decision(const std::string& id, const Value& local_id, const std::string& question,
                        const Value& options, const Value& recommended) {
    Value d = decision(id, STEP, text_of(local_id), question, options, recommended);
    // The decision is built with the id as text; the subject is then set to the local id as the
    // record holds it, so it keeps its own type.
    d.set("subject", local_id);
    return d;
}

} // namespace

// Asks which built-up area to enter when the outline changed and the new outline has an area. No
// question arises when the register attribute already agrees with that area; a missing or zero
// attribute does not count as agreeing, so the question is asked and shows "brak".
std::optional<Value> decyzja_pola_zabudowy(const Value& rec) {
    if (!truthy_key(rec, "zmiana_obrysu") || !truthy_key(rec, "pow_zabudowy_geometria")) {
        return std::nullopt;
    }
    const Value& attribute = rec["pow_zabudowy_atrybut"];
    const Value& geometry = rec["pow_zabudowy_geometria"];
    if (kal::py::truthy(attribute) && same_area_m2(attribute, geometry)) {
        return std::nullopt;
    }
    const Value& id_budynku = rec["id_budynku"];
    const std::string label =
        kal::py::truthy(id_budynku) ? text_of(id_budynku) : std::string("nowy budynek");
    const std::string shown =
        kal::py::truthy(attribute) ? text_of(attribute) + " m2" : std::string("brak");
    const std::string geometric = text_of(geometry);
    const Value& local_id = rec["local_id"];
    return building_decision(
        "bud_pole:" + text_of(local_id), local_id,
        "Budynek " + label + ": obrys z pomiaru daje pole zabudowy " + geometric +
            " m2, w atrybucie jest " + shown + ". Ktore wpisac do wykazu zmian i GML?",
        Value::list(
            {Value::tuple({Value("z_geometrii"), Value("Z nowego obrysu: " + geometric + " m2")}),
             Value::tuple({Value("zostaw"), Value("Zostaw: " + shown)})}),
        Value("z_geometrii"));
}

// Asks whether a building was disclosed in the register, if the record holds a premise for
// non-disclosure and its status is "modified". `zapamietany` is the identifier choice remembered
// from earlier, or empty; it adds a sentence to the question but does not preselect an option.
std::optional<Value> decyzja_ujawnienia_budynku(const Value& rec, const std::string& zapamietany) {
    const Value* premise = rec.find("przeslanka_nieujawnienia");
    const Value* status = rec.find("status");
    if (premise == nullptr || !kal::py::truthy(*premise) || status == nullptr ||
        !(*status == Value("modified"))) {
        return std::nullopt;
    }
    const bsc::Api& api = choices();
    const Value& id_budynku = rec["id_budynku"];
    const Value& local_id = rec["local_id"];
    const std::string label = kal::py::truthy(id_budynku) ? text_of(id_budynku) : text_of(local_id);

    std::string remembered;
    if (!zapamietany.empty()) {
        // A remembered choice without an entry in the description table is shown as its raw value.
        std::string description = zapamietany;
        for (const auto& [choice, text] :
             require_table(api.OPISY_IDENTYFIKATORA, "OPISY_IDENTYFIKATORA")) {
            if (choice == zapamietany) {
                description = text;
                break;
            }
        }
        remembered = " Ostatnio w tym powiecie dla budynku nieujawnionego wybrano identyfikator: " +
                     description + ".";
    }

    kal::plugin::require_function(api.opis_przeslanki, "opis_przeslanki", bsc::MODULE_NAME);
    const std::string question =
        "Budynek " + label + ": " + api.opis_przeslanki(*premise) +
        ". Taki budynek zwykle pochodzi z wektoryzacji i nie byl ujawniony w EGiB - wtedy w "
        "wykazie zmian stan dotychczasowy zostaje pusty (par. 34 ust. 1 pkt 4), a numer nadaje "
        "referat ewidencji (par. 18 ust. 1 pkt 1). Zapytaj uzytkownika: czy budynek byl ujawniony "
        "w EGiB i jak zapisac identyfikator w stanie nowym (zalezy od starostwa)?" +
        remembered +
        " Dotyczy tylko wykazu zmian; identyfikator w GML to osobne pytanie "
        "gml_idbudynku.";

    const auto& labels = require_table(api.OPISY, "OPISY");
    Value options = Value::list();
    // ODPOWIEDZI sets which answers are offered and in what order, OPISY supplies their labels. An
    // answer without a label stops with a KeyError naming it, so no option appears unlabelled.
    for (const std::string& answer : require_table(api.ODPOWIEDZI, "ODPOWIEDZI")) {
        const std::string* found = nullptr;
        for (const auto& [value, text] : labels) {
            if (value == answer) {
                found = &text;
                break;
            }
        }
        if (found == nullptr) {
            throw kal::KeyError(kal::py::py_repr_text(answer));
        }
        options.push_back(Value::tuple({Value(answer), Value(*found)}));
    }
    // The empty last argument means no recommendation: the surveyor has to choose.
    return building_decision(disclosure_prefix() + text_of(local_id), local_id, question, options,
                             Value());
}

// Turns the disclosure answer of one building into options for its change list. Null means that
// there is no such decision or that it is not answered yet; otherwise the building-options module
// translates the answer.
Value opcje_wzde_budynku(const Value& plan, const std::string& local_id) {
    const Value& decisions = plan["decisions"];
    const Value* found = decisions.find(disclosure_prefix() + local_id);
    if (found == nullptr || !found->is_map()) {
        return Value();
    }
    const Value* status = found->find("status");
    if (status == nullptr || !(*status == Value("answered"))) {
        return Value();
    }
    const bsc::Api& api = choices();
    kal::plugin::require_function(api.opcje_generatora, "opcje_generatora", bsc::MODULE_NAME);
    const Value* answer = found->find("answer");
    if (answer == nullptr || answer->is_none()) {
        // An answered decision without an answer value still goes through the module, as an empty
        // optional, so the module settles what that means.
        return api.opcje_generatora(std::nullopt);
    }
    return api.opcje_generatora(*answer);
}

// Writes the outline's area into the attributes of buildings whose area question was answered
// "z_geometrii", and returns the identifiers changed, in entity order. Any other answer, "zostaw"
// included, leaves the entity as it is.
std::vector<std::string> zastosuj_pole_zabudowy(const EntityList& entities, const Value& plan) {
    const Value& decisions = plan["decisions"];
    // Only a text local id can match an entity's identifier.
    std::unordered_map<std::string, Value> buildings;
    for (const Value& rec : plan["analysis"]["budynki"].elements()) {
        const Value& local_id = rec["local_id"];
        if (local_id.is_str()) {
            // If two records share a local id, the later one replaces the earlier.
            buildings.insert_or_assign(local_id.as_str(), rec);
        }
    }
    std::vector<std::string> changed;
    for (const EntityPtr& pointer : entities) {
        Entity& ent = *pointer;
        const std::string& identifier = ent.gml_local_id;
        const Value* d = decisions.find("bud_pole:" + identifier);
        if (d == nullptr || !d->is_map()) {
            continue;
        }
        const Value* answer = d->find("answer");
        if (answer == nullptr || !(*answer == Value("z_geometrii")) || ent.gml_code != "EGBU") {
            continue;
        }
        // Entities that share the identifier but are not the main one are passed over, so they
        // neither receive the area nor add the identifier to the result again.
        if (!is_main(ent)) {
            continue;
        }
        // Attributes that are empty or no map are replaced by a new map, so that the area can be
        // set in either case.
        Value attributes = ent.gml_attributes.is_map() && kal::py::truthy(ent.gml_attributes)
                               ? ent.gml_attributes
                               : Value::map();
        // The short key is used only when it is present and the long one is not, which updates the
        // existing entry instead of adding a second, differing area. With both keys present, or
        // neither, the long key is written.
        const char* target =
            attributes.contains("powZabudowy") && !attributes.contains("powierzchnia_zabudowy")
                ? "powZabudowy"
                : "powierzchnia_zabudowy";
        const auto building = buildings.find(identifier);
        if (building == buildings.end()) {
            // An answer for a building that the analysis does not hold stops the run; entities
            // earlier in the list already have their new area by then.
            throw kal::KeyError(kal::py::py_repr_text(identifier));
        }
        // The area is taken from the analysis record, not from the text of the answer, which only
        // says which source to use.
        attributes.set(target, building->second["pow_zabudowy_geometria"]);
        ent.gml_attributes = std::move(attributes);
        changed.push_back(identifier);
    }
    return changed;
}

} // namespace kal::operat::ledger_change_outline
