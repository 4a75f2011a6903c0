// Recognition of the report's sentence kinds in a normalised description.

#include <string>
#include <vector>

#include "common/text/re.hpp"
#include "dossier_core/technical_report/detail/internal.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core::detail {

namespace {

// Compiled once, on first use, in the table's order.
const std::vector<std::pair<std::string_view, std::vector<re::Regex>>>& compiled_patterns() {
    static const auto compiled = [] {
        std::vector<std::pair<std::string_view, std::vector<re::Regex>>> out;
        for (const auto& entry : WZORCE_ZDAN_SPRAWOZDANIA) {
            std::vector<re::Regex> patterns;
            for (std::size_t i = 0; i < entry.liczba; ++i) {
                patterns.emplace_back(entry.wzorce[i]);
            }
            out.emplace_back(entry.rodzaj, std::move(patterns));
        }
        return out;
    }();
    return compiled;
}

} // namespace

bool opis_znormalizowany_zawiera_zdanie(std::string_view opis, std::string_view rodzaj) {
    for (const auto& [kind, patterns] : compiled_patterns()) {
        if (kind != rodzaj) {
            continue;
        }
        for (const auto& pattern : patterns) {
            for (const auto& match : pattern.finditer(opis)) {
                // A control measurement on boundary points is not the
                // general control measurement.
                if (rodzaj == "pomiar_kontrolny" &&
                    match.group(0).value_or("").find("granicz") != std::string::npos) {
                    continue;
                }
                return true;
            }
        }
        return false;
    }
    return false;
}

} // namespace kal::dossier_core::detail
