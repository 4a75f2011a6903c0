// The project and parcel rows the point matching reads.

#include <memory>
#include <vector>

#include "dossier_core/gml_sources_internal.hpp"
#include "dossier_core/internal.hpp"

namespace kal::dossier_core::detail {

namespace db = kal::host::database;

// The lookup goes through bound(), which loads the host bindings first if needed, so this call can
// also fail while loading.
std::shared_ptr<db::Projekt> projekt_punktow(db::DbSession& session, const Value& projekt_id) {
    return session.query<db::Projekt>()
        .filter_by({{"id", projekt_id}})
        .options(bound().database->bez_ciezkich_kolumn_projektu())
        .first();
}

// Both filters must hold, so an id belonging to another project yields no row. No order is
// requested: match the rows to ids by their id, not by position.
std::vector<std::shared_ptr<db::Dzialka>> dzialki_projektu(db::DbSession& session, const Value& projekt_id,
                                                           const std::vector<Value>& ids) {
    return session.query<db::Dzialka>()
        .filter(db::col("projekt_id") == projekt_id)
        .filter(db::in_(db::col("id"), ids))
        .all();
}

} // namespace kal::dossier_core::detail
