// The availability switch and its test hook.

#include "common/geom/availability.hpp"

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace kal::geom {
namespace {

// Counts, not flags, so that nested scopes for the same module restore correctly.
struct ForcedAbsence {
    std::mutex mutex;
    int all = 0;
    // The transparent comparator lets available() look up a string_view without building a
    // std::string.
    std::map<std::string, int, std::less<>> modules;
};

ForcedAbsence& forced() {
    // Built on the first call, so it is ready even for a caller that runs during static
    // initialisation.
    static ForcedAbsence state;
    return state;
}

} // namespace

bool available(std::string_view module) {
    ForcedAbsence& state = forced();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.all > 0) {
        return false;
    }
    const auto it = state.modules.find(module);
    return it == state.modules.end() || it->second == 0;
}

ScopedForceUnavailable::ScopedForceUnavailable() : m_all(true) {
    ForcedAbsence& state = forced();
    const std::lock_guard<std::mutex> lock(state.mutex);
    ++state.all;
}

ScopedForceUnavailable::ScopedForceUnavailable(std::string module)
    : m_all(false), m_module(std::move(module)) {
    ForcedAbsence& state = forced();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // A missing entry starts at 0. Two nested scopes for one module count 1 then 2; the first to
    // end leaves 1, so the module stays unavailable until the second ends.
    ++state.modules[m_module];
}

ScopedForceUnavailable::~ScopedForceUnavailable() {
    ForcedAbsence& state = forced();
    const std::lock_guard<std::mutex> lock(state.mutex);
    // The scope undoes just the counter it raised, so ending an all-modules scope leaves
    // single-module counts untouched.
    if (m_all) {
        --state.all;
        return;
    }
    const auto it = state.modules.find(m_module);
    if (it != state.modules.end() && --it->second == 0) {
        state.modules.erase(it);
    }
}

} // namespace kal::geom
