#pragma once

// The registers whose GML namespaces a file declares, known by the words
// their namespace URIs carry.  The schema check's typing of a file, the
// conformance runner's and the prefixes the rule functions bind read this
// one table.

#include <array>
#include <span>
#include <string_view>

namespace kal::xml {

/// One register and the words of its namespace URIs.
struct RegisterNamespace {
    /// The register: "BDOT500", "GESUT" or "EGIB".
    std::string_view register_type;
    /// The prefix the rule functions bind its namespace to: "ot", "ges" or "egb".
    std::string_view prefix;
    /// The words (lower case), any of which a namespace URI of the register
    /// carries ("ewidencjagruntowibudynkow", "egib").
    std::array<std::string_view, 2> words;
};

/// The registers, BDOT500, GESUT, EGIB in this order: the order in which a
/// URI is looked up, and in which the registers are listed and tie.
std::span<const RegisterNamespace> register_namespaces();

/// The first register (BDOT500, GESUT, EGIB in this order) whose words `uri`,
/// lower-cased (text::lower), carries; null for any other namespace.
const RegisterNamespace* register_of_namespace(std::string_view uri);

} // namespace kal::xml
