// Runs every registered rule function once on one parsed register file and
// reports the time of each, as the template validation engine would call
// them one control after another on the same tree, sharing one index of the
// tree's elements (SharedIndexScope).
//
//   bench_predicate_library_rules <file.gml> [class for the arc rule]
//
// Prints one line per rule (name, findings, seconds), then "parse_s <s>" and
// "rules_s <s>" for the script.

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

#include "conformance/predicate_library/predicate_library.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace {

double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "uzycie: bench_predicate_library_rules <plik.gml> [klasa]\n";
        return 2;
    }
    namespace pl = kal::conformance::predicate_library;
    const std::string klasa = argc == 3 ? argv[2] : "GES_PrzewodKanalizacyjny";
    try {
        auto start = std::chrono::steady_clock::now();
        const auto root = kal::host::schema_gate::parse_gml(argv[1]);
        const double parse_s = since(start);
        // The index that the rules share is part of their time.
        start = std::chrono::steady_clock::now();
        const pl::SharedIndexScope shared(root);
        double rules_s = since(start);
        std::printf("%-52s %8s %8.3f s\n", "(wspolny indeks elementow)", "", rules_s);
        for (const auto& [name, rule] : pl::FUNCTION_REGISTRY()) {
            start = std::chrono::steady_clock::now();
            const auto findings = pl::run_python_function(name, root, klasa);
            const double seconds = since(start);
            rules_s += seconds;
            std::printf("%-52s %8zu %8.3f s\n", name.c_str(), findings.size(), seconds);
        }
        std::printf("parse_s %.3f\nrules_s %.3f\n", parse_s, rules_s);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "bench_predicate_library_rules: " << error.what() << "\n";
        return 1;
    }
}
