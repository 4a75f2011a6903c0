/*
 * Picks a planning zone's fill colour, as a colour index or an RGB triple, by the letter code in
 * its symbol or designation. The two lookups search alike but have separate tables, so a new code
 * must be entered in both.
 */
#include "host/zoning_plan_palette/zoning_plan_palette.hpp"

#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::zoning_plan_palette {

namespace {

// Takes the first run of letters in upper case and stops at the next other character: "12mn-3U"
// gives "MN". The cast is needed because the character functions are undefined for negative
// values.
std::string letters_of(const std::string& text) {
    std::string letters;
    for (const char c : text) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (!letters.empty()) {
            break;
        }
    }
    return letters;
}

} // namespace

int get_strefa_fill_aci(const std::string& oznaczenie, const std::string& symbol) {
    static const std::map<std::string, int> palette = {
        {"MN", 50}, {"MW", 30}, {"U", 1},  {"P", 8},  {"R", 62},
        {"ZL", 94}, {"ZP", 3},  {"WS", 5}, {"KD", 9},
    };
    // The symbol comes first, and the designation decides when the symbol is empty or unknown: "X"
    // with "3MW" gives 30.
    for (const std::string& candidate : {letters_of(symbol), letters_of(oznaczenie)}) {
        if (const auto it = palette.find(candidate); it != palette.end()) {
            return it->second;
        }
    }
    return 8;
}

std::optional<Rgb> get_strefa_official_rgb(const std::string& oznaczenie,
                                           const std::string& symbol) {
    static const std::map<std::string, Rgb> palette = {
        {"MN", {255, 230, 120}}, {"MW", {230, 150, 60}},  {"U", {230, 60, 60}},
        {"P", {160, 160, 160}},  {"R", {200, 230, 140}},  {"ZL", {40, 140, 60}},
        {"ZP", {120, 200, 90}},  {"WS", {120, 180, 230}}, {"KD", {200, 200, 200}},
    };
    for (const std::string& candidate : {letters_of(symbol), letters_of(oznaczenie)}) {
        if (const auto it = palette.find(candidate); it != palette.end()) {
            return it->second;
        }
    }
    // Unlike the index lookup, a miss yields no substitute colour.
    return std::nullopt;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::zoning_plan_palette
