// The index of a project's cached parcel lists: its tables and triggers,
// its writing beside the texts and its reading by key.

#include "dossier_core/sources/state_index.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/sources/gml_sources.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The columns of the project row whose lists are indexed.
constexpr std::string_view INDEXED_COLUMNS[] = {"gml_stan_nowy_data", "gml_przed_podzialem_data",
                                                "gml_cache_json"};

// The match is exact and case-sensitive. Both writers answer a rejected name with ValueError,
// while the reading side treats it as a column without an index and falls back to its text.
bool indexed_column(std::string_view column) {
    for (const std::string_view known : INDEXED_COLUMNS) {
        if (known == column) {
            return true;
        }
    }
    return false;
}

/// The fields by which the documents find a parcel record and pair it with
/// others (its number and identifiers).
constexpr std::string_view IDENTIFYING_KEYS[] = {"nr", "numer_dzialki", "id_full",
                                                 "identyfikator_dzialki", "identyfikator"};

/// The fields whose trimmed texts are kept for the lookup of records.
constexpr std::string_view LOOKUP_FIELDS[] = {"nr", "id_full"};

// The name is wrapped as it stands, so it must not contain a double quote itself.
std::string sql_name(std::string_view name) { return "\"" + std::string(name) + "\""; }

/// The columns of the project's parcel rows that the documents read for
/// every parcel (the location, the subject parcels' numbers and address).
constexpr std::string_view PARCEL_LISTED_COLUMNS[] = {
    "projekt_id", "id", "czy_przedmiotowa", "numer_dzialki", "identyfikator_pelny", "adres"};

/// The index of the parcel rows by project in stored order with the columns
/// read for every parcel, so that those reads skip the rows' geometry and
/// points; made only where the parcel table has all of them.
void make_parcel_columns_index(sqlite::Connection& connection) {
    // A missing table lists no columns, so this check also covers a database without "dzialki",
    // where CREATE INDEX would fail.
    if (!table_has_columns(connection, "dzialki",
                           {std::begin(PARCEL_LISTED_COLUMNS), std::end(PARCEL_LISTED_COLUMNS)})) {
        return;
    }
    // The listed order becomes the index order: "projekt_id" leads so one project's rows lie
    // together, and "id" follows so they come in id order; the rest are only carried along.
    std::string listed;
    for (const std::string_view column : PARCEL_LISTED_COLUMNS) {
        listed += (listed.empty() ? "" : ", ") + sql_name(column);
    }
    // IF NOT EXISTS goes by the name alone. A database that already has this index keeps its old
    // columns, so a change to PARCEL_LISTED_COLUMNS takes effect there only under a new index
    // name.
    connection.exec("CREATE INDEX IF NOT EXISTS \"dzialki_projekt_kolumny\" ON \"dzialki\" (" +
                    listed + ")");
}

/// The index's two tables, the lookup by position and the triggers that
/// drop a list's index when its text is written or its project row is
/// inserted or deleted.
void make_index_tables(sqlite::Connection& connection) {
    // One header row per project and column: the byte length of the stored text, the number of
    // records and the stamp they share ("" when they share none). Readers trust a list's index
    // only through this row, so deleting it is enough to send them back to the text.
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_listy\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"kolumna\" TEXT NOT NULL, "
                    "\"dlugosc\" INTEGER NOT NULL, \"liczba\" INTEGER NOT NULL, "
                    "\"odcisk\" TEXT NOT NULL, PRIMARY KEY (\"projekt_id\", \"kolumna\"))");
    // The record's text goes last: a read of the keys alone never walks it.
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_dzialki\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"kolumna\" TEXT NOT NULL, "
                    "\"pozycja\" INTEGER NOT NULL, \"klucze\" TEXT NOT NULL, "
                    "\"rekord\" TEXT NOT NULL)");
    // Uniqueness is what lets IndexedParcelList::open prove a gapless list from a count, a minimum
    // and a maximum; it also makes a second insert of the same position fail.
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS \"stan_projektu_dzialki_pozycja\" ON "
                    "\"stan_projektu_dzialki\" (\"projekt_id\", \"kolumna\", \"pozycja\")");
    // The keys in stored order without the records' pages: the parcel
    // search and the readers of every parcel's keys walk this index alone.
    connection.exec("CREATE INDEX IF NOT EXISTS \"stan_projektu_dzialki_klucze\" ON "
                    "\"stan_projektu_dzialki\" (\"projekt_id\", \"kolumna\", \"pozycja\", "
                    "\"klucze\")");
    // The trimmed texts of the fields the documents look records up by,
    // one row per record and field, and one row per list that has them:
    // a search for a few parcels reads their positions, not the county's
    // keys.  A list indexed without them (by an earlier build) is walked.
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_klucze\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"kolumna\" TEXT NOT NULL, "
                    "\"pole\" TEXT NOT NULL, \"tekst\" TEXT NOT NULL, "
                    "\"pozycja\" INTEGER NOT NULL)");
    // A search fixes the first four columns and reads "pozycja" from the index entry itself, so
    // the table's own rows are not visited.
    connection.exec("CREATE INDEX IF NOT EXISTS \"stan_projektu_klucze_tekst\" ON "
                    "\"stan_projektu_klucze\" (\"projekt_id\", \"kolumna\", \"pole\", \"tekst\", "
                    "\"pozycja\")");
    // The count kept here is compared with the count in "stan_projektu_listy" before the texts are
    // used; see texts_kept.
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_klucze_listy\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"kolumna\" TEXT NOT NULL, "
                    "\"liczba\" INTEGER NOT NULL, PRIMARY KEY (\"projekt_id\", \"kolumna\"))");
    make_parcel_columns_index(connection);
    // These pieces are unfinished statements. The trigger bodies below complete them with OLD or
    // NEW "id" and, for a single column, with the condition on "kolumna".
    const std::string drop_of = "DELETE FROM \"stan_projektu_listy\" WHERE \"projekt_id\" = ";
    const std::string drop_rows_of =
        "DELETE FROM \"stan_projektu_dzialki\" WHERE \"projekt_id\" = ";
    // Triggers of their own: those above stand in databases made before
    // the texts were kept, under the same names.
    const std::string drop_texts_of =
        "DELETE FROM \"stan_projektu_klucze_listy\" WHERE \"projekt_id\" = ";
    const std::string drop_text_rows_of =
        "DELETE FROM \"stan_projektu_klucze\" WHERE \"projekt_id\" = ";
    for (const std::string_view column : INDEXED_COLUMNS) {
        // The closing semicolon is part of the piece because a trigger body needs one after each
        // statement. For gml_cache_json a finished one reads: DELETE ... WHERE "projekt_id" =
        // OLD."id" AND "kolumna" = 'gml_cache_json';
        const std::string which = " AND \"kolumna\" = '" + std::string(column) + "'; ";
        // SQLite fires UPDATE OF whenever the column is named in SET, even if its value stays the
        // same. An index must therefore be written after its text: written before, it would be
        // deleted by the update of the text.
        connection.exec("CREATE TRIGGER IF NOT EXISTS " +
                        sql_name("stan_projektu_zapis_" + std::string(column)) +
                        " AFTER UPDATE OF " + sql_name(column) + " ON \"projekty\" BEGIN " +
                        drop_of + "OLD.\"id\"" + which + drop_rows_of + "OLD.\"id\"" + which +
                        "END");
        connection.exec("CREATE TRIGGER IF NOT EXISTS " +
                        sql_name("stan_projektu_klucze_zapis_" + std::string(column)) +
                        " AFTER UPDATE OF " + sql_name(column) + " ON \"projekty\" BEGIN " +
                        drop_texts_of + "OLD.\"id\"" + which + drop_text_rows_of + "OLD.\"id\"" +
                        which + "END");
    }
    // An inserted project may take an id that index rows still carry, for example through INSERT
    // OR REPLACE, which by default fires no delete trigger. Without this the new project would be
    // read through another row's index.
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"stan_projektu_nowy_projekt\" AFTER INSERT ON "
                    "\"projekty\" BEGIN " +
                    drop_of + "NEW.\"id\"; " + drop_rows_of + "NEW.\"id\"; END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"stan_projektu_usuniety_projekt\" AFTER DELETE "
                    "ON \"projekty\" BEGIN " +
                    drop_of + "OLD.\"id\"; " + drop_rows_of + "OLD.\"id\"; END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"stan_projektu_klucze_nowy_projekt\" AFTER "
                    "INSERT ON \"projekty\" BEGIN " +
                    drop_texts_of + "NEW.\"id\"; " + drop_text_rows_of + "NEW.\"id\"; END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"stan_projektu_klucze_usuniety_projekt\" AFTER "
                    "DELETE ON \"projekty\" BEGIN " +
                    drop_texts_of + "OLD.\"id\"; " + drop_text_rows_of + "OLD.\"id\"; END");
}

std::string one_line_json(const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    return json::dumps(value, options);
}

/// The keys a record is found and paired by, as far as it has them.
Value identifying_keys(const Value& record) {
    // A key the record lacks stays out of the map instead of being set to null, so a lookup in the
    // keys tells "absent" from "null" just as one in the whole record does.
    Value keys = Value::map();
    for (const std::string_view key : IDENTIFYING_KEYS) {
        if (const Value* value = record.find(key)) {
            keys.set(std::string(key), *value);
        }
    }
    return keys;
}

/// Whether the database holds the index tables.
bool has_index_tables(sqlite::Connection& connection) {
    // Only the two tables every read needs are counted. The tables of the lookup texts may be
    // absent, and texts_kept asks about them separately.
    auto statement = connection.prepare(
        "SELECT count(*) FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" IN "
        "('stan_projektu_listy', 'stan_projektu_dzialki')");
    return statement.step() && statement.column_int(0) == 2;
}

/// Whether the index tables have the columns this program reads.
bool index_of_this_shape(sqlite::Connection& connection) {
    // Additional columns do not matter; a missing one means the index is left unread, since the
    // queries below would fail to prepare.
    return table_has_columns(connection, "stan_projektu_listy",
                             {"projekt_id", "kolumna", "dlugosc", "liczba", "odcisk"}) &&
           table_has_columns(connection, "stan_projektu_dzialki",
                             {"projekt_id", "kolumna", "pozycja", "klucze", "rekord"});
}

} // namespace

bool table_has_columns(sqlite::Connection& connection, std::string_view table,
                       const std::vector<std::string_view>& columns) {
    // The transparent comparator lets find take a string_view without building a string.
    std::set<std::string, std::less<>> present;
    auto statement = connection.prepare("PRAGMA table_info(" + sql_name(table) + ")");
    while (statement.step()) {
        present.insert(statement.column_bytes(1));
    }
    return std::all_of(columns.begin(), columns.end(), [&](std::string_view column) {
        return present.find(column) != present.end();
    });
}

namespace {

/// Deletes the index rows of the project's list `kolumna`.
void drop_list_index(sqlite::Connection& connection, std::int64_t projekt_id,
                     const std::string& kolumna) {
    // All four tables go together: lookup texts left behind would point at positions of a list
    // that has been replaced.
    for (const char* table : {"stan_projektu_listy", "stan_projektu_dzialki",
                              "stan_projektu_klucze_listy", "stan_projektu_klucze"}) {
        auto drop = connection.prepare("DELETE FROM " + sql_name(table) +
                                       " WHERE \"projekt_id\" = ? AND \"kolumna\" = ?");
        drop.bind(1, sqlite::Param::of_int(projekt_id));
        drop.bind(2, sqlite::Param::of_text(kolumna));
        drop.step();
    }
}

} // namespace

// Replaces the index of one list. The text of the column must already be stored, because its
// update trigger would delete what is written here, and `text_bytes` must be that text's length,
// since 0 is later read as "no data". No transaction is opened here, so the caller decides whether
// text and index are committed together. An empty list gets headers with a count of 0 and no
// records.
void zapisz_indeks_listy_dzialek(sqlite::Connection& connection, std::int64_t projekt_id,
                                 std::string_view column, std::size_t text_bytes,
                                 const Value& items) {
    // Refused before anything is created or deleted, so a wrong column leaves the database as it
    // was.
    if (!indexed_column(column)) {
        throw ValueError("Kolumna " + std::string(column) + " nie ma indeksu listy działek");
    }
    make_index_tables(connection);
    const std::string kolumna(column);
    // Needed even when the text did not change: the old rows would collide with the new ones on
    // the unique position.
    drop_list_index(connection, projekt_id, kolumna);
    // The old index is gone by now and no header is written, so readers take the text itself and
    // report what is wrong with it.
    if (!items.is_list()) {
        return;
    }
    // The whole list is looked over before the first insert, so an element that is no map leaves
    // no partial rows behind. ParcelRecords::is_record relies on this when it answers true for
    // every indexed position.
    for (const Value& item : items.elements()) {
        if (!item.is_map()) {
            return;
        }
    }
    auto insert = connection.prepare(
        "INSERT INTO \"stan_projektu_dzialki\" (\"projekt_id\", \"kolumna\", \"pozycja\", "
        "\"klucze\", \"rekord\") VALUES (?, ?, ?, ?, ?)");
    auto texts = connection.prepare(
        "INSERT INTO \"stan_projektu_klucze\" (\"projekt_id\", \"kolumna\", \"pole\", "
        "\"tekst\", \"pozycja\") VALUES (?, ?, ?, ?, ?)");
    // Counts up inside the loop and ends as the number of records. Two records get positions 0 and
    // 1, and both headers then store 2.
    std::int64_t position = 0;
    for (const Value& item : items.elements()) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        insert.reset();
        insert.bind(1, sqlite::Param::of_int(projekt_id));
        insert.bind(2, sqlite::Param::of_text(kolumna));
        insert.bind(3, sqlite::Param::of_int(position++));
        insert.bind(4, sqlite::Param::of_text(one_line_json(identifying_keys(item))));
        insert.bind(5, sqlite::Param::of_text(one_line_json(item)));
        insert.step();
        // Each record gets a row for every lookup field, including a field it lacks. `position`
        // has already moved on, hence the `- 1`: the first record's texts are stored under 0.
        for (const std::string_view field : LOOKUP_FIELDS) {
            texts.reset();
            texts.bind(1, sqlite::Param::of_int(projekt_id));
            texts.bind(2, sqlite::Param::of_text(kolumna));
            texts.bind(3, sqlite::Param::of_text(std::string(field)));
            // The texts are stored trimmed and compared exactly, so positions_naming has to be
            // given trimmed texts as well.
            texts.bind(4, sqlite::Param::of_text(py::trimmed_text(item.get_or(field))));
            texts.bind(5, sqlite::Param::of_int(position - 1));
            texts.step();
        }
    }
    auto texts_header = connection.prepare(
        "INSERT INTO \"stan_projektu_klucze_listy\" (\"projekt_id\", \"kolumna\", \"liczba\") "
        "VALUES (?, ?, ?)");
    texts_header.bind(1, sqlite::Param::of_int(projekt_id));
    texts_header.bind(2, sqlite::Param::of_text(kolumna));
    texts_header.bind(3, sqlite::Param::of_int(position));
    texts_header.step();
    auto header = connection.prepare(
        "INSERT INTO \"stan_projektu_listy\" (\"projekt_id\", \"kolumna\", \"dlugosc\", "
        "\"liczba\", \"odcisk\") VALUES (?, ?, ?, ?, ?)");
    header.bind(1, sqlite::Param::of_int(projekt_id));
    header.bind(2, sqlite::Param::of_text(kolumna));
    header.bind(3, sqlite::Param::of_int(static_cast<std::int64_t>(text_bytes)));
    header.bind(4, sqlite::Param::of_int(position));
    // An empty stamp is stored as such; checked_parcel_list then leaves the index aside and goes
    // through the check that confirms and stamps the whole list.
    header.bind(5, sqlite::Param::of_text(detail::stamp_of_items(items)));
    header.step();
}

// Copies the text and its index inside SQLite, so neither is parsed or brought into memory. If
// `from` has no index, the four copies insert nothing and `to` is simply read from its text. The
// length and stamp can be taken over unchanged because the text is the same.
void kopiuj_liste_dzialek(sqlite::Connection& connection, std::int64_t projekt_id,
                          std::string_view from, std::string_view to) {
    if (!indexed_column(from) || !indexed_column(to)) {
        // Names the column at fault; when both are, it is `from`.
        throw ValueError("Kolumna " + std::string(indexed_column(from) ? to : from) +
                         " nie ma indeksu listy działek");
    }
    // Comes before the update so that the triggers already exist when the text of `to` is written.
    make_index_tables(connection);
    // The write of the text drops the index of `to` by its trigger.
    auto update = connection.prepare("UPDATE \"projekty\" SET " + sql_name(to) + " = " +
                                     sql_name(from) + " WHERE \"id\" = ?");
    update.bind(1, sqlite::Param::of_int(projekt_id));
    update.step();
    // The positions of `to` must be free before the copies, or the unique lookup would refuse
    // them.
    drop_list_index(connection, projekt_id, std::string(to));
    // The first parameter stands in the SELECT list and gives the copied rows their new column
    // name; the other two pick the source. All four statements keep this order so that one loop
    // can bind them.
    auto rows = connection.prepare(
        "INSERT INTO \"stan_projektu_dzialki\" (\"projekt_id\", \"kolumna\", \"pozycja\", "
        "\"klucze\", \"rekord\") SELECT \"projekt_id\", ?, \"pozycja\", \"klucze\", "
        "\"rekord\" FROM \"stan_projektu_dzialki\" WHERE \"projekt_id\" = ? AND "
        "\"kolumna\" = ? ORDER BY \"pozycja\"");
    auto header = connection.prepare(
        "INSERT INTO \"stan_projektu_listy\" (\"projekt_id\", \"kolumna\", \"dlugosc\", "
        "\"liczba\", \"odcisk\") SELECT \"projekt_id\", ?, \"dlugosc\", \"liczba\", "
        "\"odcisk\" FROM \"stan_projektu_listy\" WHERE \"projekt_id\" = ? AND \"kolumna\" = ?");
    auto texts = connection.prepare(
        "INSERT INTO \"stan_projektu_klucze\" (\"projekt_id\", \"kolumna\", \"pole\", "
        "\"tekst\", \"pozycja\") SELECT \"projekt_id\", ?, \"pole\", \"tekst\", \"pozycja\" "
        "FROM \"stan_projektu_klucze\" WHERE \"projekt_id\" = ? AND \"kolumna\" = ?");
    auto texts_header = connection.prepare(
        "INSERT INTO \"stan_projektu_klucze_listy\" (\"projekt_id\", \"kolumna\", \"liczba\") "
        "SELECT \"projekt_id\", ?, \"liczba\" FROM \"stan_projektu_klucze_listy\" WHERE "
        "\"projekt_id\" = ? AND \"kolumna\" = ?");
    // An INSERT ... SELECT runs to its end in a single step, however many rows it copies.
    for (sqlite::Statement* copy : {&rows, &header, &texts, &texts_header}) {
        copy->bind(1, sqlite::Param::of_text(std::string(to)));
        copy->bind(2, sqlite::Param::of_int(projekt_id));
        copy->bind(3, sqlite::Param::of_text(std::string(from)));
        copy->step();
    }
}

namespace detail {

// Gives the stamp shared by all map records, or "" when there is no single one: A, A gives A; A, B
// gives ""; A and a record without a stamp gives ""; an empty list gives "". Elements that are no
// maps are passed over. `items` must be a list.
std::string stamp_of_items(const Value& items) {
    std::set<std::string> stamps;
    bool unstamped_record = false;
    for (const Value& item : items.elements()) {
        if (!item.is_map()) {
            continue;
        }
        std::string stamp = py::trimmed_text(item.get_or(OPERAT_GML_SOURCE_SHA256));
        if (stamp.empty()) {
            // One record without the stamp leaves the whole list unconfirmed.
            unstamped_record = true;
        } else {
            stamps.insert(std::move(stamp));
        }
    }
    return (stamps.size() == 1 && !unstamped_record) ? *stamps.begin() : std::string();
}

// Reads as many again as are already held, but at least 64, so the total goes 64, 128, 256, 512. A
// reader that stops early pays for few keys, and one that goes through the whole list needs few
// queries.
std::size_t next_batch_size(std::size_t read) noexcept {
    constexpr std::size_t first_batch = 64;
    return std::max(first_batch, read);
}

namespace {

/// The session and header of the column's index: (text length, records,
/// stamp); nothing when the row reads no index (see IndexedParcelList::open).
struct IndexHeader {
    // Borrowed from the project row, not owned.
    db::DbSession* session = nullptr;
    std::int64_t projekt_id = 0;
    // Zero means the stored text is empty; the text "[]" has 2 bytes.
    std::size_t text_bytes = 0;
    std::size_t count = 0;
    std::string stamp;
};

// Each condition that fails gives nothing, which callers take as "read the column's own text"; no
// missing index is an error here.
std::optional<IndexHeader> index_header(const RecordRef& projekt, std::string_view column) {
    const db::Row* row = projekt.row();
    // A column already loaded or set on the row may hold a value the database does not have yet,
    // and the index describes only the stored text. So the index is used just while the column is
    // still unloaded, and only for a row that has an id.
    if (row == nullptr || !indexed_column(column) || !row->deferred(column) || !row->id()) {
        return std::nullopt;
    }
    db::DbSession* session = db::object_session(*row);
    if (session == nullptr) {
        return std::nullopt;
    }
    sqlite::Connection& connection = session->connection();
    // Has to precede the query below, which could not be prepared without the table.
    if (!has_index_tables(connection)) {
        return std::nullopt;
    }
    // An index of another shape (written by another program) is not read.
    if (!index_of_this_shape(connection)) {
        return std::nullopt;
    }
    auto header = connection.prepare(
        "SELECT \"dlugosc\", \"liczba\", \"odcisk\" FROM \"stan_projektu_listy\" WHERE "
        "\"projekt_id\" = ? AND \"kolumna\" = ?");
    header.bind(1, sqlite::Param::of_int(*row->id()));
    header.bind(2, sqlite::Param::of_text(std::string(column)));
    // No header means the list was never indexed, was refused as no list of records, or had its
    // index dropped by a trigger.
    if (!header.step()) {
        return std::nullopt;
    }
    return IndexHeader{session, *row->id(), static_cast<std::size_t>(header.column_int(0)),
                       static_cast<std::size_t>(header.column_int(1)), header.column_bytes(2)};
}

/// The JSON text of the record at `position` of the column's index.
std::string record_text(db::DbSession& session, std::int64_t projekt_id, const std::string& column,
                        std::size_t position) {
    auto statement = session.connection().prepare(
        "SELECT \"rekord\" FROM \"stan_projektu_dzialki\" WHERE \"projekt_id\" = ? AND "
        "\"kolumna\" = ? AND \"pozycja\" = ?");
    statement.bind(1, sqlite::Param::of_int(projekt_id));
    statement.bind(2, sqlite::Param::of_text(column));
    statement.bind(3, sqlite::Param::of_int(static_cast<std::int64_t>(position)));
    // The header promised this position, so its absence is an error and not an empty record.
    if (!statement.step()) {
        throw RuntimeError("Indeks listy " + column + " projektu " + std::to_string(projekt_id) +
                           " nie ma pozycji " + std::to_string(position));
    }
    return statement.column_bytes(0);
}

} // namespace

// Checks the header against the rows but loads no keys or records. The list keeps the session
// pointer and queries it on each later read, so the session must outlive the list.
std::optional<IndexedParcelList> IndexedParcelList::open(const RecordRef& projekt,
                                                         std::string_view column) {
    const std::optional<IndexHeader> header = index_header(projekt, column);
    if (!header) {
        return std::nullopt;
    }
    IndexedParcelList list;
    list.m_session = header->session;
    list.m_projekt_id = header->projekt_id;
    list.m_column = std::string(column);
    list.m_text_bytes = header->text_bytes;
    list.m_count = header->count;
    list.m_stamp = header->stamp;
    // Positions 0 to count - 1, each once (the lookup by position is
    // unique), asked of the lookup alone.
    auto rows = list.m_session->connection().prepare(
        "SELECT count(*), coalesce(min(\"pozycja\"), 0), coalesce(max(\"pozycja\"), -1) FROM "
        "\"stan_projektu_dzialki\" WHERE \"projekt_id\" = ? AND \"kolumna\" = ?");
    rows.bind(1, sqlite::Param::of_int(list.m_projekt_id));
    rows.bind(2, sqlite::Param::of_text(list.m_column));
    const auto count = static_cast<std::int64_t>(header->count);
    // For 3 records the row must read 3, 0, 2. For an empty list count is 0 and the coalesce
    // defaults give 0 and -1, which passes as well.
    if (!rows.step() || rows.column_int(0) != count || rows.column_int(1) != 0 ||
        rows.column_int(2) != count - 1) {
        // Not the rows the list was written with: the text is read instead.
        return std::nullopt;
    }
    return list;
}

// Fills m_keys from the front as far as `position` and keeps it. Element i of m_keys is always the
// record at position i, with no gaps, so its size is also the next position to read. Asking for
// position 200 first runs three queries, for 64, 64 and 128 keys.
const Value& IndexedParcelList::keys(std::size_t position) const {
    if (position >= m_count) {
        throw IndexError("Indeks listy " + m_column + " projektu " + std::to_string(m_projekt_id) +
                         " nie ma pozycji " + std::to_string(position));
    }
    while (m_keys.size() <= position) {
        const std::size_t batch = detail::next_batch_size(m_keys.size());
        auto rows = m_session->connection().prepare(
            "SELECT \"pozycja\", \"klucze\" FROM \"stan_projektu_dzialki\" WHERE "
            "\"projekt_id\" = ? AND \"kolumna\" = ? AND \"pozycja\" >= ? ORDER BY \"pozycja\" "
            "LIMIT ?");
        rows.bind(1, sqlite::Param::of_int(m_projekt_id));
        rows.bind(2, sqlite::Param::of_text(m_column));
        rows.bind(3, sqlite::Param::of_int(static_cast<std::int64_t>(m_keys.size())));
        rows.bind(4, sqlite::Param::of_int(static_cast<std::int64_t>(batch)));
        const std::size_t before = m_keys.size();
        while (rows.step()) {
            // A gap ends the batch, since appending past it would shift all later keys to wrong
            // positions.
            if (rows.column_int(0) != static_cast<std::int64_t>(m_keys.size())) {
                break;
            }
            m_keys.push_back(json::parse(rows.column_bytes(1)));
        }
        // A round that adds nothing would repeat forever, so it ends in an error. It can happen
        // when the rows change after open has checked them.
        if (m_keys.size() == before) {
            throw RuntimeError("Indeks listy " + m_column + " projektu " +
                               std::to_string(m_projekt_id) + " nie ma pozycji " +
                               std::to_string(before));
        }
    }
    return m_keys[position];
}

// Streams the keys with a single query and neither uses nor fills m_keys. The map given to `visit`
// lives only for that call. The query stays open meanwhile; `visit` may read records, as that uses
// a statement of its own.
void IndexedParcelList::for_each_keys(
    const std::function<void(std::size_t, const Value&)>& visit) const {
    auto rows = m_session->connection().prepare(
        "SELECT \"pozycja\", \"klucze\" FROM \"stan_projektu_dzialki\" WHERE "
        "\"projekt_id\" = ? AND \"kolumna\" = ? ORDER BY \"pozycja\"");
    rows.bind(1, sqlite::Param::of_int(m_projekt_id));
    rows.bind(2, sqlite::Param::of_text(m_column));
    std::size_t position = 0;
    while (position < m_count && rows.step() &&
           rows.column_int(0) == static_cast<std::int64_t>(position)) {
        visit(position, json::parse(rows.column_bytes(1)));
        ++position;
    }
    // Raised after the earlier positions have been visited, so a caller must discard what it
    // gathered so far.
    if (position < m_count) {
        throw RuntimeError("Indeks listy " + m_column + " projektu " +
                           std::to_string(m_projekt_id) + " nie ma pozycji " +
                           std::to_string(position));
    }
}

namespace {

// Only these fields have rows in "stan_projektu_klucze". The header there holds a record count and
// no field names, so a field added to LOOKUP_FIELDS would look kept for lists indexed before, and
// searches by it would find nothing until they are indexed again.
bool lookup_field(std::string_view field) {
    return std::find(std::begin(LOOKUP_FIELDS), std::end(LOOKUP_FIELDS), field) !=
           std::end(LOOKUP_FIELDS);
}

/// Whether the index keeps the trimmed texts of every one of the list's
/// `count` records.
bool texts_kept(sqlite::Connection& connection, std::int64_t projekt_id, const std::string& column,
                std::size_t count) {
    // An index may exist without these tables, and naming an absent table would fail in prepare.
    auto tables = connection.prepare(
        "SELECT count(*) FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" IN "
        "('stan_projektu_klucze', 'stan_projektu_klucze_listy')");
    if (!tables.step() || tables.column_int(0) != 2) {
        return false;
    }
    auto header = connection.prepare(
        "SELECT \"liczba\" FROM \"stan_projektu_klucze_listy\" WHERE \"projekt_id\" = ? AND "
        "\"kolumna\" = ?");
    header.bind(1, sqlite::Param::of_int(projekt_id));
    header.bind(2, sqlite::Param::of_text(column));
    return header.step() && header.column_int(0) == static_cast<std::int64_t>(count);
}

} // namespace

// Finds the records whose field equals one of the given texts, for any of the fields. Nothing
// means the index cannot answer and the caller must walk the keys; an empty vector is an answer,
// that no record matches. Each `texts` pointer must be set.
std::optional<std::vector<std::size_t>>
IndexedParcelList::positions_naming(const std::vector<FieldTexts>& fields) const {
    for (const FieldTexts& field : fields) {
        // One field without kept texts refuses the whole question, as an answer from the others
        // alone could miss records.
        if (!lookup_field(field.field)) {
            return std::nullopt;
        }
    }
    sqlite::Connection& connection = m_session->connection();
    if (!texts_kept(connection, m_projekt_id, m_column, m_count)) {
        return std::nullopt;
    }
    auto rows = connection.prepare(
        "SELECT \"pozycja\" FROM \"stan_projektu_klucze\" WHERE \"projekt_id\" = ? AND "
        "\"kolumna\" = ? AND \"pole\" = ? AND \"tekst\" = ?");
    // A record can match by both number and identifier. The set keeps it once and restores stored
    // order: hits 7, 2, 7 come out as 2, 7.
    std::set<std::size_t> positions;
    for (const FieldTexts& field : fields) {
        for (const std::string& text : *field.texts) {
            rows.reset();
            rows.bind(1, sqlite::Param::of_int(m_projekt_id));
            rows.bind(2, sqlite::Param::of_text(m_column));
            rows.bind(3, sqlite::Param::of_text(std::string(field.field)));
            rows.bind(4, sqlite::Param::of_text(text));
            while (rows.step()) {
                const std::int64_t position = rows.column_int(0);
                // Checked while still signed; a negative value cast to size_t would become a huge
                // position.
                if (position < 0 || position >= static_cast<std::int64_t>(m_count)) {
                    throw RuntimeError("Indeks listy " + m_column + " projektu " +
                                       std::to_string(m_projekt_id) + " nie ma pozycji " +
                                       std::to_string(position));
                }
                positions.insert(static_cast<std::size_t>(position));
            }
        }
    }
    return std::vector<std::size_t>(positions.begin(), positions.end());
}

// Gives the distinct trimmed texts of one field, under the same conditions as positions_naming:
// nothing when they are not kept, an empty set when the list has no records.
std::optional<std::set<std::string>> IndexedParcelList::field_texts(std::string_view field) const {
    sqlite::Connection& connection = m_session->connection();
    if (!lookup_field(field) || !texts_kept(connection, m_projekt_id, m_column, m_count)) {
        return std::nullopt;
    }
    auto rows = connection.prepare(
        "SELECT DISTINCT \"tekst\" FROM \"stan_projektu_klucze\" WHERE \"projekt_id\" = ? AND "
        "\"kolumna\" = ? AND \"pole\" = ?");
    rows.bind(1, sqlite::Param::of_int(m_projekt_id));
    rows.bind(2, sqlite::Param::of_text(m_column));
    rows.bind(3, sqlite::Param::of_text(std::string(field)));
    std::set<std::string> texts;
    while (rows.step()) {
        texts.insert(rows.column_bytes(0));
    }
    return texts;
}

// Null when the record has no "nr". The pointer leads into the keys held by this list and the call
// may read a batch of them.
const Value* IndexedParcelList::number(std::size_t position) const {
    return keys(position).find("nr");
}

// Queried and parsed anew on each call, so a caller that needs the record again should keep the
// result.
Value IndexedParcelList::record(std::size_t position) const {
    return json::parse(record_text(*m_session, m_projekt_id, m_column, position));
}

// The records come from the index when there is one, else from the decoded list, which must then
// be set. The other methods choose in the same way.
std::size_t ParcelRecords::size() const {
    return m_indexed != nullptr ? m_indexed->size() : m_decoded->size();
}

bool ParcelRecords::is_record(std::size_t position) const {
    return m_indexed != nullptr || m_decoded->at(position).is_map();
}

// An element that is no map has no number, just like a record without "nr"; is_record tells the
// two apart.
const Value* ParcelRecords::number(std::size_t position) const {
    if (m_indexed != nullptr) {
        return m_indexed->number(position);
    }
    const Value& element = m_decoded->at(position);
    return element.is_map() ? element.find("nr") : nullptr;
}

Value ParcelRecords::record(std::size_t position) const {
    return m_indexed != nullptr ? m_indexed->record(position) : m_decoded->at(position);
}

// With an index, only the records accepted by `names` are read and returned, in stored order.
// Without one the whole decoded list comes back and `names` is never called, so the caller must
// still make its own selection.
Value ParcelRecords::records_where(
    const std::function<bool(const std::string&, const std::string&)>& names) const {
    if (m_indexed == nullptr) {
        return *m_decoded;
    }
    Value chosen = Value::list();
    // Every record's keys are walked, none of them kept.
    m_indexed->for_each_keys([&](std::size_t position, const Value& keys) {
        // The full identifier is worked out from the key map alone, so every field that
        // parcel_full_id_for_mapping needs must be among IDENTIFYING_KEYS.
        if (names(py::trimmed_text(keys.get_or("nr")), parcel_full_id_for_mapping(keys))) {
            chosen.push_back(m_indexed->record(position));
        }
    });
    return chosen;
}

// `among` narrows the search and `names` decides. A record whose "nr" and "id_full" are both
// outside `among` is never offered to `names`, so `among` must cover every text a wanted record
// can carry there. Without kept texts the walk over all keys answers instead.
Value ParcelRecords::records_where(
    const NamingTexts& among,
    const std::function<bool(const std::string&, const std::string&)>& names) const {
    if (m_indexed != nullptr) {
        if (const std::optional<std::vector<std::size_t>> positions = m_indexed->positions_naming(
                {{"nr", &among.numbers}, {"id_full", &among.full_ids}})) {
            Value chosen = Value::list();
            for (const std::size_t position : *positions) {
                Value record = m_indexed->record(position);
                // The lookup matches one field at a time, so a hit is only a candidate and is
                // tested again with its number and full identifier together.
                if (names(py::trimmed_text(record.get_or("nr")),
                          parcel_full_id_for_mapping(record))) {
                    chosen.push_back(std::move(record));
                }
            }
            return chosen;
        }
    }
    return records_where(names);
}

// Builds the `among` argument for records_where from keys that may be numbers or full identifiers.
// Each key is looked for in both fields. A key with a dot also adds its short form to the numbers,
// for records that carry only that; "12/3" has no dot and is used just as it is.
NamingTexts texts_named_by_keys(const std::set<std::string>& keys) {
    NamingTexts texts{keys, keys};
    for (const std::string& key : keys) {
        if (key.find('.') != std::string::npos) {
            texts.numbers.insert(parcel_short_identifier(Value(key)));
        }
    }
    return texts;
}

// Passes the column's text to `sink` without loading it on the row where that is possible. It
// needs no index, only a stored row whose column is still unloaded.
void stream_column_text(const RecordRef& projekt, std::string_view column,
                        const std::function<void(std::string_view)>& sink) {
    const db::Row* row = projekt.row();
    db::DbSession* session = row != nullptr ? db::object_session(*row) : nullptr;
    if (session != nullptr && row->deferred(column) && row->id() &&
        row->table().find(column) != nullptr) {
        sqlite::Connection& connection = session->connection();
        // The type is asked first because only a stored text can be passed on piece by piece; any
        // other non-null type goes through the ordinary conversion at the end.
        auto kind = connection.prepare("SELECT typeof(" + sql_name(column) + ") FROM " +
                                       sql_name(row->table().table) + " WHERE \"id\" = ?");
        kind.bind(1, sqlite::Param::of_int(*row->id()));
        if (!kind.step()) {
            return;
        }
        const std::string type = kind.column_bytes(0);
        // For a null column, as for a row that is gone, `sink` is not called at all, so it must
        // not count on a first call.
        if (type == "null") {
            return;
        }
        if (type == "text") {
            // 1,048,576 bytes. The size is counted in bytes, so a piece may end inside a
            // multi-byte character and `sink` should not decode pieces separately.
            constexpr std::size_t piece = 1 << 20;
            connection.read_blob_pieces(row->table().table, std::string(column), *row->id(), piece,
                                        sink);
            return;
        }
    }
    // Here the value is read whole and `sink` is called exactly once, with an empty text if there
    // is no value.
    sink(py::text_or_empty(projekt.get_or(column)));
}

// The header's length answers without loading the text. A stored "[]" counts as present either
// way: its length is 2, and as a text it is not empty.
bool cached_list_present(const RecordRef& projekt, std::string_view column) {
    if (const std::optional<IndexHeader> header = index_header(projekt, column)) {
        return header->text_bytes != 0;
    }
    return py::truthy(projekt.get_or(column));
}

// With an index this is a JSON text holding the first record only, enough to see what the records
// look like but not how many there are. Without one it is the whole column value, so callers must
// accept both.
std::optional<Value> cached_list_head(const RecordRef& projekt, std::string_view column) {
    const std::optional<IndexHeader> header = index_header(projekt, column);
    if (!header) {
        return projekt.get(column);
    }
    if (header->text_bytes == 0) {
        return Value("");
    }
    // Must precede the read of position 0, which throws for a list without records.
    if (header->count == 0) {
        return Value("[]");
    }
    return Value("[" + record_text(*header->session, header->projekt_id, std::string(column), 0) +
                 "]");
}

} // namespace detail

} // namespace kal::dossier_core
