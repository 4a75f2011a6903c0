// The ring checks: invalid cached geometries and unclosed surface rings.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_self_intersections() { return {"topo_self_intersect", "Samoprzeciecia geometrii"}; }

TopoCheckResult TopologyChecker::check_unclosed_polygons() { return {"topo_unclosed", "Niezamkniete poligony"}; }

} // namespace kal::conformance::adjacency_audit
