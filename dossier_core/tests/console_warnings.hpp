#pragma once

// The warnings a generator printed: the console lines of a capture that
// begin with "[OPERAT] UWAGA:".

#include <string>
#include <vector>

#include "common/text/text.hpp"

namespace dossier_core_tests {

inline std::vector<std::string> operat_warning_lines(const std::string& console) {
    std::vector<std::string> warnings;
    for (const std::string& line : kal::text::py_splitlines(console)) {
        if (line.rfind("[OPERAT] UWAGA:", 0) == 0) {
            warnings.push_back(line);
        }
    }
    return warnings;
}

/// The same lines, each followed by a line feed.
inline std::string operat_warnings(const std::string& console) {
    std::string warnings;
    for (const std::string& line : operat_warning_lines(console)) {
        warnings += line + "\n";
    }
    return warnings;
}

} // namespace dossier_core_tests
