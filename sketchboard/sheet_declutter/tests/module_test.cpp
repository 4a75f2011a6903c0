// Loading: every bound name of window_cutter is needed.

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/detail/bound_by_name.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

namespace wc = kal::sketchboard::window_cutter;

// Exercises how the module binds to window_cutter through the process-wide plugin registry: a load
// with everything present, loads with one name or a whole module taken away, and a declutter call
// made while window_cutter is gone. The tests alter shared registry entries, so order matters:
// window_cutter is loaded first, its entry is then replaced or removed, and only then is a load
// attempted.
class SheetDeclutterLoading : public testing::ModuleTest {};

TEST_F(SheetDeclutterLoading, loads_with_every_name_bound) {
    EXPECT_NO_THROW(load());
    // A lookup through each bound table shows that the pointers lead to real data; at() would
    // throw on an absent key, which also fails the test.
    EXPECT_EQ(detail::bound().cutter.NO_LABEL_CODES->count("OTKS"), 1u);
    EXPECT_EQ(detail::bound().CODE_TO_GEOMETRY->at("EGDE"), "polygon");
}

// Each name in turn blanked on window_cutter's module object.
TEST_F(SheetDeclutterLoading, a_missing_name_of_window_cutter_fails_loading) {
    // The string is the name expected in the error message, while the lambda clears the matching
    // member, which has no leading underscore: "_label_footprint" goes with label_footprint.
    const std::vector<std::pair<std::string, std::function<void(wc::ModuleApi&)>>> cases = {
        {"_classify_and_clip", [](wc::ModuleApi& a) { a.classify_and_clip = nullptr; }},
        {"_LabelCollisionIndex", [](wc::ModuleApi& a) { a.LabelCollisionIndex = nullptr; }},
        {"_label_footprint", [](wc::ModuleApi& a) { a.label_footprint = nullptr; }},
        {"_entity_to_shapely", [](wc::ModuleApi& a) { a.entity_to_shapely = nullptr; }},
        {"_flatten_geometry", [](wc::ModuleApi& a) { a.flatten_geometry = nullptr; }},
        {"_line_angle_at_point", [](wc::ModuleApi& a) { a.line_angle_at_point = nullptr; }},
        {"_reconstruct_label_text", [](wc::ModuleApi& a) { a.reconstruct_label_text = nullptr; }},
        {"_get_label_text_height", [](wc::ModuleApi& a) { a.get_label_text_height = nullptr; }},
        {"_get_label_aci_color", [](wc::ModuleApi& a) { a.get_label_aci_color = nullptr; }},
        {"_NO_LABEL_CODES", [](wc::ModuleApi& a) { a.NO_LABEL_CODES = nullptr; }},
        {"_generate_klasouzytki", [](wc::ModuleApi& a) { a.generate_klasouzytki = nullptr; }},
    };
    wc::ensure_loaded();
    auto& registry = kal::plugin::Registry::instance();
    // Holds the complete API for the whole loop, as both the source of each copy and the entry put
    // back afterwards.
    const auto full = registry.require<wc::ModuleApi>(wc::MODULE_NAME);
    for (const auto& [name, blank] : cases) {
        SCOPED_TRACE(name);
        // Copying from the complete object means exactly one name is missing per case; blanking
        // never accumulates.
        auto partial = std::make_shared<wc::ModuleApi>(*full);
        blank(*partial);
        registry.provide<wc::ModuleApi>(wc::MODULE_NAME, partial);
        unload_for_tests();
        // A try block rather than EXPECT_THROW, because the message must name the blanked member.
        try {
            load();
            ADD_FAILURE() << "loaded without " << name;
        } catch (const kal::ImportError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "cannot import name '" + name + "' from 'sketchboard.window_cutter'");
        }
        // After a failed load the bindings must be refused, not handed out partly filled.
        EXPECT_THROW(detail::bound(), kal::ImportError);
    }
    // Loading with the full entry back shows that earlier failures leave nothing behind that
    // blocks a later load.
    registry.provide<wc::ModuleApi>(wc::MODULE_NAME, full);
    unload_for_tests();
    EXPECT_NO_THROW(load());
}

TEST_F(SheetDeclutterLoading, without_window_cutter_or_a_host_module_loading_fails) {
    wc::ensure_loaded();
    auto& registry = kal::plugin::Registry::instance();
    registry.remove(wc::MODULE_NAME);
    try {
        load();
        ADD_FAILURE() << "loaded without window_cutter";
    } catch (const kal::ImportError& e) {
        EXPECT_EQ(std::string(e.what()), "No module named 'sketchboard.window_cutter'");
    }
    testing::register_module_standins();
    registry.remove("sketchboard.feature_code_tables");
    EXPECT_THROW(load(), kal::ImportError);
}

TEST_F(SheetDeclutterLoading, the_pass_does_not_run_without_window_cutter) {
    wc::ensure_loaded();
    kal::plugin::Registry::instance().remove(wc::MODULE_NAME);
    unload_for_tests();
    std::vector<std::string> reports;
    LegibilityOptions options;
    options.progress_callback = [&reports](const std::string& text, int) {
        reports.push_back(text);
    };
    const kal::geom::Geometry sheet = kal::geom::from_wkt("POLYGON((0 0,10 0,10 10,0 10,0 0))");
    EXPECT_THROW(uczytelnij_mape({}, sheet, options), kal::ImportError);
    // The error must come before the first progress report, so a caller never sees progress from a
    // pass that cannot run.
    EXPECT_TRUE(reports.empty());
}

TEST_F(SheetDeclutterLoading, the_logger_is_named_after_the_module) {
    EXPECT_EQ(detail::log().name(), "sketchboard.sheet_declutter");
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
