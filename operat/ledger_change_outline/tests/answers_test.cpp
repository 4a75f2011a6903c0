// The check of the answers to the decisions of the work plan, rule by rule
// in the order they are tried.

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/bundle_outline/bundle_outline.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "operat/ledger_change_outline/answers.hpp"
#include "operat/ledger_change_outline/detail/answers_internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_change_outline/tests/fixture.hpp"
#include "operat/ledger_schema_outline/detail/bound_by_name.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/report_outline/detail/bound_by_name.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::ledger_change_outline {
namespace {

namespace lso = kal::operat::ledger_schema_outline;
namespace ro = kal::operat::report_outline;
namespace stdfs = std::filesystem;

// The label differs from the value in every pair, so a check that matched or returned labels would
// fail these tests.
Value options(const std::vector<std::string>& values) {
    Value list = Value::list();
    for (const std::string& value : values) {
        list.push_back(Value::tuple({Value(value), Value("opcja " + value)}));
    }
    return list;
}

// The default id has no rule tied to it, so such a decision reaches the choice rule at the end.
// The kind is left to the default argument of decision().
Value choice(const std::vector<std::string>& values, const Value& recommended = Value(),
             const std::string& id = "bud_stan:B1") {
    return decision(id, "wzde_budynki", "B1", "Co dalej?", options(values), recommended);
}

// Carries no options: if a kind or id slipped past its own rule to the choice rule, the answer
// would be refused with an empty list of allowed answers and the test would show it.
Value of_kind(const std::string& id, const std::string& kind, const Value& recommended = Value()) {
    return decision(id, "wzde_dzialki", "projekt", "Pytanie?", Value::list(), recommended, kind);
}

/// The message of the value error the check raises ("(accepted)" when it
/// accepts the answer).
std::string refusal(const Value& made, const Value& answer) {
    // Only value errors are turned into text. Another error, such as a missing key, leaves the
    // helper and fails the test instead of passing for a refusal.
    try {
        sprawdz_odpowiedz(made, answer);
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    return "(accepted)";
}

class AnswersTest : public testing::PlannerTest {
protected:
    void SetUp() override {
        testing::PlannerTest::SetUp();
        kal::host::identifier_realms::register_standin();
        kal::host::bundle_outline::register_standin();
        // Unloaded before loading, so that what an earlier test changed in the registry does not
        // carry over into this one.
        lso::unload_for_tests();
        ro::unload_for_tests();
        lso::load();
        ro::load();
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        m_dir = stdfs::temp_directory_path() / ("kal_answers_" + std::to_string(::getpid()));
        // Clears what an aborted run with the same process id may have left behind.
        stdfs::remove_all(m_dir);
        stdfs::create_directories(m_dir);
    }
    void TearDown() override {
        // The base fixture is torn down last, the reverse of SetUp().
        stdfs::remove_all(m_dir);
        ro::unload_for_tests();
        lso::unload_for_tests();
        testing::PlannerTest::TearDown();
    }

    // Returns the path as text, the form in which an answer holds it. The default content is
    // enough for rules that look only at the name and at whether the file exists.
    std::string write(const std::string& name, const std::string& content = "x") const {
        const stdfs::path path = m_dir / name;
        kal::fs::write_file_bytes(path, content);
        return path.string();
    }

    stdfs::path m_dir;
};

// --- rule 1: the recommended answer -------------------------------------------------

TEST_F(AnswersTest, the_recommendation_word_takes_the_recommended_value_whatever_the_kind) {
    // Several forms of the word are taken, without regard to case or surrounding blanks.
    EXPECT_EQ(sprawdz_odpowiedz(choice({"tak", "nie"}, Value("tak")), Value(" Zalecane ")),
              Value("tak"));
    EXPECT_EQ(sprawdz_odpowiedz(choice({"tak", "nie"}, Value("tak")), Value("ZALECANY")),
              Value("tak"));
    // Returned unchanged, even when it is no positive area or no option.
    EXPECT_EQ(sprawdz_odpowiedz(of_kind("pole:D1", "number", Value("-3")), Value("zalecana")),
              Value("-3"));
    EXPECT_EQ(sprawdz_odpowiedz(choice({"tak"}, Value("moze")), Value("zalecane")), Value("moze"));
    // No date reader is needed for it.
    kal::plugin::Registry::instance().remove(ro::MODULE_NAME);
    // The date comes back as "1.2.2024" and not padded to "01.02.2024", which shows that the date
    // rule did not run.
    EXPECT_EQ(sprawdz_odpowiedz(of_kind("spr_data", "date", Value("1.2.2024")), Value("Zalecane")),
              Value("1.2.2024"));
}

TEST_F(AnswersTest, without_a_recommendation_the_word_is_an_ordinary_answer) {
    // With no recommendation to take, the word falls through to the rule of the decision's kind,
    // here text, and is stored as typed.
    EXPECT_EQ(sprawdz_odpowiedz(of_kind("spr_opis", "text"), Value("zalecane")), Value("zalecane"));
    EXPECT_EQ(sprawdz_odpowiedz(of_kind("spr_opis", "text", Value("")), Value(" Zalecane")),
              Value("Zalecane"));
    EXPECT_EQ(refusal(choice({"Tak", "Nie"}), Value("zalecane")), "Dozwolone odpowiedzi: Tak, Nie");
    // Here the word happens to be an option, so the choice rule matches it and returns the
    // option's own spelling.
    EXPECT_EQ(sprawdz_odpowiedz(choice({"Tak", "Zalecane"}), Value("zalecane")), Value("Zalecane"));
    // Another word is no recommendation.
    EXPECT_EQ(refusal(choice({"Tak", "Nie"}, Value("Tak")), Value("zalecam")),
              "Dozwolone odpowiedzi: Tak, Nie");
}

// --- rule 10: choices ------------------------------------------------------------------

TEST_F(AnswersTest, a_choice_takes_the_option_value_equal_or_alone_in_normal_form) {
    struct Case {
        std::vector<std::string> values;
        Value answer;
        std::string expected; // the option value, or the refusal
    };
    // Each row gives the options, the answer and the outcome. A match returns the option as it is
    // listed, not as it was typed: "TAK" becomes "Tak".
    const std::vector<Case> cases = {
        {{"Tak", "Nie"}, Value("TAK"), "Tak"},
        {{"Tak", "Nie"}, Value("tak "), "Tak"},
        {{"Tak", "Nie"}, Value("\tNie\n"), "Nie"},
        {{"Tak", "Nie"}, Value("t"), "Dozwolone odpowiedzi: Tak, Nie"},
        {{"Tak", "Nie"}, Value(), "Dozwolone odpowiedzi: Tak, Nie"},
        {{"Tak", "Nie"}, Value(""), "Dozwolone odpowiedzi: Tak, Nie"},
        // A number answers through its text form.
        {{"4", "5"}, Value(5), "5"},
        {{"5.0"}, Value(5.0), "5.0"},
        // Equal exactly wins; equal only in normal form must be alone.
        {{"a b", "A  B"}, Value("a b"), "a b"},
        {{"a b", "A  B"}, Value("A  B"), "A  B"},
        {{"a b", "A  B"}, Value("A B"), "Dozwolone odpowiedzi: a b, A  B"},
        {{"a  b", "c"}, Value(" A \t B "), "a  b"},
        // Full case folding, not lower-casing.
        {{"STRASSE", "WEG"}, Value("straße"), "STRASSE"},
        {{}, Value("x"), "Dozwolone odpowiedzi: "},
    };
    for (const Case& c : cases) {
        // Names the answer and the number of options, so a failure in the loop can be traced to
        // its row.
        SCOPED_TRACE(kal::py::py_repr(c.answer) + " among " + std::to_string(c.values.size()));
        const Value made = choice(c.values);
        // The first word tells a refusal from a value, so no option value in the table may begin
        // with "Dozwolone".
        if (c.expected.rfind("Dozwolone", 0) == 0) {
            EXPECT_EQ(refusal(made, c.answer), c.expected);
        } else {
            EXPECT_EQ(sprawdz_odpowiedz(made, c.answer), Value(c.expected));
        }
    }
}

TEST_F(AnswersTest, kinds_without_a_rule_of_their_own_answer_as_choices) {
    // The kind is "subset", but the id lacks the "gml_" prefix of the export questions, so the
    // options decide.
    const Value subset = decision("wybor_dzialek", "wzde_dzialki", "projekt", "Ktore?",
                                  options({"wszystkie", "zadne"}), Value(), "subset");
    EXPECT_EQ(sprawdz_odpowiedz(subset, Value("Wszystkie")), Value("wszystkie"));
    // A parcel number is a good answer to the export subset "gml_pole", as a later test shows;
    // here it is only a text that is no option.
    EXPECT_EQ(refusal(subset, Value("809/2")), "Dozwolone odpowiedzi: wszystkie, zadne");
    // A "gml_" choice is no export subset or text: its options decide.
    const Value bazy = choice({"zmienione", "egib"}, Value(), "gml_bazy");
    EXPECT_EQ(sprawdz_odpowiedz(bazy, Value("EGIB")), Value("egib"));
}

TEST_F(AnswersTest, a_decision_lacking_what_a_rule_reads_fails_with_a_missing_key) {
    // Each copy lacks exactly one key, so each failure can be put down to that key.
    Value no_options = choice({"Tak"});
    no_options.erase("options");
    EXPECT_THROW(sprawdz_odpowiedz(no_options, Value("Tak")), kal::KeyError);
    Value no_kind = choice({"Tak"});
    no_kind.erase("kind");
    EXPECT_THROW(sprawdz_odpowiedz(no_kind, Value("Tak")), kal::KeyError);
    Value no_id = choice({"Tak"});
    no_id.erase("id");
    EXPECT_THROW(sprawdz_odpowiedz(no_id, Value("Tak")), kal::KeyError);
    // The recommendation is taken before anything else is read.
    Value bare = Value::map({{"recommended", Value("Tak")}});
    // The record has neither id, kind nor options, so the call succeeds only if the recommendation
    // is settled first.
    EXPECT_EQ(sprawdz_odpowiedz(bare, Value("zalecane")), Value("Tak"));
}

TEST_F(AnswersTest, the_decision_is_left_as_it_was) {
    const Value made = choice({"Tak", "Nie"}, Value("Tak"));
    // A copy that is not const, to be compared with the untouched original after one accepted and
    // one refused answer.
    Value kept = made;
    sprawdz_odpowiedz(kept, Value("tak"));
    refusal(kept, Value("x"));
    EXPECT_EQ(kept, made);
    // The check only returns the value to store; marking the decision as answered is not part of
    // it.
    EXPECT_EQ(kept["status"], Value("open"));
    EXPECT_TRUE(kept["answer"].is_none());
}

// --- rule 8: text ----------------------------------------------------------------------

TEST_F(AnswersTest, a_text_answer_is_any_non_empty_text) {
    // Blanks at both ends are cut, while the double blank inside stays: a text answer is not
    // brought to the normal form used for choices.
    const Value made = of_kind("spr_opis_prac", "text");
    EXPECT_EQ(sprawdz_odpowiedz(made, Value("  pomiar  uzupelniajacy ")),
              Value("pomiar  uzupelniajacy"));
    EXPECT_EQ(sprawdz_odpowiedz(made, Value(12)), Value("12"));
    // Zero and false are refused as well, because they count as empty before they are turned into
    // text; 12 above becomes "12".
    for (const Value& empty : {Value(), Value(""), Value("  "), Value(0), Value(false)}) {
        SCOPED_TRACE(kal::py::py_repr(empty));
        EXPECT_EQ(refusal(made, empty), "Odpowiedz nie moze byc pusta.");
    }
}

// --- rule 9: areas ---------------------------------------------------------------------

TEST_F(AnswersTest, an_area_is_a_positive_number_of_hectares_rounded_to_four_decimals) {
    const Value made = of_kind("pole:D1", "number");
    struct Case {
        Value answer;
        double area;
    };
    // A comma or a point may mark the decimals. The ties work out as 0.03125 * 10000 = 312.5,
    // which goes to the even 312, and 0.09375 * 10000 = 937.5, which goes to the even 938. The two
    // huge values would overflow if rounding simply multiplied them by 10000.
    const std::vector<Case> cases = {
        {Value("0,5"), 0.5},
        {Value("12.345678"), 12.3457},
        // Half to even, judged on the stored double: 1/32 and 3/32 are exact
        // ties, 0.12345 is stored a little above its half.
        {Value("0,03125"), 0.0312},
        {Value("0.09375"), 0.0938},
        {Value(" 0,12345 "), 0.1235},
        {Value(5), 5.0},
        {Value(0.00005), 0.0001},
        // The smallest area that does not round to zero.
        {Value("0,00005"), 0.0001},
        {Value("1e300"), 1e300},
        {Value(std::numeric_limits<double>::max()), std::numeric_limits<double>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.answer));
        const Value stored = sprawdz_odpowiedz(made, c.answer);
        // The area is stored as a float even when the answer was the integer 5. ASSERT ends the
        // test here, since the next line reads the value as a float.
        ASSERT_TRUE(stored.is_float());
        // Compared exactly on purpose: the rounded area must be the very double that the
        // four-decimal literal gives, not one close to it.
        EXPECT_EQ(stored.as_float(), c.area);
    }
}

TEST_F(AnswersTest, an_area_that_is_not_a_finite_positive_number_is_refused) {
    const Value made = of_kind("pole:D1", "number");
    // The message is the same for every row, whether the text cannot be read, the number is not
    // finite or the area is not positive. "0,00004" is 0.4 of the last decimal kept, so it would
    // be stored as 0.
    const std::vector<Value> refused = {
        Value("0"),
        Value("-1"),
        Value("-0"),
        Value("0,0"),
        Value(0.0),
        Value("nan"),
        Value("NaN"),
        Value(""),
        Value(),
        Value("abc"),
        Value("1,2,3"),
        Value(-0.0001),
        // Positive, but stored as 0 ha once rounded to four decimals.
        Value("0,00004"),
        Value("0.0000499"),
        Value(0.00004),
        // Not the decimal form of an area: digit groups, digits of other scripts.
        Value("1_000"),
        Value("\u0661\u0662"),
        Value("\uff11"),
        // Infinities read like not-a-number: no infinite register area.
        Value("inf"),
        Value("Infinity"),
        Value("1e999"),
        Value("-inf"),
        Value(" +INF "),
        Value(std::numeric_limits<double>::infinity()),
        Value(std::numeric_limits<double>::quiet_NaN()),
    };
    for (const Value& answer : refused) {
        SCOPED_TRACE(kal::py::py_repr(answer));
        EXPECT_EQ(refusal(made, answer), "Odpowiedz musi byc dodatnia liczba (ha).");
    }
}

// --- rule 2: dates ---------------------------------------------------------------------

TEST_F(AnswersTest, a_date_is_read_by_the_report_planner) {
    const Value made = of_kind("spr_data_pomiaru", "date");
    // Day and month are padded to two digits, and blanks around the date are dropped.
    EXPECT_EQ(sprawdz_odpowiedz(made, Value(" 5.3.2024 ")), Value("05.03.2024"));
    // A year of two digits gets its century from the reader: 69 is 1969 and not 2069.
    EXPECT_EQ(sprawdz_odpowiedz(made, Value("05.03.69")), Value("05.03.1969"));
    // Year first is refused with points but accepted with hyphens, as the last case of this test
    // shows.
    EXPECT_EQ(refusal(made, Value("2024.03.05")), "Podaj date w formacie dd.mm.rrrr.");
    EXPECT_EQ(refusal(made, Value()), "Podaj date w formacie dd.mm.rrrr.");
    // A date question of the export step is still a date.
    EXPECT_EQ(sprawdz_odpowiedz(of_kind("gml_data", "date"), Value("2024-03-05")),
              Value("05.03.2024"));
}

// --- rule 3: export subsets and texts -----------------------------------------------------

TEST_F(AnswersTest, export_subsets_and_texts_are_checked_by_the_export_planner) {
    // Blanks around the whole list are cut, but the list stays one text and is not split into
    // numbers.
    EXPECT_EQ(sprawdz_odpowiedz(of_kind("gml_pole", "subset"), Value(" 809/2, 810 ")),
              Value("809/2, 810"));
    EXPECT_EQ(refusal(of_kind("gml_pole", "subset"), Value(" ")),
              "Podaj zadne/domyslne/wszystkie albo liste numerow dzialek.");
    // A namespace answer is stored as the namespace check returns it.
    const Value ns = of_kind("gml_przestrzen_nazw:GESUT", "text");
    EXPECT_EQ(sprawdz_odpowiedz(ns, Value("  PL.PZGiK.1004.GESUT ")), Value("PL.PZGiK.1004.GESUT"));
    // It never reaches the text rule: an empty one goes to the namespace check.
    EXPECT_EQ(refusal(ns, Value("")),
              "GESUT: nowy obiekt nie ma przestrzeni nazw IIP. Podaj ja przed eksportem.");
    // The refusal names the register, which is taken from the part of the decision id after the
    // colon.
    EXPECT_EQ(refusal(ns, Value("PL/")),
              "GESUT: niepoprawna przestrzen nazw IIP nowego obiektu: \"PL/\".");
}

// --- rule 4: additional documents ------------------------------------------------------------

TEST_F(AnswersTest, the_additional_documents_are_checked_by_the_host) {
    // The kind is "text", yet the refusal below is not the text rule's, which shows that the rule
    // for this id comes first.
    const Value made = of_kind("operat_dodatkowe", "text");
    EXPECT_EQ(sprawdz_odpowiedz(made, Value(" szkic.pdf ")), Value("szkic.pdf"));
    EXPECT_EQ(refusal(made, Value("")), "Podaj dodatkowe dokumenty operatu albo 'brak'.");
}

// --- rule 5: the scope file ------------------------------------------------------------------

TEST_F(AnswersTest, the_scope_file_must_be_an_existing_kcd_or_dxf_file) {
    // The upper-case extension must be accepted, so the comparison cannot depend on case.
    const std::string kcd = write("zakres.KCD");
    const std::string dxf = write("zmiany.dxf");
    write("zakres.txt");
    // A name that is only a leading dot and letters has no extension for the filesystem library,
    // so this existing file must still be refused.
    write(".kcd");
    // A directory with a fitting extension: the path exists, but it is no file.
    stdfs::create_directories(m_dir / "zakres.dxf");
    const std::string dir = m_dir.string();
    for (const std::string id : {"txt_zakres", "mapa_zakres"}) {
        SCOPED_TRACE(id);
        const Value made = of_kind(id, "choice");
        // Quotes around a path, as they come along when it is copied from a file manager, are
        // dropped; the next case shows that they need not be balanced.
        EXPECT_EQ(sprawdz_odpowiedz(made, Value("\"" + kcd + "\"")), Value(kcd));
        EXPECT_EQ(sprawdz_odpowiedz(made, Value("  \"\"" + kcd + "\" ")), Value(kcd));
        // The answer is stored in its printed form: the doubled slash, the "." component and the
        // slash at the end all go, and what is left equals the path write() returned.
        EXPECT_EQ(sprawdz_odpowiedz(made, Value(dir + "//./zmiany.dxf/")), Value(dxf));
        for (const std::string& refused : {dir + "/zakres.dxf", dir + "/brak.kcd",
                                           dir + "/zakres.txt", dir + "/.kcd", std::string()}) {
            SCOPED_TRACE(refused);
            EXPECT_EQ(refusal(made, Value(refused)), "Podaj istniejacy plik zakresu .kcd albo .dxf "
                                                     "(bez pliku zakresu: prostokat_zmian).");
        }
    }
    // Before the text rule: a text scope decision checks the file too.
    EXPECT_EQ(refusal(of_kind("txt_zakres", "text"), Value("prostokat")),
              "Podaj istniejacy plik zakresu .kcd albo .dxf (bez pliku zakresu: prostokat_zmian).");
}

// Needs no fixture, because the function works on the text of the path alone. A ".." is kept:
// dropping it with the component before it could name another file when that component is a
// symbolic link.
TEST(answer_paths, a_path_is_printed_without_empty_and_dot_components) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/a//b/./c.kcd", "/a/b/c.kcd"},
        {"a/b/", "a/b"},
        {"./a.dxf", "a.dxf"},
        {"/", "/"},
        {"", "."},
        {"a/../b", "a/../b"},
    };
    for (const auto& [raw, printed] : cases) {
        EXPECT_EQ(detail::printed_path(raw), printed) << raw;
    }
}

// --- rule 6: the base GML file of the export --------------------------------------------------

TEST_F(AnswersTest, the_export_source_is_an_option_or_files_per_register_among_the_candidates) {
    // The content matters here, unlike for the scope files: the element prefix, "egb" or "ges",
    // shows which register's objects the file holds.
    const std::string egib = write("EGiB.gml", "<egb:EGB_DzialkaEwidencyjna/>");
    const std::string gesut = write("GESUT.gml", "<ges:GES_PrzewodWodociagowy/>");
    Value source = decision("gml_zrodlo", "gml_roznicowy", "gml", "Ktory plik?",
                            Value::list({Value::tuple({Value(egib), Value("EGiB")}),
                                         Value::tuple({Value(gesut), Value("GESUT")})}));
    // Two lists play a part: "options" serves an answer that is a plain path, "pliki" names the
    // candidates for an answer giving files per register.
    source.set("pliki", Value::list({Value(egib), Value(gesut)}));
    // A plain answer is a choice among the options.
    EXPECT_EQ(sprawdz_odpowiedz(source, Value(" " + egib + " ")), Value(egib));
    EXPECT_EQ(refusal(source, Value(m_dir.string() + "/inny.gml")),
              "Dozwolone odpowiedzi: " + egib + ", " + gesut);
    // Files per register are checked against the candidates and rewritten.
    EXPECT_EQ(sprawdz_odpowiedz(source, Value("ges = " + gesut + "; egb = \"" + egib + "\"")),
              Value("EGIB=" + egib + "; GESUT=" + gesut));
    // One file is given for two registers. EGIB fits its content, GESUT does not, and a single
    // misfit refuses the whole answer.
    EXPECT_EQ(refusal(source, Value("EGIB, GESUT = " + egib)),
              "GESUT: plik EGiB.gml nie ma obiektow tej bazy.");
}

TEST_F(AnswersTest, faults_of_files_per_register_pass_through) {
    const std::string egib = write("EGiB.gml", "<egb:EGB_DzialkaEwidencyjna/>");
    Value source = decision("gml_zrodlo", "gml_roznicowy", "gml", "Ktory plik?",
                            Value::list({Value::tuple({Value(egib), Value("EGiB")})}));
    // The first part is complete, but the second has no "=". The message quotes the faulty part
    // only.
    EXPECT_EQ(refusal(source, Value("EGIB=" + egib + "; GESUT")),
              "Brak '=' w 'GESUT'. Format: EGIB=<plik>; BDOT500=<plik>; GESUT=<plik>.");
    EXPECT_EQ(refusal(source, Value("GESUT=" + egib)),
              "GESUT: plik EGiB.gml nie ma obiektow tej bazy.");
    // The same file exists in the test directory, but a bare name is not matched to the full path
    // of the candidate.
    EXPECT_EQ(refusal(source, Value("EGIB=EGiB.gml")),
              "EGIB: plik EGiB.gml nie jest na liscie kandydatow - wybierz plik z opcji pytania.");
}

// --- rule 7: the base GML of the comparison map -----------------------------------------------

TEST_F(AnswersTest, the_base_map_is_an_option_or_an_existing_gml_file) {
    const std::string gml = write("mapa.GML");
    const std::string xml = write("mapa.xml");
    // The only option is a path to a file that does not exist, so that accepting it below can come
    // only from its place in the list.
    const Value made =
        decision("mapa_gml_bazowy", "mapa", "projekt", "Ktory GML?",
                 Value::list({Value::tuple({Value("C:\\zasob\\brak.gml"), Value("z zasobu")})}));
    // An answer equal to an option is taken without looking for the file.
    EXPECT_EQ(sprawdz_odpowiedz(made, Value("C:\\zasob\\brak.gml")), Value("C:\\zasob\\brak.gml"));
    EXPECT_EQ(sprawdz_odpowiedz(made, Value("\"" + gml + "\"")), Value(gml));
    EXPECT_EQ(sprawdz_odpowiedz(made, Value(m_dir.string() + "/./mapa.GML")), Value(gml));
    // The last of these differs from the option only in the case of the drive letter and is still
    // refused: options are compared exactly here, without the normal form of the choice rule.
    for (const std::string& refused :
         {xml, m_dir.string() + "/brak.gml", m_dir.string(), std::string("c:\\zasob\\brak.gml")}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(refusal(made, Value(refused)),
                  "Wybierz plik z listy albo podaj istniejacy plik .gml z zasobu.");
    }
}

// --- binding -----------------------------------------------------------------------------------

TEST_F(AnswersTest, a_missing_provider_fails_only_the_rule_that_needs_it_with_a_binding_error) {
    // One row per provider and rule: the module to remove, a decision and answer that reach the
    // rule needing it, and the error text expected. The export planner has two rows because two
    // rules depend on it.
    struct Case {
        std::string module;
        Value made;
        Value answer;
        std::string message;
    };
    const std::vector<Case> cases = {
        {ro::MODULE_NAME, of_kind("spr_data_pomiaru", "date"), Value("5.3.2024"),
         "No module named 'operat.report_outline'"},
        {lso::MODULE_NAME, of_kind("gml_pole", "subset"), Value("zadne"),
         "No module named 'operat.ledger_schema_outline'"},
        {lso::MODULE_NAME, choice({"a.gml"}, Value(), "gml_zrodlo"), Value("a.gml"),
         "No module named 'operat.ledger_schema_outline'"},
        {kal::host::bundle_outline::MODULE_NAME, of_kind("operat_dodatkowe", "text"),
         Value("a.pdf"), "No module named 'operat.bundle_outline'"},
        {kal::host::identifier_realms::MODULE_NAME, of_kind("gml_przestrzen_nazw:EGIB", "text"),
         Value("PL.X"), "No module named 'sketchboard.identifier_realms'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        // Called by hand to restore the registry for each row, on top of the framework's own call
        // before the test. SetUp() and TearDown() must therefore both bear being run repeatedly.
        SetUp();
        kal::plugin::Registry::instance().remove(c.module);
        try {
            sprawdz_odpowiedz(c.made, c.answer);
            // Reached only when no error was raised. FAIL returns from the test at once, so the
            // remaining rows are not tried, but the framework's TearDown() still runs.
            FAIL() << "checked";
        } catch (const kal::ImportError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        // The other rules keep working.
        EXPECT_EQ(sprawdz_odpowiedz(choice({"Tak"}), Value("tak")), Value("Tak"));
        EXPECT_EQ(sprawdz_odpowiedz(of_kind("pole:D1", "number"), Value("1")), Value(1.0));
        TearDown();
    }
}

TEST_F(AnswersTest, a_provider_lacking_the_name_fails_with_a_binding_error) {
    // A report module whose functions are all unset: the module is found but the name in it is
    // not, which gives a different message from the missing module above.
    auto report = std::make_shared<ro::ModuleApi>();
    kal::plugin::Registry::instance().provide<ro::ModuleApi>(ro::MODULE_NAME, report);
    try {
        sprawdz_odpowiedz(of_kind("spr_data_pomiaru", "date"), Value("5.3.2024"));
        FAIL() << "checked";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(error.what(), "cannot import name 'parse_date' from 'operat.report_outline'");
    }
    // Copies the registered API, so that only one function is cleared in it and the object the
    // registry handed out stays as it is.
    auto schema = std::make_shared<lso::ModuleApi>(
        *kal::plugin::require_module<lso::ModuleApi>(lso::MODULE_NAME));
    schema->sprawdz_zrodlo_per_baza = nullptr;
    kal::plugin::Registry::instance().provide<lso::ModuleApi>(lso::MODULE_NAME, schema);
    const Value source = choice({"a.gml"}, Value(), "gml_zrodlo");
    // Needed only for files per register.
    EXPECT_EQ(sprawdz_odpowiedz(source, Value("a.gml")), Value("a.gml"));
    try {
        // The "=" makes this an answer of files per register, the form that needs the cleared
        // function, so the error comes before the path is judged.
        sprawdz_odpowiedz(source, Value("EGIB=a.gml"));
        FAIL() << "checked";
    } catch (const kal::ImportError& error) {
        EXPECT_STREQ(
            error.what(),
            "cannot import name 'sprawdz_zrodlo_per_baza' from 'operat.ledger_schema_outline'");
    }
}

} // namespace
} // namespace kal::operat::ledger_change_outline
