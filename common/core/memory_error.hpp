#pragma once

// Memory that ran out while a file was read: told as such, never as a fault
// of the file.

#include <string>

#include "common/core/errors.hpp"

namespace kal {

/// Memory that ran out while a file was read; what() is out_of_memory_text.
class MemoryError : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

/// The one sentence of memory that ran out while `file` was read: "brak
/// pamięci przy odczycie pliku F" ("... pliku XML" without a name).
inline std::string out_of_memory_text(const std::string& file) {
    return "brak pamięci przy odczycie pliku" + (file.empty() ? std::string(" XML") : " " + file);
}

} // namespace kal
