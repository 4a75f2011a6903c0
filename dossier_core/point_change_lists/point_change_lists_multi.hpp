#pragma once

// The boundary-point change lists of several parcels of one project, made
// from one point mapping: one Word document per parcel (a host entry point).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/preparation/options.hpp"

namespace kal::dossier_core {

/// One change list of the several-parcels run.
struct WzdePunktowDokument {
    /// The docx bytes, as the single-parcel change list returns them.
    std::string dokument;
    /// The single-parcel metadata (`mapowanie_punktow`, `punkty_bazowe`,
    /// `punkty_nowe`, `dzialka_id`, `dzialka_numer`, `zrodlo_danych`) with
    /// `source_signature` of the mapping record added (null without one).
    Value metadane;
    /// The parcel id as the caller listed it.
    Value dzialka_id;
    /// `numer_dzialki` of the parcel row.
    Value dzialka_numer;
};

/// `generuj_wzde_punktow_multi`: the boundary-point change list of each
/// listed parcel of project `projekt_id` (ids of its `Dzialka` rows) from
/// one point mapping: `mapowanie_dane` (a stored PointMappingRecord as a
/// map), else the run with manual pairing `wykonaj_mapowanie_punktow`; each
/// parcel's list made by `generuj_wzde_punktow` from its share of the
/// mapping's events.  As detail::generuj_wzde_punktow_multi below.
std::vector<WzdePunktowDokument>
generuj_wzde_punktow_multi(const Value& projekt_id, const Value& lista_id_dzialek,
                           const GenerujWzdePunktowMultiOptions& options = {});

namespace detail {

/// What the several-parcels run calls for the mapping and for each parcel.
struct WzdePunktowMultiServices {
    /// The mapping run with manual pairing: the mapping record (a map), or
    /// nothing when the user cancelled the pairing dialog.
    std::function<std::optional<Value>(const Value& projekt_id, const Value& lista_id_dzialek,
                                       const std::string& zrodlo_danych, bool tryb_podzialu)>
        wykonaj_mapowanie;
    /// The change list of one parcel: the document bytes and its metadata.
    std::function<WzdePointsDocument(const Value& projekt_id, const Value& lista_id_dzialek,
                                     const GenerujWzdePunktowOptions& options)>
        generuj_dla_dzialki;
};

/// `generuj_wzde_punktow_multi` over the given services.
///
/// A given mapping must still fit the project's sources (ValueError
/// "Mapowanie punktow jest nieaktualne wzgledem wgranych plikow GML.
/// Wykonaj mapowanie ponownie." before anything else is read); without one
/// the mapping run makes it (ValueError "Anulowano mapowanie punktów" when
/// cancelled).  The attribute errors of the changed and new points are
/// shown unless `generuj_mimo_brakow` (ValueError "Przerwano generowanie
/// WZDE: bledy danych w GML wynikowym" when the user stops).  The events are
/// then split by parcel and the single-parcel list made for every listed id
/// that has a parcel row of the project with stored base points, in the
/// order of the ids (a repeated id gives a second document).  A parcel whose
/// list fails is reported on the console and left out; when every parcel
/// that reached the single-parcel list failed, the first failure is raised
/// unchanged after the closing line.  KeyError for a record without
/// `wydarzenia`, `unique_base_points` or `all_new_points`; ValueError "Nie
/// wybrano żadnych działek" when no id is a parcel of the project; errors of
/// malformed events and of stored JSON that does not parse pass unchanged.
/// It writes nothing to the database and no file.
std::vector<WzdePunktowDokument>
generuj_wzde_punktow_multi(const Value& projekt_id, const Value& lista_id_dzialek,
                           const GenerujWzdePunktowMultiOptions& options,
                           const WzdePunktowMultiServices& services);

} // namespace detail

} // namespace kal::dossier_core
