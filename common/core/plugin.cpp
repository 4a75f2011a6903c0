/*
 * Keeps one table of modules for the process, with a mutex held around each access to it.
 */
#include "common/core/plugin.hpp"

namespace kal::plugin {

Registry& Registry::instance() {
    static Registry registry;
    return registry;
}

void Registry::remove(const std::string& module) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Drops only the registry's share: callers that already hold the interface keep it alive. An
    // unknown name is ignored.
    m_entries.erase(module);
}

bool Registry::has(const std::string& module) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Tells nothing of the type, so find() may still return null for this name.
    return m_entries.count(module) != 0;
}

void Registry::reset_for_tests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
}

std::string Registry::missing_module_message(const std::string& module) {
    return "No module named '" + module + "'";
}

std::string missing_name_message(std::string_view name, std::string_view module) {
    std::string text = "cannot import name '";
    text.append(name);
    text += "' from '";
    text.append(module);
    text += "'";
    return text;
}

void missing_name(std::string_view name, std::string_view module) {
    throw ImportError(missing_name_message(name, module));
}

} // namespace kal::plugin
