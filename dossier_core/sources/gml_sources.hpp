#pragma once

// The tie between the GML parcel lists a project caches and the files they
// were read from: the fingerprint of a file, the stamp its digest leaves in
// every record of a cached list, and the division mode of a point mapping
// with the clearing of stored mappings after a new GML load.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"

namespace kal::sqlite {
class Connection;
} // namespace kal::sqlite

namespace kal::dossier_core {

/// While one lives (on the caller's thread), each GML source file is read
/// for its fingerprint once: a file fingerprinted again, still the same file
/// (device and inode) of the same size, modification and change time, gives
/// the fingerprint taken before; any change of those reads it again.  One
/// run of a command that checks a file in several places (a document whose
/// project names one file as the new state and as the state before
/// division, a mapping whose signature fingerprints both again) opens one;
/// one opened inside another shares its fingerprints.  Without one every
/// fingerprint reads its file.
class FingerprintRun {
public:
    FingerprintRun();
    ~FingerprintRun();
    FingerprintRun(const FingerprintRun&) = delete;
    FingerprintRun& operator=(const FingerprintRun&) = delete;

private:
    bool m_outermost = false;
};

/// `oznacz_dane_gml_zrodlem`: copies of the map records of `items` (other
/// elements left out), each carrying under "_operat_source_sha256" the
/// SHA-256 of the file at `path`, an older stamp replaced; the input stays
/// as it was.  ValueError "Plik GML nie istnieje. Wczytaj ponownie plik GML
/// do projektu." when `path` names no regular file, even for no items.
/// Errors of reading the file pass unchanged.
Value oznacz_dane_gml_zrodlem(const Value& items, const Value& path);

/// Whether `table` of the database of `connection` has every one of
/// `columns` (false when there is no such table).
bool table_has_columns(sqlite::Connection& connection, std::string_view table,
                       const std::vector<std::string_view>& columns);

/// Writes the index of the project's cached parcel list (see
/// dossier_core/sources/state_index.hpp) `column` for `items`, the
/// list whose JSON text of `text_bytes` bytes the column now holds (written
/// in the same transaction, before this call).  Makes the index tables and
/// their triggers when the database lacks them.  A list that is no array of
/// records gets no index (its readers decode the text).  Errors of the
/// database pass unchanged.
void zapisz_indeks_listy_dzialek(sqlite::Connection& connection, std::int64_t projekt_id,
                                 std::string_view column, std::size_t text_bytes,
                                 const Value& items);

/// Writes the project's cached parcel list `to` as the text of the list
/// `from` and its index as a copy of the index of `from`, both copied by the
/// database (the list read once, written as it stands); `from` written with
/// its index before this call.  Errors of the database pass unchanged.
void kopiuj_liste_dzialek(sqlite::Connection& connection, std::int64_t projekt_id,
                          std::string_view from, std::string_view to);

/// Keeps beside the project the state of the mapping signature's digest
/// after its first two texts (the list before division and the new-state
/// list, read from the database), with the text the payload has between
/// them then (the fingerprint of the file before division): a signature
/// whose payload has the same text between them goes on from that state
/// instead of reading the lists again.  Call it after both lists are
/// written, in the same transaction.  Makes the table and its triggers
/// (any write of either list, the insertion and the deletion of the project
/// row drop the state) when the database lacks them.  Errors of the
/// database and of reading the file pass unchanged.
void zapisz_stan_podpisu_mapowania(sqlite::Connection& connection, std::int64_t projekt_id);

/// Writes the index of the project's new-state contours (see
/// dossier_core/sources/contour_index.hpp): the base contours
/// `kontury_uzytkow` and `kontury_klasyfikacyjne` (the lists the project's
/// contour columns now hold) overlaid by those of `stan_nowy`, the register
/// extract of the file the project's new-state path names, read whole.
/// Written only when the project's new-state list has an index with its
/// stamp and the extract holds land-use contours (else the readers read the
/// file); call it after the project's texts are written, in the same
/// transaction.  Makes the tables and their triggers when the database
/// lacks them.  Errors of the database pass unchanged.
void zapisz_indeks_konturow(sqlite::Connection& connection, std::int64_t projekt_id,
                            const Value& kontury_uzytkow, const Value& kontury_klasyfikacyjne,
                            const Value& stan_nowy);

/// Writes the index of the parcel states of the project's new-state file
/// (see dossier_core/sources/parcel_state_index.hpp):
/// the component's result for the path the project row holds, named by the
/// stamp of the project's indexed new-state list.  Nothing is written when
/// the list has no index or no stamp, the row no path, or the component
/// fails or gives no maps of "active" and "historical" states (the readers
/// then ask the component, which tells of its fault).  Call it after the
/// project's texts and their list indexes are written, in the same
/// transaction.  Makes the tables and their triggers when the database
/// lacks them.  Errors of the database pass unchanged.
void zapisz_indeks_stanow_dzialek(sqlite::Connection& connection, std::int64_t projekt_id);

/// Writes the index of the parcel states of the project's file before
/// division in the same way, named by the stamp of its indexed list before
/// division; when the new-state index names the same path and stamp, that
/// index serves and the file is not read again (call it after
/// zapisz_indeks_stanow_dzialek).  Nothing is written in the cases above.
void zapisz_indeks_stanow_przed_podzialem(sqlite::Connection& connection, std::int64_t projekt_id);

/// `czy_projekt_podzialowy`: whether the lower-cased purpose texts
/// (`zgl_cel`, `zgl_cel2`) hold one of the division phrases.
bool czy_projekt_podzialowy(const RecordRef& projekt);

/// `ustal_tryb_podzialu_mapowania_punktow`: whether a point mapping runs in
/// division mode: never for a source other than "gml" (any letter case);
/// for no project, the request; else the request, cached data before
/// division, or a division project, in that order.
bool ustal_tryb_podzialu_mapowania_punktow(
    const RecordRef* projekt, const UstalTrybPodzialuMapowaniaPunktowOptions& options = {});

/// `uniewaznij_mapowania_wzde_po_wczytaniu_gml`: after a GML load, sets the
/// stored point and parcel mappings to absent, and with
/// `wyczysc_gml_przed_podzialem` the three columns of the GML before
/// division too.  Only the row in memory changes; the caller commits.  A
/// null project is accepted silently.
void uniewaznij_mapowania_wzde_po_wczytaniu_gml(
    kal::host::database::Row* projekt,
    const UniewaznijMapowaniaWzdePoWczytaniuGmlOptions& options = {});

} // namespace kal::dossier_core
