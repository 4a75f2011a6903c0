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

// The project's choice of journal is a write-ahead log, so that a commit
// appends to it and syncs once instead of copying pages to a rollback
// journal and syncing both files.  The file is made whole beside its place
// and then put there, so that a failed or interrupted creation never leaves
// a file without the schema; a missing file's name is taken only while
// still free.
void create_schema(const std::string& path, bool replace_empty) {
    const std::filesystem::path target(path);
    kal::fs::TempFile file = kal::fs::make_temp_file_beside(target, ".kalviron-nowa-baza-");
    file.close();
    {
        auto connection =
            std::make_unique<sqlite::Connection>(file.path().string(), sqlite::Access::Existing);
        connection->exec("PRAGMA journal_mode=WAL");
        connection->exec("BEGIN");
        for (const auto& statement : schema_statements()) {
            connection->exec(statement);
        }
        connection->exec("COMMIT");
    }
    // A log or index beside a missing or empty file is a leftover of a
    // database removed without them; the new file must not take it for its own.
    std::error_code ignored;
    std::filesystem::remove(path + "-wal", ignored);
    std::filesystem::remove(path + "-shm", ignored);
    if (replace_empty) {
        file.commit(target);
    } else if (!file.commit_new(target)) {
        throw ProjectDatabaseError("Plik bazy projektu " + path +
                                   " powstal w trakcie jej zakladania");
    }
}

} // namespace kal::host::database::detail
