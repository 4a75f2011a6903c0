/*
 * Fills a map of named symbol blocks with simple shapes and offers it through the plugin registry.
 * The map is built from two shape helpers and two blocks set up by hand, then placed in a fresh
 * Api object whose lookup reads it. Blocks are shared as const, so holders of a pointer cannot
 * alter a shape through it.
 */
#include "host/symbol_catalog/symbol_catalog.hpp"

#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::symbol_catalog {

namespace {

// Four corners are enough because the closed flag joins the last to the first; a half of 0.3 gives
// sides of 0.6.
std::shared_ptr<const BlockDef> square(const std::string& name, double half) {
    auto block = std::make_shared<BlockDef>();
    block->name = name;
    block->polylines = {{{{-half, -half}, {half, -half}, {half, half}, {-half, half}}, true}};
    return block;
}

// The arms are two open polylines, since a single one would also draw a line from one arm to the
// other.
std::shared_ptr<const BlockDef> cross(const std::string& name, double half) {
    auto block = std::make_shared<BlockDef>();
    block->name = name;
    block->polylines = {{{{-half, 0.0}, {half, 0.0}}, false}, {{{0.0, -half}, {0.0, half}}, false}};
    return block;
}

} // namespace

std::shared_ptr<const BlockDef> Api::get(const std::string& name) const {
    // Using find keeps an unknown name from adding an empty entry to the map.
    const auto it = BLOCK_REGISTRY.find(name);
    return it == BLOCK_REGISTRY.end() ? nullptr : it->second;
}

BlockRegistry default_registry() {
    BlockRegistry registry;
    for (const char* name : {"SPDIP", "SPDLP", "OTZK", "OTZI", "OTDK", "OTDI", "OTDP", "OTDT_S"}) {
        registry[name] = square(name, 0.3);
    }
    for (const char* name : {"OTZZ_A", "OTZZ_B", "OTZK_A", "OTZK_B", "OTZC_S", "OTZT_S", "OTRN"}) {
        registry[name] = cross(name, 0.4);
    }
    auto dot = std::make_shared<BlockDef>();
    dot->name = "OTRS";
    dot->has_filled_dot = true;
    dot->dot_radius = 0.1;
    registry["OTRS"] = dot;
    auto ring = std::make_shared<BlockDef>();
    ring->name = "OTWI";
    ring->circle_radius = 0.5;
    ring->insert_scale = 1.0;
    registry["OTWI"] = ring;
    return registry;
}

// Each call builds a new map, so changes made to an earlier object's registry do not carry over.
std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    api->BLOCK_REGISTRY = default_registry();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::symbol_catalog
