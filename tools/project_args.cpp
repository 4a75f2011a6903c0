// What the commands over a project database share in reading their arguments.

#include "tools/project_args.hpp"

#include <filesystem>
#include <iostream>
#include <iterator>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"

namespace kal::tools {

namespace db = host::database;

OptionRow project_row() {
    // Required makes the option table demand the option; read_point_mapping_selection() still
    // tests for an empty text after the table has been read.
    return {.name = "--project", .placeholder = "DB.sqlite", .required = true};
}

OptionRow project_id_row() {
    // The whole_number kind is what lets read_point_mapping_selection() fetch this value with
    // number(); the row of the other overload carries text and is read through
    // python_project_id().
    return {.name = "--id", .placeholder = "N", .kind = OptionKind::whole_number};
}

// The row keeps the value as text and leaves the judgement to `accepted`. The check captures the
// function pointer by value, so the row may outlive this call.
OptionRow project_id_row(bool (*accepted)(const std::string& value)) {
    return with_missing_po(
        {.name = "--id",
         .placeholder = "N",
         .check = [accepted](const std::string& value) -> std::optional<std::string> {
             if (accepted(value)) {
                 return std::nullopt;
             }
             return "--id musi być liczbą całkowitą, a jest: " + value;
         }});
}

// Runs the same py_int() as python_project_id(), so a value accepted here cannot fail there. Only
// kal::Error means a refusal; any other exception passes through to the caller.
bool python_whole_number(const std::string& value) {
    try {
        static_cast<void>(py::py_int(value));
        return true;
    } catch (const kal::Error&) {
        return false;
    }
}

// An absent --id gives nothing and is never parsed. A given one is converted without a guard, so
// the row's check has to run first.
std::optional<std::int64_t> python_project_id(const OptionValues& values) {
    const std::optional<std::string> id = values.given_text("--id");
    return id ? std::optional<std::int64_t>(py::py_int(*id)) : std::nullopt;
}

// The option names here are the ones read_point_mapping_selection() looks up, so a rename has to
// be made in both. The shared rows come first, in a fixed order, whatever the command adds.
std::vector<OptionRow> point_mapping_rows(std::vector<OptionRow> more, OptionRow parcels) {
    std::vector<OptionRow> rows = {project_row(),
                                   project_id_row(),
                                   std::move(parcels),
                                   {.name = "--source",
                                    .kind = OptionKind::choice,
                                    .choices = {"gml", "txt"},
                                    .default_value = "gml"},
                                   {.name = "--division", .kind = OptionKind::flag},
                                   {.name = "--pairs", .placeholder = "EVENTS.json"}};
    // `more` was taken by value, so its rows can be moved out instead of copied.
    rows.insert(rows.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
    return rows;
}

std::optional<std::string> read_point_mapping_selection(const OptionTable& table,
                                                        const std::vector<std::string>& args,
                                                        OptionValues& values,
                                                        PointMappingSelection& out) {
    // On a reading problem `out` stays untouched; the two tests for empty text further down return
    // after it has been filled.
    if (std::optional<std::string> problem = read_options(table, args, values)) {
        return problem;
    }
    out.database = values.text("--project");
    out.id = values.number("--id");
    out.dzialki = values.text("--dzialki");
    out.source = values.text("--source");
    out.division = values.given("--division");
    out.pairs = values.text("--pairs");
    if (out.database.empty()) {
        return "podaj --project DB.sqlite";
    }
    if (out.dzialki.empty()) {
        // The placeholder comes from the table itself, because a command may pass its own parcels
        // row. The row is dereferenced unchecked, so the table must contain --dzialki.
        return "podaj --dzialki " + option_placeholder(*table.row("--dzialki"));
    }
    return std::nullopt;
}

// For example "12, 7,,12" appends 12, 7 and 12: the blank part is skipped, order is kept and
// duplicates stay. With "12,x" the 12 is already in `ids` when the sentence about x is returned,
// so callers should drop `ids` on failure.
std::optional<std::string> parse_parcel_ids(const std::string& text, kal::Value& ids) {
    for (const std::string& part : text::py_split(text, ",")) {
        const std::string id = text::py_strip(part);
        if (id.empty()) {
            continue;
        }
        const std::optional<std::int64_t> number = whole_number(id);
        if (!number) {
            return "--dzialki przyjmuje identyfikatory działek (liczby całkowite), a nie " + id;
        }
        ids.push_back(kal::Value(*number));
    }
    // Counts everything in `ids`, including what the caller put there before, so "," is refused
    // only when the list came in empty.
    if (ids.size() == 0) {
        return "--dzialki wymaga co najmniej jednego identyfikatora działki";
    }
    return std::nullopt;
}

std::optional<std::int64_t> project_id_or_first(const std::shared_ptr<db::Engine>& engine,
                                                const std::optional<std::int64_t>& id) {
    // A given id comes back without a query, so it is no proof that the project exists.
    if (id) {
        return id;
    }
    // Sorting by id makes the choice stable: with projects 7 and 3 stored, the result is 3.
    db::DbSession session(engine);
    // The id alone, not the row with its stored register data.
    const auto first = session.query_columns(db::Projekt::info(), {db::col("id")})
                           .order_by(db::asc(db::col("id")))
                           .first();
    // An empty table and an id that is not an integer both end as no project.
    if (!first || !first->at(0).is_int()) {
        return std::nullopt;
    }
    return first->at(0).as_int();
}

std::optional<std::int64_t> open_command_project(std::string_view name, const std::string& project,
                                                 const std::optional<std::int64_t>& id,
                                                 db::OpenMode mode) {
    // The error_code overload turns a failed file lookup into false instead of an exception, so a
    // missing file, a folder and an unreadable path share one message.
    std::error_code error;
    if (!std::filesystem::is_regular_file(project, error)) {
        std::cerr << name << ": nie ma pliku bazy projektu " << project << "\n";
        return std::nullopt;
    }
    auto api = plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
    if (!api || !api->engine) {
        std::cerr << name << ": brak modułu bazy danych projektu\n";
        return std::nullopt;
    }
    // The path must be set before project_id_or_first() queries the engine. Making it absolute
    // ties it to the working folder of this moment.
    api->engine->set_database_path(std::filesystem::absolute(project).string(), mode);
    std::optional<std::int64_t> projekt_id;
    try {
        projekt_id = project_id_or_first(api->engine, id);
    } catch (const db::ProjectDatabaseError& refused) {
        // Only a refusal of the database becomes a message here; other exceptions travel on to the
        // command.
        std::cerr << name << ": " << refused.what() << "\n";
        return std::nullopt;
    }
    // Reached without a value only when no id was given, since a given one is passed straight
    // through. The empty result then falls to the return below.
    if (!projekt_id) {
        std::cerr << name << ": w bazie " << project << " nie ma projektu\n";
    }
    return projekt_id;
}

} // namespace kal::tools
