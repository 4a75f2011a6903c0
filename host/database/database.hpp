#pragma once

// Stand-in of the host's module `database`: the project database of the
// survey documentation, kept in one SQLite file.
//
// Rules of this stand-in (the host owns the real ones):
// - Five row classes (Projekt, Dzialka, Budynek, OperatDokument,
//   PunktGraniczny) with typed columns.  A column accepts null or values of
//   its kind (TypeError otherwise).  Fields outside the columns may be set on
//   any row; they are kept with the row (as JSON) and a field that the row
//   lacks reads as absent (std::nullopt), never as null.
// - A DbSession on `engine` is a unit of work: rows it reads are shared and
//   unique per id within it, changes reach the file on flush()/commit(), and
//   its destructor rolls back what was not committed and detaches its rows,
//   which stay readable as plain values.  It never throws from there.
// - Content (blob) columns are kept in a side table "<table>_tresc" keyed
//   by id, so that a change of the other columns never rewrites them.
// - Deferred (heavy) columns are read on first access, through the row's
//   session while it is attached, else through a connection of its own.
// - Queries cover the documentation's forms: equality and comparison
//   filters, IN, IS NULL, ordering (descending too), load_only and deferred
//   columns, first/all/count/scalar, column queries with length() and
//   coalesce(), bulk update and delete.  Every value is a bound parameter;
//   column names are checked against the class's columns.
// - The database file comes from set_database_path(), or from the setting
//   KALVIRON_DATABASE; a session without one fails with a Polish sentence.
// - The file is the user's: only an engine of OpenMode::Create (project
//   initialisation, create_project_database()) makes the schema, in a new
//   or empty file, and chooses its journal mode (write-ahead logging).
//   Every other engine opens the file as it is and first checks that it is
//   a project database of this shape (ProjectDatabaseError otherwise);
//   OpenMode::ReadOnly writes nothing to it and leaves no file beside it.
// - get_bind().dialect.name is "sqlite".

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"

namespace kal::sqlite {
class Connection;
} // namespace kal::sqlite

namespace kal::host::database {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "database";

/// The name of the setting that gives the database file.
inline constexpr const char* DATABASE_SETTING = "KALVIRON_DATABASE";

/// How an engine opens its database file.
enum class OpenMode {
    /// An existing project database, read and written as it is.
    ReadWrite,
    /// An existing project database, only read.
    ReadOnly,
    /// A new project database: a missing or empty file gets the schema; an
    /// existing project database is opened as with ReadWrite, any other
    /// file is refused.
    Create,
};

/// The file is missing, is no project database, or is one of another shape;
/// the message is a Polish sentence that names the file and what is wrong.
class ProjectDatabaseError : public kal::Error {
public:
    using kal::Error::Error;
};

// --- schema ----------------------------------------------------------------

enum class ColumnKind { Integer, Real, Text, Boolean, Date, DateTime, Blob };

struct Column {
    std::string name;
    ColumnKind kind;
    /// Left unloaded by bez_ciezkich_kolumn_projektu().
    bool heavy = false;
};

/// The mapping of one row class to its table.
struct TableInfo {
    std::string class_name;
    std::string table;
    /// In table order; the first is `id`.
    std::vector<Column> columns;

    /// The column of that name, or null.
    const Column* find(std::string_view name) const;
    /// The column; AttributeError "type object '<class>' has no attribute '<name>'".
    const Column& require(std::string_view name) const;
};

class DbSession;
class Engine;

// --- rows ------------------------------------------------------------------

/// One row object.  Copies share nothing; rows travel as shared pointers.
class Row {
public:
    virtual ~Row() = default;
    Row(const Row&) = default;
    Row& operator=(const Row&) = default;
    Row(Row&&) = default;
    Row& operator=(Row&&) = default;

    const TableInfo& table() const { return *m_table; }
    /// The field's value; nothing when the row lacks the field (an extra field
    /// never set).  A deferred column is read now.
    std::optional<Value> get(std::string_view name) const;
    /// get(), or `fallback` when the row lacks the field.
    Value get_or(std::string_view name, Value fallback = {}) const;
    bool has(std::string_view name) const;
    /// Whether a deferred column is still unread: the row then holds nothing
    /// of its own for it, and the database's value is the one it gives.
    bool deferred(std::string_view name) const { return m_deferred.count(std::string(name)) != 0; }
    /// Sets a column (TypeError for a value of another kind) or an extra field.
    void set(const std::string& name, Value value);
    /// Removes an extra field (false when absent); a column becomes null.
    bool erase(std::string_view name);
    /// The database id, or nothing before the row is flushed.
    std::optional<std::int64_t> id() const;
    /// The names of the extra fields, in order.
    std::vector<std::string> extra_names() const;

protected:
    explicit Row(const TableInfo& table) : m_table(&table) {}
    /// The engine of the session that last held the row (null for a new row).
    const std::shared_ptr<Engine>& row_engine() const { return m_engine; }

private:
    friend class DbSession;
    friend class QueryBase;
    friend DbSession* object_session(const Row& row);
    friend void set_committed_value(Row& row, const std::string& name, Value value);

    void load_deferred(const std::string& name) const;

    const TableInfo* m_table;
    mutable std::map<std::string, Value> m_values;
    Value m_extra = Value::map();
    mutable std::set<std::string> m_deferred;
    std::set<std::string> m_dirty;
    bool m_extra_dirty = false;
    bool m_persistent = false;
    DbSession* m_session = nullptr;
    std::shared_ptr<Engine> m_engine;
};

class Dzialka;

class Projekt final : public Row {
public:
    Projekt() : Row(info()) {}
    static const TableInfo& info();
    /// The project's Dzialka rows in stored (id) order; through the row's
    /// session while attached, else read anew.
    std::vector<std::shared_ptr<Dzialka>> dzialki() const;
};

class Dzialka final : public Row {
public:
    Dzialka() : Row(info()) {}
    static const TableInfo& info();
};

class Budynek final : public Row {
public:
    Budynek() : Row(info()) {}
    static const TableInfo& info();
};

class OperatDokument final : public Row {
public:
    OperatDokument() : Row(info()) {}
    static const TableInfo& info();
};

class PunktGraniczny final : public Row {
public:
    PunktGraniczny() : Row(info()) {}
    static const TableInfo& info();
};

// --- expressions -----------------------------------------------------------

/// A column, a bound literal or a SQL function of them.
struct Expr {
    enum class Kind { Column, Literal, Length, Coalesce } kind = Kind::Literal;
    std::string column;
    Value literal;
    std::vector<Expr> args;
};

/// The column of the queried class.
Expr col(std::string name);
/// A literal, always bound.
Expr lit(Value value);

/// The SQL function namespace (func.length, func.coalesce).
namespace func {
/// LENGTH(arg): the length of a text column or expression.
Expr length(Expr arg);
/// COALESCE(args...): the first of `args` that is not null.
Expr coalesce(std::vector<Expr> args);
} // namespace func

/// A filter condition.
struct Cond {
    enum class Kind { Compare, In, IsNull, IsNotNull, And, Or } kind = Kind::Compare;
    std::string op;
    Expr left;
    Expr right;
    std::vector<Value> values;
    std::vector<Cond> parts;
};

/// left = right, left != right and the orderings, `right` bound; == and !=
/// with a null `right` become IS NULL and IS NOT NULL.
Cond operator==(Expr left, Value right);
Cond operator!=(Expr left, Value right);
Cond operator<(Expr left, Value right);
Cond operator<=(Expr left, Value right);
Cond operator>(Expr left, Value right);
Cond operator>=(Expr left, Value right);
/// column IN (values); an empty list matches nothing.
Cond in_(Expr left, std::vector<Value> values);
/// left IS NULL.
Cond is_null(Expr left);
/// left IS NOT NULL.
Cond is_not_null(Expr left);
/// All of `parts` (AND, parenthesised); no part matches every row.
Cond and_(std::vector<Cond> parts);
/// Any of `parts` (OR, parenthesised); no part matches nothing.
Cond or_(std::vector<Cond> parts);

struct OrderTerm {
    Expr expr;
    bool descending = false;
    /// NULLS LAST written out, so that every server places the nulls alike.
    bool nulls_last = false;
};
/// Ascending order by `expr`.
OrderTerm asc(Expr expr);
/// Descending order by `expr`.
OrderTerm desc(Expr expr);
/// The term with its nulls after every value (nullslast()).
OrderTerm nulls_last(OrderTerm term);

/// Which columns a query loads.
struct LoadOptions {
    /// Load only these (the id always); empty = all.
    std::vector<std::string> only;
    /// Leave these unloaded.
    std::vector<std::string> deferred;
};

/// Column-restricted loading of a row (load_only).
LoadOptions load_only(std::vector<std::string> columns);

// --- queries ---------------------------------------------------------------

/// A date column's stored text "YYYY-MM-DD", or nothing.
std::optional<Date> parse_iso_date(const std::string& text);
/// A timestamp column's stored text ("YYYY-MM-DD", with "T" or " " and
/// "HH:MM:SS[.ffffff]" after it), or nothing.
std::optional<DateTime> parse_iso_datetime(const std::string& text);

/// The WHERE and ORDER BY parts that row and column queries share.
class QueryCriteria {
public:
    void filter(Cond condition);
    /// Equality of each named column.
    void filter_by(const std::map<std::string, Value>& equalities);
    void order_by(OrderTerm term);
    /// " WHERE …" (or nothing) and " ORDER BY …" (or nothing) of the table,
    /// their values appended to `params`.
    std::string where_sql(const TableInfo& table, std::vector<Value>& params) const;
    std::string order_sql(const TableInfo& table, std::vector<Value>& params) const;

private:
    std::vector<Cond> m_filters;
    std::vector<OrderTerm> m_order;
};

/// The untyped part of a row query.
class QueryBase {
public:
    QueryBase(DbSession& session, const TableInfo& table) : m_session(&session), m_table(&table) {}

    QueryBase& filter(Cond condition);
    /// Equality of each named column.
    QueryBase& filter_by(const std::map<std::string, Value>& equalities);
    QueryBase& order_by(OrderTerm term);
    QueryBase& options(const LoadOptions& options);
    std::int64_t count();
    /// Bulk UPDATE of the matching rows; rows already loaded are left as
    /// they are (synchronize_session=False).  The number of rows changed.
    std::int64_t update(const std::map<std::string, Value>& values);
    /// Bulk DELETE of the matching rows (synchronize_session=False).
    std::int64_t delete_();

protected:
    friend class DbSession;
    std::vector<std::shared_ptr<Row>> fetch(std::optional<int> limit);

private:
    DbSession* m_session;
    const TableInfo* m_table;
    QueryCriteria m_criteria;
    LoadOptions m_options;
};

/// A query of rows of class T.
template <class T> class Query : public QueryBase {
public:
    explicit Query(DbSession& session) : QueryBase(session, T::info()) {}
    Query& filter(Cond condition) {
        QueryBase::filter(std::move(condition));
        return *this;
    }
    Query& filter_by(const std::map<std::string, Value>& equalities) {
        QueryBase::filter_by(equalities);
        return *this;
    }
    Query& order_by(OrderTerm term) {
        QueryBase::order_by(std::move(term));
        return *this;
    }
    Query& options(const LoadOptions& options) {
        QueryBase::options(options);
        return *this;
    }
    /// The first matching row, or null.
    std::shared_ptr<T> first() {
        auto rows = fetch(1);
        return rows.empty() ? nullptr : std::static_pointer_cast<T>(rows.front());
    }
    std::vector<std::shared_ptr<T>> all() {
        std::vector<std::shared_ptr<T>> out;
        for (auto& row : fetch(std::nullopt)) {
            out.push_back(std::static_pointer_cast<T>(row));
        }
        return out;
    }
};

/// A query of expressions over one class's table (session.query(cols...)).
class ColumnQuery {
public:
    ColumnQuery(DbSession& session, const TableInfo& table, std::vector<Expr> columns)
        : m_session(&session), m_table(&table), m_columns(std::move(columns)) {}
    ColumnQuery& filter(Cond condition);
    ColumnQuery& filter_by(const std::map<std::string, Value>& equalities);
    ColumnQuery& order_by(OrderTerm term);
    std::vector<std::vector<Value>> all();
    /// The first result row, or nothing.
    std::optional<std::vector<Value>> first();
    /// The first `count` result rows (all of them when there are fewer).
    std::vector<std::vector<Value>> first_rows(std::size_t count);
    /// The first column of the first row; null when there is none.
    Value scalar();

private:
    std::vector<std::vector<Value>> run(std::optional<int> limit);

    DbSession* m_session;
    const TableInfo* m_table;
    std::vector<Expr> m_columns;
    QueryCriteria m_criteria;
};

// --- engine and session ----------------------------------------------------

/// The database the sessions open.  Its file is fixed when a session first
/// needs it: set_database_path(), else the KALVIRON_DATABASE setting.
class Engine {
public:
    Engine();
    explicit Engine(std::string path, OpenMode mode = OpenMode::ReadWrite);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    void set_database_path(std::string path, OpenMode mode = OpenMode::ReadWrite);
    /// The file in effect; empty when none is given.
    std::string database_path() const;
    OpenMode open_mode() const;
    /// A new connection on the file, opened as the mode says; kal::Error
    /// "Nie wskazano pliku bazy danych projektu (...)" without a file,
    /// ProjectDatabaseError for a file that is no project database of this
    /// shape (checked, and with OpenMode::Create the schema made, on the
    /// first connection to the file).
    std::unique_ptr<sqlite::Connection> connect();
    /// Takes back the connection of a session that ended outside a
    /// transaction, so that the next session on the same file opens none;
    /// a few are kept, the others closed.
    void release(std::unique_ptr<sqlite::Connection> connection) noexcept;
    /// The name of the server kind the engine reports ("sqlite"); a test may
    /// set "postgresql" to reproduce a server installation (the engine
    /// stays SQLite).
    void set_dialect_name(std::string name);
    std::string dialect_name() const;

private:
    mutable std::mutex m_mutex;
    std::string m_path;
    OpenMode m_mode = OpenMode::ReadWrite;
    std::string m_dialect_name = "sqlite";
    /// A connection held open beside the sessions' own, so that a session
    /// that ends is never the last one on the file: the write-ahead log is
    /// then kept and not checkpointed, synced and removed at every end.
    std::shared_ptr<sqlite::Connection> m_keeper;
    std::string m_keeper_path;
    OpenMode m_keeper_mode = OpenMode::ReadWrite;
    /// How the connections open the kept file (chosen when it was checked).
    int m_access = 0;
    /// Connections of ended sessions on the keeper's file, ready for reuse.
    std::vector<std::unique_ptr<sqlite::Connection>> m_idle;
};

/// The dialect of the session's bind.
struct Dialect {
    std::string name;
};

/// A scoped unit of work on `engine`.
class DbSession {
public:
    explicit DbSession(std::shared_ptr<Engine> engine);
    ~DbSession();
    DbSession(const DbSession&) = delete;
    DbSession& operator=(const DbSession&) = delete;
    DbSession(DbSession&&) = delete;
    DbSession& operator=(DbSession&&) = delete;

    /// The row of that id (from this session when it holds it), or null.
    template <class T> std::shared_ptr<T> get(std::int64_t id, const LoadOptions& options = {}) {
        return std::static_pointer_cast<T>(get_row(T::info(), id, options));
    }
    template <class T> Query<T> query() { return Query<T>(*this); }
    ColumnQuery query_columns(const TableInfo& table, std::vector<Expr> columns) {
        return ColumnQuery(*this, table, std::move(columns));
    }
    /// Takes a new row into the session (written on flush).
    void add(const std::shared_ptr<Row>& row);
    /// Marks a row for deletion (on flush).
    void delete_(const std::shared_ptr<Row>& row);
    /// Writes pending changes; new rows get their id.
    void flush();
    /// flush() and commit the transaction.
    void commit();
    /// Whether writes were flushed and not yet committed: the file is then
    /// locked for every other writer until this session ends its transaction.
    bool holds_uncommitted_writes() const;
    /// Discards what was not committed; the session's rows are detached.
    void rollback();
    /// Detaches every row of the session; their values stay readable.
    void expunge_all();
    /// rollback() of what is uncommitted, detach, release the connection.
    void close() noexcept;
    Dialect dialect() const { return Dialect{"sqlite"}; }
    /// The open connection (opened on first need).
    sqlite::Connection& connection();
    const std::shared_ptr<Engine>& engine() const { return m_engine; }
    /// The engine the session works on (its dialect_name() tells the server).
    Engine* get_bind() const { return m_engine.get(); }

private:
    friend class QueryBase;
    friend class ColumnQuery;
    friend class Projekt;

    std::shared_ptr<Row> get_row(const TableInfo& table, std::int64_t id,
                                 const LoadOptions& options);
    std::shared_ptr<Row> adopt(std::shared_ptr<Row> loaded);
    void begin();
    void detach_all() noexcept;

    std::shared_ptr<Engine> m_engine;
    std::unique_ptr<sqlite::Connection> m_connection;
    std::map<std::pair<std::string, std::int64_t>, std::shared_ptr<Row>> m_identity;
    std::vector<std::shared_ptr<Row>> m_new;
    std::vector<std::shared_ptr<Row>> m_deleted;
};

/// The session that holds the row, or null for a detached row.
DbSession* object_session(const Row& row);

/// Sets a column of a row to the value the database already holds for it
/// (written and committed elsewhere): the row shows the value and no session
/// writes it again; a change of that column not yet flushed is dropped.
void set_committed_value(Row& row, const std::string& name, Value value);

/// Lets statements that read or write large document contents wait for a
/// locked database (60 s) instead of failing at once.
void ustaw_timeout_zapisu_blob(DbSession& session);

/// While alive, collects the text of every statement compiled on this
/// thread, in order (tests check which columns a loader reads).  Nests: an
/// inner log hides the statements from the outer one.
class StatementLog {
public:
    StatementLog();
    ~StatementLog();
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;
    StatementLog(StatementLog&&) = delete;
    StatementLog& operator=(StatementLog&&) = delete;

    const std::vector<std::string>& statements() const { return *m_statements; }
    void clear() { m_statements->clear(); }

private:
    std::shared_ptr<std::vector<std::string>> m_statements =
        std::make_shared<std::vector<std::string>>();
    std::function<void(const std::string&)> m_previous;
};

/// The query options that leave the heavy columns of Projekt unloaded.
LoadOptions bez_ciezkich_kolumn_projektu();

// --- the writer gate ----------------------------------------------------------

/// How long a writer waits for another writer's gate, in milliseconds.
inline constexpr int WRITER_GATE_WAIT_MS = 60000;

/// The one gate every writer of a project database passes before it writes
/// the database or a file of its project: the process's turn, an exclusive
/// lock on the database's folder (taken before the database's own write
/// lock and kept until every file of the run is in place), and the refusal
/// of a database file with more than one name (hard links: each name would
/// have a log of its own, and writes through one would wipe those through
/// another).  Nested gates of one thread share the lock; a gate that was
/// not had counts for nothing.
class WriterGate {
public:
    WriterGate() = default;
    WriterGate(WriterGate&& other) noexcept
        : m_counted(std::exchange(other.m_counted, false)), m_refusal(std::move(other.m_refusal)) {}
    WriterGate& operator=(WriterGate&& other) noexcept;
    WriterGate(const WriterGate&) = delete;
    WriterGate& operator=(const WriterGate&) = delete;
    ~WriterGate();

    /// Takes the gate of the database file `database` (nothing is checked
    /// nor locked for an empty path).  ValueError for a file with more than
    /// one name, naming the file and its count of names; OsError when the
    /// folder keeps no locks or another run keeps it past the wait.
    static WriterGate take(const std::string& database);
    /// take(), or a gate not had (held() false) whose refusal() says why.
    static WriterGate try_take(const std::string& database);

    /// Whether the gate is had.
    bool held() const noexcept { return m_counted; }
    /// Why the gate could not be had (empty when it is).
    const std::string& refusal() const noexcept { return m_refusal; }

private:
    bool m_counted = false;
    std::string m_refusal;
};

/// Whether the calling thread holds the writer gate (a WriterGate had and
/// not yet let go): what a run may store beside the writes it was asked
/// for, it stores only then.
bool writer_gate_held() noexcept;

/// Takes the gate on the file of `session`'s engine, then begins the
/// session's transaction as the database's one writer: its commits synced
/// in full (synchronous=FULL: a commit that returned is on the disk, a
/// failed sync fails the commit), BEGIN IMMEDIATE waiting as long as the
/// connection's busy timeout, and the database's id made when it has none
/// (database_identity()).  A session already in a transaction keeps it.
[[nodiscard]] WriterGate begin_synced_writing(DbSession& session);

/// The id the database keeps of itself: a random text made once, when the
/// database is made (or, for a database made before it kept one, by its
/// next writer, with that writer's commit), so that a project folder's
/// marker can name its database and still match a copy moved with it.
/// Nothing for a database that has none yet.
std::optional<std::string> database_identity(DbSession& session);

/// Makes `path` a new project database (the schema, write-ahead logging)
/// when it is missing or empty; an existing project database is left as it
/// is; any other file is refused with ProjectDatabaseError.
void create_project_database(const std::string& path);

/// The module object registered under MODULE_NAME: the nine load names that
/// are values or functions, and the ORM facilities.  A test may blank a
/// member to reproduce a host that lacks the name.
struct Api {
    std::shared_ptr<Engine> engine = std::make_shared<Engine>();
    std::function<void(DbSession&)> ustaw_timeout_zapisu_blob = database::ustaw_timeout_zapisu_blob;
    std::function<LoadOptions()> bez_ciezkich_kolumn_projektu =
        database::bez_ciezkich_kolumn_projektu;
    std::function<LoadOptions(std::vector<std::string>)> load_only = database::load_only;
    std::function<DbSession*(const Row&)> object_session = database::object_session;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it;
/// `database_path` (when not empty) is the engine's file.
std::shared_ptr<Api> register_standin(const std::string& database_path = "");

} // namespace kal::host::database
