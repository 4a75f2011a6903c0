#pragma once

// kalviron project list and kalviron project show: the projects of a project
// database and the rows of one project, read without changing the file.

#include <string>
#include <vector>

#include "tools/option_table.hpp"

namespace kal::tools {

/// The options of "project list" and of "project show", over which each
/// reads its arguments (and the project's help shows them).
const OptionTable& project_list_options();
const OptionTable& project_show_options();

/// "project list DB.sqlite [--json]": each project's id and name; exit 0, 1
/// for a file that cannot be read as a project database, 2 for bad arguments.
int run_project_list(const std::vector<std::string>& args);

/// "project show DB.sqlite [--id N] [--json]": the project's fields, parcels,
/// buildings and parcel mapping (--id, else the first project).
int run_project_show(const std::vector<std::string>& args);

} // namespace kal::tools
