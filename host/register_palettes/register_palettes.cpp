/*
 * Builds the colour and line-width tables as dynamic values and publishes them as one Api object.
 * The three colour tables go through rgb_table, while the widths are built directly as a map of
 * numbers. register_standin creates an Api, whose field initialisers call these functions, so each
 * registration starts from fresh tables.
 */
#include "host/register_palettes/register_palettes.hpp"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

#include "common/core/plugin.hpp"

namespace kal::host::register_palettes {

namespace {

using Entry = std::pair<const char*, std::initializer_list<int>>;

// Copies the channels into lists because the braced arrays end with the caller's return statement.
// {"k", {128, 64, 0}} becomes "k" -> [128, 64, 0]; the count of channels is not checked.
kal::Value rgb_table(std::initializer_list<Entry> entries) {
    kal::Value table = kal::Value::map();
    for (const auto& [key, rgb] : entries) {
        kal::ValueList triple;
        for (const int channel : rgb) {
            triple.emplace_back(channel);
        }
        table.set(key, kal::Value::list(std::move(triple)));
    }
    return table;
}

} // namespace

kal::Value GESUT_COLORS() {
    return rgb_table({{"w", {0, 0, 255}},
                      {"k", {128, 64, 0}},
                      {"e", {255, 0, 0}},
                      {"g", {255, 191, 0}},
                      {"c", {255, 0, 255}},
                      {"t", {0, 160, 0}},
                      {"s", {0, 0, 0}},
                      {"x", {128, 128, 128}}});
}

kal::Value BDOT500_COLORS() {
    return rgb_table({{"OTBU", {0, 0, 0}}, {"OTKJ", {128, 128, 128}}, {"OTWO", {0, 128, 255}}});
}

kal::Value EGIB_COLORS() {
    return rgb_table({{"EGDE", {0, 0, 0}}, {"EGBU", {255, 0, 0}}, {"EGPG", {0, 0, 0}}});
}

// OTKJ, OTWO and EGPG have a colour but no width, so a lookup here must allow for an absent key.
kal::Value LINE_WIDTHS_MM() {
    return kal::Value::map(
        {{"EGDE", kal::Value(0.35)}, {"EGBU", kal::Value(0.5)}, {"OTBU", kal::Value(0.35)}});
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::register_palettes
