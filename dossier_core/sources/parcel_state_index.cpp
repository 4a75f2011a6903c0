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
// Both kind texts are stored in "rodzaj" and compared there on reading. Changing one would leave
// the rows of existing databases unfound while their header still matched.
constexpr std::string_view HISTORICAL = "historyczny";

/// The new-state file's index, and the before-division file's: the table
/// of states (its header table is its name + "_zrodlo"), the project row's
/// path and list columns it was made from.
struct StateIndexTable {
    // Goes into the SQL text between double quotes without escaping, so it must stay a plain
    // identifier. The views point at string literals, which live as long as the program.
    std::string_view name;
    std::string_view path_column;
    std::string_view data_column;
};

// The name is also written out in full in the count query of zapisz_indeks_stanow_przed_podzialem,
// so a renamed table must be changed there too.
constexpr StateIndexTable NEW_STATE = {"stan_projektu_stany", "gml_stan_nowy_path",
                                       "gml_stan_nowy_data"};
// Functions recognise this table by its address (&table == &BEFORE_DIVISION), not by its name.
// Pass the constant itself by reference: a copy would be handled as a table without the "wspolny"
// column.
constexpr StateIndexTable BEFORE_DIVISION = {
    "stan_projektu_stany_przed", "gml_przed_podzialem_path", "gml_przed_podzialem_data"};

// Creates what is missing and leaves an existing table with the columns it has, which is why
// readers ask state_index_of_this_shape before they query. Each of the two indexes gets its own
// triggers on its own path and list columns, so a write to one file's columns does not drop the
// other file's index.
void make_state_tables(sqlite::Connection& connection, const StateIndexTable& table) {
    const std::string name(table.name);
    // Of the before-division file's header, "wspolny" 1: the file is the
    // new-state file (the same path and digest), whose index holds its states.
    connection.exec("CREATE TABLE IF NOT EXISTS \"" + name +
                    "_zrodlo\" ("
                    "\"projekt_id\" INTEGER PRIMARY KEY, \"sciezka\" TEXT NOT NULL, "
                    "\"odcisk\" TEXT NOT NULL, \"liczba_aktywnych\" INTEGER NOT NULL, "
                    "\"liczba_historycznych\" INTEGER NOT NULL" +
                    (&table == &BEFORE_DIVISION ? ", \"wspolny\" INTEGER NOT NULL" : "") + ")");
    // The state's text goes last: a read of the fields alone never walks it.
    connection.exec("CREATE TABLE IF NOT EXISTS \"" + name +
                    "\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"rodzaj\" TEXT NOT NULL, "
                    "\"pozycja\" INTEGER NOT NULL, \"klucz\" TEXT NOT NULL, \"nr\" TEXT, "
                    "\"pow\" TEXT, \"liczba_punktow\" INTEGER, \"liczba_klasouzytkow\" INTEGER, "
                    "\"id_mapowania\" TEXT, \"rekord\" TEXT NOT NULL)");
    // The fields in order without the states' pages: the walk of every
    // active state reads this index alone.
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS \"" + name + "_pola\" ON \"" + name +
                    "\" (\"projekt_id\", \"rodzaj\", \"pozycja\", "
                    "\"klucz\", \"nr\", \"pow\", \"liczba_punktow\", \"liczba_klasouzytkow\", "
                    "\"id_mapowania\")");
    // Serves the lookup by full identifier in state_by_key. The other index cannot do this well,
    // since "pozycja" stands there before "klucz".
    connection.exec("CREATE INDEX IF NOT EXISTS \"" + name + "_klucz\" ON \"" + name +
                    "\" (\"projekt_id\", \"rodzaj\", \"klucz\")");
    // The file's path and its list (whose stamp the index names).
    detail::make_index_drop_triggers(connection, table.name,
                                     {table.path_column, table.data_column});
}

sqlite::Param of_size(std::size_t value) {
    return sqlite::Param::of_int(static_cast<std::int64_t>(value));
}

/// Writes the states of one kind in their order; the number written.
std::size_t write_states(sqlite::Connection& connection, const StateIndexTable& table,
                         std::int64_t projekt_id, std::string_view kind, const Value& states) {
    // One statement serves every row. All ten parameters are bound anew on each turn, because
    // SQLite keeps the old bindings across a reset and a skipped one would carry over the previous
    // state's value.
    auto insert = connection.prepare(
        "INSERT INTO \"" + std::string(table.name) +
        "\" (\"projekt_id\", \"rodzaj\", \"pozycja\", "
        "\"klucz\", \"nr\", \"pow\", \"liczba_punktow\", \"liczba_klasouzytkow\", "
        "\"id_mapowania\", \"rekord\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::size_t position = 0;
    for (const std::string& key : states.keys()) {
        const Value& state = states[key];
        // Positions start at 0 and have no gaps, and the counter ends as the number written: three
        // states get 0, 1 and 2, and 3 is returned.
        const std::size_t at = position++;
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        insert.reset();
        insert.bind(1, sqlite::Param::of_int(projekt_id));
        insert.bind(2, sqlite::Param::of_text(std::string(kind)));
        insert.bind(3, of_size(at));
        insert.bind(4, sqlite::Param::of_text(key));
        // Historical states are looked up by key and decoded whole, never walked by their fields,
        // so their five field columns stay NULL.
        if (kind == ACTIVE) {
            const detail::ActiveStateFields fields = detail::active_state_fields(at, key, state);
            // NULL marks a state without "nr", and an empty text one whose "nr" is there but gives
            // "". for_each_active restores has_nr from this difference, so the two must not be
            // merged.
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
        // The whole state, which active_state and state_by_key parse back. The field columns are
        // extracts for the walk and do not replace it.
        insert.bind(10, sqlite::Param::of_text(detail::one_line_json(state)));
        insert.step();
    }
    return position;
}

// Never raises: a record that is no map, a missing entry and an entry that is no sequence all
// count as 0, so one odd state does not stop the indexing or the walk.
std::size_t count_of(const Value& record, const char* key) {
    const Value* found = record.is_map() ? record.find(key) : nullptr;
    return found != nullptr && found->is_sequence() ? found->size() : 0;
}

/// Whether the database holds both tables with the columns read here.
bool state_index_of_this_shape(sqlite::Connection& connection, const StateIndexTable& table) {
    const std::string name(table.name);
    std::vector<std::string_view> header = {"projekt_id", "sciezka", "odcisk"};
    // The new-state header has no "wspolny" column, so asking for it there would reject every
    // new-state index.
    if (&table == &BEFORE_DIVISION) {
        header.push_back("wspolny");
    }
    return table_has_columns(connection, name + "_zrodlo", header) &&
           table_has_columns(connection, name,
                             {"projekt_id", "rodzaj", "pozycja", "klucz", "nr", "pow",
                              "liczba_punktow", "liczba_klasouzytkow", "id_mapowania", "rekord"});
}

/// Whether the header of `table` names the trimmed `path` and `checked_sha256`;
/// `shared`, when given, learns the header's "wspolny".
bool header_names(sqlite::Connection& connection, const StateIndexTable& table,
                  std::int64_t projekt_id, const std::string& checked_sha256,
                  const std::string& path, bool* shared = nullptr) {
    // An empty digest or path never matches, so a caller without a checked digest is sent to the
    // component. The shape is tested before the query is prepared, because SQLite fails to prepare
    // a statement that names a missing table or column.
    if (checked_sha256.empty() || path.empty() || !state_index_of_this_shape(connection, table)) {
        return false;
    }
    // "wspolny" exists in the before-division header alone, so `shared` may be given only with
    // that table.
    auto header = connection.prepare(
        "SELECT \"sciezka\", \"odcisk\"" + std::string(shared != nullptr ? ", \"wspolny\"" : "") +
        " FROM \"" + std::string(table.name) + "_zrodlo\" WHERE \"projekt_id\" = ?");
    header.bind(1, sqlite::Param::of_int(projekt_id));
    // "projekt_id" is the primary key, so there is one row at most. Path and digest must both
    // match byte for byte. On a mismatch `shared` is left as the caller set it.
    if (!header.step() || header.column_bytes(0) != path ||
        header.column_bytes(1) != checked_sha256) {
        return false;
    }
    if (shared != nullptr) {
        *shared = header.column_int(2) != 0;
    }
    return true;
}

/// The component's states of the file `path`, when they hold maps of active
/// and historical states; nothing when the component fails (it tells of its
/// fault to every reader that asks it) or gives other states.
std::optional<Value> indexable_states(const std::string& path) {
    Value states;
    try {
        states = detail::read_parcel_states(Value(path));
    } catch (const kal::Error&) {
        // Nothing is indexed then, and the later reader calls the component itself and gets the
        // error first-hand. Exceptions that are not kal::Error pass through.
        return std::nullopt;
    }
    const Value* active = states.is_map() ? states.find("active") : nullptr;
    const Value* historical = states.is_map() ? states.find("historical") : nullptr;
    // Readers of the index rely on this check: require_active and require_historical pass at once
    // when indexed, since no index is written unless both entries are maps. Empty maps are
    // accepted and give an index with counts of 0.
    if (active == nullptr || historical == nullptr || !active->is_map() || !historical->is_map()) {
        return std::nullopt;
    }
    return states;
}

/// Writes the header of `table` with its counts; of the before-division
/// index also whether the new-state index holds its states.
void write_header(sqlite::Connection& connection, const StateIndexTable& table,
                  std::int64_t projekt_id, const std::string& path, const std::string& stamp,
                  std::size_t active_count, std::size_t historical_count, bool shared) {
    if (&table == &BEFORE_DIVISION) {
        detail::write_index_header(connection, table.name, projekt_id, path, stamp,
                                   {{"liczba_aktywnych", active_count},
                                    {"liczba_historycznych", historical_count},
                                    {"wspolny", shared ? 1 : 0}});
        return;
    }
    detail::write_index_header(
        connection, table.name, projekt_id, path, stamp,
        {{"liczba_aktywnych", active_count}, {"liczba_historycznych", historical_count}});
}

/// Writes the states of `states` (indexable_states) and the header of `table`.
void write_state_index(sqlite::Connection& connection, const StateIndexTable& table,
                       std::int64_t projekt_id, const std::string& path, const std::string& stamp,
                       const Value& states) {
    // The states go before the header, which needs both counts. Readers accept an index by its
    // header, so an exception midway leaves no header written for the rows.
    const std::size_t active_count =
        write_states(connection, table, projekt_id, ACTIVE, states["active"]);
    const std::size_t historical_count =
        write_states(connection, table, projekt_id, HISTORICAL, states["historical"]);
    write_header(connection, table, projekt_id, path, stamp, active_count, historical_count, false);
}

} // namespace

// Rebuilds the project's new-state index from nothing. The old rows must go first, or the new ones
// would clash with the unique index on project, kind and position. Where stamp, path or usable
// states are lacking, the project is left without an index and ParcelStates::read asks the
// component.
void zapisz_indeks_stanow_dzialek(sqlite::Connection& connection, std::int64_t projekt_id) {
    make_state_tables(connection, NEW_STATE);
    detail::drop_index_rows(connection, NEW_STATE.name, projekt_id);
    const std::string stamp = detail::new_state_stamp(connection, projekt_id);
    const std::string path = detail::new_state_path(connection, projekt_id);
    if (stamp.empty() || path.empty()) {
        return;
    }
    if (const std::optional<Value> states = indexable_states(path)) {
        write_state_index(connection, NEW_STATE, projekt_id, path, stamp, *states);
    }
}

// Run it after zapisz_indeks_stanow_dzialek when both files are the same. It looks for the
// new-state header, and without one it reads the file again and stores its states a second time
// under its own table.
void zapisz_indeks_stanow_przed_podzialem(sqlite::Connection& connection, std::int64_t projekt_id) {
    make_state_tables(connection, BEFORE_DIVISION);
    detail::drop_index_rows(connection, BEFORE_DIVISION.name, projekt_id);
    const std::string stamp =
        detail::list_stamp(connection, projekt_id, BEFORE_DIVISION.data_column);
    const std::string path =
        detail::source_path(connection, projekt_id, BEFORE_DIVISION.path_column);
    if (stamp.empty() || path.empty()) {
        return;
    }
    // The new-state file itself: its index serves, the file is not read again.
    if (header_names(connection, NEW_STATE, projekt_id, stamp, path)) {
        // header_names has just found this very row, so the result of the step is not tested.
        auto counts =
            connection.prepare("SELECT \"liczba_aktywnych\", \"liczba_historycznych\" FROM "
                               "\"stan_projektu_stany_zrodlo\" WHERE \"projekt_id\" = ?");
        counts.bind(1, sqlite::Param::of_int(projekt_id));
        counts.step();
        // With the flag set, no state rows are written to the before-division table, and
        // read_before_division turns to the new-state table instead.
        write_header(connection, BEFORE_DIVISION, projekt_id, path, stamp,
                     static_cast<std::size_t>(counts.column_int(0)),
                     static_cast<std::size_t>(counts.column_int(1)), true);
        return;
    }
    if (const std::optional<Value> states = indexable_states(path)) {
        write_state_index(connection, BEFORE_DIVISION, projekt_id, path, stamp, *states);
    }
}

namespace detail {

Value read_parcel_states(const Value& path) {
    const auto api = plugin::Registry::instance().require<lsh::Api>(lsh::MODULE_NAME);
    plugin::require_function(api->read_parcel_attribute_states, "read_parcel_attribute_states",
                             lsh::MODULE_NAME);
    // The same trimming is applied to the path that header_names compares, so the index and the
    // component are asked about the same text.
    return api->read_parcel_attribute_states(py::trimmed_text(path));
}

// Returns a reference into `state`, which must outlive it. Only presence is checked, not type.
// `what` completes the Polish sentence after "w": key "active" with what "X" gives: Brak pola
// "active" w X.
const Value& required_entry(const Value& state, const char* key, const std::string& what) {
    const Value* found = state.is_map() ? state.find(key) : nullptr;
    if (found == nullptr) {
        throw ValueError(std::string("Brak pola \"") + key + "\" w " + what + ".");
    }
    return *found;
}

// Used both when the index is written and when the component's result is walked, so the two ways
// of reading give equal fields. A change here does not reach rows already stored: header_names
// compares path, digest and columns, not how the fields were worked out.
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

ParcelStates ParcelStates::read(sqlite::Connection& connection, std::int64_t projekt_id,
                                const std::string& checked_sha256, const Value& path) {
    ParcelStates states;
    if (header_names(connection, NEW_STATE, projekt_id, checked_sha256, py::trimmed_text(path))) {
        // A set connection is what makes indexed() true. The object then holds no states, and each
        // later call queries the table.
        states.m_connection = &connection;
        states.m_projekt_id = projekt_id;
        states.m_table = std::string(NEW_STATE.name);
        return states;
    }
    states.m_states = read_parcel_states(path);
    return states;
}

ParcelStates ParcelStates::read_before_division(sqlite::Connection& connection,
                                                std::int64_t projekt_id,
                                                const std::string& checked_sha256,
                                                const Value& path) {
    ParcelStates states;
    const std::string source_path = py::trimmed_text(path);
    bool shared = false;
    // A shared header holds no states, so the new-state index must still name the same file. If
    // the project's new-state path is rewritten, the triggers drop that index while this header
    // stays with "wspolny" 1. The second test then fails and the component is asked.
    if (header_names(connection, BEFORE_DIVISION, projekt_id, checked_sha256, source_path,
                     &shared) &&
        (!shared || header_names(connection, NEW_STATE, projekt_id, checked_sha256, source_path))) {
        states.m_connection = &connection;
        states.m_projekt_id = projekt_id;
        states.m_table = std::string(shared ? NEW_STATE.name : BEFORE_DIVISION.name);
        return states;
    }
    states.m_states = read_parcel_states(path);
    return states;
}

void ParcelStates::for_each_active(
    const std::string& what, const std::function<void(const ActiveStateFields&)>& visit) const {
    if (!indexed()) {
        const Value& active = required_entry(m_states, "active", what);
        // A missing "active" has already raised, whereas one that is no map visits nothing and
        // raises nothing.
        if (active.is_map()) {
            std::size_t position = 0;
            for (const std::string& key : active.keys()) {
                visit(active_state_fields(position++, key, active[key]));
            }
        }
        return;
    }
    // Sorting by "pozycja" restores the component's order, in which write_states numbered the
    // rows. "rekord" is left out on purpose: selecting it would make the walk read the states'
    // pages.
    auto rows = m_connection->prepare("SELECT \"pozycja\", \"klucz\", \"nr\", \"pow\", "
                                      "\"liczba_punktow\", \"liczba_klasouzytkow\", "
                                      "\"id_mapowania\" FROM \"" +
                                      m_table +
                                      "\" WHERE "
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
        // The fields live for this one call, so a visitor that wants to keep them must copy them,
        // as active_fields does.
        visit(fields);
    }
}

std::vector<ActiveStateFields> ParcelStates::active_fields(const std::string& what) const {
    std::vector<ActiveStateFields> out;
    for_each_active(what, [&out](const ActiveStateFields& fields) { out.push_back(fields); });
    return out;
}

// `fields` must come from this same object: without the index the state is found by key, with it
// by position, and a position from another file would pick another parcel.
Value ParcelStates::active_state(const ActiveStateFields& fields) const {
    if (!indexed()) {
        return m_states["active"][fields.key];
    }
    auto row = m_connection->prepare("SELECT \"rekord\" FROM \"" + m_table +
                                     "\" WHERE \"projekt_id\" = ? AND "
                                     "\"rodzaj\" = ? AND \"pozycja\" = ?");
    row.bind(1, sqlite::Param::of_int(m_projekt_id));
    row.bind(2, sqlite::Param::of_text(std::string(ACTIVE)));
    row.bind(3, of_size(fields.position));
    // The rows can be gone although the walk saw them, since a write to the file's path or list in
    // between fires the triggers that drop the index.
    if (!row.step()) {
        throw ValueError("Indeks stanów działek projektu nie ma stanu działki " + fields.key + ".");
    }
    return json::parse(row.column_bytes(0));
}

void ParcelStates::require_active(const std::string& what) const {
    if (!indexed()) {
        static_cast<void>(required_entry(m_states, "active", what));
    }
}

void ParcelStates::require_historical(const std::string& what) const {
    if (!indexed()) {
        static_cast<void>(required_entry(m_states, "historical", what));
    }
}

// `entry` and `kind` name the same group in two vocabularies, the component's and the index's, and
// must be passed as a pair, such as "active" with "aktywny". An unknown key gives nothing in both
// ways of reading, unlike active_state, which raises when its indexed row is missing.
std::optional<Value> ParcelStates::state_by_key(const char* entry, std::string_view kind,
                                                const std::string& key) const {
    if (!indexed()) {
        const Value& states = m_states[entry];
        const Value* found = states.is_map() ? states.find(key) : nullptr;
        return found != nullptr ? std::optional<Value>(*found) : std::nullopt;
    }
    auto row = m_connection->prepare("SELECT \"rekord\" FROM \"" + m_table +
                                     "\" WHERE \"projekt_id\" = ? AND "
                                     "\"rodzaj\" = ? AND \"klucz\" = ?");
    row.bind(1, sqlite::Param::of_int(m_projekt_id));
    row.bind(2, sqlite::Param::of_text(std::string(kind)));
    row.bind(3, sqlite::Param::of_text(key));
    if (!row.step()) {
        return std::nullopt;
    }
    return json::parse(row.column_bytes(0));
}

std::optional<Value> ParcelStates::active_state_of(const std::string& id_full) const {
    return state_by_key("active", ACTIVE, id_full);
}

std::optional<Value> ParcelStates::historical_state(const std::string& id_full) const {
    return state_by_key("historical", HISTORICAL, id_full);
}

} // namespace detail

} // namespace kal::dossier_core
