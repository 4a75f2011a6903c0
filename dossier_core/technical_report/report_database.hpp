#pragma once

// The project database as the technical report and the change lists read
// it: a session on the bound `database` engine, and the few row reads they
// make.  Nothing here writes.  Every value reaches SQL as a bound parameter;
// a building or parcel read by its id is also filtered by the project, so an
// id carried in stored metadata never reads another project's row.

#include <memory>
#include <vector>

#include "common/value/value.hpp"
#include "host/database/database.hpp"

namespace kal::dossier_core {

/// A new session on the engine of the bound `database` module (loading the
/// module first when needed).  Closed when the pointer goes, error exits
/// included.
std::unique_ptr<kal::host::database::DbSession> otworz_sesje_bazy();

/// The first `Projekt` whose `id` equals `projekt_id`, read with the
/// options of `bez_ciezkich_kolumn_projektu` (its heavy columns are read
/// only when asked for); null when there is none.
std::shared_ptr<kal::host::database::Projekt>
projekt_bez_ciezkich_kolumn(kal::host::database::DbSession& session, const Value& projekt_id);

/// The same; ValueError "Nie znaleziono projektu o ID <id>" when there is none.
std::shared_ptr<kal::host::database::Projekt>
wymagany_projekt_bez_ciezkich_kolumn(kal::host::database::DbSession& session,
                                     const Value& projekt_id);

/// The subject parcels (`czy_przedmiotowa` true) of the project, by `id`.
std::vector<std::shared_ptr<kal::host::database::Dzialka>>
dzialki_przedmiotowe_projektu(kal::host::database::DbSession& session, const Value& projekt_id);

/// Every `OperatDokument` of the project, by `id`.
std::vector<std::shared_ptr<kal::host::database::OperatDokument>>
dokumenty_projektu(kal::host::database::DbSession& session, const Value& projekt_id);

/// The pairs `typ_dokumentu`, `kategoria_operatu` of the project's
/// documents (two columns only, no content read), each as a map with those
/// two keys, in the order the database gives.
std::vector<Value> typy_i_kategorie_dokumentow(kal::host::database::DbSession& session,
                                               const Value& projekt_id);

/// The `Budynek` of that `id` that belongs to the project; null when there
/// is none (another project's building included).
std::shared_ptr<kal::host::database::Budynek>
budynek_projektu(kal::host::database::DbSession& session, const Value& id, const Value& projekt_id);

/// The `Dzialka` of that `id` that belongs to the project; null when there
/// is none (another project's parcel included).
std::shared_ptr<kal::host::database::Dzialka>
dzialka_projektu(kal::host::database::DbSession& session, const Value& id, const Value& projekt_id);

/// The `OperatDokument` of that `id` that belongs to the project; null when
/// there is none (another project's document included).  Its contents are
/// read only when asked for.
std::shared_ptr<kal::host::database::OperatDokument>
dokument_projektu(kal::host::database::DbSession& session, const Value& id,
                  const Value& projekt_id);

/// The project's documents of type `typ_dokumentu`, newest `data_utworzenia`
/// first (no second ordering key), their contents read only when asked for.
std::vector<std::shared_ptr<kal::host::database::OperatDokument>>
dokumenty_projektu_typu(kal::host::database::DbSession& session, const Value& projekt_id,
                        const Value& typ_dokumentu);

} // namespace kal::dossier_core
