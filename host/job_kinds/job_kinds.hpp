#pragma once

// Stand-in of the host's module `operat.job_kinds`: the kind of survey work
// that the written goal of a job names.
//
// Reference rules of this stand-in (the host owns the real ones):
// - a goal is normalised to lower case without diacritics ("ł" read as
//   "l"), white space collapsed, a trailing full stop dropped, and the
//   phrase "celow projektowych" (also "cel. proj." and "celow proj.")
//   shortened to "cp", so "Mapa do celów projektowych" gives "mapa do cp";
// - the profile keys found in the two goals, in the order of the table
//   below, give the work profile: none gives "inne", one gives that key,
//   several give "combined:" and the keys joined by "+";
// - "mdcp": a goal holding "mapa do cp", "mapy do cp" or the word "mdcp";
//   "inwentaryzacja": "inwentaryzac"; "podzial": "podzial";
//   "wznowienie": "wznowien" or "wyznaczen"; "rozgraniczenie":
//   "rozgraniczen"; "aktualizacja": "aktualizac".

#include <functional>
#include <memory>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::job_kinds {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "operat.job_kinds";

/// The work profile of a job: its key (one profile key, or "combined:"
/// and several keys joined by "+").
struct WorkProfile {
    std::string key;
};

/// `normalize_goal(text)`: the goal text in its comparable form; "" for an
/// absent or empty value.
std::string normalize_goal(const Value& goal);

/// `detect_work_profile(cel, cel2)`: the profile the two goal texts name
/// (either may be absent).
WorkProfile detect_work_profile(const Value& cel, const Value& cel2);

/// The module's members as the registry hands them out.  A test may blank a
/// member to reproduce a module that lacks it.
struct Api {
    std::function<WorkProfile(const Value&, const Value&)> detect_work_profile =
        job_kinds::detect_work_profile;
    std::function<std::string(const Value&)> normalize_goal = job_kinds::normalize_goal;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::job_kinds
