#pragma once

// The readable name of an error's kind, as diagnostics and traces print it
// ("XmlSyntaxError: ..."), in place of the compiler's mangled type name.

#include <exception>
#include <string>

namespace kal {

/// The most derived kind of the project's exception tree that `error` is
/// ("KeyError", "XmlSyntaxError", "OSError" for the file-system kinds' base
/// and for std::filesystem errors); "Error" for a kal::Error of no listed
/// kind, "MemoryError" for std::bad_alloc, "Exception" for anything else.
std::string error_kind_name(const std::exception& error);

} // namespace kal
