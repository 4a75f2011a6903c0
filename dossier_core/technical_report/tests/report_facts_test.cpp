/*
 * Checks the facts and sentences put into the report: building identifiers, short parcel numbers,
 * equipment names and the MDCP sentence with its place in a table. Most tests run a table of cases
 * in a loop and name the failing case through SCOPED_TRACE. The equipment tests replace a globally
 * registered configuration, which their fixture puts back afterwards. The document tests assemble
 * table XML from small string helpers, let the function edit the opened document in place, and
 * read the result back from it.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/technical_report/report_checks.hpp"
#include "dossier_core/technical_report/technical_report.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "host/config/config.hpp"

namespace {

namespace dd = kal::dossier_core::detail;
namespace config = kal::host::config;
using kal::Value;
using Numbers = std::vector<std::string>;

TEST(ReportFacts, BuildingIdentifierLooksLikeOneByItsPrefixOrAuto) {
    // An identifier must match from its start once outer spaces are trimmed, and the dot after the
    // four-digit group is required: 146501_1.0001 fails for want of it, and 146501_1.00012. fails
    // because a fifth digit stands in its place. The word auto counts anywhere and in any letter
    // case. Null, empty text and the number 0 are answered with false, not an error.
    const struct {
        Value value;
        bool expected;
    } cases[] = {
        {Value("146501_1.0001.123.1"), true},
        {Value("  146501_1.0001.5 "), true},
        {Value("146501_1.0001"), false},
        {Value("146501_1.00012."), false},
        {Value("1465_1.0001.5"), false},
        {Value("x146501_1.0001.5"), false},
        {Value("AUTO_12"), true},
        {Value("bud_Auto"), true},
        {Value("B.12"), false},
        {Value(), false},
        {Value(""), false},
        {Value(0), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(dd::wyglada_na_id_budynku(c.value), c.expected);
    }
}

TEST(ReportFacts, ShortParcelNumbersOfIdentifiersTextsAndParcelMaps) {
    // The short number is the trimmed text after the last dot. Repeats collapse to their first
    // occurrence, so b.3, a.1, c.3, " a . 2 " gives 3, 1, 2. In a map the first key with a usable
    // value wins: id_full is empty and identyfikator_dzialki null, so id gives 57 and nr is not
    // used. A text ending in a dot gives nothing, and of the floats 12.0 gives 12 while 3.5 is
    // left out.
    const struct {
        const char* name;
        Value values;
        Numbers expected;
    } cases[] = {
        {"mixed list",
         Value::list({Value("146501_1.0001.12"), Value(" 12 "),
                      Value::map({{"id_full", "146501_1.0002.12"}})}),
         {"12"}},
        {"single identifier", Value("146501_1.0001.123/4"), {"123/4"}},
        {"absent", Value(), {}},
        {"empty text", Value(""), {}},
        {"map falls through to id",
         Value::list({Value::map({{"id_full", ""},
                                  {"identyfikator_dzialki", Value()},
                                  {"id", Value(57)},
                                  {"nr", "9"}})}),
         {"57"}},
        {"map naming nothing", Value::list({Value::map({{"nr", ""}})}), {}},
        {"integer", Value(7), {"7"}},
        {"order kept",
         Value::list({Value("b.3"), Value("a.1"), Value("c.3"), Value(" a . 2 ")}),
         {"3", "1", "2"}},
        {"trailing full stop", Value::list({Value("146501_1.0001.")}), {}},
        {"whole float", Value::list({Value(12.0), Value(3.5)}), {"12"}},
        {"tuple", Value::tuple({Value("x.5")}), {"5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dd::numery_dzialek(c.values), c.expected);
    }
}

TEST(ReportFacts, MetadataParcelNumbersComeFromTheFirstKeyThatGivesAny) {
    // Keys are tried in the order dzialki_budynku, dzialka_numer, identyfikator_dzialki, and the
    // search ends at the first that yields a number. An empty list or a blank text yields none and
    // passes on; a list giving 1 and 2 hides the 3 of the next key. A bare identifier gives
    // nothing here, although numery_dzialek accepts one, because metadata must be a map.
    const struct {
        const char* name;
        Value meta;
        Numbers expected;
    } cases[] = {
        {"empty list passes on",
         Value::map({{"dzialki_budynku", Value::list()},
                     {"dzialka_numer", Value(7)},
                     {"identyfikator_dzialki", "146501_1.0001.8"}}),
         {"7"}},
        {"first key wins, never merged",
         Value::map({{"dzialki_budynku",
                      Value::list({Value("146501_1.0001.1"), Value::map({{"nr", "2"}})})},
                     {"dzialka_numer", "3"}}),
         {"1", "2"}},
        {"last key",
         Value::map({{"dzialka_numer", " "}, {"identyfikator_dzialki", "146501_1.0001.8"}}),
         {"8"}},
        {"none", Value::map({{"typ", "wzde_budynku"}}), {}},
        {"no map", Value("146501_1.0001.8"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(dd::numery_dzialek_z_metadanych_wzde(c.meta), c.expected);
    }
}

class Equipment : public ::testing::Test {
protected:
    // The registration outlives a test, so the default is put back even after a test that removed
    // the module or changed its settings.
    void TearDown() override { config::register_standin(); }
    // An absent optional and an optional holding a null Value are different cases: the setting is
    // missing in the first and present but null in the second.
    static void configure(std::optional<Value> sprzet) {
        config::Settings settings;
        settings.sprzet_config = std::move(sprzet);
        config::register_standin(settings);
    }
};

TEST_F(Equipment, ConfigurationOverridesAndPlaceholders) {
    const std::string pole(kal::dossier_core::SPRAWOZDANIE_PUSTE_POLE);
    const Value configured =
        Value::map({{"odbiornik_gnss", "Leica GS18"}, {"strumien_rtn", " ASG-EUPOS "}});
    // The result pairs the GNSS receiver with the RTN stream, and each half is resolved by itself:
    // a non-blank override, then a non-blank configured value, then the placeholder. With an empty
    // configuration and an override for the stream alone, the pair is the placeholder and TPI NET.
    const struct {
        const char* name;
        std::optional<Value> sprzet;
        Value override_;
        std::pair<std::string, std::string> expected;
    } cases[] = {
        {"no name", std::nullopt, Value(), {pole, pole}},
        {"null", Value(), Value(), {pole, pole}},
        {"not a map", Value("Leica"), Value(), {pole, pole}},
        {"configured, trimmed", configured, Value(), {"Leica GS18", "ASG-EUPOS"}},
        {"blank override keeps",
         configured,
         Value::map({{"odbiornik_gnss", "   "}, {"strumien_rtn", Value()}}),
         {"Leica GS18", "ASG-EUPOS"}},
        {"override trimmed",
         configured,
         Value::map({{"odbiornik_gnss", "  Trimble R12 "}}),
         {"Trimble R12", "ASG-EUPOS"}},
        {"override alone",
         Value::map(),
         Value::map({{"strumien_rtn", "TPI NET"}}),
         {pole, "TPI NET"}},
        {"blank configured", Value::map({{"odbiornik_gnss", " "}}), Value(), {pole, pole}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        configure(c.sprzet);
        EXPECT_EQ(dd::sprzet_sprawozdania(c.override_), c.expected);
    }
    // An override leaves the configuration as it was.
    configure(configured);
    // The result is dropped on purpose; what matters is that the next call, made without an
    // override, still gives the configured receiver.
    dd::sprzet_sprawozdania(Value::map({{"odbiornik_gnss", "Trimble R12"}}));
    EXPECT_EQ(dd::sprzet_sprawozdania().first, "Leica GS18");
}

TEST_F(Equipment, UnreachableConfigurationCountsAsEmpty) {
    // Takes the whole module out of the registry, unlike the cases above where it is registered
    // but holds nothing useful. TearDown registers it again.
    kal::plugin::Registry::instance().remove(config::MODULE_NAME);
    const std::string pole(kal::dossier_core::SPRAWOZDANIE_PUSTE_POLE);
    EXPECT_EQ(dd::sprzet_sprawozdania(), std::make_pair(pole, pole));
    // An override still applies when there is no configuration to fall back on.
    EXPECT_EQ(dd::sprzet_sprawozdania(Value::map({{"odbiornik_gnss", "Leica"}})),
              std::make_pair(std::string("Leica"), pole));
}

TEST(ReportFacts, MdcpSentenceIsSingularUpToOneParcel) {
    // Shared by both forms, so the comparisons differ just in the subject of the sentence. It
    // starts with a space because it is joined straight to the verb; the escaped bytes are the
    // section sign in UTF-8.
    const std::string tail =
        " standardy dokładnościowe, niniejsza mapa służy do projektowania w odległości mniejszej "
        "niż 4,0 m od granic "
        "nieruchomości (\xC2\xA7 31 ust. 1 standardów technicznych, Dz.U. 2022 poz. 1670).";
    EXPECT_EQ(dd::zdanie_mdcp_granice(0),
              "Punkty graniczne działki przedmiotowej spełniają" + tail);
    EXPECT_EQ(dd::zdanie_mdcp_granice(1),
              "Punkty graniczne działki przedmiotowej spełniają" + tail);
    // Pins the default argument to the singular form, on which the calls without a count below
    // depend.
    EXPECT_EQ(dd::zdanie_mdcp_granice(), dd::zdanie_mdcp_granice(1));
    EXPECT_EQ(dd::zdanie_mdcp_granice(2),
              "Punkty graniczne działek przedmiotowych spełniają" + tail);
}

// The phrase that marks a table paragraph as the place for the MDCP sentence.
const std::string ANCHOR = "przydatność do dalszego wykorzystania";

// Takes ready-made XML and does not escape it. The cell properties are written first, as
// WordprocessingML requires.
std::string cell(const std::string& paragraphs, int span = 1) {
    const std::string props =
        span > 1 ? "<w:tcPr><w:gridSpan w:val=\"" + std::to_string(span) + "\"/></w:tcPr>" : "";
    return "<w:tc>" + props + paragraphs + "</w:tc>";
}

// The column count must equal the sum of the spans in every row: one cell of span 3 goes with 3
// columns.
std::string table(const std::string& rows, int columns) {
    std::string grid = "<w:tblGrid>";
    for (int i = 0; i < columns; ++i) {
        grid += "<w:gridCol w:w=\"1000\"/>";
    }
    return "<w:tbl>" + grid + "</w:tblGrid>" + rows + "</w:tbl>";
}

// Counts matches that do not overlap by stepping past each one. The part must not be empty, or the
// search would find the same position for ever.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos;
         at = text.find(part, at + part.size())) {
        ++n;
    }
    return n;
}

TEST(ReportFacts, MdcpSentenceGoesOnceIntoAParagraphOfACellMergedOverThreeColumns) {
    // The anchor stands in a body paragraph and in a cell spanning three columns. A walk that met
    // the merged cell once per grid column could add the sentence three times, hence the count of
    // 1 at the end.
    const std::string body =
        "<w:p><w:r><w:t>" + ANCHOR + " (poza tabela)</w:t></w:r></w:p>" +
        table("<w:tr>" + cell("<w:p><w:r><w:t>Nagłówek</w:t></w:r></w:p>", 3) + "</w:tr><w:tr>" +
                  cell("<w:p><w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">Analiza: " +
                           ANCHOR + ".   </w:t></w:r></w:p>",
                       3) +
                  "</w:tr>",
              3);
    const auto doc = docx_fixture::open(body);
    kal::console::ConsoleCapture console;
    EXPECT_TRUE(dd::dopisz_zdanie_mdcp_granice(doc, 2));
    EXPECT_TRUE(console.text().empty());
    const auto paragraph = doc.tables()[0].rows()[1].cells_in_order()[0].paragraphs()[0];
    // The three spaces that ended the cell text are replaced by a single one before the sentence.
    EXPECT_EQ(paragraph.text(), "Analiza: " + ANCHOR + ". " + dd::zdanie_mdcp_granice(2));
    // The sentence takes the run's formatting; the body paragraph is not searched.
    ASSERT_EQ(paragraph.runs().size(), 1U);
    // The run properties must remain the first child of the run after its text is changed.
    EXPECT_EQ(docx_fixture::child_names(paragraph.runs()[0].element())[0], "rPr");
    EXPECT_EQ(doc.paragraphs()[0].text(), ANCHOR + " (poza tabela)");
    EXPECT_EQ(count(kal::xml::c14n_exclusive(doc.element()), "Punkty graniczne"), 1U);
}

TEST(ReportFacts, MdcpSentencePassesOverAParagraphThatHoldsItAlready) {
    const std::string zdanie = dd::zdanie_mdcp_granice(1);
    {
        const auto doc = docx_fixture::open(table(
            "<w:tr>" + cell("<w:p><w:r><w:t>" + ANCHOR + " " + zdanie + "</w:t></w:r></w:p>") +
                "</w:tr>",
            1));
        // Canonical XML of the whole document, so equal strings before and after mean that nothing
        // was altered.
        const std::string before = kal::xml::c14n_exclusive(doc.element());
        kal::console::ConsoleCapture console;
        // With no paragraph left to take the sentence, the function returns false, prints a
        // warning and goes on without an error.
        EXPECT_FALSE(dd::dopisz_zdanie_mdcp_granice(doc));
        EXPECT_EQ(console.text(), "[SPRAWOZDANIE] UWAGA: nie znaleziono zdania o analizie "
                                  "materialow - zdanie MDCP pominiete\n");
        EXPECT_EQ(kal::xml::c14n_exclusive(doc.element()), before);
    }
    {
        // The walk goes on to the next matching paragraph.
        const auto doc = docx_fixture::open(table(
            "<w:tr>" + cell("<w:p><w:r><w:t>" + ANCHOR + " " + zdanie + "</w:t></w:r></w:p>") +
                "</w:tr><w:tr>" +
                cell("<w:p><w:pPr><w:jc w:val=\"both\"/></w:pPr><w:r><w:t>" + ANCHOR +
                     "</w:t></w:r></w:p>") +
                "</w:tr>",
            1));
        EXPECT_TRUE(dd::dopisz_zdanie_mdcp_granice(doc));
        const auto second = doc.tables()[0].rows()[1].cells_in_order()[0].paragraphs()[0];
        ASSERT_EQ(second.runs().size(), 1U);
        // This cell text had no trailing space, so one is put in before the sentence, and the text
        // stays in the run that was there.
        EXPECT_EQ(second.runs()[0].text(), ANCHOR + " " + zdanie);
    }
}

} // namespace
