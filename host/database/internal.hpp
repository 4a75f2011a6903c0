#pragma once

// Shared among the database stand-in's own sources only.

#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite/sqlite.hpp"
#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::host::database::detail {

/// A SQL identifier in double quotes.  Only names of the schema reach it.
std::string quoted(std::string_view name);

/// The bound form of a column value.
sqlite::Param to_param(const Value& value, ColumnKind kind);
/// The bound form of a literal compared with something of unknown kind.
sqlite::Param literal_param(const Value& value);

/// One result column read as a value of `kind`.
Value read_column(const sqlite::Statement& statement, int column, ColumnKind kind);
/// One result column read by its stored type.
Value read_any(const sqlite::Statement& statement, int column);

/// The CREATE TABLE statements of the schema.
const std::vector<std::string>& schema_statements();

} // namespace kal::host::database::detail
