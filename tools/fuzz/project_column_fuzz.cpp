// libFuzzer harness: the project columns the document generators read, one
// at a time replaced by arbitrary text in a copy of the project seeded from
// the demo's register file (the first byte of the input chooses the column,
// the rest is its new text), then every document that reads the project
// generated from that copy: the parcel, building and boundary-point change
// lists, the coordinate lists, the land-change workbooks and the technical
// report.  Besides crashes, sanitizer reports and hangs, a message holding
// English runtime text is a finding.
//
// Built with -DKAL_FUZZ=ON and run by scripts/fuzz (clang, libFuzzer,
// AddressSanitizer and UndefinedBehaviorSanitizer).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "common/sqlite/sqlite.hpp"
#include "tools/fuzz/fuzz_input.hpp"

namespace fz = kal::tools::fuzz;

namespace {

struct Column {
    const char* table;
    const char* name;
};

// The JSON and text columns of the project, its parcels, buildings and
// boundary points that the generators read.  The names are fixed here; the
// fuzzer's text goes in as a bound parameter only.
constexpr Column kColumns[] = {
    {"projekty", "gml_stan_nowy_data"},
    {"projekty", "gml_stan_nowy_buildings"},
    {"projekty", "gml_cache_json"},
    {"projekty", "gml_przed_podzialem_data"},
    {"projekty", "gml_przed_podzialem_punkty"},
    {"projekty", "gml_kontury_uzytkow_json"},
    {"projekty", "gml_kontury_klasyfikacyjne_json"},
    {"projekty", "mapowanie_punktow_json"},
    {"projekty", "mapowanie_dzialek_json"},
    {"projekty", "txt_wspolrzedne_json"},
    {"projekty", "txt_wspolrzedne_terenowe_json"},
    {"projekty", "zgl_obreb"},
    {"projekty", "zgl_id_obreb"},
    {"projekty", "_extra"},
    {"dzialki", "numer_dzialki"},
    {"dzialki", "identyfikator_pelny"},
    {"dzialki", "klasouzytki_json"},
    {"dzialki", "geometria_json"},
    {"dzialki", "punkty_graniczne_json"},
    {"dzialki", "_extra"},
    {"budynki", "identyfikator_budynku"},
    {"budynki", "adres_json"},
    {"budynki", "dzialki_ids_json"},
    {"budynki", "geometria_json"},
    {"punkty_graniczne", "id_punktu"},
    {"punkty_graniczne", "dzialki_powiazane_json"},
    {"punkty_graniczne", "pelne_dane_json"},
};
constexpr std::size_t kColumnCount = sizeof(kColumns) / sizeof(kColumns[0]);

const char* const kReportData =
    R"({"typ_pomiaru": "ogolne", "pliki_bazy": ["zasob.gml"], "bez_zmian": true,
                                     "mdcp_granice_zgodne": true})";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fz::initialize();
    (void)fz::seeded_project();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const Column& column = kColumns[data[0] % kColumnCount];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    fz::note_input(text);
    // A new file for each input: the host may still hold a connection to
    // the previous one, which is removed under it.
    static unsigned counter = 0;
    static std::string previous;
    if (!previous.empty()) {
        std::error_code gone;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            std::filesystem::remove(previous + suffix, gone);
        }
    }
    const std::string db = (std::filesystem::temp_directory_path() /
                            ("kal-fuzz-" + std::to_string(::getpid()) + "-projekt-" +
                             std::to_string(++counter) + ".sqlite"))
                               .string();
    previous = db;
    // The database with its write-ahead log, which holds the latest pages.
    std::filesystem::copy_file(fz::seeded_project(), db,
                               std::filesystem::copy_options::overwrite_existing);
    std::error_code no_log;
    std::filesystem::remove(db + "-wal", no_log);
    std::filesystem::remove(db + "-shm", no_log);
    if (std::filesystem::exists(fz::seeded_project() + "-wal")) {
        std::filesystem::copy_file(fz::seeded_project() + "-wal", db + "-wal",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    {
        kal::sqlite::Connection connection(db);
        kal::sqlite::Statement update = connection.prepare(std::string("UPDATE ") + column.table +
                                                           " SET " + column.name + " = ?1");
        update.bind(1, kal::sqlite::Param::of_text(text));
        update.step();
    }
    const std::string out = fz::write_fixed("dokument.docx", "");
    const std::string report = fz::write_fixed("dane-sprawozdania.json", kReportData);
    const std::string spec = fz::write_fixed("budynek.json", R"({"typ": "nowy", "idx": 0})");
    static const std::string out_dir = [] {
        const std::string dir = fz::write_fixed("katalog", "") + ".d";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    fz::run_document({"wzde-dzialki", "--project", db, "--dzialki", "1,2", "--out", out});
    fz::run_document({"wzde-budynek", "--project", db, "--spec", spec, "--out", out});
    fz::run_document(
        {"wzde-punkty", "--project", db, "--dzialki", "1", "--mimo-brakow", "--out", out});
    fz::run_document({"wykaz-szczegolow", "--project", db, "--out", out});
    fz::run_document({"wykaz-gruntowy", "--project", db, "--out-dir", out_dir});
    fz::run_document({"sprawozdanie", "--project", db, "--data", report, "--out", out});
    return 0;
}
