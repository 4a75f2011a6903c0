#pragma once

// The rows of the boundary-point change list of one parcel, as the pairing
// of its base points with its new points gives them, and what the pairing
// hands to the document that writes them: the rows, the final events and
// the two point lists the events address.
//
// The document step (`zapisz_wzde_punktow`, dossier_core/point_change_document.hpp)
// takes the rows, the final events, the two lists, the parcel and the source.

#include <string>
#include <vector>

#include "common/value/value.hpp"

namespace kal::dossier_core {

/// One row of the change list, made from one pairing event.
struct WzdePointRow {
    /// The base point; null for a new point.
    Value bazowy;
    /// The new point; null for a deleted point.
    Value nowy;
    /// True only for a modified point.
    bool modified = false;
    /// The changed attribute names of a modified point, empty otherwise.
    std::vector<std::string> zmienione_atrybuty;
    /// Set on rows of deleted points.
    bool is_deleted = false;
    /// Set on rows of new points.
    bool is_new = false;
};

/// The outcome of the pairing of one parcel.
struct WzdePointsPairing {
    /// The rows in event order ("new_podzialowy" and unknown kinds give none).
    std::vector<WzdePointRow> wszystkie_punkty;
    /// The final events: copies after the second comparison, every kind kept.
    Value wydarzenia = Value::list();
    /// The base list whole (a closing point included); `idx_baz` addresses it.
    Value punkty_dzialki_bazowe = Value::list();
    /// The new list (cut down in division mode, the ready points as handed in
    /// otherwise); `idx_now` addresses it.
    Value punkty_nowe_lista = Value::list();
};

/// A change list: the docx bytes and its metadata record
/// (`WzdePointsMetadata`: `mapowanie_punktow`, `punkty_bazowe`,
/// `punkty_nowe`, `dzialka_id`, `dzialka_numer`, `zrodlo_danych`, in this
/// order).
struct WzdePointsDocument {
    std::string bytes;
    Value metadata = Value::map();
};

} // namespace kal::dossier_core
