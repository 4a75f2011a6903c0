// Runs the template validation engine once on one register file, with the
// schema check, as the host would: the host's schema and template services
// are the stand-ins, the topology checker that of adjacency_audit.
//
//   bench_conformance_runner_validate <file.gml> <template.json> <type> <xsd dir> <catalog>
//
// Prints the controls with their findings, then "validate_s <s>" for the script.

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "conformance/conformance_runner/conformance_runner.hpp"
#include "host/rulebook_loader/rulebook_loader.hpp"
#include "host/schema_gate/schema_gate.hpp"

int main(int argc, char** argv) {
    if (argc != 6) {
        std::cerr << "uzycie: bench_conformance_runner_validate <plik.gml> <szablon.json> <typ> "
                     "<katalog xsd> "
                     "<katalog OGC>\n";
        return 2;
    }
    namespace cr = kal::conformance::conformance_runner;
    try {
        kal::host::schema_gate::register_standin(argv[4], {argv[5]});
        kal::host::rulebook_loader::register_standin();
        cr::register_topology_checker(cr::run_topology_checker);
        const auto start = std::chrono::steady_clock::now();
        // The time of each step, from one progress report to the next.
        std::vector<std::pair<std::string, double>> steps;
        auto last = start;
        std::string current = "odczyt pliku";
        const cr::ConformanceRunner runner([&](int, int, const std::string& msg) {
            const auto now = std::chrono::steady_clock::now();
            steps.emplace_back(current, std::chrono::duration<double>(now - last).count());
            last = now;
            current = msg;
        });
        cr::ValidateOptions options;
        options.force_type = std::string(argv[3]);
        options.template_path = std::string(argv[2]);
        const auto result = runner.validate(argv[1], options);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        for (const auto& control : result.control_results) {
            std::printf("%-24s %-34s %8zu%s\n", control.control_id.c_str(),
                        control.gml_class.c_str(), control.errors.size(),
                        control.executed ? "" : " (niewykonana)");
        }
        for (const auto& [what, step_seconds] : steps) {
            std::printf("  %-50s %8.3f s\n", what.c_str(), step_seconds);
        }
        std::printf("xsd_valid %s, xsd_errors %zu, controls %zu\n",
                    result.xsd_valid ? (*result.xsd_valid ? "true" : "false") : "-",
                    result.xsd_errors.size(), result.control_results.size());
        std::printf("validate_s %.3f\n", seconds);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench_conformance_runner_validate: " << error.what() << "\n";
        return 1;
    }
}
