// Reads lines "A<TAB>F" from standard input and prints the gestalt score of
// each pair as a round-trip decimal, one per line, for the comparison with
// Python's difflib (catalogue_find_scores_check.py).

#include <cstdio>
#include <iostream>
#include <string>

#include "dossier_core/store/store.hpp"

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) {
            std::cerr << "brak tabulatora w wierszu\n";
            return 2;
        }
        const double score = kal::dossier_core::detail::gestalt_ratio(
            std::string_view(line).substr(0, tab), std::string_view(line).substr(tab + 1));
        std::printf("%.17g\n", score);
    }
    return 0;
}
