// The index of a project's new-state contours: its tables and triggers, its
// writing at the project's making and its reading by envelope.

#include "dossier_core/sources/contour_index.hpp"

#include <cmath>
#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "common/sqlite/sqlite.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/landuse/detail/internal.hpp"
#include "dossier_core/sources/gml_sources.hpp"

namespace kal::dossier_core {

namespace {

/// The kinds of contours as the index names them, with the extract's key.
constexpr std::string_view LAND_USE = "uzytki";
// Both words are stored in "rodzaj" and searched for again on reading; if one changed, rows
// already written would no longer be found.
constexpr std::string_view SOIL_CLASS = "klasy";

/// The columns whose writing drops the index: the base contours, the
/// new-state file's path and its list (whose stamp the index names).
constexpr std::string_view SOURCE_COLUMNS[] = {"gml_kontury_uzytkow_json",
                                               "gml_kontury_klasyfikacyjne_json",
                                               "gml_stan_nowy_path", "gml_stan_nowy_data"};

// Can run before every write, since each statement has IF NOT EXISTS. A table already there keeps
// its columns whatever they are, which is why the reader asks for the columns it needs before it
// uses the tables.
void make_contour_tables(sqlite::Connection& connection) {
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_kontury_zrodlo\" ("
                    "\"projekt_id\" INTEGER PRIMARY KEY, \"sciezka\" TEXT NOT NULL, "
                    "\"odcisk\" TEXT NOT NULL, \"liczba_uzytkow\" INTEGER NOT NULL, "
                    "\"liczba_klas\" INTEGER NOT NULL)");
    // The envelope goes before the record's text: a search never walks it.
    connection.exec("CREATE TABLE IF NOT EXISTS \"stan_projektu_kontury\" ("
                    "\"projekt_id\" INTEGER NOT NULL, \"rodzaj\" TEXT NOT NULL, "
                    "\"pozycja\" INTEGER NOT NULL, \"minx\" REAL, \"miny\" REAL, "
                    "\"maxx\" REAL, \"maxy\" REAL, \"rekord\" TEXT NOT NULL)");
    // One row per project, kind and place: inserting a place twice fails, so a project's old rows
    // must be deleted before its contours are written again.
    connection.exec("CREATE UNIQUE INDEX IF NOT EXISTS \"stan_projektu_kontury_pozycja\" ON "
                    "\"stan_projektu_kontury\" (\"projekt_id\", \"rodzaj\", \"pozycja\")");
    // The columns compared for equality come first and "minx" follows as a range, so SQLite can
    // narrow a search to one project and kind, then test the rest of the envelope from the index
    // entry before it fetches the row.
    connection.exec("CREATE INDEX IF NOT EXISTS \"stan_projektu_kontury_obwiednia\" ON "
                    "\"stan_projektu_kontury\" (\"projekt_id\", \"rodzaj\", \"minx\", \"maxx\", "
                    "\"miny\", \"maxy\")");
    detail::make_index_drop_triggers(connection, "stan_projektu_kontury",
                                     {std::begin(SOURCE_COLUMNS), std::end(SOURCE_COLUMNS)});
}

// An extract that is not a map, a missing key and a value that is not a list all give an empty
// list, so the callers can merge the result without testing it.
Value list_or_empty(const Value& extract, const char* key) {
    const Value* items = extract.is_map() ? extract.find(key) : nullptr;
    return items != nullptr && py::truthy(*items) && items->is_list() ? *items : Value::list();
}

// A comparison with NULL is never true in SQL, so a contour with a NaN bound keeps its row, its
// place and its part in the count, but no envelope search returns it.
sqlite::Param real_or_null(double value) {
    return std::isnan(value) ? sqlite::Param::null() : sqlite::Param::of_real(value);
}

/// Writes the rows of one kind: each contour that gives a polygon, by its
/// place among those; the number written.
std::size_t write_kind(sqlite::Connection& connection, std::int64_t projekt_id,
                       std::string_view kind, const Value& merged) {
    auto insert = connection.prepare(
        "INSERT INTO \"stan_projektu_kontury\" (\"projekt_id\", \"rodzaj\", \"pozycja\", "
        "\"minx\", \"miny\", \"maxx\", \"maxy\", \"rekord\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    // Places run over the pairs that come back, not over the merged list: if the second of three
    // contours gives no polygon, the other two get 0 and 1. After the loop the value is one past
    // the last place, hence the count.
    std::int64_t position = 0;
    for (const detail::ContourPair& pair : detail::contour_polygons(merged)) {
        const geom::Bounds box = pair.polygon.bounds();
        // SQLite refuses to bind to a statement that has been stepped and not reset.
        insert.reset();
        insert.bind(1, sqlite::Param::of_int(projekt_id));
        insert.bind(2, sqlite::Param::of_text(std::string(kind)));
        insert.bind(3, sqlite::Param::of_int(position++));
        insert.bind(4, real_or_null(box.minx));
        insert.bind(5, real_or_null(box.miny));
        insert.bind(6, real_or_null(box.maxx));
        insert.bind(7, real_or_null(box.maxy));
        insert.bind(8, sqlite::Param::of_text(detail::one_line_json(pair.record)));
        insert.step();
    }
    return static_cast<std::size_t>(position);
}

} // namespace

// Builds the project's index anew. The old rows go first, so the early return leaves no index
// instead of an outdated one. The header goes last because the reader takes a project without a
// header as not indexed, so rows from a write that stopped halfway are not used.
void zapisz_indeks_konturow(sqlite::Connection& connection, std::int64_t projekt_id,
                            const Value& kontury_uzytkow, const Value& kontury_klasyfikacyjne,
                            const Value& stan_nowy) {
    make_contour_tables(connection);
    detail::drop_index_rows(connection, "stan_projektu_kontury", projekt_id);
    // Stamp and path are read back from the database, so the project row and the index of its
    // new-state list must be written before this call. Writing one of the source columns
    // afterwards fires the triggers and drops what is written here.
    const std::string stamp = detail::new_state_stamp(connection, projekt_id);
    const std::string path = detail::new_state_path(connection, projekt_id);
    const Value diff_uzytki = list_or_empty(stan_nowy, "kontury_uzytkow");
    // The reader refuses an empty digest or path, so an index without them could not be opened.
    if (stamp.empty() || path.empty() || diff_uzytki.empty()) {
        // A file without land-use contours is told of at every reading: the
        // reading goes to the file.
        return;
    }
    const std::size_t uzytki =
        write_kind(connection, projekt_id, LAND_USE,
                   detail::merge_contours_for_state_new(kontury_uzytkow, diff_uzytki));
    // Missing soil classes do not stop the index: an empty list goes through the merge like a
    // filled one.
    const std::size_t klasy =
        write_kind(connection, projekt_id, SOIL_CLASS,
                   detail::merge_contours_for_state_new(
                       kontury_klasyfikacyjne, list_or_empty(stan_nowy, "kontury_klasyfikacyjne")));
    detail::write_index_header(connection, "stan_projektu_kontury", projekt_id, path, stamp,
                               {{"liczba_uzytkow", uzytki}, {"liczba_klas", klasy}});
}

namespace detail {

// Table and column names are spliced into the SQL because identifiers cannot be bound as
// parameters, so callers must pass fixed names. An UPDATE OF trigger fires when a listed column is
// named in the SET clause, even if its value stays the same.
void make_index_drop_triggers(sqlite::Connection& connection, std::string_view name,
                              const std::vector<std::string_view>& columns) {
    const std::string table(name);
    std::string listed;
    for (const std::string_view column : columns) {
        // The columns a and b give "a", "b": the first name gets only its opening quote, each
        // later one a comma before it.
        listed += (listed.empty() ? "\"" : ", \"") + std::string(column) + "\"";
    }
    // An insert trigger knows only the NEW row and a delete trigger only the OLD one, so the
    // caller names the row. Each statement in a trigger body must end with a semicolon, the last
    // one before END too.
    const auto drop_of = [&table](const char* row) {
        return "DELETE FROM \"" + table + "_zrodlo\" WHERE \"projekt_id\" = " + row +
               "; DELETE FROM \"" + table + "\" WHERE \"projekt_id\" = " + row + "; ";
    };
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"" + table + "_zapis\" AFTER UPDATE OF " +
                    listed + " ON \"projekty\" BEGIN " + drop_of("OLD.\"id\"") + "END");
    // Clears whatever is still stored under the id the new row receives. An index must therefore
    // be written after its project row is inserted, not before.
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"" + table +
                    "_nowy_projekt\" AFTER INSERT ON \"projekty\" BEGIN " + drop_of("NEW.\"id\"") +
                    "END");
    connection.exec("CREATE TRIGGER IF NOT EXISTS \"" + table +
                    "_usuniety_projekt\" AFTER DELETE ON \"projekty\" BEGIN " +
                    drop_of("OLD.\"id\"") + "END");
}

// Both tables must exist by now, since SQLite cannot prepare a DELETE on a missing table.
void drop_index_rows(sqlite::Connection& connection, std::string_view name,
                     std::int64_t projekt_id) {
    for (const std::string& table : {std::string(name) + "_zrodlo", std::string(name)}) {
        auto drop = connection.prepare("DELETE FROM \"" + table + "\" WHERE \"projekt_id\" = ?");
        drop.bind(1, sqlite::Param::of_int(projekt_id));
        drop.step();
    }
}

// A plain INSERT: the contour header has "projekt_id" as its primary key, so a header still in
// place makes it fail and drop_index_rows has to run first. Two counts give five columns and five
// placeholders.
void write_index_header(sqlite::Connection& connection, std::string_view name,
                        std::int64_t projekt_id, const std::string& path, const std::string& stamp,
                        std::initializer_list<std::pair<std::string_view, std::size_t>> counts) {
    std::string columns = "\"projekt_id\", \"sciezka\", \"odcisk\"";
    std::string values = "?, ?, ?";
    for (const auto& count : counts) {
        columns += ", \"" + std::string(count.first) + "\"";
        values += ", ?";
    }
    auto header = connection.prepare("INSERT INTO \"" + std::string(name) + "_zrodlo\" (" +
                                     columns + ") VALUES (" + values + ")");
    header.bind(1, sqlite::Param::of_int(projekt_id));
    header.bind(2, sqlite::Param::of_text(path));
    header.bind(3, sqlite::Param::of_text(stamp));
    // Parameters 1 to 3 are taken; the counts follow from 4 in the order in which their columns
    // were listed above.
    int column = 4;
    for (const auto& count : counts) {
        header.bind(column++, sqlite::Param::of_int(static_cast<std::int64_t>(count.second)));
    }
    header.step();
}

std::string one_line_json(const Value& value) {
    json::DumpOptions options;
    options.ensure_ascii = false;
    return json::dumps(value, options);
}

std::string list_stamp(sqlite::Connection& connection, std::int64_t projekt_id,
                       std::string_view column) {
    // The table is looked up first because preparing a SELECT on a missing one fails. A database
    // without it thus gives "", just like a list that has no stamp.
    auto exists = connection.prepare("SELECT count(*) FROM \"sqlite_master\" WHERE \"type\" = "
                                     "'table' AND \"name\" = 'stan_projektu_listy'");
    if (!exists.step() || exists.column_int(0) == 0) {
        return std::string();
    }
    auto stamp = connection.prepare("SELECT \"odcisk\" FROM \"stan_projektu_listy\" WHERE "
                                    "\"projekt_id\" = ? AND \"kolumna\" = ?");
    stamp.bind(1, sqlite::Param::of_int(projekt_id));
    stamp.bind(2, sqlite::Param::of_text(std::string(column)));
    return stamp.step() ? stamp.column_bytes(0) : std::string();
}

std::string new_state_stamp(sqlite::Connection& connection, std::int64_t projekt_id) {
    return list_stamp(connection, projekt_id, "gml_stan_nowy_data");
}

std::string source_path(sqlite::Connection& connection, std::int64_t projekt_id,
                        std::string_view path_column) {
    const std::string column(path_column);
    // The typeof test leaves out NULL, numbers and blobs, so a column without text gives no row
    // and the result is "".
    auto path = connection.prepare("SELECT \"" + column +
                                   "\" FROM \"projekty\" WHERE \"id\" = ? AND "
                                   "typeof(\"" +
                                   column + "\") = 'text'");
    path.bind(1, sqlite::Param::of_int(projekt_id));
    return path.step() ? py::trimmed_text(Value(path.column_bytes(0))) : std::string();
}

std::string new_state_path(sqlite::Connection& connection, std::int64_t projekt_id) {
    return source_path(connection, projekt_id, "gml_stan_nowy_path");
}

namespace {

/// Whether the database holds both tables with the columns read here.
bool contour_index_of_this_shape(sqlite::Connection& connection) {
    // Asked before the tables are read, since a SELECT naming a missing table or column fails in
    // SQLite. Here that case becomes "no index" instead of an error.
    return table_has_columns(connection, "stan_projektu_kontury_zrodlo",
                             {"projekt_id", "sciezka", "odcisk", "liczba_uzytkow"}) &&
           table_has_columns(
               connection, "stan_projektu_kontury",
               {"projekt_id", "rodzaj", "pozycja", "minx", "miny", "maxx", "maxy", "rekord"});
}

} // namespace

std::optional<IndexedContours> IndexedContours::open(sqlite::Connection& connection,
                                                     std::int64_t projekt_id,
                                                     const std::string& checked_sha256,
                                                     const std::string& source_path) {
    if (checked_sha256.empty() || source_path.empty() || !contour_index_of_this_shape(connection)) {
        return std::nullopt;
    }
    auto header = connection.prepare("SELECT \"sciezka\", \"odcisk\", \"liczba_uzytkow\" FROM "
                                     "\"stan_projektu_kontury_zrodlo\" WHERE \"projekt_id\" = ?");
    header.bind(1, sqlite::Param::of_int(projekt_id));
    // The step comes first because the columns can be read only once there is a row. Paths are
    // compared as plain text: "/a/b.gml" and "/a/./b.gml" do not match, and the index is then not
    // used.
    if (!header.step() || header.column_bytes(0) != source_path ||
        header.column_bytes(1) != checked_sha256) {
        return std::nullopt;
    }
    IndexedContours contours;
    contours.m_connection = &connection;
    contours.m_projekt_id = projekt_id;
    contours.m_land_use_count = static_cast<std::size_t>(header.column_int(2));
    return contours;
}

// The header is not looked at again here, so the project's source columns must not be written
// between open and this call: the triggers would remove the rows being searched.
std::pair<Value, Value> IndexedContours::meeting(const std::vector<geom::Bounds>& envelopes) const {
    const auto of_kind = [this, &envelopes](std::string_view kind) {
        // Two boxes meet when, on both axes, each starts no later than the other ends; touching
        // edges count. A contour from 0 to 10 meets a box from 10 to 20, as 0 <= 20 and 10 >= 10,
        // but not one from 11 to 20, as 10 >= 11 fails.
        auto search = m_connection->prepare(
            "SELECT \"pozycja\", \"rekord\" FROM \"stan_projektu_kontury\" WHERE "
            "\"projekt_id\" = ? AND \"rodzaj\" = ? AND \"minx\" <= ? AND \"maxx\" >= ? AND "
            "\"miny\" <= ? AND \"maxy\" >= ?");
        // Each contour once, in its place.
        std::map<std::int64_t, std::string> found;
        for (const geom::Bounds& box : envelopes) {
            if (std::isnan(box.minx) || std::isnan(box.miny) || std::isnan(box.maxx) ||
                std::isnan(box.maxy)) {
                continue;
            }
            search.reset();
            search.bind(1, sqlite::Param::of_int(m_projekt_id));
            search.bind(2, sqlite::Param::of_text(std::string(kind)));
            // The bounds are bound crosswise: the contour's "minx" is held against the box's maxx,
            // its "maxx" against the box's minx, and likewise for y.
            search.bind(3, sqlite::Param::of_real(box.maxx));
            search.bind(4, sqlite::Param::of_real(box.minx));
            search.bind(5, sqlite::Param::of_real(box.maxy));
            search.bind(6, sqlite::Param::of_real(box.miny));
            while (search.step()) {
                const std::int64_t position = search.column_int(0);
                // A contour under two envelopes comes back from both searches; its text is fetched
                // only the first time.
                if (found.count(position) == 0) {
                    found.emplace(position, search.column_bytes(1));
                }
            }
        }
        Value records = Value::list();
        // The map runs by ascending place, which restores the merged order whatever order the rows
        // came in, and each contour's text is decoded once.
        for (const auto& [position, text] : found) {
            records.push_back(json::parse(text));
        }
        return records;
    };
    return {of_kind(LAND_USE), of_kind(SOIL_CLASS)};
}

} // namespace detail

} // namespace kal::dossier_core
