// The names of the register attributes that the edits changed.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "operat/ledger_change_outline/detail/internal.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"

namespace kal::operat::ledger_change_outline {

std::vector<std::string> attr_changes(const Entity& ent) {
    std::vector<std::string> changed;
    const Value& before = ent.gml_original_attributes;
    if (!before.is_map() || !kal::py::truthy(before)) {
        return changed;
    }
    const Value now = attrs(ent);
    std::set<std::string> keys;
    for (const auto& [key, value] : before.as_map()) {
        keys.insert(key);
    }
    for (const auto& [key, value] : now.as_map()) {
        keys.insert(key);
    }
    const Value none;
    // std::set orders by bytes, which is code-point order for UTF-8.
    for (const std::string& key : keys) {
        if (!key.empty() && key[0] == '_') {
            continue;
        }
        if (detail::in_list(IGNORED_ATTR_KEYS(), key)) {
            continue;
        }
        const Value* old_value = before.find(key);
        if (key.rfind("adres_", 0) == 0) {
            // An address attribute that was empty before the edits never counts.
            const std::string old_text =
                old_value == nullptr ? std::string() : kal::py::text_or_empty(*old_value);
            if (kal::text::py_strip(old_text).empty()) {
                continue;
            }
        }
        const Value* new_value = now.find(key);
        if (!kal::py::py_eq(old_value ? *old_value : none, new_value ? *new_value : none)) {
            changed.push_back(key);
        }
    }
    return changed;
}

} // namespace kal::operat::ledger_change_outline
