// Carrying the surveyor's answers from an older plan into a rebuilt one:
// with judgement (dziedzicz_odpowiedzi, with its report) and as a plain
// copy (przenies_odpowiedzi).

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/inheritance_internal.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

namespace detail {

namespace {

/// The list of `PREFIKSY_OBIEKTU` that the id's prefix names and the rest of
/// the id after the prefix; none when no prefix matches.
std::optional<std::pair<std::string, std::string_view>> object_of(std::string_view decision_id) {
    for (const auto& [prefix, list] : PREFIKSY_OBIEKTU()) {
        // substr clamps to the length of the id, so an id shorter than the prefix simply fails to
        // match. The rest handed back is a view into the caller's text and must not outlive it;
        // for an id equal to the prefix it is empty.
        if (decision_id.substr(0, prefix.size()) == prefix) {
            return std::make_pair(list, decision_id.substr(prefix.size()));
        }
    }
    return std::nullopt;
}

} // namespace

ObjectIndex::ObjectIndex(const Value& plan) {
    // Without an analysis map m_analysis stays null, and every later lookup then finds nothing
    // instead of throwing.
    const Value* analysis = plan.is_map() ? plan.find("analysis") : nullptr;
    if (analysis != nullptr && analysis->is_map()) {
        m_analysis = *analysis;
    }
}

// Builds the index of one list on first request and reuses it afterwards. The returned reference
// stays good while other lists are added, because unordered_map does not move its elements on
// rehash. The raw `records` pointer relies on m_analysis staying unchanged for the life of the
// index.
ObjectIndex::List& ObjectIndex::list(const std::string& name) {
    const auto found = m_lists.find(name);
    if (found != m_lists.end()) {
        return found->second;
    }
    // The entry is made before the list is looked up, so a missing list is remembered as empty and
    // not searched for again.
    List& list = m_lists[name];
    const Value* records = m_analysis.is_map() ? m_analysis.find(name) : nullptr;
    if (records != nullptr && records->is_sequence()) {
        list.records = records;
        const ValueList& items = records->elements();
        // One slot for each element, including those skipped below, so a position means the same
        // in `records` and in `texts`.
        list.texts.resize(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (!items[i].is_map()) {
                continue;
            }
            const Value* local_id = items[i].find("local_id");
            // Only text ids are indexed: a numeric 7 is not found by a decision whose id ends in
            // "7".
            if (local_id != nullptr && local_id->is_str()) {
                // emplace leaves an existing key alone. For the ids "7", "8", "7" the key "7"
                // keeps position 0.
                list.first.emplace(local_id->as_str(), i);
            }
        }
    }
    return list;
}

std::optional<ObjectIndex::Found> ObjectIndex::find(std::string_view decision_id) {
    const auto object = object_of(decision_id);
    if (!object) {
        return std::nullopt;
    }
    List& records = list(object->first);
    const auto found = records.first.find(std::string(object->second));
    if (found == records.first.end()) {
        return std::nullopt;
    }
    return Found{&records, found->second};
}

const Value* ObjectIndex::record(std::string_view decision_id) {
    const auto found = find(decision_id);
    if (!found) {
        return nullptr;
    }
    // Points into the index's own copy of the analysis, so it must not be used after the index is
    // gone.
    return &found->list->records->elements()[found->position];
}

const std::optional<std::string>& ObjectIndex::canonical_text(std::string_view decision_id) {
    // Static because the function returns a reference, which needs an object that outlives the
    // call.
    static const std::optional<std::string> none;
    const auto found = find(decision_id);
    if (!found) {
        return none;
    }
    // Taken by reference so that the text written below stays in the cache. An indexed record is
    // always a map, so bez_pol_planu yields a text for it and the work is done once.
    std::optional<std::string>& text = found->list->texts[found->position];
    if (!text) {
        text = bez_pol_planu(found->list->records->elements()[found->position]);
    }
    return text;
}

Value rekord_obiektu(const Value& plan, std::string_view decision_id) {
    ObjectIndex index(plan);
    const Value* record = index.record(decision_id);
    // The record is copied out here because the local index, which owns what the pointer refers
    // to, ends with this call.
    return record != nullptr ? *record : Value();
}

std::optional<std::string> bez_pol_planu(const Value& rec) {
    if (rec.is_none()) {
        return std::nullopt;
    }
    // The erase works on a copy, so the caller's record keeps its `przedmiotowa`. A key of that
    // name deeper in the record stays and takes part in comparisons.
    Value without = rec;
    if (without.is_map()) {
        without.erase("przedmiotowa");
    }
    kal::json::DumpOptions options;
    // Sorting makes key order irrelevant: {"b": 1, "a": 2} and {"a": 2, "b": 1} give the same
    // text.
    options.sort_keys = true;
    options.ensure_ascii = false;
    options.default_str = true;
    return kal::json::dumps(without, options);
}

} // namespace detail

namespace {

const Value& answered_status() {
    static const Value value("answered");
    return value;
}

/// The value under `key` of a record for change; kal::KeyError when absent.
Value& member(Value& record, std::string_view key) {
    Value* found = record.find_mutable(key);
    if (found == nullptr) {
        throw kal::KeyError(kal::py::py_repr_text(key));
    }
    return *found;
}

/// `source_sha256` of the plan's `gml_export`, or null.
Value fingerprint(const Value& plan) {
    // A plan without a usable `gml_export` yields null. Two such plans have equal fingerprints, so
    // reason_of sees no change of base file between them.
    const Value gml_export = plan.get_or("gml_export");
    if (!kal::py::truthy(gml_export) || !gml_export.is_map()) {
        return Value();
    }
    return gml_export.get_or("source_sha256");
}

bool differ(const Value& a, const Value& b, const char* key) {
    // A key absent from both decisions counts as equal.
    return !(a.get_or(key) == b.get_or(key));
}

/// What an inheritance call needs of both plans.
struct Sides {
    Value old_fingerprint;
    Value new_fingerprint;
    detail::ObjectIndex old_objects;
    detail::ObjectIndex new_objects;
};

/// The reason why the answer of `id` may not follow, by the first class of
/// decisions the id belongs to; none when only the validation decides.
std::optional<std::string> reason_of(const std::string& id, const Value& old_decision,
                                     const Value& new_decision, Sides& sides) {
    using detail::has_prefix;
    using detail::in_list;
    // The order of the tests is the rule here: the first class that matches returns its verdict,
    // and later classes are not consulted even if the id would fit them too.
    if (in_list(KLUCZE_ZAKRESU_EKSPORTU(), id)) {
        // Tested before the question so that a changed recommendation is reported with its old and
        // new values.
        if (differ(old_decision, new_decision, "recommended")) {
            return "zmienilo sie zalecenie (" +
                   kal::py::py_str(old_decision.get_or("recommended")) + " -> " +
                   kal::py::py_str(new_decision.get_or("recommended")) +
                   ") - zmiany w BG wymagaja innego zakresu eksportu";
        }
        if (differ(old_decision, new_decision, "question")) {
            return std::string("zmienila sie tresc pytania (inne zmiany w BG)");
        }
        return std::nullopt;
    }
    // Independent decisions are not compared at all; even a reworded question leaves the answer to
    // the check by sprawdz_odpowiedz.
    if (in_list(KLUCZE_NIEZALEZNE(), id) || has_prefix(PREFIKSY_NIEZALEZNE(), id)) {
        return std::nullopt;
    }
    for (const auto& [prefix, list] : PREFIKSY_OBIEKTU()) {
        (void)list;
        if (id.compare(0, prefix.size(), prefix) == 0) {
            // A record present in only one plan counts as a change, while one missing from both
            // counts as equal. A change of `przedmiotowa` alone does not expire the answer, since
            // the canonical text leaves it out. Question wording is not compared for this class.
            if (sides.old_objects.canonical_text(id) != sides.new_objects.canonical_text(id)) {
                return std::string(
                    "obiekt albo jego analiza zmienily sie w BG - pytanie trzeba zadac ponownie");
            }
            return std::nullopt;
        }
    }
    if (in_list(KLUCZE_ANALIZY_GML(), id) || has_prefix(PREFIKSY_ANALIZY_GML(), id)) {
        // A different base file expires the answer even when question and options read the same.
        if (!(sides.old_fingerprint == sides.new_fingerprint)) {
            return std::string("inny bazowy GML - analiza eksportu policzona od nowa");
        }
        if (differ(old_decision, new_decision, "question") ||
            differ(old_decision, new_decision, "options")) {
            return std::string("zmienila sie lista dzialek albo wartosci w pytaniu");
        }
        return std::nullopt;
    }
    if (differ(old_decision, new_decision, "question")) {
        return std::string("zmienila sie tresc pytania");
    }
    return std::nullopt;
}

void expire(Value& raport, const std::string& id, const Value& old_decision,
            const std::string& reason) {
    // Replaces any earlier entry for this id, so the latest reason stands. The report must already
    // hold "wygasle", as one from nowy_raport_dziedziczenia does; otherwise member throws
    // KeyError.
    member(raport, "wygasle")
        .set(id, Value::map({{"answer", old_decision.get_or("answer")}, {"powod", Value(reason)}}));
}

} // namespace

Value nowy_raport_dziedziczenia() {
    return Value::map({{"przeniesione", Value::map()}, {"wygasle", Value::map()}});
}

// Each answered decision of the older plan ends up carried, expired with a reason, or passed over.
// The report can be handed from call to call: an id carried once is not taken again, and an id
// expired earlier loses that entry when a later call carries it. The returned ids are those
// carried by this call only.
std::vector<std::string> dziedzicz_odpowiedzi(Value& new_plan, const Value& old_plan,
                                              Value& raport) {
    // This exit leaves the new plan untouched, whereas an older plan without decisions still has
    // the statuses refreshed below.
    if (!kal::py::truthy(old_plan)) {
        return {};
    }
    // An own copy: the older plan stays as it is even when it is the new one.
    const Value older = old_plan;
    // Fingerprints and both analysis copies are taken before the loop, so answers written into
    // new_plan along the way cannot affect later comparisons.
    Sides sides{fingerprint(older), fingerprint(new_plan), detail::ObjectIndex(older),
                detail::ObjectIndex(new_plan)};
    std::vector<std::string> carried;
    const Value old_decisions = older.get_or("decisions");
    if (!kal::py::truthy(old_decisions)) {
        odswiez_statusy(new_plan);
        return carried;
    }
    for (const auto& [id, old_decision] : old_decisions.as_map()) {
        if (!(old_decision.get_or("status") == answered_status())) {
            continue;
        }
        // Automatic answers are not carried, nor are they reported as expired.
        if (old_decision.get_or("answered_by") == Value(ODPOWIEDZ_AUTOMATYCZNA)) {
            continue;
        }
        if (std::as_const(raport)["przeniesione"].contains(id)) {
            continue;
        }
        const Value* found = std::as_const(new_plan)["decisions"].find(id);
        if (found == nullptr) {
            expire(raport, id, old_decision,
                   "pytania nie ma w nowym planie (obiekt bez zmian albo dana juz w projekcie)");
            continue;
        }
        const Value new_decision = *found;
        // An answer already in the new plan wins over the older one. Its expiry entry is dropped,
        // but the id is not counted as carried.
        if (new_decision.get_or("status") == answered_status()) {
            member(raport, "wygasle").erase(id);
            continue;
        }
        std::optional<std::string> reason = reason_of(id, old_decision, new_decision, sides);
        Value answer;
        // Validation runs only when the comparison found no obstacle. Only ValueError becomes an
        // expiry; any other exception leaves the function with the answers carried so far already
        // in new_plan.
        if (!reason) {
            try {
                answer = sprawdz_odpowiedz(new_decision, old_decision.get_or("answer"));
            } catch (const kal::ValueError& error) {
                reason = std::string("odpowiedz nie jest juz dozwolona (") + error.what() + ")";
            }
        }
        if (reason) {
            expire(raport, id, old_decision, *reason);
            continue;
        }
        Value& target = member(member(new_plan, "decisions"), id);
        target.set("status", answered_status());
        // Stores what sprawdz_odpowiedz returned, not the older plan's raw answer; who answered
        // and when still come from the older plan.
        target.set("answer", answer);
        target.set("answered_by", old_decision.get_or("answered_by"));
        target.set("answered_at", old_decision.get_or("answered_at"));
        target.set("przeniesiona", Value(true));
        member(raport, "przeniesione").set(id, answer);
        // Keeps the id out of "wygasle" once it is in "przeniesione".
        member(raport, "wygasle").erase(id);
        carried.push_back(id);
    }
    odswiez_statusy(new_plan);
    return carried;
}

// Unlike dziedzicz_odpowiedzi, this compares nothing but the question, does not run
// sprawdz_odpowiedz and writes no report.
void przenies_odpowiedzi(Value& new_plan, const Value& old_plan) {
    if (!kal::py::truthy(old_plan)) {
        return;
    }
    const Value older = old_plan;
    const Value old_decisions = older.get_or("decisions");
    if (kal::py::truthy(old_decisions)) {
        for (const auto& [id, old_decision] : old_decisions.as_map()) {
            Value& decisions = member(new_plan, "decisions");
            Value* target = decisions.find_mutable(id);
            if (target == nullptr) {
                // A decision with one of these prefixes that the new plan lacks is taken over
                // whole, whatever its status. Other ids unknown to the new plan are dropped.
                if (detail::has_prefix({"mapa_", "szkic_", "operat_"}, id)) {
                    decisions.set(id, old_decision);
                }
                continue;
            }
            // With the same question the older answer overwrites one the new plan already has, and
            // automatic answers are copied as well.
            if (old_decision.get_or("status") == answered_status() &&
                std::as_const(*target)["question"] == old_decision.get_or("question")) {
                // Only these four fields move; options and recommendation stay those of the new
                // plan.
                for (const char* key : {"status", "answer", "answered_by", "answered_at"}) {
                    target->set(key, old_decision.get_or(key));
                }
            }
        }
    }
    const Value outputs = older.get_or("outputs");
    // The list replaces the new plan's `outputs` outright, so an older plan without outputs leaves
    // an empty list there.
    Value copied = Value::list();
    if (kal::py::truthy(outputs)) {
        for (const Value& output : outputs.elements()) {
            copied.push_back(output);
        }
    }
    new_plan.set("outputs", std::move(copied));
    odswiez_statusy(new_plan);
}

} // namespace kal::operat::ledger_change_outline
