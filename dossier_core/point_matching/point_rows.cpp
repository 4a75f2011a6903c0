// The project and parcel rows the point matching reads.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/sources/sources.hpp"

namespace kal::dossier_core::detail {

namespace db = kal::host::database;

std::shared_ptr<db::Projekt> projekt_punktow(db::DbSession& session, const Value& projekt_id) {
    return session.query<db::Projekt>()
        .filter_by({{"id", projekt_id}})
        .options(bound().database->bez_ciezkich_kolumn_projektu())
        .first();
}

std::vector<std::shared_ptr<db::Dzialka>>
dzialki_projektu(db::DbSession& session, const Value& projekt_id, const std::vector<Value>& ids) {
    // SQLite takes a bounded number of bound values per statement (32,766 in
    // its stock build): a county's ids go in pieces, one query each.
    constexpr std::size_t ids_per_query = 30000;
    if (ids.size() <= ids_per_query) {
        return session.query<db::Dzialka>()
            .filter(db::col("projekt_id") == projekt_id)
            .filter(db::in_(db::col("id"), ids))
            .all();
    }
    std::vector<std::shared_ptr<db::Dzialka>> rows;
    for (std::size_t start = 0; start < ids.size(); start += ids_per_query) {
        const std::size_t end = std::min(ids.size(), start + ids_per_query);
        auto piece =
            session.query<db::Dzialka>()
                .filter(db::col("projekt_id") == projekt_id)
                .filter(db::in_(db::col("id"),
                                std::vector<Value>(ids.begin() + static_cast<std::ptrdiff_t>(start),
                                                   ids.begin() + static_cast<std::ptrdiff_t>(end))))
                .all();
        rows.insert(rows.end(), piece.begin(), piece.end());
    }
    return rows;
}

} // namespace kal::dossier_core::detail
