#pragma once

// Stand-in of the host's module `operat.update_phrasing`: the sentence of
// the technical report on the update of the register data.
//
// Rules of this stand-in (the host owns the real ones): the register-change
// record is a map whose keys name what the work changed in the register;
// each key of the table below that is set (not null, false, zero or empty)
// adds its phrase, in the table's order:
//   "dzialki" -> "działek ewidencyjnych", "budynki" -> "budynków",
//   "kontury" -> "konturów użytków gruntowych i klasyfikacyjnych",
//   "punkty" -> "punktów granicznych", "adresy" -> "adresów";
// the sentence is "Zaktualizowano dane ewidencji gruntów i budynków w
// zakresie " followed by the phrases joined by ", " and "."; with no phrase
// (or a record that is no map) the result is the empty text.

#include <functional>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::update_phrasing {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "operat.update_phrasing";

/// `zdanie_aktualizacji`: the sentence on the register update, or "".
std::string zdanie_aktualizacji(const Value& rejestr);

/// The module's members as the registry hands them out.  A test may blank a
/// member to reproduce a module that lacks it.
struct Api {
    std::function<std::string(const Value&)> zdanie_aktualizacji =
        update_phrasing::zdanie_aktualizacji;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::update_phrasing
