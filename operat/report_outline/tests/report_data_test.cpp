// The report data and the remarks of the answered report step.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/datetime.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/report_outline/report_outline.hpp"
#include "operat/report_outline/tests/fixture.hpp"

namespace kal::operat::report_outline {
namespace {

using testing::answered;
using testing::control_point;
using testing::detail_measurement;
using testing::open_decision;
using testing::ReportTest;

// Checks how a context and a plan of decisions become the report data (dane_sprawozdania) and the
// remarks for the user (uwagi_sprawozdania). The context carries stored facts such as
// measurements, files and candidate points; the plan maps decision ids to a status and an answer.
// Building the data stops with a ValueError at an open decision it has to read, while a missing
// decision falls back to a default. Control point heights and distances may also come from
// WSP.txt, which the fixture puts in a fresh folder for each test. The last test runs the chain
// from the questions asked to the finished data.
const char* const kNoFilesRemark =
    "Brak wyeksportowanego GML w planie - lista plikow w punkcie 8 bedzie pusta.";

/// Every report decision answered, "spr_osnowa" left as given.
Value answered_plan(const Value& osnowa) {
    // Tests take this complete plan and reopen single decisions, so an error can only come from
    // the ones they changed. The confirmation of the date, spr_data_pomiaru_potwierdz, is left out
    // because the data can be built without it.
    return Value::map({{"spr_data_pomiaru", answered(Value("05.03.2024"))},
                       {"spr_osnowa", osnowa},
                       {"spr_pomiary_pg", answered(Value("brak"))},
                       {"spr_mdcp_granice", answered(Value("nie"))},
                       {"spr_inne_osoby", answered(Value("brak"))},
                       {"spr_opis_prac", answered(Value("Pomiar uzupelniajacy."))}});
}

TEST_F(ReportTest, an_empty_context_without_decisions_gives_the_defaults_and_a_control_point_case) {
    const Value data = dane_sprawozdania(Value::map(), Value::map());
    // The order of the fields is part of the result, so it is compared separately from the values.
    const std::vector<std::string> keys = {
        "data_pomiaru",         "inne_osoby",          "opis_prac",
        "pomin_liste_wykazow",  "pliki_bazy",          "data_rozpoczecia",
        "pomiary_kontrolne_pg", "mdcp_granice_zgodne", "liczba_przedmiotowych",
        "typ_pomiaru",          "nr_punktu_osnowy",    "nr_punktu_kontrolnego",
        "rodzaj_szczegolu",     "pomiary_kontrolne",   "h_punktu_osnowy"};
    EXPECT_EQ(data.keys(), keys);
    EXPECT_EQ(data, Value::map({{"data_pomiaru", Value("")},
                                {"inne_osoby", Value("")},
                                {"opis_prac", Value("")},
                                {"pomin_liste_wykazow", Value(false)},
                                {"pliki_bazy", Value::list()},
                                {"data_rozpoczecia", Value("")},
                                {"pomiary_kontrolne_pg", Value::list()},
                                {"mdcp_granice_zgodne", Value(false)},
                                {"liczba_przedmiotowych", Value(1)},
                                {"typ_pomiaru", Value("osnowa")},
                                {"nr_punktu_osnowy", Value("")},
                                {"nr_punktu_kontrolnego", Value("")},
                                {"rodzaj_szczegolu", Value("")},
                                {"pomiary_kontrolne", Value::list()},
                                {"h_punktu_osnowy", Value()}}));
    // The types are checked besides the values, so that a flag stays a bool and the count stays an
    // integer.
    EXPECT_TRUE(data["mdcp_granice_zgodne"].is_bool());
    EXPECT_TRUE(data["liczba_przedmiotowych"].is_int());
    // With no decision on the control point there is nothing to say about it, so the remark on the
    // empty file list stands alone.
    EXPECT_EQ(uwagi_sprawozdania(Value::map(), Value::map()), Value::list({Value(kNoFilesRemark)}));
}

// An accepted detail measurement settles the control measurement by itself: spr_osnowa is open in
// this plan, yet nothing throws because it is not read. The kind is put together from the code and
// the description, here BUBD and naroznik budynku, and the h_punktu_osnowy key is left out
// altogether.
TEST_F(ReportTest, an_accepted_detail_measurement_needs_no_control_point_answer) {
    const Value ctx = Value::map({{"pomiary_kontrolne", Value::list({detail_measurement("12")})},
                                  {"pliki_bazy", Value::list({Value("EGIB.gml")})}});
    const Value data = dane_sprawozdania(ctx, answered_plan(open_decision()));
    EXPECT_EQ(data["typ_pomiaru"], Value("szczegol"));
    EXPECT_EQ(data["nr_punktu_kontrolnego"], Value("12"));
    EXPECT_EQ(data["rodzaj_szczegolu"], Value("BUBD (naroznik budynku)"));
    EXPECT_EQ(data["pomiary_kontrolne"], Value::list({detail_measurement("12")}));
    EXPECT_FALSE(data.contains("h_punktu_osnowy"));
    EXPECT_EQ(data["pliki_bazy"], Value::list({Value("EGIB.gml")}));
    // Without an accepted measurement the same plan stops on the open question.
    Value unusable = detail_measurement("12");
    // One missing height is enough to reject the measurement. The control point case then applies,
    // spr_osnowa has to be read, and its open status stops the build.
    unusable.set("gml_h", Value());
    try {
        dane_sprawozdania(Value::map({{"pomiary_kontrolne", Value::list({unusable})}}),
                          answered_plan(open_decision()));
        ADD_FAILURE() << "built";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Otwarta decyzja spr_osnowa");
    }
}

TEST_F(ReportTest, the_first_open_decision_read_is_the_one_named) {
    struct OpenCase {
        std::vector<std::string> open;
        std::string named;
    };
    // Each row opens one or two decisions, listed mostly in the reverse of their reading order, so
    // the name in the error shows which was read first. Together the rows fix that the date
    // confirmation comes before the date, the date before spr_osnowa, spr_pomiary_pg before
    // spr_mdcp_granice, that one before spr_osnowa, and the participants before the description.
    const std::vector<OpenCase> cases = {
        {{"spr_opis_prac", "spr_inne_osoby"}, "spr_inne_osoby"},
        {{"spr_mdcp_granice", "spr_pomiary_pg"}, "spr_pomiary_pg"},
        {{"spr_mdcp_granice", "spr_osnowa"}, "spr_mdcp_granice"},
        {{"spr_osnowa", "spr_data_pomiaru"}, "spr_data_pomiaru"},
        {{"spr_opis_prac"}, "spr_opis_prac"},
        {{"spr_data_pomiaru_potwierdz", "spr_data_pomiaru"}, "spr_data_pomiaru_potwierdz"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.named);
        Value plan = answered_plan(answered(Value("501")));
        for (const std::string& id : c.open) {
            plan.set(id, open_decision());
        }
        // The copy is compared after the throw, because a refused build must leave the caller's
        // plan as it was.
        const Value before = plan;
        try {
            dane_sprawozdania(Value::map(), plan);
            ADD_FAILURE() << "built";
        } catch (const kal::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), "Otwarta decyzja " + c.named);
        }
        EXPECT_EQ(plan, before);
    }
}

// Sources are tried in order and the first one that is not empty wins. A confirmed date hides an
// open spr_data_pomiaru, whereas an empty confirmation passes on to the answer.
TEST_F(ReportTest, the_survey_date_is_the_confirmed_then_the_answered_then_the_stored_one) {
    struct DateCase {
        const char* note;
        Value ctx;
        Value plan;
        std::string date;
    };
    const Value stored = Value::map({{"data_pomiaru", Value(kal::Date(2024, 3, 5))}});
    // Only a stored date value is written as dd.mm.yyyy. A stored text is handed over unchanged,
    // so 2024-03-05 keeps its hyphens.
    const std::vector<DateCase> cases = {
        {"confirmed, the answer still open", stored,
         Value::map({{"spr_data_pomiaru_potwierdz", answered(Value("01.02.2024"))},
                     {"spr_data_pomiaru", open_decision()}}),
         "01.02.2024"},
        {"answered", stored,
         Value::map({{"spr_data_pomiaru_potwierdz", answered(Value(""))},
                     {"spr_data_pomiaru", answered(Value("07.08.2023"))}}),
         "07.08.2023"},
        {"the stored date", stored, Value::map(), "05.03.2024"},
        {"a stored text as it is", Value::map({{"data_pomiaru", Value("2024-03-05")}}),
         Value::map(), "2024-03-05"},
    };
    for (const DateCase& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dane_sprawozdania(c.ctx, c.plan)["data_pomiaru"], Value(c.date));
    }
}

TEST_F(ReportTest, the_answers_of_the_participants_description_and_map_read_by_their_rules) {
    struct AnswerCase {
        const char* id;
        Value answer;
        const char* field;
        Value value;
    };
    // Participants are split at commas, trimmed, stripped of empty pieces and joined by line
    // breaks; a semicolon does not split. The word brak empties a field in either case of letters,
    // but " brak" with its blank is not that word, so it is treated as a name and only then
    // trimmed. The list of wykazy is skipped when the description contains "wykaz zmian" in any
    // case of letters, which "wykazy zmian" does not. Only a lower-case "tak" confirms the
    // boundaries.
    const std::vector<AnswerCase> cases = {
        {"spr_inne_osoby", Value("Jan Kowalski,, Anna Nowak ,"), "inne_osoby",
         Value("Jan Kowalski\nAnna Nowak")},
        {"spr_inne_osoby", Value("BRAK"), "inne_osoby", Value("")},
        // Compared before any trimming.
        {"spr_inne_osoby", Value(" brak"), "inne_osoby", Value("brak")},
        {"spr_inne_osoby", Value("Jan; Anna"), "inne_osoby", Value("Jan; Anna")},
        {"spr_opis_prac", Value("Brak"), "opis_prac", Value("")},
        {"spr_opis_prac", Value("Brak"), "pomin_liste_wykazow", Value(false)},
        {"spr_opis_prac", Value(" Sporzadzono WYKAZ ZMIAN danych. "), "opis_prac",
         Value(" Sporzadzono WYKAZ ZMIAN danych. ")},
        {"spr_opis_prac", Value(" Sporzadzono WYKAZ ZMIAN danych. "), "pomin_liste_wykazow",
         Value(true)},
        {"spr_opis_prac", Value("Sporzadzono wykazy zmian."), "pomin_liste_wykazow", Value(false)},
        {"spr_mdcp_granice", Value("Tak"), "mdcp_granice_zgodne", Value(false)},
        {"spr_mdcp_granice", Value("tak"), "mdcp_granice_zgodne", Value(true)},
        {"spr_mdcp_granice", Value("nie"), "mdcp_granice_zgodne", Value(false)},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + kal::py::py_repr(c.answer));
        // The plan holds just the decision under test. The others are missing rather than open, so
        // they give defaults and do not stop the build.
        const Value plan = Value::map({{c.id, answered(c.answer)}});
        EXPECT_EQ(dane_sprawozdania(Value::map(), plan)[c.field], c.value);
    }
}

TEST_F(ReportTest, the_subject_parcel_count_is_a_whole_number_and_one_when_empty) {
    struct CountCase {
        Value count;
        Value read;
    };
    // Zero and null both become 1, as the report has at least one subject parcel. A fraction is
    // cut, not rounded, so 2.9 gives 2, and a numeric text may have blanks around it.
    const std::vector<CountCase> cases = {
        {Value(0), Value(1)},   {Value(), Value(1)},    {Value(3), Value(3)},
        {Value(2.9), Value(2)}, {Value("4"), Value(4)}, {Value(" 5 "), Value(5)},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.count));
        const Value ctx = Value::map({{"liczba_przedmiotowych", c.count}});
        EXPECT_EQ(dane_sprawozdania(ctx, Value::map())["liczba_przedmiotowych"], c.read);
    }
    // A text that is no number is an error and does not fall back to 1.
    EXPECT_THROW(
        dane_sprawozdania(Value::map({{"liczba_przedmiotowych", Value("dwie")}}), Value::map()),
        kal::ValueError);
}

TEST_F(ReportTest, equipment_start_date_and_boundary_measurements_come_from_the_context) {
    const Value pg = Value::map({{"pikieta_nr", Value("3")}});
    const Value ctx = Value::map({
        {"sprzet", Value::map({{"odbiornik_gnss", Value("Trimble R12")}})},
        {"data_rozpoczecia", Value("01.03.2024")},
        {"pomiary_kontrolne_pg_wszystkie", Value::list({pg})},
    });
    // The answer "3" is the pikieta_nr of the one stored boundary measurement, and the report
    // receives that measurement whole.
    const Value plan = Value::map({{"spr_pomiary_pg", answered(Value("3"))}});
    const Value data = dane_sprawozdania(ctx, plan);
    EXPECT_EQ(data["sprzet"], Value::map({{"odbiornik_gnss", Value("Trimble R12")}}));
    // Equipment stands after the subject-parcel count.
    EXPECT_EQ(data.keys()[9], "sprzet");
    EXPECT_EQ(data["data_rozpoczecia"], Value("01.03.2024"));
    EXPECT_EQ(data["pomiary_kontrolne_pg"], Value::list({pg}));
    // An empty equipment map counts as none: the key is left out, not stored empty.
    EXPECT_FALSE(
        dane_sprawozdania(Value::map({{"sprzet", Value::map()}}), Value::map()).contains("sprzet"));
}

TEST_F(ReportTest, the_later_of_two_accepted_measurements_is_reported) {
    // Acceptance rests on the coordinates and heights of both sides. A missing description, or a
    // null number, code and description, does not reject a measurement; each such part is written
    // as empty text, which gives "BUBD ()" or " ()".
    Value later = detail_measurement("20");
    later.erase("gml_opis");
    Value nulls = detail_measurement("30");
    nulls.set("gml_kod", Value());
    nulls.set("pikieta_nr", Value());
    nulls.set("gml_opis", Value());
    struct LastCase {
        Value measurements;
        std::string nr;
        std::string kind;
    };
    // In the first row 10 and 20 are complete and the third entry has only a number, so it is
    // passed over and 20 is the last accepted one.
    const std::vector<LastCase> cases = {
        {Value::list({detail_measurement("10"), later, Value::map({{"pikieta_nr", Value("x")}})}),
         "20", "BUBD ()"},
        {Value::list({nulls}), "", " ()"},
    };
    for (const LastCase& c : cases) {
        SCOPED_TRACE(c.nr);
        const Value data =
            dane_sprawozdania(Value::map({{"pomiary_kontrolne", c.measurements}}), Value::map());
        EXPECT_EQ(data["nr_punktu_kontrolnego"], Value(c.nr));
        EXPECT_EQ(data["rodzaj_szczegolu"], Value(c.kind));
        // The accepted measurements are not all carried over; just the chosen one goes into the
        // report.
        EXPECT_EQ(data["pomiary_kontrolne"].size(), 1U);
    }
}

// A named control point takes its height from the candidates first and from WSP.txt when the
// candidate has none. For 503 the candidate's height is null, so 300.25 comes from the list.
TEST_F(ReportTest, the_general_sentence_and_a_named_control_point_with_its_height) {
    write_list("501 100 200 215.5\n"
               "502 100 200\n"
               "503 1 2 300.25\n");
    const Value candidates = Value::list({control_point(Value("501"), 100, 200, Value(215.5)),
                                          control_point(Value("503"), 1, 2, Value()),
                                          control_point(Value("504"), 1, 2, Value("bad")),
                                          control_point(Value("505"), 1, 2, Value("12.25"))});
    const Value ctx = Value::map({{"kandydaci_osnowy", candidates}});
    // The answer still reads as the general sentence after trimming, with the underscore taken as
    // a blank and capitals ignored. No point is named then, so no height key appears.
    const Value general =
        dane_sprawozdania(ctx, Value::map({{"spr_osnowa", answered(Value(" Zdanie_Ogólne "))}}));
    EXPECT_EQ(general["typ_pomiaru"], Value("ogolne"));
    EXPECT_FALSE(general.contains("h_punktu_osnowy"));
    struct HeightCase {
        Value answer;
        Value h;
    };
    const std::vector<HeightCase> cases = {
        {Value("501"), Value(215.5)},  // a candidate
        {Value("503"), Value(300.25)}, // a candidate without a height, found in the list
        {Value("502"), Value()},       // listed without a height
        {Value("504"), Value()},       // a height that is no number
        {Value("505"), Value(12.25)},  // a height in a text
        {Value("999"), Value()},       // nowhere
    };
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.answer.as_str());
        const Value data = dane_sprawozdania(ctx, Value::map({{"spr_osnowa", answered(c.answer)}}));
        EXPECT_EQ(data["typ_pomiaru"], Value("osnowa"));
        EXPECT_EQ(data["nr_punktu_osnowy"], c.answer);
        // The key must be there even when no height is known, since a null value and a missing key
        // mean different things here. ASSERT stops the test before the lookup that follows.
        ASSERT_TRUE(data.contains("h_punktu_osnowy"));
        EXPECT_EQ(data["h_punktu_osnowy"], c.h);
        if (!c.h.is_none()) {
            // A height taken from a text, such as "12.25" or a field of the list file, must arrive
            // as a float and not as the text.
            EXPECT_TRUE(data["h_punktu_osnowy"].is_float());
        }
    }
}

// Heights are not cached between calls, so an edit to the list file counts at once. The first call
// runs before the file exists and gives null, not an error.
TEST_F(ReportTest, the_control_list_is_read_anew_at_each_call) {
    const Value ctx = Value::map();
    EXPECT_EQ(h_punktu_osnowy(ctx, Value("7")), Value());
    write_list("7 1 2 3.5\n");
    EXPECT_EQ(h_punktu_osnowy(ctx, Value("7")), Value(3.5));
    write_list("7 1 2 4.5\n");
    EXPECT_EQ(h_punktu_osnowy(ctx, Value("7")), Value(4.5));
}

TEST_F(ReportTest, a_listed_point_is_remarked_with_its_distance_from_the_work) {
    // Centre (0, 0): the points lie at 6.96 km and exactly 7.0 km.
    write_list("A 6960 0 200\n"
               "B 0 7000 201\n"
               "C 3000 4000\n"
               "D 100 0 1\n");
    const Value centre = Value::tuple({Value(0.0), Value(0.0)});
    const Value plik = Value::list({Value("EGIB.gml")});
    struct RemarkCase {
        const char* note;
        Value answer;
        Value centre;
        Value remarks;
    };
    const std::string W = list_path();
    // Distance is the straight line from the centre in kilometres, so C at (3000, 4000) gives 5.0.
    // It is printed with one decimal, but the suffix depends on the unrounded value: 6960 m prints
    // as 7.0 without it, while 7000 m gets it. The name matches in either case of letters, and the
    // remark shows the typed name followed by the listed one. With no centre the distance part is
    // dropped.
    const std::vector<RemarkCase> cases = {
        {"6.96 km reads 7.0 km without the suffix", Value("A"), centre,
         Value::list({Value("Punkt osnowy A = A z " + W + ", odleglosc od pracy 7.0 km.")})},
        {"exactly 7.0 km gets the suffix", Value("b"), centre,
         Value::list({Value("Punkt osnowy b = B z " + W +
                            ", odleglosc od pracy 7.0 km - wiecej niz 7 km.")})},
        {"no height, with a centre", Value("C"), centre,
         Value::list({Value("Punkt osnowy C = C z " + W +
                            ", odleglosc od pracy 5.0 km, brak wysokosci H w WSP.txt - pomiar "
                            "kontrolny wymaga X, Y i H, sprawdz H w innym zrodle.")})},
        {"no height and no centre", Value("C"), Value(),
         Value::list({Value("Punkt osnowy C = C z " + W +
                            ", brak wysokosci H w WSP.txt - pomiar kontrolny wymaga X, Y i H, "
                            "sprawdz H w innym zrodle.")})},
        {"not in the list", Value("Z9"), centre,
         Value::list({Value("Punkt osnowy Z9 spoza listy " + W +
                            " - agent nie sprawdzil wysokosci ani odleglosci 7 km.")})},
        {"a candidate carries it", Value("K1"), centre, Value::list()},
        {"no answer", Value(), centre, Value::list()},
        {"the general sentence", Value("OGOLNE"), centre,
         Value::list(
             {Value("Pomiar kontrolny: zdanie ogolne bez numeru punktu - wpisane na "
                    "potwierdzenie kierownika, ze kontrola byla i miescila sie w normie.")})},
    };
    for (const RemarkCase& c : cases) {
        SCOPED_TRACE(c.note);
        // The file list is filled so that the remark about missing files stays out, leaving at
        // most one remark in each row. K1 is a candidate and gets none, although WSP.txt does not
        // list it.
        const Value ctx = Value::map({
            {"srodek_pracy", c.centre},
            {"pliki_bazy", plik},
            {"kandydaci_osnowy", Value::list({control_point(Value("K1"), 0, 0, Value(1.0))})},
        });
        // The status of the decision is not tested.
        const Value plan = Value::map(
            {{"spr_osnowa", Value::map({{"status", Value("open")}, {"answer", c.answer}})}});
        EXPECT_EQ(uwagi_sprawozdania(ctx, plan), c.remarks);
    }
}

// A missing list file is treated like a list without the point, and the remark still gives the
// path where the file was expected. The control point remark comes before the one about files.
TEST_F(ReportTest, without_a_list_file_a_named_point_is_outside_the_list_and_files_are_remarked) {
    const Value plan = Value::map({{"spr_osnowa", answered(Value("501"))}});
    EXPECT_EQ(uwagi_sprawozdania(Value::map(), plan),
              Value::list({Value("Punkt osnowy 501 spoza listy " + list_path() +
                                 " - agent nie sprawdzil wysokosci ani odleglosci 7 km."),
                           Value(kNoFilesRemark)}));
    // A missing decision and a missing plan say nothing on the control point.
    EXPECT_EQ(uwagi_sprawozdania(Value::map(), Value()), Value::list({Value(kNoFilesRemark)}));
}

TEST_F(ReportTest, answers_checked_by_the_planner_become_the_report_data) {
    // The candidate's number is an integer here, as a store may give it. It has to end up as the
    // text "501" in the report and still lead back to this candidate for the height 215.5.
    Value candidate = control_point(Value(501), 100, 200, Value(215.5));
    candidate.set("odleglosc_km", Value(2.34));
    const Value ctx = Value::map({{"kandydaci_osnowy", Value::list({candidate})},
                                  {"opis_propozycja", Value("Wznowiono znaki graniczne.")},
                                  {"pliki_bazy", Value::list({Value("EGIB.gml")})}});
    const Value decisions = decyzje_sprawozdania(ctx);
    // The word zalecane, in either case of letters, stands for the recommendation carried by the
    // decision. The typed date has blanks and a one-digit day and month, so it must be normalised
    // before it is stored.
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"spr_data_pomiaru", " 5.3.2024 "},
        {"spr_osnowa", "zalecane"},
        {"spr_inne_osoby", "zalecane"},
        {"spr_opis_prac", "Zalecane"},
    };
    Value plan = Value::map();
    // Only decisions with an answer in the table enter the plan. The check returns the value to
    // store, so the plan receives 05.03.2024 and the actual recommendations, not the words that
    // were typed.
    for (const Value& decision : decisions) {
        for (const auto& [id, typed] : answers) {
            if (decision["id"] == Value(id)) {
                Value stored = decision;
                stored.set("answer", kal::operat::ledger_change_outline::sprawdz_odpowiedz(
                                         decision, Value(typed)));
                stored.set("status", Value("answered"));
                plan.set(id, stored);
            }
        }
    }
    // Four entries prove that decyzje_sprawozdania offered each of these ids. Without this stop a
    // renamed decision would just be missing and the data would quietly show its default.
    ASSERT_EQ(plan.size(), 4U);
    const Value data = dane_sprawozdania(ctx, plan);
    EXPECT_EQ(data["data_pomiaru"], Value("05.03.2024"));
    EXPECT_EQ(data["typ_pomiaru"], Value("osnowa"));
    EXPECT_EQ(data["nr_punktu_osnowy"], Value("501"));
    EXPECT_EQ(data["h_punktu_osnowy"], Value(215.5));
    EXPECT_EQ(data["inne_osoby"], Value(""));
    EXPECT_EQ(data["opis_prac"], Value("Wznowiono znaki graniczne."));
    // The recommended point is a candidate: nothing to remark on it.
    EXPECT_EQ(uwagi_sprawozdania(ctx, plan), Value::list());
    // A date that does not exist is refused by the check.
    try {
        // This relies on the date being the first question in the list. The planner's check passes
        // on the format message of the date reader.
        kal::operat::ledger_change_outline::sprawdz_odpowiedz(decisions[0], Value("30.02.2024"));
        ADD_FAILURE() << "accepted";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "Podaj date w formacie dd.mm.rrrr.");
    }
}

} // namespace
} // namespace kal::operat::report_outline
