/*
 * Checks how answers given in an older plan reach a newly built one, by two routes:
 * dziedzicz_odpowiedzi, which decides for a given answer whether it still holds and writes the
 * outcome to a report, and przenies_odpowiedzi, a plain copy without a report. Small plans are put
 * together from the helpers at the top, one of the calls runs, and the new plan and the report are
 * compared with literal values. The report is shared state: the caller creates it, passes it in,
 * and may pass it again, so several tests follow one report through two calls. One test runs on
 * plans made by zbuduj_plan, and the last two check the record lookup and the canonical text on
 * their own.
 */
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "operat/ledger_change_outline/detail/inheritance_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"
#include "operat/ledger_change_outline/tests/plan_fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

using ledger_change_outline_inheritance = testing::PlannerTest;

Value json(std::string_view text) { return kal::json::parse(text); }

/// A decision as plan building makes it, with the options given as pairs.
Value make(const std::string& id, const std::string& question, const Value& recommended = Value(),
           const std::string& kind = "choice",
           const std::vector<std::string>& values = {"tak", "nie"}) {
    // An option is a pair of value and label, so "tak" becomes ("tak", "tak?"). An empty `values`
    // gives an empty option list, which the tests use for the number, text and date kinds.
    Value options = Value::list();
    for (const std::string& value : values) {
        options.push_back(Value::tuple({Value(value), Value(value + "?")}));
    }
    // The step id must stay equal to the id of the one step in plan(), because the tests read
    // steps[0] to see how the state of these decisions affects its status.
    return decision(id, "wzde_dzialki", "projekt", question, options, recommended, kind);
}

/// The decision answered, as the host stores an answer.
Value answered(Value decision, Value answer, const char* by = "geodeta",
               const char* at = "2026-12-01T10:00:00") {
    // The parameter is a copy, so the decision passed in stays open. The answer is stored without
    // being checked, which lets a test plant an untidy one such as " TAK ".
    decision.set("status", Value("answered"));
    decision.set("answer", std::move(answer));
    decision.set("answered_by", Value(by));
    decision.set("answered_at", Value(at));
    return decision;
}

/// The analysis both plans start from.
Value analysis() {
    // B1 is the local id of both a parcel and a building on purpose. A lookup that went by the
    // local id alone, without choosing the list first, would return the wrong record and fail the
    // building cases.
    return json(R"({"dzialki": [{"local_id": "P1", "numer": "1", "pole": 0.1, "przedmiotowa": true},
                                {"local_id": "B1", "numer": "2", "pole": 0.2}],
                    "budynki": [{"local_id": "B1", "pow": 120}],
                    "punkty": [{"local_id": "S1", "x": 1.0}]})");
}

/// A plan of one step holding the decisions.
Value plan(std::initializer_list<Value> decisions, Value analiza = analysis(),
           Value fingerprint = Value()) {
    // Decisions are keyed by their own id, in the order given. That order matters for an older
    // plan, since carried ids come back in it.
    Value map = Value::map();
    for (const Value& d : decisions) {
        map.set(d["id"].as_str(), d);
    }
    // The step is created without a "status" key. Tests rely on this: if the key is still absent
    // after a call, the statuses were not refreshed. Adding it here would make those checks fail.
    Value result = Value::map(
        {{"version", Value(1)},
         {"profile", Value("egib_update")},
         {"analysis", std::move(analiza)},
         {"steps", json(R"([{"id": "wzde_dzialki", "label": "L", "stage": 1, "items": ["P1"],
                             "items_label": ["1"]}])")},
         {"decisions", std::move(map)},
         {"warnings", Value::list()},
         {"outputs", Value::list()}});
    // Without a fingerprint the whole "gml_export" entry is left out, so a none fingerprint in the
    // cases means a plan with no export data, not one holding an empty hash.
    if (!fingerprint.is_none()) {
        result.set("gml_export", Value::map({{"source_sha256", fingerprint}}));
    }
    return result;
}

/// The analysis with one value of one record replaced.
Value edited(const char* list, std::size_t index, const char* key, Value value) {
    // Works on a fresh analysis, so edits do not pile up between cases. `list` must be one of its
    // three keys, as the pointer from find_mutable is dereferenced without a check, and `index`
    // must be within that list.
    Value analiza = analysis();
    Value& records = *analiza.find_mutable(list);
    records.at_mutable(index).set(key, std::move(value));
    return analiza;
}

// Table test: a row holds one old and one new decision with the analysis and fingerprint of their
// plans, and names the expected outcome. Both decisions of a row must share an id, because the
// loop reads the id from the old one and looks it up in the new plan.
TEST_F(ledger_change_outline_inheritance, each_class_of_decision_has_its_own_reasons_to_expire) {
    struct Case {
        const char* name;
        Value old_decision;
        Value new_decision;
        Value old_analysis;
        Value new_analysis;
        Value old_fingerprint;
        Value new_fingerprint;
        // This field selects the branch of checks in the loop: a text is the exact expiry reason
        // expected in the report, and nullopt expects the answer to be carried.
        std::optional<std::string> reason; // none: carried
        // The answer expected after carrying, in its normalised form. It is read only when
        // `reason` is nullopt, so the expiring rows leave it at its default.
        Value carried = Value();
    };
    const Value tak("tak");
    // Shared by the rows where the record behind the id differs between the two analyses. The text
    // is compared exactly, so a change of wording must be made here too.
    const char* object_reason =
        "obiekt albo jego analiza zmienily sie w BG - pytanie trzeba zadac ponownie";
    // The id alone puts a decision in its class; "gml_dzialki" and "gml_pole" share a prefix yet
    // follow different rules. Carried answers are checked against the new decision and stored as
    // the check returns them: " TAK " becomes "tak", and 0.123456 becomes 0.1235. For object ids
    // the record is compared, not the question, so "ku_zrodlo:S1" is carried from "Q" to "Q2",
    // while a parcel area going from 0.1 to 0.1001 expires "pole:P1". Where two records share a
    // local id, the first one counts.
    const std::vector<Case> cases = {
        {"export scope, recommendation changed",
         answered(make("gml_dzialki", "Q", Value("a")), tak), make("gml_dzialki", "Q", Value("b")),
         analysis(), analysis(), Value(), Value(),
         "zmienilo sie zalecenie (a -> b) - zmiany w BG wymagaja innego zakresu eksportu"},
        {"export scope, no recommendation before", answered(make("gml_budynki", "Q"), tak),
         make("gml_budynki", "Q", Value("b")), analysis(), analysis(), Value(), Value(),
         "zmienilo sie zalecenie (None -> b) - zmiany w BG wymagaja innego zakresu eksportu"},
        {"export scope, a number recommendation",
         answered(make("gml_dzialki", "Q", Value(0.5)), tak), make("gml_dzialki", "Q"), analysis(),
         analysis(), Value(), Value(),
         "zmienilo sie zalecenie (0.5 -> None) - zmiany w BG wymagaja innego zakresu eksportu"},
        {"export scope, question changed", answered(make("gml_dzialki", "Q", Value("a")), tak),
         make("gml_dzialki", "Q2", Value("a")), analysis(), analysis(), Value(), Value(),
         "zmienila sie tresc pytania (inne zmiany w BG)"},
        {"export scope comes before independence", answered(make("gml_bazy", "Q"), tak),
         make("gml_bazy", "Q2"), analysis(), analysis(), Value(), Value(),
         "zmienila sie tresc pytania (inne zmiany w BG)"},
        {"export scope unchanged", answered(make("gml_dzialki", "Q", Value("a")), Value(" TAK ")),
         make("gml_dzialki", "Q", Value("a")), analysis(), analysis(), Value(), Value(),
         std::nullopt, tak},
        {"independent, question changed", answered(make("spr_x", "Q"), tak), make("spr_x", "Q2"),
         analysis(), analysis(), Value("f1"), Value("f2"), std::nullopt, tak},
        {"independent by id, question changed",
         answered(make("dzialki_przedmiotowe", "Q", Value(), "text", {}), Value(" 1, 2 ")),
         make("dzialki_przedmiotowe", "Q2", Value(), "text", {}), analysis(),
         edited("dzialki", 0, "pole", Value(0.3)), Value(), Value(), std::nullopt, Value("1, 2")},
        {"independent, no longer allowed",
         answered(make("txt_zakres", "Q", Value(), "text", {}), Value("/nie/ma/takiego/pliku.kcd")),
         make("txt_zakres", "Q", Value(), "text", {}), analysis(), analysis(), Value(), Value(),
         "odpowiedz nie jest juz dozwolona (Podaj istniejacy plik zakresu .kcd albo .dxf (bez "
         "pliku "
         "zakresu: prostokat_zmian).)"},
        {"object, only the subject mark differs",
         answered(make("pole:P1", "Q", Value(), "number", {}), Value(0.123456)),
         make("pole:P1", "Q", Value(), "number", {}), analysis(),
         edited("dzialki", 0, "przedmiotowa", Value(false)), Value(), Value(), std::nullopt,
         Value(0.1235)},
        {"object, key order differs", answered(make("ku_zrodlo:S1", "Q"), tak),
         make("ku_zrodlo:S1", "Q2"),
         json(R"({"dzialki": [{"local_id": "S1", "a": 1, "b": [1, "\u0142"]}]})"),
         json(R"({"dzialki": [{"b": [1, "\u0142"], "a": 1, "local_id": "S1"}]})"), Value(), Value(),
         std::nullopt, tak},
        {"object, its area changed",
         answered(make("pole:P1", "Q", Value(), "number", {}), Value(0.1)),
         make("pole:P1", "Q", Value(), "number", {}), analysis(),
         edited("dzialki", 0, "pole", Value(0.1001)), Value(), Value(), object_reason},
        {"object, an integer against an equal float", answered(make("bilans:B1", "Q"), tak),
         make("bilans:B1", "Q"), analysis(), edited("dzialki", 1, "pole", Value(0.2)), Value(),
         Value(), std::nullopt, tak},
        {"object, 1 and 1.0 differ", answered(make("bilans:B1", "Q"), tak), make("bilans:B1", "Q"),
         edited("dzialki", 1, "pole", Value(1)), edited("dzialki", 1, "pole", Value(1.0)), Value(),
         Value(), object_reason},
        {"object, gone from the new analysis", answered(make("sasiad:P1", "Q"), tak),
         make("sasiad:P1", "Q"), analysis(), json(R"({"dzialki": []})"), Value(), Value(),
         object_reason},
        {"object, in neither analysis", answered(make("sasiad:P9", "Q"), tak),
         make("sasiad:P9", "Q"), analysis(), json("{}"), Value(), Value(), std::nullopt, tak},
        {"object, a building is looked up among buildings", answered(make("bud_stan:B1", "Q"), tak),
         make("bud_stan:B1", "Q"), analysis(), edited("dzialki", 1, "pole", Value(0.5)), Value(),
         Value(), std::nullopt, tak},
        {"object, the building changed", answered(make("bud_pole:B1", "Q"), tak),
         make("bud_pole:B1", "Q"), analysis(), edited("budynki", 0, "pow", Value(121)), Value(),
         Value(), object_reason},
        {"object, a point changed", answered(make("stb:S1", "Q"), tak), make("stb:S1", "Q"),
         analysis(), edited("punkty", 0, "x", Value(1.5)), Value(), Value(), object_reason},
        {"object, the first record of a local id wins", answered(make("pole:P1", "Q"), tak),
         make("pole:P1", "Q"),
         json(R"({"dzialki": [{"local_id": "P1", "pole": 0.1}, {"local_id": "P1", "pole": 0.2}]})"),
         json(R"({"dzialki": [{"local_id": "P1", "pole": 0.1}]})"), Value(), Value(), std::nullopt,
         tak},
        {"object, a later record of the local id does not stand in",
         answered(make("pole:P1", "Q"), tak), make("pole:P1", "Q"),
         json(R"({"dzialki": [{"local_id": "P1", "pole": 0.1}]})"),
         json(R"({"dzialki": [{"local_id": "P1", "pole": 0.2}, {"local_id": "P1", "pole": 0.1}]})"),
         Value(), Value(), object_reason},
        {"export analysis, another base file", answered(make("gml_pole", "Q"), tak),
         make("gml_pole", "Q"), analysis(), analysis(), Value("f1"), Value("f2"),
         "inny bazowy GML - analiza eksportu policzona od nowa"},
        {"export analysis, a fingerprint appeared", answered(make("gml_jrg2:J1", "Q"), tak),
         make("gml_jrg2:J1", "Q"), analysis(), analysis(), Value(), Value("f2"),
         "inny bazowy GML - analiza eksportu policzona od nowa"},
        {"export analysis, options changed", answered(make("gml_klasouzytki", "Q"), tak),
         make("gml_klasouzytki", "Q", Value(), "choice", {"tak", "nie", "moze"}), analysis(),
         analysis(), Value("f1"), Value("f1"),
         "zmienila sie lista dzialek albo wartosci w pytaniu"},
        {"export analysis, question changed, no fingerprints",
         answered(make("gml_kw:K1", "Q"), tak), make("gml_kw:K1", "Q2"), analysis(), analysis(),
         Value(), Value(), "zmienila sie lista dzialek albo wartosci w pytaniu"},
        {"export analysis unchanged", answered(make("gml_adresy:A1", "Q"), tak),
         make("gml_adresy:A1", "Q"), analysis(), analysis(), Value("f1"), Value("f1"), std::nullopt,
         tak},
        {"other, question changed", answered(make("odcinek:7", "Q"), tak), make("odcinek:7", "Q2"),
         analysis(), analysis(), Value(), Value(), "zmienila sie tresc pytania"},
        {"other, options changed but the answer still allowed",
         answered(make("odcinek:7", "Q"), tak), make("odcinek:7", "Q", Value(), "choice", {"tak"}),
         analysis(), edited("dzialki", 0, "pole", Value(0.3)), Value("f1"), Value("f2"),
         std::nullopt, tak},
        {"other, the answer is no longer an option", answered(make("odcinek:7", "Q"), Value("nie")),
         make("odcinek:7", "Q", Value(), "choice", {"tak", "moze"}), analysis(), analysis(),
         Value(), Value(), "odpowiedz nie jest juz dozwolona (Dozwolone odpowiedzi: tak, moze)"},
    };
    for (const Case& c : cases) {
        // Puts the row name into failure messages; without it a failed check in the loop would not
        // tell which row it came from.
        SCOPED_TRACE(c.name);
        const std::string id = c.old_decision["id"].as_str();
        const Value old_plan = plan({c.old_decision}, c.old_analysis, c.old_fingerprint);
        Value new_plan = plan({c.new_decision}, c.new_analysis, c.new_fingerprint);
        // A new report for every row keeps the exact map comparisons below valid, as entries from
        // an earlier row would otherwise still be there.
        Value raport = nowy_raport_dziedziczenia();
        const std::vector<std::string> carried = dziedzicz_odpowiedzi(new_plan, old_plan, raport);
        const Value& stored = new_plan["decisions"][id];
        if (c.reason) {
            EXPECT_TRUE(carried.empty());
            EXPECT_EQ(raport["przeniesione"], Value::map());
            // An expired entry keeps the old answer as it was stored, before any normalising, next
            // to the reason, so the user can still see what had been answered.
            EXPECT_EQ(raport["wygasle"],
                      Value::map({{id, Value::map({{"answer", c.old_decision["answer"]},
                                                   {"powod", Value(*c.reason)}})}}));
            // Expiry must leave the new decision entirely as it was built: the whole value is
            // compared, so a stray answer or mark would be noticed.
            EXPECT_EQ(stored, c.new_decision);
        } else {
            EXPECT_EQ(carried, std::vector<std::string>{id});
            EXPECT_EQ(raport["przeniesione"], Value::map({{id, c.carried}}));
            EXPECT_EQ(raport["wygasle"], Value::map());
            EXPECT_EQ(stored["status"], Value("answered"));
            EXPECT_EQ(stored["answer"], c.carried);
            // The type name is compared besides the value, so that a number of the right amount
            // but of another type, such as 1 in place of 1.0, is caught even if equality accepts
            // it.
            EXPECT_EQ(kal::py::py_type_name(stored["answer"]), kal::py::py_type_name(c.carried));
        }
    }
}

TEST_F(ledger_change_outline_inheritance, a_carried_answer_keeps_who_gave_it_and_is_marked) {
    const Value old_plan = plan({answered(make("spr_b", "Q"), Value("nie")),
                                 answered(make("spr_a", "Q"), Value("tak"), "jan", "wczoraj")});
    // An answer whose author and time are not recorded at all, to show that their absence does not
    // stop it from being carried.
    Value older_without_time = answered(make("spr_c", "Q"), Value("tak"));
    older_without_time.erase("answered_by");
    older_without_time.erase("answered_at");
    Value old_with_c = old_plan;
    // Setting a new key puts "spr_c" at the end, so the older plan runs spr_b, spr_a, spr_c, while
    // the new plan below uses another order.
    old_with_c.find_mutable("decisions")->set("spr_c", older_without_time);

    Value new_plan = plan({make("spr_a", "Q"), make("spr_c", "Q"), make("spr_b", "Q")});
    Value raport = nowy_raport_dziedziczenia();
    // The result follows the order of the older plan, not the spr_a, spr_c, spr_b of the new one.
    // The keys of the report are checked for the same order further down.
    EXPECT_EQ(dziedzicz_odpowiedzi(new_plan, old_with_c, raport),
              (std::vector<std::string>{"spr_b", "spr_a", "spr_c"}));
    const Value& a = new_plan["decisions"]["spr_a"];
    // The keys are compared as a list, so their order is part of the expectation: the author and
    // time follow the answer, and the carried mark comes last.
    EXPECT_EQ(a.keys(), (std::vector<std::string>{"id", "step", "subject", "kind", "question",
                                                  "options", "recommended", "status", "answer",
                                                  "answered_by", "answered_at", "przeniesiona"}));
    EXPECT_EQ(a["answered_by"], Value("jan"));
    EXPECT_EQ(a["answered_at"], Value("wczoraj"));
    EXPECT_EQ(a["przeniesiona"], Value(true));
    // Both fields read as none rather than holding a made-up author or the time of the transfer.
    EXPECT_EQ(new_plan["decisions"]["spr_c"]["answered_by"], Value());
    EXPECT_EQ(new_plan["decisions"]["spr_c"]["answered_at"], Value());
    EXPECT_EQ(raport["przeniesione"].keys(), (std::vector<std::string>{"spr_b", "spr_a", "spr_c"}));
    // The older plan is not changed.
    EXPECT_EQ(old_with_c["decisions"]["spr_a"].find("przeniesiona"), nullptr);
}

TEST_F(ledger_change_outline_inheritance, the_statuses_follow_the_carried_answers) {
    const Value old_plan =
        plan({answered(make("pole:P1", "Q", Value(), "number", {}), Value(0.1))});
    Value new_plan = plan({make("pole:P1", "Q", Value(), "number", {})});
    // Refreshing first gives the step a known "needs_decision" status. The "ready" seen later can
    // then come only from the inheriting call, which must refresh the statuses itself after
    // carrying the answer.
    odswiez_statusy(new_plan);
    ASSERT_EQ(new_plan["steps"][0]["status"], Value("needs_decision"));
    Value raport = nowy_raport_dziedziczenia();
    dziedzicz_odpowiedzi(new_plan, old_plan, raport);
    EXPECT_EQ(new_plan["steps"][0]["status"], Value("ready"));
    EXPECT_EQ(new_plan["steps"][0]["open_decisions"], Value(0));
}

TEST_F(ledger_change_outline_inheritance, without_an_older_plan_nothing_changes) {
    // None and an empty map both count as having no older plan.
    for (const Value& old_plan : {Value(), Value::map()}) {
        Value new_plan = plan({make("spr_a", "Q")});
        const Value before = new_plan;
        // The report starts with an expiry for "x", an id in neither plan. The call must return
        // before it touches the report, so even this unrelated entry has to survive.
        Value raport =
            json(R"({"przeniesione": {}, "wygasle": {"x": {"answer": 1, "powod": "p"}}})");
        const Value raport_before = raport;
        EXPECT_TRUE(dziedzicz_odpowiedzi(new_plan, old_plan, raport).empty());
        EXPECT_EQ(new_plan, before);
        // The early return also comes before the status refresh, so the step still has no status.
        EXPECT_EQ(new_plan["steps"][0].find("status"), nullptr);
        EXPECT_EQ(raport, raport_before);
    }
}

TEST_F(ledger_change_outline_inheritance,
       automatic_and_unanswered_answers_are_neither_carried_nor_expired) {
    // The answer is marked as automatic through its author field; in every other respect it looks
    // like an answer given by a person.
    Value automatic = answered(make("spr_a", "Q"), Value("tak"), ODPOWIEDZ_AUTOMATYCZNA);
    Value open = make("spr_b", "Q");
    // Has an answer value but keeps the status "open". The status decides whether there is
    // something to carry, not the presence of a value.
    open.set("answer", Value("tak"));
    // "spr_gone" has no question in the new plan, which would normally expire the answer. Being
    // automatic, it is passed over before that and leaves no trace in the report.
    const Value old_plan = plan(
        {automatic, open, answered(make("spr_gone", "Q"), Value("tak"), ODPOWIEDZ_AUTOMATYCZNA)});
    Value new_plan = plan({make("spr_a", "Q"), make("spr_b", "Q")});
    Value raport = nowy_raport_dziedziczenia();
    EXPECT_TRUE(dziedzicz_odpowiedzi(new_plan, old_plan, raport).empty());
    EXPECT_EQ(raport, nowy_raport_dziedziczenia());
    EXPECT_EQ(new_plan["decisions"]["spr_a"]["status"], Value("open"));
    // The statuses are refreshed all the same.
    EXPECT_EQ(new_plan["steps"][0]["status"], Value("needs_decision"));
}

TEST_F(ledger_change_outline_inheritance,
       an_answer_without_its_question_expires_and_an_answered_one_is_left) {
    const Value old_plan = plan(
        {answered(make("pole:P2", "Q"), Value("tak")), answered(make("spr_a", "Q"), Value("tak"))});
    // Differs from the older "spr_a" in question, answer and author, so overwriting any of them
    // would show in the comparison with `already`.
    Value already = answered(make("spr_a", "Q2"), Value("nie"), "ktos");
    Value new_plan = plan({already});
    // The planted expiry for "spr_a" is out of date, since the new plan already has an answer for
    // it. The call is expected to remove it while leaving the answer alone.
    Value raport =
        json(R"({"przeniesione": {}, "wygasle": {"spr_a": {"answer": "x", "powod": "p"}}})");
    EXPECT_TRUE(dziedzicz_odpowiedzi(new_plan, old_plan, raport).empty());
    // The raw string needs the delimiter j: the text contains a closing bracket followed by a
    // quote, which would end a plain R"( literal too early. The map holds just the entry for
    // "pole:P2", so the planted one is gone.
    EXPECT_EQ(raport["wygasle"], json(R"j({"pole:P2": {"answer": "tak", "powod":
                      "pytania nie ma w nowym planie (obiekt bez zmian albo dana juz w projekcie)"}})j"));
    EXPECT_EQ(new_plan["decisions"]["spr_a"], already);
    // A question that the new plan does not ask is reported but not added to it.
    EXPECT_EQ(new_plan["decisions"].find("pole:P2"), nullptr);
}

TEST_F(ledger_change_outline_inheritance, a_report_passed_twice_keeps_the_first_carried_answers) {
    Value new_plan = plan({make("spr_a", "Q"), make("odcinek:1", "Q2")});
    // One report goes through both calls below, and so does the new plan, so the second call
    // starts from what the first one left.
    Value raport = nowy_raport_dziedziczenia();
    const Value first = plan({answered(make("spr_a", "Q"), Value("tak")),
                              answered(make("odcinek:1", "Q"), Value("tak"))});
    // "odcinek:1" has the question "Q" in the older plan and "Q2" in the new one, and its class
    // depends on the question, so the first call expires it and carries "spr_a" alone.
    EXPECT_EQ(dziedzicz_odpowiedzi(new_plan, first, raport), std::vector<std::string>{"spr_a"});
    ASSERT_TRUE(raport["wygasle"].contains("odcinek:1"));

    // Another older plan: its "spr_a" answer is skipped (already carried),
    // and its "odcinek:1" answer, whose question matches, is carried and
    // clears the expiry of the first call.
    const Value second = plan({answered(make("spr_a", "Q"), Value("nie")),
                               answered(make("odcinek:1", "Q2"), Value("nie"))});
    EXPECT_EQ(dziedzicz_odpowiedzi(new_plan, second, raport),
              std::vector<std::string>{"odcinek:1"});
    EXPECT_EQ(raport["przeniesione"],
              Value::map({{"spr_a", Value("tak")}, {"odcinek:1", Value("nie")}}));
    EXPECT_EQ(raport["wygasle"], Value::map());
    EXPECT_EQ(new_plan["decisions"]["spr_a"]["answer"], Value("tak"));
}

TEST_F(ledger_change_outline_inheritance, the_older_plan_may_be_the_new_one) {
    // The same object is passed as both plans, so the call reads from what it may write to.
    // "spr_a" is already answered on the new side and "spr_b" is open on the old side, so there is
    // nothing to carry and nothing to expire.
    Value new_plan = plan({answered(make("spr_a", "Q"), Value("tak"))});
    new_plan.find_mutable("decisions")->set("spr_b", make("spr_b", "Q"));
    Value raport = nowy_raport_dziedziczenia();
    EXPECT_TRUE(dziedzicz_odpowiedzi(new_plan, new_plan, raport).empty());
    EXPECT_EQ(raport, nowy_raport_dziedziczenia());
}

// The decisions of the new plan and both sections of the report are required. A caller must start
// from nowy_raport_dziedziczenia or supply both keys, since they are not created on demand.
TEST_F(ledger_change_outline_inheritance, plans_and_reports_without_their_keys_fail) {
    const Value old_plan = plan({answered(make("spr_a", "Q"), Value("tak"))});
    Value no_decisions = plan({});
    no_decisions.erase("decisions");
    Value raport = nowy_raport_dziedziczenia();
    EXPECT_THROW(dziedzicz_odpowiedzi(no_decisions, old_plan, raport), kal::KeyError);
    Value new_plan = plan({make("spr_a", "Q")});
    // Has the expired section but not the carried one; `other_half` below is the reverse, so the
    // two keys are shown to be required separately.
    Value half = Value::map({{"wygasle", Value::map()}});
    EXPECT_THROW(dziedzicz_odpowiedzi(new_plan, old_plan, half), kal::KeyError);
    Value other_half = Value::map({{"przeniesione", Value::map()}});
    EXPECT_THROW(dziedzicz_odpowiedzi(new_plan, old_plan, other_half), kal::KeyError);
}

TEST_F(ledger_change_outline_inheritance,
       a_validation_service_that_cannot_be_bound_stops_the_call) {
    // The date check of the report step planner is not loaded here.
    const Value old_plan =
        plan({answered(make("spr_a", "Q"), Value("tak")),
              answered(make("spr_data", "Q", Value(), "date", {}), Value("1.2.2026"))});
    // "spr_a" stands before "spr_data" in the older plan, so it is handled first and the failure
    // comes with one answer already carried. The date kind is what calls for the service.
    Value new_plan = plan({make("spr_a", "Q"), make("spr_data", "Q", Value(), "date", {})});
    Value raport = nowy_raport_dziedziczenia();
    try {
        // A service that cannot be bound must reach the caller as an error. Turning it into an
        // expiry would wrongly tell the user that the answer itself is no longer allowed.
        dziedzicz_odpowiedzi(new_plan, old_plan, raport);
        FAIL() << "no error";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.report_outline'");
    }
    // What was carried before the failure stays; the statuses are not refreshed.
    EXPECT_EQ(new_plan["decisions"]["spr_a"]["przeniesiona"], Value(true));
    // There is no rollback: the report and the plan agree on what was done up to the error, and
    // "spr_data" is in neither section.
    EXPECT_EQ(raport["przeniesione"], Value::map({{"spr_a", Value("tak")}}));
    EXPECT_EQ(raport["wygasle"], Value::map());
    EXPECT_EQ(new_plan["decisions"]["spr_data"]["status"], Value("open"));
    EXPECT_EQ(new_plan["steps"][0].find("status"), nullptr);
}

/// Answers every open decision of a built plan as a surveyor would, the
/// neighbour updated; the decisions that adds are answered in turn.
void answer_every_decision(Value& built) {
    // Repeats until a full pass finds no open decision. The extra passes are needed because
    // accepting a neighbour adds decisions that are not in the key list the current pass is
    // running over.
    for (bool open = true; open;) {
        open = false;
        for (const std::string& id : built["decisions"].keys()) {
            // A copy, because the stored decision is changed below while `d` is still needed for
            // the check.
            const Value d = built["decisions"][id];
            if (!(d["status"] == Value("open"))) {
                continue;
            }
            open = true;
            // The order of the tests matters: a neighbour question gets its fixed answer even if
            // it has a recommendation, then any recommendation is accepted, then a number gets a
            // text with a decimal comma. What remains must have at least one option, as the first
            // is taken.
            const Value raw = id.rfind("sasiad:", 0) == 0         ? Value("aktualizuj_z_wzde")
                              : kal::py::truthy(d["recommended"]) ? Value("zalecane")
                              : d["kind"] == Value("number")      ? Value("0,2100")
                                                                  : d["options"][0]["value"];
            Value& stored = *built.find_mutable("decisions")->find_mutable(id);
            // What is stored is the value returned by the check, not the raw text, just as
            // inherited answers are stored in their checked form.
            stored.set("answer", sprawdz_odpowiedz(d, raw));
            stored.set("status", Value("answered"));
            stored.set("answered_by", Value("geodeta"));
            if (id.rfind("sasiad:", 0) == 0) {
                // "sasiad:" has 7 characters, so "sasiad:N1" yields "N1". The call comes last
                // because it adds decisions to the map that `stored` refers into; the reference is
                // not used after it.
                dodaj_sasiada(built, Value(id.substr(7)));
            }
        }
    }
}

TEST_F(ledger_change_outline_inheritance,
       a_built_plan_read_back_from_its_json_carries_every_answer) {
    using testing::analysis_of;
    using testing::parcel_asking_area;
    using testing::with;
    const Value neighbour = with(
        parcel_asking_area("N1", "810"),
        {{"isd_spd_1", Value(true)},
         {"ku_rejestr_stare",
          json(R"([{"ofu": "\u0141", "ozu": "\u0141", "ozk": "", "powierzchnia_ha": 0.1}])")}});
    const Value analiza = analysis_of(Value::list({parcel_asking_area("S1", "809/2"), neighbour}));
    const Value subjects = Value::list({Value("809/2")});

    // Each build gets its own copy, so both start from the same analysis whatever a build does to
    // the one it is given.
    Value old_analysis = analiza;
    Value older = zbuduj_plan(old_analysis, subjects);
    answer_every_decision(older);
    // Makes sure that accepting the neighbour really brought in its own area question; without it
    // the second round of inheriting below would have nothing to show.
    ASSERT_TRUE(older["decisions"].contains("pole:N1"));
    // Goes through JSON text as a saved plan would, so the comparison cannot depend on types that
    // JSON lacks, such as tuples, which come back as lists.
    const Value read_back = kal::json::parse(kal::json::dumps(older));

    Value new_analysis = analiza;
    Value rebuilt = zbuduj_plan(new_analysis, subjects);
    Value raport = nowy_raport_dziedziczenia();
    std::vector<std::string> carried = dziedzicz_odpowiedzi(rebuilt, read_back, raport);
    // "pole:N1" is not carried yet, because the rebuilt plan does not ask it until the neighbour
    // has been added.
    EXPECT_EQ(carried, (std::vector<std::string>{"pole:S1", "sasiad:N1"}));
    dodaj_sasiada(rebuilt, Value("N1"));
    // The second call with the same report is needed after adding the neighbour. It carries just
    // the new question, as the other two are already answered, and leaves no expiry behind.
    carried = dziedzicz_odpowiedzi(rebuilt, read_back, raport);
    EXPECT_EQ(carried, std::vector<std::string>{"pole:N1"});
    EXPECT_EQ(raport["wygasle"], Value::map());
    EXPECT_EQ(raport["przeniesione"]["pole:S1"], Value(0.21));
    for (const auto& [id, d] : rebuilt["decisions"].as_map()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(d["status"], Value("answered"));
    }

    // A further edit of the subject parcel expires its own answer only.
    Value edited_analysis = analysis_of(
        Value::list({with(parcel_asking_area("S1", "809/2"), {{"pow_geom_nowa_ha", Value(0.2051)}}),
                     neighbour}));
    Value again = zbuduj_plan(edited_analysis, subjects);
    Value second = nowy_raport_dziedziczenia();
    // The new geometry area changes the record of S1, so "pole:S1" expires. The record of N1 is
    // the same as before, so the neighbour answer is carried.
    EXPECT_EQ(dziedzicz_odpowiedzi(again, read_back, second),
              std::vector<std::string>{"sasiad:N1"});
    // At this point "pole:N1" counts as expired merely because its question is not in the plan
    // yet, so this expiry is temporary.
    ASSERT_TRUE(second["wygasle"].contains("pole:N1"));
    dodaj_sasiada(again, Value("N1"));
    // The neighbour's own question is back: its expiry is lifted.
    EXPECT_EQ(dziedzicz_odpowiedzi(again, read_back, second), std::vector<std::string>{"pole:N1"});
    EXPECT_EQ(second["wygasle"],
              Value::map({{"pole:S1",
                           Value::map({{"answer", Value(0.21)},
                                       {"powod", Value("obiekt albo jego analiza zmienily sie w "
                                                       "BG - pytanie trzeba zadac ponownie")}})}}));
}

TEST_F(ledger_change_outline_inheritance,
       the_plain_copy_moves_answers_of_unchanged_questions_and_the_outputs) {
    Value automatic = answered(make("spr_same", "Q"), Value("tak"), ODPOWIEDZ_AUTOMATYCZNA);
    // Covers the outcomes of the copy: the same question, a changed question, a map decision and a
    // "spr_" decision that the new plan lacks, and an open sketch decision that it also lacks.
    Value old_plan = plan({automatic, answered(make("spr_changed", "Q"), Value("tak")),
                           answered(make("mapa_x", "Q"), Value("tak")),
                           answered(make("spr_x", "Q"), Value("tak")), make("szkic_y", "Q")});
    old_plan.set("outputs", json(R"([{"step": "wzde_dzialki", "target": "project"}])"));
    Value new_plan = plan({make("spr_same", "Q"), make("spr_changed", "Q2")});
    przenies_odpowiedzi(new_plan, old_plan);
    const Value& same = new_plan["decisions"]["spr_same"];
    // Unlike inheriting, the plain copy takes automatic answers too, keeps their author and adds
    // no carried mark.
    EXPECT_EQ(same["status"], Value("answered"));
    EXPECT_EQ(same["answered_by"], Value(ODPOWIEDZ_AUTOMATYCZNA));
    EXPECT_EQ(same.find("przeniesiona"), nullptr);
    EXPECT_EQ(new_plan["decisions"]["spr_changed"]["status"], Value("open"));
    // "szkic_y" is kept although it was never answered, while the answered "spr_x" is dropped: for
    // questions the new plan lacks, the prefix of the id decides, not the status.
    EXPECT_EQ(new_plan["decisions"].keys(),
              (std::vector<std::string>{"spr_same", "spr_changed", "mapa_x", "szkic_y"}));
    EXPECT_EQ(new_plan["decisions"]["mapa_x"], old_plan["decisions"]["mapa_x"]);
    EXPECT_EQ(new_plan["outputs"], old_plan["outputs"]);
    // The copied outputs name this step, and that makes it "done" even though "spr_changed" is
    // still open. The statuses must therefore be refreshed after the outputs are copied.
    EXPECT_EQ(new_plan["steps"][0]["status"], Value("done"));

    Value untouched = plan({make("spr_same", "Q")});
    const Value before = untouched;
    // With none as the older plan the copy returns without even refreshing the statuses, so the
    // whole plan stays equal.
    przenies_odpowiedzi(untouched, Value());
    EXPECT_EQ(untouched, before);
}

TEST_F(ledger_change_outline_inheritance,
       the_plain_copy_keeps_the_map_sketch_and_dossier_decisions_the_new_plan_lacks) {
    struct Case {
        const char* id;
        bool kept;
    };
    // The prefix must stand at the very start, include the underscore and match in case. So
    // "szkic_" on its own is kept, while "szkicx", "x_operat_numer" and "Operat_numer" are not.
    const Case cases[] = {
        {"mapa_zakres", true},     {"szkic_skala", true},   {"operat_numer", true},
        {"szkic_", true},          {"operat_", true},       {"spr_opis", false},
        {"gml_pole", false},       {"szkicx", false},       {"operatx_numer", false},
        {"x_operat_numer", false}, {"Operat_numer", false}, {"SZKIC_skala", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const Value old_decision = answered(make(c.id, "Q"), Value("tak"));
        const Value old_plan = plan({old_decision});
        Value new_plan = plan({make("spr_same", "Q")});
        przenies_odpowiedzi(new_plan, old_plan);
        const Value* copied = new_plan["decisions"].find(c.id);
        // A fatal check: the first row that fails ends the test, and later rows are not tried.
        ASSERT_EQ(copied != nullptr, c.kept);
        if (copied != nullptr) {
            EXPECT_EQ(*copied, old_decision);
        }
    }
}

TEST_F(ledger_change_outline_inheritance,
       an_older_plan_without_answers_refreshes_the_statuses_and_undoes_no_answer) {
    // An older plan that is there but holds no decisions is not "no older
    // plan": both entry points still refresh the statuses (and the copy
    // takes the outputs).
    Value no_decisions = plan({});
    // The output belongs to a step that the new plan does not have, so copying it leaves the one
    // step at "needs_decision" instead of making it done.
    no_decisions.set("outputs", json(R"([{"step": "sprawozdanie", "target": "project"}])"));
    Value carried_into = plan({make("spr_a", "Q")});
    Value raport = nowy_raport_dziedziczenia();
    EXPECT_TRUE(dziedzicz_odpowiedzi(carried_into, no_decisions, raport).empty());
    EXPECT_EQ(carried_into["steps"][0]["status"], Value("needs_decision"));
    Value copied_into = plan({make("spr_a", "Q")});
    przenies_odpowiedzi(copied_into, no_decisions);
    EXPECT_EQ(copied_into["steps"][0]["status"], Value("needs_decision"));
    EXPECT_EQ(copied_into["outputs"], no_decisions["outputs"]);

    // The plain copy takes only answered decisions: an old open one with the
    // same question leaves the new plan's answer as it is.
    Value still_open = make("spr_a", "Q");
    // An author without the status "answered" is not enough for the decision to be copied. If it
    // were copied, it would replace the given answer with an open question.
    still_open.set("answered_by", Value("ktos"));
    const Value old_plan = plan({still_open});
    const Value given = answered(make("spr_a", "Q"), Value("tak"));
    Value new_plan = plan({given});
    przenies_odpowiedzi(new_plan, old_plan);
    EXPECT_EQ(new_plan["decisions"]["spr_a"], given);
}

TEST_F(ledger_change_outline_inheritance, the_plain_copy_needs_the_new_question) {
    const Value old_plan = plan({answered(make("spr_a", "Q"), Value("tak"))});
    Value new_plan = plan({make("spr_a", "Q")});
    // The copy compares the old question with the new one, so a decision with the same id but no
    // question is an error, not a mismatch that is skipped.
    new_plan.find_mutable("decisions")->find_mutable("spr_a")->erase("question");
    EXPECT_THROW(przenies_odpowiedzi(new_plan, old_plan), kal::KeyError);
}

TEST_F(ledger_change_outline_inheritance,
       the_object_record_is_found_by_the_prefix_list_and_copied) {
    const Value p = plan({});
    // The prefix chooses the list before the local id is searched for, so B1 gives the building
    // here and the parcel in the next check.
    EXPECT_EQ(detail::rekord_obiektu(p, "bud_stan:B1"), json(R"({"local_id": "B1", "pow": 120})"));
    EXPECT_EQ(detail::rekord_obiektu(p, "ku_zrodlo:B1"),
              json(R"({"local_id": "B1", "numer": "2", "pole": 0.2})"));
    EXPECT_EQ(detail::rekord_obiektu(p, "stb:S1")["x"], Value(1.0));
    // An unlisted prefix, a local id that is not in the chosen list, a plan without an analysis
    // and a null list all give none rather than an error.
    EXPECT_TRUE(detail::rekord_obiektu(p, "odcinek:B1").is_none());
    EXPECT_TRUE(detail::rekord_obiektu(p, "stb:B1").is_none());
    EXPECT_TRUE(detail::rekord_obiektu(Value::map(), "pole:P1").is_none());
    EXPECT_TRUE(
        detail::rekord_obiektu(json(R"({"analysis": {"dzialki": null}})"), "pole:P1").is_none());
    // The caller gets its own copy of the record, so it may change the result without altering the
    // plan.
    Value copy = detail::rekord_obiektu(p, "pole:P1");
    copy.set("pole", Value(9));
    EXPECT_EQ(p["analysis"]["dzialki"][0]["pole"], Value(0.1));
}

TEST_F(ledger_change_outline_inheritance,
       the_canonical_text_sorts_keys_keeps_non_ascii_and_tells_int_from_float) {
    Value rec = json(R"({"numer": "12/3", "przedmiotowa": true, "pole": 0.1, "n": 1, "f": 1.0,
                         "ku": [{"ozu": "\u0141", "ofu": "R", "przedmiotowa": false}]})");
    rec.set("t", Value::tuple({Value(1), Value(2)}));
    rec.set("s", Value::set({Value("x")}));
    rec.set("nan", Value(std::nan("")));
    // The subject mark is dropped at the top level but kept inside "ku", where it is ordinary
    // data. Non-ASCII letters stay as UTF-8 bytes, a tuple is written as a list, and a set, which
    // JSON cannot hold, is written as a quoted text.
    EXPECT_EQ(
        detail::bez_pol_planu(rec),
        "{\"f\": 1.0, \"ku\": [{\"ofu\": \"R\", \"ozu\": \"\xC5\x81\", \"przedmiotowa\": false}], "
        "\"n\": 1, \"nan\": NaN, \"numer\": \"12/3\", \"pole\": 0.1, \"s\": \"{'x'}\", \"t\": [1, "
        "2]}");
    // No record gives no text, so two plans that both lack the object compare as equal, and one
    // that has lost it compares as changed.
    EXPECT_EQ(detail::bez_pol_planu(Value()), std::nullopt);
    // The text keeps number types apart: 1 and 1.0 are written differently, and so are 1 and true
    // in the next check, although the values may count as equal.
    EXPECT_NE(detail::bez_pol_planu(json(R"({"a": 1})")),
              detail::bez_pol_planu(json(R"({"a": 1.0})")));
    EXPECT_NE(detail::bez_pol_planu(json(R"({"a": 1})")),
              detail::bez_pol_planu(json(R"({"a": true})")));
    // Lists and tuples must give the same text; otherwise a plan read back from JSON would seem
    // changed against one just built in memory.
    EXPECT_EQ(detail::bez_pol_planu(json(R"({"a": [1, 2]})")),
              detail::bez_pol_planu(Value::map({{"a", Value::tuple({Value(1), Value(2)})}})));
}

} // namespace
} // namespace kal::operat::ledger_change_outline
