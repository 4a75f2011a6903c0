/*
 * Checks how building records and user answers turn into decisions, generator options and entity
 * attributes. One group of tests feeds modified-building records to the area and disclosure
 * questions and compares ids, texts, options and failures. Another replaces the registered options
 * api and reloads the module, to show which parts of the results come from that api. The last
 * group runs answered plans over entity lists, where a decision id joined with a local id selects
 * the record whose area is written. Entities are changed in place and in list order, so a failure
 * in the middle leaves the earlier changes behind.
 */
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "operat/ledger_change_outline/detail/decisions_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

namespace bsc = kal::host::building_sheet_choices;

using ledger_change_outline_building_decisions = testing::PlannerTest;

/// A modified building whose outline changed, with the keys of `changes` set over it.
Value building(const char* changes = "{}") {
    // The defaults already raise both questions: the areas 124 and 124,5 differ by exactly one
    // half, and the status and premise call for disclosure. A test therefore only states what it
    // changes.
    Value rec = kal::json::parse(R"({
        "local_id": "BU.1", "id_budynku": "061304_5.0012.12_BUD", "status": "modified",
        "zmiana_obrysu": true, "pow_zabudowy_geometria": "124", "pow_zabudowy_atrybut": "124,5",
        "przeslanka_nieujawnienia": "brak_identyfikatora"})");
    const Value overrides = kal::json::parse(changes);
    // Overrides can replace or add a key but not remove one, so tests of a missing key call erase
    // on the result. An empty string and an absent key behave differently in the code under test.
    for (const auto& [key, value] : overrides.as_map()) {
        rec.set(key, value);
    }
    return rec;
}

// Starts with a full stop because it is appended straight after the premise text, which has no
// closing punctuation of its own.
const char* const EXPLANATION =
    ". Taki budynek zwykle pochodzi z wektoryzacji i nie byl ujawniony w EGiB - wtedy w wykazie "
    "zmian stan dotychczasowy zostaje pusty (par. 34 ust. 1 pkt 4), a numer nadaje referat "
    "ewidencji (par. 18 ust. 1 pkt 1). Zapytaj uzytkownika: czy budynek byl ujawniony w EGiB i "
    "jak zapisac identyfikator w stanie nowym (zalezy od starostwa)?";
// Kept apart from EXPLANATION because the sentence about a remembered choice, when there is one,
// goes between the two.
const char* const CLOSING =
    " Dotyczy tylko wykazu zmian; identyfikator w GML to osobne pytanie gml_idbudynku.";

TEST_F(ledger_change_outline_building_decisions, area_question_only_when_the_areas_differ_by_half) {
    struct Case {
        const char* changes;
        bool asked;
    };
    // The difference counts in both directions and the limit itself is included: against 124, the
    // values 124,4 and 123,6 are 0.4 away and raise no question, while 124,5 and 123,5 are 0.5
    // away and do. An empty or non-numeric attribute also asks, but an empty geometry area does
    // not, since there is then no measured value to offer.
    const Case cases[] = {
        {R"({"pow_zabudowy_atrybut": "124,4"})", false},
        {R"({"pow_zabudowy_atrybut": "124,5"})", true},
        {R"({"pow_zabudowy_atrybut": "123,6"})", false},
        {R"({"pow_zabudowy_atrybut": "123,5"})", true},
        {R"({"pow_zabudowy_atrybut": "124"})", false},
        {R"({"pow_zabudowy_atrybut": ""})", true},
        {R"({"pow_zabudowy_atrybut": "brak danych"})", true},
        {R"({"zmiana_obrysu": false})", false},
        {R"({"pow_zabudowy_geometria": ""})", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decyzja_pola_zabudowy(building(c.changes)).has_value(), c.asked) << c.changes;
    }
    // Without a changed outline nothing else is read.
    EXPECT_FALSE(decyzja_pola_zabudowy(kal::json::parse(R"({"local_id": "BU.1"})")));
    // This record also lacks local_id, id_budynku and the attribute area, whose absence is an
    // error once a question is built. Getting no question instead of KeyError shows that an empty
    // geometry area ends the call first.
    EXPECT_FALSE(decyzja_pola_zabudowy(
        kal::json::parse(R"({"zmiana_obrysu": true, "pow_zabudowy_geometria": ""})")));
}

TEST_F(ledger_change_outline_building_decisions, area_question_shows_both_texts_as_written) {
    const std::optional<Value> d = decyzja_pola_zabudowy(building());
    ASSERT_TRUE(d);
    // The order of the keys is part of the expected result, so it is compared as a list in
    // addition to the comparison of values.
    EXPECT_EQ(d->keys(), (std::vector<std::string>{"id", "step", "subject", "kind", "question",
                                                   "options", "recommended", "status", "answer",
                                                   "answered_by", "answered_at"}));
    EXPECT_EQ(*d, kal::json::parse(R"({
        "id": "bud_pole:BU.1", "step": "wzde_budynki", "subject": "BU.1", "kind": "choice",
        "question": "Budynek 061304_5.0012.12_BUD: obrys z pomiaru daje pole zabudowy 124 m2, w atrybucie jest 124,5 m2. Ktore wpisac do wykazu zmian i GML?",
        "options": [{"value": "z_geometrii", "label": "Z nowego obrysu: 124 m2"},
                    {"value": "zostaw", "label": "Zostaw: 124,5 m2"}],
        "recommended": "z_geometrii", "status": "open", "answer": null, "answered_by": null,
        "answered_at": null})"));

    // An empty id_budynku gives the fixed text "nowy budynek", not the local id as in the
    // disclosure question. An empty attribute area is shown as "brak" and loses its unit, both in
    // the question and in the option label.
    const std::optional<Value> unnamed =
        decyzja_pola_zabudowy(building(R"({"id_budynku": "", "pow_zabudowy_atrybut": ""})"));
    ASSERT_TRUE(unnamed);
    EXPECT_EQ((*unnamed)["question"],
              Value("Budynek nowy budynek: obrys z pomiaru daje pole zabudowy 124 m2, w atrybucie "
                    "jest brak. Ktore wpisac do wykazu zmian i GML?"));
    EXPECT_EQ((*unnamed)["options"][1],
              Value::map({{"value", Value("zostaw")}, {"label", Value("Zostaw: brak")}}));

    // Empty values of id_budynku and pow_zabudowy_atrybut were accepted above, but the keys
    // themselves must exist. Each pass erases one key from a fresh record, so every key is shown
    // to be required on its own.
    for (const char* key : {"local_id", "id_budynku", "pow_zabudowy_atrybut"}) {
        Value rec = building();
        rec.erase(key);
        EXPECT_THROW(decyzja_pola_zabudowy(rec), kal::KeyError) << key;
    }
}

TEST_F(ledger_change_outline_building_decisions, disclosure_question_of_a_modified_building) {
    const std::optional<Value> d = decyzja_ujawnienia_budynku(building());
    ASSERT_TRUE(d);
    // The raw string uses the delimiter j because one label ends with a parenthesis followed by a
    // quote, which would close a plain raw string too early.
    Value expected = kal::json::parse(R"j({
        "id": "bud_stan:BU.1", "step": "wzde_budynki", "subject": "BU.1", "kind": "choice",
        "question": "",
        "options": [
            {"value": "ujawnic", "label": "Ujawnic budynek w ewidencji (wykaz zmian z przeslanka)"},
            {"value": "nie_ujawniac", "label": "Nie ujawniac - budynek pozostaje poza wykazem zmian"}],
        "recommended": null, "status": "open", "answer": null, "answered_by": null,
        "answered_at": null})j");
    // The question is left empty in the JSON and set here so that it can be joined from the shared
    // constants. The first part is made a std::string because two character pointers cannot be
    // added.
    expected.set("question", Value(std::string("Budynek 061304_5.0012.12_BUD: budynek nie mial "
                                               "identyfikatora w rejestrze - nie byl ujawniony w "
                                               "ewidencji") +
                                   EXPLANATION + CLOSING));
    EXPECT_EQ(*d, expected);

    // A remembered choice is described, or shown as itself without a description.
    const std::optional<Value> remembered = decyzja_ujawnienia_budynku(building(), "nowy");
    // The remembered value "nowy" is replaced by its description from the options module, and the
    // added sentence stands after the explanation and before the closing remark.
    EXPECT_EQ((*remembered)["question"],
              Value(std::string("Budynek 061304_5.0012.12_BUD: budynek nie mial identyfikatora w "
                                "rejestrze - nie byl ujawniony w ewidencji") +
                    EXPLANATION +
                    " Ostatnio w tym powiecie dla budynku nieujawnionego wybrano identyfikator: "
                    "nowy identyfikator nadany w pracy." +
                    CLOSING));
    // "wlasny" has no description, so the value itself ends the sentence. The searched text
    // reaches into the closing remark to prove that nothing else is placed between them.
    const std::optional<Value> own = decyzja_ujawnienia_budynku(building(), "wlasny");
    EXPECT_NE((*own)["question"].as_str().find("wybrano identyfikator: wlasny. Dotyczy"),
              std::string::npos);

    // Without an identifier the building is named by its local id.
    const std::optional<Value> unnamed = decyzja_ujawnienia_budynku(
        building(R"({"id_budynku": "", "przeslanka_nieujawnienia": "oznaczony_nieujawniony"})"));
    EXPECT_EQ((*unnamed)["question"],
              Value(std::string("Budynek BU.1: budynek oznaczony w rysunku jako nieujawniony w "
                                "ewidencji") +
                    EXPLANATION + CLOSING));
}

TEST_F(ledger_change_outline_building_decisions,
       disclosure_only_for_a_modified_building_with_a_premise) {
    // A remembered choice is passed in each case to show that it does not bring up a question by
    // itself. False, an empty string and null all count as having no premise.
    for (const char* changes :
         {R"({"status": "new"})", R"({"status": "deleted"})",
          R"({"przeslanka_nieujawnienia": false})", R"({"przeslanka_nieujawnienia": ""})",
          R"({"przeslanka_nieujawnienia": null})"}) {
        EXPECT_FALSE(decyzja_ujawnienia_budynku(building(changes), "nowy")) << changes;
    }
    // A missing status or premise is treated like an unsuitable one and gives no question, whereas
    // a missing id_budynku is an error, because the record has by then qualified for a question.
    Value rec = building();
    rec.erase("status");
    EXPECT_FALSE(decyzja_ujawnienia_budynku(rec));
    rec = building();
    rec.erase("przeslanka_nieujawnienia");
    EXPECT_FALSE(decyzja_ujawnienia_budynku(rec));
    rec = building();
    rec.erase("id_budynku");
    EXPECT_THROW(decyzja_ujawnienia_budynku(rec), kal::KeyError);
}

/// Tables of another options module, to see which of its members are used.
struct OtherChoices {
    std::vector<std::pair<std::string, std::string>> descriptions = {{"nowy", "inny opis"}};
    // The order is the reverse of the labels below, so a test can tell that the options follow
    // this list and that labels are looked up by value, not by position.
    std::vector<std::string> answers = {"b", "a"};
    std::vector<std::pair<std::string, std::string>> labels = {{"a", "Etykieta A"},
                                                               {"b", "Etykieta B"}};
};

// Fixture that puts a different options api in place of the usual one. Tests call use() before the
// functions under test, and may alter the tables or the api members to provoke failures.
class ledger_change_outline_building_options : public testing::PlannerTest {
protected:
    // The api is registered first and the module is unloaded and loaded afterwards, so that the
    // load takes place with the new registration present. Reversing the steps would load the
    // module against the previous one.
    void use(std::shared_ptr<bsc::Api> api) {
        kal::plugin::Registry::instance().provide<bsc::Api>(bsc::MODULE_NAME, std::move(api));
        unload_for_tests();
        load();
    }
    // The api holds plain pointers into the fixture's tables and does not own them, so it must not
    // be used after the test object is gone. Changes made to the tables later are visible through
    // the same api.
    std::shared_ptr<bsc::Api> other() {
        auto api = std::make_shared<bsc::Api>();
        api->PREFIKS_DECYZJI = "ujawn:";
        api->OPISY_IDENTYFIKATORA = &tables.descriptions;
        api->ODPOWIEDZI = &tables.answers;
        api->OPISY = &tables.labels;
        // The angle brackets mark text that came through this function: the premise
        // "brak_identyfikatora" appears in the question as "<brak_identyfikatora>".
        api->opis_przeslanki = [](const Value& premise) {
            return "<" + kal::py::py_str(premise) + ">";
        };
        // The two results differ so that a test can see whether the caller passed an answer or an
        // empty optional.
        api->opcje_generatora = [](const std::optional<Value>& answer) {
            return answer ? Value::map({{"odpowiedz", *answer}}) : Value("bez odpowiedzi");
        };
        return api;
    }
    OtherChoices tables;
};

TEST_F(ledger_change_outline_building_options, disclosure_follows_the_options_module) {
    use(other());
    const std::optional<Value> d = decyzja_ujawnienia_budynku(building(), "nowy");
    ASSERT_TRUE(d);
    EXPECT_EQ((*d)["id"], Value("ujawn:BU.1"));
    EXPECT_EQ((*d)["options"], kal::json::parse(R"([{"value": "b", "label": "Etykieta B"},
                                                    {"value": "a", "label": "Etykieta A"}])"));
    // The first 51 characters end exactly at the closing bracket, which limits the check to the
    // building name and the premise text from the replaced api.
    EXPECT_EQ((*d)["question"].as_str().substr(0, 51),
              "Budynek 061304_5.0012.12_BUD: <brak_identyfikatora>");
    EXPECT_NE((*d)["question"].as_str().find("wybrano identyfikator: inny opis."),
              std::string::npos);

    // An answer value without a label fails the call.
    tables.answers.push_back("c");
    // The value "c" was added after use(), and the call still sees it because the api points at
    // the list. No reload is needed for the lookup of its label to fail.
    EXPECT_THROW(decyzja_ujawnienia_budynku(building()), kal::KeyError);
}

TEST_F(ledger_change_outline_building_options, options_only_from_an_answered_disclosure) {
    use(other());
    // B2 has an answer but is still open, B3 is answered with null, B4 has no status, and B5 is
    // stored under a prefix that the replaced api does not use. B1 is the complete case.
    Value plan = kal::json::parse(R"({"decisions": {
        "ujawn:B1": {"status": "answered", "answer": "a"},
        "ujawn:B2": {"status": "open", "answer": "a"},
        "ujawn:B3": {"status": "answered", "answer": null},
        "ujawn:B4": {},
        "bud_stan:B5": {"status": "answered", "answer": "a"}}})");
    EXPECT_EQ(opcje_wzde_budynku(plan, "B1"), Value::map({{"odpowiedz", Value("a")}}));
    EXPECT_TRUE(opcje_wzde_budynku(plan, "B2").is_none());
    // A null answer in an answered decision still reaches the generator, as an empty optional.
    // This differs from B2 and B4, where the result is none and not the generator's value.
    EXPECT_EQ(opcje_wzde_budynku(plan, "B3"), Value("bez odpowiedzi"));
    EXPECT_TRUE(opcje_wzde_budynku(plan, "B4").is_none());
    EXPECT_TRUE(opcje_wzde_budynku(plan, "B5").is_none());
    EXPECT_TRUE(opcje_wzde_budynku(plan, "B9").is_none());
    // An unknown building gives none, but a plan without the "decisions" key is an error.
    EXPECT_THROW(opcje_wzde_budynku(Value::map(), "B1"), kal::KeyError);
}

// The module loads with the two functions unset, since use() passes without an exception;
// ImportError appears only when a call needs the missing member. The second plan holds an answered
// decision because an open one gives none instead of a generator result.
TEST_F(ledger_change_outline_building_options, a_missing_member_fails_the_call) {
    auto api = other();
    api->opis_przeslanki = nullptr;
    api->opcje_generatora = nullptr;
    use(api);
    EXPECT_THROW(decyzja_ujawnienia_budynku(building()), kal::ImportError);
    EXPECT_THROW(opcje_wzde_budynku(kal::json::parse(R"({"decisions": {
                     "ujawn:B1": {"status": "answered", "answer": "a"}}})"),
                                    "B1"),
                 kal::ImportError);
}

// Runs with the options api of the base fixture, without use(), so the decisions carry the
// "bud_stan:" prefix.
TEST_F(ledger_change_outline_building_decisions, generator_options_of_the_standin) {
    const Value plan = kal::json::parse(R"({"decisions": {
        "bud_stan:B1": {"status": "answered", "answer": "ujawnic"},
        "bud_stan:B2": {"status": "open", "answer": "ujawnic"}}})");
    EXPECT_EQ(opcje_wzde_budynku(plan, "B1"),
              kal::json::parse(R"({"ujawnienie": true, "tryb_identyfikatora": "nowy"})"));
    EXPECT_TRUE(opcje_wzde_budynku(plan, "B2").is_none());
}

// Passing Value() gives an entity with no attribute map at all, while Value::map() gives an empty
// one; both forms occur in the tests below.
EntityPtr building_entity(const char* local_id, const char* code, Value attributes) {
    EntityPtr ent =
        testing::entity(code, "modified", testing::square(0, 0, 10), std::move(attributes));
    ent->gml_local_id = local_id;
    return ent;
}

// Building A has two records, 100 and then 101, to show which one counts. The decision "bud_pole:"
// has an empty building id and no matching record, and C has an answer and a record but is used
// with another entity code.
Value answered_plan() {
    return kal::json::parse(R"({
        "decisions": {
            "bud_pole:A": {"status": "answered", "answer": "z_geometrii"},
            "bud_pole:B": {"status": "open", "answer": "z_geometrii"},
            "bud_pole:C": {"status": "answered", "answer": "z_geometrii"},
            "bud_pole:D": {"status": "answered", "answer": "zostaw"},
            "bud_pole:": {"status": "answered", "answer": "z_geometrii"}},
        "analysis": {"budynki": [
            {"local_id": "A", "pow_zabudowy_geometria": "100"},
            {"local_id": "B", "pow_zabudowy_geometria": "200"},
            {"local_id": "C", "pow_zabudowy_geometria": "300"},
            {"local_id": "D", "pow_zabudowy_geometria": "400"},
            {"local_id": "A", "pow_zabudowy_geometria": "101"}]}})");
}

TEST_F(ledger_change_outline_building_decisions,
       answered_areas_go_into_the_main_building_entities) {
    const EntityPtr only_short = building_entity(
        "A", "EGBU", kal::json::parse(R"({"powZabudowy": "90", "kondygnacje": 2})"));
    const EntityPtr decoration = building_entity("A", "EGBU", Value::map());
    decoration->is_decoration = true;
    const EntityPtr label = building_entity("A", "EGBU", Value::map());
    label->entity_type = "TEXT";
    const EntityPtr without = building_entity("A", "EGBU", Value());
    // When both area keys are present, only powierzchnia_zabudowy is written. The short key
    // powZabudowy is updated only when it is the sole one, as in only_short, and an entity with
    // neither receives powierzchnia_zabudowy.
    const EntityPtr both = building_entity(
        "B", "EGBU", kal::json::parse(R"({"powZabudowy": "1", "powierzchnia_zabudowy": "2"})"));
    const EntityPtr other_code = building_entity("C", "EGDE", Value::map());
    const EntityPtr kept = building_entity("D", "EGBU", Value::map());
    const EntityPtr no_id = building_entity("", "EGBU", Value::map());
    const EntityPtr unasked = building_entity("E", "EGBU", Value::map());
    const EntityList entities = {only_short, decoration, label, without, both,
                                 other_code, kept,       no_id, unasked};
    // Kept both to restore the entity after the failing first run and to check at the end that the
    // update did not alter this earlier value.
    const Value before = only_short->gml_attributes;

    // An entity without a local id finds the decision "bud_pole:" but no building.
    EXPECT_THROW(zastosuj_pole_zabudowy(entities, answered_plan()), kal::KeyError);
    // The entity without an id comes after this one in the list, so the area 200 was already
    // written when the exception was thrown. B's decision is open, yet its answer is applied: here
    // the answer counts and the status does not.
    EXPECT_EQ(both->gml_attributes["powierzchnia_zabudowy"], Value("200"));
    EXPECT_TRUE(kept->gml_attributes.empty());

    Value plan = answered_plan();
    // Without this decision the entity with the empty id has nothing to apply and is passed over,
    // so the second run reaches the end of the list.
    plan.find_mutable("decisions")->erase("bud_pole:");
    only_short->gml_attributes = before;
    const std::vector<std::string> changed = zastosuj_pole_zabudowy(entities, plan);
    // One entry is returned per changed entity, in list order, so A appears twice: once for
    // only_short and once for the entity that had no attributes.
    EXPECT_EQ(changed, (std::vector<std::string>{"A", "A", "B"}));
    // The later record of one building wins; the other attributes stay in place.
    EXPECT_EQ(only_short->gml_attributes.keys(),
              (std::vector<std::string>{"powZabudowy", "kondygnacje"}));
    EXPECT_EQ(only_short->gml_attributes,
              kal::json::parse(R"({"powZabudowy": "101", "kondygnacje": 2})"));
    EXPECT_EQ(before, kal::json::parse(R"({"powZabudowy": "90", "kondygnacje": 2})"));
    EXPECT_EQ(without->gml_attributes, kal::json::parse(R"({"powierzchnia_zabudowy": "101"})"));
    EXPECT_EQ(both->gml_attributes,
              kal::json::parse(R"({"powZabudowy": "1", "powierzchnia_zabudowy": "200"})"));
    // These are left alone for different reasons: a decoration, a TEXT entity, another code, the
    // answer "zostaw", an empty id and a building with no decision.
    for (const EntityPtr& untouched : {decoration, label, other_code, kept, no_id, unasked}) {
        EXPECT_TRUE(untouched->gml_attributes.empty()) << untouched->gml_local_id;
    }
}

// The record of D holds 400, so the unchanged 90 shows that "zostaw" prevents the write even
// though a measured area is available.
TEST_F(ledger_change_outline_building_decisions, kept_areas_change_nothing) {
    const EntityPtr ent =
        building_entity("D", "EGBU", kal::json::parse(R"({"powZabudowy": "90"})"));
    EXPECT_TRUE(zastosuj_pole_zabudowy({ent}, answered_plan()).empty());
    EXPECT_EQ(ent->gml_attributes, kal::json::parse(R"({"powZabudowy": "90"})"));
}

TEST_F(ledger_change_outline_building_decisions,
       a_missing_record_stops_after_the_earlier_entities) {
    const EntityPtr first = building_entity("A", "EGBU", Value::map());
    const EntityPtr lost = building_entity("Z", "EGBU", Value::map());
    const EntityPtr last = building_entity("B", "EGBU", Value::map());
    Value plan = answered_plan();
    // Z gets a decision but has no record under "analysis", which makes the lookup fail between
    // two entities that could be updated.
    plan.find_mutable("decisions")
        ->set("bud_pole:Z", kal::json::parse(R"({"status": "answered", "answer": "z_geometrii"})"));
    EXPECT_THROW(zastosuj_pole_zabudowy({first, lost, last}, plan), kal::KeyError);
    // Nothing is rolled back: the first entity keeps its new area and the last one is not reached.
    // A caller that catches the error must expect a partly updated list.
    EXPECT_EQ(first->gml_attributes, kal::json::parse(R"({"powierzchnia_zabudowy": "101"})"));
    EXPECT_TRUE(lost->gml_attributes.empty());
    EXPECT_TRUE(last->gml_attributes.empty());

    // A plan without its records fails before any entity is changed.
    for (const char* broken : {R"({"analysis": {"budynki": []}})", R"({"decisions": {}})",
                               R"({"decisions": {}, "analysis": {}})"}) {
        const EntityPtr ent = building_entity("A", "EGBU", Value::map());
        EXPECT_THROW(zastosuj_pole_zabudowy({ent}, kal::json::parse(broken)), kal::KeyError)
            << broken;
    }
    // Here the decision for A is present and would lead to a write, so the empty attributes
    // afterwards show that the records are read before the first entity is touched.
    Value without_analysis = answered_plan();
    without_analysis.erase("analysis");
    const EntityPtr ent = building_entity("A", "EGBU", Value::map());
    EXPECT_THROW(zastosuj_pole_zabudowy({ent}, without_analysis), kal::KeyError);
    EXPECT_TRUE(ent->gml_attributes.empty());
}

} // namespace
} // namespace kal::operat::ledger_change_outline
