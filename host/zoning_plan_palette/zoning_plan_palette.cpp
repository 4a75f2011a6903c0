#include "host/zoning_plan_palette/zoning_plan_palette.hpp"

#include <cctype>
#include <map>
#include <memory>
#include <string>

#include "common/core/plugin.hpp"

namespace kal::host::zoning_plan_palette {

namespace {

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
        {"MN", 50}, {"MW", 30}, {"U", 1}, {"P", 8}, {"R", 62}, {"ZL", 94}, {"ZP", 3}, {"WS", 5}, {"KD", 9},
    };
    for (const std::string& candidate : {letters_of(symbol), letters_of(oznaczenie)}) {
        if (const auto it = palette.find(candidate); it != palette.end()) {
            return it->second;
        }
    }
    return 8;
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::zoning_plan_palette
