// The report sentence on what the work updated in the register.

#include "host/update_phrasing/update_phrasing.hpp"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::host::update_phrasing {

// Loops over the fixed table and not over the record, so unknown keys are ignored and the order of
// the record's keys has no influence on the sentence.
std::string zdanie_aktualizacji(const Value& rejestr) {
    static constexpr std::array<std::pair<const char*, const char*>, 5> kPhrases = {{
        {"dzialki", "działek ewidencyjnych"},
        {"budynki", "budynków"},
        {"kontury", "konturów użytków gruntowych i klasyfikacyjnych"},
        {"punkty", "punktów granicznych"},
        {"adresy", "adresów"},
    }};
    if (!rejestr.is_map()) {
        return "";
    }
    std::vector<std::string> phrases;
    for (const auto& [key, phrase] : kPhrases) {
        if (kal::py::truthy(rejestr.get_or(key))) {
            phrases.emplace_back(phrase);
        }
    }
    // Without this exit a record with no set key would still give the opening words and a full
    // stop.
    if (phrases.empty()) {
        return "";
    }
    return "Zaktualizowano dane ewidencji gruntów i budynków w zakresie " +
           kal::text::join(phrases, ", ") + ".";
}

void register_standin() {
    // Each call provides a new Api with its default members, so a member blanked on an earlier
    // object does not carry over.
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, std::make_shared<Api>());
}

} // namespace kal::host::update_phrasing
