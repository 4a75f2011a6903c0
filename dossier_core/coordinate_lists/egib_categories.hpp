#pragma once

// The three categories of the EGiB boundary-point coordinate list and the
// collectors that work them out: from a stored point mapping (whole, or
// parcel by parcel), from the newest boundary-point change lists of the
// chosen parcels, and the new points on the boundaries of the parcels that
// came out of a division.  The list built from three given categories.
//
// The collectors read the project database, each in a session of its own
// closed on every exit, and write nothing.  The point records they hand out
// are the mapping's or the metadata's own records, never changed; a matched
// register point kept by the work may be a copy of its base point carrying
// the new coordinates.

#include <optional>
#include <string>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"

namespace kal::dossier_core {

/// The three point lists of the EGiB list: a, register points taken from
/// the resource and not modified; b, register points modified in the work;
/// c, new points.  Each a list of point records (MappingPoint shape).
struct EgibListCategories {
    Value punkty_a = Value::list();
    Value punkty_b = Value::list();
    Value punkty_c = Value::list();
};

/// The message of a mapping made from the GML before the division alone.
inline constexpr const char* MAPOWANIE_TYLKO_PRZED_PODZIALEM =
    "Wczytaj GML po podziale i wykonaj automatyczne mapowanie punktow ponownie. Biezace mapowanie "
    "obejmuje "
    "tylko WZDE punktow przed podzialem.";

/// The message of a mapping that no longer fits the project's sources.
inline constexpr const char* MAPOWANIE_NIEAKTUALNE_WYKAZ =
    "Mapowanie punktow jest nieaktualne wzgledem wgranych plikow GML. Wczytaj GML i wykonaj "
    "mapowanie ponownie.";

/// `zbierz_punkty_do_wykazu_egib`: the categories of the whole point
/// mapping `mapowanie_dane` of project `projekt_id`, event by event, each
/// new point (one index of `all_new_points`) at most once.  Dropped: new
/// points whose recorded parcels are neither parcels of the project nor
/// numbers of its parcel mapping; register points that are no stored vertex
/// of the mapping's parcels; new points that lie on a register point of
/// another parcel.  ValueError MAPOWANIE_TYLKO_PRZED_PODZIALEM for a mapping
/// of the GML before the division unless allowed (nothing read then);
/// ValueError "Nie znaleziono projektu o ID <id>" without the project;
/// KeyError for a point without `x` or `y` where both are needed; IndexError
/// for an `idx_baz` outside the base points; TypeError for records of the
/// wrong kind; a stored boundary that is no JSON fails with the decoder's
/// error.  A parcel mapping of the project that does not read is ignored.
EgibListCategories
zbierz_punkty_do_wykazu_egib(const Value& projekt_id, const Value& mapowanie_dane,
                             const ZbierzPunktyDoWykazuEgibOptions& options = {});

/// `zbierz_punkty_do_wykazu_egib_per_dzialka`: the categories of the
/// mapping's parcels, each point once.  In order: the guard of a mapping
/// made before the division (as above); with a `source_signature`, the
/// freshness of the mapping (ValueError MAPOWANIE_NIEAKTUALNE_WYKAZ, also
/// without the project row); the new points of the result parcels; the
/// newest change lists of the parcels, whose categories are returned with c
/// completed by those new points; else, for a mapping without parcel ids,
/// the whole-mapping categories; else the parcels walked along their new
/// boundary (or their stored one), a point kept at its first place and
/// raised to the strongest kind met ("modified" over "match" over "new"),
/// c completed the same way.  ValueError "Brak dzialek z zapisanym
/// mapowaniem punktow" when no listed id names a parcel of the project.
/// Every listed point whose row in the list would have neither number nor
/// mark (a parcel vertex without a boundary-point record) is warned of on
/// the console ("[OPERAT] UWAGA: działka N: punkt X x, Y y nie ma w wykazie
/// EGiB numeru ani oznaczenia ..."), its parcels by the mapping's
/// `new_point_parcel_nrs`.
EgibListCategories zbierz_punkty_do_wykazu_egib_per_dzialka(
    const Value& projekt_id, const Value& mapowanie_dane,
    const ZbierzPunktyDoWykazuEgibPerDzialkaOptions& options = {});

/// `zbierz_nowe_punkty_do_wykazu_z_dzialek_wynikowych`: the new points
/// ("new" and "new_podzialowy" events) on the recorded boundaries of the
/// parcels the listed parcels became, by the project's parcel mapping, in
/// the order of the parcels and of their boundaries, each point once, only
/// those of the work's operat number when the project has one.  The
/// mapping's own records.  An empty list for every missing piece (no ids,
/// no events, points or boundaries, no project, parcel rows or parcel
/// mapping, a parcel mapping that is no JSON); ValueError for a point index
/// of `new_point_parcel_nrs` that is no whole number.
Value zbierz_nowe_punkty_do_wykazu_z_dzialek_wynikowych(const Value& projekt_id,
                                                        const Value& lista_id_dzialek,
                                                        const Value& mapowanie_dane);

/// `zbierz_punkty_do_wykazu_egib_z_wzde`: the categories of the newest
/// "wzde_punkt" document of each chosen parcel (every parcel that has one
/// when `lista_id_dzialek` is empty or null), only documents of the
/// mapping's `source_signature` when it has one; a point named by several
/// documents once, under the strongest kind.  Nothing (after the console
/// line that says why) when there is no document, when a chosen parcel has
/// none, or when none fits: the caller then works from the point mapping.
std::optional<EgibListCategories>
zbierz_punkty_do_wykazu_egib_z_wzde(const Value& projekt_id,
                                    const Value& lista_id_dzialek = Value(),
                                    const Value& mapowanie_dane = Value());

/// `generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii`: the docx bytes
/// of the EGiB boundary-point list of three given categories of project
/// `projekt_id`, in the coordinate-list frame with a spaced signature block
/// (no empty paragraphs after the body).  TypeError when a category is no
/// list; the errors of the project read and of the tables pass.
std::string generuj_wykaz_wspolrzednych_punktow_egib_z_kategorii(const Value& projekt_id,
                                                                 const Value& punkty_a,
                                                                 const Value& punkty_b,
                                                                 const Value& punkty_c);

} // namespace kal::dossier_core
