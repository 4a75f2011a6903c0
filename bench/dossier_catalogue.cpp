// Document catalogue benchmark: a project of 1,000 documents (300 of the
// three types searched by name, their files lost) and 5,000 files in its
// folders; the move of the project's content into its folder, timed alone,
// and the name pairs the search scores, for the same scoring by difflib.
//
//   bench_dossier_catalogue DB.sqlite FOLDER seed
//   bench_dossier_catalogue DB.sqlite FOLDER pairs OUT.tsv
//   bench_dossier_catalogue DB.sqlite FOLDER run
//   bench_dossier_catalogue DB.sqlite FOLDER saves
//
// "saves" times, in the seeded project, 200 first saves of new documents
// and then a new version of each of them, one save at a time; it prints the
// median and the slowest save of each kind.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/config/config.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/input_fingerprints/input_fingerprints.hpp"
#include "host/input_links/input_links.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/revision_archive/revision_archive.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/storage/storage.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace db = kal::host::database;
namespace detail = kal::dossier_core::detail;
namespace stdfs = std::filesystem;
using kal::Value;

// Rows 0 to 299 are the searched documents; the other 700 split evenly into rows that point at
// existing files (even numbers) and rows with content only in the database (odd numbers).
constexpr int kDocuments = 1000;
constexpr int kSearched = 300;
constexpr int kFiles = 5000;

// The two arrays run in parallel: the same index, i % 3, picks a type here and its display name
// below, so an entry added to one needs its partner in the other and a new divisor in seed.
const char* const kSearchedTypes[] = {"szkic_polowy", "mapa_porownania", "szkic_egib"};
const char* const kSearchedNames[] = {"Szkic polowy", "Mapa porownania", "Szkic aktualizacji EGiB"};
const char* const kOtherNames[] = {"Wykaz zmian danych budynku", "Sprawozdanie techniczne",
                                   "Zdjecie terenu", "Protokol graniczny", "Wykaz wspolrzednych"};

// std::tm counts years from 1900 and months from 0, hence the two additions: tm_year 130 with
// tm_mon 0 is January 2030.
kal::DateTime local_time(std::time_t seconds) {
    std::tm fields{};
    localtime_r(&seconds, &fields);
    return kal::DateTime(fields.tm_year + 1900, fields.tm_mon + 1, fields.tm_mday, fields.tm_hour,
                         fields.tm_min, fields.tm_sec);
}

// Fills the folder first and the database second, because the rows of existing files repeat the
// names and places computed for the files. The project row is flushed before the documents are
// made, and a single commit at the end covers them all.
void seed(const std::shared_ptr<db::Engine>& engine, const stdfs::path& folder) {
    // 5,000 files: two fifths of them named like the searched documents, in
    // the three candidate folders of their types.
    const stdfs::path places[] = {folder / "OPERAT" / "wygenerowane", folder / "OPERAT", folder};
    for (const stdfs::path& place : places) {
        stdfs::create_directories(place);
    }
    for (int i = 0; i < kFiles; ++i) {
        // Remainders 0 and 1 go to the generated folder, 2 and 3 to OPERAT and 4 to the project
        // folder itself, which gives 2,000, 2,000 and 1,000 files. File 7 has remainder 2, so it
        // lands in OPERAT as "Zdjecie terenu 7.docx".
        const stdfs::path& place = places[i % 5 < 2 ? 0 : (i % 5 < 4 ? 1 : 2)];
        std::string name;
        if (i % 5 < 2) {
            name = std::string(kSearchedNames[i % 3]) + " " + std::to_string(i) + ".pdf";
        } else {
            name = std::string(kOtherNames[i % 5]) + " " + std::to_string(i) +
                   (i % 2 ? ".docx" : ".pdf");
        }
        kal::fs::write_file_bytes(place / name, "plik " + std::to_string(i));
    }
    // Creation times start a day back and rise by one second per document. The last is 999 seconds
    // after the first, so the times are distinct and still in the past.
    const std::time_t created = std::time(nullptr) - 86400;
    db::DbSession session(engine);
    auto projekt = std::make_shared<db::Projekt>();
    projekt->set("folder_path", Value(folder.string()));
    session.add(projekt);
    // The flush comes before the loop because each document copies the project's id into
    // projekt_id.
    session.flush();
    const std::string content(4096, 'x');
    for (int i = 0; i < kDocuments; ++i) {
        auto dokument = std::make_shared<db::OperatDokument>();
        dokument->set("projekt_id", projekt->get_or("id"));
        dokument->set("data_utworzenia", Value(local_time(created + i)));
        if (i < kSearched) {
            // Lost files of the searched types, their content kept in the row.
            dokument->set("typ_dokumentu", Value(kSearchedTypes[i % 3]));
            // Numbers 10000 to 10299 lie above the highest file number, 4999, so no file in the
            // folders carries exactly this name and the search has to score similar ones.
            dokument->set("nazwa", Value(std::string(kSearchedNames[i % 3]) + " " +
                                         std::to_string(10000 + i)));
            dokument->set("storage_type", Value("file"));
            // No file called "zgubiony" is written above, so this path leads nowhere and the
            // content in dokument_pdf is what remains of the document.
            dokument->set("plik_path",
                          Value("OPERAT/wygenerowane/zgubiony " + std::to_string(i) + ".pdf"));
            dokument->set("rozszerzenie", Value(".pdf"));
            dokument->set("dokument_pdf", Value(content));
        } else if (i % 2 == 0) {
            // Files that are where their rows say.
            const int file = (i * 7) % kFiles;
            // Place and name must follow the same remainders as the file loop above, or the row
            // would point at a missing file. Row 800 takes file 5600 % 5000 = 600, which is "Szkic
            // polowy 600.pdf" in the generated folder. As 7 and 5000 share no factor, two rows
            // never take the same file.
            const stdfs::path& place = places[file % 5 < 2 ? 0 : (file % 5 < 4 ? 1 : 2)];
            std::string name =
                file % 5 < 2
                    ? std::string(kSearchedNames[file % 3]) + " " + std::to_string(file) + ".pdf"
                    : std::string(kOtherNames[file % 5]) + " " + std::to_string(file) +
                          (file % 2 ? ".docx" : ".pdf");
            dokument->set("typ_dokumentu", Value("zewnetrzny"));
            dokument->set("nazwa", Value(name));
            dokument->set("storage_type", Value("file"));
            dokument->set("plik_path",
                          Value(detail::relative_to_project_folder(place / name, folder)));
        } else {
            // Content held only in the database.
            dokument->set("typ_dokumentu", Value(i % 4 == 1 ? "okladka" : "sprawozdanie"));
            dokument->set("nazwa", Value("Dokument " + std::to_string(i)));
            // No plik_path is set for these rows; their content sits in dokument_docx alone.
            dokument->set("storage_type", Value("blob"));
            dokument->set("rozszerzenie", Value(".docx"));
            dokument->set("dokument_docx", Value(content));
        }
        session.add(dokument);
    }
    session.commit();
}

/// The name pairs the search scores for the searched rows, one "A<TAB>F" a line.
int pairs(const std::shared_ptr<db::Engine>& engine, const stdfs::path& folder,
          const std::string& out) {
    db::DbSession session(engine);
    std::ofstream file(out, std::ios::binary);
    // One object serves the whole loop, so what one call stores in it is there for the next row.
    detail::FolderListings listings;
    std::size_t count = 0;
    // Ordering by id keeps the lines in the same order from one export to the next, and only the
    // light columns are asked for, not the whole rows.
    for (const auto& row : session.query<db::OperatDokument>()
                               .options(db::load_only(detail::light_columns()))
                               .order_by(db::asc(db::col("id")))
                               .all()) {
        // Rows that do not prefer a project file are left out, and so is the type operat_pdf;
        // neither adds to the count.
        if (!detail::prefer_project_file_for_document(*row) ||
            row->get_or("typ_dokumentu") == Value("operat_pdf")) {
            continue;
        }
        const auto candidates = detail::candidate_files_for_document(*row, folder, listings);
        // The expected name is the same for all candidates of a row, so a row with three
        // candidates writes three lines with the same first column, and a row without candidates
        // writes none.
        for (const auto& candidate : candidates.files) {
            file << candidates.expected_name << '\t' << candidate.file->folded_stem << '\n';
            ++count;
        }
    }
    std::printf("par: %zu\n", count);
    return 0;
}

// Times one call of materializuj_dokumenty_projektu on a project seeded by an earlier start of the
// program.
int run(const std::shared_ptr<db::Engine>& engine) {
    std::int64_t projekt_id = 0;
    {
        // The inner scope ends the session before the clock starts, so the lookup of the id is not
        // timed and the benchmark holds no session of its own during the move.
        db::DbSession session(engine);
        projekt_id = session.query_columns(db::Projekt::info(), {db::col("id")}).scalar().as_int();
    }
    const auto start = std::chrono::steady_clock::now();
    const std::int64_t moved =
        kal::dossier_core::materializuj_dokumenty_projektu(Value(projekt_id));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("przeniesione: %lld\nmaterialize: %.3f s\n", static_cast<long long>(moved),
                seconds);
    // Moving nothing exits 1, as the time would then say nothing about the move.
    return moved > 0 ? 0 : 1;
}

// The vector is taken by value, so sorting leaves the caller's order alone. It must not be empty:
// size() - 1 would wrap round and back() would have no element.
void print_times(const char* what, std::vector<double> seconds) {
    std::sort(seconds.begin(), seconds.end());
    // The two indexes meet for an odd count and straddle the middle for an even one: 200 times
    // average elements 99 and 100, five times use element 2 twice.
    const double median = (seconds[(seconds.size() - 1) / 2] + seconds[seconds.size() / 2]) / 2;
    std::printf("%s: %zu zapisow, mediana %.4f s, najdluzszy %.4f s\n", what, seconds.size(),
                median, seconds.back());
}

// Needs a seeded project, whose id it reads in a session that closes before the first save is
// timed.
int saves(const std::shared_ptr<db::Engine>& engine, const stdfs::path& folder) {
    constexpr int kSaves = 200;
    std::int64_t projekt_id = 0;
    {
        db::DbSession session(engine);
        projekt_id = session.query_columns(db::Projekt::info(), {db::col("id")}).scalar().as_int();
    }
    // The folder confirmed as the project's, as a project's own folder is.
    kal::fs::write_file_bytes(folder / kal::host::storage::MARKER_NAME,
                              "{\"projekt_id\": " + std::to_string(projekt_id) + "}");
    // Both rounds use the same name for the same i, which makes the second save a new version of
    // the first, while the version number in the bytes makes the content differ. The bytes are
    // built before the clock starts.
    auto timed = [&](int i, int version) {
        const std::string bytes =
            "PK wersja " + std::to_string(version) + " " + std::string(20000, 'x');
        const auto start = std::chrono::steady_clock::now();
        kal::dossier_core::zapisz_dokument_operatu(Value(projekt_id), Value("wzde_dzialka"),
                                                   Value("Lista zmian " + std::to_string(i)),
                                                   bytes);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::vector<double> first;
    std::vector<double> versions;
    for (int i = 0; i < kSaves; ++i) {
        first.push_back(timed(i, 1));
    }
    // The second round starts only after all first saves are done, so each name it uses already
    // has a document.
    for (int i = 0; i < kSaves; ++i) {
        versions.push_back(timed(i, 2));
    }
    print_times("pierwsze zapisy", first);
    print_times("nowe wersje", versions);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* usage =
        "uzycie: bench_dossier_catalogue DB.sqlite FOLDER seed | pairs OUT.tsv | run | saves\n";
    // Tested before argv[3] is read as the mode; the exact count is checked again for each mode,
    // as pairs takes one argument more.
    if (argc < 4) {
        std::cerr << usage;
        return 2;
    }
    try {
        kal::console::set_stream(kal::console::Stream::standard_error);
        // The object needs a name to live until the end of the try block; an unnamed one would be
        // destroyed at once. The results are printed with printf, on standard output.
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
        kal::host::revision_archive::register_standin();
        kal::host::input_links::register_standin();
        kal::dossier_core::load();
        const std::string mode = argv[3];
        if (mode == "seed" && argc == 4) {
            seed(database->engine, argv[2]);
            return 0;
        }
        if (mode == "pairs" && argc == 5) {
            return pairs(database->engine, argv[2], argv[4]);
        }
        if (mode == "run" && argc == 4) {
            return run(database->engine);
        }
        if (mode == "saves" && argc == 4) {
            return saves(database->engine, argv[2]);
        }
        // Reached for an unknown mode and also for a known one with the wrong number of arguments,
        // such as pairs without its output file.
        std::cerr << usage;
        return 2;
    } catch (const std::exception& failure) {
        // An exception from set-up or from a mode ends here with exit code 1, leaving 2 for wrong
        // usage.
        std::cerr << "bench_dossier_catalogue: " << failure.what() << "\n";
        return 1;
    }
}
