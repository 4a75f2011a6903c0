/*
 * Replaces the stored digests of a document's source files with fresh ones, in a side table of the
 * project database. The project row is loaded first, then the old rows are deleted and the new
 * ones inserted within one transaction, one row for each file that the input_links walk reports. A
 * registered Api object hands the same function to other components.
 */
#include "host/input_fingerprints/input_fingerprints.hpp"

#include <filesystem>
#include <system_error>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/hash.hpp"
#include "common/value/py.hpp"
#include "host/input_links/input_links.hpp"

namespace kal::host::input_fingerprints {

void snapshot_document_sources(std::int64_t projekt_id, std::int64_t dokument_id,
                               const std::string& typ_dokumentu,
                               const std::shared_ptr<database::Engine>& db_engine) {
    if (!db_engine) {
        throw ValueError("snapshot_document_sources: brak silnika bazy danych");
    }
    database::DbSession session(db_engine);
    auto projekt =
        session.get<database::Projekt>(projekt_id, database::bez_ciezkich_kolumn_projektu());
    // Leaves before the table is created, so an unknown project changes nothing in the database.
    if (!projekt) {
        return;
    }
    sqlite::Connection& connection = session.connection();
    connection.exec(
        std::string("CREATE TABLE IF NOT EXISTS \"") + TABLE_NAME +
        "\" (\"id\" INTEGER PRIMARY KEY, \"dokument_id\" INTEGER, \"projekt_id\" INTEGER, "
        "\"typ_dokumentu\" TEXT, \"kolumna\" TEXT, \"sciezka\" TEXT, \"sha256\" TEXT, \"zapisano\" "
        "TEXT)");
    // Delete and inserts share one transaction, so other connections see either the earlier
    // snapshot or the complete new one.
    connection.exec("BEGIN");
    auto forget = connection.prepare(std::string("DELETE FROM \"") + TABLE_NAME +
                                     "\" WHERE \"dokument_id\" = ?");
    forget.bind(1, sqlite::Param::of_int(dokument_id));
    forget.step();
    // Read once, so that all rows of a snapshot carry the same time.
    const std::string now = clock::now().isoformat('T');
    // When no file is found, no row is inserted but the delete is still committed, which leaves
    // the document without digests.
    input_links::for_each_source_file(
        *projekt, [&](const char* column, const std::filesystem::path& file) {
            auto insert = connection.prepare(
                std::string("INSERT INTO \"") + TABLE_NAME +
                "\" (\"dokument_id\", \"projekt_id\", \"typ_dokumentu\", \"kolumna\", "
                "\"sciezka\", \"sha256\", \"zapisano\") VALUES (?, ?, ?, ?, ?, ?, ?)");
            insert.bind(1, sqlite::Param::of_int(dokument_id));
            insert.bind(2, sqlite::Param::of_int(projekt_id));
            insert.bind(3, sqlite::Param::of_text(typ_dokumentu));
            insert.bind(4, sqlite::Param::of_text(column));
            insert.bind(5, sqlite::Param::of_text(file.string()));
            // Hashes the file's content as it is now, at snapshot time.
            insert.bind(6, sqlite::Param::of_text(hash::sha256_file_hex(file)));
            insert.bind(7, sqlite::Param::of_text(now));
            insert.step();
        });
    connection.exec("COMMIT");
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::input_fingerprints
