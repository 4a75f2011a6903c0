// The making of a new project database file.

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "host/database/database.hpp"
#include "host/database/internal.hpp"

namespace kal::host::database::detail {

namespace {

/// Removes the files the library may keep beside a database file.
void remove_companions(const std::string& path) noexcept {
    std::error_code ignored;
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        std::filesystem::remove(path + suffix, ignored);
    }
}

} // namespace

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
