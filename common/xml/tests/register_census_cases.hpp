#pragma once

// The cases of the registers of a document (data/register_census.json), read
// by the tests of every library that decides from kal::xml::register_census,
// each through its own caller.

#include <string>
#include <utility>
#include <vector>

#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"

namespace kal::xml::testing {

/// One case: "what" it shows, the document's text, the one register the
/// typing of a file gives ("" for none) and the registers the list of a
/// file's registers gives, in its order.
struct CensusCase {
    std::string what;
    std::string document;
    std::string gml_type;
    std::vector<std::string> all_types;
};

/// Every case of the file, in its order.
inline std::vector<CensusCase> register_census_cases() {
    const Value file = kal::json::parse(kal::fs::read_file_bytes(
        std::string(KAL_SOURCE_DIR) + "/common/xml/tests/data/register_census.json"));
    std::vector<CensusCase> cases;
    for (const Value& entry : file["cases"].elements()) {
        std::vector<std::string> all_types;
        for (const Value& type : entry["all_types"].elements()) {
            all_types.push_back(type.as_str());
        }
        cases.push_back(CensusCase{entry["what"].as_str(), entry["document"].as_str(),
                                   entry["gml_type"].as_str(), std::move(all_types)});
    }
    return cases;
}

} // namespace kal::xml::testing
