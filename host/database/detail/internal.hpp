#pragma once

// Shared among the database stand-in's own sources only.

#if !defined(KAL_INSIDE_HOST_DATABASE)
#error "for kal_host_database and its tests only (docs/layout.md)"
#endif

#include <string>
#include <string_view>
#include <vector>

#include "common/sqlite/sqlite.hpp"
#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::host::database::detail {

/// A SQL identifier in double quotes.  Only names of the schema reach it.
std::string quoted(std::string_view name);

/// The bound form of a column value.  A text or content views the value's
/// bytes (a county's texts are bound without a copy), so the value must
/// outlive the statement that binds it.
sqlite::Param viewing_param(const Value& value, ColumnKind kind);
/// The bound form of a literal compared with something of unknown kind.
sqlite::Param literal_param(const Value& value);

/// One result column read as a value of `kind`.
Value read_column(const sqlite::Statement& statement, int column, ColumnKind kind);
/// One result column read by its stored type.
Value read_any(const sqlite::Statement& statement, int column);

/// Content (blob) columns live in a side table of their own, keyed by the
/// row's id, so that changing a row's other columns never rewrites its
/// content (a database server keeps large values out of the row the same
/// way).  Whether `column` of `table` is one of them.
bool in_side_table(const TableInfo& table, std::string_view column);
/// The side table of a class's content columns.
std::string side_table(const TableInfo& table);
/// Whether the class has content columns.
bool has_side_table(const TableInfo& table);
/// The SQL that reads `column` of the row of `table` in a statement over
/// that table: the quoted name, or a subquery of the side table.
std::string column_sql(const TableInfo& table, std::string_view column);
/// The same for length() of the column, read without its content.
std::string column_length_sql(const TableInfo& table, std::string_view column);
/// The SQL that selects, in place of content column `column`, the id of
/// its side row when that holds text or a blob (null otherwise): a
/// subquery of the side table, or the joined side table's columns when
/// `joined`.  read_content then reads the bytes themselves.
std::string content_handle_sql(const TableInfo& table, std::string_view column, bool joined);
/// The content selected by content_handle_sql at `column` of the
/// statement: none for null, else the bytes, read from the side table
/// straight into the value's own buffer.
Value read_content(const sqlite::Connection& connection, const TableInfo& table,
                   const std::string& name, const sqlite::Statement& statement, int column);

/// The CREATE TABLE statements of the schema.
const std::vector<std::string>& schema_statements();

/// The database's own id, made (a random text, in the connection's
/// transaction) when it has none yet.
std::string keep_identity(sqlite::Connection& connection);

/// Makes `path` a new project database with the schema and the project's
/// journal mode: a missing file, or (`replace_empty`) an empty one.
void create_schema(const std::string& path, bool replace_empty);

} // namespace kal::host::database::detail
