#pragma once

// The registry through which deliverables bind the host's modules (and each
// other) by module name.  The host (the command-line host, or a test)
// registers each module it offers; a deliverable looks a module up when it
// loads (a miss makes loading fail) or when a call first needs it (a miss
// fails only that call).  An absent entry reproduces "module missing".

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>

#include "common/core/errors.hpp"

namespace kal::plugin {

class Registry {
public:
    /// The process-wide registry.
    static Registry& instance();

    /// Registers (or replaces) the module's interface object.
    template <class T> void provide(const std::string& module, std::shared_ptr<T> api) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries[module] = Entry{std::type_index(typeid(T)), std::move(api)};
    }

    /// Removes a module, so that lookups of it fail.
    void remove(const std::string& module);

    /// Whether a module of that name is registered.
    bool has(const std::string& module) const;

    /// The module's interface, or null when it is absent or of another type.
    template <class T> std::shared_ptr<T> find(const std::string& module) const {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_entries.find(module);
        if (it == m_entries.end() || it->second.type != std::type_index(typeid(T))) {
            return nullptr;
        }
        return std::static_pointer_cast<T>(it->second.api);
    }

    /// The module's interface; throws ImportError "No module named '<module>'".
    template <class T> std::shared_ptr<T> require(const std::string& module) const {
        auto api = find<T>(module);
        if (!api) {
            throw ImportError(missing_module_message(module));
        }
        return api;
    }

    /// Forgets every module (tests).
    void reset_for_tests();

    static std::string missing_module_message(const std::string& module);

private:
    struct Entry {
        std::type_index type = std::type_index(typeid(void));
        std::shared_ptr<void> api;
    };
    mutable std::mutex m_mutex;
    std::map<std::string, Entry> m_entries;
};

/// The text of the ImportError for a name that a module lacks:
/// "cannot import name '<name>' from '<module>'".
std::string missing_name_message(std::string_view name, std::string_view module);

/// Throws ImportError with missing_name_message.
[[noreturn]] void missing_name(std::string_view name, std::string_view module);

/// The module's interface from the process-wide registry (Registry::require).
template <class T> std::shared_ptr<T> require_module(const std::string& module) {
    return Registry::instance().require<T>(module);
}

/// missing_name unless the bound function (or pointer) is set.
template <class F>
void require_function(const F& function, std::string_view name, std::string_view module) {
    if (!function) {
        missing_name(name, module);
    }
}

/// missing_name when a bound text is empty.
inline void require_text(const std::string& text, std::string_view name, std::string_view module) {
    if (text.empty()) {
        missing_name(name, module);
    }
}

} // namespace kal::plugin
