#include "common/sqlite/sqlite.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

#include <sqlite3.h>

#include "common/core/errors.hpp"

namespace kal::sqlite {

namespace {

/// The file of the connection, for a message.
std::string file_of(sqlite3* db) {
    const char* name = db != nullptr ? sqlite3_db_filename(db, "main") : nullptr;
    return name != nullptr && *name != '\0' ? std::string(name) : std::string("w pamieci");
}

/// The folder of a database file, for a message.
std::string folder_of(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : file.substr(0, slash);
}

/// The library's code as the system's error number tells it: a full disk
/// is SQLITE_FULL and a failing device SQLITE_IOERR whatever step met it
/// (a sync, a truncation, the opening of the log or of its index).
int effective_code(int code, int system_errno) {
    const int primary = code & 0xff;
    const bool medium = primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN ||
                        primary == SQLITE_FULL || primary == SQLITE_READONLY ||
                        primary == SQLITE_NOTADB;
    if (medium && (system_errno == ENOSPC || system_errno == EDQUOT)) {
        return SQLITE_FULL;
    }
    if (medium && system_errno == EIO) {
        return primary == SQLITE_IOERR ? code : SQLITE_IOERR;
    }
    return code;
}

/// The sentence for a failure of `file` whose kind the user can act on; empty for others.
std::string known_failure_of(const std::string& file, int code, int system_errno) {
    if (code == SQLITE_READONLY_ROLLBACK) {
        return "Baza danych " + file + " ma niedokończoną transakcję innego programu (plik " +
               file + "-journal), której nie można wycofać bez zmiany pliku: nie otwarto jej";
    }
    const int primary = code & 0xff;
    // The library tells a lock the file system refuses as a busy file.
    if (system_errno == ENOLCK &&
        (primary == SQLITE_BUSY || primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN)) {
        return "Nie można zablokować bazy danych " + file + ": system plików folderu " +
               folder_of(file) + " nie obsługuje blokad plików: nie zapisano zmian";
    }
    switch (effective_code(code, system_errno) & 0xff) {
    case SQLITE_BUSY:
        return "Baza danych " + file + " jest zajęta przez inny program: nie zapisano zmian";
    case SQLITE_IOERR:
        return "Błąd dysku (wejścia-wyjścia) przy dostępie do bazy danych " + file +
               ": nie zapisano zmian";
    case SQLITE_READONLY:
        return "Baza danych " + file + " jest tylko do odczytu: nie zapisano zmian";
    case SQLITE_FULL:
        return "Brak miejsca na dysku dla bazy danych " + file + ": nie zapisano zmian";
    case SQLITE_NOTADB:
        return "Plik " + file + " nie jest baza danych SQLite";
    default:
        return {};
    }
}

/// The error of the last file the library could not open for this thread
/// since the current call into it began, when it tells the medium (a full
/// disk, a failing device): the library tries a refused log or index again
/// for reading only, and records the error of that second try (the file is
/// not there), so the first one is kept here.
thread_local int t_refused_open = 0;
/// The last such error on this thread, kept across calls: the library opens
/// a log's index read-only when the device refuses it, and a write meets
/// that in a later call as a read-only database.
thread_local int t_last_refused_open = 0;

using OpenCall = int (*)(const char*, int, int);
OpenCall g_library_open = nullptr;

bool tells_the_medium(int error) { return error == ENOSPC || error == EDQUOT || error == EIO; }

int recording_open(const char* file, int flags, int mode) {
    const int fd = g_library_open(file, flags, mode);
    if (fd < 0) {
        const int error = errno;
        if (tells_the_medium(error)) {
            t_refused_open = error;
            t_last_refused_open = error;
        }
        errno = error;
    }
    return fd;
}

/// Puts recording_open in place of the open call of the library's default
/// file system layer, once.
void record_refused_opens() {
    static const bool installed = [] {
        sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
        if (vfs == nullptr || vfs->iVersion < 3 || vfs->xGetSystemCall == nullptr ||
            vfs->xSetSystemCall == nullptr) {
            return false;
        }
        g_library_open = reinterpret_cast<OpenCall>(vfs->xGetSystemCall(vfs, "open"));
        return g_library_open != nullptr &&
               vfs->xSetSystemCall(vfs, "open",
                                   reinterpret_cast<sqlite3_syscall_ptr>(&recording_open)) ==
                   SQLITE_OK;
    }();
    static_cast<void>(installed);
}

/// Begins a call into the library: an open refused before is no cause of
/// what this call meets.
void begin_call() noexcept { t_refused_open = 0; }

/// The system's error behind a failure: what the library recorded, the
/// error number its last failing call left (the library records none for a
/// lock it was refused, nor reliably for a failed sync), or that of an open
/// it was refused, the telling ones first.
int system_error(sqlite3* db, int last_errno) {
    const int recorded = sqlite3_system_errno(db);
    for (const int telling : {ENOSPC, EDQUOT, ENOLCK, EIO}) {
        if (recorded == telling || last_errno == telling || t_refused_open == telling) {
            return telling;
        }
    }
    return recorded;
}

/// system_error(), but a read-only refusal after the library was denied a
/// file by a failing or full device is that device's error.
int system_error_of(sqlite3* db, int code, int last_errno) {
    const int error = system_error(db, last_errno);
    if ((code & 0xff) == SQLITE_READONLY && !tells_the_medium(error) &&
        tells_the_medium(t_last_refused_open)) {
        return t_last_refused_open;
    }
    return error;
}

std::string known_failure(sqlite3* db, int code, int last_errno) {
    return known_failure_of(file_of(db), code, system_error_of(db, code, last_errno));
}

/// The code a Failure carries: the effective one, so that its callers tell
/// a full or failing disk by it.
int failure_code(sqlite3* db, int code, int last_errno) {
    return effective_code(code, system_error_of(db, code, last_errno));
}

/// Called right after the failing call of the library, so that errno is the one it left.
[[noreturn]] void fail(sqlite3* db, const std::string& sentence) {
    const int last_errno = errno;
    const std::string detail = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    const std::string known =
        db != nullptr ? known_failure(db, sqlite3_extended_errcode(db), last_errno) : std::string();
    throw Failure((known.empty() ? sentence : known) + " (" + detail + ")",
                  db != nullptr ? failure_code(db, sqlite3_extended_errcode(db), last_errno)
                                : SQLITE_NOMEM);
}

/// A file name as a URI ("file:" and the path with '%', '?' and '#'
/// escaped), so that query parameters can follow it.
std::string file_uri(const std::string& path) {
    std::string out = "file:";
    static const char* const kHex = "0123456789ABCDEF";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || byte < 0x20) {
            out.push_back('%');
            out.push_back(kHex[byte >> 4]);
            out.push_back(kHex[byte & 0x0f]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

thread_local PrepareObserver t_prepare_observer;

} // namespace

PrepareObserver set_prepare_observer(PrepareObserver observer) {
    PrepareObserver previous = std::move(t_prepare_observer);
    t_prepare_observer = std::move(observer);
    return previous;
}

void Connection::Closer::operator()(sqlite3* db) const noexcept {
    // Statements are finalised by their owners first; close_v2 defers the
    // close until the last one is gone, so the order cannot leak.
    sqlite3_close_v2(db);
}

void Statement::Finaliser::operator()(sqlite3_stmt* stmt) const noexcept { sqlite3_finalize(stmt); }

Connection::Connection(const std::string& path, Access access) : m_path(path) {
    record_refused_opens();
    begin_call();
    sqlite3* raw = nullptr;
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    std::string name = path;
    switch (access) {
    case Access::Create:
        break;
    case Access::Existing:
        flags = SQLITE_OPEN_READWRITE;
        break;
    case Access::ReadOnly:
        flags = SQLITE_OPEN_READONLY;
        break;
    case Access::Immutable:
        flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        name = file_uri(path) + "?immutable=1";
        break;
    }
    const int rc = sqlite3_open_v2(name.c_str(), &raw, flags, nullptr);
    m_db.reset(raw);
    if (rc != SQLITE_OK) {
        const std::string detail = raw != nullptr ? sqlite3_errmsg(raw) : "out of memory";
        const int code = raw != nullptr ? sqlite3_extended_errcode(raw) : SQLITE_NOMEM;
        const int system_errno = raw != nullptr ? system_error(raw, 0) : t_refused_open;
        const std::string known = known_failure_of(path, code, system_errno);
        m_db.reset();
        if (!known.empty()) {
            throw Failure(known + " (" + detail + ")", effective_code(code, system_errno));
        }
        throw OsError("Nie można otworzyć bazy danych " + path + " (" + detail + ")");
    }
    sqlite3_extended_result_codes(raw, 1);
    if ((flags & SQLITE_OPEN_READWRITE) != 0 && sqlite3_db_readonly(raw, "main") == 1) {
        // The library falls back to reading when it cannot open the file for
        // writing, whatever the reason: a failing device is no read-only file.
        int error = t_refused_open;
        if (error == 0) {
            const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            error = fd < 0 ? errno : 0;
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (tells_the_medium(error)) {
            m_db.reset();
            const int code = error == EIO ? SQLITE_IOERR : SQLITE_FULL;
            throw Failure(known_failure_of(path, code, error) + " (" + std::strerror(error) + ")",
                          code);
        }
    }
}

void Connection::exec(const std::string& sql) {
    begin_call();
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db.get(), sql.c_str(), nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const int last_errno = errno;
        std::string detail = message != nullptr ? message : sqlite3_errmsg(m_db.get());
        sqlite3_free(message);
        const std::string known = known_failure(m_db.get(), rc, last_errno);
        throw Failure((known.empty() ? "Błąd bazy danych " + m_path : known) + " (" + detail + ")",
                      failure_code(m_db.get(), sqlite3_extended_errcode(m_db.get()), last_errno));
    }
}

Statement Connection::prepare(const std::string& sql) {
    if (t_prepare_observer) {
        t_prepare_observer(sql);
    }
    begin_call();
    sqlite3_stmt* raw = nullptr;
    const int rc =
        sqlite3_prepare_v2(m_db.get(), sql.c_str(), static_cast<int>(sql.size()), &raw, nullptr);
    Statement statement(m_db.get(), raw);
    if (rc != SQLITE_OK) {
        fail(m_db.get(), "Błąd zapytania do bazy danych " + m_path);
    }
    return statement;
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(m_db.get()); }

std::int64_t Connection::changes() const { return sqlite3_changes(m_db.get()); }

void Connection::busy_timeout(int ms) { sqlite3_busy_timeout(m_db.get(), ms); }

namespace {

using BlobHandle = std::unique_ptr<sqlite3_blob, int (*)(sqlite3_blob*)>;

/// The value of `column` in the row `rowid` of `table`, opened for reading.
BlobHandle open_blob(sqlite3* db, const std::string& table, const std::string& column,
                     std::int64_t rowid) {
    begin_call();
    sqlite3_blob* blob = nullptr;
    if (sqlite3_blob_open(db, "main", table.c_str(), column.c_str(), rowid, 0, &blob) !=
        SQLITE_OK) {
        sqlite3_blob_close(blob);
        fail(db, "Błąd odczytu treści z bazy danych");
    }
    return BlobHandle(blob, sqlite3_blob_close);
}

} // namespace

std::string Connection::read_blob(const std::string& table, const std::string& column,
                                  std::int64_t rowid) const {
    const BlobHandle blob = open_blob(m_db.get(), table, column, rowid);
    std::string bytes(static_cast<std::size_t>(sqlite3_blob_bytes(blob.get())), '\0');
    if (!bytes.empty() && sqlite3_blob_read(blob.get(), bytes.data(),
                                            static_cast<int>(bytes.size()), 0) != SQLITE_OK) {
        fail(m_db.get(), "Błąd odczytu treści z bazy danych");
    }
    return bytes;
}

void Connection::read_blob_pieces(const std::string& table, const std::string& column,
                                  std::int64_t rowid, std::size_t piece,
                                  const std::function<void(std::string_view)>& sink) const {
    const BlobHandle blob = open_blob(m_db.get(), table, column, rowid);
    const auto size = static_cast<std::size_t>(sqlite3_blob_bytes(blob.get()));
    std::string bytes(std::min(piece, size), '\0');
    for (std::size_t offset = 0; offset < size; offset += bytes.size()) {
        const std::size_t count = std::min(bytes.size(), size - offset);
        if (sqlite3_blob_read(blob.get(), bytes.data(), static_cast<int>(count),
                              static_cast<int>(offset)) != SQLITE_OK) {
            fail(m_db.get(), "Błąd odczytu treści z bazy danych");
        }
        sink(std::string_view(bytes.data(), count));
    }
}

bool Connection::in_transaction() const { return sqlite3_get_autocommit(m_db.get()) == 0; }

namespace {

/// The bytes of a text or blob parameter; never null, which would bind a
/// null in place of an empty value.
const char* content_data(const Param& value) {
    const std::string_view content = value.content();
    return content.data() != nullptr ? content.data() : "";
}

/// Whether the library copies the bytes (owned by the parameter, which may
/// go before the statement runs) or reads them where they lie (viewed).
sqlite3_destructor_type content_lifetime(const Param& value) {
    return value.viewed ? SQLITE_STATIC : SQLITE_TRANSIENT;
}

} // namespace

void Statement::bind(int index, const Param& value) {
    int rc = SQLITE_OK;
    switch (value.kind) {
    case Param::Kind::Null:
        rc = sqlite3_bind_null(m_stmt.get(), index);
        break;
    case Param::Kind::Integer:
        rc = sqlite3_bind_int64(m_stmt.get(), index, value.integer);
        break;
    case Param::Kind::Real:
        rc = sqlite3_bind_double(m_stmt.get(), index, value.real);
        break;
    case Param::Kind::Text:
        rc = sqlite3_bind_text64(m_stmt.get(), index, content_data(value), value.content().size(),
                                 content_lifetime(value), SQLITE_UTF8);
        break;
    case Param::Kind::Blob:
        rc = sqlite3_bind_blob64(m_stmt.get(), index, content_data(value), value.content().size(),
                                 content_lifetime(value));
        break;
    }
    if (rc != SQLITE_OK) {
        fail(m_db, "Błąd parametru zapytania do bazy danych");
    }
}

bool Statement::step() {
    begin_call();
    const int rc = sqlite3_step(m_stmt.get());
    if (rc == SQLITE_ROW) {
        return true;
    }
    if (rc == SQLITE_DONE) {
        return false;
    }
    fail(m_db, "Błąd wykonania zapytania do bazy danych");
}

void Statement::reset() {
    sqlite3_reset(m_stmt.get());
    sqlite3_clear_bindings(m_stmt.get());
}

int Statement::column_count() const { return sqlite3_column_count(m_stmt.get()); }

ColumnType Statement::column_type(int column) const {
    switch (sqlite3_column_type(m_stmt.get(), column)) {
    case SQLITE_INTEGER:
        return ColumnType::Integer;
    case SQLITE_FLOAT:
        return ColumnType::Real;
    case SQLITE_TEXT:
        return ColumnType::Text;
    case SQLITE_BLOB:
        return ColumnType::Blob;
    default:
        return ColumnType::Null;
    }
}

std::int64_t Statement::column_int(int column) const {
    return sqlite3_column_int64(m_stmt.get(), column);
}

double Statement::column_real(int column) const {
    return sqlite3_column_double(m_stmt.get(), column);
}

std::string Statement::column_bytes(int column) const {
    const int type = sqlite3_column_type(m_stmt.get(), column);
    const void* data = type == SQLITE_BLOB
                           ? sqlite3_column_blob(m_stmt.get(), column)
                           : static_cast<const void*>(sqlite3_column_text(m_stmt.get(), column));
    const int size = sqlite3_column_bytes(m_stmt.get(), column);
    if (data == nullptr || size <= 0) {
        return {};
    }
    return std::string(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

} // namespace kal::sqlite
