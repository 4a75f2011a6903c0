// Subject parcels of the work and the neighbouring parcels whose graphic
// changed: which registers have changes, the subject-parcel test, the
// subject parcels inherited through a subdivision, the neighbour question
// and the application of its answer to a plan.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/decisions_internal.hpp"
#include "operat/ledger_change_outline/detail/plan_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace detail {

// Returns the registers whose count is present and not zero. A missing or empty counts map gives
// an empty list, not an error.
std::vector<std::string> bazy_ze_zmianami(const Value& analiza) {
    std::vector<std::string> bases;
    const Value* counts = analiza.find("bazy_ze_zmianami");
    if (counts == nullptr || !kal::py::truthy(*counts)) {
        return bases;
    }
    // The fixed list sets the order of the result, whatever the order in the map, and leaves out
    // any other key found there.
    for (const char* base : {"EGIB", "BDOT500", "GESUT"}) {
        const Value* count = counts->find(base);
        if (count != nullptr && kal::py::truthy(*count)) {
            bases.emplace_back(base);
        }
    }
    return bases;
}

// Joins as the host language does: no separator for a single text, and an empty text for an empty
// list. An item that is no text is an error giving its position, counted from 0, instead of being
// converted.
std::string join_texts(const Value& texts, const std::string& separator) {
    if (!texts.is_sequence()) {
        throw kal::TypeError("can only join an iterable");
    }
    std::string joined;
    std::size_t index = 0;
    for (const Value& text : texts.elements()) {
        if (!text.is_str()) {
            throw kal::TypeError(
                "Pozycja " + std::to_string(index) +
                " listy nie jest tekstem (jest: " + kal::py::rodzaj_wartosci(text) + ")");
        }
        if (index > 0) {
            joined += separator;
        }
        joined += text.as_str();
        ++index;
    }
    return joined;
}

} // namespace detail

namespace {

/// A missing, null or empty value counts as absent.
const Value* present(const Value& record, std::string_view key) {
    const Value* value = record.find(key);
    return value != nullptr && kal::py::truthy(*value) ? value : nullptr;
}

/// The host language's `designation + "/"` and `numer.startswith(...)`:
/// a designation that is no text cannot be joined to the slash.
bool begins_with_designation(const std::string& numer, const Value& przedmiotowe) {
    for (const Value& designation : przedmiotowe.elements()) {
        if (!designation.is_str()) {
            throw kal::TypeError("Oznaczenie działki przedmiotowej nie jest tekstem (jest: " +
                                 kal::py::rodzaj_wartosci(designation) + ")");
        }
        const std::string prefix = designation.as_str() + "/";
        // The slash belongs to the prefix, so designation "809" matches "809/2" but neither
        // "8091/2" nor "809" itself. A number shorter than the prefix compares unequal.
        if (numer.compare(0, prefix.size(), prefix) == 0) {
            return true;
        }
    }
    return false;
}

// The id of the step that takes the neighbour's decisions; decyzja_sasiada() writes it and
// dodaj_sasiada() looks it up, so both must use the same text.
const char* const kNeighbourStep = "wzde_dzialki";

} // namespace

// Has three outcomes: no value when no subject parcels are given, so nothing can be said,
// otherwise true or false. Callers must not read the missing value as false without meaning to.
std::optional<bool> czy_przedmiotowa(const Value& rec, const Value& przedmiotowe) {
    if (!kal::py::truthy(przedmiotowe)) {
        return std::nullopt;
    }
    if (przedmiotowe.includes(rec["numer"])) {
        return true;
    }
    // Read only when the number did not match, so a record lacking "identyfikator" fails only in
    // that case.
    return przedmiotowe.includes(rec["identyfikator"]);
}

// Returns the set of child ids from the subdivision that belong to the subject parcels. A parent
// found in the analysis decides by its own record; without one, the child's number is compared
// with the designations. With subject "809" and an unknown parent, child "809/2" is taken and
// "810/1" is not.
Value przedmiotowe_z_podzialu(const Value& analiza, const Value& przedmiotowe) {
    Value result = Value::set();
    if (!kal::py::truthy(przedmiotowe)) {
        return result;
    }
    const Value* podzial = present(analiza, "podzial");
    const Value* relacje = podzial != nullptr ? present(*podzial, "relacje") : nullptr;
    if (relacje == nullptr) {
        return result;
    }
    // Indexed by local id; a later record with the same id wins.
    std::vector<std::pair<Value, const Value*>> index;
    const Value* dzialki = present(analiza, "dzialki");
    if (dzialki != nullptr) {
        for (const Value& rec : dzialki->elements()) {
            const Value& local_id = rec["local_id"];
            bool replaced = false;
            for (auto& [key, record] : index) {
                if (key == local_id) {
                    // The index holds pointers into analiza, which is const here and outlives it;
                    // no record is copied.
                    record = &rec;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                index.emplace_back(local_id, &rec);
            }
        }
    }
    auto find = [&index](const Value& local_id) -> const Value* {
        for (const auto& [key, record] : index) {
            if (key == local_id) {
                return record;
            }
        }
        return nullptr;
    };
    for (const auto& [child_id, parent_id] : relacje->as_map()) {
        const Value* parent = find(parent_id);
        const Value* child = find(Value(child_id));
        if (parent != nullptr) {
            // Only a definite true adds the child; a false and a missing value both fail the
            // comparison.
            if (czy_przedmiotowa(*parent, przedmiotowe) == std::optional<bool>(true)) {
                result.add(Value(child_id));
            }
            // A known parent settles the matter even when it is no subject parcel: the child's
            // number is not tried as a second chance.
            continue;
        }
        if (child == nullptr) {
            continue;
        }
        const Value* numer = present(*child, "numer");
        // A child without a number gives an empty text, which no designation with its slash can
        // match.
        const std::string text = numer != nullptr ? kal::py::py_str(*numer) : std::string();
        if (begins_with_designation(text, przedmiotowe)) {
            result.add(Value(child_id));
        }
    }
    return result;
}

// Builds the question whether a neighbour keeps its attributes or gets its own change list. The
// recommended value is the option that changes nothing, and dodaj_sasiada() acts on the stored
// answer.
Value decyzja_sasiada(const Value& rec) {
    const Value& local_id = rec["local_id"];
    const std::string question =
        "Dzialka sasiednia " + kal::py::py_str(rec["numer"]) + " (" +
        detail::join_texts(rec["powody"], ", ") +
        ") ma wszystkie punkty graniczne z ISD=1 i SPD=1. Zgodnie z Przykazaniem 1 jej atrybuty "
        "zostaja bez zmian, chyba ze zdecydujesz inaczej. Aktualizacja oznacza wykaz zmian "
        "danych ewidencyjnych tej dzialki w tym operacie.";
    const Value options = Value::list({
        Value::tuple({Value("tylko_grafika"),
                      Value("Zmiana tylko na grafice - atrybuty bez zmian, bez WZDE")}),
        Value::tuple(
            {Value("aktualizuj_z_wzde"), Value("Aktualizuj atrybuty i dolacz WZDE tej dzialki")}),
    });
    Value made = decision("sasiad:" + kal::py::py_str(local_id), kNeighbourStep,
                          kal::py::py_str(local_id), question, options, Value("tylko_grafika"));
    // The subject is the local id as the record holds it, not its text.
    made.set("subject", local_id);
    return made;
}

// Applies the answer of the neighbour question to the plan, in either direction, and can be
// repeated: a second run with the same answer adds or removes nothing more. An unknown parcel, a
// missing step or a missing question throws before the plan is touched.
void dodaj_sasiada(Value& plan, const Value& local_id) {
    const std::string id_text = kal::py::py_str(local_id);
    // Everything is looked up before the plan changes.
    const Value* parcel = nullptr;
    for (const Value& rec : plan["analysis"]["dzialki"].elements()) {
        if (rec["local_id"] == local_id) {
            parcel = &rec;
            break;
        }
    }
    if (parcel == nullptr) {
        throw kal::LookupError("Dzialki " + id_text + " nie ma w analizie planu.");
    }
    // A copy, because parcel points into the plan that is changed below.
    const Value rec = *parcel;
    std::optional<std::size_t> step_index;
    const ValueList& steps = plan["steps"].elements();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (steps[i]["id"] == Value(kNeighbourStep)) {
            step_index = i;
            break;
        }
    }
    if (!step_index) {
        throw kal::LookupError("Plan nie ma kroku wzde_dzialki.");
    }
    const std::string neighbour_id = "sasiad:" + id_text;
    // Also a copy, so it stays valid while the decisions map gains and loses entries.
    const Value answer = plan["decisions"][neighbour_id]["answer"];
    std::optional<std::size_t> item_index;
    const ValueList& items = steps[*step_index]["items"].elements();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == local_id) {
            item_index = i;
            break;
        }
    }
    // Each mutable reference below is taken after the previous change is done.
    if (answer.is_str() && answer.as_str() == "aktualizuj_z_wzde") {
        const Value made_list = decyzje_dzialki(rec);
        for (const Value& made : made_list.elements()) {
            const std::string made_id = made["id"].as_str();
            // A decision already in the plan is kept as it stands, so applying the answer again
            // does not wipe answers given since.
            if (!plan["decisions"].contains(made_id)) {
                plan.find_mutable("decisions")->set(made_id, made);
            }
        }
        // Without this test a repeated run would list the parcel twice.
        if (!item_index) {
            Value& step = plan.find_mutable("steps")->at_mutable(*step_index);
            step.find_mutable("items")->push_back(local_id);
            // "items" and "items_label" run in parallel by position, so both are extended together
            // here and shortened together below.
            step.find_mutable("items_label")->push_back(rec["numer"]);
        }
    } else {
        // The colon keeps apart ids that merely end alike: for parcel D1 the suffix ":D1" matches
        // "pole:D1" but not "pole:AD1".
        const std::string suffix = ":" + id_text;
        // Ids are collected first and erased afterwards, since erasing from the map during the
        // loop over it would invalidate the iteration. Any answer but "aktualizuj_z_wzde", a null
        // one included, comes this way.
        std::vector<std::string> removed;
        for (const auto& [id, made] : plan["decisions"].as_map()) {
            (void)made;
            if (id.size() >= suffix.size() &&
                id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0 &&
                id.rfind("sasiad:", 0) != 0) {
                removed.push_back(id);
            }
        }
        for (const std::string& id : removed) {
            plan.find_mutable("decisions")->erase(id);
        }
        if (item_index) {
            const auto at = static_cast<std::ptrdiff_t>(*item_index);
            Value& step = plan.find_mutable("steps")->at_mutable(*step_index);
            ValueList& item_list = step.find_mutable("items")->mutable_elements();
            item_list.erase(item_list.begin() + at);
            ValueList& labels = step.find_mutable("items_label")->mutable_elements();
            labels.erase(labels.begin() + at);
        }
    }
    // Comes last, because the steps' items and the open decisions it reads have just changed.
    odswiez_statusy(plan);
}

} // namespace kal::operat::ledger_change_outline
