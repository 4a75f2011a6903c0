#pragma once

// Stand-in of the host's component `operat.lot_state_history`: the old and
// the current attribute states of the cadastral parcels of one register GML
// file.
//
// Rules of this stand-in (the host owns the real ones): the file is read
// once, streamed through register_reader's parser and cleaning
// (register_reader::stream_register_file), a feature at a time, keeping of
// each parcel only the entries of its states; no tree of the file is held.
// The entries are those of register_reader's records: land uses from the
// parcel descriptions (not from the contours), the same lookups of
// identifiers and references.  "active" holds the current versions (no end
// of version, no end of object, a number, readable coordinates) in the
// order of their numbers, keyed by the full parcel identifier;
// "historical" holds, per full identifier, the ended version with the
// latest end ("koniecWersjaObiekt", else "koniecObiekt"; on a tie the later
// one in the file).  Each state is a map with "nr", "id_full", "pow" (text,
// hectares as recorded; of a current version without one, the outline's),
// "klasouzytki" (rows of "ofu", "ozu", "ozk", "area"), "_points" (the
// outline's vertices, as (x, y) pairs of texts), "kw" (first land-register
// number, else "") and "jrg_nr" (the registration unit's number, "" when
// the parcel names none or it is not in the file).  An identifier given to
// several elements stands for the last of them, in the place where it was
// first given to a parcel.  A missing file raises FileNotFoundError, a file
// that cannot be read ValueError, both with a Polish sentence; an ended
// version whose coordinates are no numbers raises
// register_reader::GeometryTextError.

#include <functional>
#include <memory>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::lot_state_history {

/// The name under which deliverables find this component.
inline constexpr const char* MODULE_NAME = "operat.lot_state_history";

/// The parcel states of the register GML file at `path`: a map of "active"
/// and "historical", each a map of full parcel identifier -> state (see
/// above).  Raises as said above.
Value read_parcel_attribute_states(const std::string& path);

/// The component object registered under MODULE_NAME; a test may blank or
/// replace the function.
struct Api {
    std::function<Value(const std::string&)> read_parcel_attribute_states =
        lot_state_history::read_parcel_attribute_states;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::lot_state_history
