#pragma once

// Loading the module with window_cutter's footprint builder wrapped, so that
// a test of the label searches sees (or breaks) every footprint they build.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/geom/geometry.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "sketchboard/window_cutter/detail/bound_by_name.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::sheet_declutter::testing {

/// The insertion points of the footprints built, a switch that makes every
/// build fail, and a point at which the build fails.
struct FootprintLog {
    std::vector<kal::geom::Coord> calls;
    bool fail = false;
    std::optional<kal::geom::Coord> fail_at;
};

/// Loads the module (unloading it first) bound to a copy of window_cutter's
/// names whose `label_footprint` records into, and obeys, the log returned.
inline std::shared_ptr<FootprintLog> load_with_footprint_log() {
    namespace wc = kal::sketchboard::window_cutter;
    auto log = std::make_shared<FootprintLog>();
    wc::ensure_loaded();
    auto& registry = kal::plugin::Registry::instance();
    auto api = std::make_shared<wc::ModuleApi>(*registry.require<wc::ModuleApi>(wc::MODULE_NAME));
    const auto inner = api->label_footprint;
    api->label_footprint = [log, inner](double x, double y, const std::string& text, double h,
                                        double r) {
        log->calls.push_back({x, y});
        if (log->fail || (log->fail_at && *log->fail_at == kal::geom::Coord{x, y})) {
            throw kal::GeometryError("footprint failed");
        }
        return inner(x, y, text, h, r);
    };
    registry.provide<wc::ModuleApi>(wc::MODULE_NAME, api);
    unload_for_tests();
    load();
    return log;
}

} // namespace kal::sketchboard::sheet_declutter::testing
