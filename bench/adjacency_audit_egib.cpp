// Runs the three cadastral checks once on one parsed register file with a
// parsed base copy beside it.
//
//   bench_adjacency_audit_egib <file.gml> <base.gml>
//
// Prints the findings per check, then "parse_s <s>" and "<check>_s <s>" per
// check and "checks_s <s>" for the three together.

#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <utility>

#include "conformance/adjacency_audit/egib_checks.hpp"
#include "conformance/predicate_library/shared_with_conformance.hpp"
#include "host/schema_gate/schema_gate.hpp"

namespace {

// Uses the monotonic clock, so a system time change during a run cannot skew a figure.
double since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "uzycie: bench_adjacency_audit_egib <plik.gml> <bazowy.gml>\n";
        return 2;
    }
    namespace aa = kal::conformance::adjacency_audit;
    try {
        // One interval covers both parses, so parse_s is the sum for the file and its base.
        auto start = std::chrono::steady_clock::now();
        const auto root = kal::host::schema_gate::parse_gml(argv[1]);
        const auto base_root = kal::host::schema_gate::parse_gml(argv[2]);
        const double parse_s = since(start);
        // Built after parse_s is taken and before the first check starts, so its cost enters no
        // printed time.
        const auto ns = kal::conformance::predicate_library::detail::build_ns(root);
        // The context holds the addresses of these locals, so they must outlive the loop below.
        const aa::EgibCheckContext ctx{&root, &ns, &base_root};
        double total = 0.0;
        std::string times;
        using Check = aa::TopoCheckResult (*)(const aa::EgibCheckContext&);
        // Table order is run and print order; the name here only labels the time line, while the
        // count line uses the result's check_id.
        const std::pair<const char*, Check> checks[] = {
            {"turboewid", &aa::check_egib_turboewid_relations},
            {"punkty_geometria", &aa::check_egib_parcel_point_geometry},
            {"klasouzytki", &aa::check_egib_klasouzytki_sum}};
        for (const auto& [name, check] : checks) {
            start = std::chrono::steady_clock::now();
            const auto result = check(ctx);
            // Taken before printing, so console output is not counted.
            const double seconds = since(start);
            total += seconds;
            std::printf("%s: %zu\n", result.check_id.c_str(), result.errors.size());
            // std::to_string writes six decimals: 0.25 s gives "turboewid_s 0.250000", against
            // three decimals for parse_s and checks_s.
            times += std::string(name) + "_s " + std::to_string(seconds) + "\n";
        }
        std::printf("parse_s %.3f\n%schecks_s %.3f\n", parse_s, times.c_str(), total);
        return 0;
    } catch (const std::exception& error) {
        // If a check throws, counts already printed stay, but no time line appears.
        std::cerr << "bench_adjacency_audit_egib: " << error.what() << "\n";
        return 1;
    }
}
