// Moves the content of documents held in a content column of a project
// database into the project folder and prints the path of each written
// file (one line per document; an empty line when nothing was written).
//
//   kal_dossier_core_store_sample DB.sqlite DOC_ID...

#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/config/config.hpp"
#include "host/input_fingerprints/input_fingerprints.hpp"
#include "host/storage/storage.hpp"

// Returns 2 for wrong usage and 1 when an exception ends the run; paths of documents handled
// before the failure have been sent to the output by then.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "uzycie: kal_dossier_core_store_sample DB.sqlite DOC_ID...\n";
        return 2;
    }
    namespace db = kal::host::database;
    namespace detail = kal::dossier_core::detail;
    try {
        // Console messages go to standard error, since standard output is to hold just one line
        // per document.
        kal::console::set_stream(kal::console::Stream::standard_error);
        host_fixture::register_standard_hosts();
        db::create_project_database(argv[1]);
        auto database = db::register_standin(argv[1]);
        kal::host::storage::register_standin();
        kal::host::input_fingerprints::register_standin();
        kal::host::config::register_standin();
        // The module is loaded after the hosts, the database and the configuration are registered,
        // the same order as in StoreTest::SetUp.
        kal::dossier_core::load();
        for (int i = 2; i < argc; ++i) {
            // Each document gets its own session, so rows loaded for one do not stay in the
            // session of the next.
            db::DbSession session(database->engine);
            const kal::Value id(static_cast<std::int64_t>(std::stoll(argv[i])));
            const auto dokument = detail::load_operat_dokument_light(session, id);
            if (!dokument) {
                // An id without a document still prints its line, which keeps the n-th line
                // matched to the n-th id.
                std::cout << "\n";
                continue;
            }
            const auto payload = detail::fetch_blob_payload_for_document(session, *dokument);
            const auto written = detail::materializuj_bytes_dokumentu_w_folderze_projektu(
                session, *dokument, payload.bytes, kal::Value(payload.extension.value_or("")),
                dokument->get_or("plik_path"));
            std::cout << (written ? written->string() : std::string()) << "\n";
        }
        kal::console::flush();
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "kal_dossier_core_store_sample: " << failure.what() << "\n";
        return 1;
    }
}
