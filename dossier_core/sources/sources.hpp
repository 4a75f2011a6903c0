#pragma once

// The fingerprint and stamp of cached GML parcel lists, the confirmation of
// a list stored before stamps existed, and the project rows the point
// matching reads.  Shared among dossier_core's own sources.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core::detail {

// --- fingerprint and stamp ----------------------------------------------------

/// `odcisk_pliku_gml`: the GmlSourceFingerprint of the file at `path` (a
/// map of `path`, `exists`, `size`, `mtime_ns`, `sha256`, in this order).
/// A regular file (links followed) gives its resolved absolute path, size,
/// modification time in ns and SHA-256 (read in 1 MiB chunks); anything
/// else gives `exists` false with the path in normal form, unresolved (""
/// for an absent or blank path).  Errors of reading the file pass unchanged.
Value odcisk_pliku_gml(const Value& path);

/// `odcisk_z_cache_gml`: the parsed cached list of a column's text (absent
/// or "" read as "[]") and its stamp: the one stamp every map record of it
/// carries; "" when a record lacks it, when two differ, or when there is
/// none.  ValueError "Dane GML zapisane w projekcie sa uszkodzone." for a
/// value that is no text or a broken JSON text (the parse error attached),
/// "Dane GML zapisane w projekcie nie sa lista dzialek." for no array.
std::pair<Value, std::string> odcisk_z_cache_gml(const Value& data_json);

// --- legacy confirmation --------------------------------------------------------

/// `stabilny_id_obiektu_gml`: the trimmed text without one trailing
/// "_YYYY-MM-DDTHH:MM:SS[.f]" version (":" or "-" between the time fields).
std::string stabilny_id_obiektu_gml(const Value& value);

/// `liczba_sygnatury_gml`: absent for absent or ""; else the number of the
/// text form (commas read as points) rounded to `digits` decimals, or the
/// trimmed text when it reads as no number.
Value liczba_sygnatury_gml(const Value& value, int digits = 8);

/// `sygnatura_dzialek_legacy_gml`: the order-free signature of a parcel
/// list (a sorted list of six-value entries), or absent when a boundary
/// point has an `x` or `y` that is absent or no number.
Value sygnatura_dzialek_legacy_gml(const Value& items);

/// `parsuj_zrodlo_gml_operat`: the register extract of the file, read by
/// register_reader's `parse_gml`, which is bound only now.
Value parsuj_zrodlo_gml_operat(const std::string& path, bool use_kontury);

/// `potwierdz_legacy_cache_gml`: whether the cached list has the signature
/// of the parcels the source file reads to (land uses from the contours
/// unless `przed_podzialem`).  Every failure of the reading gives false.
/// `extract`, when given, receives the file's register extract when the
/// list is confirmed.
bool potwierdz_legacy_cache_gml(const Value& items, const std::string& source_path,
                                bool przed_podzialem, Value* extract = nullptr);

/// `uzupelnij_odcisk_legacy_gml`: the records of `items` stamped with
/// `source_sha`, written as one-line JSON (non-ASCII kept) into the
/// project's column `data_attr`.  A stored row of a run that does not hold
/// the database's writer gate (db::writer_gate_held()) learns the value in
/// memory only, as its stored value: a command that only reads the database
/// never writes it.  Under the gate the column is committed in a session of
/// its own and set on the caller's row in memory as the stored value (the
/// caller's session has nothing to write for it), so whatever else the
/// caller has pending stays uncommitted.  When the caller's session already
/// holds uncommitted writes (a second writer would wait on it), or the row
/// belongs to no session, only the row in memory changes.  A map record is
/// not changed.  Errors of the JSON writing and of the commit pass.  With
/// `extract`, the register extract of the new-state file that confirmed the
/// new-state list, the index of the new state's contours is written with
/// the stamp (see dossier_core/sources/contour_index.hpp).
Value uzupelnij_odcisk_legacy_gml(const RecordRef& projekt, std::string_view data_attr,
                                  const Value& items, const std::string& source_sha,
                                  const Value* extract = nullptr);

// --- project rows of the point matching ------------------------------------------

/// The first `Projekt` whose `id` equals `projekt_id`, read in `session`
/// with the heavy columns left unloaded (they load when read); null when
/// there is none.
std::shared_ptr<kal::host::database::Projekt>
projekt_punktow(kal::host::database::DbSession& session, const Value& projekt_id);

/// The `Dzialka` rows of the project whose `id` is among `ids`, in the
/// database's order.
std::vector<std::shared_ptr<kal::host::database::Dzialka>>
dzialki_projektu(kal::host::database::DbSession& session, const Value& projekt_id,
                 const std::vector<Value>& ids);

} // namespace kal::dossier_core::detail
