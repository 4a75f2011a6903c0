// Overlaps of area features of one class.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_surface_overlap() { return {"topo_surface_overlap", "Nakladanie obiektow powierzchniowych"}; }

} // namespace kal::conformance::adjacency_audit
