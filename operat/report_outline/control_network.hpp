#pragma once

// The control network of the technical report: the module's tables, where
// the control-network list lies, reading it and finding points in it
// through the host's operat.benchmark_store (bound at each call; a missing
// store fails those calls with kal::ImportError), the centre of the work,
// and the tests of one control measurement.
//
// A ControlPoint is a map {nr, x, y, h, odleglosc_km, ...} as the store
// gives it; a ControlMeasurement a map {pikieta_nr, pikieta_x, pikieta_y,
// pikieta_h, gml_x, gml_y, gml_h, gml_kod, gml_opis, punkt_graniczny} whose
// fields may be missing or null and whose numbers may be numeric texts.  A
// work centre is the tuple (x, y) in metres in the axis order of the
// control list, or null.

#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::operat::report_outline {

/// The largest distance in kilometres between the work and a control point
/// used for the control measurement.
inline constexpr double MAX_DISTANCE_KM = 7.0;
/// The published horizontal tolerance of a control measurement (dx, dy), in
/// metres; nothing here compares against it.
inline constexpr double TOLERANCJA_DXY_M = 0.12;
/// The published height tolerance of a control measurement (dh), in metres.
inline constexpr double TOLERANCJA_DH_M = 0.09;
/// The folder of the control-network list when KALVIRON_OSNOWA_DIR is unset
/// or empty (one backslash), on every platform.
inline constexpr const char* DEFAULT_OSNOWA_DIR = "K:\\OSNOWA";

using EntityList = std::vector<kal::host::sheet_items::EntityPtr>;

/// `osnowa_dir`: KALVIRON_OSNOWA_DIR as it is (not trimmed, not checked),
/// DEFAULT_OSNOWA_DIR when it is unset or empty.
std::string osnowa_dir();

/// `wczytaj_osnowe`: the ControlPoints of a control-list file: for a file
/// named as the store's PLIK_WSP (in any letter case) the store's whole
/// base of its folder (`wczytaj`), for another file what the store's
/// `wczytaj_wsp` reads from it; an empty list for a missing path or a
/// folder.  The store is bound first (kal::ImportError even for a missing
/// path); its errors pass unchanged.
Value wczytaj_osnowe(const std::string& path);

/// `znajdz_punkt_osnowy`: the store's `znajdz` of the point numbered `nr`
/// among `points`, or null.
Value znajdz_punkt_osnowy(const Value& points, const Value& nr);

/// `srodek_pracy`: the mean of every vertex of the new, modified and
/// deleted cadastral entities (code beginning with "EG"), with the axes
/// swapped to the control list's order: (mean of the drawing y, mean of the
/// drawing x).  Null when there is no such vertex.
Value srodek_pracy(const EntityList& entities);

/// `kandydaci_osnowy`: the store's `kandydaci` of the points with a height
/// within MAX_DISTANCE_KM of `center`, each with `odleglosc_km`.
Value kandydaci_osnowy(const Value& points, const Value& center);

/// `kontrola_na_punkcie_granicznym`: whether the control measurement was
/// taken on a boundary point: its `gml_kod`, trimmed and in upper case, is
/// "EGPG", or its `punkt_graniczny` is set.  An absent record gives false.
bool kontrola_na_punkcie_granicznym(const Value& pomiar);

/// `pomiar_kontrolny_ok`: whether the measurement has both horizontal pairs
/// and both heights, or lies on a boundary point whose register object has
/// no height.  kal::TypeError "pomiar kontrolny musi byc mapa" for a record
/// that is no map (a caller error).
bool pomiar_kontrolny_ok(const Value& pomiar);

} // namespace kal::operat::report_outline
