#pragma once

// The parcel ids a document command is given, checked against the project
// before any document is made.

#include <cstdint>

#include "common/value/value.hpp"

namespace kal::tools {

/// ValueError (Polish) naming every id of `ids` (a list of whole numbers)
/// that no parcel row of the project `projekt_id` holds: an id of another
/// project's parcel, or of none.  Nothing when the project itself is
/// missing (the generator names it).  The project database of the run must
/// be open (the `database` module registered with its file); it is only read.
void require_project_parcels(std::int64_t projekt_id, const kal::Value& ids);

} // namespace kal::tools
