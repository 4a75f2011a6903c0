// Field access of the host's project records.

#include "dossier_core/records.hpp"

#include "common/value/json.hpp"
#include "common/value/py.hpp"

namespace kal::dossier_core {

std::optional<Value> RecordRef::get(std::string_view name) const {
    if (const auto* row = std::get_if<const kal::host::database::Row*>(&m_target)) {
        return (*row)->get(name);
    }
    const Value* map = std::get<const Value*>(m_target);
    // A record that is no map reads as one without fields instead of failing.
    if (!map->is_map()) {
        return std::nullopt;
    }
    if (const Value* found = map->find(name)) {
        return *found;
    }
    return std::nullopt;
}

Value RecordRef::get_or(std::string_view name, Value fallback) const {
    // A field that is present but holds null still counts as found, so the fallback does not
    // replace it.
    auto value = get(name);
    return value ? std::move(*value) : std::move(fallback);
}

bool RecordRef::has(std::string_view name) const {
    if (const auto* row = std::get_if<const kal::host::database::Row*>(&m_target)) {
        return (*row)->has(name);
    }
    const Value* map = std::get<const Value*>(m_target);
    return map->is_map() && map->contains(name);
}

const kal::host::database::Row* RecordRef::row() const {
    const auto* row = std::get_if<const kal::host::database::Row*>(&m_target);
    return row ? *row : nullptr;
}

const Value* RecordRef::map() const {
    const auto* map = std::get_if<const Value*>(&m_target);
    return map ? *map : nullptr;
}

std::optional<Value> json_column(const RecordRef& record, std::string_view name) {
    const Value text = record.get_or(name);
    // An absent column arrives here as null through the default fallback. Other falsy values, such
    // as 0 or an empty list, also end as nothing.
    if (!py::truthy(text)) {
        return std::nullopt;
    }
    // A value that is already structured is handed back as it is; only text goes through the
    // parser. A text of blanks is truthy and is parsed too.
    if (!text.is_str()) {
        return text;
    }
    return json::parse(text.as_str());
}

} // namespace kal::dossier_core
