// The technical report of a project with 300 change-list documents, on a
// report template of 400 table rows, for the documentation benchmark.
//
//   bench_dossier_sprawozdanie <template.docx> <work dir>
//
// Seeds a project database in the work folder (two subject parcels, 300
// change lists of parcels, buildings and boundary points, each with 64 KB
// of stored content that the report never reads), copies the template into
// the work folder's templates, and times generuj_sprawozdanie_techniczne
// twice (the first call loads the module and its hosts).  Prints the times
// in seconds as "pierwsze: S" and "drugie: S", and the lines of the
// change-list passage found in the report; exit 1 when the report lacks the
// passage or a placeholder is left.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/config/config.hpp"
#include "host/database/database.hpp"
#include "host/job_kinds/job_kinds.hpp"
#include "host/report_phrasing/report_phrasing.hpp"

namespace {

namespace db = kal::host::database;
namespace docx = kal::dossier_core::docx;
using kal::Value;

std::int64_t seed(const std::shared_ptr<db::Engine>& engine) {
    db::DbSession session(engine);
    auto projekt = std::make_shared<db::Projekt>();
    projekt->set("numer_zgloszenia", Value("GN.6640.300.2026"));
    projekt->set("zgl_kierownik", Value("Jan Kowalski"));
    projekt->set("zgl_cel", Value("aktualizacja mapy zasadniczej"));
    projekt->set("zgl_obreb", Value("Obręb Drugi"));
    projekt->set("zgl_id_obreb", Value("061304_5.0012"));
    session.add(projekt);
    session.flush();
    const std::int64_t id = *projekt->id();
    for (const char* nr : {"1056/1", "1057/1"}) {
        auto dzialka = std::make_shared<db::Dzialka>();
        dzialka->set("projekt_id", Value(id));
        dzialka->set("numer_dzialki", Value(nr));
        dzialka->set("identyfikator_pelny", Value(std::string("061304_5.0012.") + nr));
        dzialka->set("czy_przedmiotowa", Value(true));
        session.add(dzialka);
    }
    const std::string content(64 * 1024, 'x');
    for (int i = 0; i < 300; ++i) {
        auto dokument = std::make_shared<db::OperatDokument>();
        dokument->set("projekt_id", Value(id));
        const int kind = i % 3;
        const std::string nr = std::to_string(1000 + i) + "/1";
        Value metadane = Value::map();
        if (kind == 0) {
            dokument->set("typ_dokumentu", Value("wzde_dzialka"));
            metadane.set("dzialka_numer", Value(nr));
        } else if (kind == 1) {
            dokument->set("typ_dokumentu", Value("wzde_budynek"));
            metadane.set("identyfikator_budynku", Value("061304_5.0012." + nr + ".1_BUD"));
            metadane.set("dzialki_budynku", Value::list({Value("061304_5.0012." + nr)}));
        } else {
            dokument->set("typ_dokumentu", Value("wzde_punkt"));
            metadane.set("dzialka_numer", Value(nr));
        }
        dokument->set("nazwa", Value("wykaz_" + std::to_string(i) + ".docx"));
        dokument->set("metadane_json", Value(kal::json::dumps(metadane)));
        dokument->set("dokument_docx", Value(content));
        session.add(dokument);
    }
    session.commit();
    return id;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uzycie: bench_dossier_sprawozdanie <szablon.docx> <katalog roboczy>\n";
        return 2;
    }
    const std::filesystem::path work = argv[2];
    std::filesystem::remove(work / "projekt.sqlite");
    const auto database = kal::bench::register_dossier_standins((work / "projekt.sqlite").string());
    kal::host::config::register_standin();
    kal::host::job_kinds::register_standin();
    kal::host::report_phrasing::register_standin();
    std::filesystem::create_directories(work / "szablony" / "operat");
    std::filesystem::copy_file(
        argv[1], work / "szablony" / "operat" / kal::dossier_core::SZABLON_SPRAWOZDANIA,
        std::filesystem::copy_options::overwrite_existing);
    kal::fs::set_module_dir(kal::dossier_core::MODULE_NAME, work);
    const std::int64_t id = seed(database->engine);

    const Value dane =
        Value::map({{"typ_pomiaru", Value("ogolne")},
                    {"pliki_bazy", Value::list({Value("dane.gml"), Value("pomiar.txt")})},
                    {"opis_prac", Value("Pomiar sytuacyjny.")},
                    {"data_pomiaru", Value("05.03.2026")},
                    {"bez_zmian", Value(true)}});
    std::string bytes;
    double times[2] = {0.0, 0.0};
    for (double& time : times) {
        kal::console::ConsoleMute mute;
        const auto start = std::chrono::steady_clock::now();
        bytes = kal::dossier_core::generuj_sprawozdanie_techniczne(Value(id), dane);
        time = kal::bench::seconds_since(start);
    }
    std::cout << "pierwsze: " << times[0] << "\ndrugie: " << times[1] << "\n";

    const docx::Document doc = docx::Document::open(bytes, "sprawozdanie.docx");
    std::size_t rows = 0;
    bool placeholder = false;
    std::string description;
    for (const docx::Table& table : doc.tables()) {
        for (const docx::Row& row : table.rows()) {
            ++rows;
            for (const docx::Cell& cell : row.cells_in_order()) {
                const std::string text = cell.text();
                placeholder = placeholder || text.find("{{") != std::string::npos;
                if (text.find("wykaz") != std::string::npos && text.size() > description.size()) {
                    description = text;
                }
            }
        }
    }
    std::cout << "wiersze tabel: " << rows << "\nopis prac: " << description.size() << " bajtow\n";
    if (placeholder || description.find("1299/1") == std::string::npos) {
        std::cerr << "sprawozdanie bez listy wykazow albo ze zmiennymi\n";
        return 1;
    }
    return 0;
}
