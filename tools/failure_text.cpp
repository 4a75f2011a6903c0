#include "tools/failure_text.hpp"

#include "common/core/errors.hpp"

namespace kal::tools {

std::string failure_text(const std::exception& failure) {
    const bool runtime_kind = dynamic_cast<const TypeError*>(&failure) != nullptr ||
                              dynamic_cast<const LookupError*>(&failure) != nullptr ||
                              dynamic_cast<const AttributeError*>(&failure) != nullptr;
    if (!runtime_kind) {
        return failure.what();
    }
    return std::string("dane wejściowe mają wartość złego rodzaju albo brakuje w nich pozycji (") +
           failure.what() + ")";
}

} // namespace kal::tools
