#pragma once

// Stand-in of the host's land-use area module `sketchboard.landuse_areas`:
// for now the two operations with which the GML export writes the areas of
// a parcel's land-use rows.  Further operations of the module are added here
// as their callers arrive.
//
// Reference rule of this stand-in (the host owns the real one): the area
// accuracy code "2" (0.01 ha) gives 2 decimal places and "1" (0.0001 ha)
// gives 4; any other code takes the decimals written in the registered area
// text (at most 4), and gives no value when there is none to read.  Areas
// are rounded half to even in exact decimal arithmetic and written with
// exactly that many places and a decimal point.

#include <optional>
#include <string>
#include <vector>

#include "common/value/decimal.hpp"
#include "common/value/value.hpp"

namespace kal::host::landuse_areas {

/// The name under which the module is registered in kal::plugin::Registry.
inline constexpr const char* MODULE_NAME = "sketchboard.landuse_areas";

/// The largest number of decimal places of a land-use area (0.0001 ha).
inline constexpr int MAX_AREA_PLACES = 4;

/// `miejsca_z_dokladnosci`: the decimal places of a parcel's land-use areas
/// for its accuracy code and, optionally, its registered area as stored.
std::optional<int> miejsca_z_dokladnosci(const Value& precision,
                                         const std::optional<Value>& pole_raw = std::nullopt);

/// `formatuj_powierzchnie_ha`: the area rounded half to even to `places`
/// and written with exactly that many decimals.  kal::ValueError for a
/// non-finite area or negative places.
std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places);

// --- land-use rows (land_use_rows.cpp) ---------------------------------------
//
// Rules of this stand-in for the rows themselves: a `klasouzytki` value is a
// list (or tuple) of row maps, or a JSON text of such a list; a row reads its
// use under "ofu"/"OFU", its soil use and class under "ozu"/"OZU" and
// "ozk"/"OZK" (null reads as ""), its area in hectares under "powierzchnia",
// then "area", then "powierzchnia_ha" (a number or a numeric text, a decimal
// comma accepted).  A row without an OFU is no row.  Rows entered by hand are
// marked in the parcel's attributes with a true value under
// KLASOUZYTKI_RECZNE_ATTR, which the drawing editor sets when the user types
// the rows.

/// The attribute key of the hand-entry mark (internal, never exported).
inline constexpr const char* KLASOUZYTKI_RECZNE_ATTR = "_klasouzytki_reczne";

/// `wiersze_z_atrybutu`: the rows of a value, each a new map {"ofu", "ozu",
/// "ozk", "powierzchnia"} with the area as a float in hectares (0.0 when it
/// cannot be read); empty when the value holds none.
std::vector<Value> wiersze_z_atrybutu(const Value& klasouzytki);

/// `klasouzytki_bez_zmian`: the two values hold the same rows, in any order:
/// the same uses, soil uses and classes with areas equal to 0.00005 ha.
bool klasouzytki_bez_zmian(const Value& current, const Value& registered);

/// `klasouzytki_edytowane_recznie`: the rows were entered by hand: the current
/// attributes carry a true KLASOUZYTKI_RECZNE_ATTR and their rows are not the
/// rows of the register attributes (a mark left on rows that equal the
/// register's changes nothing).  A null or non-map argument counts as an
/// empty map.
bool klasouzytki_edytowane_recznie(const Value& current_attrs, const Value& register_attrs);

/// `opis_wierszy_klasouzytkow`: "OFU[-OZU][OZK] area ha" per row, joined by
/// "; " (for example "R-RIVa 0.1234 ha; B 0.05 ha"); "brak" without rows.
std::string opis_wierszy_klasouzytkow(const Value& klasouzytki);

/// `krok_z_dokladnosci`: 10 to the minus miejsca_z_dokladnosci, 0.0001 ha
/// when those give no places.
double krok_z_dokladnosci(const Value& precision, const Value& pole_raw);

/// `porownaj_z_polem`: {"zgodne", "suma", "pole", "roznica"}: the sum of the
/// row areas, the registered area (0.0 when unreadable), their difference
/// (sum minus area), and whether the difference is at most half a step.
Value porownaj_z_polem(const Value& klasouzytki, const Value& pole_ewidencyjne, double step);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::string KLASOUZYTKI_RECZNE_ATTR() const { return landuse_areas::KLASOUZYTKI_RECZNE_ATTR; }
    virtual std::vector<Value> wiersze_z_atrybutu(const Value& klasouzytki) const {
        return landuse_areas::wiersze_z_atrybutu(klasouzytki);
    }
    virtual bool klasouzytki_bez_zmian(const Value& current, const Value& registered) const {
        return landuse_areas::klasouzytki_bez_zmian(current, registered);
    }
    virtual bool klasouzytki_edytowane_recznie(const Value& current_attrs,
                                               const Value& register_attrs) const {
        return landuse_areas::klasouzytki_edytowane_recznie(current_attrs, register_attrs);
    }
    virtual std::string opis_wierszy_klasouzytkow(const Value& klasouzytki) const {
        return landuse_areas::opis_wierszy_klasouzytkow(klasouzytki);
    }
    virtual double krok_z_dokladnosci(const Value& precision, const Value& pole_raw) const {
        return landuse_areas::krok_z_dokladnosci(precision, pole_raw);
    }
    virtual Value porownaj_z_polem(const Value& klasouzytki, const Value& pole_ewidencyjne,
                                   double step) const {
        return landuse_areas::porownaj_z_polem(klasouzytki, pole_ewidencyjne, step);
    }
    virtual std::optional<int> miejsca_z_dokladnosci(
        const Value& precision, const std::optional<Value>& pole_raw) const = 0;
    virtual std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area, int places) const = 0;
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::landuse_areas
