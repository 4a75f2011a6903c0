#pragma once

// Reading the process environment through one door, so that tests can set
// or hide variables without touching the real environment.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kal::env {

/// The variable's value as it is (not trimmed), or nothing when it is unset.
/// An override of an active ScopedEnv wins over the real environment.
std::optional<std::string> get(std::string_view name);

/// Overrides variables for the whole process while it lives; on destruction
/// every name it touched reads as it did before.  Scopes nest.
class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    void set(std::string_view name, std::string_view value);
    /// The variable reads as unset, even when the real environment has it.
    void unset(std::string_view name);

private:
    struct Saved {
        std::string name;
        bool was_overridden = false;
        std::optional<std::string> value;
    };
    void save(std::string_view name);
    void put(std::string_view name, std::optional<std::string> value);

    std::vector<Saved> m_saved;
};

} // namespace kal::env
