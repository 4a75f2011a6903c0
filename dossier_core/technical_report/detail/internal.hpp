#pragma once

// The report's sentence patterns and its private fixed texts.

#if !defined(KAL_INSIDE_DOSSIER_CORE)
#error "for kal_dossier_core and its tests only (docs/layout.md)"
#endif

#include <array>
#include <string_view>
#include <utility>

namespace kal::dossier_core::detail {

/// The report's sentence when no map comparing the plan with the terrain was made.
inline constexpr std::string_view SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST =
    "Zgodnie z par.8.2 rozporządzenia w sprawie standardów technicznych wykonywania geodezyjnych "
    "pomiarów "
    "sytuacyjnych i wysokościowych oraz opracowywania i przekazywania wyników tych pomiarów do "
    "państwowego zasobu "
    "geodezyjnego i kartograficznego- nie wykonywano mapy porównania z terenem.";

/// The report's sentence when the comparison of the base map with the terrain found no change.
inline constexpr std::string_view SPRAWOZDANIE_MDCP_BEZ_ZMIAN_TEKST =
    "Porównanie treści mapy zasadniczej ze stanem w terenie nie wykazało zmian - nie sporządzano "
    "mapy porównania z "
    "terenem.";

/// One entry of `WZORCE_ZDAN_SPRAWOZDANIA`: a sentence kind and its patterns
/// in order (plain text, lower case, without diacritics: they are matched
/// against the normalised description).
struct WzorceZdania {
    std::string_view rodzaj;
    std::array<std::string_view, 3> wzorce;
    std::size_t liczba;
};

/// `WZORCE_ZDAN_SPRAWOZDANIA`, in its order.
inline constexpr std::array<WzorceZdania, 7> WZORCE_ZDAN_SPRAWOZDANIA = {{
    {"data_pomiaru",
     {R"(pomiar\w*\s+(?:\w+\s+){0,3}?(?:wykonano|przeprowadzono|dokonano)\s+(?:w\s+dni(?:u|ach)|dnia))",
      R"((?:wykonano|przeprowadzono)\s+pomiar\w*\s+(?:\w+\s+){0,3}?(?:w\s+dni(?:u|ach)|dnia))",
      R"(data\s+pomiaru)"},
     3},
    {"technologia",
     {R"(zastosowane\s+technologie)", R"(metod\w*\s+rt[nk]\b)", R"(rtk\s+network)"},
     3},
    {"pomiar_kontrolny",
     {R"(pomiar\w*\s+kontroln\w*\s+(?:\w+\s+){0,3}?(?:wykonano|dokonano|przeprowadzono))",
      R"((?:wykonano|dokonano|przeprowadzono)\s+(?:\w+\s+){0,2}?pomiar\w*\s+kontroln\w*(?:\s+\w+){0,3})",
      ""},
     2},
    {"brak_mapy_porownania",
     {R"(par\.?\s*8\s*(?:\.|ust\.?)\s*2\b)",
      R"(nie\s+(?:wykon\w*|sporzadz\w*|opracow\w*)\s+(?:\w+\s+){0,2}?mapy\s+porownania)", ""},
     2},
    {"wykazy", {R"(wykaz\w*\s+zmian)", "", ""}, 1},
    {"zmiany_baz", {R"(zaktualizowano\s+baz)", "", ""}, 1},
    {"zakres_pomiaru", {R"(wykonano\s+pomiar\s+sytuacyjno)", "", ""}, 1},
}};

/// Whether an already normalised description holds a sentence of `rodzaj`:
/// the kind's patterns in order, each over all its matches; a match of
/// `pomiar_kontrolny` whose text contains "granicz" does not count.  A kind
/// without an entry gives false.
bool opis_znormalizowany_zawiera_zdanie(std::string_view opis, std::string_view rodzaj);

} // namespace kal::dossier_core::detail
