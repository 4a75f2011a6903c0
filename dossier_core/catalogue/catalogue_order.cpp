// The saved order of the documents in the assembled operat PDF: reading it
// from the latest "operat_pdf" row, placing a document after another, and
// reordering documents among the places they hold.

#include <algorithm>
#include <cstddef>
#include <exception>
#include <utility>

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/catalogue.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core {

namespace {

namespace db = kal::host::database;

/// The strict integer of an identifier: a number cut toward zero, or text
/// holding a decimal integer.  TypeError for null and other kinds,
/// ValueError for other text.
std::int64_t strict_identifier(const Value& value) {
    // A bad identifier stops the operation here, before a session is opened or an order read,
    // since both public functions convert their ids first. The rejected value goes into the
    // message and the original exception is passed along as the cause.
    try {
        return py::py_int(value);
    } catch (const TypeError& failure) {
        // A value of the wrong kind stays a TypeError. The handler below turns other library
        // errors into ValueError, so this one has to come first to keep the two apart.
        throw TypeError("Identyfikator dokumentu musi byc liczba calkowita, podano " +
                            py::py_repr(value) + " (" + failure.what() + ").",
                        std::current_exception());
    } catch (const kal::Error& failure) {
        throw ValueError("Identyfikator dokumentu musi byc liczba calkowita, podano " +
                             py::py_repr(value) + " (" + failure.what() + ").",
                         std::current_exception());
    }
}

/// The place an entry's `kolejnosc` gives it: a false value counts as 0.
std::int64_t place_of(const Value& entry) {
    // A missing key, null, 0 and empty text all end as place 0, so such an entry sorts ahead of
    // one numbered 1. A value that is present but unreadable is not skipped: the ValueError leaves
    // current_order and ends the whole operation.
    const Value kolejnosc = entry.get_or("kolejnosc");
    if (!py::truthy(kolejnosc)) {
        return 0;
    }
    try {
        return py::py_int(kolejnosc);
    } catch (const kal::Error& failure) {
        throw ValueError("Nieprawidlowa pozycja w zapisanej kolejnosci operatu: " +
                             py::py_repr(kolejnosc) + " (" + failure.what() + ").",
                         std::current_exception());
    }
}

/// The saved order as both operations read it: the map entries sorted by
/// their place, or (without entries) the id list.
struct CurrentOrder {
    // At most one of the two lists is filled. Code below tests `entries` first and treats a
    // non-empty `ids` as the fallback shape, so filling both would hide the id list.
    std::vector<Value> entries;
    std::vector<Value> ids;
};

// Both lists come back empty when the metadata hold neither shape, and callers must treat that as
// having no saved order.
CurrentOrder current_order(const Value& meta) {
    CurrentOrder order;
    const Value stored = meta.get_or("kolejnosc_operatu");
    if (stored.is_sequence()) {
        // Items that are not maps are dropped, so a later store_entries writes the list back
        // without them.
        for (const Value& item : stored) {
            if (item.is_map()) {
                order.entries.push_back(item);
            }
        }
    }
    if (!order.entries.empty()) {
        std::vector<std::pair<std::int64_t, Value>> keyed;
        keyed.reserve(order.entries.size());
        for (Value& entry : order.entries) {
            const std::int64_t place = place_of(entry);
            keyed.emplace_back(place, std::move(entry));
        }
        // The sort must be stable, because entries with equal places keep their stored sequence.
        // Entries A, B, C with places 2, 0, 0 come out as B, C, A.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        order.entries.clear();
        for (auto& [place, entry] : keyed) {
            order.entries.push_back(std::move(entry));
        }
        return order;
    }
    // Reached when no map entry was found, so an empty or unusable `kolejnosc_operatu` still
    // leaves the plain id list in force. The ids are kept raw here and converted by the callers.
    const Value ids = meta.get_or("kolejnosc_dokumentow");
    if (ids.is_sequence()) {
        order.ids.assign(ids.begin(), ids.end());
    }
    return order;
}

Value entry_id(const Value& entry) { return detail::as_int_or_none(entry.get_or("dokument_id")); }

/// The ids of the order: the entries' lenient ids, else the id list's.
std::vector<Value> order_ids(const CurrentOrder& order) {
    // Exactly one id is produced per item, with none for an unreadable one. Dropping such items
    // would shift the indexes, and ustaw_kolejnosc_dokumentow_operatu uses an index into this list
    // to address the matching item of `order.entries`.
    std::vector<Value> ids;
    if (!order.entries.empty()) {
        for (const Value& entry : order.entries) {
            ids.push_back(entry_id(entry));
        }
    } else {
        for (const Value& id : order.ids) {
            ids.push_back(detail::as_int_or_none(id));
        }
    }
    return ids;
}

/// The index of the first entry whose lenient id is `id`, or nothing.
std::optional<std::size_t> first_entry_of(const std::vector<Value>& entries, std::int64_t id) {
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entry_id(entries[i]) == Value(id)) {
            return i;
        }
    }
    return std::nullopt;
}

// Works on ids that are already converted and yields the first match, so a repeated id is
// represented by its earliest place.
std::optional<std::size_t> first_of(const std::vector<Value>& ids, const Value& id) {
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == id) {
            return i;
        }
    }
    return std::nullopt;
}

/// Numbers the entries from 0 and stores them with the id list that follows them.
void store_entries(Value& meta, std::vector<Value> entries) {
    // The numbering closes gaps and removes ties: places 0, 4, 4 become 0, 1, 2. The vector must
    // therefore already be in its final sequence. The id list is rebuilt in the same pass so that
    // both stored forms agree, and it takes each `dokument_id` as the entry holds it, not its
    // converted number.
    Value ids = Value::list();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].set("kolejnosc", Value(static_cast<std::int64_t>(i)));
        ids.push_back(entries[i].get_or("dokument_id"));
    }
    meta.set("kolejnosc_operatu", Value::list(std::move(entries)));
    meta.set("kolejnosc_dokumentow", ids);
}

/// One update of the holder's metadata text, committed.
void write_holder(db::DbSession& session, const Value& holder_id, const Value& meta) {
    // The commit is part of this step, so callers finish every change to `meta` before calling it.
    // An exception thrown earlier leaves the stored order as it was.
    session.query<db::OperatDokument>()
        .filter(db::col("id") == holder_id)
        .update({{"metadane_json", Value(detail::dump_metadata(meta))}});
    session.commit();
}

// Raised when the anchor was in the order but disappeared once the placed document was taken out,
// which happens when both ids are the same.
[[noreturn]] void placed_after_itself(std::int64_t dokument_id) {
    throw ValueError("Nie mozna umiescic dokumentu ID=" + std::to_string(dokument_id) +
                     " za nim samym w kolejnosci operatu.");
}

// Turns the none of an unreadable id into an empty optional, so the before and after lists of a
// change keep one item per place.
std::optional<std::int64_t> lenient_int64(const Value& value) {
    const Value number = detail::as_int_or_none(value);
    if (number.is_none()) {
        return std::nullopt;
    }
    return number.as_int();
}

} // namespace

namespace detail {

Value as_int_or_none(const Value& value) {
    // Null, lists and maps are turned away by kind before any conversion is tried, so the
    // conversion sees just numbers and text.
    if (!value.is_number() && !value.is_str()) {
        return Value();
    }
    try {
        const Value number = py::py_int_value(value);
        // An integer too large for 64 bits gives none, because the callers compare and store ids
        // as std::int64_t.
        if (number.is_big_int()) {
            return Value();
        }
        return Value(number.as_int());
    } catch (const kal::Error&) {
        // A value that is not an integer gives none.
        return Value();
    }
}

// The latest modification wins, then the latest creation, then the highest id. The id makes the
// choice unambiguous when both dates are equal or null.
OperatOrderHolder ostatni_operat_pdf_z_kolejnoscia(db::DbSession& session,
                                                   const Value& projekt_id) {
    // The null placement is written out, so that every server picks the same holder.
    const auto row =
        session.query_columns(db::OperatDokument::info(), {db::col("id"), db::col("metadane_json")})
            .filter(db::col("projekt_id") == projekt_id)
            .filter(db::col("typ_dokumentu") == Value("operat_pdf"))
            .order_by(db::nulls_last(db::desc(db::col("data_modyfikacji"))))
            .order_by(db::nulls_last(db::desc(db::col("data_utworzenia"))))
            .order_by(db::desc(db::col("id")))
            .first();
    // A holder with a none id is the signal for "no such document", and each caller tests it
    // before using the metadata.
    if (!row) {
        return {};
    }
    return {(*row)[0], metadata_dict((*row)[1])};
}

std::vector<Value> saved_operat_order_ids(db::DbSession& session, const Value& projekt_id) {
    const OperatOrderHolder holder = ostatni_operat_pdf_z_kolejnoscia(session, projekt_id);
    // The result is empty both when there is no holder and when the holder has no saved order, so
    // a caller cannot tell the two apart from the list.
    if (holder.id.is_none()) {
        return {};
    }
    return order_ids(current_order(holder.meta));
}

} // namespace detail

// Moves or adds a document directly after the anchor and returns its new position counted from 1.
// Nothing is returned, and nothing written, when the project has no holder, no saved order, or an
// order without the anchor. Both ids being equal is an error instead.
std::optional<std::int64_t> wstaw_dokument_do_kolejnosci_operatu(const Value& projekt_id,
                                                                 const Value& dokument_id,
                                                                 const Value& po_dokumencie_id) {
    const std::int64_t placed = strict_identifier(dokument_id);
    const std::int64_t anchor = strict_identifier(po_dokumencie_id);
    db::DbSession session(detail::bound().database->engine);
    // Taken before the order is read and kept until return, so the reading, the change and the
    // write all happen under one hold.
    const detail::WriterHold hold = detail::begin_writing(session);
    detail::OperatOrderHolder holder =
        detail::ostatni_operat_pdf_z_kolejnoscia(session, projekt_id);
    if (holder.id.is_none()) {
        return std::nullopt;
    }
    CurrentOrder order = current_order(holder.meta);
    std::size_t anchor_index = 0;
    if (!order.entries.empty()) {
        // Checked before the removal below, so an absent anchor gives an empty result, while an
        // anchor that vanishes through the removal is reported as placing a document after itself.
        if (!first_entry_of(order.entries, anchor)) {
            return std::nullopt;
        }
        // Removes every earlier occurrence, so the document ends up in the order once. Its old
        // entry is discarded and a new one is built from the row.
        std::erase_if(order.entries,
                      [&](const Value& entry) { return entry_id(entry) == Value(placed); });
        // The index has to be looked up again because the removal may have shifted it. With order
        // 5, 7, 9 and document 5 placed after 9, the list becomes 7, 9, the anchor is at index 1,
        // and the result is 7, 9, 5 with position 3 returned.
        const auto found = first_entry_of(order.entries, anchor);
        if (!found) {
            placed_after_itself(placed);
        }
        anchor_index = *found;
        // The values are read by index further down, so the sequence of these columns must match
        // the uses of `(*row)[0]` to `(*row)[4]`.
        const auto row =
            session
                .query_columns(db::OperatDokument::info(),
                               {db::col("nazwa"), db::col("typ_dokumentu"), db::col("rozszerzenie"),
                                db::col("kategoria_operatu"), db::col("metadane_json")})
                .filter(db::col("id") == Value(placed))
                .first();
        // The removal so far touched just the list in memory, so failing here leaves the saved
        // order unchanged.
        if (!row) {
            throw ValueError("Nie znaleziono dokumentu ID=" + std::to_string(placed) + ".");
        }
        auto text_or_empty = [](const Value& value) {
            return py::truthy(value) ? value : Value("");
        };
        const Value row_meta = detail::metadata_dict((*row)[4]);
        const Value custom = row_meta.get_or(OPERAT_CUSTOM_CATEGORY_METADATA_KEY);
        Value entry = Value::map();
        entry.set("dokument_id", Value(placed));
        entry.set("nazwa_dokumentu", text_or_empty((*row)[0]));
        entry.set("typ_dokumentu", text_or_empty((*row)[1]));
        entry.set("rozszerzenie", text_or_empty((*row)[2]));
        // A placeholder: store_entries gives each entry its number once the new one is in its
        // place.
        entry.set("kolejnosc", Value());
        entry.set("kategoria", (*row)[3]);
        entry.set("nazwa_kategorii", Value(""));
        entry.set("nazwa_inne", Value(py::truthy(custom) ? py::py_str(custom) : std::string()));
        order.entries.insert(order.entries.begin() + static_cast<std::ptrdiff_t>(anchor_index + 1),
                             std::move(entry));
        store_entries(holder.meta, std::move(order.entries));
    } else if (!order.ids.empty()) {
        // The whole list is written back in converted form, so text "12" becomes the number 12 and
        // an unreadable id becomes null while keeping its place.
        std::vector<Value> ids;
        ids.reserve(order.ids.size());
        for (const Value& id : order.ids) {
            ids.push_back(detail::as_int_or_none(id));
        }
        if (!first_of(ids, Value(anchor))) {
            return std::nullopt;
        }
        std::erase_if(ids, [&](const Value& id) { return id == Value(placed); });
        const auto found = first_of(ids, Value(anchor));
        if (!found) {
            placed_after_itself(placed);
        }
        anchor_index = *found;
        ids.insert(ids.begin() + static_cast<std::ptrdiff_t>(anchor_index + 1), Value(placed));
        holder.meta.set("kolejnosc_dokumentow", Value::list(std::move(ids)));
    } else {
        return std::nullopt;
    }
    write_holder(session, holder.id, holder.meta);
    // The anchor's index counts from 0 and the document stands one after it, hence 2: an anchor at
    // index 0 gives position 2.
    return static_cast<std::int64_t>(anchor_index) + 2;
}

// Documents that are not listed stay where they are, and the listed ones share out their own
// places in the requested sequence. With order 1, 2, 3, 4 and the request 4, 1, places 0 and 3 are
// refilled to give 4, 2, 3, 1. With `zapisz` false the same change is computed and returned
// without being stored.
OperatOrderChange ustaw_kolejnosc_dokumentow_operatu(const Value& projekt_id,
                                                     const Value& dokument_ids, bool zapisz) {
    if (!dokument_ids.is_sequence()) {
        throw TypeError("Lista dokumentow musi byc lista identyfikatorow, podano " +
                        py::py_repr(dokument_ids) + ".");
    }
    std::vector<std::int64_t> ids;
    for (const Value& value : dokument_ids) {
        ids.push_back(strict_identifier(value));
    }
    if (ids.size() < 2) {
        throw ValueError("Podaj co najmniej dwa dokumenty.");
    }
    // Each id is compared with those before it. Distinct ids guarantee distinct places later on,
    // without which one document would overwrite another.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (std::find(ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(i), ids[i]) !=
            ids.begin() + static_cast<std::ptrdiff_t>(i)) {
            throw ValueError("Dokument powtarza sie na liscie.");
        }
    }
    db::DbSession session(detail::bound().database->engine);
    const detail::WriterHold hold = detail::begin_writing(session);
    detail::OperatOrderHolder holder =
        detail::ostatni_operat_pdf_z_kolejnoscia(session, projekt_id);
    CurrentOrder order;
    if (!holder.id.is_none()) {
        order = current_order(holder.meta);
    }
    const std::vector<Value> przed = order_ids(order);
    if (holder.id.is_none() || przed.empty()) {
        throw ValueError("Brak zapisanej kolejnosci operatu PDF w projekcie.");
    }
    std::vector<std::size_t> first_places;
    std::string missing;
    // All absent ids are gathered first, so a single error names every one of them.
    for (const std::int64_t id : ids) {
        if (const auto place = first_of(przed, Value(id))) {
            first_places.push_back(*place);
        } else {
            missing += (missing.empty() ? "" : ", ") + std::to_string(id);
        }
    }
    if (!missing.empty()) {
        throw ValueError("Dokumentow [" + missing +
                         "] nie ma w kolejnosci ostatniego operatu PDF.");
    }
    // Two sequences are needed: `first_places` follows the request and says where each document
    // comes from, while the sorted `places` says where it goes.
    std::vector<std::size_t> places = first_places;
    std::sort(places.begin(), places.end());
    std::vector<Value> po = przed;
    for (std::size_t k = 0; k < places.size(); ++k) {
        po[places[k]] = Value(ids[k]);
    }
    OperatOrderChange change;
    change.operat_pdf_id = holder.id.as_int();
    for (const Value& id : przed) {
        change.przed.push_back(lenient_int64(id));
    }
    for (const Value& id : po) {
        change.po.push_back(lenient_int64(id));
    }
    // Compared as converted ids, so a request that matches the present sequence is returned
    // without a write.
    change.zmieniono = change.po != change.przed;
    if (!zapisz || !change.zmieniono) {
        return change;
    }
    if (!order.entries.empty()) {
        // Entries are copied out of the untouched `order.entries`. Rearranging a single vector in
        // place would overwrite entries that are still to be moved.
        std::vector<Value> entries = order.entries;
        for (std::size_t k = 0; k < places.size(); ++k) {
            entries[places[k]] = order.entries[first_places[k]];
        }
        store_entries(holder.meta, std::move(entries));
    }
    // For an order kept as an id list this is the whole change. For one kept as entries it
    // replaces the list store_entries has just written with the converted ids.
    holder.meta.set("kolejnosc_dokumentow", Value::list(std::move(po)));
    write_holder(session, holder.id, holder.meta);
    return change;
}

} // namespace kal::dossier_core
