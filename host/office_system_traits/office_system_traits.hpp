#pragma once

// Stand-in of the host's module `conformance.office_system_traits`: which
// system the receiving documentation centre runs, recognised from the
// producer comment at the head of the base GML file it issued, and the
// export settings that system asks for.
//
// Rules of this stand-in (the host owns the real ones):
// - the producer comment is the first XML comment of the file, before the
//   root element, within its first 64 KiB; the system is the first entry
//   of the table below whose name the comment holds (letter case aside);
// - a missing or unreadable file, a file without such a comment and a
//   comment naming no known producer give the empty system;
// - hints are given for every system, the unrecognised one included.

#include <memory>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::office_system_traits {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "conformance.office_system_traits";

/// `SYSTEM_LABELS`: system value -> display label.
const Value& SYSTEM_LABELS();

/// `detect_system`: which office system wrote the file at `path`.  Returns a
/// map of "system" (the system value, "" when not recognised) and "evidence"
/// (the producer comment it rests on, its white space collapsed; "" when there
/// is none).  Never raises for a bad path.
Value detect_system(const std::string& path);

/// `export_settings_for`: the export settings the office system `system` (a
/// system value) asks for.  Returns a map of "hints", the list of settings
/// texts; a non-text or unknown system gets the general hints.
Value export_settings_for(const Value& system);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual const Value& SYSTEM_LABELS() const = 0;
    virtual Value detect_system(const std::string& path) const = 0;
    virtual Value export_settings_for(const Value& system) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::office_system_traits
