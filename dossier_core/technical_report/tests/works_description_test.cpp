// The description of works written into its cell of the report table, and
// the names of the other persons taking part.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/detail/internal.hpp"
#include "dossier_core/technical_report/report_text_utils.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/job_kinds/job_kinds.hpp"
#include "host/report_phrasing/report_phrasing.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
namespace docx = kal::dossier_core::docx;
namespace phrasing = kal::host::report_phrasing;
using kal::Value;

// Matching against this text is case-sensitive and accepts extra characters around it: the tests
// find it with a trailing ":" or " tutaj", but not in lower case and not when shortened to "Opis
// przebiegu".
constexpr const char* NAGLOWEK = "Opis przebiegu i wyniki wykonanych prac geodezyjnych";

// Both arguments go into the XML unescaped, so they must already be valid markup or plain
// characters. The props come before the paragraph because w:tcPr has to be the first child of
// w:tc.
std::string cell(const std::string& text, const std::string& props = "") {
    return "<w:tc>" + props + "<w:p><w:r><w:t xml:space=\"preserve\">" + text +
           "</w:t></w:r></w:p></w:tc>";
}

/// A table of four grid columns: a title row, then the description row whose
/// fourth cell holds two formatted paragraphs.
std::string description_table() {
    // The heading spans three grid columns, so the description cell is the second w:tc of its row
    // yet stands at grid position 3. Its centred alignment, bold run and second paragraph are
    // there to be changed or removed, which lets the tests tell a real emptying from a plain
    // append.
    return "<w:tbl><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"1000\"/><w:gridCol "
           "w:w=\"1000\"/>"
           "<w:gridCol w:w=\"4000\"/></w:tblGrid>"
           "<w:tr>" +
           cell("Sprawozdanie techniczne", "<w:tcPr><w:gridSpan w:val=\"4\"/></w:tcPr>") +
           "</w:tr>"
           "<w:tr>" +
           cell(std::string(NAGLOWEK) + ":", "<w:tcPr><w:gridSpan w:val=\"3\"/></w:tcPr>") +
           "<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>"
           "<w:p><w:pPr><w:spacing w:after=\"0\"/><w:jc w:val=\"center\"/></w:pPr>"
           "<w:r><w:rPr><w:b/></w:rPr><w:t>{opis}</w:t></w:r></w:p>"
           "<w:p><w:r><w:t>drugi</w:t></w:r></w:p></w:tc></w:tr></w:tbl>";
}

/// The texts of the description paragraph's runs after the empty first one,
/// each checked to be an 8 pt run.
std::vector<std::string> runs_8pt(const docx::Paragraph& paragraph) {
    // Expects the paragraph after the description step has run: the emptied first run stays in
    // front without formatting, and the written text follows it.
    const std::vector<docx::Run> runs = paragraph.runs();
    EXPECT_FALSE(runs.empty());
    // EXPECT does not stop the function and ASSERT cannot be used in one that returns a value, so
    // this return keeps front() from being called on an empty vector.
    if (runs.empty()) {
        return {};
    }
    EXPECT_EQ(runs.front().text(), "");
    EXPECT_FALSE(docx::w_child(runs.front().element(), "rPr").has_value());
    std::vector<std::string> out;
    // Starts at 1 to leave out the emptied run. Index 0 of the result is therefore the first
    // passage written, and the run indices in the tests count from there.
    for (std::size_t i = 1; i < runs.size(); ++i) {
        const auto r_pr = docx::w_child(runs[i].element(), "rPr");
        EXPECT_TRUE(r_pr.has_value());
        if (r_pr.has_value()) {
            // The size must be the single run property, so bold or other formatting taken over
            // from the template run would fail here.
            EXPECT_EQ(docx_fixture::child_names(*r_pr), std::vector<std::string>{"sz"});
            // w:sz counts half-points, so 16 means 8 pt.
            EXPECT_EQ(docx::w_child(*r_pr, "sz")->get(docx::qn("w:val")),
                      std::optional<std::string>("16"));
        }
        out.push_back(runs[i].text());
    }
    return out;
}

/// The module loaded over the standard stand-ins and a date-sentence host
/// whose answer a test chooses.
class WorksDescription : public ::testing::Test {
protected:
    // The phrasing host is provided after the standard hosts are loaded and the state is reset, so
    // what the tests meet under that name is this controllable one.
    void SetUp() override {
        host_fixture::load_with_standard_hosts();
        dd::module_state().reset_for_tests();
        m_phrasing = std::make_shared<phrasing::Api>();
        // The answer is read at call time, so a test can change m_zdanie_daty after SetUp and
        // still get its own value. The callback holds this, so it must not be called once the
        // fixture is gone.
        m_phrasing->zdanie_daty_pomiaru = [this](const Value& data) {
            m_daty.push_back(data);
            return m_zdanie_daty;
        };
        kal::plugin::Registry::instance().provide(phrasing::MODULE_NAME, m_phrasing);
    }
    // Takes the phrasing host out of the process-wide registry before the fixture dies, since its
    // callback points into the fixture. It also runs after a test that has already removed the
    // host itself.
    void TearDown() override {
        kal::plugin::Registry::instance().remove(phrasing::MODULE_NAME);
        dd::module_state().reset_for_tests();
        kal::dossier_core::unload_for_tests();
    }

    /// Report data giving the equipment, so that no warning comes from it.
    static Value dane(std::initializer_list<std::pair<std::string, Value>> extra = {}) {
        // Tests that compare the whole warning list rely on both equipment keys being set; without
        // them two more warnings appear, as the missing equipment test shows.
        Value out = Value::map({{"sprzet", Value::map({{"odbiornik_gnss", "Trimble R12i"},
                                                       {"strumien_rtn", "RTN4G"}})}});
        for (const auto& [key, value] : extra) {
            out.set(key, value);
        }
        return out;
    }

    /// What the generator hands the description step, owned here.
    struct Wejscie {
        // Everything here outlives the call in write_into, so the argument struct may hold
        // references to these fields or copies of them.
        Value dane_sprawozdania;
        std::string opis;
        std::string zdanie_kontrolne = "Zdanie kontrolne.";
        // Null by default, which means there is no detail record and the control block comes from
        // the pomiary_kontrolne list instead.
        Value rekord_szczegolu;
        std::string tekst_wykazow;
        // True by default so that the closing no-map sentence stays out of tests that are not
        // about it.
        bool ma_mape_porownania = true;
        bool bez_zmian = false;
        // Held by pointer, so copies of a Wejscie share one project and a goal set through one
        // copy is seen by the others.
        std::shared_ptr<kal::host::database::Projekt> projekt =
            std::make_shared<kal::host::database::Projekt>();
        void write_into(const docx::Table& table) {
            // The values are matched to the struct by position, so their order must follow its
            // field order. The warnings go into the module's shared list, which the tests read
            // back with pobierz_ostrzezenia_sprawozdania.
            dd::wpisz_opis_prac(dd::OpisPracSprawozdania{
                table, dane_sprawozdania, opis, zdanie_kontrolne, rekord_szczegolu, tekst_wykazow,
                ma_mape_porownania, bez_zmian, *projekt, dd::ostrzezenia_sprawozdania()});
        }
    };

    // Takes the input by value so that the temporary returned by opis() can be passed directly;
    // write_into itself needs an object it can call a non-const method on.
    static void opis_into(const docx::Table& table, Wejscie wejscie) { wejscie.write_into(table); }

    // Sets the report data and the surveyor's text and leaves the other inputs at their defaults:
    // a control sentence, no change list and a comparison map present.
    static Wejscie opis(const Value& dane_sprawozdania, const std::string& opis_prac = "") {
        Wejscie out;
        out.dane_sprawozdania = dane_sprawozdania;
        out.opis = opis_prac;
        return out;
    }

    /// The runs written into the description cell of the usual table.
    static std::vector<std::string> write(Wejscie&& wejscie) { return write(wejscie); }
    // The rvalue overload ends up here because its named parameter is an lvalue inside its body.
    // Each call opens a new document, so runs never pile up between cases, but the warnings live
    // in the module and do carry over until they are read.
    static std::vector<std::string> write(Wejscie& wejscie) {
        const docx::Document doc = docx_fixture::open(description_table());
        wejscie.write_into(doc.tables().at(0));
        // cell_at counts grid positions, not w:tc elements, so 3 reaches the cell after the
        // heading that spans three columns.
        return runs_8pt(doc.tables().at(0).rows().at(1).cell_at(3).paragraphs().at(0));
    }

    // These are five separate runs. After a date sentence at index 0 they fill indices 1 to 5 and
    // the control sentence lands at 6, which the index-based tests depend on. The values match
    // those set by dane().
    static std::vector<std::string> equipment() {
        return {"Zastosowane technologie i metody pomiarowe:\n",
                "Pomiar szczegółów terenowych wykonano metodą RTN (RTK network) - odbiornik GNSS "
                "Trimble R12i.\n",
                "Wykorzystywany system: ASG-EUPOS.\n", "Wykorzystywany strumień poprawek: RTN4G\n",
                "Format danych: RTCM 3.4\n\n"};
    }

    std::shared_ptr<phrasing::Api> m_phrasing;
    // Differs on purpose from the sentence the module builds itself, which has no "r.", so a test
    // can tell the host's answer from the fallback.
    Value m_zdanie_daty = Value("Pomiar wykonano w dniu 05.03.2024 r.");
    // Collects the argument of each call to the phrasing host, in call order.
    std::vector<Value> m_daty;
};

// Lets expected run lists be joined from parts. The left side is taken by value, so a chain of
// additions grows its own copy and leaves the operands unchanged.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(WorksDescription, TheCellAtTheFourthGridPositionIsEmptiedToOneLeftAlignedParagraph) {
    const docx::Document doc = docx_fixture::open(description_table());
    opis_into(doc.tables().at(0), opis(dane({{"data_pomiaru", "05.03.2024"}})));
    const docx::Row row = doc.tables().at(0).rows().at(1);
    const docx::Cell target = row.cell_at(3);
    // The spanned heading cell stands at positions 0 to 2; the fourth
    // position is the row's second w:tc, whose properties stay.
    EXPECT_EQ(target, row.cells_in_order().at(1));
    // The second paragraph, "drugi", must be gone while the cell's own properties, such as its
    // width, are kept.
    EXPECT_EQ(docx_fixture::child_names(target.element()), (std::vector<std::string>{"tcPr", "p"}));
    const docx::Paragraph paragraph = target.paragraphs().front();
    const auto p_pr = docx::w_child(paragraph.element(), "pPr");
    ASSERT_TRUE(p_pr.has_value());
    // The paragraph properties are edited rather than replaced: w:spacing survives, and w:jc
    // changes from center to left without a second w:jc being added.
    EXPECT_EQ(docx_fixture::child_names(*p_pr), (std::vector<std::string>{"spacing", "jc"}));
    EXPECT_EQ(docx::w_child(*p_pr, "jc")->get(docx::qn("w:val")),
              std::optional<std::string>("left"));
    EXPECT_EQ(runs_8pt(paragraph).front(), "Pomiar wykonano w dniu 05.03.2024 r.\n\n");
    // The title row is left alone.
    EXPECT_EQ(doc.tables().at(0).rows().at(0).cell_at(0).text(), "Sprawozdanie techniczne");
    // The package still reads back.
    EXPECT_NO_THROW(docx::Document::open(doc.save(), "zapis.docx"));
}

TEST_F(WorksDescription, TablesWithoutTheHeadingOrWithTooFewCellsAreLeftAsTheyAre) {
    // In the third body the heading takes position 0 and the spanned cell positions 1 and 2, so
    // there is no position 3. The second body lacks it too, with three plain cells. The first and
    // last bodies have enough cells, but their text does not match the heading.
    const std::vector<std::string> bodies = {
        "<w:tbl><w:tr>" + cell("Opis przebiegu") + cell("a") + cell("b") + cell("c") +
            "</w:tr></w:tbl>",
        "<w:tbl><w:tr>" + cell(NAGLOWEK) + cell("a") + cell("b") + "</w:tr></w:tbl>",
        "<w:tbl><w:tr>" + cell(NAGLOWEK) + cell("a", "<w:tcPr><w:gridSpan w:val=\"2\"/></w:tcPr>") +
            "</w:tr></w:tbl>",
        // Only the first heading row counts, even when it is too short.
        "<w:tbl><w:tr>" + cell(NAGLOWEK) + cell("a") + "</w:tr><w:tr>" + cell(NAGLOWEK) +
            cell("a") + cell("b") + cell("c") + "</w:tr></w:tbl>",
        "<w:tbl><w:tr>" + cell("opis przebiegu i wyniki wykonanych prac geodezyjnych") + cell("a") +
            cell("b") + cell("c") + "</w:tr></w:tbl>",
    };
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        const docx::Document doc = docx_fixture::open(body);
        // The canonical form is taken before the call so that the whole body is compared, not just
        // the cells a test would think to look at.
        const std::string before = docx_fixture::canonical(doc.body());
        opis_into(doc.tables().at(0), opis(dane()));
        EXPECT_EQ(docx_fixture::canonical(doc.body()), before);
        // The data has no date, which would normally give a warning. An empty list therefore shows
        // that an unsuitable table is left before any passage is composed.
        EXPECT_TRUE(kal::dossier_core::pobierz_ostrzezenia_sprawozdania().empty());
    }
}

TEST_F(WorksDescription, TheHeadingCellItselfIsTheDescriptionCellWhenItStandsFourth) {
    const docx::Document doc =
        docx_fixture::open("<w:tbl><w:tr>" + cell("a") + cell("b") + cell("c") +
                           cell(std::string(NAGLOWEK) + " tutaj") + "</w:tr></w:tbl>");
    // The target is chosen by position alone, so the heading's own text is cleared along with the
    // rest of the cell when it stands fourth.
    opis_into(doc.tables().at(0), opis(dane({{"data_pomiaru", "1.1.2024"}})));
    const docx::Cell target = doc.tables().at(0).rows().at(0).cell_at(3);
    EXPECT_EQ(target.text().find(NAGLOWEK), std::string::npos);
    EXPECT_EQ(runs_8pt(target.paragraphs().at(0)).front(),
              "Pomiar wykonano w dniu 05.03.2024 r.\n\n");
}

TEST_F(WorksDescription, EveryPassageInItsOrderAsOneRunPerAppend) {
    // Mixes a text value with a decimal comma and a number, and has no dl. The expected line
    // prints the record's dy as dX and its dx as dY, and works out dL: the root of 0.03² + 0.02²
    // is about 0.036, shown as 0,04.
    const Value pg1 = Value::map(
        {{"pikieta_nr", 12}, {"pg_id", "146501_1.0001.PG17"}, {"dx", "0,03"}, {"dy", -0.02}});
    // A dl that is given is used even when it is zero: working it out from dx 0.01 and dy 0 would
    // print 0,01, but 0,00 is expected. The id is written with a space, and the number after PG is
    // still found.
    const Value pg2 =
        Value::map({{"pikieta_nr", 13}, {"pg_id", "PG 18"}, {"dx", 0.01}, {"dy", 0.0}, {"dl", 0}});
    // The values test rounding to two places. A dl of 0.125 is exact in binary and falls halfway,
    // and it goes to the even digit, 0.12, while a dy of -0.126 becomes -0.13.
    const Value kontrolny = Value::map({{"pikieta_nr", "501"},
                                        {"gml_kod", "BUBD"},
                                        {"gml_opis", "budynek"},
                                        {"pikieta_x", 5601234.567},
                                        {"pikieta_y", 7501234.561},
                                        {"pikieta_h", 210.5},
                                        {"gml_x", 5601234.53},
                                        {"gml_y", 7501234.6},
                                        {"gml_h", 210.44},
                                        {"dx", 0.034},
                                        {"dy", -0.126},
                                        {"dl", 0.125},
                                        {"dh", 0.06}});
    // The second control record must leave no trace, as one block is written from the first. The
    // blank and null profile sentences are dropped, and the remaining three keep their order.
    Wejscie wejscie = opis(
        dane({{"data_pomiaru", " 05.03.2024 "},
              {"pomiary_kontrolne", Value::list({kontrolny, Value::map({{"pikieta_nr", "2"}})})},
              {"pomiary_kontrolne_pg", Value::list({pg1, pg2})},
              {"zdania_profilu",
               Value::list({"Zaktualizowano bazę EGiB.", "  ", Value(),
                            "Wykonano pomiar sytuacyjno-wysokościowy.", "Inne zdanie."})}}),
        "Opis własny\nw dwóch liniach.");
    // The list text is written as it stands, without an added line break, so the "\n\n" run that
    // follows is what sets the no-map sentence apart.
    wejscie.tekst_wykazow = "- Sporządzono wykaz A\n- Sporządzono wykaz B";
    wejscie.ma_mape_porownania = false;
    const std::vector<std::string> runs = write(wejscie);
    const std::vector<std::string> expected =
        std::vector<std::string>{"Pomiar wykonano w dniu 05.03.2024 r.\n\n"} + equipment() +
        std::vector<std::string>{
            "Zdanie kontrolne.\n",
            "\nPomiar kontrolny: pikietka nr 501 \u2014 BUBD (budynek)"
            "\n  Pikieta: X=5601234.57  Y=7501234.56  H=210.50"
            "\n  Baza:    X=5601234.53  Y=7501234.60  H=210.44"
            "\n  Odchylenia: dX=0.03  dY=-0.13  dL=0.12  dH=0.06"
            "\n  dX, dY < 0.12 m, dH < 0.09 m\n",
            "\nPomiary kontrolne punktów granicznych (2 pkt):\n",
            "  12--- 17 : dX=-0,02 dY=0,03 dL=0,04\n",
            "  13--- 18 : dX=0,00 dY=0,01 dL=0,00\n",
            "\n",
            "Zaktualizowano bazę EGiB.\n",
            "Wykonano pomiar sytuacyjno-wysokościowy.\n",
            "Inne zdanie.\n",
            "\n",
            "Opis własny\nw dwóch liniach.\n",
            "- Sporządzono wykaz A\n- Sporządzono wykaz B",
            "\n\n",
        };
    // One more than expected, for the no-map sentence, whose wording other tests compare. The
    // assertion also keeps the loop below from reading past the end of runs.
    ASSERT_EQ(runs.size(), expected.size() + 1);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(runs[i], expected[i]) << i;
    }
    // The no-map sentence closes the paragraph.
    EXPECT_FALSE(runs.back().empty());
    // The date value goes to the phrasing host untrimmed.
    EXPECT_EQ(m_daty, std::vector<Value>{Value(" 05.03.2024 ")});
    EXPECT_TRUE(kal::dossier_core::pobierz_ostrzezenia_sprawozdania().empty());
}

TEST_F(WorksDescription, DuplicatesOfTheSurveyorsDescriptionAreSkippedAndWarned) {
    auto pominieto = [](const std::string& label) {
        return "Pominięto generowane zdanie (" + label + ") - jest już w opisie prac.";
    };
    // This warning appears when there is neither a date nor a date sentence in the description. If
    // the surveyor has written the sentence, a blank date passes silently.
    const std::string brak_daty =
        "Brak daty pomiaru - zdanie 'Pomiar wykonano w dniu ...' pominięte.";
    const Value pg = Value::map({{"pikieta_nr", 1}, {"pg_id", "PG1"}, {"dx", 0.0}, {"dy", 0.0}});
    struct Case {
        const char* note;
        Value dane;
        std::string opis;
        // The lone "\n" in these lists is the break written after the control passages whether or
        // not they were skipped.
        std::vector<std::string> expected_runs;
        std::vector<std::string> warnings;
    };
    // The day differs from the 05.03.2024 in the data, so the generated sentence is recognised as
    // a duplicate by its wording and not by its date.
    const std::string opis_daty = "Pomiar wykonano w dniu 4.03.2024.";
    const std::string opis_kontroli = "Pomiar kontrolny wykonano na punkcie osnowy.";
    // One match can remove a whole passage. The control measurement text drops both the control
    // sentence and the block for point 9 with a single warning, and "RTK network" drops all five
    // equipment runs. Among the profile sentences, "Zaktualizowano bazę EGiB." in the description
    // also drops the one about BDOT500, a different register, but "Inne zdanie." stays.
    const std::vector<Case> cases = {
        {"date given, the description holds a date sentence",
         dane({{"data_pomiaru", "05.03.2024"}}),
         opis_daty,
         equipment() + std::vector<std::string>{"Zdanie kontrolne.\n", "\n", opis_daty + "\n"},
         {pominieto("data pomiaru")}},
        {"no date, no date sentence",
         dane(),
         "",
         equipment() + std::vector<std::string>{"Zdanie kontrolne.\n", "\n"},
         {brak_daty}},
        {"no date, a date sentence in the description",
         dane({{"data_pomiaru", "  "}}),
         opis_daty,
         equipment() + std::vector<std::string>{"Zdanie kontrolne.\n", "\n", opis_daty + "\n"},
         {}},
        {"the control measurement in the description; boundary-point controls still written",
         dane({{"data_pomiaru", "05.03.2024"},
               {"pomiary_kontrolne_pg", Value::list({pg})},
               {"pomiary_kontrolne", Value::list({Value::map({{"pikieta_nr", "9"}})})}}),
         opis_kontroli,
         std::vector<std::string>{"Pomiar wykonano w dniu 05.03.2024 r.\n\n"} + equipment() +
             std::vector<std::string>{"\nPomiary kontrolne punktów granicznych (1 pkt):\n",
                                      "  1--- 1 : dX=0,00 dY=0,00 dL=0,00\n", "\n",
                                      opis_kontroli + "\n"},
         {pominieto("pomiar kontrolny")}},
        {"the technology in the description",
         dane({{"data_pomiaru", "05.03.2024"}}),
         "Pomiar metodą RTK network.",
         {"Pomiar wykonano w dniu 05.03.2024 r.\n\n", "Zdanie kontrolne.\n", "\n",
          "Pomiar metodą RTK network.\n"},
         {pominieto("technologia RTN")}},
        {"a register update sentence in the description",
         dane({{"data_pomiaru", "05.03.2024"},
               {"zdania_profilu", Value::list({"Zaktualizowano bazę BDOT500.", "Inne zdanie."})}}),
         "Zaktualizowano bazę EGiB.",
         std::vector<std::string>{"Pomiar wykonano w dniu 05.03.2024 r.\n\n"} + equipment() +
             std::vector<std::string>{"Zdanie kontrolne.\n", "\n", "Inne zdanie.\n", "\n",
                                      "Zaktualizowano bazę EGiB.\n"},
         {pominieto("zdanie profilu pracy")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(write(opis(c.dane, c.opis)), c.expected_runs);
        // Reading the warnings must also empty the list: the third case expects none although
        // earlier cases produced some, and nothing here resets the state between cases.
        EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(), c.warnings);
    }
}

TEST_F(WorksDescription, TheDateSentenceFallsBackWhenThePhrasingHostGivesNone) {
    // An empty string and null both count as no answer. The module then builds the sentence from
    // the date with its outer spaces removed, so " 5.3.2024 " gives "5.3.2024." at the end.
    for (const Value& answer : {Value(""), Value()}) {
        m_zdanie_daty = answer;
        const std::vector<std::string> runs = write(opis(dane({{"data_pomiaru", " 5.3.2024 "}})));
        EXPECT_EQ(runs.front(), "Pomiar wykonano w dniu 5.3.2024.\n\n");
    }
}

TEST_F(WorksDescription, AMissingPhrasingHostStopsTheDescription) {
    kal::plugin::Registry::instance().remove(phrasing::MODULE_NAME);
    // A host that is absent is not treated like one that gives an empty answer: the error reaches
    // the caller and there is no fallback sentence.
    EXPECT_THROW(write(opis(dane({{"data_pomiaru", "05.03.2024"}}))), kal::ImportError);
    // Without a date the host is not needed.
    EXPECT_NO_THROW(write(opis(dane())));
}

TEST_F(WorksDescription, MissingEquipmentLeavesTheFillerAndTwoWarnings) {
    // Builds the data without dane() so that the equipment map is missing altogether.
    Wejscie wejscie = opis(Value::map({{"data_pomiaru", "05.03.2024"}}));
    const std::vector<std::string> runs = write(wejscie);
    ASSERT_GE(runs.size(), 5U);
    // The literal is split to separate the twelve-dot filler from the full stop that ends the
    // sentence. The correction stream line has no closing stop, so its filler is followed directly
    // by the line break.
    EXPECT_EQ(runs[2], "Pomiar szczegółów terenowych wykonano metodą RTN (RTK network) - odbiornik "
                       "GNSS ............"
                       ".\n");
    EXPECT_EQ(runs[4], "Wykorzystywany strumień poprawek: ............\n");
    EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(),
              (std::vector<std::string>{"Brak odbiornika GNSS w konfiguracji "
                                        "(sprzet.odbiornik_gnss) - w sprawozdaniu pozostało pole "
                                        "'............' do uzupełnienia.",
                                        "Brak strumienia poprawek RTN w konfiguracji "
                                        "(sprzet.strumien_rtn) - w sprawozdaniu pozostało "
                                        "pole '............' do uzupełnienia."}));
}

TEST_F(WorksDescription, ControlBlocks) {
    // With no pikieta_nr or pikieta_h the block shows "?" and 0.00. The value 1.005 is stored
    // slightly below that number and so rounds to 1.00, and -0.004 must print as 0.00 without a
    // minus sign.
    const Value szczegol = Value::map({{"pikieta_x", 1.005},
                                       {"pikieta_y", 2},
                                       {"gml_x", 3.5},
                                       {"gml_y", 4.25},
                                       {"gml_h", -0.004}});
    struct Case {
        const char* note;
        // Empty means the case has no detail record; it is turned into a null Value before the
        // call.
        std::optional<Value> rekord;
        Value pomiary;
        std::string blok;
    };
    // Whether dH and its limit are printed depends on dh being non-null, not on its size: zero
    // prints both, null prints neither. In the second case -0.005 is stored just beyond the half
    // and gives -0.01, while 0.015 is stored just below it and gives 0.01.
    const std::vector<Case> cases = {
        {"the detail record wins over the list", szczegol,
         Value::list({Value::map({{"pikieta_nr", "7"}, {"dx", 0.01}})}),
         "  Pikieta nr ?: X=1.00  Y=2.00  H=0.00\n  Baza danych: X=3.50  Y=4.25  H=0.00\n"},
        {"a long block without dh and without pikieta_nr", std::nullopt,
         Value::list(
             {Value::map({{"gml_kod", "ZT"}, {"dx", -0.005}, {"dy", 0.015}, {"dl", 0.0158}})}),
         "\nPomiar kontrolny: pikietka nr ? \u2014 ZT ()\n  Pikieta: X=0.00  Y=0.00  H=0.00\n"
         "  Baza:    X=0.00  Y=0.00  H=0.00\n  Odchylenia: dX=-0.01  dY=0.01  dL=0.02\n  dX, dY < "
         "0.12 m\n"},
        {"dh null is no height", std::nullopt,
         Value::list({Value::map({{"pikieta_nr", 3}, {"dh", Value()}})}),
         "\nPomiar kontrolny: pikietka nr 3 \u2014  ()\n  Pikieta: X=0.00  Y=0.00  H=0.00\n"
         "  Baza:    X=0.00  Y=0.00  H=0.00\n  Odchylenia: dX=0.00  dY=0.00  dL=0.00\n  dX, dY < "
         "0.12 m\n"},
        {"dh zero is a height", std::nullopt,
         Value::list({Value::map({{"pikieta_nr", 3}, {"dh", 0}})}),
         "\nPomiar kontrolny: pikietka nr 3 \u2014  ()\n  Pikieta: X=0.00  Y=0.00  H=0.00\n"
         "  Baza:    X=0.00  Y=0.00  H=0.00\n  Odchylenia: dX=0.00  dY=0.00  dL=0.00  dH=0.00\n"
         "  dX, dY < 0.12 m, dH < 0.09 m\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Wejscie wejscie =
            opis(dane({{"data_pomiaru", "05.03.2024"}, {"pomiary_kontrolne", c.pomiary}}));
        wejscie.rekord_szczegolu = c.rekord.value_or(Value());
        const std::vector<std::string> runs = write(wejscie);
        ASSERT_GE(runs.size(), 8U);
        EXPECT_EQ(runs[6], "Zdanie kontrolne.\n");
        EXPECT_EQ(runs[7], c.blok);
        // Date, five equipment runs, control sentence, one block and the break make nine, so a
        // second block from the list would be noticed.
        EXPECT_EQ(runs.size(), 9U);
    }
}

TEST_F(WorksDescription, TheChangeListPassageAndTheNoMapSentence) {
    const std::string wykazy = "- Sporządzono wykaz A";
    const std::string zdanie(dd::SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST);
    const std::string opis_wykazow = "Sporządzono wykaz zmian.";
    // Holds just the paragraph reference, which is enough for the no-map sentence to count as
    // already present.
    const std::string opis_par = "Zgodnie z par. 8 ust. 2 rozporządzenia.";
    struct Case {
        const char* note;
        std::string opis;
        // A Value and not a bool, so that null and false can be shown to leave the list in, and a
        // non-zero number to suppress it.
        Value pomin;
        bool ma_mape;
        std::vector<std::string> rest;
        std::vector<std::string> warnings;
    };
    // The flag is decided before the duplicate test, which is why the second case gives no
    // warning. When the no-map sentence is skipped, its "\n\n" goes with it, so the paragraph ends
    // with the list. With a map present the sentence is not due, so a matching description brings
    // no warning either.
    const std::vector<Case> cases = {
        {"passage written unchanged, map present", "", Value(), true, {wykazy}, {}},
        {"skipped by the flag, no warning although the description holds lists",
         opis_wykazow,
         Value(1),
         true,
         {opis_wykazow + "\n"},
         {}},
        {"skipped as a duplicate",
         opis_wykazow,
         Value(false),
         true,
         {opis_wykazow + "\n"},
         {"Pominięto generowane zdanie (lista wykazów zmian) - jest już w opisie prac."}},
        {"map present: no duplicate test for the sentence",
         opis_par,
         Value(),
         true,
         {opis_par + "\n", wykazy},
         {}},
        {"no map: the sentence after two breaks", "", Value(), false, {wykazy, "\n\n", zdanie}, {}},
        {"no map, the sentence in the description",
         opis_par,
         Value(),
         false,
         {opis_par + "\n", wykazy},
         {"Pominięto generowane zdanie (par. 8 ust. 2 - brak mapy porównania) - jest już w opisie "
          "prac."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Wejscie wejscie =
            opis(dane({{"data_pomiaru", "05.03.2024"}, {"pomin_liste_wykazow", c.pomin}}), c.opis);
        wejscie.tekst_wykazow = wykazy;
        wejscie.ma_mape_porownania = c.ma_mape;
        const std::vector<std::string> runs = write(wejscie);
        // Date, five of equipment, control sentence, then the one break always written.
        ASSERT_GE(runs.size(), 8U);
        EXPECT_EQ(runs[7], "\n");
        // The first eight runs are the same in every case, so the comparison covers what follows
        // them in full and would catch an extra run.
        EXPECT_EQ(std::vector<std::string>(runs.begin() + 8, runs.end()), c.rest);
        EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania(), c.warnings);
    }
}

TEST_F(WorksDescription, TheNoChangesSentenceNeedsTheFlagAndAGoalThatNeedsTheMap) {
    const std::string brak(dd::SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST);
    const std::string bez_zmian(dd::SPRAWOZDANIE_MDCP_BEZ_ZMIAN_TEKST);
    struct Case {
        const char* note;
        bool flaga;
        const char* cel;
        std::string zdanie;
    };
    // Both conditions are needed for the no-changes sentence; if either fails, the ordinary no-map
    // sentence is written in the same place.
    const std::vector<Case> cases = {
        {"flag and a design-map goal", true, "Mapa do celów projektowych", bez_zmian},
        {"flag, another goal", true, "podział działki", brak},
        {"a design-map goal without the flag", false, "Mapa do celów projektowych", brak},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        Wejscie wejscie = opis(dane({{"data_pomiaru", "05.03.2024"}}));
        wejscie.ma_mape_porownania = false;
        wejscie.bez_zmian = c.flaga;
        wejscie.projekt->set("zgl_cel", Value(c.cel));
        const std::vector<std::string> runs = write(wejscie);
        ASSERT_GE(runs.size(), 2U);
        EXPECT_EQ(runs[runs.size() - 2], "\n\n");
        EXPECT_EQ(runs.back(), c.zdanie);
    }
    // The goal is asked only with the flag: without job kinds the sentence
    // is still written when the flag is not set, and the failure reaches the
    // caller when it is.
    kal::plugin::Registry::instance().remove(kal::host::job_kinds::MODULE_NAME);
    // This part has to come after the loop, because the first two cases set the flag and need the
    // job kinds host.
    Wejscie bez_flagi = opis(dane({{"data_pomiaru", "05.03.2024"}}));
    bez_flagi.ma_mape_porownania = false;
    EXPECT_EQ(write(bez_flagi).back(), brak);
    Wejscie z_flaga = opis(dane({{"data_pomiaru", "05.03.2024"}}));
    z_flaga.ma_mape_porownania = false;
    z_flaga.bez_zmian = true;
    EXPECT_THROW(write(z_flaga), kal::ImportError);
}

TEST_F(WorksDescription, EverythingGeneratedSkippedLeavesTheBreakAndTheDescription) {
    // Holds one trigger for each generated passage: date, technology, control measurement and
    // change list. These account for the four warnings counted below.
    const std::string all =
        "Pomiar wykonano w dniu 4.03.2024. Metoda RTK network. Pomiar kontrolny wykonano na "
        "punkcie. Sporządzono wykaz zmian.";
    Wejscie wejscie = opis(dane({{"data_pomiaru", "05.03.2024"}}), all);
    wejscie.tekst_wykazow = "- Sporządzono wykaz A";
    EXPECT_EQ(write(wejscie), (std::vector<std::string>{"\n", all + "\n"}));
    EXPECT_EQ(kal::dossier_core::pobierz_ostrzezenia_sprawozdania().size(), 4U);
}

TEST_F(WorksDescription, TwoTablesEachGetTheWholeDescriptionAndTheirOwnWarnings) {
    const docx::Document doc =
        docx_fixture::open(description_table() + "<w:p/>" + description_table());
    Wejscie wejscie = opis(dane({{"data_pomiaru", "05.03.2024"}}), "Sporządzono wykaz zmian.");
    wejscie.tekst_wykazow = "- Sporządzono wykaz A";
    // The warnings are not read between the two calls, so they add up, and the same text is
    // expected twice instead of being merged.
    for (const docx::Table& table : doc.tables()) {
        wejscie.write_into(table);
    }
    // Both cells are read after both writes, which also shows that filling the second table leaves
    // the first as it was.
    const auto first = runs_8pt(doc.tables().at(0).rows().at(1).cell_at(3).paragraphs().at(0));
    const auto second = runs_8pt(doc.tables().at(1).rows().at(1).cell_at(3).paragraphs().at(0));
    EXPECT_EQ(first, second);
    EXPECT_EQ(first.back(), "Sporządzono wykaz zmian.\n");
    EXPECT_EQ(
        kal::dossier_core::pobierz_ostrzezenia_sprawozdania(),
        std::vector<std::string>(
            2, "Pominięto generowane zdanie (lista wykazów zmian) - jest już w opisie prac."));
}

TEST_F(WorksDescription, TextThatLooksLikeMarkupOrHoldsForbiddenCharactersStaysText) {
    const docx::Document doc = docx_fixture::open(description_table());
    // The text tries to close its own element, then adds control characters, the code point
    // U+FFFE, which XML does not allow, and a byte that is never valid in UTF-8. The space after
    // \x0b is needed in the source, as a following "b" would be read as another hex digit.
    Wejscie wejscie =
        opis(dane({{"data_pomiaru", "05.03.2024"}}), "a</w:t><w:b/>\x01\x0b b\xef\xbf\xbe\xff");
    wejscie.write_into(doc.tables().at(0));
    // Saving and opening again makes the check run on parsed XML, so text that had not been
    // escaped would show up as markup or fail to load.
    const docx::Document again = docx::Document::open(doc.save(), "zapis.docx");
    const docx::Paragraph paragraph =
        again.tables().at(0).rows().at(1).cell_at(3).paragraphs().at(0);
    EXPECT_EQ(runs_8pt(paragraph).back(), "a</w:t><w:b/> b\n");
    // No w:b may remain from either source: the tag inside the text or the bold run of the
    // template.
    EXPECT_TRUE(paragraph.element().findall(".//w:b", {{"w", docx::W_NS}}).empty());
}

} // namespace
