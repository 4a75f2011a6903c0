// Saving a generated document: its sources attached, then a new version of
// the stored document of its slot or a row without versioning.

#include <exception>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/py.hpp"
#include "dossier_core/catalogue/detail/internal.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/store/document_store.hpp"
#include "dossier_core/store/store.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "host/input_links/input_links.hpp"
#include "host/revision_archive/revision_archive.hpp"

namespace kal::dossier_core {

namespace detail {

namespace archive = kal::host::revision_archive;

// Saves a document in two stages: source data is attached to the metadata first, then one session
// under the writer hold covers both the slot lookup and the write. The lookup computes the slot
// key through the revision archive module and compares it with the keys of stored rows of the same
// project and type. A match sends the bytes on to be saved as a replacement of that row, and no
// match sends them to the plain save. Both lookups take the caller's session, so what they read
// belongs to the same transaction as the write that follows.
bool document_has_blob(db::DbSession& session, const Value& dokument_id) {
    std::vector<db::Expr> tests;
    for (const char* column : {"dokument_docx", "dokument_pdf", "dokument_zewnetrzny"}) {
        tests.push_back(db::func::coalesce({db::func::length(db::col(column)), db::lit(Value(0))}));
    }
    const auto answer = session.query_columns(db::OperatDokument::info(), tests)
                            .filter(db::col("id") == dokument_id)
                            .first();
    if (!answer) {
        return false;
    }
    // Lengths such as 0, 5120, 0 answer true at the second column; three zeros, which is also what
    // null columns give through coalesce, answer false.
    for (const Value& length : *answer) {
        if (length.is_int() && length.as_int() > 0) {
            return true;
        }
    }
    return false;
}

// Returns a map describing the matching row, or None when the document has no slot key or no row
// shares it. Callers test for None to decide between a new version and a plain save.
Value znajdz_dokument_slotu(db::DbSession& session, const Value& projekt_id,
                            const Value& typ_dokumentu, const Value& nazwa, const Value& metadane) {
    const auto revisions = bind_revision_archive({});
    plugin::require_function(revisions->klucz_slotu, "klucz_slotu", archive::MODULE_NAME);
    const std::optional<std::string> slot = revisions->klucz_slotu(typ_dokumentu, nazwa, metadane);
    if (!slot) {
        return Value();
    }
    // The content columns are left out, so going through many candidates loads no document bytes;
    // whether the match holds content is asked separately, by length.
    const auto candidates =
        session
            .query_columns(db::OperatDokument::info(),
                           {db::col("id"), db::col("nazwa"), db::col("metadane_json"),
                            db::col("plik_path"), db::col("rozszerzenie"), db::col("storage_type"),
                            db::col("kategoria_operatu")})
            .filter(db::col("projekt_id") == projekt_id)
            .filter(db::col("typ_dokumentu") == typ_dokumentu)
            .order_by(db::desc(db::col("id")))
            .all();
    // Rows come with the highest id first and the first match wins: if rows 12, 9 and 4 are
    // candidates and 9 and 4 share the key, 9 is returned.
    for (const auto& candidate : candidates) {
        Value meta = metadata_dict(candidate[2]);
        if (revisions->klucz_slotu(typ_dokumentu, candidate[1], meta) != slot) {
            continue;
        }
        Value record = Value::map();
        record.set("id", candidate[0]);
        record.set("nazwa", candidate[1]);
        record.set("metadane", std::move(meta));
        record.set("plik_path", candidate[3]);
        record.set("rozszerzenie", candidate[4]);
        record.set("storage_type", candidate[5]);
        record.set("kategoria_operatu", candidate[6]);
        record.set("has_blob", Value(document_has_blob(session, candidate[0])));
        return record;
    }
    return Value();
}

// A standard exception here costs the document only its sources: the metadata comes back as it was
// passed in and the save goes on.
Value dolacz_zrodlo_dokumentu(const Value& projekt_id, const Value& typ_dokumentu,
                              const Value& metadane) {
    namespace links = kal::host::input_links;
    try {
        const auto component = plugin::Registry::instance().require<links::Api>(links::MODULE_NAME);
        plugin::require_function(component->dolacz, "dolacz", links::MODULE_NAME);
        return component->dolacz(metadane, projekt_id, typ_dokumentu);
    } catch (const std::exception& failure) {
        console::warning("[OPERAT] Zrodlo dokumentu pominiete: " + exception_kind_name(failure) +
                         ": " + failure.what());
        return metadane;
    }
}

// Fetches the module and checks that each named function is bound, so that a save stops before it
// has changed anything. A name not listed below counts as absent; klucz_slotu is one, which is why
// its user passes an empty list and checks it separately.
std::shared_ptr<archive::Api> bind_revision_archive(std::initializer_list<const char*> names) {
    auto revisions = plugin::Registry::instance().require<archive::Api>(archive::MODULE_NAME);
    for (const char* name : names) {
        const std::string_view wanted(name);
        const bool present = (wanted == "archiwizuj_plik" && revisions->archiwizuj_plik) ||
                             (wanted == "archiwizuj_bytes" && revisions->archiwizuj_bytes) ||
                             (wanted == "zapisz_atomowo" && revisions->zapisz_atomowo) ||
                             (wanted == "przygotuj_zapis" && revisions->przygotuj_zapis) ||
                             (wanted == "przywroc" && revisions->przywroc);
        if (!present) {
            plugin::missing_name(wanted, archive::MODULE_NAME);
        }
    }
    return revisions;
}

} // namespace detail

namespace db = kal::host::database;

Value zapisz_dokument_operatu(const Value& projekt_id, const Value& typ_dokumentu,
                              const Value& nazwa, const std::string& dokument_bytes,
                              const Value& metadane, const std::string& wykonal,
                              const std::string& powod) {
    // Done before the session opens, so the writer hold does not span this work, and the slot key
    // is computed from the same metadata that is stored.
    const Value meta = detail::dolacz_zrodlo_dokumentu(projekt_id, typ_dokumentu, metadane);
    // One writer at a time: the slot is looked up, and its document saved,
    // under the one transaction, so two saves of one slot never both take
    // the same previous version, nor both make a first one.
    db::DbSession session(detail::bound().database->engine);
    // Declared after the session, so it is destroyed before it, and kept to the end of the
    // function so that it covers the lookup and the write.
    const detail::WriterHold hold = detail::begin_writing(session);
    const auto projekt = projekt_bez_ciezkich_kolumn(session, projekt_id);
    const std::optional<std::filesystem::path> projekt_folder =
        require_project_folder_for_write(session, projekt);
    Value existing;
    // Without a project folder no slot is looked up, so the save takes the plain path.
    if (projekt_folder) {
        existing = detail::znajdz_dokument_slotu(session, projekt_id, typ_dokumentu, nazwa, meta);
    }
    if (existing.is_none()) {
        const Value dokument_id = detail::zapisz_dokument_w_bazie_bez_wersji(
            session, projekt_id, typ_dokumentu, nazwa, dokument_bytes, meta);
        Value result = Value::map();
        result.set("dokument_id", dokument_id);
        result.set("nowa_wersja", Value(false));
        result.set("archiwum", Value());
        return result;
    }
    // The folder is certain to hold a value here, because a row is looked up only when it does.
    return detail::zastap_dokument_operatu(session, projekt_id, existing, *projekt_folder,
                                           typ_dokumentu, nazwa, dokument_bytes, meta, wykonal,
                                           powod);
}

Value zapisz_dokument_w_bazie(const Value& projekt_id, const Value& typ_dokumentu,
                              const Value& nazwa, const std::string& dokument_bytes,
                              const Value& metadane) {
    return zapisz_dokument_operatu(projekt_id, typ_dokumentu, nazwa, dokument_bytes, metadane)
        .get_or("dokument_id");
}

} // namespace kal::dossier_core
