// The cover page and the table of contents, filled from a seeded project
// with small hand-written templates.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/docx/cover.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/database/database.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace docx = kal::dossier_core::docx;
namespace stdfs = std::filesystem;

/// A module folder of the test's own, whose szablony/operat the module reads.
class ModuleFolder {
public:
    // The folder is named after the running test, so two tests do not share templates.
    // current_test_info gives null outside a running test, so an object of this class can be made
    // only while one runs, as a fixture member is.
    ModuleFolder() {
        const char* tmp = std::getenv("TMPDIR");
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = (tmp != nullptr ? stdfs::path(tmp) : stdfs::temp_directory_path()) /
                 (std::string("okladka_") + test->name());
        // Leftovers of an interrupted run are removed first; otherwise an old template could
        // satisfy a test that expects none.
        stdfs::remove_all(m_root);
        stdfs::create_directories(m_root / "szablony" / "operat");
        // From here until the destructor, the module looks for its templates under this folder.
        kal::fs::set_module_dir(dc::MODULE_NAME, m_root);
    }
    // The redirection is withdrawn before the folder is deleted, so the module is not left
    // pointing at a path that no longer exists.
    ~ModuleFolder() {
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        stdfs::remove_all(m_root);
    }
    // One object owns the folder and the redirection. A copy or a moved-from object would delete
    // the folder and clear the setting while the other still needed them.
    ModuleFolder(const ModuleFolder&) = delete;
    ModuleFolder& operator=(const ModuleFolder&) = delete;
    ModuleFolder(ModuleFolder&&) = delete;
    ModuleFolder& operator=(ModuleFolder&&) = delete;

    stdfs::path templates() const { return m_root / "szablony" / "operat"; }
    // Writes the bytes as given without checking them, which lets a test plant a file that is no
    // docx at all.
    void write(const std::string& name, const std::string& bytes) const {
        kal::fs::write_file_bytes(templates() / name, bytes);
    }

private:
    stdfs::path m_root;
};

// The order matters: cover_body writes one paragraph per key in this order, and the tests pair
// line i with key i. Adding or removing a key also shifts the fixed line numbers 6 and 8 used
// below.
const std::vector<std::string> kDateKeys = {"{DATA_ZAKONCZENIA_PRAC}", "{DATA_DZIS}",
                                            "{DATA_DZISIEJSZA}",       "{data_dzisiejsza}",
                                            "{{data_dzisiejsza}}",     "{{ data_dzisiejsza }}"};

/// One paragraph per date key, the work's name split over two runs, and two
/// sections: Letter landscape, then A4 landscape.
std::string cover_body() {
    std::string body;
    for (const std::string& key : kDateKeys) {
        body += "<w:p>" + docx_fixture::run(key) + "</w:p>";
    }
    // The key is cut between a bold and a plain run, so it is found only if the replacement works
    // on the paragraph's joined text and not run by run.
    body += "<w:p>" + docx_fixture::run("{NAZWA_", "<w:b/>") +
            docx_fixture::run("PRACY} / {OBREB}") + "</w:p>";
    // A w:sectPr inside paragraph properties closes the section it stands in, so this empty
    // paragraph, index 7, ends the Letter section. The one at the end of the body describes the
    // last section.
    body += "<w:p><w:pPr><w:sectPr><w:pgSz w:w=\"15840\" w:h=\"12240\" w:orient=\"landscape\"/>"
            "<w:pgMar w:top=\"720\" w:right=\"720\" w:bottom=\"720\" w:left=\"720\" w:header=\"0\" "
            "w:footer=\"0\" "
            "w:gutter=\"0\"/></w:sectPr></w:pPr></w:p>";
    body += "<w:p>" + docx_fixture::run("{NR_ID_ZGLOSZENIA}") + "</w:p>";
    body += "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/><w:pgMar "
            "w:top=\"1134\" "
            "w:right=\"567\" w:bottom=\"1134\" w:left=\"567\" w:header=\"709\" w:footer=\"709\" "
            "w:gutter=\"0\"/>"
            "<w:cols w:space=\"708\"/></w:sectPr>";
    return body;
}

// The generators receive just a project id, so the templates and rows reach them through what
// these two members set up. GoogleTest builds a new fixture for each test, so neither carries over
// to the next.
class Cover : public ::testing::Test {
protected:
    ModuleFolder folder;
    project_fixture::SeededDatabase database;

    // Adds a new project on each call and returns its id. The unit and precinct must be ones the
    // seeded register confirms, since a cover with an unconfirmed place ends in an error, as the
    // "Nigdzie" case below shows.
    std::int64_t project() const {
        return database.add_project(Value::map({{"numer_zgloszenia", "GK.6640.12.2025"},
                                                {"nazwa_pracy", "Podział działki"},
                                                {"zgl_wojewodztwo", "mazowieckie"},
                                                {"zgl_powiat", "wzorcowski"},
                                                {"zgl_jednostka", "Wzorcowo"},
                                                {"zgl_obreb", "Zarzecze"},
                                                {"zgl_id_obreb", "146501_1.0005"}}));
    }

    // One string per paragraph, the empty one that carries the section break included, so an index
    // here equals the paragraph's position in cover_body.
    static std::vector<std::string> texts(const docx::Document& doc) {
        std::vector<std::string> out;
        for (const auto& paragraph : doc.paragraphs()) {
            out.push_back(paragraph.text());
        }
        return out;
    }
};

TEST_F(Cover, WithoutCompletionDateEveryDateKeyPrintsTheDocumentDateAndEverySectionIsA4Portrait) {
    folder.write("okladka.docx", docx_fixture::package(cover_body()));
    const std::int64_t id = project();
    std::string bytes;
    {
        // The document date holds while this object lives, and the block ends before the result is
        // read: the date must already be in the bytes. The spaces around it are there to be
        // trimmed.
        const dc::ustaw_date_dokumentu scope(Value(" 31.12.2025 "));
        bytes = dc::generuj_okladke(Value(id));
    }
    const auto doc = docx::Document::open(bytes, "okladka.docx");
    const auto lines = texts(doc);
    for (std::size_t i = 0; i < kDateKeys.size(); ++i) {
        EXPECT_EQ(lines[i], "31.12.2025") << kDateKeys[i];
    }
    EXPECT_EQ(lines[6], "Podział działki / Zarzecze");
    EXPECT_EQ(lines[8], "GK.6640.12.2025");
    const auto sections = doc.sections();
    ASSERT_EQ(sections.size(), 2U);
    // Both sections end at 11906 by 16838 with no orientation attribute. Merely swapping the sides
    // would turn the Letter section into 12240 by 15840, so this shows that the size itself is
    // replaced.
    for (const auto& section : sections) {
        const auto size = section.page_size();
        EXPECT_EQ(size.get(docx::qn("w:w")).value_or(""), "11906");
        EXPECT_EQ(size.get(docx::qn("w:h")).value_or(""), "16838");
        EXPECT_FALSE(size.get(docx::qn("w:orient")));
    }
    // Margins and columns stay as the template had them.
    EXPECT_EQ(sections[0]
                  .element()
                  .find("w:pgMar", {{"w", docx::W_NS}})
                  ->get(docx::qn("w:left"))
                  .value_or(""),
              "720");
    // The child list proves that the resizing neither dropped w:cols nor added anything to the
    // section.
    EXPECT_EQ(docx_fixture::child_names(sections[1].element()),
              (std::vector<std::string>{"pgSz", "pgMar", "cols"}));
}

TEST_F(Cover, CompletionDatePrintsInEveryDateKeyAndABlankOneCountsAsNone) {
    folder.write("okladka.docx", docx_fixture::package(cover_body()));
    const std::int64_t id = project();
    // This date differs from the completion dates below, so the printed text tells which of the
    // two was used.
    const dc::ustaw_date_dokumentu scope(Value("01.02.2026"));
    struct Case {
        Value date;
        std::string printed;
    };
    // An ISO text and a Date value both come out day first and padded with zeros, so Date(2026, 4,
    // 5) prints 05.04.2026. Text that is empty or only spaces falls back to the document date.
    for (const Case& c :
         {Case{Value("2026-03-15"), "15.03.2026"}, Case{Value(kal::Date(2026, 4, 5)), "05.04.2026"},
          Case{Value("   "), "01.02.2026"}, Case{Value(""), "01.02.2026"}}) {
        const auto doc =
            docx::Document::open(dc::generuj_okladke(Value(id), c.date), "okladka.docx");
        const auto lines = texts(doc);
        for (std::size_t i = 0; i < kDateKeys.size(); ++i) {
            EXPECT_EQ(lines[i], c.printed) << kDateKeys[i];
        }
    }
}

// The template folder is empty and project 42 does not exist, so every later check would fail too.
// Which error comes out therefore shows which check ran first.
TEST_F(Cover, DateErrorComesBeforeTheTemplateCheckAndTheTemplateCheckBeforeTheDatabase) {
    // No template at all, and no such project.
    try {
        // Day, month and year with slashes is not an accepted form, and the message quotes the
        // text just as it was passed.
        static_cast<void>(dc::generuj_okladke(Value(42), Value("15/03/2026")));
        // Reached only if nothing was thrown. The try block is used because EXPECT_THROW would
        // check the type but not the message.
        ADD_FAILURE() << "bez błędu";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Niepoprawna data zakończenia prac: '15/03/2026' (oczekiwano dd.mm.rrrr)");
    }
    // Both generators are called without a date, so the missing template is the first thing that
    // can stop them. The message must name the full path, not only the file name.
    for (const auto& [name, call] :
         std::vector<std::pair<std::string, std::function<std::string()>>>{
             {"okladka.docx", [] { return dc::generuj_okladke(Value(42)); }},
             {"spis_tresci.docx", [] { return dc::generuj_spis_tresci(Value(42)); }}}) {
        try {
            static_cast<void>(call());
            ADD_FAILURE() << "bez błędu";
        } catch (const kal::FileNotFoundError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Brak szablonu: " + (folder.templates() / name).string());
        }
    }
}

TEST_F(Cover, MissingProjectUnconfirmedLocationAndABrokenTemplateEndTheGeneration) {
    folder.write("okladka.docx", docx_fixture::package(cover_body()));
    folder.write("spis_tresci.docx", "to nie jest plik docx");
    try {
        // The template now exists, so the call gets as far as the database and the missing project
        // becomes the error.
        static_cast<void>(dc::generuj_okladke(Value(42)));
        ADD_FAILURE() << "bez błędu";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()), "Nie znaleziono projektu o ID 42");
    }
    // The precinct is one the register knows, but the unit is not, and that is enough to end the
    // call with no document.
    const std::int64_t unknown_place =
        database.add_project(Value::map({{"zgl_jednostka", "Nigdzie"}, {"zgl_obreb", "Zarzecze"}}));
    EXPECT_THROW(static_cast<void>(dc::generuj_okladke(Value(unknown_place))),
                 kal::host::admin_boundary_checks::LocationValidationError);
    // The project is a valid one, so the template, whose bytes are not a zip package, is the only
    // cause left for this error.
    EXPECT_THROW(static_cast<void>(dc::generuj_spis_tresci(Value(project()))), kal::ValueError);
}

// A placeholder inside a table cell is filled like one in a body paragraph. In contrast to the
// cover, the landscape page of the template must come through unchanged.
TEST_F(Cover, ContentsAreFilledInTheirOwnPageFormat) {
    const std::string body =
        "<w:p>" + docx_fixture::run("Spis: {NAZWA_PRACY}") + "</w:p>" +
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc><w:p>" +
        docx_fixture::run("{NR_ID_ZGLOSZENIA}") + "</w:p></w:tc></w:tr></w:tbl>" +
        "<w:sectPr><w:pgSz w:w=\"16838\" w:h=\"11906\" w:orient=\"landscape\"/></w:sectPr>";
    folder.write("spis_tresci.docx", docx_fixture::package(body));
    const auto doc =
        docx::Document::open(dc::generuj_spis_tresci(Value(project())), "spis_tresci.docx");
    EXPECT_EQ(doc.paragraphs().at(0).text(), "Spis: Podział działki");
    EXPECT_EQ(doc.tables().at(0).rows().at(0).cells_in_order().at(0).text(), "GK.6640.12.2025");
    const auto size = doc.sections().at(0).page_size();
    EXPECT_EQ(size.get(docx::qn("w:orient")).value_or(""), "landscape");
    EXPECT_EQ(size.get(docx::qn("w:w")).value_or(""), "16838");
}

/// A document row of project `projekt_id`.
std::int64_t add_document(const project_fixture::SeededDatabase& database, std::int64_t projekt_id,
                          const std::string& typ, const std::string& nazwa,
                          const std::string& metadane = {}) {
    // The row is written in a session of its own and committed before the function returns, so a
    // generator called afterwards can see it.
    kal::host::database::DbSession session(database.engine());
    auto dokument = std::make_shared<kal::host::database::OperatDokument>();
    dokument->set("projekt_id", Value(projekt_id));
    dokument->set("typ_dokumentu", Value(typ));
    dokument->set("nazwa", Value(nazwa));
    // With no metadata given, the column is left unset instead of holding an empty text.
    if (!metadane.empty()) {
        dokument->set("metadane_json", Value(metadane));
    }
    session.add(dokument);
    session.commit();
    // The id is read after the commit, when the row has been written.
    return *dokument->id();
}

/// The cell texts of each row of the first table.
std::vector<std::vector<std::string>> table_texts(const docx::Document& doc) {
    // Reads the first table row by row, header included; a document without a table makes at(0)
    // throw and the test fail.
    std::vector<std::vector<std::string>> out;
    for (const docx::Row& row : doc.tables().at(0).rows()) {
        std::vector<std::string> cells;
        for (const docx::Cell& cell : row.cells_in_order()) {
            cells.push_back(cell.text());
        }
        out.push_back(std::move(cells));
    }
    return out;
}

TEST_F(Cover, ContentsListTheCatalogueOfTheOperatInItsSavedOrder) {
    // A header and two template rows; the first one's number centred and
    // bold, its page cell holding a mark of its own.
    const auto cell = [](const std::string& ppr, const std::string& text,
                         const std::string& rpr = {}) {
        // Empty text gives a paragraph without any run, which is how the page cell of the second
        // template row stays blank.
        return "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/></w:tcPr><w:p>" + ppr +
               (text.empty() ? std::string() : docx_fixture::run(text, rpr)) + "</w:p></w:tc>";
    };
    const std::string centred = "<w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    // The two template rows differ on purpose: the first has the bold number and the "s." mark,
    // the second has neither. A generated row therefore shows which of them it was copied from.
    const std::string body =
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/>"
        "<w:gridCol w:w=\"1000\"/></w:tblGrid><w:tr>" +
        cell("", "Lp.") + cell("", "Nazwa dokumentu") + cell("", "Strona") + "</w:tr><w:tr>" +
        cell(centred, "1", "<w:b/>") + cell("", "Okładka {NR_ID_ZGLOSZENIA}") + cell("", "s.") +
        "</w:tr><w:tr>" + cell(centred, "2") + cell("", "Szkic polowy") + cell("", "") +
        "</w:tr></w:tbl>";
    folder.write("spis_tresci.docx", docx_fixture::package(body));
    const std::int64_t id = project();
    const std::vector<std::vector<std::string>> header = {{"Lp.", "Nazwa dokumentu", "Strona"}};

    // Nothing stored: the template's rows, placeholders filled, and a warning.
    {
        // Collects what is printed to the console while it lives, so the warning can be compared
        // word for word.
        kal::console::ConsoleCapture console;
        const auto doc = docx::Document::open(dc::generuj_spis_tresci(Value(id)), "spis.docx");
        EXPECT_EQ(table_texts(doc),
                  (std::vector<std::vector<std::string>>{header[0],
                                                         {"1", "Okładka GK.6640.12.2025", "s."},
                                                         {"2", "Szkic polowy", ""}}));
        EXPECT_EQ(console.text(), "Spis treści projektu " + std::to_string(id) +
                                      ": katalog dokumentów operatu jest pusty, wpisano wiersze "
                                      "szablonu.\n");
    }

    // The saved order of the assembled operat first, then the others as
    // saved; the operat itself and another project's documents are no row;
    // each row the kind's title and its subject, whatever name the document
    // is stored under; a title or subject keeps its braces.
    const std::int64_t okladka = add_document(database, id, "okladka", "Okładka");
    // The stored name carries a placeholder and a title of the user's own, and neither reaches the
    // table. The row is built from the kind and the parcel number in the metadata: "punktów
    // (działka 812)".
    add_document(database, id, "wzde_punkt", "Mój wykaz {NR_ID_ZGLOSZENIA}",
                 R"({"dzialka_id": 7, "dzialka_numer": "812"})");
    // For an external document the row shows the file name cut from the stored path, here
    // pismo-starosty.pdf, and not the name "Pismo". "Notatka" further down has no path and appears
    // under its name.
    const std::int64_t pismo = add_document(database, id, "zewnetrzny", "Pismo",
                                            R"({"oryginalny_plik": "/dane/pismo-starosty.pdf"})");
    // The saved order puts the letter at 0 and the cover at 1, the reverse of the order in which
    // they were added. The parcel list, added between them, is not in the saved order and so comes
    // third.
    add_document(database, id, "operat_pdf", "Operat",
                 "{\"kolejnosc_operatu\": [{\"dokument_id\": " + std::to_string(pismo) +
                     ", \"kolejnosc\": 0}, {\"dokument_id\": " + std::to_string(okladka) +
                     ", \"kolejnosc\": 1}]}");
    // The subject is the identifier from the metadata, not the building number 3 in the stored
    // name.
    add_document(database, id, "wzde_budynek",
                 "Wykaz zmian danych ewidencyjnych budynku (budynek nr 3 stanu nowego)",
                 R"({"typ": "nowy", "identyfikator_budynku": "061304_5.0012.1057/1.1_BUD"})");
    // The title keeps "z rysunku", while the 12 in the name gives way to the identifier. The {B}
    // inside it must reach the page untouched.
    add_document(database, id, "wzde_budynek",
                 "Wykaz zmian danych ewidencyjnych budynku z rysunku (budynek 12)",
                 R"({"identyfikator_budynku": "061304_5.0012.{B}"})");
    // This building has an identifier too, yet row 6 is expected to show the bare title with no
    // subject.
    add_document(database, id, "wzde_budynek", "Wykaz zmian danych ewidencyjnych budynku",
                 R"({"typ": "usuniety", "wzde_stan": "nieujawniony",
                     "identyfikator_budynku": "061304_5.0012.0"})");
    // Three forms of the group: a parcel group prints as "(działka 809/2)", an empty group as
    // "(grupa ogólna)", and a document without metadata gets the title alone. An empty group is
    // thus not the same as an absent one, and the workbook names do not matter.
    add_document(database, id, "wykaz_gruntowy", "Wykaz zmian gruntowych 1.xlsx",
                 R"({"grupa": "dzialka 809/2"})");
    add_document(database, id, "wykaz_gruntowy", "Wykaz zmian gruntowych 2.xlsx",
                 R"({"grupa": ""})");
    add_document(database, id, "wykaz_gruntowy", "Skoroszyt 3.xlsx");
    // The name says 7 and the metadata 102; the row must print 102.
    add_document(database, id, "wzde_dzialka",
                 "Wykaz zmian danych ewidencyjnych podziału działki z rysunku (podział działki 7)",
                 R"({"dzialka_numer": "102"})");
    // A list of parcel ids names no single parcel, so the row has no subject in brackets.
    add_document(database, id, "wzde_dzialka", "Wykaz zmian danych ewidencyjnych działek",
                 R"({"dzialki_id": [1, 2]})");
    add_document(database, id, "mapa_porownania", "Mapa porównania z terenem");
    add_document(database, id, "zewnetrzny", "Notatka");
    // The second project has the same field values as the first, so only the project id keeps this
    // cover out of the table.
    add_document(database, project(), "okladka", "Okładka innego projektu");
    // The numbers are counted anew over the printed rows, so the skipped operat leaves no gap.
    // Every row has "s." in the page cell, the mark of the first template row.
    const std::vector<std::vector<std::string>> rows = {
        header[0],
        {"1", "pismo-starosty.pdf", "s."},
        {"2", "Okładka", "s."},
        {"3", "Wykaz zmian danych ewidencyjnych punktów (działka 812)", "s."},
        {"4", "Wykaz zmian danych ewidencyjnych budynku (budynek 061304_5.0012.1057/1.1_BUD)",
         "s."},
        {"5", "Wykaz zmian danych ewidencyjnych budynku z rysunku (budynek 061304_5.0012.{B})",
         "s."},
        {"6", "Wykaz zmian danych ewidencyjnych budynku", "s."},
        {"7", "Wykaz zmian gruntowych (działka 809/2)", "s."},
        {"8", "Wykaz zmian gruntowych (grupa ogólna)", "s."},
        {"9", "Wykaz zmian gruntowych", "s."},
        {"10", "Wykaz zmian danych ewidencyjnych podziału działki z rysunku (podział działki 102)",
         "s."},
        {"11", "Wykaz zmian danych ewidencyjnych działek", "s."},
        {"12", "Mapa porównania z terenem", "s."},
        {"13", "Notatka", "s."},
    };
    // The contents count themselves: last while the catalogue lacks them,
    // then at their place in it.
    {
        kal::console::ConsoleCapture console;
        const auto doc = docx::Document::open(dc::generuj_spis_tresci(Value(id)), "spis.docx");
        std::vector<std::vector<std::string>> expected = rows;
        // Thirteen catalogue rows are printed, so the contents, not stored yet, take number 14.
        // The empty console shows that the warning belongs to an empty catalogue only.
        expected.push_back({"14", "Spis treści", "s."});
        EXPECT_EQ(table_texts(doc), expected);
        EXPECT_EQ(console.text(), "");
    }
    // Stored as "Mój spis", the contents still print under their kind's title. The report added
    // after them gets 15, which shows that stored contents keep their place and are not moved to
    // the end.
    add_document(database, id, "spis", "Mój spis");
    add_document(database, id, "sprawozdanie", "Sprawozdanie techniczne");
    kal::console::ConsoleCapture console;
    const auto doc = docx::Document::open(dc::generuj_spis_tresci(Value(id)), "spis.docx");
    std::vector<std::vector<std::string>> expected = rows;
    expected.push_back({"14", "Spis treści", "s."});
    expected.push_back({"15", "Sprawozdanie techniczne", "s."});
    EXPECT_EQ(table_texts(doc), expected);
    EXPECT_EQ(console.text(), "");
    // Each row the template's first: its number centred and bold.
    for (const docx::Row& row : doc.tables().at(0).rows()) {
        // The header is not made from a template row, so it has neither the centring nor the bold
        // to look for.
        if (row.cells_in_order().at(0).text() == "Lp.") {
            continue;
        }
        const std::string number = kal::xml::serialize_element(row.cell_at(0).element(), false);
        EXPECT_NE(number.find("w:jc w:val=\"center\""), std::string::npos) << number;
        // Both template rows are centred but only the first is bold, so the bold mark is what
        // proves the model of each row.
        EXPECT_NE(number.find("<w:b/>"), std::string::npos) << number;
    }
}

// The function works on the map alone, so no fixture is needed. One of the six date keys is
// already present and the other five are missing, so the two entries grow to seven.
TEST(PodstawDateZakonczenia, CopyCarriesTheDateInTheSixKeysAndTheMapGivenStays) {
    const Value map = Value::map({{"{A}", Value("a")}, {"{DATA_DZIS}", Value("01.01.2026")}});
    const Value copy = dc::detail::podstaw_date_zakonczenia(map, Value("15.03.2026"));
    // The date must go into the copy only; the caller's map keeps its old value and its size.
    EXPECT_EQ(map["{DATA_DZIS}"], Value("01.01.2026"));
    EXPECT_EQ(map.size(), 2U);
    const std::vector<std::string> keys = copy.keys();
    // Keys already there keep their places; the missing ones follow in order.
    const std::vector<std::string> expected = {"{A}",
                                               "{DATA_DZIS}",
                                               "{DATA_ZAKONCZENIA_PRAC}",
                                               "{DATA_DZISIEJSZA}",
                                               "{data_dzisiejsza}",
                                               "{{data_dzisiejsza}}",
                                               "{{ data_dzisiejsza }}"};
    // The order is checked because replacement tries the keys in map order. A map from
    // mapuj_zmienne_projektu already holds all six date keys, so there the copy changes values and
    // leaves the order as it was.
    EXPECT_EQ(keys, expected);
    for (const std::string& key : kDateKeys) {
        EXPECT_EQ(copy[key], Value("15.03.2026")) << key;
    }
    EXPECT_EQ(copy["{A}"], Value("a"));
}

} // namespace
