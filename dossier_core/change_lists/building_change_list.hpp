#pragma once

// The list of changes of building data: its data half and the host entry
// point, each in its section below.

#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

// === building change data ====================================================
//
// The list of changes of building data, its data half: the host's
// description of one building change, the two states of the building as the
// list prints them, and what the data half hands to the document; the
// building address, storeys and outline texts the document prints (the
// outline tolerance is TOLERANCJA_KONTURU_WZDE_M of preparation/state.hpp); the KŚT
// text of a building kind.

namespace kal::dossier_core {

/// The host's description of one building change: a string-keyed map with
/// the optional keys "typ" ("baza", "nowy", "usuniety", "deleted",
/// "reczny"), "id", "idx", "stan_nowy_idx" and "dane".
using BuildingChangeSpec = Value;

/// One state of the building as the list prints it: a map of exactly the
/// keys "id", "pow_zab", "kond_nadz", "kond_podz", "rodzaj", "adres".
using BuildingStateValues = Value;

/// The address read from a stored building: a new map of exactly the keys
/// "obreb", "teryt", "ulica", "numer", in this order.
using BuildingAddress = Value;

/// The state of a building that does not exist in it: "-" in "id",
/// "pow_zab", "kond_nadz", "kond_podz", "rodzaj"; an empty "adres" map.
BuildingStateValues empty_building_state();

/// What the data half of the building change list hands to the document.
struct BuildingChangeData {
    /// The request's "typ".
    std::string kind;
    BuildingStateValues old_state = empty_building_state();
    BuildingStateValues new_state = empty_building_state();
    /// Parcel identifiers of the old state; may be empty.
    std::vector<std::string> old_parcel_ids;
    /// Parcel identifiers of the new state; may be empty (the document then
    /// shows the old ones).
    std::vector<std::string> new_parcel_ids;
    /// The `Budynek` row of kind "baza"; null otherwise.
    std::shared_ptr<const kal::host::database::Budynek> base_building;
    /// The new-state record that gave the new state (kinds "baza" and
    /// "nowy"); null (Value()) otherwise.
    Value new_state_record;
    /// Kind "baza" found its building removed in the new state.
    bool deleted_in_new_state = false;
};

// --- address, storeys, outline --------------------------------------------

/// `parsuj_adres_budynku`: the address stored with a building (a map, its
/// JSON text, or a text "ul. Street 12, Town") as a BuildingAddress; "ulica"
/// and "numer" of a map are taken as they are.  Never fails.
BuildingAddress parsuj_adres_budynku(const Value& adres_json_raw);

/// `kondygnacje_lub_kreska`: "-" for an absent (null) value or the empty
/// text, else the value itself.
Value kondygnacje_lub_kreska(const Value& value);

/// A vertex that found no surveyed point within the tolerance: its
/// coordinates and the distance to the nearest usable point (infinity when
/// there is none).
using SkippedVertex = std::tuple<double, double, double>;

/// `dopasuj_kontur_budynku_do_txt`: the numbers ("id") of the surveyed
/// points nearest to the outline vertices within `tolerancja` (a distance
/// equal to it matches; ties to the earlier point), consecutive repeats
/// dropped, closed by the first number; nothing when fewer than three
/// remain or a vertex cannot be read.  Vertices that match nothing are
/// appended to `pominiete` when given.
std::optional<std::vector<std::string>>
dopasuj_kontur_budynku_do_txt(const Value& geometria_budynku, const Value& punkty_txt,
                              double tolerancja = 10.0,
                              std::vector<SkippedVertex>* pominiete = nullptr);

/// `format_kst`: the "Rodzaj wg KŚT" text of a building kind: "110 (m)" for
/// a code or a kind name, the letter for a one-letter kind, "-" for "-" or an
/// empty value, anything else unchanged.  Never fails.
std::string format_kst(const Value& rodzaj_value);

} // namespace kal::dossier_core

// === building change list ====================================================
//
// The list of changes of building data (a host entry point).

namespace kal::dossier_core {

/// `generuj_wzde_budynki`: the bytes of the Word document that sets the data
/// of one building before the work beside its data after the work, made
/// from "wzde_budynku_NOWY.docx" in SZABLONY_DIR: the project's placeholders
/// with the location of its parcels, and twelve rows (precinct, its TERYT
/// identifier, street, number, parcels, building identifier, land register,
/// KŚT kind, storeys, built-up area, usable areas, outline) appended to the
/// template's first table.  `budynek_spec` names the building by its kind
/// ("baza", "nowy", "usuniety"/"deleted", "reczny").  FileNotFoundError
/// "Brak szablonu: ..." before the database is touched; ValueError (Polish,
/// fixed) for an unknown kind, a building that is not there, an index out
/// of range and a template without a table; the errors of the project
/// record and placeholders unchanged.  The session is closed on every path.
std::string generuj_wzde_budynki(const Value& projekt_id, const BuildingChangeSpec& budynek_spec);

} // namespace kal::dossier_core
