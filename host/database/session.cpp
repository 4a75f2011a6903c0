// The engine, the session (unit of work) and the query forms.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <limits>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include <sqlite3.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/env.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "host/database/database.hpp"
#include "host/database/detail/internal.hpp"

namespace kal::host::database {

namespace detail {

// Doubles each quote inside the name, as SQL asks within a quoted identifier: a"b becomes "a""b".
// The surrounding quotes also keep names that are SQL keywords usable.
std::string quoted(std::string_view name) {
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    out += '"';
    return out;
}

// Chooses the bound form by the column's kind, so the stored type follows the schema. Callers keep
// the Value in its map or row until the statement has run, which the viewing forms of text and
// content need. Dates go through of_text because their ISO string is a temporary.
sqlite::Param viewing_param(const Value& value, ColumnKind kind) {
    if (value.is_none()) {
        return sqlite::Param::null();
    }
    switch (kind) {
    case ColumnKind::Integer:
        return sqlite::Param::of_int(value.as_int());
    case ColumnKind::Boolean:
        // Writes 1 or 0 whatever number came in, as QueryBase::update() passes on the caller's own
        // value and not the one that Row::set() converted.
        return sqlite::Param::of_int(py::truthy(value) ? 1 : 0);
    case ColumnKind::Real:
        return sqlite::Param::of_real(value.as_float());
    case ColumnKind::Text:
        return sqlite::Param::viewing_text(value.as_str());
    case ColumnKind::Blob:
        return sqlite::Param::viewing_blob(value.as_str());
    case ColumnKind::Date:
        return sqlite::Param::of_text(value.as_date().isoformat());
    case ColumnKind::DateTime:
        return sqlite::Param::of_text(value.as_datetime().isoformat('T'));
    }
    return sqlite::Param::null();
}

// Chooses the bound form by the value's own type, for filters and literals where no column is at
// hand. Dates become the same ISO text that viewing_param() stores, so a comparison works text
// against text. A list, a map or another type without a form here throws TypeError.
sqlite::Param literal_param(const Value& value) {
    if (value.is_none()) {
        return sqlite::Param::null();
    }
    if (value.is_bool() || value.is_int()) {
        return sqlite::Param::of_int(value.as_int());
    }
    if (value.is_float()) {
        return sqlite::Param::of_real(value.as_float());
    }
    if (value.is_str()) {
        return sqlite::Param::of_text(value.as_str());
    }
    if (value.is_date()) {
        return sqlite::Param::of_text(value.as_date().isoformat());
    }
    if (value.is_datetime()) {
        return sqlite::Param::of_text(value.as_datetime().isoformat('T'));
    }
    throw TypeError("Nieobsługiwany typ parametru zapytania: " + py::py_type_name(value));
}

} // namespace detail

// The tail character catches text after the date: "2024-05-01" fills three fields and is accepted,
// while "2024-05-01T10:00:00" fills four and gives nullopt.
std::optional<Date> parse_iso_date(const std::string& text) {
    int y = 0;
    int m = 0;
    int d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3) {
        return Date{y, m, d};
    }
    return std::nullopt;
}

std::optional<DateTime> parse_iso_datetime(const std::string& text) {
    int y = 0;
    int mo = 0;
    int d = 0;
    int h = 0;
    int mi = 0;
    int s = 0;
    int us = 0;
    char sep = 0;
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d.%6d", &y, &mo, &d, &sep, &h,
                              &mi, &s, &us);
    // A date alone, such as "2024-05-01", stops after three fields and means midnight.
    if (n == 3) {
        return DateTime{y, mo, d};
    }
    // Seven fields are a time without a fraction, eight one with it: "2024-05-01T10:20:30" leaves
    // the microseconds 0, and "2024-05-01 10:20:30.000123" gives 123. Text that breaks off
    // earlier, as "2024-05-01T10:20" does with six fields, gives nullopt.
    if (n >= 7 && (sep == 'T' || sep == ' ')) {
        return DateTime{y, mo, d, h, mi, s, n == 8 ? us : 0};
    }
    return std::nullopt;
}

namespace detail {

// For results without a column to name their kind, such as a length or a coalesce. Such a date
// comes back as text and a boolean as an integer, since that is how they are stored.
Value read_any(const sqlite::Statement& statement, int column) {
    switch (statement.column_type(column)) {
    case sqlite::ColumnType::Null:
        return Value();
    case sqlite::ColumnType::Integer:
        return Value(statement.column_int(column));
    case sqlite::ColumnType::Real:
        return Value(statement.column_real(column));
    case sqlite::ColumnType::Text:
    case sqlite::ColumnType::Blob:
        return Value(statement.column_bytes(column));
    }
    return Value();
}

// Turns a stored value back into the column's kind. Null stays null for every kind, which has to
// be settled first, as SQLite's numeric readers give 0 for null.
Value read_column(const sqlite::Statement& statement, int column, ColumnKind kind) {
    if (statement.column_type(column) == sqlite::ColumnType::Null) {
        return Value();
    }
    switch (kind) {
    case ColumnKind::Integer:
        return Value(statement.column_int(column));
    case ColumnKind::Boolean:
        return Value(statement.column_int(column) != 0);
    case ColumnKind::Real:
        return Value(statement.column_real(column));
    case ColumnKind::Text:
    case ColumnKind::Blob:
        return Value(statement.column_bytes(column));
    case ColumnKind::Date: {
        const std::string text = statement.column_bytes(column);
        if (auto date = parse_iso_date(text)) {
            return Value(*date);
        }
        // Text that is no ISO date is handed on as a string, so one odd value does not make the
        // whole row unreadable. Readers of a date column must therefore be ready for text.
        return Value(text);
    }
    case ColumnKind::DateTime: {
        const std::string text = statement.column_bytes(column);
        if (auto stamp = parse_iso_datetime(text)) {
            return Value(*stamp);
        }
        return Value(text);
    }
    }
    return Value();
}

// The Blob kind, not the heavy flag, sends a column to the side table: the heavy Text columns of
// projekty stay in their own table. An unknown name gives false and is left for require() to
// refuse.
bool in_side_table(const TableInfo& table, std::string_view column) {
    const Column* found = table.find(column);
    return found != nullptr && found->kind == ColumnKind::Blob;
}

// Names the table that holds a table's Blob columns, for example operat_dokumenty_tresc. One of
// its rows shares the id of the row it belongs to.
std::string side_table(const TableInfo& table) { return table.table + "_tresc"; }

// Tells whether the side table exists at all; writing, deleting and the schema check ask this
// before they name it.
bool has_side_table(const TableInfo& table) {
    for (const Column& column : table.columns) {
        if (column.kind == ColumnKind::Blob) {
            return true;
        }
    }
    return false;
}

// Gives SQL that stands for the column wherever an expression may stand. For side-table content it
// is a subselect tied to the main table's current id, so it works in filters and ordering without
// a join, and it gives null when the row has no side row.
std::string column_sql(const TableInfo& table, std::string_view column) {
    if (!in_side_table(table, column)) {
        return quoted(column);
    }
    const std::string side = quoted(side_table(table));
    return "(SELECT " + quoted(column) + " FROM " + side + " WHERE " + side +
           ".\"id\" = " + quoted(table.table) + ".\"id\")";
}

// Takes the length inside the subselect, next to the stored content, so the content itself is not
// passed out to the outer query.
std::string column_length_sql(const TableInfo& table, std::string_view column) {
    if (!in_side_table(table, column)) {
        return "length(" + quoted(column) + ")";
    }
    const std::string side = quoted(side_table(table));
    return "(SELECT length(" + quoted(column) + ") FROM " + side + " WHERE " + side +
           ".\"id\" = " + quoted(table.table) + ".\"id\")";
}

// Yields the id of the side row in place of the content, or null when there is no text or blob to
// read; read_content() then uses that id. With joined the caller has put the side table in its
// FROM, otherwise the handle is wrapped in a subselect of its own.
std::string content_handle_sql(const TableInfo& table, std::string_view column, bool joined) {
    const std::string side = quoted(side_table(table));
    // typeof() looks at the stored type only: the content is not read here.
    const std::string handle = "CASE WHEN typeof(" + side + "." + quoted(column) +
                               ") IN ('blob', 'text') THEN " + side + ".\"id\" END";
    if (joined) {
        return handle;
    }
    return "(SELECT " + handle + " FROM " + side + " WHERE " + side +
           ".\"id\" = " + quoted(table.table) + ".\"id\")";
}

// The second half of content_handle_sql(): the result column holds a side-row id, not the content.
// Null there means no content, and no blob is opened.
Value read_content(const sqlite::Connection& connection, const TableInfo& table,
                   const std::string& name, const sqlite::Statement& statement, int column) {
    if (statement.column_type(column) == sqlite::ColumnType::Null) {
        return Value();
    }
    return Value(connection.read_blob(side_table(table), name, statement.column_int(column)));
}

// Builds the statements once and keeps them. A table comes before its side table, and the indexes
// come last because they name tables that must exist by then. IF NOT EXISTS leaves a table or
// index already present as it is.
const std::vector<std::string>& schema_statements() {
    static const std::vector<std::string> statements = [] {
        std::vector<std::string> out;
        // A row class added to the schema has to be listed here, in check_schema() and in
        // new_row().
        for (const TableInfo* table : {&Projekt::info(), &Dzialka::info(), &Budynek::info(),
                                       &OperatDokument::info(), &PunktGraniczny::info()}) {
            std::string sql = "CREATE TABLE IF NOT EXISTS " + quoted(table->table) + " (";
            std::string side_sql = "CREATE TABLE IF NOT EXISTS " + quoted(side_table(*table)) +
                                   " (\"id\" INTEGER PRIMARY KEY";
            // The heavy columns go last, after "_extra": SQLite walks a long
            // value's overflow pages to reach any column stored after it, so a
            // row read without them stays as cheap as the light columns.
            std::vector<const Column*> ordered;
            for (const Column& column : table->columns) {
                if (!column.heavy) {
                    ordered.push_back(&column);
                }
            }
            // The null entry marks the place of "_extra", which is no Column of the TableInfo:
            // after the light columns, before the heavy ones.
            ordered.push_back(nullptr);
            for (const Column& column : table->columns) {
                if (column.heavy) {
                    ordered.push_back(&column);
                }
            }
            for (const Column* entry : ordered) {
                if (entry == nullptr) {
                    sql += "\"_extra\" TEXT, ";
                    continue;
                }
                const Column& column = *entry;
                // Blob columns go to the side table's statement and leave no trace in the main
                // one.
                if (column.kind == ColumnKind::Blob) {
                    side_sql += ", " + quoted(column.name) + " BLOB";
                    continue;
                }
                sql += quoted(column.name);
                // INTEGER PRIMARY KEY makes the id an alias of SQLite's rowid, which flush() reads
                // back through last_insert_rowid().
                if (column.name == "id") {
                    sql += " INTEGER PRIMARY KEY";
                } else {
                    switch (column.kind) {
                    case ColumnKind::Integer:
                    case ColumnKind::Boolean:
                        sql += " INTEGER";
                        break;
                    case ColumnKind::Real:
                        sql += " REAL";
                        break;
                    case ColumnKind::Blob:
                        sql += " BLOB";
                        break;
                    default:
                        sql += " TEXT";
                        break;
                    }
                }
                sql += ", ";
            }
            // Cuts the ", " that the loop leaves after the last column.
            sql.resize(sql.size() - 2);
            sql += ")";
            out.push_back(sql);
            // side_sql is begun for each table but used just where there is a Blob column; a table
            // without one gets no side table.
            if (has_side_table(*table)) {
                out.push_back(side_sql + ")");
            }
        }
        out.push_back(
            "CREATE INDEX IF NOT EXISTS \"dzialki_projekt\" ON \"dzialki\" (\"projekt_id\")");
        out.push_back(
            "CREATE INDEX IF NOT EXISTS \"budynki_projekt\" ON \"budynki\" (\"projekt_id\")");
        out.push_back("CREATE INDEX IF NOT EXISTS \"punkty_projekt\" ON \"punkty_graniczne\" "
                      "(\"projekt_id\")");
        out.push_back("CREATE INDEX IF NOT EXISTS \"dokumenty_projekt\" ON \"operat_dokumenty\" "
                      "(\"projekt_id\")");
        return out;
    }();
    return statements;
}

} // namespace detail

namespace {

// Picks the row class by the address of the TableInfo, not by its name, so the argument must be
// the static object from an info() function. A copy would match none of the tests and be taken for
// PunktGraniczny.
std::shared_ptr<Row> new_row(const TableInfo& table) {
    if (&table == &Projekt::info()) {
        return std::make_shared<Projekt>();
    }
    if (&table == &Dzialka::info()) {
        return std::make_shared<Dzialka>();
    }
    if (&table == &Budynek::info()) {
        return std::make_shared<Budynek>();
    }
    if (&table == &OperatDokument::info()) {
        return std::make_shared<OperatDokument>();
    }
    return std::make_shared<PunktGraniczny>();
}

// Turns an expression into SQL and appends its literals to params. The placeholders carry no
// numbers, so the values must be added in the order in which the question marks appear in the
// finished text. Column names go through require(), literals are bound, so neither brings foreign
// text into the SQL.
std::string expr_sql(const TableInfo& table, const Expr& expr, std::vector<Value>& params) {
    switch (expr.kind) {
    case Expr::Kind::Column:
        return detail::column_sql(table, table.require(expr.column).name);
    case Expr::Kind::Literal:
        params.push_back(expr.literal);
        return "?";
    case Expr::Kind::Length:
        // A column gets its length from column_length_sql(), which measures side-table content
        // where it lies; other arguments are translated first and wrapped in length().
        if (expr.args.at(0).kind == Expr::Kind::Column) {
            return detail::column_length_sql(table, table.require(expr.args.at(0).column).name);
        }
        return "length(" + expr_sql(table, expr.args.at(0), params) + ")";
    case Expr::Kind::Coalesce: {
        std::string sql = "coalesce(";
        for (std::size_t i = 0; i < expr.args.size(); ++i) {
            sql += (i ? ", " : "") + expr_sql(table, expr.args[i], params);
        }
        return sql + ")";
    }
    }
    return "NULL";
}

// Turns a condition tree into SQL under the same rule for params as expr_sql(). Groups are put in
// parentheses, so an OR inside an AND keeps its meaning: and_({a, or_({b, c})}) becomes (a AND (b
// OR c)).
std::string cond_sql(const TableInfo& table, const Cond& cond, std::vector<Value>& params) {
    switch (cond.kind) {
    case Cond::Kind::Compare: {
        // Left is translated before right in separate statements, because the order in which C++
        // evaluates the operands of a single + is not fixed and params must follow the text.
        const std::string left = expr_sql(table, cond.left, params);
        const std::string right = expr_sql(table, cond.right, params);
        // SQL's "= NULL" is never true; compare with null as the ORM does.
        if (cond.right.kind == Expr::Kind::Literal && cond.right.literal.is_none()) {
            // Translating the right side has just added the null to params; IS NULL has no
            // placeholder, so it must go again or the later values would be bound one place off.
            params.pop_back();
            return left + (cond.op == "!=" ? " IS NOT NULL" : " IS NULL");
        }
        return left + " " + cond.op + " " + right;
    }
    case Cond::Kind::In: {
        // An empty list matches nothing, and the left side is not translated, so it leaves no
        // parameters behind.
        if (cond.values.empty()) {
            return "0 = 1";
        }
        std::string sql = expr_sql(table, cond.left, params) + " IN (";
        for (std::size_t i = 0; i < cond.values.size(); ++i) {
            sql += i ? ", ?" : "?";
            params.push_back(cond.values[i]);
        }
        return sql + ")";
    }
    case Cond::Kind::IsNull:
        return expr_sql(table, cond.left, params) + " IS NULL";
    case Cond::Kind::IsNotNull:
        return expr_sql(table, cond.left, params) + " IS NOT NULL";
    case Cond::Kind::And:
    case Cond::Kind::Or: {
        // An empty AND is true and an empty OR is false, the neutral values of the two, so leaving
        // out parts never yields broken SQL such as an empty pair of parentheses.
        if (cond.parts.empty()) {
            return cond.kind == Cond::Kind::And ? "1 = 1" : "0 = 1";
        }
        std::string sql = "(";
        for (std::size_t i = 0; i < cond.parts.size(); ++i) {
            sql += (i ? (cond.kind == Cond::Kind::And ? " AND " : " OR ") : "") +
                   cond_sql(table, cond.parts[i], params);
        }
        return sql + ")";
    }
    }
    return "1 = 1";
}

// Gives an empty string without terms, so callers can append it as it is. Terms apply in the order
// they were added. NULLS LAST matters for ascending order, where SQLite puts nulls first.
std::string order_sql(const TableInfo& table, const std::vector<OrderTerm>& order,
                      std::vector<Value>& params) {
    if (order.empty()) {
        return "";
    }
    std::string sql = " ORDER BY ";
    for (std::size_t i = 0; i < order.size(); ++i) {
        sql += (i ? ", " : "") + expr_sql(table, order[i].expr, params) +
               (order[i].descending ? " DESC" : " ASC") +
               (order[i].nulls_last ? " NULLS LAST" : "");
    }
    return sql;
}

// SQLite counts parameters from 1, so params[0] goes to place 1. This fits statements whose
// placeholders all come from params; QueryBase::update() binds its own values first and goes on
// from there.
void bind_all(sqlite::Statement& statement, const std::vector<Value>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        statement.bind(static_cast<int>(i + 1), detail::literal_param(params[i]));
    }
}

// Gives a map whatever the column holds: empty text, or JSON that is not an object, becomes an
// empty map, so Row can treat its extra fields uniformly.
Value extra_from_text(const std::string& text) {
    if (text.empty()) {
        return Value::map();
    }
    Value parsed = json::parse(text);
    return parsed.is_map() ? parsed : Value::map();
}

// Wraps the right side as a literal, so the comparison operators bind their value and a null there
// reaches the IS NULL branch of cond_sql().
Cond compare(Expr left, const char* op, Value right) {
    Cond cond;
    cond.kind = Cond::Kind::Compare;
    cond.op = op;
    cond.left = std::move(left);
    cond.right = lit(std::move(right));
    return cond;
}

} // namespace

// --- expressions -----------------------------------------------------------

Expr col(std::string name) {
    // The name is not checked here, as the table is not known yet; expr_sql() checks it when the
    // query is built.
    Expr expr;
    expr.kind = Expr::Kind::Column;
    expr.column = std::move(name);
    return expr;
}

Expr lit(Value value) {
    Expr expr;
    expr.kind = Expr::Kind::Literal;
    expr.literal = std::move(value);
    return expr;
}

namespace func {

Expr length(Expr arg) {
    Expr expr;
    expr.kind = Expr::Kind::Length;
    expr.args.push_back(std::move(arg));
    return expr;
}

Expr coalesce(std::vector<Expr> args) {
    Expr expr;
    expr.kind = Expr::Kind::Coalesce;
    expr.args = std::move(args);
    return expr;
}

} // namespace func

// These operators compare nothing: they build a condition that SQLite evaluates for each row. The
// Expr must stand on the left and the Value on the right, as in col("projekt_id") == Value(5),
// which becomes "projekt_id" = ? with 5 bound.
Cond operator==(Expr left, Value right) { return compare(std::move(left), "=", std::move(right)); }
Cond operator!=(Expr left, Value right) { return compare(std::move(left), "!=", std::move(right)); }
Cond operator<(Expr left, Value right) { return compare(std::move(left), "<", std::move(right)); }
Cond operator<=(Expr left, Value right) { return compare(std::move(left), "<=", std::move(right)); }
Cond operator>(Expr left, Value right) { return compare(std::move(left), ">", std::move(right)); }
Cond operator>=(Expr left, Value right) { return compare(std::move(left), ">=", std::move(right)); }

// An empty list is allowed and makes a condition that matches no row.
Cond in_(Expr left, std::vector<Value> values) {
    Cond cond;
    cond.kind = Cond::Kind::In;
    cond.left = std::move(left);
    cond.values = std::move(values);
    return cond;
}

Cond is_null(Expr left) {
    Cond cond;
    cond.kind = Cond::Kind::IsNull;
    cond.left = std::move(left);
    return cond;
}

Cond is_not_null(Expr left) {
    Cond cond;
    cond.kind = Cond::Kind::IsNotNull;
    cond.left = std::move(left);
    return cond;
}

Cond and_(std::vector<Cond> parts) {
    Cond cond;
    cond.kind = Cond::Kind::And;
    cond.parts = std::move(parts);
    return cond;
}

Cond or_(std::vector<Cond> parts) {
    Cond cond;
    cond.kind = Cond::Kind::Or;
    cond.parts = std::move(parts);
    return cond;
}

OrderTerm asc(Expr expr) { return OrderTerm{std::move(expr), false, false}; }
OrderTerm desc(Expr expr) { return OrderTerm{std::move(expr), true, false}; }
// Wraps a term made by asc() or desc(), as in nulls_last(asc(col("nazwa"))), and keeps its
// direction.
OrderTerm nulls_last(OrderTerm term) {
    term.nulls_last = true;
    return term;
}

// The names are checked when QueryBase::options() takes them. An empty list sets no restriction,
// so it loads every column and not none.
LoadOptions load_only(std::vector<std::string> columns) {
    LoadOptions options;
    options.only = std::move(columns);
    return options;
}

// Takes its list from the heavy flags of the schema, so a column marked heavy there is deferred
// here too. The deferred values are still reachable: Row::get() reads one when it is asked for.
LoadOptions bez_ciezkich_kolumn_projektu() {
    LoadOptions options;
    for (const Column& column : Projekt::info().columns) {
        if (column.heavy) {
            options.deferred.push_back(column.name);
        }
    }
    return options;
}

// --- row queries -----------------------------------------------------------

void QueryCriteria::filter(Cond condition) { m_filters.push_back(std::move(condition)); }

// Goes through the == operator, so a null value here finds the rows where the column is null.
void QueryCriteria::filter_by(const std::map<std::string, Value>& equalities) {
    for (const auto& [name, value] : equalities) {
        m_filters.push_back(col(name) == value);
    }
}

void QueryCriteria::order_by(OrderTerm term) { m_order.push_back(std::move(term)); }

// Joins the filters with AND; without filters it gives an empty string and not a WHERE. The
// filters are copied into the condition and stay in place, so one criteria object can serve
// several statements, as in QueryBase::delete_().
std::string QueryCriteria::where_sql(const TableInfo& table, std::vector<Value>& params) const {
    if (m_filters.empty()) {
        return "";
    }
    return " WHERE " + cond_sql(table, and_(m_filters), params);
}

std::string QueryCriteria::order_sql(const TableInfo& table, std::vector<Value>& params) const {
    // The qualified name is needed: inside the class, order_sql alone would mean this method.
    return database::order_sql(table, m_order, params);
}

QueryBase& QueryBase::filter(Cond condition) {
    m_criteria.filter(std::move(condition));
    return *this;
}

QueryBase& QueryBase::filter_by(const std::map<std::string, Value>& equalities) {
    m_criteria.filter_by(equalities);
    return *this;
}

QueryBase& QueryBase::order_by(OrderTerm term) {
    m_criteria.order_by(std::move(term));
    return *this;
}

// Adds to the options given before and does not replace them. Each name is checked against the
// table here, so a wrong one fails at this call and not when the query runs.
QueryBase& QueryBase::options(const LoadOptions& options) {
    for (const auto& name : options.only) {
        m_table->require(name);
        m_options.only.push_back(name);
    }
    for (const auto& name : options.deferred) {
        m_table->require(name);
        m_options.deferred.push_back(name);
    }
    return *this;
}

// Reads the matching rows into row objects and passes each through adopt(), so a row that the
// session already holds comes back as that same object.
std::vector<std::shared_ptr<Row>> QueryBase::fetch(std::optional<int> limit) {
    // Pending changes are written first, so that the query finds rows as the program last set
    // them.
    m_session->flush();
    std::vector<const Column*> loaded;
    std::set<std::string> deferred;
    for (const Column& column : m_table->columns) {
        // With no "only" list every column is a candidate, otherwise those named. A deferred name
        // then wins over an "only" one. The id is exempt from both, because adopt() needs it:
        // load_only({"nazwa"}) loads id and nazwa and defers the rest.
        bool load = m_options.only.empty() || column.name == "id";
        for (const auto& name : m_options.only) {
            load = load || name == column.name;
        }
        for (const auto& name : m_options.deferred) {
            load = load && (name != column.name || column.name == "id");
        }
        if (load) {
            loaded.push_back(&column);
        } else {
            deferred.insert(column.name);
        }
    }
    std::string sql = "SELECT ";
    for (const Column* column : loaded) {
        // Side-table content is selected as a handle; the content is read later, row by row,
        // straight into its Value.
        sql += (detail::in_side_table(*m_table, column->name)
                    ? detail::content_handle_sql(*m_table, column->name, false)
                    : detail::column_sql(*m_table, column->name)) +
               ", ";
    }
    // "_extra" comes after the loaded columns, so its index in the result is loaded.size().
    sql += "\"_extra\" FROM " + detail::quoted(m_table->table);
    std::vector<Value> params;
    // WHERE is built before ORDER BY, as they stand in the text, so that params keeps the order of
    // the placeholders.
    sql += m_criteria.where_sql(*m_table, params);
    sql += m_criteria.order_sql(*m_table, params);
    if (limit) {
        sql += " LIMIT " + std::to_string(*limit);
    }
    auto statement = m_session->connection().prepare(sql);
    bind_all(statement, params);
    std::vector<std::shared_ptr<Row>> rows;
    while (statement.step()) {
        auto row = new_row(*m_table);
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            const Column& column = *loaded[i];
            const int index = static_cast<int>(i);
            row->m_values[column.name] =
                detail::in_side_table(*m_table, column.name)
                    ? detail::read_content(m_session->connection(), *m_table, column.name,
                                           statement, index)
                    : detail::read_column(statement, index, column.kind);
        }
        // Set before adopt(), and just for columns missing from m_values, so that a later get()
        // knows which ones to fetch.
        row->m_deferred = deferred;
        row->m_extra = extra_from_text(statement.column_bytes(static_cast<int>(loaded.size())));
        rows.push_back(m_session->adopt(std::move(row)));
    }
    return rows;
}

// Counts in the database with the filters alone; ordering and load options play no part. The flush
// before it makes unsaved rows count.
std::int64_t QueryBase::count() {
    m_session->flush();
    std::vector<Value> params;
    const std::string sql = "SELECT count(*) FROM " + detail::quoted(m_table->table) +
                            m_criteria.where_sql(*m_table, params);
    auto statement = m_session->connection().prepare(sql);
    bind_all(statement, params);
    return statement.step() ? statement.column_int(0) : 0;
}

// Changes the matching rows directly in the database, without building row objects, and returns
// how many it reached. Columns of the main table and of the side table need separate statements,
// so the values are split first. It opens a transaction and leaves the commit to the caller.
std::int64_t QueryBase::update(const std::map<std::string, Value>& values) {
    if (values.empty()) {
        return 0;
    }
    m_session->flush();
    m_session->begin();
    std::map<std::string, Value> row_values;
    std::map<std::string, Value> side_values;
    for (const auto& [name, value] : values) {
        m_table->require(name);
        // The probe row serves just to run Row::set() and its TypeError before a statement is
        // made; its value is thrown away.
        auto probe = new_row(*m_table);
        probe->set(name, value); // the column's type check
        (detail::in_side_table(*m_table, name) ? side_values : row_values)[name] = value;
    }
    std::int64_t changed = 0;
    if (!side_values.empty()) {
        // The content first: the condition still sees the row as it was.
        std::string names;
        std::string marks;
        std::string sets;
        std::vector<sqlite::Param> set_params;
        // Builds three parallel pieces from the same map, so that names, placeholders and values
        // line up. In the upsert, excluded means the value that the INSERT offered.
        for (const auto& [name, value] : side_values) {
            names += ", " + detail::quoted(name);
            marks += ", ?";
            sets += std::string(sets.empty() ? "" : ", ") + detail::quoted(name) + " = excluded." +
                    detail::quoted(name);
            set_params.push_back(detail::viewing_param(value, m_table->require(name).kind));
        }
        std::vector<Value> params;
        std::string where = m_criteria.where_sql(*m_table, params);
        // Without a WHERE, SQLite's parser would take the ON of ON CONFLICT for the condition of a
        // join, so a condition that is true for every row stands in.
        if (where.empty()) {
            where = " WHERE 1 = 1";
        }
        // Inserts a side row for each matching row, or updates the one it has; a plain UPDATE
        // would miss rows that never had content. For a filter on id 7 the SELECT gives the id 7
        // and the bound content, written under "id" 7 in the side table.
        const std::string sql = "INSERT INTO " + detail::quoted(detail::side_table(*m_table)) +
                                " (\"id\"" + names + ") SELECT \"id\"" + marks + " FROM " +
                                detail::quoted(m_table->table) + where +
                                " ON CONFLICT(\"id\") DO UPDATE SET " + sets;
        auto statement = m_session->connection().prepare(sql);
        int index = 1;
        // The new values stand in the SELECT list, before the WHERE, so they are bound first and
        // the filter values go on from the same index.
        for (const auto& param : set_params) {
            statement.bind(index++, param);
        }
        for (const auto& param : params) {
            statement.bind(index++, detail::literal_param(param));
        }
        statement.step();
        changed = m_session->connection().changes();
    }
    // With content alone there is no column of the main table to set, and an UPDATE without
    // assignments would be no SQL. The count from the side table is then the answer.
    if (row_values.empty()) {
        return changed;
    }
    std::string sql = "UPDATE " + detail::quoted(m_table->table) + " SET ";
    std::vector<sqlite::Param> set_params;
    bool first = true;
    for (const auto& [name, value] : row_values) {
        sql += (first ? "" : ", ") + detail::quoted(name) + " = ?";
        set_params.push_back(detail::viewing_param(value, m_table->require(name).kind));
        first = false;
    }
    std::vector<Value> params;
    sql += m_criteria.where_sql(*m_table, params);
    auto statement = m_session->connection().prepare(sql);
    int index = 1;
    // The assignments come before the WHERE in the text, so their values are bound first here too.
    for (const auto& param : set_params) {
        statement.bind(index++, param);
    }
    for (const auto& param : params) {
        statement.bind(index++, detail::literal_param(param));
    }
    statement.step();
    return m_session->connection().changes();
}

// Deletes the matching rows in the database and returns the number of rows removed from the main
// table. The commit is the caller's.
std::int64_t QueryBase::delete_() {
    m_session->flush();
    m_session->begin();
    // The side rows go first: their ids are found through the main rows, which the second
    // statement removes.
    if (detail::has_side_table(*m_table)) {
        std::vector<Value> params;
        const std::string sql = "DELETE FROM " + detail::quoted(detail::side_table(*m_table)) +
                                " WHERE \"id\" IN (SELECT \"id\" FROM " +
                                detail::quoted(m_table->table) +
                                m_criteria.where_sql(*m_table, params) + ")";
        auto statement = m_session->connection().prepare(sql);
        bind_all(statement, params);
        statement.step();
    }
    // The second statement translates the filters again and has its own params, since the first
    // list belongs to the first statement.
    std::vector<Value> params;
    const std::string sql =
        "DELETE FROM " + detail::quoted(m_table->table) + m_criteria.where_sql(*m_table, params);
    auto statement = m_session->connection().prepare(sql);
    bind_all(statement, params);
    statement.step();
    return m_session->connection().changes();
}

// --- column queries --------------------------------------------------------

ColumnQuery& ColumnQuery::filter(Cond condition) {
    m_criteria.filter(std::move(condition));
    return *this;
}

ColumnQuery& ColumnQuery::filter_by(const std::map<std::string, Value>& equalities) {
    m_criteria.filter_by(equalities);
    return *this;
}

ColumnQuery& ColumnQuery::order_by(OrderTerm term) {
    m_criteria.order_by(std::move(term));
    return *this;
}

// Reads bare values and no row objects, so nothing is adopted by the session. One result row has
// its values in the order of m_columns.
std::vector<std::vector<Value>> ColumnQuery::run(std::optional<int> limit) {
    m_session->flush();
    std::vector<Value> params;
    std::string sql = "SELECT ";
    // Content asked for itself is read through a join, by the id of its
    // side row, and then straight from the side table into its value.
    bool joined = false;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        const Expr& expr = m_columns[i];
        // Just a column asked for by itself takes this path. Content inside an expression, such as
        // its length, goes through expr_sql() and its subselects and needs no join.
        if (expr.kind == Expr::Kind::Column && detail::in_side_table(*m_table, expr.column)) {
            sql += (i ? ", " : "") + detail::content_handle_sql(*m_table, expr.column, true);
            joined = true;
            continue;
        }
        sql += (i ? ", " : "") + expr_sql(*m_table, expr, params);
    }
    sql += " FROM " + detail::quoted(m_table->table);
    if (joined) {
        // LEFT JOIN keeps the rows that have no side row; their content reads as null. USING
        // merges the two id columns into one, so that a plain "id" in the filters or the order is
        // not ambiguous.
        sql += " LEFT JOIN " + detail::quoted(detail::side_table(*m_table)) + " USING (\"id\")";
    }
    sql += m_criteria.where_sql(*m_table, params);
    sql += m_criteria.order_sql(*m_table, params);
    // The limit is a number written into the text, so it takes no placeholder and does not disturb
    // the order of params.
    if (limit) {
        sql += " LIMIT " + std::to_string(*limit);
    }
    auto statement = m_session->connection().prepare(sql);
    bind_all(statement, params);
    std::vector<std::vector<Value>> rows;
    while (statement.step()) {
        std::vector<Value> row;
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const Expr& expr = m_columns[i];
            const int index = static_cast<int>(i);
            // The same test as when the SQL was built. The two must agree, or a side-row id would
            // be returned as if it were the value.
            if (expr.kind == Expr::Kind::Column && detail::in_side_table(*m_table, expr.column)) {
                row.push_back(detail::read_content(m_session->connection(), *m_table, expr.column,
                                                   statement, index));
            } else if (expr.kind == Expr::Kind::Column) {
                row.push_back(
                    detail::read_column(statement, index, m_table->require(expr.column).kind));
            } else {
                row.push_back(detail::read_any(statement, index));
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<std::vector<Value>> ColumnQuery::all() { return run(std::nullopt); }

std::vector<std::vector<Value>> ColumnQuery::first_rows(std::size_t count) {
    // Clamps the count to what an int can hold: a larger one could turn negative in the
    // conversion, and SQLite takes a negative LIMIT as no limit.
    return run(static_cast<int>(std::min<std::size_t>(count, std::numeric_limits<int>::max())));
}

// Asks the database for one row, so without an order_by() which of several matches comes back is
// up to SQLite. No match gives nullopt.
std::optional<std::vector<Value>> ColumnQuery::first() {
    auto rows = run(1);
    if (rows.empty()) {
        return std::nullopt;
    }
    return std::move(rows.front());
}

// Gives null both when no row matches and when the value found is null; a caller that must tell
// these apart uses first().
Value ColumnQuery::scalar() {
    auto row = first();
    return row && !row->empty() ? row->front() : Value();
}

// --- engine ----------------------------------------------------------------

Engine::Engine() = default;

Engine::Engine(std::string path, OpenMode mode) : m_path(std::move(path)), m_mode(mode) {}

Engine::~Engine() = default;

// Opens nothing. The next connect() sees that path or mode differs from those of the kept
// connection and examines the new file; a session that already has its connection keeps using it.
void Engine::set_database_path(std::string path, OpenMode mode) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_path = std::move(path);
    m_mode = mode;
}

// A path set on the engine wins over the setting. The setting is read anew at each call, so a
// change of it is noticed by the next connect().
std::string Engine::database_path() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_path.empty()) {
        return m_path;
    }
    return env::get(DATABASE_SETTING).value_or("");
}

OpenMode Engine::open_mode() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mode;
}

namespace {

/// What stat says of the database file.
struct FileFacts {
    bool exists = false;
    bool regular = false;
    off_t size = 0;
};

// stat follows symbolic links, so a link to a database counts as a regular file. If stat fails for
// whatever reason, the file is reported as not existing.
FileFacts file_facts(const std::string& path) {
    FileFacts facts;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        facts.exists = true;
        facts.regular = S_ISREG(info.st_mode);
        facts.size = info.st_size;
    }
    return facts;
}

/// The first bytes of the file (fewer when it is shorter).
std::string file_header(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return {};
    }
    // Twenty bytes reach just far enough: the magic takes bytes 0 to 15, and the write and read
    // version bytes are 18 and 19.
    char header[20] = {};
    const std::size_t got = std::fread(header, 1, sizeof header, file);
    std::fclose(file);
    return std::string(header, got);
}

/// Whether the file begins as every SQLite database does (an empty file is
/// an empty database to the library).
bool looks_like_sqlite(const std::string& path) {
    static constexpr char kMagic[] = "SQLite format 3";
    const std::string header = file_header(path);
    return header.empty() ||
           (header.size() >= sizeof kMagic &&
            header.compare(0, sizeof kMagic, std::string(kMagic, sizeof kMagic)) == 0);
}

/// Whether the file's header says write-ahead logging (read and write
/// version bytes 2): its readers then need the log's index beside it.
bool uses_write_ahead_log(const std::string& path) {
    const std::string header = file_header(path);
    // A file shorter than 20 bytes has no version bytes to look at and counts as not using the
    // log.
    return header.size() == 20 && header[18] == 2 && header[19] == 2;
}

/// How a read-only engine reads a file without leaving anything beside it.
/// A file of another journal mode is simply opened read-only.  One of
/// write-ahead logging with its log beside it is in use: read-only too (the
/// files are there already).  Without a log: opened for writing but kept
/// from writing, so that closing the last connection removes the log and
/// index it made; and when this process may not write the file or its
/// folder, nobody with its rights is writing it either, and it is read as
/// an unchanging file.
sqlite::Access read_only_access(const std::string& path) {
    if (!uses_write_ahead_log(path) || file_facts(path + "-wal").exists) {
        return sqlite::Access::ReadOnly;
    }
    const std::size_t slash = path.rfind('/');
    // The folder of the path: "a.db" gives ".", "/a.db" gives "/", and "/p/a.db" gives "/p". It
    // matters because the log and its index are made beside the file.
    const std::string folder_text = slash == std::string::npos ? std::string(".")
                                    : slash == 0               ? std::string("/")
                                                               : path.substr(0, slash);
    if (::access(path.c_str(), W_OK) == 0 && ::access(folder_text.c_str(), W_OK) == 0) {
        return sqlite::Access::Existing;
    }
    return sqlite::Access::Immutable;
}

/// How a file is examined before it is taken: as a read-only engine reads
/// it, except a log without its index beside it, where the library would
/// make the index: then the file alone is read (unchanging to the library).
sqlite::Access examining_access(const std::string& path) {
    if (uses_write_ahead_log(path) && file_facts(path + "-wal").exists &&
        !file_facts(path + "-shm").exists) {
        return sqlite::Access::Immutable;
    }
    return read_only_access(path);
}

/// The longest path of a database file that the library opens (its file
/// name limit, met by the path with the "-journal" it may put beside it).
constexpr std::size_t kLongestLibraryPath = 512 - sizeof("-journal");

/// ProjectDatabaseError for a path the library cannot open for its length.
void refuse_too_long_path(const std::string& path) {
    std::string absolute = path;
    // The library works with the full path, so a relative one is measured with the current folder
    // in front: "a.db" in /srv counts as the 9 bytes of /srv/a.db. A full path of 503 bytes
    // passes, one of 504 is refused.
    if (path.empty() || path.front() != '/') {
        char here[PATH_MAX] = {};
        absolute = std::string(::getcwd(here, sizeof here) != nullptr ? here : "") + "/" + path;
    }
    if (absolute.size() > kLongestLibraryPath) {
        throw ProjectDatabaseError(
            "Ścieżka bazy danych " + path + " jest za długa (" + std::to_string(absolute.size()) +
            " bajtów, biblioteka SQLite przyjmuje najwyżej " + std::to_string(kLongestLibraryPath) +
            "): przenieś projekt do folderu o krótszej ścieżce");
    }
}

/// Whether this process may write the file and its folder (a read-only
/// medium, or no right to write either, is read only: a write then fails
/// with the library's read-only sentence, not half way through).
bool may_write(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    return ::access(path.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
}

/// Whether a failure of the library says something about the file's state
/// or medium (busy, read-only, full, failing disk, unfinished transaction of
/// another program, no memory) rather than about its content: its sentence
/// names the file and is the user's, unwrapped.
bool about_the_medium(const sqlite::Failure& failure) {
    // The low byte is the primary code of SQLite's extended ones, so the variants are covered too:
    // SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xff is 5, SQLITE_BUSY.
    switch (failure.code() & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_FULL:
    case SQLITE_NOMEM:
        return true;
    default:
        return false;
    }
}

/// Checks that the open file holds the schema: every table and column.
/// ProjectDatabaseError names the file and the first thing missing; a file
/// without the projects table is no project database at all.
void check_schema(sqlite::Connection& connection, const std::string& path) {
    std::set<std::string> tables;
    try {
        auto statement =
            connection.prepare("SELECT \"name\" FROM \"sqlite_master\" WHERE \"type\" = 'table'");
        while (statement.step()) {
            tables.insert(statement.column_bytes(0));
        }
    } catch (const sqlite::Failure& failure) {
        // A busy or failing file says nothing about whether it is a project database, so its
        // message goes out without the "nie jest bazą projektu" around it.
        if (about_the_medium(failure)) {
            throw ProjectDatabaseError(failure.what());
        }
        throw ProjectDatabaseError("plik " + path +
                                   " nie jest bazą projektu: nie można odczytać jego tabel (" +
                                   failure.what() + ")");
    } catch (const kal::Error& failure) {
        throw ProjectDatabaseError("plik " + path +
                                   " nie jest bazą projektu: nie można odczytać jego tabel (" +
                                   failure.what() + ")");
    }
    // Tested before the other tables because it decides the wording: without projekty the file is
    // something else, with it a project database of another shape.
    if (tables.count(Projekt::info().table) == 0) {
        throw ProjectDatabaseError("plik " + path + " nie jest bazą projektu: brak tabeli " +
                                   Projekt::info().table);
    }
    const std::string other_shape =
        "plik " + path + " jest bazą projektu innej lub starszej postaci: ";
    for (const TableInfo* table : {&Projekt::info(), &Dzialka::info(), &Budynek::info(),
                                   &OperatDokument::info(), &PunktGraniczny::info()}) {
        std::vector<std::pair<std::string, std::vector<std::string>>> expected;
        // Begins the list with "_extra", which schema_statements() adds to each table although no
        // TableInfo lists it; the side table's own "id" is added in the same way below.
        expected.emplace_back(table->table, std::vector<std::string>{"_extra"});
        if (detail::has_side_table(*table)) {
            expected.emplace_back(detail::side_table(*table), std::vector<std::string>{"id"});
        }
        for (const Column& column : table->columns) {
            // Blob columns are expected in the last entry, the side table, and others in the
            // first. A table without Blob columns has one entry, and nothing asks for the last.
            auto& names =
                column.kind == ColumnKind::Blob ? expected.back().second : expected.front().second;
            names.push_back(column.name);
        }
        for (const auto& [name, columns] : expected) {
            if (tables.count(name) == 0) {
                throw ProjectDatabaseError(other_shape + "brak tabeli " + name);
            }
            std::set<std::string> present;
            auto statement = connection.prepare("PRAGMA table_info(" + detail::quoted(name) + ")");
            while (statement.step()) {
                // Field 1 of a table_info row is the column's name. Just names are compared:
                // columns beyond the expected ones are accepted, and declared types are not looked
                // at.
                present.insert(statement.column_bytes(1));
            }
            for (const std::string& column : columns) {
                if (present.count(column) == 0) {
                    throw ProjectDatabaseError(other_shape + "brak kolumny " + name + "." + column);
                }
            }
        }
    }
}

/// A connection on the file; `query_only` keeps a connection that may write
/// the file from writing it.
std::unique_ptr<sqlite::Connection> open_connection(const std::string& path, sqlite::Access access,
                                                    bool query_only = false) {
    auto connection = std::make_unique<sqlite::Connection>(path, access);
    // Waits up to 5000 milliseconds for a lock held by another connection before giving up as
    // busy.
    connection->busy_timeout(5000);
    if (query_only) {
        connection->exec("PRAGMA query_only=ON");
    } else if (access == sqlite::Access::Existing || access == sqlite::Access::Create) {
        // A commit that returned is on the disk: the log is synced at each
        // commit, and a failed sync fails the commit, so that no writer
        // reports a change that a power loss may take back.  A setting of
        // this connection only, not of the file.
        connection->exec("PRAGMA synchronous=FULL");
    }
    return connection;
}

} // namespace

// A quick test that answers yes or no: it asks for two tables by name and leaves the full
// comparison to check_schema(). An empty file is no project database here, although
// Engine::connect() in Create mode would fill it.
bool is_project_database_file(const std::string& path) noexcept {
    try {
        const FileFacts facts = file_facts(path);
        if (!facts.exists || !facts.regular || facts.size == 0 || !looks_like_sqlite(path)) {
            return false;
        }
        // Read as an unchanging file: nothing locked, nothing made beside it.
        sqlite::Connection connection(path, sqlite::Access::Immutable);
        auto statement =
            connection.prepare("SELECT count(*) FROM \"sqlite_master\" WHERE \"type\" = "
                               "'table' AND \"name\" IN (?, ?)");
        statement.bind(1, sqlite::Param::of_text(Projekt::info().table));
        statement.bind(2, sqlite::Param::of_text(OperatDokument::info().table));
        return statement.step() && statement.column_int(0) == 2;
    } catch (...) {
        // Whatever goes wrong on the way, from opening to reading, means no, as the noexcept
        // promise requires.
        return false;
    }
}

// Gives out a connection on the current file: an idle one if there is one, else a new one. The
// first call for a path and mode also examines the file, creates it in Create mode if it is
// missing or empty, and opens the keeper. After a failure no keeper is recorded, so the next call
// examines the file again.
std::unique_ptr<sqlite::Connection> Engine::connect() {
    const std::string path = database_path();
    if (path.empty()) {
        throw Error(std::string("Nie wskazano pliku bazy danych projektu (ustawienie ") +
                    DATABASE_SETTING + ")");
    }
    // Path and mode are read before the lock is taken, because both getters lock the same mutex
    // and it is not recursive.
    const OpenMode mode = open_mode();
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_keeper_path == path && m_keeper_mode == mode) {
        if (!m_idle.empty()) {
            std::unique_ptr<sqlite::Connection> reused = std::move(m_idle.back());
            m_idle.pop_back();
            // The last user may have raised the wait, as ustaw_timeout_zapisu_blob() does, so it
            // is put back to the usual one.
            reused->busy_timeout(5000);
            return reused;
        }
        // A writing engine on a file it may not write reads it as a read-only one.
        const auto access = static_cast<sqlite::Access>(m_access);
        // A writing engine has Existing just when may_write() agreed: otherwise read_only_access()
        // chose, and it gives Existing only with the same write rights. Another access therefore
        // means a file to be read alone, and query_only is set.
        return open_connection(path, access,
                               mode == OpenMode::ReadOnly || access != sqlite::Access::Existing);
    }
    // The file is examined once: the kept connection holds it from then on.
    m_keeper.reset();
    m_keeper_path.clear();
    m_idle.clear(); // connections of the file used before
    refuse_too_long_path(path);
    const FileFacts facts = file_facts(path);
    // An empty regular file counts as not yet made. In the other modes it gets past the header
    // test below, and check_schema() then refuses it for its missing projekty table.
    if (mode == OpenMode::Create && (!facts.exists || (facts.regular && facts.size == 0))) {
        detail::create_schema(path, facts.exists);
    } else if (!facts.exists) {
        throw ProjectDatabaseError("Nie ma pliku bazy projektu " + path);
    } else if (!facts.regular) {
        throw ProjectDatabaseError("plik " + path +
                                   " nie jest bazą projektu: to nie jest zwykły plik");
    } else if (!looks_like_sqlite(path)) {
        throw ProjectDatabaseError("plik " + path +
                                   " nie jest bazą projektu: to nie jest plik bazy danych SQLite");
    }
    const bool read_only = mode == OpenMode::ReadOnly || !may_write(path);
    const sqlite::Access access = read_only ? read_only_access(path) : sqlite::Access::Existing;
    const bool query_only = read_only;
    std::unique_ptr<sqlite::Connection> connection;
    try {
        {
            // Examined through a connection that cannot change it: another
            // program's file keeps its log and its journal (a hot journal is
            // refused, not rolled back).
            auto examined = open_connection(path, examining_access(path), true);
            check_schema(*examined, path);
        }
        connection = open_connection(path, access, query_only);
        // The second connection stays with the engine. While it is open, a session that closes its
        // own is not the last user of the file, so SQLite does not clear away a write-ahead log
        // after each session.
        m_keeper = open_connection(path, access, query_only);
    } catch (const ProjectDatabaseError&) {
        // The sentences of check_schema() are complete; without this clause the general one below
        // could wrap them a second time.
        throw;
    } catch (const sqlite::Failure& failure) {
        if (about_the_medium(failure)) {
            throw ProjectDatabaseError(failure.what());
        }
        throw ProjectDatabaseError("plik " + path +
                                   " nie jest bazą projektu: nie można go odczytać (" +
                                   failure.what() + ")");
    } catch (const kal::Error& failure) {
        throw ProjectDatabaseError("plik " + path +
                                   " nie jest bazą projektu: nie można go odczytać (" +
                                   failure.what() + ")");
    }
    // Recorded last, when everything has worked: these fields tell the next call that it may skip
    // the examination.
    m_keeper_path = path;
    m_keeper_mode = mode;
    m_access = static_cast<int>(access);
    return connection;
}

// Takes back a session's connection for the next connect(). One still inside a transaction is not
// kept but closed, which makes SQLite discard the transaction; the same happens beyond four idle
// ones or without a keeper.
void Engine::release(std::unique_ptr<sqlite::Connection> connection) noexcept {
    // A session's connection holds nothing of it once outside a transaction.
    constexpr std::size_t kKept = 4;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (connection && !connection->in_transaction() && m_keeper && m_idle.size() < kKept) {
        m_idle.push_back(std::move(connection));
    }
}

void Engine::set_dialect_name(std::string name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dialect_name = std::move(name);
}

std::string Engine::dialect_name() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_dialect_name;
}

StatementLog::StatementLog() {
    // The observer gets its own share of the list and not a pointer to this object. The observer
    // set before is kept and put back by the destructor, so nested logs must end in the reverse
    // order of their making.
    auto statements = m_statements;
    m_previous = sqlite::set_prepare_observer(
        [statements](const std::string& sql) { statements->push_back(sql); });
}

StatementLog::~StatementLog() { sqlite::set_prepare_observer(std::move(m_previous)); }

// --- session ---------------------------------------------------------------

DbSession::DbSession(std::shared_ptr<Engine> engine) : m_engine(std::move(engine)) {
    // Refused here, so that the other methods may use m_engine without a test.
    if (!m_engine) {
        throw Error(std::string("Nie wskazano pliku bazy danych projektu (ustawienie ") +
                    DATABASE_SETTING + ")");
    }
}

// Ending a session without commit() discards what it wrote, as close() rolls back.
DbSession::~DbSession() { close(); }

// Opens the file at the first use, so a session that is made but not used touches no file. Errors
// about the path or the schema therefore show at the first query.
sqlite::Connection& DbSession::connection() {
    if (!m_connection) {
        m_connection = m_engine->connect();
    }
    return *m_connection;
}

// Does nothing inside an open transaction, so flush() and the bulk statements can call it freely
// and share one. A plain BEGIN takes no lock yet; SQLite does so when the first statement reads or
// writes.
void DbSession::begin() {
    if (!connection().in_transaction()) {
        connection().exec("BEGIN");
    }
}

// Keeps one object per table and id within a session, so that two queries that find the same row
// do not give two copies with differing changes. The row must carry its id, which fetch() loads in
// all cases.
std::shared_ptr<Row> DbSession::adopt(std::shared_ptr<Row> loaded) {
    const auto key = std::make_pair(loaded->m_table->table, *loaded->id());
    const auto it = m_identity.find(key);
    if (it != m_identity.end()) {
        // The session's own object wins, with its pending changes; it gains
        // the columns it had left unloaded.
        Row& held = *it->second;
        for (auto& [name, value] : loaded->m_values) {
            // Just a column that the held row still had deferred is filled. A column set in the
            // meantime has lost its mark in Row::set(), so the pending value stays.
            if (held.m_deferred.erase(name) != 0) {
                held.m_values[name] = value;
            }
        }
        return it->second;
    }
    loaded->m_persistent = true;
    loaded->m_session = this;
    // The row keeps the engine after the session has let it go, which allows it to load deferred
    // columns later.
    loaded->m_engine = m_engine;
    m_identity.emplace(key, loaded);
    return loaded;
}

// Looks among the session's own rows first and then asks the database. A row already held comes
// back without a query, and the options have no effect on it; columns it had deferred are still
// read on demand.
std::shared_ptr<Row> DbSession::get_row(const TableInfo& table, std::int64_t id,
                                        const LoadOptions& options) {
    const auto it = m_identity.find(std::make_pair(table.table, id));
    if (it != m_identity.end()) {
        return it->second;
    }
    QueryBase query(*this, table);
    query.filter(col("id") == Value(id)).options(options);
    auto rows = query.fetch(1);
    return rows.empty() ? nullptr : rows.front();
}

// Hands a row to this session. A new one waits in m_new until flush() inserts it and has no id
// from the database before that. Adding it twice does nothing, and a row of another session is
// refused, because a row can point to one session at a time.
void DbSession::add(const std::shared_ptr<Row>& row) {
    if (!row) {
        throw ValueError("DbSession.add: brak wiersza");
    }
    if (row->m_session == this) {
        return;
    }
    if (row->m_session != nullptr) {
        throw ValueError(row->m_table->class_name + " należy już do innej sesji bazy danych");
    }
    row->m_session = this;
    row->m_engine = m_engine;
    if (row->m_persistent) {
        // A detached row comes back: its pending changes are written on flush.
        m_identity[std::make_pair(row->m_table->table, *row->id())] = row;
        return;
    }
    m_new.push_back(row);
}

// A row that was added but not flushed is simply forgotten and causes no SQL. A saved one is
// queued and stays in the table until flush(). Null, and a row that is neither, are ignored.
void DbSession::delete_(const std::shared_ptr<Row>& row) {
    if (!row) {
        return;
    }
    for (auto it = m_new.begin(); it != m_new.end(); ++it) {
        if (*it == row) {
            row->m_session = nullptr;
            m_new.erase(it);
            return;
        }
    }
    if (row->m_persistent) {
        m_deleted.push_back(row);
    }
}

// Writes pending work in a fixed order: inserts, then updates, then deletions. Everything runs in
// one transaction, which commit() ends. The queries and bulk statements call this before their own
// SQL.
void DbSession::flush() {
    const bool pending_update = [&] {
        for (const auto& [key, row] : m_identity) {
            if (!row->m_dirty.empty() || row->m_extra_dirty) {
                return true;
            }
        }
        return false;
    }();
    // Leaves early without begin(), so that a session that just reads does not open a transaction
    // at each query.
    if (m_new.empty() && m_deleted.empty() && !pending_update) {
        return;
    }
    begin();
    for (const auto& row : m_new) {
        const TableInfo& table = *row->m_table;
        std::string names;
        std::string marks;
        std::vector<sqlite::Param> params;
        std::string side_names;
        std::string side_marks;
        std::vector<sqlite::Param> side_params;
        for (const Column& column : table.columns) {
            const auto it = row->m_values.find(column.name);
            // Columns that were not set are left out and stored as null. A null id is left out so
            // that SQLite assigns one; an id set by hand is kept.
            if (it == row->m_values.end() || (column.name == "id" && it->second.is_none())) {
                continue;
            }
            if (column.kind == ColumnKind::Blob) {
                side_names += ", " + detail::quoted(column.name);
                side_marks += ", ?";
                side_params.push_back(detail::viewing_param(it->second, column.kind));
                continue;
            }
            names += (names.empty() ? "" : ", ") + detail::quoted(column.name);
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(detail::viewing_param(it->second, column.kind));
        }
        // "_extra" is written for each new row, so the INSERT has at least one column even when
        // nothing was set.
        names += std::string(names.empty() ? "" : ", ") + "\"_extra\"";
        marks += marks.empty() ? "?" : ", ?";
        params.push_back(sqlite::Param::of_text(json::dumps(row->m_extra)));
        auto statement = connection().prepare("INSERT INTO " + detail::quoted(table.table) + " (" +
                                              names + ") VALUES (" + marks + ")");
        for (std::size_t i = 0; i < params.size(); ++i) {
            statement.bind(static_cast<int>(i + 1), params[i]);
        }
        statement.step();
        // Read at once after the INSERT: the side row and the identity map below both need the id.
        row->m_values["id"] = Value(connection().last_insert_rowid());
        if (!side_params.empty()) {
            auto side =
                connection().prepare("INSERT INTO " + detail::quoted(detail::side_table(table)) +
                                     " (\"id\"" + side_names + ") VALUES (?" + side_marks + ")");
            side.bind(1, sqlite::Param::of_int(*row->id()));
            for (std::size_t i = 0; i < side_params.size(); ++i) {
                // Place 1 is the id, so the content begins at place 2: side_params[0] goes to 2,
                // side_params[1] to 3.
                side.bind(static_cast<int>(i + 2), side_params[i]);
            }
            side.step();
        }
        // The other columns read as stored: null until set.
        for (const Column& column : table.columns) {
            // emplace leaves values that are already there alone and adds null for the rest.
            row->m_values.emplace(column.name, Value());
        }
        row->m_persistent = true;
        // The row is now as stored. Without clearing the marks, the update loop below, which also
        // walks the new rows, would write it again.
        row->m_dirty.clear();
        row->m_extra_dirty = false;
        m_identity[std::make_pair(table.table, *row->id())] = row;
    }
    m_new.clear();
    for (const auto& [key, row] : m_identity) {
        if (row->m_dirty.empty() && !row->m_extra_dirty) {
            continue;
        }
        const TableInfo& table = *row->m_table;
        std::string sql = "UPDATE " + detail::quoted(table.table) + " SET ";
        std::vector<sqlite::Param> params;
        std::string side_names;
        std::string side_marks;
        std::string side_sets;
        std::vector<sqlite::Param> side_params;
        for (const auto& name : row->m_dirty) {
            if (detail::in_side_table(table, name)) {
                side_names += ", " + detail::quoted(name);
                side_marks += ", ?";
                side_sets += std::string(side_sets.empty() ? "" : ", ") + detail::quoted(name) +
                             " = excluded." + detail::quoted(name);
                side_params.push_back(
                    detail::viewing_param(row->m_values[name], table.require(name).kind));
            }
        }
        // The content goes to the side table by an upsert, since the row may have had none until
        // now and then has no side row to update.
        if (!side_params.empty()) {
            auto side =
                connection().prepare("INSERT INTO " + detail::quoted(detail::side_table(table)) +
                                     " (\"id\"" + side_names + ") VALUES (?" + side_marks +
                                     ") ON CONFLICT(\"id\") DO UPDATE SET " + side_sets);
            side.bind(1, sqlite::Param::of_int(key.second));
            for (std::size_t i = 0; i < side_params.size(); ++i) {
                side.bind(static_cast<int>(i + 2), side_params[i]);
            }
            side.step();
        }
        for (const auto& name : row->m_dirty) {
            if (detail::in_side_table(table, name)) {
                continue;
            }
            sql += (params.empty() ? "" : ", ") + detail::quoted(name) + " = ?";
            params.push_back(detail::viewing_param(row->m_values[name], table.require(name).kind));
        }
        if (row->m_extra_dirty) {
            sql += std::string(params.empty() ? "" : ", ") + "\"_extra\" = ?";
            params.push_back(sqlite::Param::of_text(json::dumps(row->m_extra)));
        }
        // With content changes alone the main table has nothing to set and its UPDATE is skipped.
        // Extra fields cannot be lost here, as a pending change of them would have added a
        // parameter.
        if (params.empty()) {
            row->m_dirty.clear();
            continue;
        }
        // The id comes from the map's key and is bound last, after the assignments.
        sql += " WHERE \"id\" = ?";
        params.push_back(sqlite::Param::of_int(key.second));
        auto statement = connection().prepare(sql);
        for (std::size_t i = 0; i < params.size(); ++i) {
            statement.bind(static_cast<int>(i + 1), params[i]);
        }
        statement.step();
        row->m_dirty.clear();
        row->m_extra_dirty = false;
    }
    for (const auto& row : m_deleted) {
        if (detail::has_side_table(*row->m_table)) {
            auto side = connection().prepare("DELETE FROM " +
                                             detail::quoted(detail::side_table(*row->m_table)) +
                                             " WHERE \"id\" = ?");
            side.bind(1, sqlite::Param::of_int(*row->id()));
            side.step();
        }
        auto statement = connection().prepare("DELETE FROM " + detail::quoted(row->m_table->table) +
                                              " WHERE \"id\" = ?");
        statement.bind(1, sqlite::Param::of_int(*row->id()));
        statement.step();
        // The row leaves the identity map, so a later query cannot find the deleted object there.
        // Whoever still holds it has an unsaved row without a session, which add() would treat as
        // new.
        m_identity.erase(std::make_pair(row->m_table->table, *row->id()));
        row->m_session = nullptr;
        row->m_persistent = false;
    }
    m_deleted.clear();
}

// If the flush throws, COMMIT is not reached and the transaction stays open for the caller to roll
// back. With nothing written and no transaction open, this does nothing.
void DbSession::commit() {
    flush();
    if (m_connection && m_connection->in_transaction()) {
        m_connection->exec("COMMIT");
    }
}

// Answers from the connection's transaction alone. Values set on rows but not yet flushed do not
// count, as nothing of them has reached the database.
bool DbSession::holds_uncommitted_writes() const {
    return m_connection && m_connection->in_transaction();
}

// Lets the rows go as well, so that the next query builds them anew from the file and does not
// meet objects with undone values.
void DbSession::rollback() {
    if (m_connection && m_connection->in_transaction()) {
        m_connection->exec("ROLLBACK");
    }
    detach_all();
}

// Forgets the rows and their unflushed changes but leaves the connection and its transaction as
// they are: what was flushed can still be committed.
void DbSession::expunge_all() { detach_all(); }

// Rows hold a bare pointer to their session, and callers may keep them longer than the session
// lives. Clearing it makes Row::load_deferred() and object_session() see a row without a session
// and not a dead one.
void DbSession::detach_all() noexcept {
    for (auto& [key, row] : m_identity) {
        row->m_session = nullptr;
    }
    for (auto& row : m_new) {
        row->m_session = nullptr;
    }
    m_identity.clear();
    m_new.clear();
    m_deleted.clear();
}

// May be called more than once: the destructor calls it again and then finds nothing to do. The
// rollback comes before release(), because the engine keeps a connection for reuse only outside a
// transaction.
void DbSession::close() noexcept {
    if (m_connection && m_connection->in_transaction()) {
        try {
            m_connection->exec("ROLLBACK");
        } catch (const kal::Error&) {
            // Closing the connection below discards the transaction anyway.
        }
    }
    detach_all();
    if (m_connection && m_engine) {
        m_engine->release(std::move(m_connection));
    }
    m_connection.reset();
}

DbSession* object_session(const Row& row) { return row.m_session; }

// Sets a value as if it had been read from the database: it passes the type check of Row::set(),
// but the column's dirty mark is taken away again, so flush() does not write it.
void set_committed_value(Row& row, const std::string& name, Value value) {
    row.set(name, std::move(value));
    if (row.m_table->find(name) != nullptr) {
        row.m_dirty.erase(name);
    }
}

// Raises the wait for a lock to 60000 milliseconds on this session's connection, opening it if
// need be. It lasts until the connection is given out again by Engine::connect(), which sets 5000.
void ustaw_timeout_zapisu_blob(DbSession& session) { session.connection().busy_timeout(60000); }

// Reads the rows whose projekt_id is this id, ordered by id. A project that was never saved has
// none. An attached project asks through its own session, so changes pending there are flushed and
// seen.
std::vector<std::shared_ptr<Dzialka>> Projekt::dzialki() const {
    const auto own_id = id();
    if (!own_id) {
        return {};
    }
    auto read = [&](DbSession& session) {
        return session.query<Dzialka>()
            .filter(col("projekt_id") == Value(*own_id))
            .order_by(asc(col("id")))
            .all();
    };
    if (DbSession* session = object_session(*this)) {
        return read(*session);
    }
    if (!row_engine()) {
        return {};
    }
    // The session lives for this call alone. The rows returned outlive it detached, but they keep
    // the engine for their deferred columns.
    DbSession session(row_engine());
    return read(session);
}

// The work happens inside connect(), which creates the schema; the connection it returns is
// dropped at once. A file that already has content is examined and not made anew, so a foreign one
// throws ProjectDatabaseError.
void create_project_database(const std::string& path) {
    const auto engine = std::make_shared<Engine>(path, OpenMode::Create);
    engine->connect();
}

// With an empty path the engine is left to find the file through the setting. The same Api object
// is registered and returned, so the caller can still change the engine that the users of the
// module see.
std::shared_ptr<Api> register_standin(const std::string& database_path) {
    auto api = std::make_shared<Api>();
    if (!database_path.empty()) {
        api->engine->set_database_path(database_path);
    }
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::database
