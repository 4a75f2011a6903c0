// Loading of the module: the host modules and names it binds, the optional
// triangulation, and the conversions reaching the host through the bindings.

#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/availability.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

class module_loading : public kal::sketchboard::window_cutter::testing::ModuleTest {};

using ::testing::StrEq;
using ::testing::ThrowsMessage;

namespace host = kal::host;

// The order here is not the order of binding; a test that depends on which module is bound first
// names its modules itself.
const char* const k_bound_modules[] = {
    host::sheet_items::MODULE_NAME,         host::oval_outline::MODULE_NAME,
    host::multipart_marks::MODULE_NAME,     host::sheet_reader::MODULE_NAME,
    host::arc_vertices::MODULE_NAME,        host::topo_symbology::MODULE_NAME,
    host::feature_code_tables::MODULE_NAME, host::polygon_holes::MODULE_NAME,
    host::dash_offsets::MODULE_NAME,        host::aerial_line_stations::MODULE_NAME};

TEST_F(module_loading, loads_with_its_ten_host_modules_alone) {
    // These host modules are not registered at this point, so the successful load below shows that
    // it does not need them.
    for (const char* lazy :
         {"sketchboard.feature_bridge", "sketchboard.map_ratio",
          "sketchboard.trimmed_caption_overlap", "sketchboard.trimmed_caption_review"}) {
        EXPECT_FALSE(kal::plugin::Registry::instance().has(lazy)) << lazy;
    }
    EXPECT_NO_THROW(load());
    EXPECT_TRUE(has_constrained_delaunay());
    // Calls through the bound table, which shows that load() filled it with a working function and
    // not just a name.
    EXPECT_EQ(detail::bound().get_dxf_color_aci("OTBU"), 7);
    EXPECT_EQ(detail::bound().OVERHEAD_SPAN_CONTEXT_VERSION,
              host::aerial_line_stations::OVERHEAD_SPAN_CONTEXT_VERSION);
}

TEST_F(module_loading, a_missing_module_fails_loading_naming_it) {
    for (const char* module : k_bound_modules) {
        SCOPED_TRACE(module);
        kal::plugin::Registry::instance().reset_for_tests();
        testing::register_module_standins();
        kal::plugin::Registry::instance().remove(module);
        EXPECT_THAT([] { load(); }, ThrowsMessage<kal::ImportError>(
                                        StrEq(std::string("No module named '") + module + "'")));
        // Nothing of the module is available: a conversion tries to load again and fails alike.
        Entity line;
        // An ordinary segment that gives the conversion nothing to object to, so the error can
        // only come from loading.
        line.entity_type = "LINE";
        line.points = {{0, 0}, {1, 0}};
        EXPECT_THROW(entity_to_geometry(line), kal::ImportError);
    }
}

TEST_F(module_loading, of_several_missing_modules_the_first_bound_is_named) {
    // Removed first but bound later than the sheet reader. The message must follow the order of
    // binding, not that of removal.
    kal::plugin::Registry::instance().remove(host::aerial_line_stations::MODULE_NAME);
    kal::plugin::Registry::instance().remove(host::sheet_reader::MODULE_NAME);
    EXPECT_THAT([] { load(); }, ThrowsMessage<kal::ImportError>(
                                    StrEq("No module named 'sketchboard.sheet_reader'")));
}

struct MissingName {
    const char* module;
    const char* name;
    std::function<void()> blank;
};

// Returns the shared object held by the registry, not a copy, so a change made through it is what
// the next load() sees. Api must be the type registered under that module name.
template <class Api> std::shared_ptr<Api> api_of(const char* module) {
    return kal::plugin::Registry::instance().require<Api>(module);
}

TEST_F(module_loading, a_missing_name_fails_loading_naming_it_and_its_module) {
    namespace als = host::aerial_line_stations;
    namespace dof = host::dash_offsets;
    namespace ph = host::polygon_holes;
    // A name can be missing in three ways: a function is null, a constant is empty, or, for the
    // sheet items, the entry is gone from the module's set of names. Each has to be reported with
    // the same wording as an import that fails.
    const std::vector<MissingName> cases = {
        {host::sheet_items::MODULE_NAME, "DxfEntity",
         [] {
             api_of<host::sheet_items::Module>(host::sheet_items::MODULE_NAME)
                 ->names.erase("DxfEntity");
         }},
        {host::oval_outline::MODULE_NAME, "ellipse_polyline",
         [] {
             api_of<host::oval_outline::Api>(host::oval_outline::MODULE_NAME)->ellipse_polyline =
                 nullptr;
         }},
        {host::multipart_marks::MODULE_NAME, "expand_compound_symbol",
         [] {
             api_of<host::multipart_marks::Api>(host::multipart_marks::MODULE_NAME)
                 ->expand_compound_symbol = nullptr;
         }},
        {host::sheet_reader::MODULE_NAME, "DxfImporter",
         [] {
             api_of<host::sheet_reader::Api>(host::sheet_reader::MODULE_NAME)->DxfImporter =
                 nullptr;
         }},
        {host::topo_symbology::MODULE_NAME, "get_dxf_color_aci",
         [] {
             api_of<host::topo_symbology::Api>(host::topo_symbology::MODULE_NAME)
                 ->get_dxf_color_aci = nullptr;
         }},
        {ph::MODULE_NAME, "set_attr_interior_rings_xy",
         [] { api_of<ph::Api>(ph::MODULE_NAME)->set_attr_interior_rings_xy = nullptr; }},
        {dof::MODULE_NAME, "set_linetype_clip_context",
         [] { api_of<dof::Api>(dof::MODULE_NAME)->set_linetype_clip_context = nullptr; }},
        {als::MODULE_NAME, "OVERHEAD_SPAN_CONTEXT_KEY",
         [] { api_of<als::Api>(als::MODULE_NAME)->OVERHEAD_SPAN_CONTEXT_KEY.clear(); }},
        {als::MODULE_NAME, "OVERHEAD_NATIVE_LINETYPES",
         [] { api_of<als::Api>(als::MODULE_NAME)->OVERHEAD_NATIVE_LINETYPES.clear(); }},
        {als::MODULE_NAME, "unique_stations",
         [] { api_of<als::Api>(als::MODULE_NAME)->unique_stations = nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the blanking of the previous case, so exactly one name is missing in each pass.
        kal::plugin::Registry::instance().reset_for_tests();
        testing::register_module_standins();
        c.blank();
        // The whole message is compared, so both the name and the module it was expected in must
        // be right.
        EXPECT_THAT([] { load(); },
                    ThrowsMessage<kal::ImportError>(StrEq(std::string("cannot import name '") +
                                                          c.name + "' from '" + c.module + "'")));
    }
}

TEST_F(module_loading, without_the_geometry_library_the_module_does_not_load) {
    // Holds the geometry library unavailable until the end of the test; the guard has to be alive
    // when load() runs.
    const kal::geom::ScopedForceUnavailable no_geometry(MODULE_NAME);
    EXPECT_THAT([] { load(); },
                ThrowsMessage<kal::ImportError>(StrEq("No module named 'shapely'")));
}

TEST_F(module_loading, constrained_delaunay_is_optional) {
    {
        // The inner block limits the guard, so that the capability is back before the second load.
        const kal::geom::ScopedForceUnavailable no_triangulation(CONSTRAINED_DELAUNAY_CAPABILITY);
        EXPECT_NO_THROW(load());
        EXPECT_FALSE(has_constrained_delaunay());
        // The slot stays an empty function. Code that wants to triangulate has to ask
        // has_constrained_delaunay() first, because calling an empty function fails.
        EXPECT_FALSE(detail::bound().constrained_delaunay);
    }
    // Loading again binds afresh: the missing capability of the first load is not remembered.
    load();
    ASSERT_TRUE(has_constrained_delaunay());
    // A rectangle has four corners and no inner points, so any triangulation of it has two
    // triangles.
    const auto triangles = detail::bound().constrained_delaunay(kal::geom::box(0, 0, 2, 1));
    EXPECT_EQ(triangles.num_geometries(), 2u);
}

TEST_F(module_loading, the_conversions_reach_the_host_through_the_names_bound_at_load) {
    // A host whose interior rings come from elsewhere than the attribute map.
    const auto holes = api_of<host::polygon_holes::Api>(host::polygon_holes::MODULE_NAME);
    // Ignores the attributes and reports a hole of side 1 for every entity. It is set before
    // load(), which is the moment the function is picked up.
    holes->get_attr_interior_rings_xy = [](const kal::Value&) {
        return std::vector<host::polygon_holes::Ring>{{{1, 1}, {2, 1}, {2, 2}, {1, 2}}};
    };
    load();
    // Replacing the module after loading changes nothing: the load bound the function.
    host::polygon_holes::register_standin();
    Entity square;
    square.entity_type = "LWPOLYLINE";
    square.is_closed = true;
    square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const auto polygon = polygon_from_entity(square);
    ASSERT_TRUE(polygon);
    // 100 less the hole of 1. The entity stores no hole of its own, so a result of 100 would mean
    // that the replacement was used instead of the bound function.
    EXPECT_DOUBLE_EQ(polygon->area(), 99.0);
}

} // namespace
} // namespace kal::sketchboard::window_cutter
