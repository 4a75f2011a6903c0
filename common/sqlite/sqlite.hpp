#pragma once

// RAII over libsqlite3: one owner of a connection, one of a prepared
// statement.  Every value reaches SQL through a bound parameter; the only
// texts compiled as SQL are the callers' own statement texts.  A failure of
// the library is a kal::Error whose what() is the caller's Polish sentence
// with the library's text in parentheses (a Failure with the library's
// code); a write refused because the database may only be read, a full
// disk, a disk error and a database held by another program past the busy
// timeout are said so in the sentence.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/core/errors.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace kal::sqlite {

/// The kind of a column value in a result row.
enum class ColumnType { Null, Integer, Real, Text, Blob };

/// One parameter value.  A text or blob either owns its bytes or views
/// bytes that lie elsewhere (viewing_text, viewing_blob): those are bound
/// without a copy, so they must stay where they are, unchanged, until the
/// statement that binds them is reset or destroyed.
struct Param {
    enum class Kind { Null, Integer, Real, Text, Blob } kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string bytes;
    std::optional<std::string_view> viewed;

    static Param null() { return {}; }
    static Param of_int(std::int64_t v) {
        Param p;
        p.kind = Kind::Integer;
        p.integer = v;
        return p;
    }
    static Param of_real(double v) {
        Param p;
        p.kind = Kind::Real;
        p.real = v;
        return p;
    }
    static Param of_text(std::string v) {
        Param p;
        p.kind = Kind::Text;
        p.bytes = std::move(v);
        return p;
    }
    static Param of_blob(std::string v) {
        Param p;
        p.kind = Kind::Blob;
        p.bytes = std::move(v);
        return p;
    }
    static Param viewing_text(std::string_view v) { return viewing(Kind::Text, v); }
    static Param viewing_blob(std::string_view v) { return viewing(Kind::Blob, v); }
    /// The text or blob bytes, owned or viewed.
    std::string_view content() const { return viewed ? *viewed : std::string_view(bytes); }

private:
    static Param viewing(Kind kind, std::string_view v) {
        Param p;
        p.kind = kind;
        p.viewed = v;
        return p;
    }
};

class Statement;

/// A failure of the library: what() as every failure of this wrapper, with
/// the library's result code, so that a caller can tell a busy, full,
/// read-only or failing file from a file that is no database.
class Failure : public kal::Error {
public:
    Failure(const std::string& message, int code) : kal::Error(message), m_code(code) {}
    /// The library's extended result code.
    int code() const noexcept { return m_code; }

private:
    int m_code = 0;
};

/// Sees the text of every statement compiled on this thread (a statement
/// log of tests); an empty function stops it.  Returns the one it replaces.
using PrepareObserver = std::function<void(const std::string& sql)>;
PrepareObserver set_prepare_observer(PrepareObserver observer);

/// How a connection opens its file.
enum class Access {
    /// Read and write; a missing file is created.
    Create,
    /// Read and write an existing file; a missing one is an error.
    Existing,
    /// Only read an existing file.
    ReadOnly,
    /// Only read an existing file that nobody can be writing (no locks, no
    /// files made beside it): for a file of write-ahead logging that this
    /// process may not write and that has no log beside it.
    Immutable,
};

/// An open database connection; move-only, closed by its destructor.
class Connection {
public:
    /// Opens the database file as `access` says; kal::OsError with
    /// "Nie można otworzyć bazy danych <path>" when the library refuses, a
    /// Failure with its sentence for a busy, read-only, full or failing file.
    explicit Connection(const std::string& path, Access access = Access::Create);
    Connection(Connection&&) noexcept = default;
    Connection& operator=(Connection&&) noexcept = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() = default;

    /// Runs statements that take no parameters (schema, transactions).
    /// Failure, its sentence naming the database, when one fails.
    void exec(const std::string& sql);
    /// Compiles one statement (the prepare observer sees it first).  Failure
    /// when the library refuses it: "Błąd zapytania do bazy danych <path>",
    /// or the sentence of a busy, read-only, full or failing file.
    Statement prepare(const std::string& sql);
    /// The row id of the last insert.
    std::int64_t last_insert_rowid() const;
    /// Rows changed by the last statement.
    std::int64_t changes() const;
    /// Waits up to `ms` for a locked database before failing.
    void busy_timeout(int ms);
    /// Whether a transaction is open.
    bool in_transaction() const;
    /// The file it was opened on.
    const std::string& path() const { return m_path; }
    /// The whole text or blob of `column` in the row `rowid` of `table`,
    /// read straight into the returned buffer (no copy of the library's own).
    std::string read_blob(const std::string& table, const std::string& column,
                          std::int64_t rowid) const;
    /// The same bytes handed to `sink` in order, at most `piece` bytes a
    /// call, so that a long value is never held whole.
    void read_blob_pieces(const std::string& table, const std::string& column, std::int64_t rowid,
                          std::size_t piece,
                          const std::function<void(std::string_view)>& sink) const;

private:
    friend class Statement;
    struct Closer {
        void operator()(sqlite3* db) const noexcept;
    };
    std::unique_ptr<sqlite3, Closer> m_db;
    std::string m_path;
};

/// A prepared statement; move-only, finalised by its destructor.
class Statement {
public:
    Statement(Statement&&) noexcept = default;
    Statement& operator=(Statement&&) noexcept = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() = default;

    /// Binds the 1-based parameter `index`: a copy of owned bytes, viewed
    /// bytes where they lie.
    void bind(int index, const Param& value);
    /// Advances; true while a row is ready, false when the statement is
    /// done.  Failure otherwise: "Błąd wykonania zapytania do bazy danych",
    /// or the sentence of a busy, read-only, full or failing file.
    bool step();
    /// Resets for another run with new bindings.
    void reset();

    int column_count() const;
    ColumnType column_type(int column) const;
    std::int64_t column_int(int column) const;
    double column_real(int column) const;
    /// Text or blob bytes.
    std::string column_bytes(int column) const;

private:
    friend class Connection;
    struct Finaliser {
        void operator()(sqlite3_stmt* stmt) const noexcept;
    };
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    sqlite3* m_db;
    std::unique_ptr<sqlite3_stmt, Finaliser> m_stmt;
};

} // namespace kal::sqlite
