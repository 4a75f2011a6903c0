// The base GML source question over large base files: copies a register
// file twice, then in the same run times `sha256sum` of the three files and
// decyzja_zrodla over them (each file read once in bounded blocks for its
// digest and its registers, the register cache emptied before each run),
// best of three each, with the files in the page cache.  Also notes the
// growth of the process's peak memory during the decision.
//
//   bench_ledger_schema_outline_source <file> <scratch folder>
//
// Prints the times, the ratio and the memory growth; exits 1 when the
// decision takes more than 1.5 times sha256sum, when its memory grows by
// more than 32 MiB (it must not grow with the files), or when the options
// do not name the copies as of identical content.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "common/core/plugin.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/issued_extracts/issued_extracts.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "operat/ledger_change_outline/ledger_change_outline.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"

namespace {

namespace lso = kal::operat::ledger_schema_outline;
using clock_type = std::chrono::steady_clock;

double seconds_since(clock_type::time_point start) {
    return std::chrono::duration<double>(clock_type::now() - start).count();
}

long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uzycie: bench_ledger_schema_outline_source <plik> <folder roboczy>\n";
        return 2;
    }
    const std::filesystem::path source = argv[1];
    const std::filesystem::path scratch = argv[2];
    const std::vector<std::string> files = {source.string(), (scratch / "kopia1.gml").string(),
                                            (scratch / "kopia2.gml").string()};
    std::filesystem::copy_file(source, files[1], std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(source, files[2], std::filesystem::copy_options::overwrite_existing);
    const auto size = std::filesystem::file_size(source);

    kal::host::sheet_items::register_standin();
    kal::host::building_sheet_choices::register_standin();
    kal::host::issued_extracts::register_standin();
    lso::load();

    const std::string command = "sha256sum " + quoted(files[0]) + " " + quoted(files[1]) + " " +
                                quoted(files[2]) + " >/dev/null";
    // Both read the files from the page cache: warmed by a first run.
    if (std::system(command.c_str()) != 0) {
        std::cerr << "sha256sum nie powiodl sie\n";
        return 1;
    }
    double sha = 1e9;
    double decision = 1e9;
    long growth_kib = 0;
    kal::Value made;
    for (int round = 0; round < 3; ++round) {
        const auto start = clock_type::now();
        if (std::system(command.c_str()) != 0) {
            std::cerr << "sha256sum nie powiodl sie\n";
            return 1;
        }
        sha = std::min(sha, seconds_since(start));

        lso::detail::reset_bazy_cache();
        const long before = peak_rss_kib();
        const auto begin = clock_type::now();
        made = lso::decyzja_zrodla(files);
        decision = std::min(decision, seconds_since(begin));
        growth_kib = std::max(growth_kib, peak_rss_kib() - before);
    }
    const double ratio = decision / sha;
    std::printf("pliki: 3 x %.1f MB\n", static_cast<double>(size) / 1e6);
    std::printf("sha256sum: %.3f s\n", sha);
    std::printf("decyzja_zrodla: %.3f s\n", decision);
    std::printf("stosunek: %.2f (limit 1.50)\n", ratio);
    std::printf("przyrost pamieci szczytowej: %ld KiB\n", growth_kib);
    bool ok = ratio <= 1.5 && growth_kib <= 32 * 1024;
    const auto& options = made["options"].elements();
    for (std::size_t i = 1; i < options.size(); ++i) {
        const std::string label = options[i]["label"].as_str();
        if (label.find(", tresc identyczna jak opcja 1)") == std::string::npos) {
            std::cerr << "opcja " << i + 1 << " bez oznaczenia tresci identycznej: " << label
                      << "\n";
            ok = false;
        }
    }
    std::printf("opcja 1: %s\n", options[0]["label"].as_str().c_str());
    return ok ? 0 : 1;
}
