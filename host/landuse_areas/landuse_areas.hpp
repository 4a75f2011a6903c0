#pragma once

// Stand-in of the host's land-use area module `sketchboard.landuse_areas`:
// the rules of a parcel's land-use rows (klasouzytki): reading, comparing,
// describing and checking them, the places and step of their areas, and
// the settlement and fitting of rows computed from contour geometry.
//
// Reference rule of this stand-in (the host owns the real one): the area
// accuracy code "2" (0.01 ha) gives 2 decimal places and "1" (0.0001 ha)
// gives 4; any other code takes the decimals written in the registered area
// text (at most 4), and gives no value when there is none to read.  Areas
// are rounded half to even in exact decimal arithmetic and written with
// exactly that many places and a decimal point.

#include <initializer_list>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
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

/// `wiersze_z_atrybutu`: the rows of a value, each a new map of "ofu", "ozu",
/// "ozk" and "powierzchnia", the area as a float in hectares (0.0 when it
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

/// `porownaj_z_polem`: the rows' sum against the area: a map of "zgodne"
/// (whether the difference is at most half of `step`), "suma" (the sum of the
/// row areas), "pole" (the registered area, 0.0 when unreadable) and
/// "roznica" (sum minus area).
Value porownaj_z_polem(const Value& klasouzytki, const Value& pole_ewidencyjne, double step);

// --- land-use area maps (area_maps.cpp) --------------------------------------
//
// Rules of this stand-in for maps of rows keyed by (OFU, OZU, OZK):
// - rowne: every key of either map (a missing key counts 0.0 ha) differs by
//   at most tol_ha;
// - rozlicz_roznicowo: each registered row takes the change of its key
//   between the two geometric states (now minus before); a key that only
//   the geometry knows starts from 0.  The results are brought to the step
//   with zero-sum largest remainders, so their sum stays the sum of the
//   registered rows in steps.  No settlement (nothing) without registered
//   rows, without a positive step, when a row would end below minus half a
//   step, or when nothing is left; rows that end below half a step are
//   dropped;
// - zaokraglij_do_pola: the map scaled to the target area and brought to
//   whole steps by largest remainders (ties in map order), so that the areas
//   sum to the target in steps; rows of no step are dropped; empty for a
//   map without positive area, a target below half a step or a step that
//   is not positive.  Results are whole steps, written back rounded to ten
//   decimals.

/// One key of a land-use area map: (OFU, OZU, OZK), "" for an absent part.
using LandUseKey = std::tuple<std::string, std::string, std::string>;

/// `LandUseAreaMap`: areas in hectares by key, in the order keys first appeared.
class LandUseAreaMap {
public:
    using Entry = std::pair<LandUseKey, double>;
    LandUseAreaMap() = default;
    LandUseAreaMap(std::initializer_list<Entry> entries) {
        for (const auto& [key, area] : entries) {
            add(key, area);
        }
    }
    /// Adds to the key's area (a new key goes to the end with 0.0 first).
    void add(const LandUseKey& key, double area);
    /// Sets the key's area (a new key goes to the end).
    void set(const LandUseKey& key, double area);
    /// The key's area, or nothing.
    std::optional<double> find(const LandUseKey& key) const;
    bool empty() const noexcept { return m_entries.empty(); }
    std::size_t size() const noexcept { return m_entries.size(); }
    const std::vector<Entry>& entries() const noexcept { return m_entries; }
    auto begin() const noexcept { return m_entries.begin(); }
    auto end() const noexcept { return m_entries.end(); }
    friend bool operator==(const LandUseAreaMap&, const LandUseAreaMap&) = default;

private:
    std::vector<Entry> m_entries;
};

/// `rowne`: the two maps agree within tol_ha hectares.
bool rowne(const LandUseAreaMap& a, const LandUseAreaMap& b, double tol_ha);

/// `rozlicz_roznicowo`: the registered rows with the change between the two
/// geometric states carried into them, or nothing (see above).
std::optional<LandUseAreaMap> rozlicz_roznicowo(const LandUseAreaMap& registered,
                                                const LandUseAreaMap& before,
                                                const LandUseAreaMap& now, double step);

/// `zaokraglij_do_pola`: the map fitted to the target area in whole steps.
LandUseAreaMap zaokraglij_do_pola(const LandUseAreaMap& values, double target_ha, double step);

// --- rounding to a fixed total (rounding_to_total.cpp) -----------------------
//
// Rule of this stand-in: every value is brought to whole steps of 0.0001 ha
// so that the rounded values sum to the total rounded to 0.0001 ha: each
// value takes the floor of its steps, and the steps still missing (or in
// excess) go one by one to the values with the largest (smallest) remainders,
// ties to the earlier key.  Results are whole steps written back rounded to
// four decimals.  kal::ValueError for a value or total that is not finite.

/// `zaokraglij_z_suma`: the values rounded to 0.0001 ha with their sum fixed
/// to the total; the keys and their order are kept.
LandUseAreaMap zaokraglij_z_suma(const LandUseAreaMap& values, double total);

/// The module's interface as the registry hands it out.
class Api {
public:
    virtual ~Api() = default;
    virtual std::string KLASOUZYTKI_RECZNE_ATTR() const {
        return landuse_areas::KLASOUZYTKI_RECZNE_ATTR;
    }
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
    virtual std::optional<int>
    miejsca_z_dokladnosci(const Value& precision, const std::optional<Value>& pole_raw) const = 0;
    virtual std::string formatuj_powierzchnie_ha(const kal::dec::Decimal& area,
                                                 int places) const = 0;
    virtual bool rowne(const LandUseAreaMap& a, const LandUseAreaMap& b, double tol_ha) const {
        return landuse_areas::rowne(a, b, tol_ha);
    }
    virtual std::optional<LandUseAreaMap> rozlicz_roznicowo(const LandUseAreaMap& registered,
                                                            const LandUseAreaMap& before,
                                                            const LandUseAreaMap& now,
                                                            double step) const {
        return landuse_areas::rozlicz_roznicowo(registered, before, now, step);
    }
    virtual LandUseAreaMap zaokraglij_do_pola(const LandUseAreaMap& values, double target_ha,
                                              double step) const {
        return landuse_areas::zaokraglij_do_pola(values, target_ha, step);
    }
    virtual LandUseAreaMap zaokraglij_z_suma(const LandUseAreaMap& values, double total) const {
        return landuse_areas::zaokraglij_z_suma(values, total);
    }
};

/// Registers (or replaces) the stand-in under MODULE_NAME.
void register_standin();

} // namespace kal::host::landuse_areas
