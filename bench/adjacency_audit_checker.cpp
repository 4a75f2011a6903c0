// Runs the topology checker's whole table once on one parsed register file,
// with a second parse of the same file (a copy) as its base file, so that
// every inherited-defect lookup has a base to scan.
//
//   bench_adjacency_audit_checker <file.gml> <base.gml>
//
// Prints the findings per check, then "parse_s <s>" and "check_s <s>".

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "conformance/adjacency_audit/topology_checker.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uzycie: bench_adjacency_audit_checker <plik.gml> <plik_bazowy.gml>\n";
        return 2;
    }
    namespace aa = kal::conformance::adjacency_audit;
    try {
        const auto slope_module = kal::host::embankment_hatching::register_standin();
        auto start = std::chrono::steady_clock::now();
        const auto root = kal::host::schema_gate::parse_gml(argv[1]);
        const auto base = kal::host::schema_gate::parse_gml(argv[2]);
        const double parse_s = since(start);
        start = std::chrono::steady_clock::now();
        // Each report opens the next check: the time between two is one check's.
        std::vector<double> marks;
        aa::TopologyChecker checker(
            root, [&](int, int, const std::string&) { marks.push_back(since(start)); }, base);
        const auto results = checker.run_all();
        const double check_s = since(start);
        marks.push_back(check_s);
        for (std::size_t i = 0; i < results.size(); ++i) {
            std::printf("%-28s %6zu  %6.2f s\n", results[i].check_id.c_str(),
                        results[i].errors.size(), marks[i + 1] - marks[i]);
        }
        std::printf("parse_s %.3f\ncheck_s %.3f\n", parse_s, check_s);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench_adjacency_audit_checker: " << error.what() << "\n";
        return 1;
    }
}
