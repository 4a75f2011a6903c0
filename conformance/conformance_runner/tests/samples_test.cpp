// The engine on the register samples with the example templates, against an
// independent reading of each file.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "conformance/adjacency_audit/topology_checker.hpp"
#include "conformance/conformance_runner/conformance_runner.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace kal::conformance::conformance_runner {
namespace {

// The three folders come from macros set by the build, so the tests do not depend on the working
// directory.
const std::string k_samples = KAL_SAMPLES_DIR;
const std::string k_schemas = KAL_SCHEMAS_DIR;
const std::string k_templates = std::string(KAL_SOURCE_DIR) + "/examples/validation";

/// One feature as read here: its class, gml:id, direct property texts and
/// the kind of its first GML geometry element.
struct Feature {
    std::string klasa;
    std::string gml_id;
    // A child element without text is kept as an empty optional, while a child that does not occur
    // has no entry.
    std::map<std::string, std::optional<std::string>> props{};
    // Stays empty when the feature has no geometry, and so differs from every kind the controls
    // compare with.
    std::string geometry{};
};

// Searches the member at any depth for an end element with real text. An empty end element, or one
// holding just white space, leaves the member active.
bool closed(const xml::Element& member) {
    for (const auto& node : member.iter()) {
        const auto local = node.local_name();
        if ((local == "koniecObiekt" || local == "koniecWersjaObiekt" ||
             local == "koniecWersjiObiektu") &&
            node.text() && node.text()->find_first_not_of(" \t\r\n") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Reads the sample without the engine's own feature tables, so that the findings are compared with
// a second, separate reading. Features keep the order of the file, which check() relies on when it
// compares lists.
std::vector<Feature> active_features(const std::string& path) {
    const auto document = xml::parse_file(path, host::guarded_markup::safe_xml_parser());
    std::vector<Feature> features;
    for (const auto& member : document.root().element_children()) {
        // The decision is made per member: one end date drops all objects inside that member.
        if (closed(member)) {
            continue;
        }
        for (const auto& object : member.element_children()) {
            // The placeholder keeps an object without gml:id in the list, so its finding still
            // counts in the comparison.
            Feature feature{object.local_name(),
                            object.get("{http://www.opengis.net/gml/3.2}id").value_or("unknown")};
            for (const auto& child : object.element_children()) {
                // emplace does not overwrite, so the first of several children with the same name
                // wins.
                feature.props.emplace(child.local_name(), child.text());
            }
            for (const auto& node : object.iter_descendants()) {
                // A GML element with an id of its own is taken as the geometry. GML elements
                // without an id are passed over.
                if (node.namespace_uri() == "http://www.opengis.net/gml/3.2" &&
                    !node.get("{http://www.opengis.net/gml/3.2}id").value_or("").empty()) {
                    const auto kind = node.local_name();
                    // Curves and line strings are both reported as Line, and surfaces as Polygon,
                    // so a predicate needs one name per kind. Other kinds, such as Point, keep
                    // their element name.
                    feature.geometry = kind == "Curve" || kind == "LineString"  ? "Line"
                                       : kind == "MultiCurve"                   ? "MultiLine"
                                       : kind == "Polygon" || kind == "Surface" ? "Polygon"
                                                                                : kind;
                    // Stopping at the first match keeps the outermost geometry: a MultiCurve gives
                    // MultiLine and is not replaced by a Curve nested in it.
                    break;
                }
            }
            features.push_back(std::move(feature));
        }
    }
    return features;
}

std::string prop(const Feature& f, const std::string& name) {
    const auto found = f.props.find(name);
    // An absent property and one without text both give an empty string, so callers cannot tell
    // them apart.
    return found == f.props.end() || !found->second ? std::string() : *found->second;
}
bool blank(const Feature& f, const std::string& name) {
    const auto text = prop(f, name);
    // A single space counts as blank, but two spaces do not. This is narrower than the white space
    // test in closed().
    return text.empty() || text == " ";
}
std::optional<double> number(const Feature& f, const std::string& name) {
    const auto text = prop(f, name);
    if (text.empty()) {
        return std::nullopt;
    }
    // strtod reads as far as the text is a number: "12.5 m" gives 12.5, and text that does not
    // start with a number gives 0. Only a missing or empty property yields no value.
    return std::strtod(text.c_str(), nullptr);
}

using Predicate = std::function<bool(const Feature&)>;

// One control as the test expects it: its id, the class it looks at and a predicate that finds the
// same features without the engine's rule language.
struct ExpectedControl {
    std::string id;
    std::string klasa;
    Predicate faulty; // null: the rule finds nothing in the sample
};

class samples : public ::testing::Test {
protected:
    // Here the real schemas, the example templates and the real topology checker are put in place.
    // They are registered before load(), as in the other fixture.
    void SetUp() override {
        host::schema_gate::register_standin(k_schemas + "/registers",
                                            {k_schemas + "/ogc/catalog.xml"});
        host::rulebook_loader::register_standin(k_templates);
        register_topology_checker(run_topology_checker);
        load();
    }
    void TearDown() override {
        unload_for_tests();
        plugin::Registry::instance().remove(TOPOLOGY_CHECKER_PROVIDER);
    }

    // Runs the full validation on one sample and compares each control's findings with those the
    // predicates give. The expected controls must be listed in the order in which the engine
    // returns them, since both lists are matched by index. A failed ASSERT leaves just this
    // helper, before m_result is set, so the caller then goes on with the initial empty result.
    void check(const std::string& file, const std::string& type,
               const std::vector<ExpectedControl>& expected) {
        const std::string path = k_samples + "/" + file;
        std::vector<std::tuple<int, int, std::string>> reports;
        // The callback writes to the local vector by reference, which is sound because the runner
        // does not outlive this function.
        const ConformanceRunner runner([&](int current, int total, const std::string& msg) {
            reports.emplace_back(current, total, msg);
        });
        const auto result = runner.validate_comprehensive(path);
        EXPECT_EQ(result.gml_type, type);
        EXPECT_EQ(result.template_version, type + ":1.0");
        const auto features = active_features(path);
        // Equal sizes are required here because the loop below uses one index for both lists.
        ASSERT_EQ(result.control_results.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const auto& control = result.control_results[i];
            SCOPED_TRACE(control.control_id);
            EXPECT_EQ(control.control_id, expected[i].id);
            EXPECT_TRUE(control.executed);
            std::vector<std::string> want;
            // Without a predicate the wanted list stays empty, so the control must report nothing.
            if (expected[i].faulty) {
                for (const auto& feature : features) {
                    if (feature.klasa == expected[i].klasa && expected[i].faulty(feature)) {
                        want.push_back(feature.gml_id);
                    }
                }
            }
            std::vector<std::string> got;
            for (const auto& error : control.errors) {
                // A technical error means that the rule could not be evaluated properly, and must
                // not pass for a finding about the data.
                EXPECT_FALSE(error.technical) << error.detail;
                got.push_back(error.gml_id);
            }
            // Comparing the lists checks order and repeats too: a feature reported twice, or out
            // of file order, fails.
            EXPECT_EQ(got, want);
        }
        // The topology checker ran every check of its table, reporting from 0 to n - 1.
        const auto& rows = adjacency_audit::TopologyChecker::CHECKS();
        ASSERT_EQ(result.topology_results.size(), rows.size());
        // Each control is a step, and there are two more. With the six GESUT controls, steps is 8:
        // reports 0 to 7 come first, with (7, 8) announcing topology at index 7, then one report
        // per topology check from index 8, and (8, 8) at the end. That makes 9 reports plus the
        // topology rows.
        const int steps = static_cast<int>(expected.size()) + 2;
        ASSERT_EQ(reports.size(), static_cast<std::size_t>(steps + 1) + rows.size());
        EXPECT_EQ(reports[expected.size() + 1],
                  std::make_tuple(steps - 1, steps, std::string("Kontrola topologii...")));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(result.topology_results[i].check_id, rows[i].check_id);
            // The checker counts on its own scale, from 0 to the number of its rows less one, and
            // not on that of the steps.
            EXPECT_EQ(reports[expected.size() + 2 + i],
                      std::make_tuple(static_cast<int>(i), static_cast<int>(rows.size()),
                                      std::string("Topologia: ") + rows[i].label));
        }
        EXPECT_EQ(reports.back(), std::make_tuple(steps, steps, std::string("Zakończono")));
        // Kept for the checks that a test makes on its own sample after this call.
        m_result = result;
    }

    ValidationResult m_result{"", ""};
};

// Besides the controls, this sample covers a file that breaks its schema and a template rule whose
// syntax had to be repaired. The predicates restate each rule in C++: a pipe with srednica 150 is
// a finding, one without srednica is not.
TEST_F(samples, gesut_schema_defects_and_control_findings) {
    check(
        "dane-GESUT.gml", "GESUT",
        {{"gesut_k1", "GES_InneUrzadzeniaTowarzyszace",
          [](const Feature& f) { return blank(f, "zrodlo") || blank(f, "status"); }},
         {"gesut_k2", "GES_PrzewodWodociagowy",
          [](const Feature& f) { return number(f, "srednica") && *number(f, "srednica") >= 150; }},
         {"gesut_k3", "GES_Rzedna",
          [](const Feature& f) { return blank(f, "rzedna") && blank(f, "rzednaGory"); }},
         {"gesut_g1_k18", "GES_UrzadzeniaSiecWodociagowa",
          [](const Feature& f) {
              // Two conditions have to meet: the device is of kind o or m, and its geometry is not
              // a point. A device of that kind without geometry is a finding too.
              const auto kind = prop(f, "rodzajUrzadzenia");
              return (kind == "o" || kind == "m") && f.geometry != "Point";
          }},
         {"gesut_k5", "GES_PrzewodTelekomunikacyjny",
          [](const Feature& f) {
              // A missing or empty wiazka differs from both words and therefore counts as a
              // finding.
              return prop(f, "wiazka") != "true" && prop(f, "wiazka") != "false";
          }},
         {"gesut_k6", "GES_Rzedna", nullptr}});
    // The two schema defects of the file: empty zrodlo and status, each told once.
    EXPECT_EQ(m_result.xsd_valid, false);
    ASSERT_EQ(m_result.xsd_errors.size(), 2u);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(m_result.xsd_errors[0].rfind("[Linia 19] ", 0), 0u);
    // The closing brace ends the namespace part of the qualified name and the quote ends the name,
    // so a longer name that merely contains zrodlo would not match.
    EXPECT_NE(m_result.xsd_errors[0].find("}zrodlo'"), std::string::npos);
    EXPECT_EQ(m_result.xsd_errors[1].rfind("[Linia 20] ", 0), 0u);
    EXPECT_NE(m_result.xsd_errors[1].find("}status'"), std::string::npos);
    // The feature holding both empty values is the finding of the first control.
    EXPECT_EQ(m_result.control_results[0].errors.at(0).gml_id,
              "PL.PZGIK.0000.GESUT_45734447-5086-3552-1832-043618858216_2022-05-04T11-03-09");
    // The source text also reports that one local syntax correction was applied to the template.
    EXPECT_EQ(
        m_result.template_sources,
        std::vector<std::string>{
            "GESUT 1.0 (GESUT_1.0.json; najnowsza dostepna; 1 lokalna poprawka skladni szablonu)"});
}

TEST_F(samples, egib_control_findings) {
    // Six digits, an underscore, a digit, a dot, four digits, a dot and a number, optionally
    // followed by a slash and another number: 000000_1.0001.12/3 matches. The whole text has to
    // match, so a missing idDzialki, read as empty, is a finding.
    const std::regex parcel_id("[0-9]{6}_[0-9][.][0-9]{4}[.][0-9]+(/[0-9]+)?");
    check("dane-EGiB.gml", "EGIB",
          {{"egib_k1", "EGB_Budynek",
            [](const Feature& f) {
                // A missing storey count is read as 0 and is no finding; 1 is none either, 2 is.
                return number(f, "liczbaKondygnacjiNadziemnych").value_or(0) > 1;
            }},
           {"egib_k2", "EGB_PunktGraniczny",
            [](const Feature& f) { return blank(f, "oznWMaterialeZrodlowym"); }},
           {"egib_k3", "EGB_DzialkaEwidencyjna",
            [&](const Feature& f) { return !std::regex_match(prop(f, "idDzialki"), parcel_id); }},
           {"egib_k4", "EGB_DzialkaEwidencyjna",
            [](const Feature& f) {
                // The limit itself passes: 0.005 is a finding and 0.01 is not. An absent area is
                // skipped.
                return number(f, "poleEwidencyjne") && *number(f, "poleEwidencyjne") < 0.01;
            }},
           {"egib_k5", "EGB_DzialkaEwidencyjna", nullptr}});
    EXPECT_EQ(m_result.xsd_valid, true);
    EXPECT_TRUE(m_result.xsd_errors.empty());
    // The list comparison in check() would also hold if both readings found nothing, so the total
    // is pinned as well.
    EXPECT_EQ(m_result.total_errors(), 8u);
}

TEST_F(samples, bdot500_control_findings) {
    check("dane-BDOT500.gml", "BDOT500",
          {{"bdot_k1", "OT_Komunikacja",
            [](const Feature& f) { return blank(f, "rodzajNawierzchni"); }},
           {"bdot_k2", "OT_Ogrodzenia",
            [](const Feature& f) { return prop(f, "rodzajOgrodzenia") == "f"; }},
           {"bdot_k3", "OT_Ogrodzenia",
            [](const Feature& f) { return f.geometry != "Line" && f.geometry != "MultiLine"; }},
           {"bdot500_b1_k5", "OT_Budowle",
            [](const Feature& f) { return prop(f, "rodzajBudowli") == "d"; }},
           {"bdot_k4", "OT_Rzedna",
            [](const Feature& f) {
                // Both limits belong to the allowed range: 155.2 and 156.4 are findings, 155.3 and
                // 156.3 are not. A point without a height is skipped.
                const auto value = number(f, "rzedna");
                return value && (*value < 155.3 || *value > 156.3);
            }},
           {"bdot_k5", "OT_Wody", nullptr}});
    EXPECT_EQ(m_result.xsd_valid, true);
    EXPECT_GT(m_result.total_errors(), 0u);
}

std::string read_text(const std::string& path) {
    // Binary mode keeps the line ends as they are, so text cut from one sample and written to
    // another file stays byte for byte the same.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// The gml:featureMember blocks of a sample, as written.
std::string members_of(const std::string& text) {
    // Takes everything from the first opening tag to the end of the last closing tag, including
    // what stands between members. The text must contain a member, otherwise substr throws.
    const std::string close = "</gml:featureMember>";
    const auto first = text.find("<gml:featureMember>");
    return text.substr(first, text.rfind(close) + close.size() - first);
}

TEST_F(samples, a_file_of_two_registers_is_schema_checked_register_by_register) {
    // The EGiB sample's features, then the GESUT sample's, under the GESUT
    // sample's root: each register's check tells its own features' defects
    // only (the GESUT sample's two, on the lines they now stand on).
    const auto egib = read_text(k_samples + "/dane-EGiB.gml");
    const auto gesut = read_text(k_samples + "/dane-GESUT.gml");
    // The position just after the first '>' that follows the root's name, so the head includes the
    // XML declaration and the complete start tag with its namespaces.
    const auto root_end = gesut.find('>', gesut.find("<gml:FeatureCollection")) + 1;
    const std::string text = gesut.substr(0, root_end) + "\n" + members_of(egib) + "\n" +
                             members_of(gesut) + "\n</gml:FeatureCollection>\n";
    const auto path =
        (std::filesystem::path(::testing::TempDir()) / "samples_two_registers.gml").string();
    std::ofstream(path, std::ios::binary) << text;
    const auto line = [&](const std::string& needle) {
        const auto at = text.find(needle);
        return std::to_string(
            1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
    };

    ValidateOptions no_controls;
    // An empty set selects no control at all, which differs from leaving the selection unset,
    // where check() sees every control executed.
    no_controls.selected_control_ids = std::set<std::string>{};
    const ConformanceRunner runner;
    // With topology and controls off, the schema check is what this run is about.
    const auto all = runner.validate_comprehensive(
        path, ComprehensiveOptions{.run_topology = false,
                                   .selected_control_ids = std::set<std::string>{}});
    EXPECT_EQ(all.gml_type, "EGIB+GESUT");
    EXPECT_EQ(all.xsd_valid, false);
    ASSERT_EQ(all.xsd_errors.size(), 2u) << all.xsd_errors[0];
    EXPECT_EQ(all.xsd_errors[0].rfind("[Linia " + line("<ges:zrodlo></ges:zrodlo>") + "] ", 0), 0u)
        << all.xsd_errors[0];
    EXPECT_EQ(all.xsd_errors[1].rfind("[Linia " + line("<ges:status></ges:status>") + "] ", 0), 0u)
        << all.xsd_errors[1];

    // With the type forced to EGIB, the same file must come out valid: the two GESUT defects may
    // not leak into the other register's verdict.
    no_controls.force_type = "EGIB";
    const auto egib_only = runner.validate(path, no_controls);
    EXPECT_EQ(egib_only.xsd_valid, true);
    EXPECT_TRUE(egib_only.xsd_errors.empty());
    std::filesystem::remove(path);
}

} // namespace
} // namespace kal::conformance::conformance_runner
