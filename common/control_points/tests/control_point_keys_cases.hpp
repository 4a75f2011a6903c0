#pragma once

// The cases of a control point's attribute keys
// (data/control_point_keys.json), read by the tests of the reader that stores
// them and of the entity attributes that carry them on, each through its own
// code.

#include <string>
#include <utility>
#include <vector>

#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"

namespace kal::control_points::testing {

/// One case: "what" it shows, the point's fields as the reader fills them
/// (a map of texts and lists of texts, in the file's order) and the keys
/// stored in the attribute map, in their order.
struct KeysCase {
    std::string what;
    Value fields;
    std::vector<std::string> stored;
};

/// Every case of the file, in its order.
inline std::vector<KeysCase> control_point_keys_cases() {
    const Value file = kal::json::parse(kal::fs::read_file_bytes(
        std::string(KAL_SOURCE_DIR) + "/common/control_points/tests/data/control_point_keys.json"));
    std::vector<KeysCase> cases;
    for (const Value& entry : file["cases"].elements()) {
        std::vector<std::string> stored;
        for (const Value& key : entry["stored"].elements()) {
            stored.push_back(key.as_str());
        }
        cases.push_back(KeysCase{entry["what"].as_str(), entry["fields"], std::move(stored)});
    }
    return cases;
}

} // namespace kal::control_points::testing
