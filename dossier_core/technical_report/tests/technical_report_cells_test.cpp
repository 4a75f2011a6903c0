// The technical report's template machinery on small hand-written
// documents: its placeholders, the alternative lines of cells, merged cells,
// the other persons, the preview documents and the characters XML forbids.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "host/database/database.hpp"

namespace {

using kal::Value;
namespace docx = kal::dossier_core::docx;
namespace report = kal::dossier_core::detail;
namespace db = kal::host::database;
using docx_fixture::run;

// The centred paragraph property is there to be checked afterwards: filling a paragraph replaces
// its runs, and the tests look for w:pPr to see that the rest of the paragraph outlived that.
std::string para(const std::string& runs) {
    return "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>" + runs + "</w:p>";
}

// The properties go in after w:tcW, the place where WordprocessingML expects w:gridSpan and
// w:vMerge. The content must bring at least one paragraph, because a table cell without one is not
// valid; an empty cell is therefore written as para("").
std::string cell(const std::string& content, const std::string& properties = {}) {
    return "<w:tc><w:tcPr><w:tcW w:w=\"1000\" w:type=\"dxa\"/>" + properties + "</w:tcPr>" +
           content + "</w:tc>";
}

// The column count is taken on trust: for each row the spans have to add up to it, as in the
// merged-cell test, where a cell of span 2 and a plain one fill 3 columns. A row that falls short
// would make the grid columns and the cells disagree.
std::string table(const std::vector<std::string>& rows, int columns) {
    std::string grid;
    for (int i = 0; i < columns; ++i) {
        grid += "<w:gridCol w:w=\"1000\"/>";
    }
    std::string out = "<w:tbl><w:tblPr/><w:tblGrid>" + grid + "</w:tblGrid>";
    for (const std::string& row : rows) {
        out += "<w:tr>" + row + "</w:tr>";
    }
    return out + "</w:tbl>";
}

/// Each run of a paragraph: its text and whether its only property is 8 pt.
struct RunSeen {
    std::string text;
    // False covers two states, a run with no properties and a run with other or further ones, so
    // an expected false says only that the run does not carry the bare 8 pt format.
    bool is_8pt;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of runs, so a wrong number of
    // runs fails just as a wrong text does.
    bool operator==(const RunSeen&) const = default;
};

// Reads the runs back from the XML tree, so what is compared is the markup left in the document
// and not what the filling step reports. Number, order, text and format of the runs all count.
std::vector<RunSeen> runs_of(const docx::Paragraph& paragraph) {
    std::vector<RunSeen> out;
    for (const docx::Run& r : paragraph.runs()) {
        const std::optional<kal::xml::Element> r_pr = docx::w_child(r.element(), "rPr");
        bool is_8pt = false;
        if (r_pr) {
            const std::vector<kal::xml::Element> props = r_pr->element_children();
            // w:sz is measured in half-points, so 16 means 8 pt. The demand for exactly one
            // property makes leftovers show: a run with w:sz 16 that also kept w:b has two
            // properties and gives false.
            is_8pt = props.size() == 1 && props[0].is(docx::W_NS, "sz") &&
                     props[0].get(docx::qn("w:val")) == std::optional<std::string>("16");
        }
        out.push_back({r.text(), is_8pt});
    }
    return out;
}

/// The report's placeholders for a small project.
Value sample_placeholders() {
    // The works book, the contractor's name and address are left out on purpose, so their
    // placeholders come out as empty text. The contractor's identifier is a number too large for
    // 32 bits (5261040828 against 4294967295), which shows that it is written digit for digit.
    const Value projekt = Value::map({{"numer_zgloszenia", Value("GN.6640.1.2026")},
                                      {"zgl_kierownik", Value("Jan Kowalski")},
                                      {"kierownik_nr_upr", Value("12345")},
                                      {"zgl_wykonawca_id", Value(5261040828LL)},
                                      {"zgl_cel", Value("mapa do celów projektowych")}});
    return report::zmienne_sprawozdania(projekt, "12/1, 12/2", "05.01.2026", "0012 Zawada",
                                        "02.01.2026");
}

// The order of the keys is part of the contract, not only their set: filling goes through the map
// key by key, and a value that itself holds a placeholder is treated differently depending on
// which key comes later. The 24 keys are 17 spellings in double braces and 7 in single braces.
TEST(ReportPlaceholders, TwentyFourKeysInOrderWithProjectFieldsAsText) {
    const Value zmienne = sample_placeholders();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"{{ id_zgloszenia }}", "GN.6640.1.2026"},
        {"{{id_zgloszenia}}", "GN.6640.1.2026"},
        {"{{ kierownik }}", "Jan Kowalski"},
        {"{{kierownik}}", "Jan Kowalski"},
        {"{{ nr_uprawnien }}", "12345"},
        {"{{nr_uprawnien}}", "12345"},
        {"{{nr_uprawnien }}", "12345"},
        {"{{ ksiega_robot }}", ""},
        {"{{ksiega_robot}}", ""},
        {"{{ dzialki_przedmiotowe_str }}", "12/1, 12/2"},
        {"{{dzialki_przedmiotowe_str}}", "12/1, 12/2"},
        {"{{ wykonawca_nazwa }}", ""},
        {"{{wykonawca_nazwa}}", ""},
        {"{{ wykonawca_adres }}", ""},
        {"{{wykonawca_adres}}", ""},
        {"{{ wykonawca_nip }}", "5261040828"},
        {"{{wykonawca_nip}}", "5261040828"},
        {"{data_dzisiejsza}", "05.01.2026"},
        {"{Data_dzisiejsza}", "05.01.2026"},
        {"{Cel pracy}", "mapa do celów projektowych"},
        {"{Cel_Pracy2}", ""},
        {"{obreb}", "0012 Zawada"},
        {"{Data_Zgloszenia}", "02.01.2026"},
        {"{Data_Zgloszenia }", "02.01.2026"},
    };
    // A fatal check, because the loop below indexes the keys up to the expected count and would
    // read past the end of a shorter map.
    ASSERT_EQ(zmienne.keys().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(zmienne.keys()[i], expected[i].first) << i;
        // Compared with a text Value, so a field stored as a number, like the contractor's
        // identifier, has to arrive already turned into text.
        EXPECT_EQ(zmienne[expected[i].first], Value(expected[i].second)) << expected[i].first;
    }
}

// The given text wins when something is left of it after trimming, and it keeps its own notation:
// "  2026-01-03 " gives "2026-01-03". The stored date is the fallback and is written day first, so
// 2 January 2026 gives "02.01.2026". With neither, the result is empty text and no error.
TEST(ReportPlaceholders, NotificationDateIsTheGivenTextTrimmedElseTheStoredDate) {
    const Value with_date = Value::map({{"zgl_data", Value(kal::Date(2026, 1, 2))}});
    const Value without = Value::map({{"zgl_data", Value()}});
    struct Case {
        Value given;
        // A pointer to one of the two projects above, which live as long as the cases do.
        const Value* projekt;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {Value("  2026-01-03 "), &with_date, "2026-01-03"},
        {Value(""), &with_date, "02.01.2026"},
        {Value(), &with_date, "02.01.2026"},
        {Value("   "), &with_date, "02.01.2026"},
        {Value(), &without, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report::data_zgloszenia(c.given, *c.projekt), c.expected)
            << kal::json::dumps(c.given);
    }
}

// The placeholder is cut in the middle, "{{ kier" in a bold run and "ownik }}" in an Arial one, so
// no single run contains it and only the joined text of the paragraph does. The price of joining
// is visible in the result: one run, with both the bold and the font gone.
TEST(ReportPlaceholderFilling, PlaceholderSplitOverRunsBecomesOneEightPointRunAndFormattingGoes) {
    const docx::Document doc = docx_fixture::open(
        para(run("Kierownik: {{ kier", "<w:b/>") +
             run("ownik }} ({{nr_uprawnien }})", "<w:rFonts w:ascii=\"Arial\"/>")));
    // The paragraph is passed as a temporary and fetched again for the checks. That works because
    // a Paragraph refers to the document's own tree, so the change is made in the document and not
    // in a copy.
    report::zamien_zmienne_8pt(doc.paragraphs()[0], sample_placeholders());
    EXPECT_EQ(runs_of(doc.paragraphs()[0]),
              (std::vector<RunSeen>{{"Kierownik: Jan Kowalski (12345)", true}}));
    // The paragraph properties stay.
    EXPECT_TRUE(docx::w_child(doc.paragraphs()[0].element(), "pPr").has_value());
}

// Braced text that is not a key of the map does not count as a placeholder. Without a match the
// paragraph must not be rebuilt at all, or the bold of the first run and the division into two
// runs would be lost; comparing the canonical XML catches either loss.
TEST(ReportPlaceholderFilling, ParagraphWithoutPlaceholderKeepsItsRunsExactly) {
    const docx::Document doc =
        docx_fixture::open(para(run("Bez zmiennych {x}", "<w:b/>") + run(" i {{ nic }}")));
    const std::string before = docx_fixture::canonical(doc.paragraphs()[0].element());
    report::zamien_zmienne_8pt(doc.paragraphs()[0], sample_placeholders());
    EXPECT_EQ(docx_fixture::canonical(doc.paragraphs()[0].element()), before);
}

// Traced key by key: "{a}{a} {c}" becomes "<{b}><{b}> {c}" after {a}, "<B><B> {c}" after {b}, and
// "<B><B> {a}" after {c}. The last {a} stays because the pass for that key is over and the map is
// gone through once.
TEST(ReportPlaceholderFilling, LaterKeysAreSoughtInTheTextAlreadyChanged) {
    Value zmienne =
        Value::map({{"{a}", Value("<{b}>")}, {"{b}", Value("B")}, {"{c}", Value("{a}")}});
    const docx::Document doc = docx_fixture::open(para(run("{a}{a} {c}")));
    report::zamien_zmienne_8pt(doc.paragraphs()[0], zmienne);
    // {a} twice, then {b} inside what {a} brought, then {c} brings a {a} that stays.
    EXPECT_EQ(doc.paragraphs()[0].text(), "<B><B> {a}");
}

// The rules look at the paragraph after its placeholders are filled: {obreb} turns into "Obręb
// LUBNO", and the LUB in it empties the paragraph. A control sentence takes the place of the whole
// paragraph, so a placeholder standing beside it disappears too. The sentence and the emptied
// lines come out without the 8 pt format, the file names with it.
TEST(ReportCellRules, EachRuleOnItsCellParagraph) {
    const report::TekstyKomorek teksty{"Pomiar kontrolny wykonano na punkcie osnowy nr 12.",
                                       "a.gml\nb.txt"};
    struct Case {
        std::string name;
        std::string runs;
        std::vector<RunSeen> expected;
    };
    // In the case with text around the file names, removing the braced part of "Pliki: {...} ze
    // stanu" leaves both neighbouring spaces, hence the double space in the expected text. What
    // remains becomes a first run and the names a second one. If only blanks remain, the first run
    // is dropped.
    const std::vector<Case> cases = {
        {"control point variant",
         run("{Pomiar kontrolny wykonano na punkcie osnowy nr ....}"),
         {{"Pomiar kontrolny wykonano na punkcie osnowy nr 12.", false}}},
        {"control point variant with a placeholder",
         run("{Pomiar kontrolny wykonano na punkcie osnowy} {{ kierownik }}"),
         {{"Pomiar kontrolny wykonano na punkcie osnowy nr 12.", false}}},
        {"detail variant",
         run("{Pomiar kontrolny wykonano na jednoznacznie zidentyfikowanym}"),
         {{"", false}}},
        {"separator", run("{LUB}"), {{"", false}}},
        {"separator beside a measurement",
         run("{Pomiar LUB inny}"),
         {{"{Pomiar LUB inny}", false}}},
        {"separator brought in by a value", run("{obreb}"), {{"", false}}},
        {"change-list line",
         run("{Sporządzono wykaz zmian danych ewidencyjnych budynków}"),
         {{"", false}}},
        {"dashed change-list line", run("{-Sporządzono wykaz działek}"), {{"", false}}},
        {"change-list line without a brace",
         run("Sporządzono wykaz zmian danych ewidencyjnych"),
         {{"Sporządzono wykaz zmian danych ewidencyjnych", false}}},
        {"file names alone",
         run("{NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu}"),
         {{"a.gml\nb.txt", true}}},
        {"file names after other text",
         run("Pliki: {NAZWY PLIKÓW GML/ TXT /KCD", "<w:b/>") +
             run(" załadowanych do programu} ze stanu"),
         {{"Pliki:  ze stanu", true}, {"a.gml\nb.txt", true}}},
        {"file names with blank text around",
         run("  {NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu} "),
         {{"a.gml\nb.txt", true}}},
        {"braced text no rule knows", run("{inne}"), {{"{inne}", false}}},
    };
    // Built in a lambda called on the spot, so that the map can be changed once and still be const
    // for all the cases.
    const Value zmienne = [] {
        Value z = sample_placeholders();
        z.set("{obreb}", Value("Obręb LUBNO"));
        return z;
    }();
    for (const Case& c : cases) {
        // The rules change the paragraph in place, so each case opens a document of its own.
        const docx::Document doc = docx_fixture::open(table({cell(para(c.runs))}, 1));
        const docx::Paragraph paragraph = doc.tables()[0].rows()[0].grid_cells()[0].paragraphs()[0];
        report::zastosuj_reguly_komorki(paragraph, zmienne, teksty);
        EXPECT_EQ(runs_of(paragraph), c.expected) << c.name;
        EXPECT_TRUE(docx::w_child(paragraph.element(), "pPr").has_value()) << c.name;
    }
}

TEST(ReportCellRules, FileNamesAreLineBreaksInOneRunAndNoFilesGiveOneEmptyRun) {
    const std::string body =
        table({cell(para(run("{NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu}")))}, 1);
    // The body is kept as a string and opened twice in this test, because the first call has
    // already used up the marker in its document.
    const docx::Document doc = docx_fixture::open(body);
    const docx::Paragraph paragraph = doc.tables()[0].rows()[0].grid_cells()[0].paragraphs()[0];
    report::zastosuj_reguly_komorki(paragraph, sample_placeholders(), {"", "a.gml\nb.txt"});
    // A line feed inside w:t would not show as a new line in a word processor, so the two names
    // have to be separate w:t elements with a w:br between them, all in one run.
    EXPECT_EQ(docx_fixture::child_names(paragraph.runs()[0].element()),
              (std::vector<std::string>{"rPr", "t", "br", "t"}));

    const docx::Document empty = docx_fixture::open(body);
    const docx::Paragraph none = empty.tables()[0].rows()[0].grid_cells()[0].paragraphs()[0];
    report::zastosuj_reguly_komorki(none, sample_placeholders(), {"", ""});
    // An empty list of names still removes the marker. One formatted run without text stays, so
    // the braces do not reach the finished report.
    EXPECT_EQ(runs_of(none), (std::vector<RunSeen>{{"", true}}));
}

// The same two markers stand in the body and would match the rules there; they must survive, while
// the one in the table goes. Body placeholders are therefore the work of another step, and a
// marker put outside a table by mistake in a template would stay visible.
TEST(ReportCellRules, CellPassLeavesBodyParagraphsAlone) {
    const docx::Document doc = docx_fixture::open(
        para(run("{LUB}")) + para(run("{NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu}")) +
        table({cell(para(run("{LUB}")))}, 1));
    report::wypelnij_komorki(doc, sample_placeholders(), {"zdanie", "a.gml"});
    EXPECT_EQ(doc.paragraphs()[0].text(), "{LUB}");
    EXPECT_EQ(doc.paragraphs()[1].text(), "{NAZWY PLIKÓW GML/ TXT /KCD załadowanych do programu}");
    EXPECT_EQ(doc.tables()[0].rows()[0].cells_in_order()[0].text(), "");
}

TEST(ReportCellRules, MergedCellIsVisitedOncePerGridColumnItStandsAt) {
    // The manager's value brings in the first key of the map; only a second
    // visit of the same paragraph replaces it.
    Value zmienne = sample_placeholders();
    // This value makes the number of visits readable. The key {{ id_zgloszenia }} comes first in
    // the map, so in the visit that brings it in its pass is already over. One visit leaves "{{
    // id_zgloszenia }}", two give "GN.6640.1.2026".
    zmienne.set("{{ kierownik }}", Value("{{ id_zgloszenia }}"));
    const std::string text = para(run("{{ kierownik }}"));
    const docx::Document doc = docx_fixture::open(table(
        {cell(text, "<w:gridSpan w:val=\"2\"/>") + cell(para(run("{{ kierownik }}"))),
         cell(text, "<w:vMerge w:val=\"restart\"/>") + cell(para(run("x"))) + cell(para(run("y"))),
         cell(para(""), "<w:vMerge/>") + cell(para(run("x"))) + cell(para(run("y")))},
        3));
    // The cell of span 2 stands at two columns of its row and the vertically merged one at the
    // same column of two rows, so both are visited twice. The plain cell is visited once and keeps
    // the placeholder its value brought.
    report::wypelnij_komorki(doc, zmienne, {"", ""});
    const std::vector<docx::Row> rows = doc.tables()[0].rows();
    EXPECT_EQ(rows[0].cells_in_order()[0].text(), "GN.6640.1.2026");
    EXPECT_EQ(rows[0].cells_in_order()[1].text(), "{{ id_zgloszenia }}");
    EXPECT_EQ(rows[1].cells_in_order()[0].text(), "GN.6640.1.2026");
}

// The heading is sought in the text of the whole row without regard to case, so "Imiona i" and
// "nazwiska innych osób" in neighbouring cells match together. The names go into the first cell
// that is empty or blank ("  " counts), and later empty cells stay empty. A row with the heading
// but no room is left as it is, and the search does not stop at the first match or the first
// table.
TEST(ReportOtherPersons, FirstEmptyCellOfEachMatchingRowInEveryTable) {
    const std::string row_lower =
        cell(para(run("imiona i nazwiska innych osób"))) + cell(para("")) + cell(para(""));
    const std::string row_capital = cell(para(run("Imiona i"))) +
                                    cell(para(run("nazwiska innych osób"))) + cell(para(run("  ")));
    const std::string row_full = cell(para(run("IMIONA I NAZWISKA INNYCH OSÓB"))) +
                                 cell(para(run("a"))) + cell(para(run("b")));
    const std::string row_other = cell(para(run("inne"))) + cell(para("")) + cell(para(""));
    const docx::Document doc =
        docx_fixture::open(table({row_lower, row_other}, 3) + table({row_capital, row_full}, 3));
    // Taken before the call, so that the full row can be compared as XML afterwards; equal texts
    // alone would not show a changed format.
    const std::string full_before = docx_fixture::canonical(doc.tables()[1].rows()[1].element());
    report::wpisz_inne_osoby(doc, Value("Anna Nowak, Piotr Lis"));
    const auto texts = [](const docx::Row& row) {
        std::vector<std::string> out;
        for (const docx::Cell& c : row.cells_in_order()) {
            out.push_back(c.text());
        }
        return out;
    };
    const std::vector<docx::Table> tables = doc.tables();
    EXPECT_EQ(texts(tables[0].rows()[0]), (std::vector<std::string>{"imiona i nazwiska innych osób",
                                                                    "Anna Nowak, Piotr Lis", ""}));
    EXPECT_EQ(texts(tables[0].rows()[1]), (std::vector<std::string>{"inne", "", ""}));
    EXPECT_EQ(
        texts(tables[1].rows()[0]),
        (std::vector<std::string>{"Imiona i", "nazwiska innych osób", "Anna Nowak, Piotr Lis"}));
    EXPECT_EQ(docx_fixture::canonical(tables[1].rows()[1].element()), full_before);

    // No names: nothing changes.
    const docx::Document untouched = docx_fixture::open(table({row_lower}, 3));
    report::wpisz_inne_osoby(untouched, Value(""));
    EXPECT_EQ(untouched.tables()[0].rows()[0].cells_in_order()[1].text(), "");
}

// Builds a row in memory with the two columns these tests read. It is not added to a session, so
// no database is needed here.
std::shared_ptr<db::OperatDokument> stored(const std::string& typ, const std::string& nazwa) {
    auto row = std::make_shared<db::OperatDokument>();
    row->set("typ_dokumentu", Value(typ));
    row->set("nazwa", Value(nazwa));
    return row;
}

// One "type:name" text per row keeps order, type and name in a single comparison; a row without a
// name shows as "wzde_budynek:".
std::vector<std::string> names_of(const std::vector<std::shared_ptr<db::OperatDokument>>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row->get_or("typ_dokumentu").as_str() + ":" + row->get_or("nazwa").as_str());
    }
    return out;
}

TEST(ReportPreviewDocuments, PreviewReplacesEveryStoredChangeList) {
    const std::vector<std::shared_ptr<db::OperatDokument>> zapisane = {
        stored("wzde_dzialka", "dz.docx"), stored("okladka", "o.docx"),
        stored("wzde_budynek", "b.docx"), stored("mapa_porownania", "m.pdf"),
        stored("wzde_punkt", "p.docx")};
    struct Case {
        std::string name;
        Value podglad;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"no preview",
         Value(),
         {"wzde_dzialka:dz.docx", "okladka:o.docx", "wzde_budynek:b.docx", "mapa_porownania:m.pdf",
          "wzde_punkt:p.docx"}},
        {"empty preview",
         Value::list({}),
         {"wzde_dzialka:dz.docx", "okladka:o.docx", "wzde_budynek:b.docx", "mapa_porownania:m.pdf",
          "wzde_punkt:p.docx"}},
        {"a point list only",
         Value::list(
             {Value::map({{"typ_dokumentu", Value("wzde_punkt")}, {"nazwa", Value("nowy.docx")}})}),
         {"okladka:o.docx", "mapa_porownania:m.pdf", "wzde_punkt:nowy.docx"}},
        {"a comparison map and a nameless list",
         Value::list(
             {Value::map({{"typ_dokumentu", Value("mapa_porownania")}, {"nazwa", Value("m2.pdf")}}),
              Value::map({{"typ_dokumentu", Value("wzde_budynek")}})}),
         {"okladka:o.docx", "mapa_porownania:m.pdf", "wzde_budynek:"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(names_of(report::dokumenty_sprawozdania(zapisane, c.podglad)), c.expected)
            << c.name;
    }
}

// The message quotes the key and the value as compact JSON, so the user can find the place in the
// data file. For a list with a wrong entry it also gives the position, counted from zero: the
// number 1 stands second and is reported as "pozycja 1".
TEST(ReportPreviewDocuments, PreviewOfTheWrongKindIsNamedByItsKey) {
    struct Case {
        Value podglad;
        std::string message;
    };
    const std::vector<Case> cases = {
        {Value("wzde_punkt"),
         "Dane sprawozdania: dokumenty do podglądu \"dokumenty_podgladu\":\"wzde_punkt\" muszą być "
         "listą obiektów JSON."},
        {Value::map({{"typ_dokumentu", Value("wzde_punkt")}}),
         "Dane sprawozdania: dokumenty do podglądu "
         "\"dokumenty_podgladu\":{\"typ_dokumentu\":\"wzde_punkt\"} muszą "
         "być listą obiektów JSON."},
        {Value::list({Value::map({{"typ_dokumentu", Value("wzde_punkt")}}), Value(1)}),
         "Dane sprawozdania: dokumenty do podglądu "
         "\"dokumenty_podgladu\":[{\"typ_dokumentu\":\"wzde_punkt\"},1] "
         "muszą być listą obiektów JSON, a pozycja 1 nim nie jest."},
    };
    for (const Case& c : cases) {
        try {
            (void)report::dokumenty_sprawozdania({}, c.podglad);
            // Reached when no exception came. FAIL records a failure and returns instead of
            // throwing, so the handler below does not swallow it.
            FAIL() << c.message;
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(ReportPreviewDocuments, PreviewRecordCarriesItsMetadataAsJsonWithoutEscapes) {
    const Value podglad = Value::list(
        {Value::map({{"typ_dokumentu", Value("wzde_budynek")},
                     {"nazwa", Value("b.docx")},
                     {"metadane",
                      Value::map({{"dzialka_numer", Value("12/1")}, {"opis", Value("Łąka")}})}}),
         Value::map({{"typ_dokumentu", Value("wzde_dzialka")}, {"metadane", Value::map({})}})});
    const auto rows = report::dokumenty_sprawozdania({}, podglad);
    ASSERT_EQ(rows.size(), 2U);
    EXPECT_EQ(rows[0]->get_or("metadane_json"),
              Value("{\"dzialka_numer\": \"12/1\", \"opis\": \"Łąka\"}"));
    EXPECT_EQ(rows[0]->get_or("kategoria_operatu"), Value());
    EXPECT_EQ(rows[1]->get_or("metadane_json"), Value("{}"));
    EXPECT_EQ(rows[1]->get_or("nazwa"), Value(""));
    // A preview row has not been saved, so it has no id; code that takes these rows must not count
    // on one.
    EXPECT_FALSE(rows[0]->id().has_value());
}

// Follows the character range of XML 1.0: below 0x20 only tab, line feed and carriage return stay,
// and 0x7F is allowed. Bytes that are not valid UTF-8 are dropped without a replacement character,
// which is why the last case leaves just its three separators.
TEST(ReportSafeText, CharactersXmlForbidsAreLeftOut) {
    struct Case {
        std::string given;
        std::string expected;
    };
    // The NUL is added as a separate one-character string, since a std::string made from a plain
    // literal would end at it. The explicit length 4 covers x, 0x01, y and 0x1F.
    const std::vector<Case> cases = {
        {"a\tb\nc\rd", "a\tb\nc\rd"},
        {std::string("x\x01y\x1f", 4) + std::string(1, '\0') + "z", "xyz"},
        {"\x20~\x7f", "\x20~\x7f"},
        {"Łąka \u2264 \U0001F600", "Łąka \u2264 \U0001F600"},
        {"\xef\xbf\xbe\xef\xbf\xbf\xef\xbf\xbd",
         "\xef\xbf\xbd"}, // U+FFFE, U+FFFF out; U+FFFD stays
        {"\xed\xa0\x80|\xc0\xaf|\xff|\xe2\x82",
         "|||"}, // a surrogate, an overlong form, stray bytes
    };
    for (const Case& c : cases) {
        EXPECT_EQ(report::bez_znakow_niedozwolonych(c.given), c.expected)
            << kal::json::dumps(Value(c.given));
    }
}

TEST(ReportSafeText, MarkupInDataStaysTextAndTheSavedPackageParses) {
    Value zmienne = sample_placeholders();
    // The value closes the text element and opens a new property, so inserting it as raw markup
    // would break the XML or make the text bold. The 0x01 cannot be saved even when escaped, which
    // is why the cleaning step runs after the filling and before save.
    zmienne.set("{{ kierownik }}", Value(std::string("</w:t><w:b/>\x01 & <x>")));
    const docx::Document doc = docx_fixture::open(para(run("{{ kierownik }}")));
    report::zamien_zmienne_8pt(doc.paragraphs()[0], zmienne);
    report::usun_znaki_niedozwolone(doc);
    // Only a parse of the saved bytes shows that the value was escaped on the way out: the same
    // text has to come back, in one run.
    const docx::Document reread = docx::Document::open(doc.save(), "reread.docx");
    EXPECT_EQ(reread.paragraphs()[0].text(), "</w:t><w:b/> & <x>");
    EXPECT_EQ(reread.paragraphs()[0].runs().size(), 1U);
}

} // namespace
