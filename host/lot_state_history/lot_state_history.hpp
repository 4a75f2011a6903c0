#pragma once

// Stand-in of the host's component `operat.lot_state_history`: the old and
// the current attribute states of the cadastral parcels of one register GML
// file.
//
// Rules of this stand-in (the host owns the real ones): the file is read by
// register_reader's engine, land uses from the parcel descriptions (not from
// the contours).  "active" holds the current versions (no end of version, no
// end of object) that the engine reads, in its order, keyed by the full
// parcel identifier; "historical" holds, per full identifier, the ended
// version with the latest end ("koniecWersjaObiekt", else "koniecObiekt";
// on a tie the later one in the file).  Each state is a map with "nr",
// "id_full", "pow" (text, hectares as recorded), "klasouzytki" (rows of
// "ofu", "ozu", "ozk", "area"), "_points" (the outline's vertices), "kw"
// (first land-register number, else "") and "jrg_nr" (the registration
// unit's number, "" when the parcel names none or it is not in the file).
// A missing file raises FileNotFoundError, a file that cannot be read
// ValueError, both with a Polish sentence.

#include <functional>
#include <memory>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::lot_state_history {

/// The name under which deliverables find this component.
inline constexpr const char* MODULE_NAME = "operat.lot_state_history";

/// {"active": {id_full: state}, "historical": {id_full: state}} of the file.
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
