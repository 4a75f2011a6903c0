// The vertex checks: coinciding and too close consecutive vertices of every
// posList of the file.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_duplicate_vertices() { return {"topo_dup_vtx", "Zduplikowane wierzcholki"}; }

TopoCheckResult TopologyChecker::check_min_vertex_distance() { return {"topo_min_dist", "Minimalna odleglosc wierzcholkow"}; }

} // namespace kal::conformance::adjacency_audit
