#pragma once

// Stand-in of the host's module `operat.benchmark_store`: the list of the
// control-network points (osnowa) that the county office hands out, read
// from plain text files, and the search of the points near a work.
//
// Rules of this stand-in (the host owns the real ones):
// - a list file holds one point a line, "nr x y [h]": fields separated by
//   blanks or tabs, x and y in metres in the list's own axis order, the
//   height h optional; a number takes a decimal point or a decimal comma;
//   blank lines and lines beginning with "#" are skipped; a line that does
//   not read is skipped and named in the second item of `wczytaj_wsp`;
// - bytes that are not UTF-8 are read as Windows-1250; a leading byte order
//   mark is skipped;
// - a control point is the map of "nr" (text), "x", "y" and "h" (a number,
//   or null for a point without a height);
// - `wczytaj` reads the folder's PLIK_WSP, its name in any letter case; a
//   folder without one gives no points;
// - `znajdz` compares the text forms of the numbers, trimmed, letter case
//   folded;
// - `kandydaci` keeps the points with a height whose plane distance from
//   the centre is below the limit (a point exactly at the limit is left out:
//   the planner asks for points closer than the limit), nearest first with
//   ties in list order, each a copy with "odleglosc_km"; an absent centre
//   gives none.

#include <functional>
#include <string>

#include "common/value/value.hpp"

namespace kal::host::benchmark_store {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "operat.benchmark_store";

/// `PLIK_WSP`: the standard name of the control-list file of a folder.
inline constexpr const char* PLIK_WSP = "WSP.txt";

/// `wczytaj_wsp`: the tuple (points, skipped) of a list file: the
/// control points in file order and, for each line that did not read, the
/// text "Wiersz <n>: <what is wrong>".  Throws
/// kal::FileNotFoundError, kal::PermissionError or kal::OsError (Polish
/// messages) when the file cannot be read.
Value wczytaj_wsp(const std::string& path);

/// `wczytaj`: the control points of the folder `folder`: a map of "punkty"
/// (the points of its PLIK_WSP) and "plik" (the path of that file); "punkty"
/// empty and "plik" "" when the folder has none.
/// Read errors as wczytaj_wsp.
Value wczytaj(const std::string& folder);

/// `znajdz`: the point of `points` numbered `nr`, or null.  Entries that are
/// not maps are passed over.
Value znajdz(const Value& points, const Value& nr);

/// `kandydaci`: the points that have a height and lie closer than `max_km`
/// to `center` (a pair (x, y) in metres), nearest first, each a copy with
/// "odleglosc_km" set.  A null or empty centre gives an empty list;
/// kal::ValueError "Srodek pracy musi byc para liczb (x, y)." for one that
/// is no such pair.  Points whose x or y is no number are passed over.
Value kandydaci(const Value& points, const Value& center, double max_km);

/// The module's members as the registry hands them out.  A test may blank a
/// member to reproduce a module that lacks it.
struct Api {
    std::string PLIK_WSP = benchmark_store::PLIK_WSP;
    std::function<Value(const std::string&)> wczytaj = benchmark_store::wczytaj;
    std::function<Value(const std::string&)> wczytaj_wsp = benchmark_store::wczytaj_wsp;
    std::function<Value(const Value&, const Value&)> znajdz = benchmark_store::znajdz;
    std::function<Value(const Value&, const Value&, double)> kandydaci = benchmark_store::kandydaci;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::benchmark_store
