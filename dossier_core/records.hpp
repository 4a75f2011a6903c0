#pragma once

// The host's project records as the data preparation reads them: a host
// database row (Projekt, Dzialka, Budynek, ...) or a string-keyed map in the
// form of the register extract, through one access path.  A field that the
// object lacks reads as absent (std::nullopt); the calling operation gives
// its default.  Nothing here opens a session or writes.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// A read-only view of one record: a row or a map.  The viewed object must
/// outlive the view; a view of a value that is not a map has no fields.
class RecordRef {
public:
    RecordRef(const Value& map) : m_target(&map) {}
    RecordRef(const kal::host::database::Row& row) : m_target(&row) {}

    /// The field, or nothing when the record lacks it.
    std::optional<Value> get(std::string_view name) const;
    /// get(), or `fallback` when the record lacks the field.
    Value get_or(std::string_view name, Value fallback = {}) const;
    /// Whether the record has the field (a row's column always counts).
    bool has(std::string_view name) const;
    /// The row viewed, or null for a map.
    const kal::host::database::Row* row() const;
    /// The map viewed, or null for a row.
    const Value* map() const;

private:
    std::variant<const Value*, const kal::host::database::Row*> m_target;
};

/// The text of a project column holding JSON, parsed; nothing when the
/// column is unset (null or empty text).  JsonDecodeError for a broken text.
std::optional<Value> json_column(const RecordRef& record, std::string_view name);

} // namespace kal::dossier_core
