// Field access of the host's project records.

#include "dossier_core/preparation/records.hpp"

#include <cstdint>
#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core {

std::optional<Value> RecordRef::get(std::string_view name) const {
    if (const auto* row = std::get_if<const kal::host::database::Row*>(&m_target)) {
        return (*row)->get(name);
    }
    const Value* map = std::get<const Value*>(m_target);
    if (!map->is_map()) {
        return std::nullopt;
    }
    if (const Value* found = map->find(name)) {
        return *found;
    }
    return std::nullopt;
}

Value RecordRef::get_or(std::string_view name, Value fallback) const {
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

std::string opis_kolumny(const RecordRef& record, std::string_view name) {
    std::string out;
    std::optional<std::int64_t> id;
    if (const kal::host::database::Row* row = record.row()) {
        out = "Kolumna " + std::string(name) + " tabeli " + row->table().table;
        id = row->id();
    } else {
        out = "Pole " + std::string(name);
        const Value stored = record.get_or("id");
        if (stored.is_int() && !stored.is_big_int()) {
            id = stored.as_int();
        }
    }
    if (id) {
        out += " (rekord " + std::to_string(*id) + ")";
    }
    return out;
}

Value json_column_text(const RecordRef& record, std::string_view name, std::string_view text) {
    try {
        return json::parse(text);
    } catch (const JsonDecodeError& error) {
        throw JsonDecodeError(opis_kolumny(record, name) +
                              " nie zawiera poprawnego tekstu JSON: " + error.what());
    }
}

std::optional<Value> json_column(const RecordRef& record, std::string_view name) {
    const Value text = record.get_or(name);
    if (!py::truthy(text)) {
        return std::nullopt;
    }
    if (!text.is_str()) {
        return text;
    }
    return json_column_text(record, name, text.as_str());
}

std::optional<Value> json_column_list(const RecordRef& record, std::string_view name) {
    std::optional<Value> value = json_column(record, name);
    if (value && !value->is_sequence()) {
        throw ValueError(opis_kolumny(record, name) +
                         " ma wartość złego rodzaju: oczekiwano listy, jest " +
                         rodzaj_wartosci(*value));
    }
    return value;
}

std::string tekst_do_dokumentu(std::string_view tekst, std::string_view gdzie) {
    std::string clean = detail::bez_znakow_niedozwolonych(tekst);
    if (clean.size() == tekst.size()) {
        return clean;
    }
    // The codes dropped, as the user may look them up: bytes below 0x20
    // (and broken sequences) are what such texts hold in practice.
    std::string codes;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < tekst.size(); ++at) {
        if (kept < clean.size() && tekst[at] == clean[kept]) {
            ++kept;
            continue;
        }
        codes +=
            (codes.empty() ? "" : ", ") + std::to_string(static_cast<unsigned char>(tekst[at]));
    }
    console::warning("[OPERAT] UWAGA: " + std::string(gdzie) +
                     ": usunięto znaki niedozwolone w dokumencie (kody " + codes + ")");
    return clean;
}

std::string rodzaj_wartosci(const Value& value) { return py::rodzaj_wartosci(value); }

} // namespace kal::dossier_core
