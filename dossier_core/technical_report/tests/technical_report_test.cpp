// The technical report generator on a seeded project and small hand-written
// templates: what it reads, what it hands to its steps, its errors in their
// order, and the document it returns.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/console_warnings.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;
namespace report = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace stdfs = std::filesystem;
using docx_fixture::run;

/// A module folder of the test's own, whose szablony/operat the module reads.
class ModuleFolder {
public:
    // Points the module at a private folder in place of its installed one. The test's name is part
    // of the path, so different tests running side by side do not share a folder, and whatever an
    // interrupted run left there is removed first. No template is written yet, which the test of
    // the error order depends on. It needs a running test, since the name is taken from the
    // current test info.
    ModuleFolder() {
        const char* tmp = std::getenv("TMPDIR");
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = (tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path()) /
                 (std::string("sprawozdanie_") + test->name());
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root / "szablony" / "operat");
        kal::fs::set_module_dir(dc::MODULE_NAME, m_root);
    }
    // The registration goes before the folder, so at no point does the module look into a
    // directory that has been deleted.
    ~ModuleFolder() {
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        stdfs::remove_all(m_root);
    }
    // The object owns both the folder and the registration. A copy would remove them at the end of
    // its own life, while the original still relied on them.
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;
    ModuleFolder(ModuleFolder&&) = delete;
    ModuleFolder& operator=(ModuleFolder&&) = delete;

    // The same path the generator looks up and quotes when the template is missing, so the error
    // test can build its message from it.
    stdfs::path template_path() const {
        return m_root / "szablony" / "operat" / dc::SZABLON_SPRAWOZDANIA;
    }
    // Wraps the body XML into a whole .docx package, because the generator opens a real file.
    // Calling it again overwrites the earlier template.
    void write_template(const std::string& body) const {
        kal::fs::write_file_bytes(template_path(), docx_fixture::package(body));
    }

private:
    stdfs::path m_root;
};

std::string para(const std::string& runs) { return "<w:p>" + runs + "</w:p>"; }
std::string cell(const std::string& content, const std::string& properties = {}) {
    return "<w:tc><w:tcPr>" + properties + "</w:tcPr>" + content + "</w:tc>";
}
std::string row(const std::vector<std::string>& cells) {
    std::string out = "<w:tr>";
    for (const std::string& c : cells) {
        out += c;
    }
    return out + "</w:tr>";
}
// The grid is fixed at four columns, so the spans of each row have to add up to four: 1 + 3 or 2 +
// 2 in the templates below.
std::string table(const std::vector<std::string>& rows) {
    std::string out =
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/>"
        "<w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    for (const std::string& r : rows) {
        out += r;
    }
    return out + "</w:tbl>";
}

/// A report template: body placeholders (one split over two runs), a merged
/// cell, the control variants, the file names, the other persons.
std::string report_body() {
    // Read through cell_texts, the first table has ten cells, two to a row: 1 holds the parcels
    // and the precinct, 3 the purpose, 5 the control sentence, 7 the file names and 9 the other
    // persons. Cell 2 is the empty continuation of the vertical merge and takes an index as well.
    // A change to the rows here shifts the indexes used in the tests.
    return para(run("Zgłoszenie {{id_zg", "<w:b/>") + run("loszenia}} z dnia {Data_Zgloszenia}")) +
           para(run("Data: {data_dzisiejsza}; bez zmiennych")) + para(run("{LUB}")) +
           table({row({cell(para(run("Działki")), "<w:vMerge w:val=\"restart\"/>"),
                       cell(para(run("{{ dzialki_przedmiotowe_str }} w {obreb}")),
                            "<w:gridSpan w:val=\"3\"/>")}),
                  row({cell(para(""), "<w:vMerge/>"),
                       cell(para(run("{Cel pracy}")), "<w:gridSpan w:val=\"3\"/>")}),
                  row({cell(para(run("Kontrola")), "<w:gridSpan w:val=\"2\"/>"),
                       cell(para(run("{Pomiar kontrolny wykonano na punkcie osnowy nr ...}")) +
                                para(run("{LUB}")) +
                                para(run("{Pomiar kontrolny wykonano na jednoznacznie ...}")),
                            "<w:gridSpan w:val=\"2\"/>")}),
                  row({cell(para(run("Pliki"))),
                       cell(para(run("{NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu}")),
                            "<w:gridSpan w:val=\"3\"/>")}),
                  row({cell(para(run("Imiona i nazwiska innych osób"))),
                       cell(para(""), "<w:gridSpan w:val=\"3\"/>")})}) +
           table({row({cell(para(run("x"))), cell(para(run("y"))), cell(para(run("z"))),
                       cell(para(run("w")))})});
}

/// What the generator handed to its steps.
struct Seen {
    // Two steps append here, the comparison map and then the change lists, so one full run leaves
    // two entries. Equal entries mean that both steps got the same documents.
    std::vector<std::vector<std::string>> dokumenty;
    std::vector<bool> bez_zmian;
    // The point number as it was handed over, and the flag that says its height is absent.
    std::vector<std::pair<Value, bool>> osnowa;
    int szczegol = 0;
    std::vector<std::string> opis;
    std::vector<std::int64_t> mdcp;
};

// Reduces the rows to their types in the order given, which is enough to see which documents were
// chosen and how they were sorted.
std::vector<std::string> types_of(const report::DokumentySprawozdania& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) {
        out.push_back(r->get_or("typ_dokumentu").as_str());
    }
    return out;
}

// Stands in for the steps that write the real sentences: each notes what it was given and returns
// a short fixed answer, so a test sees what the generator itself decides. The lambdas hold a
// reference to seen, which must therefore outlive the returned object; ma_mape is copied.
report::KrokiSprawozdania steps(Seen& seen, bool ma_mape = true) {
    report::KrokiSprawozdania kroki;
    kroki.mapa_porownania = [&seen, ma_mape](const db::Projekt&,
                                             const report::DokumentySprawozdania& d, bool b) {
        seen.dokumenty.push_back(types_of(d));
        seen.bez_zmian.push_back(b);
        return ma_mape;
    };
    kroki.tekst_wykazow = [&seen](db::DbSession&, const Value&,
                                  const report::DokumentySprawozdania& d,
                                  const report::DzialkiSprawozdania&) {
        seen.dokumenty.push_back(types_of(d));
        // Carries the number of documents in the text, so a test can tell from "Wykazy: 0" that an
        // empty list arrived here and that the answer went on to the description step.
        return std::string("Wykazy: ") + std::to_string(d.size());
    };
    kroki.zdanie_osnowy = [&seen](const Value& nr, bool bez_h) {
        seen.osnowa.emplace_back(nr, bez_h);
        return std::string("Zdanie osnowy.");
    };
    kroki.zdanie_szczegolu = [&seen](const Value&, std::vector<std::string>& ostrzezenia) {
        ++seen.szczegol;
        // Adds to the caller's list instead of returning the warning, so its place in that list
        // shows what the generator had reported before it.
        ostrzezenia.emplace_back("ostrzeżenie szczegółu");
        return std::make_pair(std::string("Zdanie szczegółu."),
                              Value::map({{"pikieta_nr", Value("7")}}));
    };
    kroki.opis_prac = [&seen](const report::OpisPracSprawozdania& o) {
        // Joins everything the description step gets into one line: own text, control sentence,
        // change lists, then mapa or brak, bez or zm, and a mark for the detail's record. A change
        // of order here breaks the literal texts and the ten-character tail compared below.
        seen.opis.push_back(o.opis_prac + "|" + o.zdanie_kontrolne + "|" + o.tekst_wykazow + "|" +
                            (o.ma_mape_porownania ? "mapa" : "brak") + "|" +
                            (o.bez_zmian ? "bez" : "zm") + "|" +
                            (o.rekord_szczegolu.is_none() ? "-" : "rekord"));
    };
    kroki.zdanie_mdcp = [&seen](const docx::Document&, std::int64_t n) {
        seen.mdcp.push_back(n);
        return true;
    };
    return kroki;
}

class TechnicalReport : public ::testing::Test {
protected:
    // Warnings are kept in a state shared by the whole process. Clearing it before and after each
    // test keeps one test's warnings out of the next, even when a test stops halfway.
    void SetUp() override { report::module_state().reset_for_tests(); }
    void TearDown() override { report::module_state().reset_for_tests(); }

    // Members are built before SetUp and destroyed after TearDown, so the folder and the database
    // are there for the whole test, and each test gets new ones.
    ModuleFolder folder;
    project_fixture::SeededDatabase database;

    // Holds the precinct's codes but not its name, so a name in the finished report must have been
    // looked up. No manager, licence number or contractor is set.
    std::int64_t project(const Value& parcels) const {
        return database.add_project(Value::map({{"numer_zgloszenia", Value("GN.6640.7.2026")},
                                                {"zgl_cel", Value("Mapa do celów projektowych")},
                                                {"zgl_obreb", Value("0012")},
                                                {"zgl_id_obreb", Value("061304_5.0012")},
                                                {"zgl_data", Value(kal::Date(2026, 1, 2))},
                                                {"dzialki", parcels}}));
    }
    // The parcel that is not a subject of the work stands between the two that are. The report
    // must therefore give "12/1, 7", in stored order and without 99, and count two parcels.
    std::int64_t two_parcel_project() const {
        return project(
            Value::list({Value::map({{"numer_dzialki", Value("12/1")},
                                     {"identyfikator_pelny", Value("061304_5.0012.12/1")},
                                     {"czy_przedmiotowa", Value(true)}}),
                         Value::map({{"numer_dzialki", Value("99")},
                                     {"identyfikator_pelny", Value("061304_5.0012.99")},
                                     {"czy_przedmiotowa", Value(false)}}),
                         Value::map({{"numer_dzialki", Value("7")},
                                     {"identyfikator_pelny", Value("061304_5.0012.7")},
                                     {"czy_przedmiotowa", Value(true)}})}));
    }
    // Commits in a session of its own, so the row is in the database before the generator reads
    // it. The document column gets some content, which gives the test of unread columns something
    // to leave alone.
    void add_document(std::int64_t projekt_id, const std::string& typ) const {
        db::DbSession session(database.engine());
        auto row = std::make_shared<db::OperatDokument>();
        row->set("projekt_id", Value(projekt_id));
        row->set("typ_dokumentu", Value(typ));
        row->set("nazwa", Value(typ + ".docx"));
        row->set("dokument_docx", Value(std::string("PK-tresc")));
        session.add(row);
        session.commit();
    }

    // Starts with the two keys the generator cannot do without, typ_pomiaru and pliki_bazy;
    // leaving out either gives a KeyError. An extra with the same key replaces the base value, so
    // a test names just what differs.
    static Value data(std::initializer_list<std::pair<std::string, Value>> extra = {}) {
        Value out =
            Value::map({{"typ_pomiaru", Value("ogolne")},
                        {"pliki_bazy", Value::list({Value("egib.gml"), Value("pomiar.txt")})}});
        for (const auto& [key, value] : extra) {
            out.set(key, value);
        }
        return out;
    }

    // Flattens a table into one list, row by row. A horizontally merged cell counts once, however
    // many columns it spans, while the continuation of a vertical merge has an entry of its own.
    // at() throws if the table is not there, instead of reading out of range.
    static std::vector<std::string> cell_texts(const docx::Document& doc, std::size_t table_index) {
        std::vector<std::string> out;
        for (const docx::Row& r : doc.tables().at(table_index).rows()) {
            for (const docx::Cell& c : r.cells_in_order()) {
                out.push_back(c.text());
            }
        }
        return out;
    }
};

TEST_F(TechnicalReport, FillsBodyAndCellsFromTheProjectAndTheReportData) {
    folder.write_template(report_body());
    const std::int64_t id = two_parcel_project();
    // A leftover from an earlier report. The check at the end of the test finds the list empty, so
    // a new call has to start by clearing it.
    report::module_state().ostrzezenia_sprawozdania.emplace_back("z poprzedniego sprawozdania");
    Seen seen;
    // The data give no completion date, so the report takes today's. The clock is fixed for the
    // rest of the test, which makes the body read 09.03.2026.
    const kal::clock::ScopedFixedClock clock(kal::DateTime(2026, 3, 9, 10, 0, 0));
    const std::string bytes = report::generuj_sprawozdanie(
        Value(id),
        data({{"opis_prac", Value("  Opis własny.  ")}, {"inne_osoby", Value("Anna Nowak")}}),
        steps(seen));
    const docx::Document doc = docx::Document::open(bytes, "sprawozdanie.docx");

    const std::vector<docx::Paragraph> body = doc.paragraphs();
    EXPECT_EQ(body[0].text(), "Zgłoszenie GN.6640.7.2026 z dnia 02.01.2026");
    // The placeholder {{id_zgloszenia}} was split over a bold and a plain run; after filling, the
    // paragraph has a single run.
    EXPECT_EQ(body[0].runs().size(), 1U);
    EXPECT_EQ(body[1].text(), "Data: 09.03.2026; bez zmiennych");
    EXPECT_EQ(body[2].text(), "{LUB}"); // the cell rules do not act on the body

    const std::vector<std::string> cells = cell_texts(doc, 0);
    // The cell reads "{{ dzialki_przedmiotowe_str }} w {obreb}", so what follows the parcels is
    // the precinct. It is searched for the name and not compared whole, because how code and name
    // are put together is not the subject here.
    const std::string obreb = cells[1].substr(std::string("12/1, 7 w ").size());
    EXPECT_EQ(cells[1].substr(0, 10), "12/1, 7 w ");
    EXPECT_NE(obreb.find("Obręb Drugi"), std::string::npos) << obreb;
    EXPECT_EQ(cells[3], "Mapa do celów projektowych");
    // The cell had three paragraphs: the control variant became the sentence, while the separator
    // and the detail variant were emptied but not removed. Joined by line feeds, the two empty
    // ones leave "\n\n" at the end.
    EXPECT_EQ(cells[5], std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO) + "\n\n");
    EXPECT_EQ(cells[7], "egib.gml\npomiar.txt");
    EXPECT_EQ(cells[9], "Anna Nowak");
    // This template has two tables and the description step is noted twice with the same content;
    // the shipped template, with one table, gives one entry. The surveyor's text arrives trimmed,
    // and the last field is "-" because a general survey has no detail record.
    EXPECT_EQ(seen.opis, (std::vector<std::string>{
                             "Opis własny.|" + std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO) +
                                 "|Wykazy: 0|mapa|zm|-",
                             "Opis własny.|" + std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO) +
                                 "|Wykazy: 0|mapa|zm|-"}));
    // The data do not state that the boundary points agree, so the step for that sentence is not
    // called.
    EXPECT_TRUE(seen.mdcp.empty());
    EXPECT_TRUE(dc::pobierz_ostrzezenia_sprawozdania().empty());
}

// The kind is matched exactly, capital letters included. For a control point, a missing height key
// and a height given as none are different things: only the latter passes true to the step and
// adds a warning, and 0.0 is a height like any other.
TEST_F(TechnicalReport, ControlSentenceByMeasurementKind) {
    folder.write_template(report_body());
    const std::int64_t id = two_parcel_project();
    struct Case {
        std::string name;
        Value extra;
        std::string sentence;
        std::vector<std::pair<Value, bool>> osnowa;
        std::vector<std::string> warnings;
    };
    // Begins with a space and is joined straight to the number, which is quoted untrimmed. The
    // number " 5 " therefore gives two spaces on either side of the 5 in the expected text.
    const std::string h_warning_tail = " bez wysokości H - w zdaniu o pomiarze kontrolnym "
                                       "pominięto dh; potwierdź H z opisu topograficznego.";
    const std::string no_number = "Pomiar kontrolny na punkcie osnowy: brak numeru punktu osnowy.";
    const auto kind_warning = [](const std::string& kind) {
        return "typ_pomiaru \u201e" + kind +
               "\u201d to nie ogolne ani osnowa: użyto zdania o pomiarze kontrolnym szczegółu";
    };
    // The number goes to the step as it was given, spaces included; blank or missing, it adds a
    // warning but does not stop the report. Where two warnings apply, the missing number comes
    // before the missing height, and the unknown kind before what the detail step reports.
    const std::vector<Case> cases = {
        {"general",
         Value::map({{"typ_pomiaru", Value("ogolne")}}),
         std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO),
         {},
         {}},
        {"detail",
         Value::map({{"typ_pomiaru", Value("szczegol")}}),
         "Zdanie szczegółu.",
         {},
         {"ostrzeżenie szczegółu"}},
        // Any other kind takes the detail's sentence, and says so first.
        {"capital letter is no general kind",
         Value::map({{"typ_pomiaru", Value("Ogolne")}}),
         "Zdanie szczegółu.",
         {},
         {kind_warning("Ogolne"), "ostrzeżenie szczegółu"}},
        {"another kind of survey",
         Value::map({{"typ_pomiaru", Value("GNSS RTN")}}),
         "Zdanie szczegółu.",
         {},
         {kind_warning("GNSS RTN"), "ostrzeżenie szczegółu"}},
        {"a value that is no text",
         Value::map({{"typ_pomiaru", Value(std::int64_t{3})}}),
         "Zdanie szczegółu.",
         {},
         {kind_warning("3"), "ostrzeżenie szczegółu"}},
        {"control point, H key missing",
         Value::map({{"typ_pomiaru", Value("osnowa")}, {"nr_punktu_osnowy", Value(" 5 ")}}),
         "Zdanie osnowy.",
         {{Value(" 5 "), false}},
         {}},
        {"control point, H given",
         Value::map({{"typ_pomiaru", Value("osnowa")},
                     {"nr_punktu_osnowy", Value("5")},
                     {"h_punktu_osnowy", Value(0.0)}}),
         "Zdanie osnowy.",
         {{Value("5"), false}},
         {}},
        {"control point, H absent-valued",
         Value::map({{"typ_pomiaru", Value("osnowa")},
                     {"nr_punktu_osnowy", Value(" 5 ")},
                     {"h_punktu_osnowy", Value()}}),
         "Zdanie osnowy.",
         {{Value(" 5 "), true}},
         {"Punkt osnowy  5 " + h_warning_tail}},
        {"control point without a number",
         Value::map({{"typ_pomiaru", Value("osnowa")},
                     {"nr_punktu_osnowy", Value("  ")},
                     {"h_punktu_osnowy", Value()}}),
         "Zdanie osnowy.",
         {{Value("  "), true}},
         {no_number, "Punkt osnowy   " + h_warning_tail}},
        {"control point, number key missing",
         Value::map({{"typ_pomiaru", Value("osnowa")}}),
         "Zdanie osnowy.",
         {{Value(), false}},
         {no_number}},
    };
    // All the cases run on one project within one test, so the exact comparison of warnings also
    // shows that nothing is carried over from the previous call.
    for (const Case& c : cases) {
        Seen seen;
        Value dane = data();
        for (const std::string& key : c.extra.keys()) {
            dane.set(key, c.extra[key]);
        }
        const docx::Document doc = docx::Document::open(
            report::generuj_sprawozdanie(Value(id), dane, steps(seen)), "s.docx");
        EXPECT_EQ(cell_texts(doc, 0)[5], c.sentence + "\n\n") << c.name;
        EXPECT_EQ(seen.osnowa, c.osnowa) << c.name;
        EXPECT_EQ(dc::pobierz_ostrzezenia_sprawozdania(), c.warnings) << c.name;
    }
}

// Each call is wrong in a way that shows which check comes first: the date before the template,
// the template before the project, and the project before any step runs. A user with several
// mistakes thus meets them in a steady order, and moving a check changes which message appears.
TEST_F(TechnicalReport, ErrorsComeInTheirOrder) {
    const std::int64_t id = two_parcel_project();
    Seen seen;
    const auto kroki = steps(seen);
    // No template yet: the date is read first.
    EXPECT_THROW(report::generuj_sprawozdanie(
                     Value(id), data({{"data_zakonczenia", Value("wczoraj")}}), kroki),
                 kal::ValueError);
    try {
        // Both the project and the template are missing here. The template has to be the one
        // reported, so the file is looked for before the project is read.
        report::generuj_sprawozdanie(Value(id + 100), data(), kroki);
        FAIL() << "no template";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Nie znaleziono szablonu sprawozdania: " + folder.template_path().string());
    }
    folder.write_template(report_body());
    try {
        report::generuj_sprawozdanie(Value(id + 100), data(), kroki);
        FAIL() << "no project";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Nie znaleziono projektu o ID " + std::to_string(id + 100));
    }
    // Neither the comparison-map step nor the change-list step noted anything, so the failures so
    // far came before the steps.
    EXPECT_TRUE(seen.dokumenty.empty());

    Value without_kind = data();
    // The key is removed and not set to none, because the two differ: a missing key ends in a
    // KeyError.
    without_kind.erase("typ_pomiaru");
    EXPECT_THROW(report::generuj_sprawozdanie(Value(id), without_kind, kroki), kal::KeyError);
    Value without_files = data();
    without_files.erase("pliki_bazy");
    EXPECT_THROW(report::generuj_sprawozdanie(Value(id), without_files, kroki), kal::KeyError);

    // The comparison-map error ends the call before the template is opened:
    // the change-list step never runs.
    report::KrokiSprawozdania map_fails = kroki;
    // Only this step is exchanged; the others still write to seen. The change-list step would
    // leave an entry there if it ran after the error.
    map_fails.mapa_porownania = [](const db::Projekt&, const report::DokumentySprawozdania&,
                                   bool) -> bool {
        throw kal::BrakMapyPorownaniaDlaMdcpError("brak mapy");
    };
    // Earlier calls in this test may have left entries, which would spoil the check for an empty
    // list below.
    seen.dokumenty.clear();
    EXPECT_THROW(report::generuj_sprawozdanie(Value(id), data(), map_fails),
                 kal::BrakMapyPorownaniaDlaMdcpError);
    EXPECT_TRUE(seen.dokumenty.empty());

    // A value of the wrong kind: a Polish message naming the key and the
    // value as the data file writes them, and no reader's English after it.
    struct WrongKind {
        const char* key;
        Value given;
        std::string message;
    };
    // A bare string and an object are both refused as file names, although either could be walked
    // through element by element. The agreement flag is set in each case because the parcel count
    // serves the sentence that this flag asks for.
    for (const WrongKind& c : {WrongKind{"liczba_przedmiotowych", Value("dwa"),
                                         "Dane sprawozdania: liczba działek przedmiotowych "
                                         "\"liczba_przedmiotowych\":\"dwa\" nie jest liczbą "
                                         "całkowitą."},
                               WrongKind{"liczba_przedmiotowych", Value::list({Value(2)}),
                                         "Dane sprawozdania: liczba działek przedmiotowych "
                                         "\"liczba_przedmiotowych\":[2] nie jest liczbą "
                                         "całkowitą."},
                               WrongKind{"pliki_bazy", Value("a.gml"),
                                         "Dane sprawozdania: nazwy wczytanych plików "
                                         "\"pliki_bazy\":\"a.gml\" muszą być listą tekstów, np. "
                                         "\"pliki_bazy\":[\"dane.gml\"]."},
                               WrongKind{"pliki_bazy", Value::map({{"a", Value(1)}}),
                                         "Dane sprawozdania: nazwy wczytanych plików "
                                         "\"pliki_bazy\":{\"a\":1} muszą być listą tekstów, np. "
                                         "\"pliki_bazy\":[\"dane.gml\"]."}}) {
        try {
            report::generuj_sprawozdanie(
                Value(id), data({{"mdcp_granice_zgodne", Value(true)}, {c.key, c.given}}), kroki);
            FAIL() << c.message;
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Warnings appended before a failure stay for the host.
    EXPECT_THROW(
        report::generuj_sprawozdanie(
            Value(id), data({{"typ_pomiaru", Value("osnowa")}, {"pliki_bazy", Value()}}), kroki),
        kal::Error);
    // The survey kind adds its warning first and the file list fails later. The list is cleared at
    // the start of a call and not on failure, so the host can still show what was found before the
    // error.
    EXPECT_EQ(dc::pobierz_ostrzezenia_sprawozdania(),
              (std::vector<std::string>{
                  "Pomiar kontrolny na punkcie osnowy: brak numeru punktu osnowy."}));
}

// The count given in the data goes before the count taken from the project, also as text with
// spaces: " 3 " gives 3. Empty text counts as not given, so the two parcels of the project are
// used. A project without subject parcels still gives 1, the lowest count the sentence is asked
// for here. With the flag false the step is not called, whatever the count says.
TEST_F(TechnicalReport, BoundaryPointSentenceCount) {
    folder.write_template(report_body());
    const std::int64_t two = two_parcel_project();
    const std::int64_t none = project(Value::list({}));
    struct Case {
        std::int64_t projekt;
        Value extra;
        std::vector<std::int64_t> expected;
    };
    const std::vector<Case> cases = {
        {two, Value::map({{"mdcp_granice_zgodne", Value(true)}}), {2}},
        {none, Value::map({{"mdcp_granice_zgodne", Value(true)}}), {1}},
        {none,
         Value::map(
             {{"mdcp_granice_zgodne", Value(true)}, {"liczba_przedmiotowych", Value(" 3 ")}}),
         {3}},
        {two,
         Value::map({{"mdcp_granice_zgodne", Value(true)}, {"liczba_przedmiotowych", Value("")}}),
         {2}},
        {two,
         Value::map({{"mdcp_granice_zgodne", Value(false)}, {"liczba_przedmiotowych", Value(5)}}),
         {}},
    };
    for (const Case& c : cases) {
        Seen seen;
        Value dane = data();
        for (const std::string& key : c.extra.keys()) {
            dane.set(key, c.extra[key]);
        }
        report::generuj_sprawozdanie(Value(c.projekt), dane, steps(seen));
        EXPECT_EQ(seen.mdcp, c.expected) << kal::json::dumps(c.extra);
    }
}

TEST_F(TechnicalReport, DocumentsInIdOrderPreviewReplacesChangeListsAndHeavyColumnsStayUnread) {
    folder.write_template(report_body());
    const std::int64_t id = two_parcel_project();
    // Saved one by one, so the ids rise in this order, and the generator has to hand the documents
    // over in the same one.
    for (const char* typ : {"wzde_dzialka", "okladka", "wzde_budynek", "mapa_porownania"}) {
        add_document(id, typ);
    }
    Seen seen;
    {
        // The log covers just this call. The columns with whole documents and cached survey data
        // can be very large, so their names must not turn up in any statement; a query that loads
        // full rows would fail here.
        db::StatementLog log;
        report::generuj_sprawozdanie(Value(id), data({{"bez_zmian", Value("tak")}}), steps(seen));
        for (const std::string& statement : log.statements()) {
            EXPECT_EQ(statement.find("dokument_docx"), std::string::npos) << statement;
            EXPECT_EQ(statement.find("gml_cache_json"), std::string::npos) << statement;
        }
    }
    const std::vector<std::string> stored = {"wzde_dzialka", "okladka", "wzde_budynek",
                                             "mapa_porownania"};
    EXPECT_EQ(seen.dokumenty, (std::vector<std::vector<std::string>>{stored, stored}));
    // The flag was given as the text "tak", and non-empty text counts as true. In the second call
    // the key is missing and the step gets false.
    EXPECT_EQ(seen.bez_zmian, std::vector<bool>{true});

    Seen preview;
    // The preview brings a point list and a comparison map. Both stored change lists go and the
    // point list is added at the end, while the map appears once, since the stored one stays and
    // the preview's is not added.
    report::generuj_sprawozdanie(
        Value(id),
        data({{"dokumenty_podgladu",
               Value::list({Value::map({{"typ_dokumentu", Value("wzde_punkt")}}),
                            Value::map({{"typ_dokumentu", Value("mapa_porownania")}})})}}),
        steps(preview, false));
    const std::vector<std::string> replaced = {"okladka", "mapa_porownania", "wzde_punkt"};
    EXPECT_EQ(preview.dokumenty, (std::vector<std::vector<std::string>>{replaced, replaced}));
    EXPECT_EQ(preview.bez_zmian, std::vector<bool>{false});
    // The last ten characters are the part from the map field on. The map step answered false this
    // time, and "brak" shows that this answer, not the presence of a stored map, decides what the
    // description step is told.
    EXPECT_EQ(preview.opis[0].substr(preview.opis[0].size() - 10), "|brak|zm|-");
}

TEST_F(TechnicalReport, DataEnterAsTextOnlyAndForbiddenCharactersAreLeftOut) {
    folder.write_template(report_body());
    const std::int64_t id = two_parcel_project();
    Seen seen;
    // The literal is cut after \x01 because a hex escape takes in all the hex digits that follow,
    // and the A of "Anna" is one of them. The values try a paragraph element, an ampersand, quotes
    // and the end mark of a CDATA section.
    const std::string bytes = report::generuj_sprawozdanie(
        Value(id),
        data({{"inne_osoby", Value("<w:p/>\x01"
                                   "Anna & \"Jan\"\x0b")},
              {"pliki_bazy", Value::list({Value("a\x02.gml"), Value("]]><x/>")})}}),
        steps(seen));
    const docx::Document doc = docx::Document::open(bytes, "s.docx");
    const std::vector<std::string> cells = cell_texts(doc, 0);
    EXPECT_EQ(cells[7], "a.gml\n]]><x/>");
    EXPECT_EQ(cells[9], "<w:p/>Anna & \"Jan\"");
    // If "<w:p/>" had gone in as markup, the cell would hold another paragraph. One paragraph,
    // with those characters in its text, shows that it was escaped.
    EXPECT_EQ(doc.tables()[0].rows()[4].cells_in_order()[1].paragraphs().size(), 1U);
}

// A character no document may hold, in a project column read by several
// placeholder spellings or in the report data, is left out with one
// warning naming the record and the field.
TEST_F(TechnicalReport, ForbiddenCharactersAreLeftOutWithAWarningNamingTheirField) {
    folder.write_template(report_body());
    // The literal is split because the 7 after \x0b would be read as part of the hex escape.
    const std::int64_t id = database.add_project(Value::map(
        {{"numer_zgloszenia", Value("GN.6640.\x0b"
                                    "7.2026")},
         {"zgl_cel", Value("Mapa do celów projektowych")},
         {"zgl_obreb", Value("0012")},
         {"zgl_id_obreb", Value("061304_5.0012")},
         {"zgl_data", Value(kal::Date(2026, 1, 2))},
         {"dzialki", Value::list({Value::map({{"numer_dzialki", Value("12/1")},
                                              {"identyfikator_pelny", Value("061304_5.0012.12/1")},
                                              {"czy_przedmiotowa", Value(true)}})})}}));
    Seen seen;
    // Collects the console output for as long as it lives, so it has to stand before the call
    // whose warnings are wanted.
    const kal::console::ConsoleCapture capture;
    (void)report::generuj_sprawozdanie(
        Value(id),
        data({{"inne_osoby", Value("Anna\x01 Nowak\x0b")}, {"opis_prac", Value("Opis\x02 prac.")}}),
        steps(seen));
    const std::vector<std::string> warnings =
        dossier_core_tests::operat_warning_lines(capture.text());
    // The codes are decimal: \x0b is reported as 11. The column numer_zgloszenia feeds two
    // spellings of the placeholder and still gives one warning, and a field with two forbidden
    // characters lists both codes in one line. The exact comparison also fixes the order of the
    // three lines.
    EXPECT_EQ(
        warnings,
        (std::vector<std::string>{
            "[OPERAT] UWAGA: dane sprawozdania, pole opis_prac: usunięto znaki niedozwolone w "
            "dokumencie (kody 2)",
            "[OPERAT] UWAGA: Kolumna numer_zgloszenia tabeli projekty (rekord " +
                std::to_string(id) + "): usunięto znaki niedozwolone w dokumencie (kody 11)",
            "[OPERAT] UWAGA: dane sprawozdania, pole inne_osoby: usunięto znaki niedozwolone w "
            "dokumencie (kody 1, 11)",
        }));
}

TEST_F(TechnicalReport, ShippedTemplateLeavesNoPlaceholderOrBracedLine) {
    const stdfs::path shipped = stdfs::path(KAL_SZABLONY_DIR) / dc::SZABLON_SPRAWOZDANIA;
    // Puts the template that ships with the program into the test's folder, so it is filled as it
    // will be in use. copy_file refuses to overwrite, which is no trouble in a folder made anew
    // for the test.
    stdfs::copy_file(shipped, folder.template_path());
    const std::int64_t id = two_parcel_project();
    Seen seen;
    const std::string bytes =
        report::generuj_sprawozdanie(Value(id),
                                     data({{"inne_osoby", Value("Anna Nowak")},
                                           {"typ_pomiaru", Value("osnowa")},
                                           {"nr_punktu_osnowy", Value("12")}}),
                                     steps(seen));
    const docx::Document doc = docx::Document::open(bytes, "s.docx");
    std::string all;
    for (const docx::Paragraph& p : doc.paragraphs()) {
        all += p.text() + "\n";
    }
    for (const docx::Table& t : doc.tables()) {
        for (const docx::Row& r : t.rows()) {
            for (const docx::Cell& c : r.cells_in_order()) {
                all += c.text() + "\n";
            }
        }
    }
    // Searches the body as well as the cells. The cell rules do not reach body paragraphs, so a
    // braced line moved out of the table in the template would be caught here.
    EXPECT_EQ(all.find('{'), std::string::npos) << all;
    EXPECT_EQ(all.find('}'), std::string::npos) << all;
    EXPECT_NE(all.find("12/1, 7"), std::string::npos);
    EXPECT_NE(all.find("Zdanie osnowy."), std::string::npos);
    EXPECT_NE(all.find("egib.gml\npomiar.txt"), std::string::npos);
    EXPECT_NE(all.find("Anna Nowak"), std::string::npos);
    EXPECT_EQ(all.find("Sporządzono wykaz"), std::string::npos);
    // The shipped template has one table, and the description step is called once for it.
    EXPECT_EQ(seen.opis.size(), 1U);
}

/// Every row of the shipped template as a county office reads it: the
/// heading and the filled cell, line by line, for a survey without changes.
TEST_F(TechnicalReport, ShippedTemplateStatesOnlyWhatTheProjectAndTheDataFill) {
    const stdfs::path shipped = stdfs::path(KAL_SZABLONY_DIR) / dc::SZABLON_SPRAWOZDANIA;
    stdfs::copy_file(shipped, folder.template_path());
    const std::int64_t id = database.add_project(Value::map(
        {{"numer_zgloszenia", Value("GN.6640.7.2026")},
         {"zgl_cel", Value("Mapa do celów projektowych")},
         {"zgl_obreb", Value("0012")},
         {"zgl_id_obreb", Value("061304_5.0012")},
         {"zgl_data", Value(kal::Date(2026, 1, 2))},
         {"zgl_kierownik", Value("Jan Kowalski")},
         {"kierownik_nr_upr", Value("12345")},
         {"ksiega_robot", Value("KR 7/2026")},
         {"zgl_wykonawca_nazwa", Value("Geo-Test")},
         {"zgl_wykonawca_adres", Value("ul. Polna 1, Kielce")},
         {"zgl_wykonawca_id", Value("6570000000")},
         {"dzialki", Value::list({Value::map({{"numer_dzialki", Value("12/1")},
                                              {"identyfikator_pelny", Value("061304_5.0012.12/1")},
                                              {"czy_przedmiotowa", Value(true)}})})}}));
    // Uses the public entry point, which runs the module's own steps, so these texts are the ones
    // a real report holds. The completion date is given in the data, so the clock need not be
    // fixed: "2026-03-09" comes out as "09.03.2026".
    const std::string bytes = dc::generuj_sprawozdanie_techniczne(
        Value(id), data({{"bez_zmian", Value(true)},
                         {"data_zakonczenia", Value("2026-03-09")},
                         {"opis_prac", Value("Pomierzono ogrodzenie.")},
                         {"inne_osoby", Value("Anna Nowak")}}));
    const docx::Document doc = docx::Document::open(bytes, "s.docx");
    ASSERT_EQ(doc.tables().size(), 1U);
    std::vector<std::vector<std::string>> rows;
    for (const docx::Row& r : doc.tables()[0].rows()) {
        std::vector<std::string> texts;
        for (const docx::Cell& c : r.cells_in_order()) {
            texts.push_back(c.text());
        }
        rows.push_back(texts);
    }
    // Fatal, because the next lines use rows 3 and 12 by index.
    ASSERT_EQ(rows.size(), 15U);
    // The description is made of several passages, so it is set aside and replaced by a marker.
    // The table can then be compared whole, and the description is checked for its parts further
    // down.
    const std::string opis = rows[12].at(0);
    rows[12] = {"(opis)"};
    // Copied into the expected rows, so the table comparison says nothing about this cell; the
    // separate check that it is not empty does.
    const std::string obreb = rows[3].at(1);
    const std::vector<std::vector<std::string>> expected = {
        {"Identyfikator zgłoszenia", "GN.6640.7.2026"},
        {"Data zgłoszenia pracy", "02.01.2026"},
        {"Cel pracy", "Mapa do celów projektowych\n"},
        {"Obręb ewidencyjny", obreb},
        {"Działki przedmiotowe", "12/1"},
        {"Wykonawca", "Geo-Test\nul. Polna 1, Kielce\nNIP: 6570000000"},
        {"Kierownik prac", "Jan Kowalski\nnr uprawnień zawodowych: 12345"},
        {"Księga robót", "KR 7/2026"},
        {"Pomiar kontrolny", std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO)},
        {"Materiały wykorzystane", "Pliki danych wczytane do programu:\negib.gml\npomiar.txt"},
        {"Analiza materiałów",
         "Materiały państwowego zasobu oceniono pod względem: przydatność do dalszego "
         "wykorzystania - materiały przydatne."},
        {"Opis przebiegu i wyników wykonanych prac geodezyjnych"},
        {"(opis)"},
        {"Imiona i nazwiska innych osób biorących udział w pracy", "Anna Nowak"},
        {"Data sporządzenia sprawozdania", "09.03.2026"},
    };
    EXPECT_EQ(rows, expected);
    // At least some precinct text must have been found for the codes of the project.
    EXPECT_FALSE(obreb.empty());
    // The description cell spans the whole grid of the table.
    EXPECT_EQ(doc.tables()[0].rows()[12].grid_cells().size(), 4U);
    // One cell across four grid columns: the grid view repeats it for each column and the plain
    // view gives it once. Code that fills this row has to cope with the same cell standing at four
    // positions.
    EXPECT_EQ(doc.tables()[0].rows()[12].cells_in_order().size(), 1U);
    EXPECT_NE(opis.find("Pomierzono ogrodzenie.\n"), std::string::npos) << opis;
    EXPECT_NE(opis.find(std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO)), std::string::npos)
        << opis;
    // The flag bez_zmian is set, so the description has to say that the survey showed no changes.
    EXPECT_NE(opis.find("nie wykazało zmian"), std::string::npos) << opis;
    // Nothing names a comparison map as a document made.
    for (const auto& r : rows) {
        for (const std::string& text : r) {
            EXPECT_EQ(text.find("Mapa porównania"), std::string::npos) << text;
        }
    }
    std::vector<std::string> body;
    for (const docx::Paragraph& p : doc.paragraphs()) {
        body.push_back(p.text());
    }
    // Compared as a whole list, so an added or lost paragraph outside the table fails too. The
    // signature lines are filled from the project's manager fields.
    EXPECT_EQ(body, (std::vector<std::string>{"SPRAWOZDANIE TECHNICZNE", "", "Sporządził:",
                                              "Jan Kowalski", "nr uprawnień zawodowych 12345"}));
}

TEST_F(TechnicalReport, BoundaryPointSentenceForOneAndTwoParcelsThroughTheModulesOwnSteps) {
    // The first row has four separate cells, the last with an old text that must give way to the
    // description. The second row holds the words the boundary-point sentence is attached to. The
    // template is written once and serves both projects, as the generator reads it and returns new
    // bytes.
    folder.write_template(
        table({row({cell(para(run("Opis przebiegu i wyniki wykonanych prac geodezyjnych"))),
                    cell(para("")), cell(para("")), cell(para(run("stary opis")))}),
               row({cell(para(run("Materiały oceniono: przydatność do dalszego wykorzystania"))),
                    cell(para(""), "<w:gridSpan w:val=\"3\"/>")})}));
    const std::int64_t two = two_parcel_project();
    const std::int64_t one =
        project(Value::list({Value::map({{"numer_dzialki", Value("5")},
                                         {"identyfikator_pelny", Value("061304_5.0012.5")},
                                         {"czy_przedmiotowa", Value(true)}})}));
    struct Case {
        std::int64_t projekt;
        std::string start;
    };
    // The sentence is in the singular for one parcel and in the plural for two. The count comes
    // from the subject parcels of each project, since the data do not give one.
    for (const Case& c : {Case{one, "Punkty graniczne działki przedmiotowej spełniają"},
                          Case{two, "Punkty graniczne działek przedmiotowych spełniają"}}) {
        const std::string bytes = dc::generuj_sprawozdanie_techniczne(
            Value(c.projekt), data({{"mdcp_granice_zgodne", Value(true)},
                                    {"opis_prac", Value("Opis własny.")},
                                    {"bez_zmian", Value(true)},
                                    {"zdania_profilu", Value::list({Value("Zdanie profilu.")})}}));
        const docx::Document doc = docx::Document::open(bytes, "s.docx");
        const std::vector<std::string> cells = cell_texts(doc, 0);
        // The sentence is added in the same cell, one space after the text that was there, and
        // that text is kept. Comparing with the module's own function fixes the place of the
        // sentence, and the check of its beginning fixes the grammatical number.
        EXPECT_EQ(cells[4], "Materiały oceniono: przydatność do dalszego wykorzystania " +
                                dc::detail::zdanie_mdcp_granice(c.projekt == one ? 1 : 2))
            << c.start;
        EXPECT_NE(cells[4].find(c.start), std::string::npos);
        // The description cell holds the passages, the surveyor's own text among them.
        EXPECT_EQ(cells[3].find("stary opis"), std::string::npos);
        // The line feed belongs to the check: each passage stands on a line of its own and is
        // followed by another.
        EXPECT_NE(cells[3].find("Zdanie profilu.\n"), std::string::npos) << cells[3];
        EXPECT_NE(cells[3].find("Opis własny.\n"), std::string::npos) << cells[3];
        EXPECT_NE(cells[3].find(std::string(dc::ZDANIE_OGOLNE_POMIARU_KONTROLNEGO)),
                  std::string::npos);
    }
}

} // namespace
