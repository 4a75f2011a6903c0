#pragma once

// The index of the parcel states of a project's new-state file, and the one
// of its file before division: the result of the host's
// `operat.lot_state_history` for that file, kept in the same project
// database, one row per parcel state ("active" in the component's order,
// "historical" by full identifier) with its own JSON text and, for an active
// state, the few fields the land-change list prints and chooses by.  The
// land-change list then walks those fields and decodes only the states it
// uses, instead of reading the county's file again.  When the file before
// division is the new-state file (the same path and digest), the new-state
// index serves both: the before-division index holds its header alone.
//
// The index names the digest of the file it was made from and the stored
// path of that file; it is read only when the caller has checked the file
// against that digest in the same run.  Triggers of the database drop it
// whenever its file's path or list is written, by this program or any
// other, and whenever the project row is inserted or deleted.  A project
// without the index (an earlier build's, or a file the component cannot
// read) asks the component, as it always did.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"

namespace kal::sqlite {
class Connection;
} // namespace kal::sqlite

namespace kal::dossier_core {

namespace detail {

/// `read_parcel_attribute_states` of the host's component for `path`, read
/// from the path trimmed of surrounding blanks.
Value read_parcel_states(const Value& path);

/// The entry `key` of a state map; ValueError "Brak pola ..." naming `what`
/// when the state lacks it (or is no map).
const Value& required_entry(const Value& state, const char* key, const std::string& what);

/// What the land-change list reads of one active state without decoding it.
struct ActiveStateFields {
    /// The state's place among the active states.
    std::size_t position = 0;
    /// The state's key (the full identifier).
    std::string key;
    /// Whether the state is a map holding "nr".
    bool has_nr = false;
    /// `py::text_or_empty` of "nr" ("" when absent).
    std::string nr;
    /// `py::py_str` of "pow", "?" when absent.
    std::string pow;
    /// The number of "_points" and of "klasouzytki" (0 when no list).
    std::size_t points = 0;
    std::size_t land_uses = 0;
    /// `parcel_full_id_for_mapping` of the state.
    std::string full_id_for_mapping;
};

/// The fields of the state `state` under `key`, at `position`.
ActiveStateFields active_state_fields(std::size_t position, const std::string& key,
                                      const Value& state);

/// The parcel states of the new-state file, or of the file before division,
/// read through their index or from the component's result.
class ParcelStates {
public:
    /// The new-state file's: through the index when it names
    /// `checked_sha256` (the digest of the new-state file the caller has
    /// checked in this run) and the trimmed `path` (the project's new-state
    /// path); else the component's result for `path`, whose errors pass
    /// unchanged.  The connection must outlive the states.
    static ParcelStates read(sqlite::Connection& connection, std::int64_t projekt_id,
                             const std::string& checked_sha256, const Value& path);
    /// The file before division's, in the same way: through its index when
    /// that names `checked_sha256` and the trimmed `path` (the project's
    /// path before division), or through the new-state index when the
    /// before-division index says the file is the new-state file and the
    /// new-state index names the same path and digest.
    static ParcelStates read_before_division(sqlite::Connection& connection,
                                             std::int64_t projekt_id,
                                             const std::string& checked_sha256, const Value& path);

    /// Whether the states are read through the index.
    bool indexed() const { return m_connection != nullptr; }
    /// Hands the fields of each active state to `visit`, in order, one at
    /// a time (a county's are never all held).  ValueError naming `what`
    /// when the states hold no "active".
    void for_each_active(const std::string& what,
                         const std::function<void(const ActiveStateFields&)>& visit) const;
    /// The fields of all active states, in order (for_each_active).
    std::vector<ActiveStateFields> active_fields(const std::string& what) const;
    /// The active state whose fields are `fields` (one of active_fields()).
    Value active_state(const ActiveStateFields& fields) const;
    /// ValueError naming `what` when the states hold no "active".
    void require_active(const std::string& what) const;
    /// ValueError naming `what` when the states hold no "historical".
    void require_historical(const std::string& what) const;
    /// The active state of the full identifier `id_full`, if any (nothing
    /// when the states' "active" is no map).
    std::optional<Value> active_state_of(const std::string& id_full) const;
    /// The historical state of the full identifier `id_full`, if any.
    std::optional<Value> historical_state(const std::string& id_full) const;

private:
    ParcelStates() = default;

    /// The state under `key` of the states' `entry`, the index's `kind`.
    std::optional<Value> state_by_key(const char* entry, std::string_view kind,
                                      const std::string& key) const;

    sqlite::Connection* m_connection = nullptr;
    std::int64_t m_projekt_id = 0;
    /// The index table read.
    std::string m_table;
    /// The component's result, when read without the index.
    Value m_states;
};

} // namespace detail

} // namespace kal::dossier_core
