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
    /// A view of a map that the few operations which change their record in
    /// memory (the stamp of a confirmed cached list) may change.
    RecordRef(Value& map) : m_target(&map), m_changeable(&map) {}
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
    /// The map viewed when it was handed over as changeable, else null.
    Value* changeable_map() const { return m_changeable; }

private:
    std::variant<const Value*, const kal::host::database::Row*> m_target;
    Value* m_changeable = nullptr;
};

/// How the messages name a field of a record: "Kolumna <name> tabeli
/// <table> (rekord <id>)" for a row, "Pole <name> (rekord <id>)" for a map
/// (without the record when it has no whole-number `id`).
std::string opis_kolumny(const RecordRef& record, std::string_view name);

/// The kind of a value as the messages name it ("obiekt", "lista",
/// "tekst '...'", "liczba 5", "wartość logiczna", "brak wartości (null)").
std::string rodzaj_wartosci(const Value& value);

/// The text of a project column holding JSON, parsed; nothing when the
/// column is unset (null or empty text).  JsonDecodeError for a broken text,
/// its message naming the column, the table and the record, the parser's
/// text after it.  Every reader of a stored JSON column parses it here.
std::optional<Value> json_column(const RecordRef& record, std::string_view name);

/// `tekst` as a document holds it: the characters that no document may
/// hold (control characters other than tab, line feed and carriage return,
/// U+FFFE, U+FFFF, broken UTF-8) are dropped, and when any was, the console
/// warning "[OPERAT] UWAGA: <gdzie>: usunięto znaki niedozwolone w
/// dokumencie (kody ...)" names the record and field the text came from.
/// The one rule of every document.
std::string tekst_do_dokumentu(std::string_view tekst, std::string_view gdzie);

/// As json_column(), for a text already taken from the column `name`.
Value json_column_text(const RecordRef& record, std::string_view name, std::string_view text);

/// As json_column(), for a column that holds a list: ValueError naming the
/// column and the kind found when the value is not a list.
std::optional<Value> json_column_list(const RecordRef& record, std::string_view name);

} // namespace kal::dossier_core
