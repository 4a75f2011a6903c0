// Document store benchmark: seeds a project of COUNT documents of SIZE_MB
// each in dokument_pdf (when the database is new), then fetches every one
// through the store's content fetch and materialises it into the project
// folder, each in its own session; prints the seconds of the fetch and
// materialise run alone.
//
//   bench_dossier_store DB.sqlite FOLDER seed COUNT SIZE_MB
//   bench_dossier_store DB.sqlite FOLDER run

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <malloc.h>
#include <random>
#include <string>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/store/store.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/config/config.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/input_fingerprints/input_fingerprints.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/storage/storage.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace db = kal::host::database;
namespace detail = kal::dossier_core::detail;
using kal::Value;

// Adds one project and its documents in a single transaction: each row is flushed as it is made,
// and the one commit comes after the last. A count of 0 leaves just the project.
void seed(const std::shared_ptr<db::Engine>& engine, const std::string& folder, int count,
          int size_mb) {
    // The constant seed makes the generated contents repeat from one seeding to the next, so
    // timings compare like with like.
    std::mt19937_64 random(42);
    // The cast comes before the multiplication so that the product is computed in size_t; 2048 *
    // 1048576 is 2^31, one more than a 32-bit int holds.
    std::string content(static_cast<std::size_t>(size_mb) * 1048576, '\0');
    db::DbSession session(engine);
    auto projekt = std::make_shared<db::Projekt>();
    projekt->set("folder_path", Value(folder));
    session.add(projekt);
    // The flush comes before the loop because the documents take their projekt_id from the
    // project's id.
    session.flush();
    for (int i = 0; i < count; ++i) {
        // Fills the buffer eight bytes at a time; a whole number of megabytes divides by 8 (1 MB
        // is 131072 words), so no tail is left. The generator runs on between documents, so each
        // gets different bytes.
        for (std::size_t j = 0; j + 8 <= content.size(); j += 8) {
            const auto word = random();
            content.replace(j, 8, reinterpret_cast<const char*>(&word), 8);
        }
        auto dokument = std::make_shared<db::OperatDokument>();
        dokument->set("projekt_id", projekt->get_or("id"));
        dokument->set("typ_dokumentu", Value("operat_pdf"));
        dokument->set("nazwa", Value("Operat " + std::to_string(i + 1)));
        dokument->set("rozszerzenie", Value(".pdf"));
        dokument->set("storage_type", Value("blob"));
        dokument->set("dokument_pdf", Value(content));
        session.add(dokument);
        session.flush();
        // Lets the session drop the flushed objects; otherwise it could hold every content until
        // the commit, 500 MB for 100 documents of 5 MB. projekt is dropped as well, but the
        // shared_ptr keeps it alive for the next pass to read its id.
        session.expunge_all();
    }
    session.commit();
}

// Goes through every OperatDokument row in the database, whichever project it belongs to. Returns
// 0 only when each one was written; with no documents 0 equals 0, which also counts as success.
int run(const std::shared_ptr<db::Engine>& engine) {
    std::vector<Value> ids;
    {
        db::DbSession session(engine);
        // Selects the id column alone, so the stored contents are not read before the clock
        // starts.
        for (const auto& row : session.query_columns(db::OperatDokument::info(), {db::col("id")})
                                   .order_by(db::asc(db::col("id")))
                                   .all()) {
            ids.push_back(row.front());
        }
    }
    const auto start = std::chrono::steady_clock::now();
    std::size_t written = 0;
    for (const Value& id : ids) {
        // Opened inside the loop, so the time includes opening and closing a session per document,
        // and nothing held by one session carries over to the next.
        db::DbSession session(engine);
        const auto dokument = detail::load_operat_dokument_light(session, id);
        const auto payload = detail::fetch_blob_payload_for_document(session, *dokument);
        if (detail::materializuj_bytes_dokumentu_w_folderze_projektu(
                session, *dokument, payload.bytes, Value(payload.extension.value_or("")))) {
            ++written;
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("dokumenty: %zu, zapisane: %zu\nstore: %.3f s\n", ids.size(), written, seconds);
    return written == ids.size() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "uzycie: bench_dossier_store DB.sqlite FOLDER seed COUNT SIZE_MB | run\n";
        return 2;
    }
    // The allocator's defaults unless KAL_BENCH_WARM_HEAP is set: then the
    // heap keeps the memory it freed, as a long-running host's may, and no
    // 5 MB buffer is mapped afresh for the next document.
    if (std::getenv("KAL_BENCH_WARM_HEAP") != nullptr) {
        // Requests below 32 MB now come from the heap, and its free top is given back only beyond
        // 256 MB. Larger documents may still be mapped afresh. Set before the database work, so
        // that it covers all the buffers.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
    try {
        kal::console::set_stream(kal::console::Stream::standard_error);
        // Mutes until the try block is left; an exception destroys it before the handler prints
        // its message.
        const kal::console::ConsoleMute quiet;
        db::create_project_database(argv[1]);
        auto database = db::register_standin(argv[1]);
        kal::host::landuse_ordering::register_standin();
        kal::host::coordinate_rounding::register_standin();
        kal::host::shape_builders::register_standin();
        kal::host::teryt::register_standin();
        kal::host::admin_boundary_checks::register_standin();
        kal::host::sheet_index::register_standin();
        kal::host::storage::register_standin();
        kal::host::input_fingerprints::register_standin();
        kal::host::config::register_standin();
        kal::dossier_core::load();
        const std::string mode = argv[3];
        // A seed call with the wrong number of arguments falls through to the usage text and exit
        // 2. FOLDER is read here only, but run needs it on the command line too, since the mode is
        // taken from the third argument.
        if (mode == "seed" && argc == 6) {
            seed(database->engine, argv[2], std::stoi(argv[4]), std::stoi(argv[5]));
            return 0;
        }
        if (mode == "run") {
            return run(database->engine);
        }
        std::cerr << "uzycie: bench_dossier_store DB.sqlite FOLDER seed COUNT SIZE_MB | run\n";
        return 2;
    } catch (const std::exception& failure) {
        std::cerr << "bench_dossier_store: " << failure.what() << "\n";
        return 1;
    }
}
