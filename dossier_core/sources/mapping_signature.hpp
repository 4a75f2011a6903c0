#pragma once

// The signature of a point mapping's sources, and whether a stored mapping
// still fits the project it was made for.

#include <string>

#include "common/value/value.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

/// `czy_mapowanie_punktow_aktualne`: whether the stored mapping record was
/// made from the project's present sources: a map of format version 2 with a
/// signature, whose stored division flag is the mode in effect now and whose
/// signature equals the one computed now from its stored parcel ids, source
/// and flag.  False (no error, nothing printed) for anything else; a stored
/// parcel id that is no whole number raises the signature's ValueError, and
/// errors of reading a GML source file pass.
bool czy_mapowanie_punktow_aktualne(const RecordRef& projekt, const Value& mapowanie_dane);

namespace detail {

/// The canonical JSON text a signature hashes: members sorted by key, no
/// white space, non-ASCII characters as themselves, the minimal escapes with
/// lower-case hexadecimal digits.
std::string kanoniczny_json(const Value& payload);

/// The ten members the signature hashes: the version, the parcel ids as
/// whole numbers in ascending order (repeats kept), the source as given, the
/// mode in effect, the cached GML texts, the fingerprints of both GML source
/// files (read now), the field point list and the parcel mapping texts.
/// ValueError "Niepoprawny identyfikator dzialki w mapowaniu punktow: ..."
/// for a parcel id that is no whole number nor a text of one.  Without
/// `with_texts` the four texts are left empty (the signature feeds them
/// to its digest from the database instead).
Value mapowanie_punktow_payload(const RecordRef& projekt, const Value& lista_id_dzialek,
                                const Value& zrodlo_danych, const Value& tryb_podzialu,
                                bool with_texts = true);

/// `mapowanie_punktow_signature`: SHA-256 (64 lower-case hexadecimal digits)
/// of the UTF-8 bytes of the canonical text of the payload.
std::string mapowanie_punktow_signature(const RecordRef& projekt, const Value& lista_id_dzialek,
                                        const Value& zrodlo_danych, const Value& tryb_podzialu);

} // namespace detail

} // namespace kal::dossier_core
