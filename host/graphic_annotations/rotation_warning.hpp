#pragma once

// The one rule of a presentation's rotation that is no finite number, in
// every register namespace: the drawing reader's own presentations and the
// GESUT and BDOT500 ones this stand-in reads.

#include <string>
#include <string_view>

#include "host/register_features/register_features.hpp"

namespace kal::host::graphic_annotations {

/// A rotation (of the symbol, `field` "katObrotu", or of a label,
/// "etykieta/katObrotu") whose text reads as a number that is not finite is
/// no angle: it is skipped with the warning "[ROR IZU] PrezentacjaGraficzna
/// obiektu <type> <gml_id>: <field> '<text>' nie jest skończoną liczbą -
/// pominięto obrót".
void warn_rotation_not_finite(const register_features::GMLObject& owner, std::string_view field,
                              const std::string& text);

} // namespace kal::host::graphic_annotations
