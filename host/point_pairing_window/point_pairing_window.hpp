#pragma once

// Stand-in of the host's module `point_pairing_window`: of the dialog in
// which the surveyor pairs boundary points by hand, the attribute comparison
// of one pair that the division matching asks for.
//
// Reference values of this stand-in: `get_zmienione_atrybuty` compares the
// register attributes "nr_w_operacie", "spd", "isd", "stb" and "operat" of
// the two records as texts without surrounding blanks, an absent value, an
// empty text and a lone "-" being the same; coordinates are not compared
// (the matcher paired the points by them).  It is pure: it reads the two
// records and keeps nothing.

#include <functional>
#include <memory>

#include "common/value/value.hpp"

namespace kal::host::point_pairing_window {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "point_pairing_window";

/// The attributes compared, in the order their names are returned.
inline constexpr const char* COMPARED_ATTRIBUTES[] = {"nr_w_operacie", "spd", "isd", "stb", "operat"};

/// The names of the compared attributes whose values differ between the
/// base record and the new record, in COMPARED_ATTRIBUTES order: a list of
/// texts, empty when nothing differs.  A value that is no map has no
/// attributes.
kal::Value get_zmienione_atrybuty(const kal::Value& punkt_bazowy, const kal::Value& punkt_nowy);

/// The module object: a member blanked reproduces a host without the name.
struct Api {
    std::function<kal::Value(const kal::Value&, const kal::Value&)> get_zmienione_atrybuty =
        point_pairing_window::get_zmienione_atrybuty;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::point_pairing_window
