// The plan records, the planner's constants and the loading of the module.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/bound_by_name.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace detail {

namespace {

// Empty until load() has run through and again after unload_for_tests(); whether it holds a value
// is the only sign ensure_loaded() goes by.
std::optional<Bindings> g_bindings;

} // namespace

// Loads the module on first use, so callers need no set-up call. The reference points into
// g_bindings and is dead once load() or unload_for_tests() resets it, so take it anew and do not
// store it.
const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

// Looked up at each call and not kept in g_bindings, so load() succeeds without the adapter and
// only the callers that need it fail.
std::shared_ptr<const kal::host::planning_adapter::Api> planning_adapter() {
    namespace pa = kal::host::planning_adapter;
    return kal::plugin::require_module<pa::Api>(pa::MODULE_NAME);
}

bool in_list(const TextList& list, std::string_view text) {
    for (const std::string& item : list) {
        if (item == text) {
            return true;
        }
    }
    return false;
}

// Matches at the front of the text only: "bud_pole:B1" does not match "pole:".
bool has_prefix(const TextList& prefixes, std::string_view text) {
    for (const std::string& prefix : prefixes) {
        // substr stops at the end of the text, so a text shorter than the prefix compares unequal
        // instead of reading past its end: "spr" gives "spr", which is not "spr_".
        if (text.substr(0, prefix.size()) == prefix) {
            return true;
        }
    }
    return false;
}

// Takes a number as it is and a text through py_float, whose own errors pass through. Any other
// value is a TypeError that names the kind found.
double float_of(const Value& value) {
    if (value.is_number()) {
        return value.as_float();
    }
    if (value.is_str()) {
        return kal::py::py_float(value.as_str());
    }
    throw kal::TypeError("Wartość nie jest liczbą ani tekstem liczby (jest: " +
                         kal::py::rodzaj_wartosci(value) + ")");
}

} // namespace detail

// Like the other tables here, a function-local static: built at the first call, and the returned
// reference stays valid for the rest of the run.
const TextList& TEXT_TYPES() {
    static const TextList list = {"TEXT", "MTEXT"};
    return list;
}

const TextList& CHANGED_STATUSES() {
    static const TextList list = {"modified", "new", "deleted"};
    return list;
}

const TextList& IGNORED_ATTR_KEYS() {
    static const TextList list = {"klasouzytki", "punkt_granicy_dzialki_refs"};
    return list;
}

// The table has no entries, so a loop over it does nothing.
const std::vector<std::pair<std::string, std::string>>& LATER_STEPS() {
    static const std::vector<std::pair<std::string, std::string>> list;
    return list;
}

const TextList& KLUCZE_NIEZALEZNE() {
    static const TextList list = {"gml_zrodlo",
                                  "txt_zakres",
                                  "gml_bazy",
                                  "gml_dzialki",
                                  "gml_budynki",
                                  "gml_idbudynku",
                                  "gml_numery_konturow",
                                  "dzialki_przedmiotowe",
                                  "profil_pracy",
                                  "profil_etap",
                                  "profil_mapa_porownania"};
    return list;
}

const TextList& PREFIKSY_NIEZALEZNE() {
    static const TextList list = {"spr_", "mapa_", "szkic_", "operat_", "gml_przestrzen_nazw:"};
    return list;
}

const TextList& KLUCZE_ZAKRESU_EKSPORTU() {
    static const TextList list = {"gml_dzialki", "gml_bazy", "gml_budynki"};
    return list;
}

// Pairs an id prefix with the name of an object list: "pole:D1" falls under "dzialki",
// "bud_pole:B1" under "budynki". No prefix here begins another, so the order of the pairs does not
// affect a match.
const std::vector<std::pair<std::string, std::string>>& PREFIKSY_OBIEKTU() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"pole:", "dzialki"},   {"sasiad:", "dzialki"},   {"ku_zrodlo:", "dzialki"},
        {"bilans:", "dzialki"}, {"bud_pole:", "budynki"}, {"bud_stan:", "budynki"},
        {"stb:", "punkty"}};
    return list;
}

const TextList& KLUCZE_ANALIZY_GML() {
    static const TextList list = {"gml_pole", "gml_klasouzytki"};
    return list;
}

const TextList& PREFIKSY_ANALIZY_GML() {
    static const TextList list = {"gml_jrg2:", "gml_kw:", "gml_adresy:"};
    return list;
}

// Whole ids, compared exactly by zawsze_pytaj(). An id that carries a subject after a colon needs
// an entry in the prefix table instead.
const TextList& ZAWSZE_PYTAJ() {
    static const TextList list = {
        "gml_pole",          "gml_klasouzytki",      "dzialki_przedmiotowe",
        "spr_osnowa",        "szkic_punkty",         "szkic_stabilizacja",
        "spr_analiza_ocena", "spr_data_czynnosci",   "spr_badanie_kw",
        "spr_bip",           "spr_podzial_podstawa", "spr_wykaz_synchronizacyjny",
        "spr_inw_podstawa",  "spr_inw_grunty",       "spr_data_pomiaru_potwierdz",
        "mapa_granice_egib"};
    return list;
}

const TextList& ZAWSZE_PYTAJ_PREFIKSY() {
    static const TextList list = {
        "pole:",        "ku_zrodlo:",         "sasiad:",  "bilans:", "odcinek:",
        "spr_budynek:", "uwaga_weryfikacji:", "bud_stan:"};
    return list;
}

bool is_changed_status(std::string_view status) {
    return detail::in_list(CHANGED_STATUSES(), status);
}

namespace {

/// The items of one option pair, as the host language unpacks "value, label".
std::pair<Value, Value> unpack_pair(const Value& pair) {
    ValueList items;
    if (pair.is_sequence()) {
        items = pair.elements();
    } else if (pair.is_str()) {
        // A text unpacks into its characters.
        const std::string& text = pair.as_str();
        // Walks the text by UTF-8 lead bytes, so a character of several bytes is one item: "Ać"
        // has three bytes but unpacks into two items.
        std::size_t i = 0;
        while (i < text.size()) {
            std::size_t length = 1;
            const auto lead = static_cast<unsigned char>(text[i]);
            if (lead >= 0xF0) {
                length = 4;
            } else if (lead >= 0xE0) {
                length = 3;
            } else if (lead >= 0xC0) {
                length = 2;
            }
            // substr clips a sequence cut off at the end of the text; i then passes the size and
            // the loop stops.
            items.emplace_back(text.substr(i, length));
            i += length;
        }
    } else {
        throw kal::TypeError("Para wartości nie jest listą ani tekstem (jest: " +
                             kal::py::rodzaj_wartosci(pair) + ")");
    }
    // Exactly two items are accepted: the text "ab" gives value "a" and label "b", while "abc" and
    // a list of three are refused here.
    if (items.size() > 2) {
        throw kal::ValueError("too many values to unpack (expected 2)");
    }
    if (items.size() < 2) {
        throw kal::ValueError("not enough values to unpack (expected 2, got " +
                              std::to_string(items.size()) + ")");
    }
    return {items[0], items[1]};
}

} // namespace

// Builds a new decision record from its parts. Each option pair becomes a map with "value" and
// "label", and one malformed pair throws before any record is returned. The id is not checked
// against other decisions; keeping ids unique is up to the code that puts the record into a plan.
Value decision(const std::string& decision_id, const std::string& step, const std::string& subject,
               const std::string& question, const Value& options, const Value& recommended,
               const std::string& kind) {
    if (!options.is_sequence()) {
        throw kal::TypeError(
            "Możliwości decyzji nie są listą (jest: " + kal::py::rodzaj_wartosci(options) + ")");
    }
    Value option_records = Value::list();
    for (const Value& pair : options.elements()) {
        auto [value, label] = unpack_pair(pair);
        option_records.push_back(
            Value::map({{"value", std::move(value)}, {"label", std::move(label)}}));
    }
    // A new record starts as "open", the status odswiez_statusy() counts, with the three answer
    // fields present but null, so readers find the keys before there is an answer.
    return Value::map({{"id", Value(decision_id)},
                       {"step", Value(step)},
                       {"subject", Value(subject)},
                       {"kind", Value(kind)},
                       {"question", Value(question)},
                       {"options", std::move(option_records)},
                       {"recommended", recommended},
                       {"status", Value("open")},
                       {"answer", Value()},
                       {"answered_by", Value()},
                       {"answered_at", Value()}});
}

// Each entry forwards to the free function of the same name, so callers that come through the
// registry and callers inside the module run the same code. Every call makes a separate object.
std::shared_ptr<ModuleApi> make_module_api() {
    auto api = std::make_shared<ModuleApi>();
    api->decision = [](const std::string& id, const std::string& step, const std::string& subject,
                       const std::string& question, const Value& options, const Value& recommended,
                       const std::string& kind) {
        return decision(id, step, subject, question, options, recommended, kind);
    };
    api->attr_changes = [](const Entity& ent) { return attr_changes(ent); };
    api->shape_diff_m2 = [](const Entity& ent) { return shape_diff_m2(ent); };
    api->krotki_numer = [](const Value& identyfikator) { return krotki_numer(identyfikator); };
    return api;
}

void load() {
    // Dropped first: if a step below throws, the module counts as not loaded and the next
    // ensure_loaded() tries again.
    detail::g_bindings.reset();
    namespace bsc = kal::host::building_sheet_choices;
    // Filled as a local and moved into g_bindings only when complete, so bound() cannot hand out a
    // half-filled set.
    detail::Bindings b;
    b.building_sheet_choices = kal::plugin::require_module<bsc::Api>(bsc::MODULE_NAME);
    // The constant tables are built once, at load.
    TEXT_TYPES();
    CHANGED_STATUSES();
    IGNORED_ATTR_KEYS();
    LATER_STEPS();
    KLUCZE_NIEZALEZNE();
    PREFIKSY_NIEZALEZNE();
    KLUCZE_ZAKRESU_EKSPORTU();
    PREFIKSY_OBIEKTU();
    KLUCZE_ANALIZY_GML();
    PREFIKSY_ANALIZY_GML();
    ZAWSZE_PYTAJ();
    ZAWSZE_PYTAJ_PREFIKSY();
    // Set before the API is registered, so whoever finds the API in the registry also finds the
    // bindings in place.
    detail::g_bindings = std::move(b);
    kal::plugin::Registry::instance().provide<ModuleApi>(MODULE_NAME, make_module_api());
}

// Tests g_bindings alone. If only the registry entry is removed or replaced, this does not put it
// back; unload_for_tests() followed by a load does.
void ensure_loaded() {
    if (!detail::g_bindings) {
        load();
    }
}

// Goes through the registry rather than naming decision() directly, so an entry replaced there is
// respected. The load must come first, or there may be no entry to find. The function is returned
// by value: the holder keeps it even if the entry changes later.
decltype(ModuleApi::decision) bind_decision_at_load() {
    ensure_loaded();
    const auto planner = kal::plugin::require_module<ModuleApi>(MODULE_NAME);
    kal::plugin::require_function(planner->decision, "_decision", MODULE_NAME);
    return planner->decision;
}

// Clears both things load() sets up. With the bindings left in place, ensure_loaded() would see a
// loaded module and never register the API again.
void unload_for_tests() {
    detail::g_bindings.reset();
    kal::plugin::Registry::instance().remove(MODULE_NAME);
}

} // namespace kal::operat::ledger_change_outline
