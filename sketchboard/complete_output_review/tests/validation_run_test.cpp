#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/release_inspection/release_inspection.hpp"
#include "host/review_windows/review_windows.hpp"
#include "host/schema_gate/schema_gate.hpp"
#include "sketchboard/complete_output_review/complete_output_review.hpp"

namespace review = kal::sketchboard::complete_output_review;
namespace windows = kal::host::review_windows;
namespace inspection = kal::host::release_inspection;

namespace {

kal::Value lines(std::initializer_list<const char*> items) {
    kal::Value list = kal::Value::list();
    for (const auto* item : items) {
        list.push_back(item);
    }
    return list;
}

// Fields other than the file list keep their defaults, which some tests rely on.
review::FullExportValidation with_files(std::vector<std::string> files) {
    review::FullExportValidation arguments;
    arguments.files = std::move(files);
    return arguments;
}

class ValidationRun : public ::testing::Test {
protected:
    // The order matters: load() looks up the message boxes in the registry, so the windows must be
    // provided first. The reset before it drops a binding that an earlier test may have left.
    void SetUp() override {
        m_windows = std::make_shared<windows::HeadlessReviewWindows>();
        windows::provide(m_windows);
        m_release = inspection::register_standin();
        kal::host::schema_gate::register_standin();
        review::reset_for_tests();
        review::load();
    }
    // Removes the names from the registry and then the cached message boxes, so the next test
    // cannot reach this test's windows.
    void TearDown() override {
        auto& registry = kal::plugin::Registry::instance();
        for (const char* name : {windows::STATUS_WINDOW_MODULE, windows::FINDINGS_WINDOW_MODULE,
                                 windows::MESSAGE_BOXES_MODULE, inspection::MODULE_NAME,
                                 kal::host::schema_gate::MODULE_NAME}) {
            registry.remove(name);
        }
        review::reset_for_tests();
    }

    // The validation answers with `result` and records what reached it.
    void answer(kal::Value result) {
        // The result is captured by value and outlives the call to answer(); the arguments are
        // written to the fixture through `this`.
        m_release->validate_exported_gml_files = [this, result](const kal::Value& kwargs) {
            m_kwargs = kwargs;
            return result;
        };
    }

    std::shared_ptr<windows::HeadlessReviewWindows> m_windows;
    std::shared_ptr<inspection::Module> m_release;
    // Keeps the arguments of the latest validation call; it stays at its default until answer() is
    // used and a run happens.
    kal::Value m_kwargs;
};

} // namespace

TEST_F(ValidationRun, a_cancelled_run_keeps_the_files_and_says_so) {
    m_windows->cancel_runs = true;
    const auto [summary, result] =
        review::run_full_export_validation_with_result(kal::Value(), with_files({"a.gml"}));
    EXPECT_EQ(summary, "Walidacja: anulowana; pliki zachowane");
    // A cancelled run has no result, which differs from a result that is an empty map.
    EXPECT_FALSE(result.has_value());
    ASSERT_EQ(m_windows->boxes.size(), 1u);
    EXPECT_EQ(m_windows->boxes[0].kind, "information");
    EXPECT_EQ(m_windows->boxes[0].title, "Walidacja GML");
    EXPECT_EQ(m_windows->boxes[0].text,
              "Walidacja zostala anulowana. Pliki GML pozostaly zapisane.");
}

TEST_F(ValidationRun, a_failed_run_shows_the_error_or_a_default_text) {
    // An empty error text makes the run fail without a message, so the box must fall back to its
    // own default.
    m_windows->fail_runs = "";
    auto arguments = with_files({"a.gml"});
    arguments.show_viewers = false;
    EXPECT_EQ(review::run_full_export_validation_with_result(kal::Value(), arguments).first,
              "Walidacja: blad wykonania; pliki zachowane");
    ASSERT_EQ(m_windows->boxes.size(), 1u);
    EXPECT_EQ(m_windows->boxes[0].kind, "critical");
    EXPECT_EQ(m_windows->boxes[0].text,
              "Nie udalo sie wykonac walidacji:\n\nNieznany blad walidacji.");

    // With the forced failure lifted, the run reaches the validation function, and the text of its
    // exception becomes the text in the box.
    m_windows->fail_runs.reset();
    m_release->validate_exported_gml_files = [](const kal::Value&) -> kal::Value {
        throw kal::ValueError("zly plik");
    };
    // This variant turns the viewers back on in its own copy of the arguments. That changes
    // nothing here, since a failed run returns before the viewers.
    EXPECT_EQ(review::run_full_export_validation(kal::Value(), arguments),
              "Walidacja: blad wykonania; pliki zachowane");
    // Boxes pile up over the test, so the second failure is the last entry.
    EXPECT_EQ(m_windows->boxes.back().text, "Nie udalo sie wykonac walidacji:\n\nzly plik");
}

TEST_F(ValidationRun, defaults_reach_the_dialog_and_the_validation) {
    // An empty map has no findings under any key, which gives the OK summary and opens no viewer.
    answer(kal::Value::map());
    const auto [summary, result] = review::run_full_export_validation_with_result(
        kal::Value("okno"), with_files({"a.gml", "b.gml"}));
    EXPECT_EQ(summary, "Walidacja: OK; ostrzezenia: 0");
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(m_windows->viewers.empty());
    ASSERT_EQ(m_windows->dialogs.size(), 1u);
    const auto& settings = m_windows->dialogs[0].settings;
    EXPECT_TRUE(settings.bases.empty());
    EXPECT_EQ(settings.output_dir, "");
    EXPECT_EQ(settings.parent, kal::Value("okno"));
    EXPECT_EQ(settings.mode_label, "Walidacja pelnego eksportu GML");
    EXPECT_EQ(settings.window_title, "Walidacja pelnego eksportu GML - postep");
    EXPECT_EQ(settings.cancelled_detail, "Pliki GML pozostaly zapisane na dysku.");
    EXPECT_EQ(settings.default_error_message, "Nieznany blad walidacji GML");
    // The whole map is compared, so an added, dropped or renamed argument fails the test.
    // Manifests that were not given arrive as an empty map, and project entities as a none value.
    EXPECT_EQ(m_kwargs, kal::Value::map({{"files", lines({"a.gml", "b.gml"})},
                                         {"base_gml_path", ""},
                                         {"validate_xsd", true},
                                         {"validate_kalviron_rules", true},
                                         {"validate_kalviron_history", true},
                                         {"validate_kalviron_topology", true},
                                         {"validate_gugik_qgis", false},
                                         {"project_entities", kal::Value()},
                                         {"export_manifests", kal::Value::map()}}));
}

TEST_F(ValidationRun, findings_open_their_viewers_and_enter_the_summary) {
    // The two files hold x, z and w as problems, which makes 3, and y as the single warning. Of
    // the two schema sources the empty one must be left out of the summary.
    answer(kal::Value::map(
        {{"kalviron_issues",
          kal::Value::map({{"/out/a.gml", lines({"[BLAD] x", "[UWAGA] y", "[BLAD] z"})},
                           {"/out/b.gml", lines({"[BLAD] w"})}})},
         {"xsd_sources",
          kal::Value::map({{"/data/out/x.gml", "EGIB.XSD (lokalny)"}, {"/data/out/y.gml", ""}})}}));
    const auto summary =
        review::run_full_export_validation(kal::Value(), with_files({"/out/a.gml"}));
    EXPECT_EQ(summary,
              "Walidacja: bledy XSD: 0; problemy KALVIRON: 3; ostrzezenia: 1; pliki zachowane\n"
              "XSD: x.gml: EGIB.XSD (lokalny)");
    // There are no XSD errors, so their viewer is skipped and the problems come before the
    // warnings.
    ASSERT_EQ(m_windows->viewers.size(), 2u);
    EXPECT_EQ(m_windows->viewers[0].title, "Pelny eksport GML - problemy KALVIRON");
    EXPECT_EQ(m_windows->viewers[0].findings,
              kal::Value::map({{"/out/a.gml", lines({"[BLAD] x", "[BLAD] z"})},
                               {"/out/b.gml", lines({"[BLAD] w"})}}));
    EXPECT_EQ(m_windows->viewers[1].title, "Pelny eksport GML - ostrzezenia KALVIRON");
    EXPECT_EQ(m_windows->viewers[1].message, "Kontrole lokalne wykryly ostrzezenia informacyjne.");

    // Cleared so that the check at the end of the test sees the second run alone.
    m_windows->viewers.clear();
    // An [INFO] line is counted with the warnings, giving 2 with y. The two XSD messages sit under
    // one file and still count as 2.
    answer(kal::Value::map(
        {{"kalviron_issues", kal::Value::map({{"/out/a.gml", lines({"[UWAGA] y", "[INFO] v"})}})},
         {"xsd_errors", kal::Value::map({{"/out/a.gml", lines({"e1", "e2"})}})}}));
    auto quiet = with_files({"/out/a.gml"});
    // Needs the variant that returns the result, because the other one would switch the viewers on
    // again. The counts must not depend on this flag.
    quiet.show_viewers = false;
    EXPECT_EQ(review::run_full_export_validation_with_result(kal::Value(), quiet).first,
              "Walidacja: bledy XSD: 2; problemy KALVIRON: 0; ostrzezenia: 2; pliki zachowane");
    EXPECT_TRUE(m_windows->viewers.empty());
}

TEST_F(ValidationRun, the_windows_and_the_validation_are_bound_at_each_run) {
    // The message boxes are already bound, yet the run fails: the findings window is looked up at
    // each run, before it is known whether there are findings.
    kal::plugin::Registry::instance().remove(windows::FINDINGS_WINDOW_MODULE);
    EXPECT_THAT([] { review::run_full_export_validation(kal::Value(), with_files({"a.gml"})); },
                ::testing::ThrowsMessage<kal::ImportError>(
                    ::testing::HasSubstr("conformance.findings_window")));
    // The windows are put back first, so that the next failure can come from the missing function
    // alone.
    windows::provide(m_windows);
    m_release->partition_kalviron_issues = nullptr;
    EXPECT_THAT([] { review::run_full_export_validation(kal::Value(), with_files({"a.gml"})); },
                ::testing::ThrowsMessage<kal::ImportError>(
                    ::testing::HasSubstr("partition_kalviron_issues")));

    // Forgetting the bound boxes and removing their module leaves load() nothing to find.
    review::reset_for_tests();
    kal::plugin::Registry::instance().remove(windows::MESSAGE_BOXES_MODULE);
    EXPECT_THROW(review::load(), kal::ImportError);
}

TEST_F(ValidationRun, the_host_validation_runs_the_history_relation_and_manifest_checks) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / "review_run";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "1-GESUT.gml").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the validation opens it. The object W1 refers to #R9, which the file does not
    // contain.
    std::ofstream(path)
        << R"(<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:g="urn:g">
<gml:featureMember><g:GES_PrzewodWodociagowy gml:id="W1"><g:idIIP><g:lokalnyId>0a1b2c3d-0000-1111-2222-333344445555</g:lokalnyId></g:idIIP>
<g:rzednaObiektu xlink:href="#R9"/></g:GES_PrzewodWodociagowy></gml:featureMember></gml:FeatureCollection>)";
    auto arguments = with_files({path});
    // The manifest is keyed by the same path as the file list. Its entry says that W1 came from
    // the project and that its material was filled in by default.
    arguments.export_manifests = kal::conformance::provenance_audit::ExportManifests{
        {path, {{"W1", "GES_PrzewodWodociagowy", "", "project", {"material"}}}}};
    const auto [summary, result] =
        review::run_full_export_validation_with_result(kal::Value(), arguments);
    // One problem is the dangling reference and the other the defaulted material, which makes 2.
    EXPECT_EQ(summary,
              "Walidacja: bledy XSD: 0; problemy KALVIRON: 2; ostrzezenia: 0; pliki zachowane");
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ((*result)["kalviron_issues"][path],
              lines({"[BLAD] [RELACJE KALVIRON] rzednaObiektu | lokalny cel #R9 nie istnieje w "
                     "pliku | gml:id=\"W1\"",
                     "[BLAD] [PROWENIENCJA KALVIRON] [WYNIK EKSPORTU] Formalny "
                     "GES_PrzewodWodociagowy dostal wartosci "
                     "zastepcze: material | gml:id=\"W1\""}));
    std::filesystem::remove_all(dir);
}
