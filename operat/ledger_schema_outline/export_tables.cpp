// The constant tables of the export step.

#include <algorithm>
#include <string>
#include <vector>

#include "operat/ledger_schema_outline/export_step.hpp"

namespace kal::operat::ledger_schema_outline {

// Holds the export step's fixed lists of feature codes and change prefixes, each built at its
// first use and returned by reference to a function-local static, so callers share one copy that
// lasts until the program ends.
const std::vector<std::string>& ALL_PARCELS_CODES() {
    static const std::vector<std::string> codes = {"EGUG", "EGKK", "EGPG"};
    return codes;
}

// The match is exact and case-sensitive; an empty code is not in the list.
bool is_all_parcels_code(const std::string& code) {
    const auto& codes = ALL_PARCELS_CODES();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

const std::vector<std::string>& TECHNICAL_CHANGES() {
    static const std::vector<std::string> prefixes = {"prezentacja graficzna: etykieta",
                                                      "relacja rzednaObiektu"};
    return prefixes;
}

} // namespace kal::operat::ledger_schema_outline
