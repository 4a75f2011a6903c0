// kalviron project list DB.sqlite [--json] and kalviron project show DB.sqlite
// [--id N] [--json]: what the application's windows let the user pick, shown
// on the command line: the projects of a database (id and name), and one
// project's fields, its parcels (row id, number, full identifier, subject or
// not, register area, number of boundary points), its buildings (row id,
// identifier, the row ids of their parcels), the buildings its new state
// ends (their position in the new-state list, identifier and local id: what
// a building list's spec names a removed building by) and its parcel mapping.
//
// Both only read.  The file is opened with SQLITE_OPEN_READONLY: with its
// write-ahead log beside it as it is, and without one as an unchanging file,
// so that nothing is made in the file or beside it (no -wal, no -shm).

#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "dossier_core/buildings/buildings.hpp"
#include "host/database/database.hpp"
#include "tools/project_args.hpp"
#include "tools/project_show.hpp"

namespace kal::tools {

namespace {

namespace db = kal::host::database;
namespace stdfs = std::filesystem;

struct ShowArgs {
    std::string database;
    std::optional<std::int64_t> id;
    bool json = false;
};

OptionRow json_row() {
    return {.name = "--json",
            .kind = OptionKind::flag,
            .description = "list i show: wynik jako jeden dokument JSON"};
}

/// The database file, then list's --json; show adds the project's --id
/// (parsed as the host parses a whole number, signs and blanks allowed).
OptionTable read_only_options(bool show) {
    OptionTable table{.before = show ? "show DB.sqlite" : "list DB.sqlite",
                      .positional = true,
                      .positional_limit = 1,
                      .single_dash_options = true};
    if (show) {
        table.rows.push_back({.name = "--id",
                              .placeholder = "N",
                              .description = "show: id projektu (domyślnie pierwszy projekt bazy)",
                              .may_be_empty = true,
                              .missing = "po --id podaj id projektu",
                              .check = [](const std::string& value) -> std::optional<std::string> {
                                  try {
                                      py::py_int(value);
                                  } catch (const kal::Error&) {
                                      return "--id musi być liczbą całkowitą, a jest: " + value;
                                  }
                                  return std::nullopt;
                              }});
    }
    table.rows.push_back(json_row());
    return table;
}

/// The arguments of list (no --id) or show, or the message of a usage error.
std::optional<std::string> parse_show_args(const std::vector<std::string>& args, bool with_id,
                                           ShowArgs& out) {
    const OptionTable& table = with_id ? project_show_options() : project_list_options();
    OptionValues values(table);
    if (std::optional<std::string> problem = read_options(table, args, values)) {
        return problem;
    }
    out.json = values.given("--json");
    out.id = python_project_id(values);
    if (values.positional().empty()) {
        return "podaj plik bazy projektu DB.sqlite";
    }
    out.database = values.positional().front();
    return std::nullopt;
}

/// The file opened only for reading, nothing made beside it.  With a log or
/// a journal beside the file, the library reads them as they are; without
/// them the file alone holds every committed row and is read as unchanging,
/// so that the library makes no -shm file beside it.
sqlite::Connection open_read_only(const std::string& path) {
    std::error_code error;
    if (!stdfs::is_regular_file(path, error)) {
        throw ValueError("nie ma pliku bazy projektu " + path);
    }
    const bool beside =
        stdfs::exists(path + "-wal", error) || stdfs::exists(path + "-journal", error);
    sqlite::Connection connection(path,
                                  beside ? sqlite::Access::ReadOnly : sqlite::Access::Immutable);
    std::vector<std::string> tables;
    try {
        auto statement =
            connection.prepare("SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'table'");
        while (statement.step()) {
            tables.push_back(statement.column_bytes(0));
        }
    } catch (const kal::Error& failure) {
        throw ValueError("plik " + path +
                         " nie jest bazą projektu: nie można odczytać jego tabel (" +
                         failure.what() + ")");
    }
    for (const db::TableInfo* table :
         {&db::Projekt::info(), &db::Dzialka::info(), &db::Budynek::info()}) {
        bool found = false;
        for (const std::string& name : tables) {
            found = found || name == table->table;
        }
        if (!found) {
            throw ValueError("plik " + path + " nie jest bazą projektu: brak tabeli " +
                             table->table);
        }
    }
    return connection;
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

/// The value of one column of the current row.
Value column_value(const sqlite::Statement& statement, int column) {
    switch (statement.column_type(column)) {
    case sqlite::ColumnType::Null:
        return Value();
    case sqlite::ColumnType::Integer:
        return Value(statement.column_int(column));
    case sqlite::ColumnType::Real:
        return Value(statement.column_real(column));
    case sqlite::ColumnType::Text:
    case sqlite::ColumnType::Blob:
        break;
    }
    return Value(statement.column_bytes(column));
}

/// The rows of `sql` (one parameter: the project's id) as maps by column name.
std::vector<Value> rows_of(sqlite::Connection& connection, const std::string& sql,
                           const std::vector<std::string>& names, std::int64_t projekt_id) {
    auto statement = connection.prepare(sql);
    statement.bind(1, sqlite::Param::of_int(projekt_id));
    std::vector<Value> rows;
    while (statement.step()) {
        Value row = Value::map();
        for (std::size_t c = 0; c < names.size(); ++c) {
            row.set(names[c], column_value(statement, static_cast<int>(c)));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

/// A JSON text of a column, parsed; null when empty or unreadable.
Value parsed_json(const Value& text) {
    if (!text.is_str() || py::trimmed_text(text).empty()) {
        return Value();
    }
    try {
        return json::parse(text.as_str());
    } catch (const kal::Error&) {
        return Value();
    }
}

/// The projects of the file: id and name, in id order.
Value project_list(sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT \"id\", \"nazwa_pracy\", \"numer_zgloszenia\" FROM \"projekty\" ORDER BY \"id\"");
    Value projects = Value::list();
    while (statement.step()) {
        projects.push_back(Value::map({{"id", column_value(statement, 0)},
                                       {"nazwa_pracy", column_value(statement, 1)},
                                       {"numer_zgloszenia", column_value(statement, 2)}}));
    }
    return projects;
}

/// The project `id`, else the first one; nothing when there is none.
std::optional<std::int64_t> chosen_project(sqlite::Connection& connection,
                                           const std::optional<std::int64_t>& id) {
    auto statement =
        connection.prepare(id ? "SELECT \"id\" FROM \"projekty\" WHERE \"id\" = ?"
                              : "SELECT \"id\" FROM \"projekty\" ORDER BY \"id\" LIMIT 1");
    if (id) {
        statement.bind(1, sqlite::Param::of_int(*id));
    }
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.column_int(0);
}

/// The points of a stored boundary ring: the last one left out when it
/// repeats the first (a closed ring), every point otherwise.
std::int64_t ring_point_count(const Value& points) {
    if (!points.is_sequence()) {
        return 0;
    }
    std::size_t count = points.size();
    if (count > 1 && points[0] == points[count - 1]) {
        --count;
    }
    return static_cast<std::int64_t>(count);
}

/// The fields, parcels, buildings and parcel mapping of one project.  The
/// stored register data (the heavy columns) are left to gml-source.
Value project_view(sqlite::Connection& connection, std::int64_t projekt_id) {
    std::vector<std::string> fields;
    std::string select;
    for (const db::Column& column : db::Projekt::info().columns) {
        if (!column.heavy) {
            fields.push_back(column.name);
            select += (select.empty() ? "" : ", ") + quoted(column.name);
        }
    }
    const auto projekt = rows_of(
        connection, "SELECT " + select + " FROM \"projekty\" WHERE \"id\" = ?", fields, projekt_id);

    Value parcels = Value::list();
    for (const Value& row : rows_of(
             connection,
             "SELECT \"id\", \"numer_dzialki\", \"identyfikator_pelny\", \"czy_przedmiotowa\", "
             "\"powierzchnia\", "
             "\"punkty_graniczne_json\" FROM \"dzialki\" WHERE \"projekt_id\" = ? ORDER BY \"id\"",
             {"id", "numer_dzialki", "identyfikator_pelny", "czy_przedmiotowa", "powierzchnia",
              "punkty"},
             projekt_id)) {
        const Value points = parsed_json(row["punkty"]);
        parcels.push_back(Value::map({
            {"id", row["id"]},
            {"numer_dzialki", row["numer_dzialki"]},
            {"identyfikator_pelny", row["identyfikator_pelny"]},
            {"czy_przedmiotowa",
             Value(row["czy_przedmiotowa"].is_int() && row["czy_przedmiotowa"].as_int() != 0)},
            {"powierzchnia", row["powierzchnia"]},
            {"liczba_punktow_granicznych", Value(ring_point_count(points))},
        }));
    }

    Value buildings = Value::list();
    for (const Value& row :
         rows_of(connection,
                 "SELECT \"id\", \"identyfikator_budynku\", \"dzialki_ids_json\", \"dzialka_id\" "
                 "FROM \"budynki\" WHERE \"projekt_id\" = ? ORDER BY \"id\"",
                 {"id", "identyfikator_budynku", "dzialki_ids", "dzialka_id"}, projekt_id)) {
        Value ids = parsed_json(row["dzialki_ids"]);
        if (!ids.is_sequence() || ids.size() == 0) {
            ids = row["dzialka_id"].is_none() ? Value::list() : Value::list({row["dzialka_id"]});
        }
        buildings.push_back(Value::map({{"id", row["id"]},
                                        {"identyfikator_budynku", row["identyfikator_budynku"]},
                                        {"dzialki_ids", ids}}));
    }

    Value ended = Value::list();
    for (const Value& row : rows_of(connection,
                                    "SELECT \"gml_stan_nowy_buildings\" FROM \"projekty\" WHERE "
                                    "\"id\" = ?",
                                    {"budynki"}, projekt_id)) {
        for (const dossier_core::detail::EndedBuilding& building :
             dossier_core::detail::ended_buildings(parsed_json(row["budynki"]))) {
            ended.push_back(Value::map({{"idx", Value(building.idx)},
                                        {"identyfikator", Value(building.identifier)},
                                        {"lokalny_id", Value(building.local_id)}}));
        }
    }

    Value fields_map = projekt.empty() ? Value::map() : projekt.front();
    const Value mapping = parsed_json(fields_map["mapowanie_dzialek_json"]);
    return Value::map({{"projekt", fields_map},
                       {"dzialki", parcels},
                       {"budynki", buildings},
                       {"budynki_usuniete", ended},
                       {"mapowanie_dzialek", mapping}});
}

std::string text_of(const Value& value) {
    return value.is_none() ? std::string("-") : py::py_str(value);
}

void print_view(const Value& view, const std::string& database) {
    std::cout << "Projekt " << text_of(view["projekt"]["id"]) << "\n";
    for (const auto& [name, value] : view["projekt"].as_map()) {
        if (name != "id" && name != "mapowanie_dzialek_json" && !value.is_none() &&
            py::py_str(value) != "") {
            std::cout << "  " << name << ": " << py::py_str(value) << "\n";
        }
    }
    std::cout << "Działki (" << view["dzialki"].size()
              << "): id, numer, identyfikator pełny, przedmiotowa, "
              << "powierzchnia ewidencyjna, punkty graniczne\n";
    for (const Value& parcel : view["dzialki"].elements()) {
        std::cout << "  " << text_of(parcel["id"]) << "  " << text_of(parcel["numer_dzialki"])
                  << "  " << text_of(parcel["identyfikator_pelny"]) << "  "
                  << (parcel["czy_przedmiotowa"].as_bool() ? "przedmiotowa" : "-") << "  "
                  << text_of(parcel["powierzchnia"]) << "  "
                  << text_of(parcel["liczba_punktow_granicznych"]) << "\n";
    }
    std::cout << "Budynki (" << view["budynki"].size() << "): id, identyfikator, id działek\n";
    for (const Value& building : view["budynki"].elements()) {
        std::string ids;
        for (const Value& id : building["dzialki_ids"].elements()) {
            ids += (ids.empty() ? "" : ",") + py::py_str(id);
        }
        std::cout << "  " << text_of(building["id"]) << "  "
                  << text_of(building["identyfikator_budynku"]) << "  " << (ids.empty() ? "-" : ids)
                  << "\n";
    }
    std::cout << "Budynki usunięte w stanie nowym (" << view["budynki_usuniete"].size()
              << "): idx, identyfikator, lokalnyId\n";
    for (const Value& building : view["budynki_usuniete"].elements()) {
        const auto shown = [](const Value& value) {
            return value.is_str() && !value.as_str().empty() ? value.as_str() : std::string("-");
        };
        std::cout << "  " << text_of(building["idx"]) << "  " << shown(building["identyfikator"])
                  << "  " << shown(building["lokalny_id"]) << "\n";
    }
    const Value& mapping = view["mapowanie_dzialek"];
    if (mapping.is_map() && mapping.size() > 0) {
        std::cout << "Mapowanie działek (stara -> nowe):\n";
        for (const auto& [old_number, new_numbers] : mapping.as_map()) {
            std::string numbers;
            if (new_numbers.is_sequence()) {
                for (const Value& number : new_numbers.elements()) {
                    numbers += (numbers.empty() ? "" : ", ") + py::py_str(number);
                }
            } else {
                numbers = py::py_str(new_numbers);
            }
            std::cout << "  " << old_number << " -> " << numbers << "\n";
        }
    } else {
        std::cout << "Mapowanie działek: brak\n";
    }
    std::cout << "Dokumenty: kalviron catalogue --project " << database
              << "; źródła GML: kalviron gml-source --project " << database << "\n";
}

json::DumpOptions json_options() {
    json::DumpOptions options;
    options.ensure_ascii = false;
    options.indent = 2;
    return options;
}

int run_read_only(const char* name, const std::vector<std::string>& args, bool show) {
    ShowArgs parsed;
    if (const auto problem = parse_show_args(args, show, parsed)) {
        std::cerr << name << ": " << *problem << "\n";
        return 2;
    }
    try {
        sqlite::Connection connection = open_read_only(parsed.database);
        if (!show) {
            const Value projects = project_list(connection);
            if (parsed.json) {
                std::cout << json::dumps(projects, json_options()) << "\n";
            } else {
                for (const Value& project : projects.elements()) {
                    std::cout << text_of(project["id"]) << "  " << text_of(project["nazwa_pracy"])
                              << "  " << text_of(project["numer_zgloszenia"]) << "\n";
                }
            }
            return 0;
        }
        const std::optional<std::int64_t> projekt_id = chosen_project(connection, parsed.id);
        if (!projekt_id) {
            std::cerr << name << ": w bazie " << parsed.database << " nie ma projektu"
                      << (parsed.id ? " o id " + std::to_string(*parsed.id) : std::string())
                      << "\n";
            return 1;
        }
        const Value view = project_view(connection, *projekt_id);
        if (parsed.json) {
            std::cout << json::dumps(view, json_options()) << "\n";
        } else {
            print_view(view, parsed.database);
        }
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << name << ": " << failure.what() << "\n";
        return 1;
    }
}

} // namespace

const OptionTable& project_list_options() {
    static const OptionTable table = read_only_options(false);
    return table;
}

const OptionTable& project_show_options() {
    static const OptionTable table = read_only_options(true);
    return table;
}

int run_project_list(const std::vector<std::string>& args) {
    return run_read_only("kalviron project list", args, false);
}

int run_project_show(const std::vector<std::string>& args) {
    return run_read_only("kalviron project show", args, true);
}

} // namespace kal::tools
