#pragma once

// What the commands over a project database share in reading their
// arguments: whole numbers, and the project a command works on.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"
#include "tools/option_table.hpp"

namespace kal::tools {

/// The `--project DB.sqlite` row of a command over a project database.
OptionRow project_row();

/// The `[--id N]` row of the project a command works on.
OptionRow project_id_row();

/// The `[--id N]` row of the document kinds that take a value `accepted`
/// says is a whole number, refusing any other with "--id musi być liczbą
/// całkowitą, a jest: VALUE" and a missing one with "po --id podaj wartość".
OptionRow project_id_row(bool (*accepted)(const std::string& value));

/// Whether `value` is a whole number as Python's int() reads one (signs,
/// spaces around it, underscores between digits): the `--id` the document
/// kinds took so.
bool python_whole_number(const std::string& value);

/// The `--id` read as Python's int() reads it (kal::Error for a value it
/// does not read, which a row checked by python_whole_number() refuses
/// first); nothing when it was not given.
std::optional<std::int64_t> python_project_id(const OptionValues& values);

/// The rows of the commands that map the boundary points of parcels of a
/// project (`point-mapping`, `document wzde-punkty-multi`, `document
/// wzde-punkty`): the project and its id, `parcels` (the `--dzialki` row),
/// `--source`, `--division` and `--pairs`, followed by `more`, the command's
/// own rows.
std::vector<OptionRow> point_mapping_rows(std::vector<OptionRow> more,
                                          OptionRow parcels = {.name = "--dzialki",
                                                               .placeholder = "ID,...",
                                                               .required = true});

/// The parcels of a project whose boundary points a command maps, and how,
/// as the rows of point_mapping_rows() give them.
struct PointMappingSelection {
    /// --project
    std::string database;
    /// --id
    std::optional<std::int64_t> id;
    /// --dzialki as given.
    std::string dzialki;
    /// --source: "gml" or "txt".
    std::string source;
    /// --division
    bool division = false;
    /// --pairs; empty when not given.
    std::string pairs;
};

/// Reads `args` over `table` (made by point_mapping_rows()) into `values`
/// and the selection into `out`; the sentence of what is wrong: that of
/// read_options(), else "podaj --project DB.sqlite" or "podaj --dzialki "
/// with the placeholder of the table's --dzialki row for one not given.
std::optional<std::string> read_point_mapping_selection(const OptionTable& table,
                                                        const std::vector<std::string>& args,
                                                        OptionValues& values,
                                                        PointMappingSelection& out);

/// The parcel ids of a comma-separated `--dzialki` appended to `ids` (blank
/// parts passed over), or the sentence of what is wrong with them: a part
/// that is no whole number, or no id at all.
std::optional<std::string> parse_parcel_ids(const std::string& text, kal::Value& ids);

/// The project a command works on: `id` when given, else the first project
/// of the database by id; nothing when the database holds none.
std::optional<std::int64_t>
project_id_or_first(const std::shared_ptr<host::database::Engine>& engine,
                    const std::optional<std::int64_t>& id);

/// Opens the project database of a command: the file at `project` must
/// exist, the `database` module be registered; its engine is pointed at the
/// file, opened as `mode` says (ReadOnly for a command that only reads), and
/// the project of `id` (or the first) is returned.  Nothing after the
/// sentence "<name>: ..." of what is missing on standard error (also a file
/// that is no project database).
std::optional<std::int64_t>
open_command_project(std::string_view name, const std::string& project,
                     const std::optional<std::int64_t>& id,
                     host::database::OpenMode mode = host::database::OpenMode::ReadWrite);

} // namespace kal::tools
