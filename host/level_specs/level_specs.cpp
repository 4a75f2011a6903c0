/*
 * Answers layer questions by object code from one fixed table that both lookups share.
 */
#include "host/level_specs/level_specs.hpp"

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::level_specs {

namespace {

struct Layer {
    std::string name;
    LayerDef def;
};

const std::map<std::string, Layer, std::less<>>& layers() {
    // Built on the first call and kept for the whole run. Each entry gives the layer name, then
    // colour, line weight and line type; a weight of 35 is 0.35 mm.
    static const std::map<std::string, Layer, std::less<>> table = {
        {"EGDE", {"EGB_DZIALKI", {7, 35, "CONTINUOUS"}}},
        {"EGBU", {"EGB_BUDYNKI", {7, 50, "CONTINUOUS"}}},
        {"OTBU", {"BDOT_BUDYNKI", {7, 35, "CONTINUOUS"}}},
        {"OTDN", {"BDOT_MURY", {7, 25, "CONTINUOUS"}}},
        {"SUWP", {"GESUT_WODOCIAGI", {5, 25, "CONTINUOUS"}}},
        {"SUKP", {"GESUT_KANALIZACJA", {34, 25, "CONTINUOUS"}}},
        {"SUEP", {"GESUT_ENERGETYKA", {1, 18, "DASHED"}}},
    };
    return table;
}

} // namespace

// An unknown code comes back unchanged, so the name alone does not tell whether the code is in the
// table; get_layer_def does, by returning nothing.
std::string get_layer_name(const std::string& code) {
    const auto it = layers().find(code);
    return it == layers().end() ? code : it->second.name;
}

std::optional<LayerDef> get_layer_def(const std::string& code) {
    const auto it = layers().find(code);
    if (it == layers().end()) {
        return std::nullopt;
    }
    return it->second.def;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::level_specs
