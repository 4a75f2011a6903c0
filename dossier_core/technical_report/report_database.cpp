// The reads of the project database made by the technical report and the
// change lists.

#include "dossier_core/technical_report/report_database.hpp"

#include "common/core/errors.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"

namespace kal::dossier_core {

namespace db = kal::host::database;

// Opens sessions on the host's database and runs the project, parcel, building and document
// queries on them. The caller owns the session opened here and passes it to each read, so several
// reads can share one session. Reads of a single row give null when nothing matches, except the
// required-project read, which throws; reads of many rows give an empty vector. The engine comes
// from the host bindings at the time of the call.
std::unique_ptr<db::DbSession> otworz_sesje_bazy() {
    return std::make_unique<db::DbSession>(detail::bound().database->engine);
}

// The load option supplied by the host bindings keeps the heavy columns out of this query. The
// result is null for an unknown id, so callers must test it or use the required variant below.
std::shared_ptr<db::Projekt> projekt_bez_ciezkich_kolumn(db::DbSession& session,
                                                         const Value& projekt_id) {
    return session.query<db::Projekt>()
        .options(detail::bound().database->bez_ciezkich_kolumn_projektu())
        .filter_by({{"id", projekt_id}})
        .first();
}

// Turns the null of the read above into a ValueError that names the id, so the returned pointer is
// never null.
std::shared_ptr<db::Projekt> wymagany_projekt_bez_ciezkich_kolumn(db::DbSession& session,
                                                                  const Value& projekt_id) {
    auto projekt = projekt_bez_ciezkich_kolumn(session, projekt_id);
    if (!projekt) {
        throw ValueError("Nie znaleziono projektu o ID " + py::py_str(projekt_id));
    }
    return projekt;
}

// Keeps only parcels flagged as the subject of the project; sorting by id gives the same order on
// each read.
std::vector<std::shared_ptr<db::Dzialka>> dzialki_przedmiotowe_projektu(db::DbSession& session,
                                                                        const Value& projekt_id) {
    return session.query<db::Dzialka>()
        .filter_by({{"projekt_id", projekt_id}, {"czy_przedmiotowa", Value(true)}})
        .order_by(db::asc(db::col("id")))
        .all();
}

// Loads documents without a column restriction, unlike the metadata reads further down.
std::vector<std::shared_ptr<db::OperatDokument>> dokumenty_projektu(db::DbSession& session,
                                                                    const Value& projekt_id) {
    return session.query<db::OperatDokument>()
        .filter_by({{"projekt_id", projekt_id}})
        .order_by(db::asc(db::col("id")))
        .all();
}

// Queries two columns instead of whole documents, so the contents are not loaded just to learn the
// kinds. The rows come without a set order.
std::vector<Value> typy_i_kategorie_dokumentow(db::DbSession& session, const Value& projekt_id) {
    std::vector<Value> out;
    const auto rows = session
                          .query_columns(db::OperatDokument::info(),
                                         {db::col("typ_dokumentu"), db::col("kategoria_operatu")})
                          .filter_by({{"projekt_id", projekt_id}})
                          .all();
    for (const auto& row : rows) {
        // The positions follow the column list of the query above; change both together.
        out.push_back(Value::map({{"typ_dokumentu", row.at(0)}, {"kategoria_operatu", row.at(1)}}));
    }
    return out;
}

// The project is part of the filter, so the id of a building in another project gives null.
std::shared_ptr<db::Budynek> budynek_projektu(db::DbSession& session, const Value& id,
                                              const Value& projekt_id) {
    return session.query<db::Budynek>().filter_by({{"id", id}, {"projekt_id", projekt_id}}).first();
}

// Matches id and project together, in the same way as the building read.
std::shared_ptr<db::Dzialka> dzialka_projektu(db::DbSession& session, const Value& id,
                                              const Value& projekt_id) {
    return session.query<db::Dzialka>().filter_by({{"id", id}, {"projekt_id", projekt_id}}).first();
}

namespace {

/// The columns of a document that its metadata readers need; the contents
/// are read only when asked for.
db::LoadOptions document_metadata_columns() {
    // A metadata reader that needs a further column should have it added here.
    return db::load_only(
        {"projekt_id", "typ_dokumentu", "nazwa", "data_utworzenia", "metadane_json"});
}

} // namespace

std::shared_ptr<db::OperatDokument> dokument_projektu(db::DbSession& session, const Value& id,
                                                      const Value& projekt_id) {
    return session.query<db::OperatDokument>()
        .options(document_metadata_columns())
        .filter_by({{"id", id}, {"projekt_id", projekt_id}})
        .first();
}

// Sorted by creation time, newest first, so the front element is the latest document of the type.
std::vector<std::shared_ptr<db::OperatDokument>>
dokumenty_projektu_typu(db::DbSession& session, const Value& projekt_id,
                        const Value& typ_dokumentu) {
    return session.query<db::OperatDokument>()
        .options(document_metadata_columns())
        .filter_by({{"projekt_id", projekt_id}, {"typ_dokumentu", typ_dokumentu}})
        .order_by(db::desc(db::col("data_utworzenia")))
        .all();
}

} // namespace kal::dossier_core
