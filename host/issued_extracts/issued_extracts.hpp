#pragma once

// Stand-in of the host's module `operat.issued_extracts`: the base GML files
// the documentation centre issued for a work, offered as the base data set of
// the differential export, and the description of a newer issue.
//
// Rules of this stand-in (the host owns the real ones):
// - the candidates are the files with the extension ".gml" (any letter case)
//   in the folder of `bg_path` (`bg_path` itself included when it exists) and
//   in `project_folder` (when given), each file once (by its path key, the
//   Windows rules), newest modification time first, equal times by path;
//   `metadata` is not read;
// - a folder that cannot be listed gives no candidates of its own;
// - a report (`raport`) is described by its text (trimmed), or for a map by
//   its "opis" text, else by its "data" and "plik" ("wydanie z <data>: <plik>");
//   an empty report has no description.

#include <memory>
#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::host::issued_extracts {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "operat.issued_extracts";

/// `kandydaci`: the candidate base files, newest issue first.
std::vector<std::string> kandydaci(const std::string& bg_path, const Value& metadata,
                                   const std::string& project_folder);

/// `opis_raportu`: the description of a newer issue, or "" when there is
/// nothing to say.
std::string opis_raportu(const Value& raport);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::vector<std::string> kandydaci(const std::string& bg_path, const Value& metadata,
                                               const std::string& project_folder) const = 0;
    virtual std::string opis_raportu(const Value& raport) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::issued_extracts
