#pragma once

// The change record that the drawing editor hands over for the change lists
// of a building, a parcel and a divided parcel: read field by field, a
// missing field counting as empty (null).
//
// Outline points come in drawing axes: a pair whose first element is the
// geodetic Y (easting) and second the geodetic X (northing), or a map with
// `x` and `y` in geodetic axes (x the northing), as the project stores its
// outlines and surveyed points.  The record keeps them as given; an outline
// is compared with the drawing's entities in drawing axes (punkty_rysunku)
// and with what the project stores in geodetic axes (punkty_geodezyjne).

#include <cstddef>
#include <string>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// One change of the drawing.  Every field is null when the record lacks it.
struct DrawingChangeRecord {
    /// "new", "deleted", "modified" or any other text (read as "modified").
    Value status;
    Value numer;
    Value local_id;
    /// Outline before and after: a list of points (pairs or {x, y} maps).
    Value old_points;
    Value new_points;
    /// String-keyed maps of register values before and after.
    Value old_attributes;
    Value new_attributes;
    /// Parcel areas before and after, in hectares (a number or its text).
    Value powierzchnia_stara;
    Value powierzchnia_nowa;

    /// The plain text form of `status` ("" when it is null or false).
    std::string status_text() const;
    /// The record as a map of the fields that are set, in the order above.
    Value to_value() const;
};

/// Reads a record from a string-keyed map (a decoded JSON object), each
/// field checked as fields::Record checks it.  kal::ValueError naming the
/// record (`opis`, "Rekord zmiany" when empty) and the field when the record
/// is not a map or holds a key not among the fields of DrawingChangeRecord,
/// when a field is present but null, when `status` is no text, when
/// `numer` or `local_id` is neither a text nor a number, when `old_points`
/// or `new_points` is not a list of points (each a list of at least two
/// numbers or a map with numbers under `x` and `y`, finite and within the
/// reach of positions), when `old_attributes` or `new_attributes` is not a
/// map, or when an area (the record's own, fields::HECTARES) is no area in
/// hectares; in an attribute map, a null or a value that is not the empty
/// text of "pole_ewidencyjne" (hectares), "powierzchnia_zabudowy" or
/// "powZabudowy" (fields::SQUARE_METRES), of a storey count
/// ("liczba_kondygnacji", "liczba_kondygnacji_nadziemnych",
/// "liczba_kondygnacji_podziemnych": a whole number from 0 to 1000) or of
/// "dokladnosc_reprezentacji_pola" (1 or 2, a text or a whole number) that
/// is none; the map's other keys are the register's own.
DrawingChangeRecord czytaj_rekord_zmiany(const Value& record, const std::string& opis = "");

/// The parcel number a child record of a division is known by in the
/// land-use rows of the children: "numer_dzialki" of its new attributes,
/// else its "numer", as text.
std::string numer_dzialki_wynikowej(const Value& rekord);

/// An outline in drawing axes (easting, northing) for the drawing's
/// entities: a pair as it is, a map {x, y} (geodetic: x the northing) as
/// the pair [y, x]; other entries unchanged.  Null for a value that is no
/// list.
Value punkty_rysunku(const Value& points);

/// An outline in geodetic axes for the project's stored parcels and
/// surveyed points: a pair (Y, X) as the map {"x": X, "y": Y}, a map as it
/// is; other entries unchanged.  Null for a value that is no list.
Value punkty_geodezyjne(const Value& points);

/// The number of entries of an outline list (0 for null or a non-list).
std::size_t liczba_punktow(const Value& points);

} // namespace kal::dossier_core
