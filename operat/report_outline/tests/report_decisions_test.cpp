// The decisions of the report step and the readers of their answers.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/datetime.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/update_phrasing/update_phrasing.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_outline.hpp"
#include "operat/report_outline/tests/fixture.hpp"

namespace kal::operat::report_outline {
namespace {

using testing::control_point;
using testing::detail_measurement;
using testing::ReportTest;

// The tests build the expected control-point question as reason, ask, candidate part and tail,
// joined with plain +. This piece therefore ends with a space, while the closing tail does not.
const std::string kNoControlReason =
    "W KALVIRON-CAD nie zapisano pomiaru kontrolnego na szczegole I grupy. ";
// Expected when control measurements are saved but none can be used, for example a record that
// holds nothing but pikieta_x.
const std::string kUnusableReason =
    "Zapisany w KALVIRON-CAD pomiar kontrolny nie ma wysokosci pikiety albo obiektu z bazy, a "
    "szczegol I grupy musi miec X, Y i H. ";
const std::string kAskPoint =
    "Na jakim punkcie osnowy (X, Y, H, blizej niz 7 km) wykonano pomiar kontrolny? ";
// Stands in the question where the list of candidates would be. Once candidates exist, the
// sentence "Punkty z listy osnowy: ..." takes this place.
const std::string kNoCandidates =
    "Na liscie osnowy nie ma punktu z wysokoscia blizej niz 7 km - podaj numer. ";
const std::string kGeneralTail =
    "Mozesz podac numer spoza listy. Odpowiedz 'ogolne' - zdanie ogolne bez numeru punktu "
    "(szczegol I grupy do 7 km, dx, dy <= 0,12 m, dh <= 0,09 m), tylko gdy kierownik potwierdzi, "
    "ze kontrola byla i miescila sie w normie.";
// Closes the description question in both of its forms, with a proposal and without one, so both
// tests append the same constant to different openings.
const std::string kOpisTail =
    "Program dopisze sam w punkcie 7: \"Pomiar wykonano w dniu ...\", technologie pomiaru (RTN), "
    "zdanie o pomiarze kontrolnym, liste wykazow zmian oraz - gdy w operacie nie ma mapy "
    "porownania - zdanie o par. 8 ust. 2. Nie powtarzaj tych zdan w opisie.";
// Expected as the last option of the control-point question, and as its sole option when there are
// no candidates. Its value "ogolne" is one of the answers that czy_zdanie_ogolne accepts.
const Value kGeneralOption = Value::map(
    {{"value", Value("ogolne")},
     {"label", Value("Zdanie ogolne bez numeru punktu (praktyka powiatu krakowskiego)")}});

// Reduces the decisions to their ids in list order, so one comparison checks which questions are
// asked, that no extra one appears, and their sequence.
std::vector<std::string> ids(const Value& decisions) {
    std::vector<std::string> out;
    for (const Value& decision : decisions) {
        out.push_back(decision["id"].as_str());
    }
    return out;
}

// Returns a copy rather than a reference, because callers pass the temporary list that
// decyzje_sprawozdania returns and go on using the result after that list is gone.
Value by_id(const Value& decisions, const std::string& id) {
    for (const Value& decision : decisions) {
        if (decision["id"] == Value(id)) {
            return decision;
        }
    }
    // A missing question stops the test here with its id, instead of letting later comparisons run
    // on a decision that was not found.
    throw kal::KeyError(id);
}

// With nothing known, the two conditional questions, spr_pomiary_pg and spr_mdcp_granice, stay out
// and four remain. The date and control-point questions appear because their data is absent.
TEST_F(ReportTest,
       an_empty_context_asks_the_date_the_control_point_the_others_and_the_description) {
    const Value decisions = decyzje_sprawozdania(Value::map());
    EXPECT_EQ(ids(decisions), (std::vector<std::string>{"spr_data_pomiaru", "spr_osnowa",
                                                        "spr_inne_osoby", "spr_opis_prac"}));
    for (const Value& decision : decisions) {
        EXPECT_EQ(decision["step"], Value("sprawozdanie"));
        EXPECT_EQ(decision["subject"], Value("sprawozdanie"));
        EXPECT_EQ(decision["status"], Value("open"));
    }
    // The references below point into the named list above, so that list has to outlive them.
    const Value& date = decisions[0];
    EXPECT_EQ(date["kind"], Value("date"));
    EXPECT_EQ(date["question"],
              Value("Projekt nie ma zapisanej daty pomiaru. Kiedy wykonano pomiar (dd.mm.rrrr)?"));
    EXPECT_EQ(date["options"], Value::list());

    const Value& osnowa = decisions[1];
    EXPECT_EQ(osnowa["kind"], Value("text"));
    EXPECT_EQ(osnowa["question"],
              Value(kNoControlReason + kAskPoint + kNoCandidates + kGeneralTail));
    EXPECT_EQ(osnowa["options"], Value::list({kGeneralOption}));
    // The recommendation comes from the candidates, so without any candidate it is null rather
    // than the general sentence.
    EXPECT_EQ(osnowa["recommended"], Value());

    const Value& inne = decisions[2];
    EXPECT_EQ(inne["kind"], Value("text"));
    // This question has a default: "brak" is recommended, and the question text explains it as the
    // answer for nobody else.
    EXPECT_EQ(inne["recommended"], Value("brak"));
    EXPECT_EQ(inne["question"],
              Value("Kto poza kierownikiem bral udzial w pracy (imiona i nazwiska, po przecinku)? "
                    "Odpowiedz 'brak', jesli nikt."));

    const Value& opis = decisions[3];
    EXPECT_EQ(opis["kind"], Value("text"));
    EXPECT_EQ(opis["question"], Value("Opis wykonanych czynnosci w punkcie 7 sprawozdania. Podaj "
                                      "tekst albo 'brak'. " +
                                      kOpisTail));
    // With no opis_propozycja in the context there is nothing to recommend, so the field is null,
    // while the options are an empty list and not null.
    EXPECT_EQ(opis["recommended"], Value());
    EXPECT_EQ(opis["options"], Value::list());
}

// Each entry of this context switches one question off: the date removes spr_data_pomiaru, the
// usable measurement removes spr_osnowa, and a false mdcp keeps spr_mdcp_granice out.
TEST_F(ReportTest, a_survey_date_and_one_usable_measurement_leave_the_two_questions_always_asked) {
    const Value ctx = Value::map({
        {"data_pomiaru", Value(kal::Date(2024, 3, 5))},
        // One unusable record beside the usable one changes nothing.
        {"pomiary_kontrolne", Value::list({Value::map(), detail_measurement("12")})},
        {"mdcp", Value(false)},
        {"kandydaci_osnowy", Value::list({control_point(Value("501"), 0, 0, Value(1.0))})},
    });
    // The context also offers a control point candidate, yet spr_osnowa stays away: candidates
    // only feed the question and do not cause it to be asked.
    EXPECT_EQ(ids(decyzje_sprawozdania(ctx)),
              (std::vector<std::string>{"spr_inne_osoby", "spr_opis_prac"}));
}

// The context gives neither a survey date nor a control measurement, which brings the first two
// questions. The unmarked state, the true mdcp and the two unconditional questions bring the other
// four.
TEST_F(ReportTest, with_every_condition_met_the_six_decisions_come_in_order) {
    const Value ctx = Value::map({
        {"pomiary_kontrolne_pg_stan",
         Value::map({{"brak_oznaczen", Value(true)}, {"wszystkie", Value(4)}})},
        {"mdcp", Value(true)},
        {"opis_propozycja", Value("Wznowiono znaki graniczne.")},
    });
    const Value decisions = decyzje_sprawozdania(ctx);
    EXPECT_EQ(ids(decisions),
              (std::vector<std::string>{"spr_data_pomiaru", "spr_osnowa", "spr_pomiary_pg",
                                        "spr_mdcp_granice", "spr_inne_osoby", "spr_opis_prac"}));
    const Value& pg = decisions[2];
    EXPECT_EQ(pg["kind"], Value("text"));
    // The figure 4 in the sentence is the "wszystkie" count from the state map, not the length of
    // a list: this context holds no measurement records at all.
    EXPECT_EQ(pg["question"],
              Value("W KALVIRON-CAD zapisano 4 pomiar(y) kontrolne punktow granicznych, ale zaden "
                    "nie jest oznaczony 'W operacie'. Ktore pokazac w sprawozdaniu? Oznacz je w "
                    "oknie pomiarow kontrolnych CAD i przebuduj plan albo odpowiedz: 'wszystkie', "
                    "'brak' albo numery pikiet po przecinku."));
    // Both option values are words that pomiary_pg_z_odpowiedzi understands, so a chosen option
    // can be handed to it as it stands. Pikieta numbers are the third kind of answer and have no
    // option of their own.
    EXPECT_EQ(pg["options"],
              Value::list({Value::map({{"value", Value("wszystkie")},
                                       {"label", Value("Wszystkie zapisane pomiary PG")}}),
                           Value::map({{"value", Value("brak")},
                                       {"label", Value("Bez pomiarow PG w sprawozdaniu")}})}));
    EXPECT_EQ(pg["recommended"], Value());
    const Value& mdcp = decisions[3];
    EXPECT_EQ(mdcp["kind"], Value("choice"));
    EXPECT_EQ(mdcp["question"],
              Value("Mapa do celow projektowych: czy punkty graniczne dzialki przedmiotowej "
                    "spelniaja standardy dokladnosciowe (porownanie zasobu z pomiarem kontrolnym: "
                    "do 0,10-0,15 m zgodnosc, do 0,20 m decyduje kierownik)? 'tak' dopisze w pkt 8 "
                    "zdanie o projektowaniu w odleglosci mniejszej niz 4,0 m od granic (par. 31 "
                    "ust. 1 standardow)."));
    EXPECT_EQ(
        mdcp["options"],
        Value::list(
            {Value::map({{"value", Value("tak")}, {"label", Value("Tak - dopisz zdanie w pkt 8")}}),
             Value::map({{"value", Value("nie")}, {"label", Value("Nie - bez zdania")}})}));
    // A set proposal stands in the question between quotation marks and is recommended.
    const Value& opis = decisions[5];
    // The proposal is quoted unchanged with its own full stop, and the sentence around it adds
    // another after the closing quotation mark, hence the sequence of stop, quote, stop.
    EXPECT_EQ(opis["question"],
              Value("Opis wykonanych czynnosci w punkcie 7 sprawozdania. Propozycja: \"Wznowiono "
                    "znaki graniczne.\". Odpowiedz 'zalecane', zeby ja przyjac, albo podaj wlasny "
                    "tekst. " +
                    kOpisTail));
    // The recommended value is the bare proposal without the quotation marks, since this is the
    // text that an accepted recommendation stands for.
    EXPECT_EQ(opis["recommended"], Value("Wznowiono znaki graniczne."));
}

// Only the opening reason differs between the cases; the rest of the question must stay the same.
// The order tested is unusable measurements first, then saved but unmarked ones, then the plain
// statement that none was saved.
TEST_F(ReportTest, the_control_point_question_opens_with_the_first_reason_that_applies) {
    // The count 3 is expected in the middle of the "saved but none marked" sentence, which shows
    // that the number is taken from this state.
    const Value unmarked = Value::map({{"brak_oznaczen", Value(true)}, {"wszystkie", Value(3)}});
    struct ReasonCase {
        const char* note;
        Value ctx;
        std::string reason;
    };
    // The first case carries both an unusable record and the unmarked state, so it fails if the
    // order of the checks is swapped. The last case has a count of 3 but brak_oznaczen false, so
    // the count alone must not trigger the marking sentence.
    const std::vector<ReasonCase> cases = {
        {"unusable measurements win over the marking state",
         Value::map({{"pomiary_kontrolne", Value::list({Value::map({{"pikieta_x", Value(1)}})})},
                     {"pomiary_kontrolne_stan", unmarked}}),
         kUnusableReason},
        {"saved but none marked", Value::map({{"pomiary_kontrolne_stan", unmarked}}),
         "W KALVIRON-CAD zapisano 3 pomiar(y) kontrolne szczegolow, ale zaden nie jest oznaczony "
         "'W operacie' (okno pomiarow kontrolnych CAD). Oznacz pomiar i przebuduj plan albo "
         "odpowiedz tutaj. "},
        {"a marking state with nothing to say",
         Value::map({{"pomiary_kontrolne_stan",
                      Value::map({{"brak_oznaczen", Value(false)}, {"wszystkie", Value(3)}})}}),
         kNoControlReason},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.note);
        const Value osnowa = by_id(decyzje_sprawozdania(c.ctx), "spr_osnowa");
        EXPECT_EQ(osnowa["question"], Value(c.reason + kAskPoint + kNoCandidates + kGeneralTail));
    }
}

TEST_F(ReportTest,
       candidates_become_options_before_the_general_sentence_and_the_first_is_recommended) {
    Value first = control_point(Value(501), 0, 0, Value(215.5));
    first.set("odleglosc_km", Value(2.34));
    // The height 215.505 is expected as 215.50: the stored binary value lies just below the
    // written one, so correct rounding to two places goes down. Rounding the decimal text half up
    // would give 215.51.
    Value second = control_point(Value("P-7"), 0, 0, Value(215.505));
    // Written correctly rounded from the binary value: 2.35 is 2.35000000000000008...
    second.set("odleglosc_km", Value(2.35));
    const Value ctx = Value::map({{"kandydaci_osnowy", Value::list({first, second})}});
    const Value osnowa = by_id(decyzje_sprawozdania(ctx), "spr_osnowa");
    // The whole list is compared, so the test fixes the order of the candidates, their label
    // format of one decimal for kilometres and two for the height, and the place of the general
    // option at the end.
    EXPECT_EQ(
        osnowa["options"],
        Value::list(
            {Value::map({{"value", Value(501)}, {"label", Value("501 (2.3 km, H=215.50)")}}),
             Value::map({{"value", Value("P-7")}, {"label", Value("P-7 (2.4 km, H=215.50)")}}),
             kGeneralOption}));
    // A numeric number stays a number.
    EXPECT_TRUE(osnowa["options"][0]["value"].is_int());
    // The recommendation is the value of the first option with its type kept: the number 501, not
    // the text "501".
    EXPECT_EQ(osnowa["recommended"], Value(501));
    // The question repeats the option labels, joined by a comma and a space and closed with a full
    // stop and a space, in place of the sentence about missing candidates.
    EXPECT_EQ(osnowa["question"],
              Value(kNoControlReason + kAskPoint +
                    "Punkty z listy osnowy: 501 (2.3 km, H=215.50), P-7 (2.4 km, H=215.50). " +
                    kGeneralTail));
}

// Bad candidate data stops the whole call instead of dropping the candidate. A missing key and a
// value of the wrong kind give different exception types.
TEST_F(ReportTest, a_candidate_without_a_number_distance_or_height_fails_the_call) {
    // Built by hand without any height key, unlike the next record, where the height is present
    // but null. The first gives KeyError, the second TypeError.
    Value no_h = Value::map({{"nr", Value("1")}, {"odleglosc_km", Value(1.0)}});
    Value null_h = control_point(Value("1"), 0, 0, Value());
    null_h.set("odleglosc_km", Value(1.0));
    // The distance is the text "1.0". It looks like a number but must be refused, so the code
    // under test may not parse texts here.
    Value text_km = control_point(Value("1"), 0, 0, Value(1.0));
    text_km.set("odleglosc_km", Value("1.0"));
    auto ctx = [](const Value& candidate) {
        return Value::map({{"kandydaci_osnowy", Value::list({candidate})}});
    };
    EXPECT_THROW(decyzje_sprawozdania(ctx(no_h)), kal::KeyError);
    EXPECT_THROW(decyzje_sprawozdania(ctx(null_h)), kal::TypeError);
    EXPECT_THROW(decyzje_sprawozdania(ctx(text_km)), kal::TypeError);
}

// The state still says that nothing is marked, but a non-empty list of marked measurements
// outweighs it. The control-point question stays, so a boundary measurement does not count as the
// control measurement on a detail.
TEST_F(ReportTest, marked_boundary_measurements_leave_out_their_question) {
    const Value ctx = Value::map({
        {"pomiary_kontrolne_pg_stan", Value::map({{"brak_oznaczen", Value(true)}})},
        {"pomiary_kontrolne_pg", Value::list({Value::map({{"pikieta_nr", Value("5")}})})},
    });
    EXPECT_EQ(ids(decyzje_sprawozdania(ctx)),
              (std::vector<std::string>{"spr_data_pomiaru", "spr_osnowa", "spr_inne_osoby",
                                        "spr_opis_prac"}));
}

// Gives one row per code and keeps repeated codes, which the duplicate case below needs. The area
// is the same in all rows, so the codes alone tell them apart.
Value ku(std::initializer_list<const char*> codes) {
    Value rows = Value::list();
    for (const char* code : codes) {
        rows.push_back(Value::map({{"ofu", Value(code)}, {"powierzchnia_ha", Value(0.1)}}));
    }
    return rows;
}

// A list that is not named is absent from the record, not empty. A case that needs a present but
// empty list passes Value::list() itself.
Value parcel(const char* wzde, std::initializer_list<std::pair<std::string, Value>> lists) {
    Value rec = Value::map({{"wzde", Value(wzde)}});
    for (const auto& [key, rows] : lists) {
        rec.set(key, rows);
    }
    return rec;
}

Value analysis(std::initializer_list<Value> parcels) {
    return Value::map({{"dzialki", Value::list(parcels)}});
}

// Expected only when "dr" is the single new code. The text brings its own full stop, so the
// sentence that ends with it must not add another.
const std::string kDrBasis =
    "zgodnie z załącznikiem nr 1 lp. 19 do Rozporządzenia w sprawie ewidencji gruntów i budynków "
    "z dnia 27 lipca 2021 r.";

TEST_F(ReportTest, the_proposed_description_names_the_newly_separated_land_uses) {
    // A null rejestr stands for no register change. In the last two cases a map with a truthy
    // entry calls for an update sentence as well.
    struct OpisCase {
        const char* note;
        Value analiza;
        Value rejestr;
        std::string opis;
    };
    // New codes are the new list minus the old list of the same parcel. Old {B} and new {B, dr,
    // Ls, dr} leave dr and Ls: first appearance sets the order, the repeat goes, the noun turns
    // plural and the legal basis is dropped. Old codes come from ku_rejestr_stare, or from
    // ku_geom_stare when that is empty, so old {B} with geometry {R} still makes R new. New codes
    // are looked up in ku_rejestr_nowe, then ku_roznicowo, then ku_geom_nowe.
    const std::vector<OpisCase> cases = {
        {"one new code with a legal basis",
         analysis({parcel("proponowane", {{"ku_rejestr_stare", ku({"B"})},
                                          {"ku_rejestr_nowe", ku({"B", "dr"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek dr " + kDrBasis},
        {"one new code without one",
         analysis({parcel("proponowane",
                          {{"ku_rejestr_stare", ku({"B"})}, {"ku_rejestr_nowe", ku({"Ls"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek Ls."},
        {"several new codes, no legal basis",
         analysis({parcel("proponowane", {{"ku_rejestr_stare", ku({"B"})},
                                          {"ku_rejestr_nowe", ku({"B", "dr", "Ls", "dr"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytki dr, Ls."},
        {"a parcel without substantive changes contributes nothing",
         analysis({parcel("brak_zmian_merytorycznych", {{"ku_rejestr_nowe", ku({"dr"})}})}),
         Value(), ""},
        {"nothing at all", Value::map(), Value(), ""},
        {"old codes from the register alone when it is set",
         analysis({parcel("proponowane", {{"ku_rejestr_stare", ku({"B"})},
                                          {"ku_geom_stare", ku({"R"})},
                                          {"ku_rejestr_nowe", ku({"R"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek R."},
        {"old codes from the geometry when the register has none",
         analysis({parcel("proponowane", {{"ku_rejestr_stare", Value::list()},
                                          {"ku_geom_stare", ku({"R"})},
                                          {"ku_rejestr_nowe", ku({"R", "N"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek N."},
        {"new codes from the settlement before the geometry",
         analysis(
             {parcel("proponowane", {{"ku_roznicowo", ku({"N"})}, {"ku_geom_nowe", ku({"Ls"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek N."},
        {"new codes from the register before the settlement",
         analysis({parcel("proponowane",
                          {{"ku_rejestr_nowe", ku({"W"})}, {"ku_roznicowo", ku({"N"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek W."},
        // A code is new on a parcel even when another parcel had it before.
        {"new on the second parcel only",
         analysis({parcel("proponowane",
                          {{"ku_rejestr_stare", ku({"B"})}, {"ku_rejestr_nowe", ku({"B"})}}),
                   parcel("proponowane",
                          {{"ku_rejestr_stare", ku({"R"})}, {"ku_rejestr_nowe", ku({"B"})}})}),
         Value(), "Na działkach przedmiotowych wydzielono użytek B."},
        {"the update sentence comes first",
         analysis({parcel("proponowane", {{"ku_rejestr_nowe", ku({"Ls"})}})}),
         Value::map({{"dzialki", Value(true)}}),
         "Zaktualizowano dane ewidencji gruntów i budynków w zakresie działek ewidencyjnych.\n"
         "Na działkach przedmiotowych wydzielono użytek Ls."},
        {"an update sentence alone", Value::map(), Value::map({{"budynki", Value(1)}}),
         "Zaktualizowano dane ewidencji gruntów i budynków w zakresie budynków."},
    };
    for (const OpisCase& c : cases) {
        SCOPED_TRACE(c.note);
        // The full text is compared, including the line break between the two sentences and the
        // absence of one at the end.
        EXPECT_EQ(proponuj_opis(c.analiza, c.rejestr), c.opis);
    }
}

TEST_F(ReportTest, the_update_phrasing_is_loaded_only_for_a_register_change) {
    // The module has to be gone before the calls. If it were still registered, the second call
    // could find it and the expected ImportError would not come.
    kal::plugin::Registry::instance().remove(kal::host::update_phrasing::MODULE_NAME);
    // Empty maps give an empty text without touching the missing module, so callers with no
    // register change do not depend on it.
    EXPECT_EQ(proponuj_opis(Value::map(), Value::map()), "");
    try {
        proponuj_opis(Value::map(), Value::map({{"dzialki", Value(true)}}));
        // Reached only when no exception was thrown, so a silent success counts as a failure.
        ADD_FAILURE() << "proposed";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'operat.update_phrasing'");
    }
}

TEST_F(ReportTest, a_land_use_without_a_code_or_codes_that_are_no_texts_fail_the_proposal) {
    // The row has "ozu" but no "ofu", the key that holds the land-use code, so the lookup fails
    // instead of skipping the row.
    const Value no_code = analysis({parcel(
        "proponowane", {{"ku_rejestr_nowe", Value::list({Value::map({{"ozu", Value("R")}})})}})});
    EXPECT_THROW(proponuj_opis(no_code), kal::KeyError);
    // The first code is a valid text and the second is the number 5, so the error must point at
    // the second one.
    const Value numbers = analysis({parcel(
        "proponowane", {{"ku_rejestr_nowe", Value::list({Value::map({{"ofu", Value("B")}}),
                                                         Value::map({{"ofu", Value(5)}})})}})});
    try {
        proponuj_opis(numbers);
        ADD_FAILURE() << "proposed";
    } catch (const kal::TypeError& error) {
        // Positions in this message count from zero: "Pozycja 1" is the second entry. The message
        // also names the kind and value of what was found.
        EXPECT_STREQ(error.what(), "Pozycja 1 listy kodów nie jest tekstem (jest: liczba 5)");
    }
}

// Marked measurements decide first. The answer matters only when none is marked, and it selects
// from the full saved list.
TEST(report_decisions, boundary_measurements_follow_the_marks_then_the_answer) {
    const Value a = Value::map({{"pikieta_nr", Value("7")}});
    const Value b = Value::map({{"pikieta_nr", Value(" 12 ")}});
    const Value c = Value::map({{"pikieta_nr", Value("07")}});
    const Value no_nr = Value::map({{"gml_kod", Value("EGPG")}});
    // The list mixes in a plain text and a record without a number. "wszystkie" drops the text,
    // because it is not a map, but keeps the record without a number.
    const Value saved = Value::list({a, Value("nie rekord"), b, c, no_nr});
    const Value unmarked = Value::map({{"pomiary_kontrolne_pg_wszystkie", saved}});
    // The mark must go into a separate value: if it reached unmarked too, the cases that rely on
    // the answer would all return c.
    Value marked = unmarked;
    marked.set("pomiary_kontrolne_pg", Value::list({c}));
    struct PgCase {
        const char* note;
        Value ctx;
        Value answer;
        Value chosen;
    };
    // The answer " 12 ; 7," is cut at the semicolon and the comma and trimmed to "12" and "7".
    // They match b, whose stored " 12 " is trimmed too, and a; the result follows the saved order
    // a, b and not the order typed. Numbers are compared as text, so 7 finds a but not the record
    // "07". The answer "7 12" stays one piece and matches nothing.
    const std::vector<PgCase> cases = {
        {"marked win over any answer", marked, Value("wszystkie"), Value::list({c})},
        {"marked with no answer", marked, Value(), Value::list({c})},
        {"all saved records that are maps", unmarked, Value("  Wszystkie "),
         Value::list({a, b, c, no_nr})},
        {"none", unmarked, Value("BRAK"), Value::list()},
        {"numbers by comma and semicolon in the saved order", unmarked, Value(" 12 ; 7,"),
         Value::list({a, b})},
        {"exact text: 07 is not 7", unmarked, Value("07"), Value::list({c})},
        {"numbers separated by blanks form one piece", unmarked, Value("7 12"), Value::list()},
        {"no answer", unmarked, Value(), Value::list()},
        {"an empty answer", unmarked, Value(""), Value::list()},
        {"blanks only", unmarked, Value("   "), Value::list()},
        {"a number answer", unmarked, Value(7), Value::list({a})},
        {"nothing saved", Value::map(), Value("wszystkie"), Value::list()},
    };
    for (const PgCase& pg : cases) {
        SCOPED_TRACE(pg.note);
        EXPECT_EQ(pomiary_pg_z_odpowiedzi(pg.ctx, pg.answer), pg.chosen);
    }
}

TEST(report_decisions, the_general_sentence_is_asked_by_its_word_in_any_spelling) {
    struct GeneralCase {
        Value answer;
        bool general;
    };
    // Letter case, the accent on Ó, outer blanks and the kind of gap between the words do not
    // matter: an underscore or a run of blanks counts as one space. The rest must match as a
    // whole, so "ogolne." with a full stop and "zdanieogolne" without a gap are refused.
    const std::vector<GeneralCase> cases = {
        {Value("ogolne"), true},
        {Value("  OGOLNE "), true},
        {Value("Zdanie_Ogólne"), true},
        {Value("zdanie \t  ogolne"), true},
        {Value("ZDANIE ÓGOLNE"), true},
        {Value("ogolne."), false},
        {Value("zdanieogolne"), false},
        {Value("501"), false},
        {Value(501), false},
        {Value(), false},
        {Value(""), false},
    };
    for (const GeneralCase& c : cases) {
        // The printed form of the value names the case, because it tells the number 501 from the
        // text '501' and null from an empty text.
        SCOPED_TRACE(kal::py::py_repr(c.answer));
        EXPECT_EQ(czy_zdanie_ogolne(c.answer), c.general);
    }
}

TEST(report_decisions, a_stored_survey_date_is_written_day_month_year) {
    struct DateCase {
        Value value;
        std::string text;
    };
    // Real dates are padded to two digits, as 5 March becomes 05.03.2024, and a time of day is
    // dropped. Texts pass through unchanged, even "2024-03-05", since they are not parsed; null
    // gives an empty text.
    const std::vector<DateCase> cases = {
        {Value(kal::Date(2024, 3, 5)), "05.03.2024"},
        {Value(kal::DateTime(2024, 11, 25, 14, 30)), "25.11.2024"},
        {Value("2024-03-05"), "2024-03-05"},
        {Value(20240305), "20240305"},
        {Value(), ""},
        {Value(""), ""},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(detail::fmt_date(c.value), c.text);
    }
}

} // namespace
} // namespace kal::operat::report_outline
