#pragma once

// The index of the parcel lists a project caches as JSON texts
// (`gml_stan_nowy_data`, `gml_przed_podzialem_data`, `gml_cache_json`):
// beside each text, in the same project database, one row per parcel record
// (its position, the fields that name it, its own JSON text) and one row for
// the list (the text's length, the number of records, the list's stamp),
// and the trimmed texts of each record's "nr" and "id_full" by which a few
// parcels are looked up.  A document then reads the parcels it names by key
// instead of decoding the county's whole list.  The texts stay as they are: the stamp check and the
// mapping signature read them unchanged.
//
// Triggers of the database drop a list's index whenever its text is
// written, by this program or any other, and whenever the project row is
// inserted or deleted; so an index that is found belongs to the text the
// database holds.  A project written without the index (by an earlier
// build, or a list that is no list of records) reads its text whole.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/value/value.hpp"
#include "dossier_core/preparation/options.hpp"
#include "dossier_core/preparation/records.hpp"

namespace kal::dossier_core {

namespace detail {

/// A cached parcel list read through its index.
class IndexedParcelList {
public:
    /// The index of the column of the project row, when the row is a
    /// database row of a session, has not read the column itself and the
    /// database holds an index of it; nothing otherwise.
    static std::optional<IndexedParcelList> open(const RecordRef& projekt, std::string_view column);

    /// The number of records of the list.
    std::size_t size() const { return m_count; }
    /// Whether the column's text is empty.
    bool text_empty() const { return m_text_bytes == 0; }
    /// The stamp of the list as the stamp reading gives it ("" for none).
    const std::string& stamp() const { return m_stamp; }
    /// The "nr" of the record at `position`, null when it has none.
    const Value* number(std::size_t position) const;
    /// The fields of the record at `position` that name it: those of "nr",
    /// "numer_dzialki", "id_full", "identyfikator_dzialki" and
    /// "identyfikator" it has, as a map.  The keys are read from the
    /// database in stored order as far as they are asked for, so that a
    /// search that stops at its parcel reads no further; a reference stays
    /// valid while the list lives.
    const Value& keys(std::size_t position) const;
    /// Hands the keys of every record (as keys() gives them) to `visit`, in
    /// stored order, one at a time: a walk of a county's list that keeps
    /// none of them.  RuntimeError when the index lacks a position.
    void for_each_keys(const std::function<void(std::size_t, const Value&)>& visit) const;
    /// A field of the keys and the trimmed texts a search asks of it.
    struct FieldTexts {
        std::string_view field;
        const std::set<std::string>* texts;
    };
    /// The positions, in stored order and each once, of the records for
    /// which the trimmed text of one of `fields` ("nr" or "id_full"; an
    /// absent field's text is "") is one of its texts: what a walk of
    /// for_each_keys() comparing those texts finds, looked up by text.
    /// Nothing when the index keeps no texts of the list (a list indexed
    /// by an earlier build, or a field not kept): the caller walks.
    std::optional<std::vector<std::size_t>>
    positions_naming(const std::vector<FieldTexts>& fields) const;
    /// The distinct trimmed texts of `field` over every record (an absent
    /// field's is ""); nothing as for positions_naming().
    std::optional<std::set<std::string>> field_texts(std::string_view field) const;
    /// The record at `position`, decoded.
    Value record(std::size_t position) const;

private:
    IndexedParcelList() = default;

    kal::host::database::DbSession* m_session = nullptr;
    std::int64_t m_projekt_id = 0;
    std::string m_column;
    std::size_t m_text_bytes = 0;
    std::size_t m_count = 0;
    std::string m_stamp;
    /// The keys read so far, of the positions from 0 on.
    mutable std::deque<Value> m_keys;
};

/// The texts a search's records are among: a record it names has its
/// trimmed "nr" among `numbers` or its trimmed "id_full" among `full_ids`
/// (an absent field's text is ""), so that the index looks those records up
/// by text.
struct NamingTexts {
    std::set<std::string> numbers;
    std::set<std::string> full_ids;
};

/// The texts of the records that `keys` name as a parcel key does (a key
/// that is the record's number or full identifier, or, for a record without
/// one, a full identifier ending in its number): every key as either, and
/// the number each key with a "." ends in.
NamingTexts texts_named_by_keys(const std::set<std::string>& keys);

/// The records of a cached parcel list, read through its index or taken
/// from the whole decoded list: one way of walking both.
class ParcelRecords {
public:
    explicit ParcelRecords(const IndexedParcelList& indexed) : m_indexed(&indexed) {}
    /// `decoded` must be a list and outlive the view.
    explicit ParcelRecords(const Value& decoded) : m_decoded(&decoded) {}

    std::size_t size() const;
    /// Whether the element at `position` is a record (a map).
    bool is_record(std::size_t position) const;
    /// The record's "nr", null when it has none (or is no record).
    const Value* number(std::size_t position) const;
    /// The element at `position` (a copy).
    Value record(std::size_t position) const;
    /// The records, in stored order, for which `names(nr, full_id_for_mapping)`
    /// holds: the trimmed text of "nr" and the text of "id_full" ("" when
    /// absent).  Read through the index, only those records are decoded.
    Value
    records_where(const std::function<bool(const std::string&, const std::string&)>& names) const;
    /// records_where(names) for a `names` that holds only for records among
    /// `among`: read through an index that keeps the texts of its records,
    /// only the records of those texts are looked at, not the keys of every
    /// record; otherwise as records_where(names).
    Value
    records_where(const NamingTexts& among,
                  const std::function<bool(const std::string&, const std::string&)>& names) const;

private:
    const IndexedParcelList* m_indexed = nullptr;
    const Value* m_decoded = nullptr;
};

/// A cached list through its freshness check: read through its index when
/// that holds a stamp, else decoded as `wymagaj_aktualnego_zrodla_gml`
/// gives it (with the confirmation of a list without a stamp).
struct CheckedParcelList {
    std::optional<IndexedParcelList> indexed;
    Value decoded;

    ParcelRecords records() const {
        return indexed ? ParcelRecords(*indexed) : ParcelRecords(decoded);
    }
};

/// `wymagaj_aktualnego_zrodla_gml` with the list read through its index
/// where it has one: the same checks in the same order, the same errors.
CheckedParcelList checked_parcel_list(const RecordRef& projekt,
                                      const WymagajAktualnegoZrodlaGmlOptions& options = {});

/// `wymagaj_aktualnego_zrodla_wzde_dzialek` with the chosen list read
/// through its index where it has one (checked_parcel_list): (the list,
/// whether it is the list before division).  The same checks, the same
/// errors.
std::pair<CheckedParcelList, bool> checked_wzde_parcel_list(const RecordRef& projekt);

/// Whether the project's column holds a text that is not empty (a text
/// that reads as true), asked of the index when there is one, so that the
/// text itself is not read for it.
bool cached_list_present(const RecordRef& projekt, std::string_view column);

/// The project's column as a reader of its first record alone needs it:
/// through the index, a list text of that record only ("[]" for an empty
/// list, "" for an empty text); else the field as the row gives it.
std::optional<Value> cached_list_head(const RecordRef& projekt, std::string_view column);

/// The text of the project's column (`py::text_or_empty` of it) handed to
/// `sink` in order: read from the database a piece at a time when the row
/// has not read it, so that a county's text is never held whole; else the
/// row's own value at once.
void stream_column_text(const RecordRef& projekt, std::string_view column,
                        const std::function<void(std::string_view)>& sink);

/// The stamp rule of a parsed cached list: the one stamp every map record
/// carries, "" when a record lacks it or two differ.
std::string stamp_of_items(const Value& items);

/// The rows the next read of a list walked in stored order asks for, when
/// `read` rows have been read: 64 first, then as many as all read so far, so
/// that a walk of a county's whole list asks the database a few dozen times.
std::size_t next_batch_size(std::size_t read) noexcept;

} // namespace detail

} // namespace kal::dossier_core
