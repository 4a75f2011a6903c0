#pragma once

// The pairs file of the boundary-point commands (`--pairs EVENTS.json`):
// the scripted closing of the pairing dialog.

#include <string>

#include "host/point_pairing_window/point_pairing_window.hpp"

namespace kal::tools {

/// The closing of the pairing dialog that EVENTS.json scripts: a list of
/// events (accepted), or a map with "akceptuj" and "wydarzenia".  Every
/// event must be a map with its "typ"; the dialog checks their indexes over
/// the lists it shows.  ValueError (Polish) naming the file otherwise.
host::point_pairing_window::ScriptedPairing read_pairs_file(const std::string& path);

} // namespace kal::tools
