#pragma once

// Stand-in of the host's module `sketchboard.zoning_plan_reader`: the
// planning-zone reader.  This far it answers one question, whether a file is
// planning-zone GML (`MPZPRegisterReader.is_mpzp_gml`, asked on the reader
// type).  The answer is this stand-in's own rule: the root element lies in a
// namespace of the planning act schema (APP), one whose name holds
// "zagospodarowanieprzestrzenne" and "/app" (letter case ignored), or the
// root is a GML feature collection that declares such a namespace.  Only the
// beginning of the file up to the root's start tag is read, through the
// project's hardened parser; a file that cannot be read or is not
// well-formed there is no planning file.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kal::host::zoning_plan_reader {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.zoning_plan_reader";

/// Whether a namespace name is one of the planning act schema.
bool is_planning_namespace(std::string_view uri);

class MPZPRegisterReader {
public:
    /// `is_mpzp_gml`: whether the file at `path` is planning-zone GML.  Never throws for a bad file.
    static bool is_mpzp_gml(const std::string& path);
};

/// The module object registered under MODULE_NAME; a test may blank or
/// replace a function.
struct Api {
    /// `MPZPRegisterReader.is_mpzp_gml`
    std::function<bool(const std::string&)> is_mpzp_gml = MPZPRegisterReader::is_mpzp_gml;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::zoning_plan_reader
