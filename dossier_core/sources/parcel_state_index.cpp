// The index of the parcel states of a project's new-state file: its tables
// and triggers, its writing at the project's making and its reading.

#include "dossier_core/sources/parcel_state_index.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/sources/contour_index.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "host/lot_state_history/lot_state_history.hpp"

namespace kal::dossier_core {

namespace {

namespace lsh = kal::host::lot_state_history;

/// The kinds of states as the index names them.
constexpr std::string_view ACTIVE = "aktywny";
constexpr std::string_view HISTORICAL = "historyczny";

void make_state_tables(sqlite::Connection& connection) {
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_stany_zrodlo\" ("
                    "\"projekt_id\" INTEGER PRIMARY KEY, \"sciezka\" TEXT NOT NULL, "
                    "\"odcisk\" TEXT NOT NULL, \"liczba_aktywnych\" INTEGER NOT NULL, "
                    "\"liczba_historycznych\" INTEGER NOT NULL)");
    // The state's text goes last: a read of the fields alone never walks it.
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_stany\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"rodzaj\" TEXT NOT NULL, "
                    "\"pozycja\" INTEGER NOT NULL, \"klucz\" TEXT NOT NULL, \"nr\" TEXT, "
                    "\"pow\" TEXT, \"liczba_punktow\" INTEGER, \"liczba_klasouzytkow\" INTEGER, "
                    "\"id_mapowania\" TEXT, \"rekord\" TEXT NOT NULL)");
    // The fields in order without the states' pages: the walk of every
    // active state reads this index alone.
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS \"stan_projektu_stany_pola\" ON "
                    "\"stan_projektu_stany\" (\"projekt_id\", \"rodzaj\", \"pozycja\", "
                    "\"klucz\", \"nr\", \"pow\", \"liczba_punktow\", \"liczba_klasouzytkow\", "
                    "\"id_mapowania\")");
    connection.exec("CREATE INDEX IF NOT EXISTS \"stan_projektu_stany_klucz\" ON "
                    "\"stan_projektu_stany\" (\"projekt_id\", \"rodzaj\", \"klucz\")");
    // The new-state file's path and its list (whose stamp the index names).
    detail::make_index_drop_triggers(connection, "stan_projektu_stany",
                                     {"gml_stan_nowy_path", "gml_stan_nowy_data"});
}

sqlite::Param of_size(std::size_t value) {
    return sqlite::Param::of_int(static_cast<std::int64_t>(value));
}

/// Writes the states of one kind in their order; the number written.
std::size_t write_states(sqlite::Connection& connection, std::int64_t projekt_id,
                         std::string_view kind, const Value& states) {
    auto insert = connection.prepare(
        "INSERT INTO \"stan_projektu_stany\" (\"projekt_id\", \"rodzaj\", \"pozycja\", "
        "\"klucz\", \"nr\", \"pow\", \"liczba_punktow\", \"liczba_klasouzytkow\", "
        "\"id_mapowania\", \"rekord\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::size_t position = 0;
    for (const std::string& key : states.keys()) {
        const Value& state = states[key];
        const std::size_t at = position++;
        insert.reset();
        insert.bind(1, sqlite::Param::of_int(projekt_id));
        insert.bind(2, sqlite::Param::of_text(std::string(kind)));
        insert.bind(3, of_size(at));
        insert.bind(4, sqlite::Param::of_text(key));
        if (kind == ACTIVE) {
            const detail::ActiveStateFields fields = detail::active_state_fields(at, key, state);
            insert.bind(5,
                        fields.has_nr ? sqlite::Param::of_text(fields.nr) : sqlite::Param::null());
            insert.bind(6, sqlite::Param::of_text(fields.pow));
            insert.bind(7, of_size(fields.points));
            insert.bind(8, of_size(fields.land_uses));
            insert.bind(9, sqlite::Param::of_text(fields.full_id_for_mapping));
        } else {
            for (int column = 5; column <= 9; ++column) {
                insert.bind(column, sqlite::Param::null());
            }
        }
        insert.bind(10, sqlite::Param::of_text(detail::one_line_json(state)));
        insert.step();
    }
    return position;
}

std::size_t count_of(const Value& record, const char* key) {
    const Value* found = record.is_map() ? record.find(key) : nullptr;
    return found != nullptr && found->is_sequence() ? found->size() : 0;
}

/// Whether the database holds both tables with the columns read here.
bool state_index_of_this_shape(sqlite::Connection& connection) {
    return table_has_columns(connection, "stan_projektu_stany_zrodlo",
                             {"projekt_id", "sciezka", "odcisk"}) &&
           table_has_columns(connection, "stan_projektu_stany",
                             {"projekt_id", "rodzaj", "pozycja", "klucz", "nr", "pow",
                              "liczba_punktow", "liczba_klasouzytkow", "id_mapowania", "rekord"});
}

} // namespace

void zapisz_indeks_stanow_dzialek(sqlite::Connection& connection, std::int64_t projekt_id) {
    make_state_tables(connection);
    detail::drop_index_rows(connection, "stan_projektu_stany", projekt_id);
    const std::string stamp = detail::new_state_stamp(connection, projekt_id);
    const std::string path = detail::new_state_path(connection, projekt_id);
    if (stamp.empty() || path.empty()) {
        return;
    }
    Value states;
    try {
        states = detail::read_parcel_states(Value(path));
    } catch (const kal::Error&) {
        // The component tells of its fault to every reader that asks it.
        return;
    }
    const Value* active = states.is_map() ? states.find("active") : nullptr;
    const Value* historical = states.is_map() ? states.find("historical") : nullptr;
    if (active == nullptr || historical == nullptr || !active->is_map() || !historical->is_map()) {
        return;
    }
    const std::size_t active_count = write_states(connection, projekt_id, ACTIVE, *active);
    const std::size_t historical_count =
        write_states(connection, projekt_id, HISTORICAL, *historical);
    detail::write_index_header(
        connection, "stan_projektu_stany", projekt_id, path, stamp,
        {{"liczba_aktywnych", active_count}, {"liczba_historycznych", historical_count}});
}

namespace detail {

Value read_parcel_states(const Value& path) {
    const auto api = plugin::Registry::instance().require<lsh::Api>(lsh::MODULE_NAME);
    plugin::require_function(api->read_parcel_attribute_states, "read_parcel_attribute_states",
                             lsh::MODULE_NAME);
    return api->read_parcel_attribute_states(py::trimmed_text(path));
}

const Value& required_entry(const Value& state, const char* key, const std::string& what) {
    const Value* found = state.is_map() ? state.find(key) : nullptr;
    if (found == nullptr) {
        throw ValueError(std::string("Brak pola \"") + key + "\" w " + what + ".");
    }
    return *found;
}

ActiveStateFields active_state_fields(std::size_t position, const std::string& key,
                                      const Value& state) {
    ActiveStateFields fields;
    fields.position = position;
    fields.key = key;
    const Value* nr = state.is_map() ? state.find("nr") : nullptr;
    fields.has_nr = nr != nullptr;
    fields.nr = nr != nullptr ? py::text_or_empty(*nr) : std::string();
    fields.pow = py::py_str(state.is_map() ? state.get_or("pow", Value("?")) : Value("?"));
    fields.points = count_of(state, "_points");
    fields.land_uses = count_of(state, "klasouzytki");
    fields.full_id_for_mapping = parcel_full_id_for_mapping(state);
    return fields;
}

NewStateParcelStates NewStateParcelStates::read(sqlite::Connection& connection,
                                                std::int64_t projekt_id,
                                                const std::string& checked_sha256,
                                                const Value& path) {
    NewStateParcelStates states;
    const std::string source_path = py::trimmed_text(path);
    if (!checked_sha256.empty() && !source_path.empty() && state_index_of_this_shape(connection)) {
        auto header = connection.prepare("SELECT \"sciezka\", \"odcisk\" FROM "
                                         "\"stan_projektu_stany_zrodlo\" WHERE \"projekt_id\" = ?");
        header.bind(1, sqlite::Param::of_int(projekt_id));
        if (header.step() && header.column_bytes(0) == source_path &&
            header.column_bytes(1) == checked_sha256) {
            states.m_connection = &connection;
            states.m_projekt_id = projekt_id;
            return states;
        }
    }
    states.m_states = read_parcel_states(path);
    return states;
}

void NewStateParcelStates::for_each_active(
    const std::string& what, const std::function<void(const ActiveStateFields&)>& visit) const {
    if (!indexed()) {
        const Value& active = required_entry(m_states, "active", what);
        if (active.is_map()) {
            std::size_t position = 0;
            for (const std::string& key : active.keys()) {
                visit(active_state_fields(position++, key, active[key]));
            }
        }
        return;
    }
    auto rows = m_connection->prepare("SELECT \"pozycja\", \"klucz\", \"nr\", \"pow\", "
                                      "\"liczba_punktow\", \"liczba_klasouzytkow\", "
                                      "\"id_mapowania\" FROM \"stan_projektu_stany\" WHERE "
                                      "\"projekt_id\" = ? AND \"rodzaj\" = ? ORDER BY \"pozycja\"");
    rows.bind(1, sqlite::Param::of_int(m_projekt_id));
    rows.bind(2, sqlite::Param::of_text(std::string(ACTIVE)));
    while (rows.step()) {
        ActiveStateFields fields;
        fields.position = static_cast<std::size_t>(rows.column_int(0));
        fields.key = rows.column_bytes(1);
        fields.has_nr = rows.column_type(2) != sqlite::ColumnType::Null;
        fields.nr = fields.has_nr ? rows.column_bytes(2) : std::string();
        fields.pow = rows.column_bytes(3);
        fields.points = static_cast<std::size_t>(rows.column_int(4));
        fields.land_uses = static_cast<std::size_t>(rows.column_int(5));
        fields.full_id_for_mapping = rows.column_bytes(6);
        visit(fields);
    }
}

std::vector<ActiveStateFields> NewStateParcelStates::active_fields(const std::string& what) const {
    std::vector<ActiveStateFields> out;
    for_each_active(what, [&out](const ActiveStateFields& fields) { out.push_back(fields); });
    return out;
}

Value NewStateParcelStates::active_state(const ActiveStateFields& fields) const {
    if (!indexed()) {
        return m_states["active"][fields.key];
    }
    auto row = m_connection->prepare(
        "SELECT \"rekord\" FROM \"stan_projektu_stany\" WHERE \"projekt_id\" = ? AND "
        "\"rodzaj\" = ? AND \"pozycja\" = ?");
    row.bind(1, sqlite::Param::of_int(m_projekt_id));
    row.bind(2, sqlite::Param::of_text(std::string(ACTIVE)));
    row.bind(3, of_size(fields.position));
    if (!row.step()) {
        throw ValueError("Indeks stanów działek projektu nie ma stanu działki " + fields.key + ".");
    }
    return json::parse(row.column_bytes(0));
}

void NewStateParcelStates::require_historical(const std::string& what) const {
    if (!indexed()) {
        static_cast<void>(required_entry(m_states, "historical", what));
    }
}

std::optional<Value> NewStateParcelStates::historical_state(const std::string& id_full) const {
    if (!indexed()) {
        const Value& historical = m_states["historical"];
        const Value* found = historical.is_map() ? historical.find(id_full) : nullptr;
        return found != nullptr ? std::optional<Value>(*found) : std::nullopt;
    }
    auto row = m_connection->prepare(
        "SELECT \"rekord\" FROM \"stan_projektu_stany\" WHERE \"projekt_id\" = ? AND "
        "\"rodzaj\" = ? AND \"klucz\" = ?");
    row.bind(1, sqlite::Param::of_int(m_projekt_id));
    row.bind(2, sqlite::Param::of_text(std::string(HISTORICAL)));
    row.bind(3, sqlite::Param::of_text(id_full));
    if (!row.step()) {
        return std::nullopt;
    }
    return json::parse(row.column_bytes(0));
}

} // namespace detail

} // namespace kal::dossier_core
