#pragma once

// Which registers a document holds, as its root tells them: the register
// namespaces the root declares and how many elements of each stand one and
// two levels below it.  The schema check's typing of a file (one register)
// and the conformance runner's list of the registers of a file both count
// here and each decides from the counts; the cases both run are in
// tests/data/register_census.json.

#include <cstddef>
#include <map>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"

namespace kal::xml {

/// The registers of a document's root.  Every register type is one of the
/// register_of_namespace() table ("BDOT500", "GESUT", "EGIB").
struct RegisterCensus {
    /// The registers of the namespaces declared on the root (every prefix,
    /// the default namespace included), each once, in the table's order
    /// BDOT500, GESUT, EGIB.  Declarations below the root are not seen.
    std::vector<std::string_view> declared;
    /// By register, the children of the root whose namespace URI equals a
    /// URI declared on the root for that register (letter case included).
    std::map<std::string_view, std::size_t> children;
    /// The same for the grandchildren of the root: the features inside the
    /// member wrappers of a feature collection.
    std::map<std::string_view, std::size_t> grandchildren;
};

/// The census of `root`: empty throughout when the root declares no register
/// namespace; comments and processing instructions are not counted.
RegisterCensus register_census(const Element& root);

} // namespace kal::xml
