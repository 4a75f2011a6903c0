// The export answers the planner checks here: subset and text answers, the
// registers of a base GML file, and base files named per register.

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/detail/bound_by_name.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace kal::operat::ledger_schema_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;
namespace fs = std::filesystem;

// Builds a decision with just an id and a text kind. Tests of a null or missing key write their
// own map.
Value decision(const std::string& id, const std::string& kind) {
    return Value::map({{"id", Value(id)}, {"kind", Value(kind)}});
}

// Turns a call into a text to compare: the message of its kal::ValueError, or "(accepted)" when
// nothing is thrown, so a wrongly accepted answer shows up plainly in the failure. Exceptions of
// unrelated types pass through and fail the test.
std::string message_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const kal::ValueError& error) {
        return error.what();
    }
    return "(accepted)";
}

class AnswerSourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::identifier_realms::register_standin();
        lco::unload_for_tests();
        // Unloading before load() gives each test an empty register cache, on which the tests that
        // count its entries rely.
        unload_for_tests();
        load();
        // The process id keeps test processes running at the same time apart. Tests within one
        // process share the name, so whatever is left there is removed before use.
        m_dir = fs::temp_directory_path() / ("kal_answer_sources_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        // Creates the test directory and its subdirectory in one call. The subdirectory holds a
        // candidate file in some tests and serves as an unreadable path in another.
        fs::create_directories(m_dir / "Zasob");
    }
    void TearDown() override {
        fs::remove_all(m_dir);
        unload_for_tests();
        lco::unload_for_tests();
    }

    // Writes under the test directory and returns the full path as text. Using a name again
    // replaces the content, which is how a new version of a file is made.
    std::string write(const std::string& name, const std::string& content) const {
        const fs::path path = m_dir / name;
        kal::fs::write_file_bytes(path, content);
        return path.string();
    }

    fs::path m_dir;
};

// --- subset and text answers --------------------------------------------------

TEST_F(AnswerSourcesTest, subset_and_text_answers_are_stored_trimmed_and_never_empty) {
    // Only the ends are trimmed; the blank after the comma is part of the answer and stays.
    EXPECT_EQ(sprawdz_odpowiedz_gml(decision("gml_pole", "subset"), Value("  809/2, 810 ")),
              Value("809/2, 810"));
    EXPECT_EQ(sprawdz_odpowiedz_gml(decision("gml_klasouzytki", "subset"), Value("domyslne")),
              Value("domyslne"));
    EXPECT_EQ(sprawdz_odpowiedz_gml(decision("gml_opis", "text"), Value(" opis ")), Value("opis"));
    // A number is turned into its text before it is stored.
    EXPECT_EQ(sprawdz_odpowiedz_gml(decision("gml_opis", "text"), Value(12)), Value("12"));
    // Null, an empty text and mere blanks count alike as no answer. The kind picks the message: a
    // subset question names the accepted words, a text question only says that the answer is
    // empty.
    for (const Value& empty : {Value(), Value(""), Value(" \t\n")}) {
        EXPECT_EQ(message_of([&] { sprawdz_odpowiedz_gml(decision("gml_pole", "subset"), empty); }),
                  "Podaj zadne/domyslne/wszystkie albo liste numerow dzialek.");
        EXPECT_EQ(message_of([&] { sprawdz_odpowiedz_gml(decision("gml_opis", "text"), empty); }),
                  "Odpowiedz nie moze byc pusta.");
    }
}

TEST_F(AnswerSourcesTest, a_namespace_answer_is_what_the_namespace_check_returns) {
    // The kind is plain "text"; it is the id, with a register after the colon, that sends the
    // answer to the namespace check.
    const Value question = decision("gml_przestrzen_nazw:GESUT", "text");
    EXPECT_EQ(sprawdz_odpowiedz_gml(question, Value("  PL.PZGiK.1004.GESUT\t")),
              Value("PL.PZGiK.1004.GESUT"));
    // Blanks at the ends are dropped, but one inside makes the namespace invalid. The message
    // begins with the register taken from the id.
    EXPECT_EQ(message_of([&] { sprawdz_odpowiedz_gml(question, Value("PL PZGiK")); }),
              "GESUT: niepoprawna przestrzen nazw IIP nowego obiektu: \"PL PZGiK\".");
    // An empty answer reaches the check, which names the register.
    EXPECT_EQ(message_of([&] { sprawdz_odpowiedz_gml(question, Value()); }),
              "GESUT: nowy obiekt nie ma przestrzeni nazw IIP. Podaj ja przed eksportem.");
    // The register is everything after the first colon.
    EXPECT_EQ(message_of([&] {
                  // Two colons in the id tell the split points apart: cutting at the last one
                  // would name the register "x" instead of "BDOT500:x".
                  sprawdz_odpowiedz_gml(decision("gml_przestrzen_nazw:BDOT500:x", "text"),
                                        Value("a b"));
              }),
              "BDOT500:x: niepoprawna przestrzen nazw IIP nowego obiektu: \"a b\".");
}

TEST_F(AnswerSourcesTest, the_namespace_check_is_bound_when_a_namespace_question_is_answered) {
    // Removed after load(), so the outcome shows that the module is looked up when a namespace
    // answer is checked and not when this module is loaded.
    kal::plugin::Registry::instance().remove(kal::host::identifier_realms::MODULE_NAME);
    // An ordinary text question needs no namespace check and still works without the module.
    EXPECT_EQ(sprawdz_odpowiedz_gml(decision("gml_opis", "text"), Value("x")), Value("x"));
    try {
        sprawdz_odpowiedz_gml(decision("gml_przestrzen_nazw:EGIB", "text"), Value("PL.X"));
        FAIL() << "checked";
    } catch (const kal::ImportError& error) {
        // The message has the form of Python's import error and names the module by its Python
        // path.
        EXPECT_STREQ(error.what(), "No module named 'sketchboard.identifier_realms'");
    }
}

TEST_F(AnswerSourcesTest, other_kinds_are_not_checked_here) {
    EXPECT_EQ(
        message_of([&] { sprawdz_odpowiedz_gml(decision("gml_bazy", "choice"), Value("x")); }),
        "Nieobslugiwany typ decyzji: choice");
    // A kind that is present but null is reported by its Python text "None", unlike a missing key,
    // which is a kal::KeyError below.
    EXPECT_EQ(message_of([&] {
                  sprawdz_odpowiedz_gml(Value::map({{"id", Value("gml_x")}, {"kind", Value()}}),
                                        Value("x"));
              }),
              "Nieobslugiwany typ decyzji: None");
    // Both keys are required: first the kind is missing, then the id, and neither is replaced by a
    // default.
    EXPECT_THROW(sprawdz_odpowiedz_gml(Value::map({{"id", Value("gml_x")}}), Value("x")),
                 kal::KeyError);
    EXPECT_THROW(sprawdz_odpowiedz_gml(Value::map({{"kind", Value("text")}}), Value("x")),
                 kal::KeyError);
}

TEST_F(AnswerSourcesTest, the_module_offers_the_checks_to_the_planner) {
    const auto api = kal::plugin::require_module<ModuleApi>(MODULE_NAME);
    // Stops the test if an entry is unset, before the calls below use the table.
    ASSERT_TRUE(api->sprawdz_odpowiedz_gml && api->zrodla_z_odpowiedzi &&
                api->sprawdz_zrodlo_per_baza);
    EXPECT_EQ(api->sprawdz_odpowiedz_gml(decision("gml_pole", "subset"), Value(" zadne ")),
              Value("zadne"));
    // The alias is resolved through the table as well: "ot" comes back under the canonical name
    // BDOT500.
    EXPECT_EQ(api->zrodla_z_odpowiedzi(Value("ot=x.gml")),
              Value::map({{"BDOT500", Value("x.gml")}}));
}

// --- registers of a base file ------------------------------------------------------

TEST_F(AnswerSourcesTest, the_registers_of_a_file_are_its_prefixed_register_elements) {
    struct Case {
        std::string content;
        std::vector<std::string> registers;
    };
    // The expected lists are in register order, not file order: the second content has its GES tag
    // before its OT tag, yet BDOT500 comes before GESUT.
    const std::vector<Case> cases = {
        {"<egb:EGB_DzialkaEwidencyjna gml:id=\"a\"/>", {"EGIB"}},
        {"<x1:GES_PrzewodWodociagowy/><ot:OT_Budowla/>", {"BDOT500", "GESUT"}},
        {"<gml:FeatureCollection><a:EGB_B/><b:OT_C/><c:GES_D/>", {"EGIB", "BDOT500", "GESUT"}},
        // No prefix, a digit or "_" after the code, a closing tag, an
        // attribute value, a lower-case code: none counts.
        {"<EGB_Dzialka/><p:EGB_1/><p:EGB__x/></p:GES_X><a "
         "v=\"p:OT_X\"/><p:egb_X/><:EGB_X/><p-q:OT_X/>",
         {}},
        {"", {}},
    };
    // A name of its own for each case keeps the registers remembered for one content from
    // answering for another.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(bazy_w_gml(write("f" + std::to_string(n++) + ".gml", c.content)), c.registers);
    }
}

TEST_F(AnswerSourcesTest, a_file_that_cannot_be_read_holds_no_register_and_is_not_remembered) {
    // bazy_w_gml gives an empty list both for a missing file and, in the next check, for a
    // directory, where decyzja_zrodla would let the read error through.
    EXPECT_EQ(bazy_w_gml((m_dir / "brak.gml").string()), std::vector<std::string>{});
    EXPECT_EQ(bazy_w_gml((m_dir / "Zasob").string()), std::vector<std::string>{});
    // Nothing may be stored for a failed read, or the path could go on counting as a file without
    // registers.
    EXPECT_EQ(detail::bazy_cache_size(), 0u);
}

TEST_F(AnswerSourcesTest, a_file_version_is_scanned_once) {
    const std::string path = write("a.gml", "<a:EGB_X/>");
    EXPECT_EQ(bazy_w_gml(path), std::vector<std::string>{"EGIB"});
    EXPECT_EQ(bazy_w_gml(path), std::vector<std::string>{"EGIB"});
    // The equal results alone would not show that the cache is used; one entry after two calls
    // shows that both share a key.
    EXPECT_EQ(detail::bazy_cache_size(), 1u);
    // Another size is another version, scanned again; the old entry stays.
    write("a.gml", "<a:GES_X/><b:OT_Y/>");
    // The first content has 10 bytes and the second 19, so the key changes even if both writes get
    // the same modification time.
    EXPECT_EQ(bazy_w_gml(path), (std::vector<std::string>{"BDOT500", "GESUT"}));
    // The new version is added next to the old one and does not replace it.
    EXPECT_EQ(detail::bazy_cache_size(), 2u);
    // Loading the module again starts with no file remembered.
    unload_for_tests();
    load();
    // Dropping the entries on unload is also what separates the tests from one another.
    EXPECT_EQ(detail::bazy_cache_size(), 0u);
}

TEST_F(AnswerSourcesTest, spellings_of_one_path_share_one_remembered_version) {
    const std::string path = write("a.gml", "<a:EGB_X/>");
    const std::string dir = m_dir.string();
    // Doubled separators and "." components name the same file, so the
    // version read once is not read again.
    for (const std::string& spelling :
         {path, dir + "//a.gml", dir + "/./a.gml", dir + "/.//a.gml"}) {
        SCOPED_TRACE(spelling);
        EXPECT_EQ(bazy_w_gml(spelling), std::vector<std::string>{"EGIB"});
    }
    // Four spellings leave one entry, so the path is brought to a normal form before it becomes
    // part of the key.
    EXPECT_EQ(detail::bazy_cache_size(), 1u);
}

TEST_F(AnswerSourcesTest, paths_compare_by_the_windows_key) {
    // The key turns slashes into backslashes and lowers the letters, so it serves for comparing
    // and not for opening a file.
    EXPECT_EQ(detail::path_key(Value("C:/Zasob/A.gml")), "c:\\zasob\\a.gml");
    EXPECT_EQ(detail::path_key(Value("c:\\zasob\\a.gml")),
              detail::path_key(Value("C:/ZASOB/a.GML")));
    // The counter-check: paths that differ in more than separators and letter case must keep
    // different keys.
    EXPECT_NE(detail::path_key(Value("c:/zasob/a.gml")), detail::path_key(Value("c:/zasob/b.gml")));
}

// --- files named per register --------------------------------------------------------

TEST_F(AnswerSourcesTest, files_per_register_are_read_in_the_order_met) {
    struct Case {
        std::string answer;
        Value zrodla;
    };
    // Registers sharing a file are joined by "+" or ",", and assignments are split at ";" or a
    // line break. The last cases show when an answer stays plain: "EGIB;GESUT=a.gml" has no "=" in
    // its first part, so the whole text is taken as a file name and not as an error.
    const std::vector<Case> cases = {
        {"egb + ot = 'x.gml'", Value::map({{"EGIB", Value("x.gml")}, {"BDOT500", Value("x.gml")}})},
        {"GESUT=\"c:\\b.gml\"\nEGIB=a.gml;;",
         Value::map({{"GESUT", Value("c:\\b.gml")}, {"EGIB", Value("a.gml")}})},
        {"  Ges ,EGiB=  \"'a b.gml'\"  ",
         Value::map({{"GESUT", Value("a b.gml")}, {"EGIB", Value("a b.gml")}})},
        // Double quotes go before single ones, and blanks only at the ends.
        {"EGIB=\" 'a.gml' \"", Value::map({{"EGIB", Value("'a.gml'")}})},
        {"EGIB='\"a.gml\"'", Value::map({{"EGIB", Value("\"a.gml\"")}})},
        // Once more with the same file in other letter case: the later writing.
        {"EGIB=a.gml; EGIB=A.GML", Value::map({{"EGIB", Value("A.GML")}})},
        // Names that hold no register add nothing.
        {"EGIB=a.gml; , + = b.gml", Value::map({{"EGIB", Value("a.gml")}})},
        // Plain answers.
        {"C:\\zasob\\a.gml", Value::map()},
        {"", Value::map()},
        {"=a.gml", Value::map()},
        {"EGIB\t=a.gml", Value::map()},
        {"EGIB;GESUT=a.gml", Value::map()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const Value read = zrodla_z_odpowiedzi(Value(c.answer));
        EXPECT_EQ(read, c.zrodla);
        // Compares the key order as well, which is that of the answer: the case with GESUT written
        // before EGIB must list GESUT first.
        EXPECT_EQ(read.keys(), c.zrodla.keys());
        // czy_per_baza has to agree with the reader: true exactly when at least one register was
        // read.
        EXPECT_EQ(czy_per_baza(Value(c.answer)), !c.zrodla.empty());
    }
    // A null answer reads as an empty map, like an empty text, and does not throw.
    EXPECT_EQ(zrodla_z_odpowiedzi(Value()), Value::map());
}

TEST_F(AnswerSourcesTest, a_broken_per_register_answer_names_its_fault) {
    struct Case {
        std::string answer;
        std::string message;
    };
    // Once the first part assigns a register, a later part without "=" is an error. Missing files
    // are reported under the names as typed ("GES", "OT"), while a register given two files is
    // reported by its canonical name, also when it was written "egib" or "EGB".
    const std::vector<Case> cases = {
        {"EGIB=a.gml; GESUT b.gml ",
         "Brak '=' w 'GESUT b.gml'. Format: EGIB=<plik>; BDOT500=<plik>; GESUT=<plik>."},
        {"EGIB, GES = \"\"", "Brak pliku dla EGIB, GES."},
        {"EGIB=a.gml\nOT=  ", "Brak pliku dla OT."},
        {"EGiB, Foo=x.gml", "Nieznana baza 'Foo'. Dozwolone: EGIB, BDOT500, GESUT."},
        {"EGIB=a.gml; egib=b.gml", "Baza EGIB wskazana dwa razy z roznymi plikami."},
        {"EGB=a.gml; EGIB+OT=b.gml", "Baza EGIB wskazana dwa razy z roznymi plikami."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(message_of([&] { zrodla_z_odpowiedzi(Value(c.answer)); }), c.message);
        // The same broken answers make czy_per_baza return false instead of throwing, so a caller
        // can test a text without catching errors.
        EXPECT_FALSE(czy_per_baza(Value(c.answer)));
    }
}

TEST_F(AnswerSourcesTest, a_register_map_is_written_back_in_register_order) {
    // When one file serves every register in the map, the register names are dropped and the plain
    // file is the answer.
    EXPECT_EQ(
        odpowiedz_per_baza(Value::map({{"EGIB", Value("x.gml")}, {"BDOT500", Value("x.gml")}})),
        "x.gml");
    // The map lists GESUT first, but the text follows the canonical order, so equal choices always
    // give equal answers.
    EXPECT_EQ(odpowiedz_per_baza(Value::map({{"GESUT", Value("b.gml")}, {"EGIB", Value("a.gml")}})),
              "EGIB=a.gml; GESUT=b.gml");
    // Files that differ in letter case are different texts.
    EXPECT_EQ(odpowiedz_per_baza(Value::map({{"EGIB", Value("a.gml")}, {"GESUT", Value("A.gml")}})),
              "EGIB=a.gml; GESUT=A.gml");
    // A register with an empty file is left out before the files are compared; only b.gml remains,
    // so the answer is plain.
    EXPECT_EQ(odpowiedz_per_baza(Value::map({{"EGIB", Value("")}, {"GESUT", Value("b.gml")}})),
              "b.gml");
    EXPECT_EQ(odpowiedz_per_baza(Value::map()), "");
}

TEST_F(AnswerSourcesTest, a_per_register_answer_takes_each_file_as_its_candidate_is_written) {
    // Each file holds a single register, so naming it for the other one must be refused.
    const std::string egib = write("Zasob/A.gml", "<egb:EGB_DzialkaEwidencyjna/>");
    const std::string gesut = write("B.gml", "<ges:GES_PrzewodWodociagowy/>");
    // The options are empty, so the accepted files can only come from `pliki`.
    const Value source = Value::map({{"id", Value(SOURCE_DECISION)},
                                     {"kind", Value("choice")},
                                     {"options", Value::list()},
                                     {"pliki", Value::list({Value(egib), Value(gesut)})}});
    // The Windows key: other separators and letter case name the same candidate.
    const std::string typed = kal::text::replace_all(kal::text::upper(egib), "/", "\\");
    // The typed path is upper-cased with backslashes, yet the result is the candidate's own
    // spelling. With just one register named, it is the plain file without "EGIB=".
    EXPECT_EQ(sprawdz_zrodlo_per_baza(source, Value("egb = " + typed)), Value(egib));
    // Typed with GESUT first, returned with EGIB first.
    EXPECT_EQ(sprawdz_zrodlo_per_baza(source, Value("GESUT=" + gesut + "; EGIB=" + egib)),
              Value("EGIB=" + egib + "; GESUT=" + gesut));

    // A bare file name does not match a candidate's full path; no search by last component takes
    // place.
    EXPECT_EQ(message_of([&] { sprawdz_zrodlo_per_baza(source, Value("EGIB=A.gml")); }),
              "EGIB: plik A.gml nie jest na liscie kandydatow - wybierz plik z opcji pytania.");
    // Here the file is a candidate, but its content has no EGB_ tag. This message shortens the
    // path to its last component, unlike the one for an unlisted file, which repeats the answer's
    // text.
    EXPECT_EQ(message_of([&] { sprawdz_zrodlo_per_baza(source, Value("EGIB=" + gesut)); }),
              "EGIB: plik B.gml nie ma obiektow tej bazy.");
    // A plain file is refused even though it is a candidate, because this check accepts only
    // answers that name registers.
    EXPECT_EQ(message_of([&] { sprawdz_zrodlo_per_baza(source, Value(egib)); }),
              "Format: EGIB=<plik>; BDOT500=<plik>; GESUT=<plik>.");
    // The second part fails while the answer is being read, before file "a" is looked up among the
    // candidates, so the reader's message comes through unchanged.
    EXPECT_EQ(message_of([&] { sprawdz_zrodlo_per_baza(source, Value("EGIB=a; x")); }),
              "Brak '=' w 'x'. Format: EGIB=<plik>; BDOT500=<plik>; GESUT=<plik>.");
}

TEST_F(AnswerSourcesTest, a_file_without_its_register_is_named_by_its_last_windows_component) {
    struct Case {
        std::string candidate;
        std::string name;
    };
    // The test creates none of these paths, so no register is found in them and each case ends in
    // the message that carries the shortened name.
    const std::vector<Case> cases = {
        {"C:\\Zasob\\A.gml", "A.gml"},
        {"C:/Zasob/A.gml/", "A.gml"},
        {"C:a.gml", "a.gml"},
        // A "." component is no name; a share's root has none.
        {"C:\\Zasob\\A.gml\\.", "A.gml"},
        {"C:\\Zasob\\A.gml\\.\\", "A.gml"},
        {"\\\\serwer\\zasob", ""},
        {"//serwer/zasob/", ""},
        {"\\\\serwer\\zasob\\B.gml", "B.gml"},
        {"C:\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.candidate);
        // The candidate and the answer are the same text, so the check of the list passes and the
        // check of the registers is reached.
        const Value source = Value::map({{"id", Value(SOURCE_DECISION)},
                                         {"kind", Value("choice")},
                                         {"pliki", Value::list({Value(c.candidate)})}});
        // With an empty name the expected message simply has two blanks in a row after "plik".
        EXPECT_EQ(
            message_of([&] { sprawdz_zrodlo_per_baza(source, Value("EGIB=" + c.candidate)); }),
            "EGIB: plik " + c.name + " nie ma obiektow tej bazy.");
    }
}

TEST_F(AnswerSourcesTest, without_candidate_files_the_plain_option_values_are_the_candidates) {
    const std::string egib = write("Zasob/A.gml", "<egb:EGB_DzialkaEwidencyjna/>");
    const std::string gesut = write("B.gml", "<ges:GES_PrzewodWodociagowy/>");
    const std::string both = "EGIB=" + egib + "; GESUT=" + gesut;
    // An option as a map with `value` and `label`; the value is the part that can stand for a
    // candidate.
    auto option = [](const std::string& value) {
        return Value::map({{"value", Value(value)}, {"label", Value(value)}});
    };
    // A missing `pliki` and an empty one must behave alike: both fall back to the option values.
    for (const Value& pliki : {Value(), Value::list()}) {
        Value source = Value::map({{"id", Value(SOURCE_DECISION)},
                                   {"kind", Value("choice")},
                                   {"options", Value::list({option(egib), option(both)})}});
        if (!pliki.is_none()) {
            source.set("pliki", pliki);
        }
        // The file of the first option is accepted although no candidate list was given.
        EXPECT_EQ(sprawdz_zrodlo_per_baza(source, Value("EGIB=" + egib)), Value(egib));
        // The per-register option is no candidate file.
        EXPECT_EQ(message_of([&] { sprawdz_zrodlo_per_baza(source, Value(both)); }),
                  "GESUT: plik " + gesut +
                      " nie jest na liscie kandydatow - wybierz plik z opcji pytania.");
    }
    // With neither `pliki` nor options there are no candidates, so even an existing file that
    // holds the register is refused.
    const Value bare = Value::map({{"id", Value(SOURCE_DECISION)}, {"kind", Value("choice")}});
    EXPECT_EQ(message_of([&] { sprawdz_zrodlo_per_baza(bare, Value("EGIB=" + egib)); }),
              "EGIB: plik " + egib +
                  " nie jest na liscie kandydatow - wybierz plik z opcji pytania.");
}

TEST_F(AnswerSourcesTest, register_names_are_found_upper_cased_among_the_aliases) {
    // Mixed letter case such as "EGiB" is included because the name is upper-cased before the
    // lookup.
    for (const auto& [token, baza] :
         std::vector<std::pair<std::string, std::string>>{{"egib", "EGIB"},
                                                          {"EGiB", "EGIB"},
                                                          {"egb", "EGIB"},
                                                          {"bdot500", "BDOT500"},
                                                          {"Bdot", "BDOT500"},
                                                          {"ot", "BDOT500"},
                                                          {"gesut", "GESUT"},
                                                          {"Ges", "GESUT"}}) {
        SCOPED_TRACE(token);
        EXPECT_EQ(zrodla_z_odpowiedzi(Value(token + "=x.gml")),
                  Value::map({{baza, Value("x.gml")}}));
    }
    EXPECT_EQ(BASE_ORDER(), (std::vector<std::string>{"EGIB", "BDOT500", "GESUT"}));
    // The eight spellings above come to seven names, since "egib" and "EGiB" are one once
    // upper-cased; a new alias needs a row there and a new count here.
    EXPECT_EQ(BASE_ALIASES().size(), 7u);
}

} // namespace
} // namespace kal::operat::ledger_schema_outline
