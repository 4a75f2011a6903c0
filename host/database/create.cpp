// The making of a new project database file.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "host/database/database.hpp"
#include "host/database/detail/internal.hpp"

namespace kal::host::database::detail {

namespace {

/// Removes the files the library may keep beside a database file.
void remove_companions(const std::string& path) noexcept {
    std::error_code ignored;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path + suffix, ignored);
    }
}

/// The table of the database's own id: one row, made once.
constexpr const char* kIdentityTable = "tozsamosc_bazy";

bool has_identity_table(sqlite::Connection& connection) {
    auto statement = connection.prepare(
        "SELECT 1 FROM \"sqlite_master\" WHERE \"type\" = 'table' AND \"name\" = ?");
    statement.bind(1, sqlite::Param::of_text(kIdentityTable));
    return statement.step();
}

std::optional<std::string> stored_identity(sqlite::Connection& connection) {
    if (!has_identity_table(connection)) {
        return std::nullopt;
    }
    auto statement = connection.prepare("SELECT \"baza_id\" FROM " + quoted(kIdentityTable) +
                                        " WHERE \"id\" = 1");
    if (!statement.step()) {
        return std::nullopt;
    }
    return statement.column_bytes(0);
}

} // namespace

// The id is random, not the file's path, so that a database copied or moved
// with its project folder is still the one the folder's marker names.  A
// database made before ids were kept gets its id from its next writer, in
// that writer's transaction: a failed run leaves it as it was.
std::string keep_identity(sqlite::Connection& connection) {
    if (auto known = stored_identity(connection)) {
        return *known;
    }
    connection.exec("CREATE TABLE IF NOT EXISTS " + quoted(kIdentityTable) +
                    " (\"id\" INTEGER PRIMARY KEY CHECK (\"id\" = 1), \"baza_id\" TEXT NOT NULL)");
    std::string made = kal::hash::uuid4_hex();
    auto statement = connection.prepare("INSERT INTO " + quoted(kIdentityTable) +
                                        " (\"id\", \"baza_id\") VALUES (1, ?)");
    statement.bind(1, sqlite::Param::of_text(made));
    statement.step();
    return made;
}

// The project's choice of journal is a write-ahead log, so that a commit
// appends to it and syncs once instead of copying pages to a rollback
// journal and syncing both files.  The file is made whole beside its place
// and then put there, so that a failed or interrupted creation never leaves
// a file without the schema; a missing file's name is taken only while
// still free.  The schema is committed through a rollback journal, synced
// in full, and the switch to the log is made after it: the file is then
// whole on the disk by itself, and no log of its own must travel with it.
// A failure leaves neither the file nor a file beside it.
void create_schema(const std::string& path, bool replace_empty) {
    const std::filesystem::path target(path);
    kal::fs::TempFile file = kal::fs::make_temp_file_beside(target, ".kalviron-nowa-baza-");
    file.meant_for(target);
    const std::string made = file.path().string();
    try {
        file.close();
        {
            auto connection = std::make_unique<sqlite::Connection>(made, sqlite::Access::Existing);
            connection->exec("PRAGMA synchronous=FULL");
            connection->exec("BEGIN");
            for (const auto& statement : schema_statements()) {
                connection->exec(statement);
            }
            keep_identity(*connection);
            connection->exec("COMMIT");
            connection->exec("PRAGMA journal_mode=WAL");
        }
        remove_companions(made);
        // A log or index beside a missing or empty file is a leftover of a
        // database removed without them; the new file must not take it for
        // its own.
        std::error_code ignored;
        std::filesystem::remove(path + "-wal", ignored);
        std::filesystem::remove(path + "-shm", ignored);
        if (replace_empty) {
            file.commit(target);
        } else if (!file.commit_new(target)) {
            throw ProjectDatabaseError("Plik bazy projektu " + path +
                                       " powstał w trakcie jej zakładania");
        }
    } catch (...) {
        remove_companions(made);
        throw;
    }
}

} // namespace kal::host::database::detail

namespace kal::host::database {

std::optional<std::string> database_identity(DbSession& session) {
    return detail::stored_identity(session.connection());
}

} // namespace kal::host::database
