// Runs the building-collision check once on one parsed register file that
// holds EGiB buildings beside BDOT500 and GESUT objects.
//
//   bench_adjacency_audit_collisions <file.gml>
//
// Prints the findings per file, then "parse_s <s>" and "check_s <s>".

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "conformance/adjacency_audit/adjacency_audit.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "uzycie: bench_adjacency_audit_collisions <plik.gml>\n";
        return 2;
    }
    namespace aa = kal::conformance::adjacency_audit;
    try {
        auto start = std::chrono::steady_clock::now();
        const auto root = kal::host::schema_gate::parse_gml(argv[1]);
        const double parse_s = since(start);
        start = std::chrono::steady_clock::now();
        const auto results = aa::check_bdot500_gesut_under_buildings({{argv[1], root}});
        const double check_s = since(start);
        std::size_t findings = 0;
        for (const auto& entry : results) {
            findings += entry.second.errors.size();
        }
        std::printf("kolizje: %zu\nparse_s %.3f\ncheck_s %.3f\n", findings, parse_s, check_s);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench_adjacency_audit_collisions: " << error.what() << "\n";
        return 1;
    }
}
