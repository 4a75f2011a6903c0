/*
 * Runs the comprehensive validation on small files that mix registers and checks which templates,
 * schemas, controls and topology checks took part, and in what order progress was reported. A test
 * writes its templates and sets the fixture's m_ fields before the run, then reads the result
 * together with what the recording runner noted in other m_ fields. The last test stands apart: it
 * calls the memory estimate directly with byte counts and needs no file.
 */
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "conformance/conformance_runner/conformance_runner.hpp"
#include "conformance/conformance_runner/detail/internal.hpp"
#include "conformance/conformance_runner/tests/runner_fixture.hpp"

namespace kal::conformance::conformance_runner {
namespace {

using testing::collection;
using testing::control_json;
using testing::Report;

class comprehensive : public testing::RunnerTest {
protected:
    // The GESUT object comes first in the file, yet the tests expect "EGIB+GESUT", so the order of
    // registers does not follow the order of objects.
    std::string mixed_file() {
        return write(
            "mix.gml",
            collection(
                {"<ges:GES_Rzedna gml:id='R1'><ges:rzedna>12.5</ges:rzedna></ges:GES_Rzedna>",
                 "<egb:EGB_Budynek gml:id='B1'><egb:rodzaj>m</egb:rodzaj></egb:EGB_Budynek>",
                 "<ges:GES_Rzedna gml:id='R2'><ges:rzedna>abc</ges:rzedna></ges:GES_Rzedna>"}));
    }
    // An expression that holds for an object is a finding. On the mixed file e1 finds B1, e2 finds
    // nothing because rodzaj is present, g1 finds R1 (12.5 > 12), and the two wspolna controls
    // find B1 and R2, whose value abc has no digit.
    void write_templates() {
        write_template("EGIB_1.json", "1",
                       {control_json("e1", "EGB_Budynek", "QgsExpression", "rodzaj = 'm'"),
                        control_json("e2", "EGB_Budynek", "QgsExpression", "rodzaj IS NULL"),
                        control_json("wspolna", "EGB_Budynek", "QgsExpression", "rodzaj = 'm'")});
        write_template("GESUT_2.json", "2",
                       {control_json("g1", "GES_Rzedna", "QgsExpression", "rzedna > 12"),
                        control_json("wspolna", "GES_Rzedna", "QgsExpression",
                                     "NOT regexp_match(rzedna, '[0-9]')")});
    }
};

TEST_F(comprehensive, every_register_with_schema_controls_and_topology) {
    write_templates();
    const auto result = recording_runner().validate_comprehensive(mixed_file());
    EXPECT_EQ(result.gml_type, "EGIB+GESUT");
    EXPECT_EQ(result.template_version, "EGIB:1, GESUT:2");
    EXPECT_EQ(result.template_sources,
              (std::vector<std::string>{"EGIB 1 (EGIB_1.json; najnowsza dostepna)",
                                        "GESUT 2 (GESUT_2.json; najnowsza dostepna)"}));
    EXPECT_EQ(result.xsd_sources, (std::vector<std::string>{"XSD EGIB", "XSD GESUT"}));
    EXPECT_EQ(result.xsd_valid, true);
    // Three EGIB controls come before two GESUT ones, each group in template order; the indexes
    // below rely on that. A fatal assertion is needed because a shorter vector would be read past
    // its end.
    ASSERT_EQ(result.control_results.size(), 5u);
    EXPECT_EQ(result.control_results[3].errors,
              (std::vector<ValidationError>{{"g1", "R1", "blad"}}));
    // A control id in two templates runs once for each register.
    EXPECT_EQ(result.control_results[2].errors,
              (std::vector<ValidationError>{{"wspolna", "B1", "blad"}}));
    EXPECT_EQ(result.control_results[4].errors,
              (std::vector<ValidationError>{{"wspolna", "R2", "blad"}}));
    EXPECT_EQ(result.topology_results.size(), 2u);
    EXPECT_EQ(result.total_topology_errors(), 1u);
    // One finding each from e1, g1 and both wspolna controls; the topology error is counted only
    // in its own total.
    EXPECT_EQ(result.total_errors(), 4u);
    // The topology runs once for the whole file, not once per register.
    EXPECT_EQ(m_topology_runs, 1);
    EXPECT_FALSE(m_topology_base);
    // The total of 8 is 2 schemas, 5 controls and 1 topology step. The number is the count of
    // steps finished before the named one, so it starts at 0 and reaches 8 only in the closing
    // report. The topology checks report in between on their own scale of 2.
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 8, "XSD: EGIB..."},
                                              {1, 8, "XSD: GESUT..."},
                                              {2, 8, "e1: EGB_Budynek"},
                                              {3, 8, "e2: EGB_Budynek"},
                                              {4, 8, "wspolna: EGB_Budynek"},
                                              {5, 8, "g1: GES_Rzedna"},
                                              {6, 8, "wspolna: GES_Rzedna"},
                                              {7, 8, "Kontrola topologii..."},
                                              {0, 2, "Topologia: kontrola 1"},
                                              {1, 2, "Topologia: kontrola 2"},
                                              {8, 8, "Zakończono"}}));
}

TEST_F(comprehensive, nothing_selected_nothing_checked) {
    write_templates();
    // An empty set of ids selects no control, unlike a selection left out, with which the test
    // above runs all five.
    const auto result = recording_runner().validate_comprehensive(
        mixed_file(),
        {.run_xsd = false, .run_topology = false, .selected_control_ids = std::set<std::string>{}});
    EXPECT_TRUE(result.template_sources.empty());
    // The versions still name both templates although no control of theirs ran and the list of
    // sources is empty.
    EXPECT_EQ(result.template_version, "EGIB:1, GESUT:2");
    // This tests that the optional holds no value, meaning the schema was not checked; a failed
    // check is compared with false explicitly, as in the next test.
    EXPECT_FALSE(result.xsd_valid);
    // Even a run with no steps closes with its final report, here 0 of 0, so a reader of the
    // progress must cope with a total of zero.
    EXPECT_EQ(m_reports, (std::vector<Report>{{0, 0, "Zakończono"}}));
    EXPECT_EQ(m_topology_runs, 0);
}

TEST_F(comprehensive, chosen_templates_and_schemas_per_type) {
    write_templates();
    const auto own =
        write("wlasny.json",
              testing::template_json(
                  "9", {control_json("w", "GES_Rzedna", "QgsExpression", "rzedna = 'abc'")}));
    m_no_selection.insert("EGIB");
    m_schema_errors["EGIB"] = {"egib zly"};
    m_schema_errors["GESUT"] = {"gesut zly"};
    // The path maps are read per register: GESUT is absent from the schema map and falls back to
    // the schema found for it, while EGIB has an empty template path.
    const auto result = recording_runner().validate_comprehensive(
        mixed_file(),
        {.run_topology = false,
         .xsd_paths = std::map<std::string, std::string>{{"EGIB", "/e.xsd"}},
         .template_paths = std::map<std::string, std::string>{{"GESUT", own}, {"EGIB", ""}}});
    EXPECT_EQ(result.template_sources,
              (std::vector<std::string>{"EGIB 1 (EGIB_1.json; wybor uzytkownika)",
                                        "GESUT 9 (wlasny.json; wybor uzytkownika)"}));
    EXPECT_EQ(result.xsd_valid, false);
    EXPECT_EQ(result.xsd_sources, std::vector<std::string>{"XSD GESUT"});
    // Errors of both schemas are kept, in register order, even though only GESUT is listed as a
    // schema source.
    EXPECT_EQ(result.xsd_errors, (std::vector<std::string>{"egib zly", "gesut zly"}));
    EXPECT_EQ(m_checks, (std::vector<std::string>{"EGIB|/e.xsd", "GESUT|/xsd/GESUT.XSD"}));
    // An empty template path counts as none given, so EGIB is looked up; the file named for GESUT
    // is used without a lookup.
    EXPECT_EQ(m_template_lookups, std::vector<std::string>{"EGIB"});
}

TEST_F(comprehensive, a_register_without_template_is_reported_after_its_schema_errors) {
    write_template("EGIB_1.json", "1",
                   {control_json("e1", "EGB_Budynek", "QgsExpression", "rodzaj = 'm'")});
    m_schema_errors["EGIB"] = {"egib zly"};
    m_schema_errors["GESUT"] = {"gesut zly"};
    // GESUT has no template here, but it stays in gml_type and its schema is still checked; only
    // the template version and sources leave it out.
    auto result = recording_runner().validate_comprehensive(mixed_file(), {.run_topology = false});
    EXPECT_EQ(result.gml_type, "EGIB+GESUT");
    EXPECT_EQ(result.template_version, "EGIB:1");
    EXPECT_EQ(result.template_sources.size(), 1u);
    EXPECT_EQ(result.xsd_errors, (std::vector<std::string>{"egib zly", "gesut zly",
                                                           "Brak szablonu kontroli dla: GESUT"}));
    EXPECT_EQ(m_checks.size(), 2u);
    // The missing template is reported among the schema errors even with the schema check switched
    // off, so that list can hold texts when no schema was read.
    result = recording_runner().validate_comprehensive(mixed_file(),
                                                       {.run_xsd = false, .run_topology = false});
    EXPECT_EQ(result.xsd_errors, std::vector<std::string>{"Brak szablonu kontroli dla: GESUT"});
}

TEST_F(comprehensive, a_named_base_file_that_cannot_be_parsed_is_reported) {
    write_templates();
    m_schema_errors["GESUT"] = {"gesut zly"};
    // The element is not closed, so parsing the base file fails while the validated file itself is
    // sound.
    const auto base = write("baza.gml", "<a>");
    const auto result =
        recording_runner().validate_comprehensive(mixed_file(), {.base_gml_path = base});
    // The parse failure of the base is appended after the schema errors and does not end the run.
    ASSERT_EQ(result.xsd_errors.size(), 2u);
    EXPECT_EQ(result.xsd_errors[0], "gesut zly");
    // rfind with position 0 tests for a prefix; the wording after it is left open, apart from the
    // file name checked next.
    EXPECT_EQ(result.xsd_errors[1].rfind("Blad parsowania GML: ", 0), 0u);
    EXPECT_NE(result.xsd_errors[1].find("baza.gml"), std::string::npos);
    // The topology checks still run, without a base.
    EXPECT_EQ(m_topology_runs, 1);
    EXPECT_FALSE(m_topology_base);

    const auto good_base = write("baza2.gml", collection({}));
    // Only the effect on the recorded flag matters here. It was false after the run above, so true
    // shows that a base that parses reaches the topology checks.
    recording_runner().validate_comprehensive(mixed_file(),
                                              {.run_xsd = false, .base_gml_path = good_base});
    EXPECT_TRUE(m_topology_base);
}

TEST_F(comprehensive, files_that_cannot_be_read_or_typed) {
    auto result = recording_runner().validate_comprehensive(write("zly.gml", "<a"));
    // A file that is not well formed gets the type "?" and one parse message instead of an
    // exception.
    EXPECT_EQ(result.gml_type, "?");
    ASSERT_EQ(result.xsd_errors.size(), 1u);
    EXPECT_EQ(result.xsd_errors[0].rfind("Blad parsowania GML: ", 0), 0u);
    // This file parses, but its only namespace belongs to no known register, so the run ends with
    // a different message.
    result = recording_runner().validate_comprehensive(
        write("inny.gml", "<a xmlns:x='urn:x'><b><x:c/></b></a>"));
    EXPECT_EQ(result.xsd_errors,
              std::vector<std::string>{"Nie rozpoznano zadnego typu GML (BDOT500/GESUT/EGIB)"});
    EXPECT_TRUE(result.object_status_map.empty());
    // Both failures end the run before its first step, so not even the closing report appears.
    EXPECT_TRUE(m_reports.empty());
}

TEST_F(comprehensive, a_parcel_area_that_is_no_register_number_is_an_error_of_its_parcel) {
    // Builds a parcel with one register area and one land-use entry for each row; empty rows give
    // a parcel without land use.
    const auto parcel = [](const std::string& id, const std::string& area,
                           const std::vector<std::string>& rows) {
        std::string text = "<egb:EGB_DzialkaEwidencyjna gml:id='" + id +
                           "'><egb:poleEwidencyjne uom='ha'>" + area + "</egb:poleEwidencyjne>";
        for (const auto& row : rows) {
            text += "<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>R</egb:OFU>"
                    "<egb:powierzchnia uom='ha'>" +
                    row + "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>";
        }
        return text + "</egb:EGB_DzialkaEwidencyjna>";
    };
    // Without an EGIB template the text about the missing one would count as an error, and the
    // comparison of totals below would fail.
    write_templates();
    // D1 is valid throughout. D4's own area passes because the blanks around it are tolerated and
    // 9999999.9999 is below 10^7, while its three rows fail; D5 sits exactly on the excluded
    // limit. The rows of D2 and D3 are valid, so only their own areas are reported.
    const std::string path =
        write("dzialki.gml", collection({parcel("D1", "0.5000", {"0.2500", "0.2500"}),
                                         parcel("D2", "NaN", {"0.5"}),
                                         parcel("D3", "1234567890123456789012345", {"0.0001"}),
                                         parcel("D4", " 9999999.9999 ", {"INF", "0", "-0.5"}),
                                         parcel("D5", "10000000", {})}));
    const auto result = recording_runner().validate_comprehensive(path);
    ASSERT_FALSE(result.control_results.empty());
    // The area check stands last, after the template controls. The assertion above guards back(),
    // which is undefined on an empty vector.
    const ControlResult& areas = result.control_results.back();
    EXPECT_EQ(areas.control_id, REGISTER_AREA_CHECK_ID);
    EXPECT_EQ(areas.gml_class, "EGB_DzialkaEwidencyjna");
    // Starts with the closing quote, so each expected text shows the value between quotes as it
    // stands in the file.
    const std::string tail = "' nie jest liczbą skończoną większą od 0 i mniejszą niż 10^7 ha";
    EXPECT_EQ(
        areas.errors,
        (std::vector<ValidationError>{
            {REGISTER_AREA_CHECK_ID, "D2", "poleEwidencyjne 'NaN" + tail},
            {REGISTER_AREA_CHECK_ID, "D3", "poleEwidencyjne '1234567890123456789012345" + tail},
            {REGISTER_AREA_CHECK_ID, "D4", "powierzchnia klasoużytku 'INF" + tail},
            {REGISTER_AREA_CHECK_ID, "D4", "powierzchnia klasoużytku '0" + tail},
            {REGISTER_AREA_CHECK_ID, "D4", "powierzchnia klasoużytku '-0.5" + tail},
            {REGISTER_AREA_CHECK_ID, "D5", "poleEwidencyjne '10000000" + tail},
        }));
    // No template control matches a parcel, so the area findings are the only errors. They count
    // towards the total like ordinary control errors.
    EXPECT_EQ(result.total_errors(), areas.errors.size());

    // Areas that are register numbers add no control of their own.
    const auto clean = recording_runner().validate_comprehensive(
        write("dobre.gml", collection({parcel("D1", "0.5000", {"0.5"})})));
    // Looks through all results, not just the last: with nothing to report the check must leave no
    // entry at all, not an empty one.
    for (const auto& control : clean.control_results) {
        EXPECT_NE(control.control_id, REGISTER_AREA_CHECK_ID);
    }
}

TEST(comprehensive_memory, a_run_is_refused_only_when_its_trees_would_pass_the_memory_at_hand) {
    constexpr std::uint64_t mib = std::uint64_t{1} << 20;
    // 8 bytes per byte of the files and 64 MiB: a 2,000 MiB file needs
    // 16,064 MiB, with a base file of 100 MiB 16,864 MiB.
    const std::uint64_t need = 64 * mib + 8 * 2000 * mib;
    const struct {
        // Sizes are in bytes; a base of 0 stands for a run without a base file.
        std::uint64_t file;
        std::uint64_t base;
        std::uint64_t available;
        // An empty text means the run may go ahead. Exactly the needed amount is enough and one
        // byte less is refused; the message rounds down to whole MiB, so need - 1 reads as 16063.
        // The amount that suffices for the file alone is refused once a base of 100 MiB adds 800
        // MiB. Even empty files need the fixed 64 MiB.
        std::string refusal;
    } cases[] = {
        {2000 * mib, 0, need, ""},
        {2000 * mib, 0, need - 1,
         "Plik GML f.gml jest zbyt duży na walidację kompleksową w dostępnej pamięci: ma 2000 "
         "MiB, jego drzewo potrzebowałoby około 16064 MiB, a dostępne jest 16063 MiB; pliku nie "
         "sprawdzono"},
        {2000 * mib, 100 * mib, need + 8 * 100 * mib, ""},
        {2000 * mib, 100 * mib, need,
         "Plik GML f.gml jest zbyt duży na walidację kompleksową w dostępnej pamięci: ma 2000 "
         "MiB (z plikiem bazowym 2100 MiB), ich drzewa potrzebowałyby około 16864 MiB, a "
         "dostępne jest 16064 MiB; pliku nie sprawdzono"},
        {0, 0, 64 * mib, ""},
        {0, 0, 64 * mib - 1,
         "Plik GML f.gml jest zbyt duży na walidację kompleksową w dostępnej pamięci: ma 0 MiB, "
         "jego drzewo potrzebowałoby około 64 MiB, a dostępne jest 63 MiB; pliku nie sprawdzono"},
    };
    for (const auto& c : cases) {
        // The numbers after the check name the failing row, since the rows carry no label.
        EXPECT_EQ(detail::memory_refusal("f.gml", c.file, c.base, c.available), c.refusal)
            << c.file << " " << c.base << " " << c.available;
    }
}

} // namespace
} // namespace kal::conformance::conformance_runner
