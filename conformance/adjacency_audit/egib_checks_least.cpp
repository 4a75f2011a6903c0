// Placeholder bodies of the cadastral checks: each returns its row's empty
// result until the checks themselves are built.

#include "conformance/adjacency_audit/egib_checks.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult check_egib_turboewid_relations(const EgibCheckContext&) {
    return {"topo_egib_turboewid", "EGiB: kontrole TurboEWID/ZurovIDE", {}};
}

TopoCheckResult check_egib_parcel_point_geometry(const EgibCheckContext&) {
    return {"topo_egib_punkty_geometria", "EGiB: dzialka i punkt graniczny wedlug geometrii", {}};
}

TopoCheckResult check_egib_klasouzytki_sum(const EgibCheckContext&) {
    return {"topo_egib_klasouzytki", "EGiB: suma klasouzytkow i dokladnosc pola", {}};
}

} // namespace kal::conformance::adjacency_audit
