#pragma once

// The attribute keys of a control point, one list for the reader that
// stores them on the record and the entity attributes that carry them on,
// so that what the one stores the other passes on.  The cases both run are
// in tests/data/control_point_keys.json.

#include <array>
#include <cstddef>
#include <string_view>

namespace kal::control_points {

/// How many of ATTRIBUTE_KEYS name the point's number: "nr_pkt" and
/// "numer_punktu", which hold the same text.
inline constexpr std::size_t NUMBER_KEY_COUNT = 2;

/// The keys under which a control point's values stand in a record's
/// attribute map, in the order they are stored: the point's number under its
/// two keys, then the 24 values kept under the names of the record's fields.
inline constexpr std::array<std::string_view, 26> ATTRIBUTE_KEYS = {
    "nr_pkt",
    "numer_punktu",
    "nazwa_pkt",
    "klasa_osn",
    "stan_pkt",
    "typ_pkt",
    "typ_stab",
    "typ_zab",
    "met_fi_la",
    "wazny_od",
    "data_ostatniej_akt",
    "wys_pkt",
    "rodzaj_pkt",
    "rodzaj_osn",
    "cel_h",
    "nr_glow",
    "typ_pom",
    "uklad_geod",
    "uwagi",
    "etykieta_osnowy",
    "stan_pkt_values",
    "m_p",
    "m_h",
    "h_values",
    "status_weryfikacji",
    "u_h",
};

} // namespace kal::control_points
