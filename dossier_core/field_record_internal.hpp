#pragma once

// One access path for the records the data preparation reads: a string-keyed
// map (a register extract's record, a stored JSON record) read by key, or a
// host object (a database row) read by attribute, where a field the object
// lacks is absent.  Shared among dossier_core's own sources.

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core::detail {

class FieldRecord;

/// Reads one attribute of a host object; absent when the object lacks it.
using AttributeReader = std::function<std::optional<Value>(std::string_view)>;
/// Reads a relation of a host object (its related rows, in stored order);
/// absent when the object has no such relation.
using RelationReader = std::function<std::optional<std::vector<FieldRecord>>(std::string_view)>;

class FieldRecord {
public:
    /// A record held as a value: a map is a map record, anything else an
    /// object record that lacks every attribute.
    FieldRecord(Value value) : m_value(std::move(value)) {}
    /// An object record read through `attributes` (and `relations`).
    static FieldRecord object(AttributeReader attributes, RelationReader relations = {}) {
        FieldRecord record{Value()};
        record.m_attributes = std::move(attributes);
        record.m_relations = std::move(relations);
        return record;
    }

    bool is_map() const { return m_value.is_map(); }
    /// The map of a map record (None for an object record).
    const Value& value() const { return m_value; }

    /// The value under the key of a map record, or the attribute of an object
    /// record; absent when the record lacks it.
    std::optional<Value> attribute(std::string_view name) const {
        if (m_value.is_map()) {
            const Value* found = m_value.find(name);
            return found != nullptr ? std::optional<Value>(*found) : std::nullopt;
        }
        return m_attributes ? m_attributes(name) : std::nullopt;
    }

    /// The records of a relation: of a map record, the elements of the list
    /// under the key (each a record of its own); of an object record, its
    /// related rows.  Absent when the record has no such field; an empty or
    /// null field gives an empty list.
    std::optional<std::vector<FieldRecord>> related(std::string_view name) const {
        if (m_value.is_map()) {
            const Value* found = m_value.find(name);
            if (found == nullptr) {
                return std::nullopt;
            }
            std::vector<FieldRecord> out;
            if (found->is_sequence()) {
                for (const Value& element : found->elements()) {
                    out.emplace_back(element);
                }
            }
            return out;
        }
        return m_relations ? m_relations(name) : std::nullopt;
    }

private:
    Value m_value;
    AttributeReader m_attributes;
    RelationReader m_relations;
};

} // namespace kal::dossier_core::detail
