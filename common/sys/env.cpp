/*
 * Answers environment lookups from an in-process override table first and from the real
 * environment second. ScopedEnv writes to that table through put(), which has save() record the
 * entry's former state, and its destructor puts those records back. The mutex guards the shared
 * table, while m_saved belongs to one scope and is used without it.
 */
#include "common/sys/env.hpp"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace kal::env {
namespace {

struct Overrides {
    std::mutex mutex;
    // nullopt: hidden (reads as unset).
    std::map<std::string, std::optional<std::string>, std::less<>> values;
};

Overrides& overrides() {
    static Overrides state;
    return state;
}

} // namespace

std::optional<std::string> get(std::string_view name) {
    {
        Overrides& state = overrides();
        const std::lock_guard<std::mutex> lock(state.mutex);
        const auto it = state.values.find(name);
        if (it != state.values.end()) {
            // A stored nullopt is returned as it is, so a hidden variable does not fall through to
            // getenv().
            return it->second;
        }
    }
    // getenv() needs a terminated string, which a string_view does not promise.
    const std::string key(name);
    const char* value = std::getenv(key.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

ScopedEnv::~ScopedEnv() {
    Overrides& state = overrides();
    const std::lock_guard<std::mutex> lock(state.mutex);
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->was_overridden) {
            state.values.insert_or_assign(it->name, it->value);
        } else {
            // There was no override before this scope, so the entry is erased and the real
            // environment shows again; storing nullopt would hide the variable instead.
            const auto found = state.values.find(it->name);
            if (found != state.values.end()) {
                state.values.erase(found);
            }
        }
    }
}

void ScopedEnv::save(std::string_view name) {
    // The first touch of a name decides what is restored: after set(A, 1) and set(A, 2) the record
    // still holds the state before the 1.
    const bool known = std::any_of(m_saved.begin(), m_saved.end(),
                                   [&](const Saved& saved) { return saved.name == name; });
    if (known) {
        return;
    }
    Overrides& state = overrides();
    const std::lock_guard<std::mutex> lock(state.mutex);
    Saved saved;
    saved.name = std::string(name);
    const auto it = state.values.find(name);
    if (it != state.values.end()) {
        saved.was_overridden = true;
        saved.value = it->second;
    }
    m_saved.push_back(std::move(saved));
}

void ScopedEnv::put(std::string_view name, std::optional<std::string> value) {
    // save() locks the same non-recursive mutex, so it has to finish before the lock below is
    // taken.
    save(name);
    Overrides& state = overrides();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.values.insert_or_assign(std::string(name), std::move(value));
}

void ScopedEnv::set(std::string_view name, std::string_view value) {
    put(name, std::string(value));
}

void ScopedEnv::unset(std::string_view name) { put(name, std::nullopt); }

} // namespace kal::env
