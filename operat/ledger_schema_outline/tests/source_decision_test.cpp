// The base GML source question: candidates, the registers read in blocks,
// the decision's options and question, and the files an answer names.

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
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
#include "host/issued_extracts/issued_extracts.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/source_decision.hpp"
#include "operat/ledger_schema_outline/source_scan.hpp"

namespace kal::operat::ledger_schema_outline {
namespace {

namespace lco = kal::operat::ledger_change_outline;
namespace ie = kal::host::issued_extracts;
namespace fs = std::filesystem;

// The tests compare the whole question text, joined as kQuestion, then any recommendation
// sentence, then kHint, so a change of one character in the produced wording fails them.
constexpr const char* kQuestion =
    "Ktory plik GML jest bazowym zbiorem danych z zasobu dla eksportu roznicowego? "
    "Opcje od najnowszego wydania.";
// Closes the question only when the candidates hold different registers. It starts with a space
// because the parts are joined without a separator.
constexpr const char* kHint =
    " Plik mozna wskazac osobno dla kazdej bazy: EGIB=<plik>; BDOT500=<plik>; GESUT=<plik> "
    "(sciezki z opcji; wersje i migawki kazdej bazy liczone od jej pliku).";
// Follows a report's description when rebase_potrzebny is true, and is dropped together with a
// description that comes out empty.
constexpr const char* kRebase =
    " Eksport od nowszego wydania zostanie zablokowany (source_newer_than_bg), dopoki edycje BG "
    "nie zostana przeniesione na to wydanie (rebase).";

// 2026-12-01 10:15:30 UTC.
constexpr std::time_t kIssued = 1796120130;

/// An issued_extracts that answers with fixed lists and records its calls.
class FakeExtracts final : public ie::Api {
public:
    // Ignores its arguments when answering and records them as one text joined with '|', so a test
    // can check in one comparison what was passed on. The metadata is written in Python style, for
    // example {'k': 1}.
    std::vector<std::string> kandydaci(const std::string& bg_path, const Value& metadata,
                                       const std::string& project_folder) const override {
        calls.push_back(bg_path + "|" + kal::py::py_str(metadata) + "|" + project_folder);
        return candidates;
    }
    // The report "pusty" gives an empty description, which lets a test reach the branch where
    // there is nothing to say. An empty report would still give "opis ", so its absence from a
    // question shows that it was skipped before this call.
    std::string opis_raportu(const Value& raport) const override {
        return raport == Value("pusty") ? std::string() : "opis " + kal::py::py_str(raport);
    }
    std::vector<std::string> candidates;
    // Mutable because kandydaci is const in the interface and still has to record the call.
    mutable std::vector<std::string> calls;
};

class SourceDecisionTest : public ::testing::Test {
protected:
    // Runs before each test: it empties the registry, registers the providers, and only then
    // unloads and loads the module, so no test sees the registrations of the one before.
    void SetUp() override {
        auto& registry = kal::plugin::Registry::instance();
        registry.reset_for_tests();
        kal::host::sheet_items::register_standin();
        kal::host::building_sheet_choices::register_standin();
        kal::host::identifier_realms::register_standin();
        m_extracts = std::make_shared<FakeExtracts>();
        // The registry and the fixture share one object, so a test can set its candidates after
        // load() and read its calls afterwards.
        registry.provide<ie::Api>(ie::MODULE_NAME, m_extracts);
        lco::unload_for_tests();
        unload_for_tests();
        load();
        // The process id keeps test processes running at once apart. Tests in one process get the
        // same path, hence the removal before the folder is created.
        m_dir = fs::temp_directory_path() / ("kal_source_decision_" + std::to_string(::getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const char* tz = std::getenv("TZ");
        // The text "\x01" marks a TZ that was not set, which differs from one set to an empty
        // text. The value is copied because the setenv below may invalidate the pointer from
        // getenv. UTC is needed since the labels show local time: kIssued must read 10:15 on every
        // machine.
        m_tz = tz == nullptr ? std::string("\x01") : std::string(tz);
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    void TearDown() override {
        // An empty function brings back the real disk reader. Without this, a reader set by one
        // test would serve the next, and one that captured a local variable by reference would
        // outlive it.
        detail::set_block_reader_for_tests({});
        if (m_tz == "\x01") {
            ::unsetenv("TZ");
        } else {
            ::setenv("TZ", m_tz.c_str(), 1);
        }
        ::tzset();
        fs::remove_all(m_dir);
        unload_for_tests();
        lco::unload_for_tests();
    }

    // Writes a file into the test folder and fixes its time, so the time in a label is known in
    // advance. Returns the full path, which the tests pass on as a candidate.
    std::string write(const std::string& name, const std::string& content,
                      std::time_t when = kIssued) const {
        const fs::path path = m_dir / name;
        kal::fs::write_file_bytes(path, content);
        // The first entry is the access time, the second the modification time; both get whole
        // seconds.
        const timespec times[2] = {{when, 0}, {when, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path.string();
    }

    /// Hands the file to the scans in blocks of `size` bytes.
    static void read_in_blocks_of(std::size_t size) {
        // The lambda captures size by value because it is called after this function has returned.
        // The size must be at least 1, since a step of 0 would never move through the file.
        detail::set_block_reader_for_tests(
            [size](const std::string& path, const std::function<bool(std::string_view)>& consume) {
                const std::string bytes = kal::fs::read_file_bytes(path);
                for (std::size_t at = 0; at < bytes.size(); at += size) {
                    // A false result from consume means that the scan needs no more bytes, so the
                    // rest of the file is not handed over. The last block may be shorter than
                    // size, as substr stops at the end.
                    if (!consume(std::string_view(bytes).substr(at, size))) {
                        return;
                    }
                }
            });
    }

    std::shared_ptr<FakeExtracts> m_extracts;
    fs::path m_dir;
    std::string m_tz;
};

// Keeps the order of the options, so comparing the result also checks how the candidates are
// ordered.
std::vector<std::string> labels_of(const Value& decision) {
    std::vector<std::string> labels;
    for (const Value& option : decision["options"].elements()) {
        labels.push_back(option["label"].as_str());
    }
    return labels;
}

// --- registers read in blocks ----------------------------------------------------

TEST_F(SourceDecisionTest, registers_read_in_any_blocks_are_those_of_the_whole_file) {
    struct Case {
        std::string content;
        // Expected in the fixed order EGIB, BDOT500, GESUT, not in the order of the tags: the
        // second case has its GES tag first and still lists BDOT500 first.
        std::vector<std::string> registers;
    };
    const std::vector<Case> cases = {
        {"<gml:FeatureCollection>\n <egb:EGB_DzialkaEwidencyjna gml:id=\"a\">", {"EGIB"}},
        {"<x1:GES_PrzewodWodociagowy/>  <ot:OT_Budowla/>", {"BDOT500", "GESUT"}},
        // A long prefix, a tag that only looks like one, then a real one.
        {"<abcdefghijklmnopqrstuvwxyz0123456789:OT_Jezdnia/><p:EGB_1/><p:EG<q:EGB_X",
         {"EGIB", "BDOT500"}},
        // Cut tags that never finish: no prefix, a digit after the code, the end.
        {"<:EGB_X/><EGB_X/><p:EGB__x/></p:GES_X><p:EGB_", {}},
        {"<p:GES_", {}},
        {"<<p::EGB_X/><p:EGB_X", {"EGIB"}},
    };
    // Each text is read with every block size from 1 to its full length. Size 1 cuts every tag
    // between all its characters, and the full length is the uncut read that the others must agree
    // with. One letter after the underscore is enough for a tag to count: "<p:EGB_X" at the end of
    // the text gives EGIB, while "<p:EGB_" gives nothing.
    for (const Case& c : cases) {
        const std::string path = write("plik.gml", c.content);
        for (std::size_t size = 1; size <= c.content.size(); ++size) {
            SCOPED_TRACE(c.content + " in blocks of " + std::to_string(size));
            // The path is the same for every size, so without the reset the later rounds could be
            // answered from the cache and would test no reading.
            detail::reset_bazy_cache();
            read_in_blocks_of(size);
            EXPECT_EQ(bazy_w_gml(path), c.registers);
        }
        fs::remove(path);
    }
}

TEST_F(SourceDecisionTest, a_tag_cut_at_the_block_boundary_of_a_real_read_is_found) {
    // The tag straddles the first block of the read from the disk.
    for (const std::size_t before : {detail::SCAN_BLOCK_BYTES - 1, detail::SCAN_BLOCK_BYTES - 5,
                                     detail::SCAN_BLOCK_BYTES - 9}) {
        // The tag starts 1, 5 or 9 bytes before the end of the block. The first block then ends
        // with "<", with "<egb:" or with "<egb:EGB_", so the cut falls before the prefix, before
        // the code, and before the letter that completes the match.
        SCOPED_TRACE(before);
        detail::reset_bazy_cache();
        const std::string path =
            write("duzy.gml", std::string(before, ' ') + "<egb:EGB_DzialkaEwidencyjna/>");
        EXPECT_EQ(bazy_w_gml(path), std::vector<std::string>{"EGIB"});
    }
}

TEST_F(SourceDecisionTest, a_read_failing_midway_holds_no_register_and_is_not_remembered) {
    const std::string path =
        write("a.gml", "<egb:EGB_Dzialka/>" + std::string(64, ' ') + "<ges:GES_X/>");
    int blocks = 0;
    detail::set_block_reader_for_tests(
        [&blocks](const std::string& file, const std::function<bool(std::string_view)>& consume) {
            const std::string bytes = kal::fs::read_file_bytes(file);
            // The first 16 bytes are "<egb:EGB_Dzialka", so EGIB has already been seen when the
            // read fails. The empty result below therefore shows that a partial finding is
            // discarded, not returned.
            consume(std::string_view(bytes).substr(0, 16));
            ++blocks;
            throw kal::OsError("Nie mozna odczytac pliku: " + file);
        });
    // bazy_w_gml turns the read error into an empty list, whereas decyzja_zrodla lets the same
    // error through to its caller.
    EXPECT_EQ(bazy_w_gml(path), std::vector<std::string>{});
    EXPECT_EQ(blocks, 1);
    EXPECT_EQ(detail::bazy_cache_size(), 0u);
    // The decision fails with the error and remembers nothing either.
    EXPECT_THROW(decyzja_zrodla({path}), kal::OsError);
    EXPECT_EQ(detail::bazy_cache_size(), 0u);
    detail::set_block_reader_for_tests({});
    // The unchanged file now gives both registers. Had the failed read been cached as "no
    // registers", this call would return an empty list.
    EXPECT_EQ(bazy_w_gml(path), (std::vector<std::string>{"EGIB", "GESUT"}));
    EXPECT_EQ(detail::bazy_cache_size(), 1u);
}

TEST_F(SourceDecisionTest, spellings_by_the_windows_rules_share_one_cache_key) {
    // The same file data goes into every key, so only the path can make two keys differ. Letters
    // become lower case, slashes become backslashes and doubled separators collapse:
    // "c:/zasob//a.GML" turns into "c:\zasob\a.gml".
    const kal::fs::FileStat stat{10, 20, true};
    EXPECT_EQ(detail::bazy_cache_key("C:\\Zasob\\A.gml", stat),
              detail::bazy_cache_key("c:/zasob//a.GML", stat));
    EXPECT_EQ(detail::bazy_cache_key("C:\\Zasob\\A.gml", stat).path, "c:\\zasob\\a.gml");
    EXPECT_NE(detail::bazy_cache_key("C:\\Zasob\\A.gml", stat),
              detail::bazy_cache_key("C:\\Zasob\\B.gml", stat));
}

TEST_F(SourceDecisionTest, a_windows_path_in_other_spelling_names_its_candidate) {
    // On this system C:\Zasob\A.gml is one file name of the working folder.
    const fs::path previous = fs::current_path();
    // The candidates below are given as relative names, so they are found only while the test
    // folder is the working folder.
    fs::current_path(m_dir);
    write("C:\\Zasob\\A.gml", "<egb:EGB_DzialkaEwidencyjna/>");
    write("C:\\Zasob\\G.gml", "<ges:GES_PrzewodWodociagowy/>");
    const Value decision = decyzja_zrodla({"C:\\Zasob\\A.gml", "C:\\Zasob\\G.gml"});
    struct Case {
        std::string answer;
        std::string result;
    };
    // Matching ignores letter case and slash direction, but the result carries the candidate's own
    // spelling. Two files come back as pairs with EGIB first, even when the answer starts with
    // GESUT, and one file comes back as a plain path. A bare file name does not match a full path,
    // and a matched file must also hold the register it is named for.
    const std::vector<Case> cases = {
        {"EGIB=c:/zasob/a.gml", "C:\\Zasob\\A.gml"},
        {"GESUT=c:/ZASOB/g.GML; EGIB=c:/zasob/a.gml",
         "EGIB=C:\\Zasob\\A.gml; GESUT=C:\\Zasob\\G.gml"},
        {"EGIB=A.gml",
         "EGIB: plik A.gml nie jest na liscie kandydatow - wybierz plik z opcji pytania."},
        {"GESUT=c:/zasob/a.gml", "GESUT: plik A.gml nie ma obiektow tej bazy."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string got;
        // An answer that is refused throws ValueError. Its message goes into the same variable as
        // a good result, so one table covers both outcomes.
        try {
            got = sprawdz_zrodlo_per_baza(decision, Value(c.answer)).as_str();
        } catch (const kal::ValueError& error) {
            got = error.what();
        }
        EXPECT_EQ(got, c.result);
    }
    fs::current_path(previous);
}

// --- candidates and the files an answer names ---------------------------------------

TEST_F(SourceDecisionTest, candidates_come_from_the_issued_extracts_in_their_order) {
    // The names are deliberately out of alphabetical order, so sorting them on the way would show.
    // A project folder of None reaches the provider as an empty text, seen as the record ending in
    // '|'.
    m_extracts->candidates = {"C:\\b.gml", "C:\\a.gml"};
    EXPECT_EQ(kandydaci_zrodla("C:\\bg.gml", Value::map({{"k", Value(1)}}), Value("D:\\projekt")),
              (std::vector<std::string>{"C:\\b.gml", "C:\\a.gml"}));
    EXPECT_EQ(kandydaci_zrodla("C:\\bg.gml", Value::map(), Value()),
              (std::vector<std::string>{"C:\\b.gml", "C:\\a.gml"}));
    EXPECT_EQ(m_extracts->calls,
              (std::vector<std::string>{"C:\\bg.gml|{'k': 1}|D:\\projekt", "C:\\bg.gml|{}|"}));
    // The provider is looked up at the time of the call, so removing it after load() takes effect
    // at once. The decision needs it even for an empty candidate list.
    kal::plugin::Registry::instance().remove(ie::MODULE_NAME);
    EXPECT_THROW(kandydaci_zrodla("C:\\bg.gml", Value::map(), Value()), kal::ImportError);
    EXPECT_THROW(decyzja_zrodla({}), kal::ImportError);
}

TEST_F(SourceDecisionTest, the_files_of_an_answer) {
    struct Case {
        Value answer;
        std::vector<std::string> files;
    };
    // Files follow the register order and appear once: a.gml stands for both EGIB and OT, so it is
    // listed once, ahead of b.gml for GESUT. The order is not alphabetical, as "a.gml" before
    // "A.gml" shows. Register names may be in lower case, joined with '+', and the file may be
    // quoted. One unreadable part voids the whole answer, including a valid EGIB=a.gml before it.
    const std::vector<Case> cases = {
        {Value("  C:\\zasob\\a.gml "), {"C:\\zasob\\a.gml"}},
        {Value(""), {}},
        {Value(), {}},
        {Value("GESUT=b.gml; EGIB=a.gml; OT=a.gml"), {"a.gml", "b.gml"}},
        {Value("egb + ot = 'x.gml'"), {"x.gml"}},
        // Files equal only in letter case are two texts.
        {Value("EGIB=a.gml; GESUT=A.gml"), {"a.gml", "A.gml"}},
        // An answer that cannot be read names nothing.
        {Value("EGIB=a.gml; x"), {}},
        {Value("XYZ=a.gml"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kal::py::py_str(c.answer));
        EXPECT_EQ(pliki_zrodla(c.answer), c.files);
    }
}

// --- the decision -------------------------------------------------------------------

TEST_F(SourceDecisionTest, options_are_labelled_with_size_time_registers_and_equal_content) {
    // The tag has 12 characters, so 1011 spaces make 1023 bytes, one short of a kilobyte. The size
    // is rounded down and shows as 0 kB, while the 1024 bytes of f.gml further down give 1 kB.
    const std::string a = write("a.gml", "<egb:EGB_X/>" + std::string(1011, ' ')); // 1023 bytes
    const std::string b = write("b.gml", "<ges:GES_X/><ot:OT_Y/>" + std::string(2026, ' ')); // 2048
    // The same bytes with a time one hour later: the label shows 11:15 and still reports identical
    // content, so equality depends on the bytes alone. The file e.gml refers to option 1 as well,
    // the first of its kind, not to option 3.
    const std::string c = write("c.gml", kal::fs::read_file_bytes(a), kIssued + 3600);
    const std::string d = write("d.gml", "<gml:FeatureCollection/>");
    const std::string e = write("e.gml", kal::fs::read_file_bytes(a));
    const Value decision = decyzja_zrodla({a, b, c, d, e});
    EXPECT_EQ(labels_of(decision),
              (std::vector<std::string>{
                  a + " (0 kB, 2026-12-01 10:15, bazy: EGIB)",
                  b + " (2 kB, 2026-12-01 10:15, bazy: BDOT500, GESUT)",
                  c + " (0 kB, 2026-12-01 11:15, bazy: EGIB, tresc identyczna jak opcja 1)",
                  d + " (0 kB, 2026-12-01 10:15, bazy: brak)",
                  e + " (0 kB, 2026-12-01 10:15, bazy: EGIB, tresc identyczna jak opcja 1)"}));
    EXPECT_EQ(decision["id"], Value("gml_zrodlo"));
    EXPECT_EQ(decision["step"], Value("gml_roznicowy"));
    EXPECT_EQ(decision["subject"], Value("gml"));
    EXPECT_EQ(decision["kind"], Value("choice"));
    EXPECT_EQ(decision["status"], Value("open"));
    EXPECT_TRUE(decision["recommended"].is_none());
    EXPECT_EQ(decision["options"][0]["value"], Value(a));
    EXPECT_EQ(decision["pliki"], Value::list({Value(a), Value(b), Value(c), Value(d), Value(e)}));
    EXPECT_EQ(decision["question"], Value(std::string(kQuestion) + kHint));
    // Each file was read once for its digest and its registers together.
    EXPECT_EQ(detail::bazy_cache_size(), 5u);
    const std::string f = write("f.gml", std::string(1024, ' '));
    EXPECT_EQ(labels_of(decyzja_zrodla({f}))[0], f + " (1 kB, 2026-12-01 10:15, bazy: brak)");
}

TEST_F(SourceDecisionTest, the_per_register_hint_needs_candidates_with_different_registers) {
    const std::string a = write("a.gml", "<egb:EGB_X/>");
    // Differs from a.gml in its bytes but holds the same register. The hint depends on the sets of
    // registers, so this pair does not bring it out.
    const std::string b = write("b.gml", "<egb:EGB_Y/> ");
    const std::string g = write("g.gml", "<ges:GES_X/>");
    EXPECT_EQ(decyzja_zrodla({a})["question"], Value(kQuestion));
    EXPECT_EQ(decyzja_zrodla({a, b})["question"], Value(kQuestion));
    EXPECT_EQ(decyzja_zrodla({a, a})["question"], Value(kQuestion));
    EXPECT_EQ(decyzja_zrodla({a, g})["question"], Value(std::string(kQuestion) + kHint));
    const Value none = decyzja_zrodla({});
    EXPECT_EQ(none["question"], Value(kQuestion));
    EXPECT_EQ(none["options"], Value::list());
    EXPECT_EQ(none["pliki"], Value::list());
    // A missing file or a folder among the candidates fails the whole decision; it is not left out
    // of the options.
    EXPECT_THROW(decyzja_zrodla({(m_dir / "brak.gml").string()}), kal::FileNotFoundError);
    EXPECT_THROW(decyzja_zrodla({m_dir.string()}), kal::OsError);
}

TEST_F(SourceDecisionTest, recommendations_add_per_register_options_and_name_newer_issues) {
    const std::string a = write("a.gml", "<egb:EGB_X/>");
    const std::string g = write("g.gml", "<ges:GES_X/>");
    const std::string both = "EGIB=" + a + "; GESUT=" + g;
    const std::string label_a = a + " (0 kB, 2026-12-01 10:15, bazy: EGIB)";
    const std::string label_g = g + " (0 kB, 2026-12-01 10:15, bazy: GESUT)";
    struct Case {
        // Used as the trace text, so a failure names the rule that was broken.
        const char* note;
        Value zalecenie;
        std::vector<std::string> labels;
        // None when the recommended text is not exactly the value of one of the options, even
        // though the question still quotes it.
        Value recommended;
        // The text expected between kQuestion and kHint.
        std::string extra;
    };
    // A per-register text in najnowsze_per_baza becomes a third option, marked as recommended only
    // when it equals the recommendation. A top-level raport takes precedence over those in
    // per_baza, which otherwise appear with the register's name in front. In the per-register case
    // EGIB vanishes with its warning because its description is empty, and BDOT500 because its
    // report is empty. Without a recommendation neither the reports nor the newest issues leave a
    // trace.
    const std::vector<Case> cases = {
        {"per-register recommendation equal to the newest issues: one option",
         Value::map({{"recommended", Value(both)},
                     {"powod", Value("najnowsze wydania")},
                     {"najnowsze_per_baza", Value(both)}}),
         {label_a, label_g, "Osobny plik dla baz (zalecane): " + both},
         Value(both),
         " Zalecany: " + both + " (najnowsze wydania)."},
        {"newest issues apart from the recommendation",
         Value::map({{"recommended", Value(a)},
                     {"powod", Value("r")},
                     {"najnowsze_per_baza", Value(both)}}),
         {label_a, label_g, "Najnowsze wydanie kazdej bazy: " + both},
         Value(a),
         " Zalecany: " + a + " (r)."},
        {"a plain path in other letter case is named but not recommended",
         Value::map({{"recommended", Value(kal::text::upper(a))}, {"powod", Value("r")}}),
         {label_a, label_g},
         Value(),
         " Zalecany: " + kal::text::upper(a) + " (r)."},
        {"a newer issue with the rebase warning",
         Value::map({{"recommended", Value(a)},
                     {"powod", Value("r")},
                     {"raport", Value("R1")},
                     {"rebase_potrzebny", Value(true)}}),
         {label_a, label_g},
         Value(a),
         " Zalecany: " + a + " (r). Nowsze wydanie: opis R1" + kRebase},
        {"a newer issue without rebase",
         Value::map({{"recommended", Value(a)},
                     {"powod", Value("r")},
                     {"raport", Value("R1")},
                     {"rebase_potrzebny", Value(false)}}),
         {label_a, label_g},
         Value(a),
         " Zalecany: " + a + " (r). Nowsze wydanie: opis R1"},
        {"the top-level report hides the per-register ones",
         Value::map({{"recommended", Value(a)},
                     {"powod", Value("r")},
                     {"raport", Value("R1")},
                     {"per_baza", Value::map({{"GESUT", Value::map({{"raport", Value("R2")}})}})}}),
         {label_a, label_g},
         Value(a),
         " Zalecany: " + a + " (r). Nowsze wydanie: opis R1"},
        {"per-register reports in their order; an empty description drops its warning",
         Value::map(
             {{"recommended", Value(a)},
              {"powod", Value("r")},
              {"per_baza", Value::map({{"GESUT", Value::map({{"raport", Value("R2")},
                                                             {"rebase_potrzebny", Value(true)}})},
                                       {"EGIB", Value::map({{"raport", Value("pusty")},
                                                            {"rebase_potrzebny", Value(true)}})},
                                       {"BDOT500", Value::map({{"raport", Value("")}})}})}}),
         {label_a, label_g},
         Value(a),
         " Zalecany: " + a + " (r). GESUT: Nowsze wydanie: opis R2" + kRebase},
        {"reports are read only with a recommendation",
         Value::map({{"raport", Value("R1")}, {"najnowsze_per_baza", Value(a)}}),
         {label_a, label_g},
         Value(),
         ""},
        {"a recommendation without a reason",
         Value::map({{"recommended", Value(a)}}),
         {label_a, label_g},
         Value(a),
         " Zalecany: " + a + "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // The two files hold different registers, so the question ends with kHint in every case
        // here.
        const Value decision = decyzja_zrodla({a, g}, c.zalecenie);
        EXPECT_EQ(labels_of(decision), c.labels);
        EXPECT_EQ(decision["recommended"], c.recommended);
        EXPECT_EQ(decision["question"], Value(std::string(kQuestion) + c.extra + kHint));
        // An added per-register option does not extend this list: it holds just the candidate
        // files.
        EXPECT_EQ(decision["pliki"], Value::list({Value(a), Value(g)}));
    }
}

} // namespace
} // namespace kal::operat::ledger_schema_outline
