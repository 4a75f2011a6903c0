#pragma once

// Location identifiers and placeholders of the change lists: the commune,
// cadastral unit and precinct of a project or parcel, by name (asked of the
// host's `teryt`) and by TERYT identifier, written into a copy of a
// placeholder map.  Shared among dossier_core's own sources.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"
#include "host/teryt/teryt.hpp"

namespace kal::dossier_core::detail {

/// While one is alive on this thread, the parcel columns that a project's
/// placeholders read (identifiers, subject flags, numbers, addresses) are
/// read from the database once per project and reused.  A generator that
/// makes many documents of one project in one call, writing nothing to the
/// database meanwhile, opens one for that call.  Scopes nest: an inner one
/// shares the outer one's reads.
class ProjectParcelReadScope {
public:
    ProjectParcelReadScope();
    ~ProjectParcelReadScope();
    ProjectParcelReadScope(const ProjectParcelReadScope&) = delete;
    ProjectParcelReadScope& operator=(const ProjectParcelReadScope&) = delete;

private:
    bool m_outermost;
};

/// While a ProjectParcelReadScope is open, the value kept under `key` for a
/// project row, made by `compute` the first time it is asked; otherwise (or
/// for a project that is no stored row) `compute()` every time.  A failure
/// of `compute` is kept nowhere.
Value scoped_project_value(const RecordRef& projekt, const std::string& key,
                           const std::function<Value()>& compute);

/// While a ProjectParcelReadScope is open, keeps the project row of a
/// session that stays open as long as the scope, so that the documents made
/// within it take the row from scoped_project_row() instead of reading it
/// again.  A row without an id is not kept; without a scope nothing is.
void keep_scoped_project_row(const std::shared_ptr<host::database::Projekt>& projekt);

/// The row kept in the open scope for the project of this id (a whole
/// number), or null: without a scope, for another project or another id
/// value.
std::shared_ptr<host::database::Projekt> scoped_project_row(const Value& projekt_id);

/// The `czy_przedmiotowa`, `numer_dzialki` and `adres` of the project's
/// parcels whose `czy_przedmiotowa` is neither null nor zero (the others are
/// no subject parcels), one map per parcel in stored order, read as those
/// columns alone for a `Projekt` row in a session (once per
/// ProjectParcelReadScope); nothing when the project is no row in a session.
std::optional<std::vector<Value>> project_parcel_subject_columns(const RecordRef& projekt);

/// The `identyfikator_pelny` of a project's parcels (`dzialki`: a list in a
/// map, the related rows of a `Projekt` row) in stored order, read only as
/// far as the walks over them go; a parcel without the field gives the
/// empty text, a missing, null or empty list none.  Of a `Projekt` row in a
/// session the column alone is read, in batches of 64 identifiers and then
/// of as many as were read before, so that a walk which stops early reads
/// one batch and a walk of all asks the database a few dozen times.
class ProjectParcelIdentifiers {
public:
    /// Hands the identifiers of `projekt` (the same project at every call)
    /// from the first on to `visit` until it returns false or they end.
    /// Those read before are not read again.
    void visit(const RecordRef& projekt, const std::function<bool(const Value&)>& visit);
    /// The number of identifiers read so far.
    std::size_t read() const { return m_read.size(); }

private:
    /// Reads the next batch; false when no identifier is left.
    bool read_more(const RecordRef& projekt);

    /// The identifiers read so far; a reference stays valid while the
    /// reader lives, even across a walk that reads on.
    std::deque<Value> m_read;
    /// The id of the last parcel row read.
    std::optional<Value> m_last_id;
    bool m_complete = false;
};

/// ProjectParcelIdentifiers::visit of the project, over the identifiers
/// kept for it while a ProjectParcelReadScope is open (so that the walks of
/// one scope read each batch once), else over a reader of its own.
void visit_project_parcel_identifiers(const RecordRef& projekt,
                                      const std::function<bool(const Value&)>& visit);

/// The number of the project's parcel identifiers read from it while the
/// open ProjectParcelReadScope lasts (none without a scope).
std::size_t scoped_parcel_identifiers_read(const RecordRef& projekt);

/// The project as the `teryt` module reads it: its fields, and the
/// `identyfikator_pelny` of its parcels (`dzialki`) in stored order through
/// visit_project_parcel_identifiers.
host::teryt::ProjectRecord teryt_project_record(const RecordRef& projekt);

/// The host's `identyfikator_lokalizacji_projektu` of the project (its
/// fields and its parcels' identifiers), asked once per project while a
/// ProjectParcelReadScope is open.
Value identyfikator_lokalizacji_projektu(const RecordRef& projekt);

/// `kod_jednostki_z_wartosci`: `kod_jednostki_z_teryt` of the value, unchanged.
Value kod_jednostki_z_wartosci(const Value& value);
/// `kod_jednostki_z_projektu`: the unit code of the project's location identifier.
Value kod_jednostki_z_projektu(const RecordRef& projekt);

/// `identyfikatory_jednostki_i_obrebu`: (cadastral-unit identifier,
/// precinct identifier) of the first candidate that holds a precinct
/// identifier; else, with a project, (its unit code, ""); else ("", "").
std::pair<Value, Value>
identyfikatory_jednostki_i_obrebu(const RecordRef& dzialka,
                                  const std::optional<RecordRef>& projekt = std::nullopt);

/// `nazwa_gminy_z_projektu` and `nazwa_jednostki_ewidencyjnej_z_projektu`:
/// `formalna_nazwa_jednostki` of the written unit name, the further values
/// and the project's unit code (short form, or the unit's own name).
Value nazwa_gminy_z_projektu(const RecordRef& projekt, const ValueList& further = {});
Value nazwa_jednostki_ewidencyjnej_z_projektu(const RecordRef& projekt,
                                              const ValueList& further = {});

/// `uzupelnij_zmienne_lokalizacji_wzde`: a copy of `zmienne` (null gives an
/// empty map) with the seven location keys set.  Errors of `teryt` pass.
Value uzupelnij_zmienne_lokalizacji_wzde(const Value& zmienne, const RecordRef& projekt,
                                         const ValueList& further = {});

/// `mapuj_zmienne_wzde_punktow`: the placeholder map of the boundary-point
/// change list of one parcel.  KeyError (a map) or AttributeError (a row)
/// when the parcel lacks `identyfikator_pelny` or `numer_dzialki`, or the
/// project lacks `zgl_obreb`.
Value mapuj_zmienne_wzde_punktow(const RecordRef& projekt, const RecordRef& dzialka,
                                 const Value& zmienne = Value());

/// The designation of the project's 1:500 map sheet from the host's
/// `oblicz_godlo_dla_projektu`; the empty text when `sheet_index` was not
/// there at load.  Errors of the host pass to the caller.
Value map_sheet_designation(const RecordRef& projekt);

} // namespace kal::dossier_core::detail
