#pragma once

// The fixed texts of the technical report that the module offers the host.

#include <string_view>

namespace kal::dossier_core {

/// The general sentence of the control measurement.
inline constexpr std::string_view ZDANIE_OGOLNE_POMIARU_KONTROLNEGO =
    "Pomiar kontrolny wykonano na jednoznacznie zidentyfikowanym punkcie szczegółu terenowego I grupy o znanych "
    "współrzędnych, znajdującym się w odległości nie większej niż 7 km od punktów będących przedmiotem pomiaru. "
    "Wyniki pomiaru kontrolnego spełniły warunki: dx \u2264 0,12 m i dy \u2264 0,12 m oraz dh \u2264 0,09 m.";

/// The filler of a report field without a value (12 full stops).
inline constexpr std::string_view SPRAWOZDANIE_PUSTE_POLE = "............";

/// The question offered to the host when the work goal needs a design map
/// and the documentation has no comparison map.
inline constexpr std::string_view PYTANIE_MDCP_BEZ_ZMIAN =
    "Cel pracy obejmuje mapę do celów projektowych, a w OPERAT-cie nie ma mapy porównania z terenem.\n\n"
    "Jeśli pomiar wykazał zmiany - wybierz \u201eNie\u201d, skartuj zmiany w BG i wygeneruj mapę porównania.\n\n"
    "Jeśli zmian nie ma, operat MDCP bez zmian składa się z okładki i sprawozdania. Wygenerować sprawozdanie bez "
    "mapy porównania (ze zdaniem o braku zmian)?";

} // namespace kal::dossier_core
