#pragma once

// The cases of the land-use sum against the register area
// (data/sum_against_area.json), read by the tests of every deliverable that
// makes the check, each through its own caller of kal::landuse::sum_against_area.

#include <string>
#include <vector>

#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"

namespace kal::landuse::testing {

/// One case: "what" it shows, the rows, the register area ("pole", null for
/// none), the accuracy code ("kod", null when the register gives none) and
/// whether the parcel is warned about.
struct SumCase {
    std::string what;
    Value klasouzytki;
    Value pole;
    Value kod;
    bool warns = false;
};

/// Every case of the file, in its order; the rows are R-RIVa rows of the
/// given areas, as the register writes them.
inline std::vector<SumCase> sum_against_area_cases() {
    const Value file = kal::json::parse(kal::fs::read_file_bytes(
        std::string(KAL_SOURCE_DIR) + "/common/landuse/tests/data/sum_against_area.json"));
    std::vector<SumCase> cases;
    for (const Value& entry : file["cases"].elements()) {
        Value rows = Value::list();
        for (const Value& area : entry["rows"].elements()) {
            rows.push_back(Value::map({{"ofu", Value("R")},
                                       {"ozu", Value("R")},
                                       {"ozk", Value("IVa")},
                                       {"powierzchnia", area}}));
        }
        cases.push_back(SumCase{entry["what"].as_str(), rows, entry.get_or("pole"),
                                entry.get_or("kod"), entry["warns"].as_bool()});
    }
    return cases;
}

} // namespace kal::landuse::testing
