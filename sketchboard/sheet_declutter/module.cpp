// Loading of sheet_declutter: the host's drawing entity and code tables and
// eleven names of window_cutter, bound once.  Without any of them the
// module cannot load.

#include <optional>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/window_cutter/window_cutter.hpp"

namespace kal::sketchboard::sheet_declutter {

namespace detail {

namespace {

// Empty means not loaded; ensure_loaded has no other flag to go by.
std::optional<Bindings> g_bindings;

using kal::plugin::require_function;
using kal::plugin::require_module;

// Collects everything in a local object, so a requirement that throws halfway leaves no partly
// filled bindings behind.
Bindings bind() {
    Bindings b;
    namespace si = kal::host::sheet_items;
    // The result is dropped: this call only checks that the entity type is there.
    require_module<si::Module>(si::MODULE_NAME)->require("DxfEntity");

    namespace fct = kal::host::feature_code_tables;
    // Keeps the address of the host's table, not a copy, so the table has to outlive the bindings.
    b.CODE_TO_GEOMETRY = &require_module<fct::Api>(fct::MODULE_NAME)->CODE_TO_GEOMETRY();

    namespace wc = kal::sketchboard::window_cutter;
    // The cutter must be loaded before its module is looked up and its functions are checked.
    wc::ensure_loaded();
    const auto cutter = require_module<wc::ModuleApi>(wc::MODULE_NAME);
    require_function(cutter->classify_and_clip, "_classify_and_clip", wc::MODULE_NAME);
    require_function(cutter->LabelCollisionIndex, "_LabelCollisionIndex", wc::MODULE_NAME);
    require_function(cutter->label_footprint, "_label_footprint", wc::MODULE_NAME);
    require_function(cutter->entity_to_shapely, "_entity_to_shapely", wc::MODULE_NAME);
    require_function(cutter->flatten_geometry, "_flatten_geometry", wc::MODULE_NAME);
    require_function(cutter->line_angle_at_point, "_line_angle_at_point", wc::MODULE_NAME);
    require_function(cutter->reconstruct_label_text, "_reconstruct_label_text", wc::MODULE_NAME);
    require_function(cutter->get_label_text_height, "_get_label_text_height", wc::MODULE_NAME);
    require_function(cutter->get_label_aci_color, "_get_label_aci_color", wc::MODULE_NAME);
    require_function(cutter->NO_LABEL_CODES, "_NO_LABEL_CODES", wc::MODULE_NAME);
    require_function(cutter->generate_klasouzytki, "_generate_klasouzytki", wc::MODULE_NAME);
    // Copied by value once all checks have passed.
    b.cutter = *cutter;
    return b;
}

} // namespace

// Loads on first use. The reference is good only until load or unload_for_tests resets the
// bindings.
const Bindings& bound() {
    ensure_loaded();
    return *g_bindings;
}

const kal::log::Logger& log() {
    static const kal::log::Logger logger(MODULE_NAME);
    return logger;
}

} // namespace detail

void load() {
    // Cleared first, so a reload that fails leaves the module unloaded instead of running on old
    // bindings.
    detail::g_bindings.reset();
    detail::Bindings b = detail::bind();
    // Called for its effect only, and before the bindings are stored: if it throws, the module
    // still counts as not loaded.
    detail::SKIP_LABEL_CODES();
    detail::g_bindings = std::move(b);
}

void ensure_loaded() {
    // After a failed load the bindings are still empty, so the next call tries again.
    if (!detail::g_bindings) {
        load();
    }
}

void unload_for_tests() { detail::g_bindings.reset(); }

} // namespace kal::sketchboard::sheet_declutter
