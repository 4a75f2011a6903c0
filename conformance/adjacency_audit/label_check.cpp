// Labels of area objects placed outside them without a leader line.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_label_inside_object() { return {"topo_label_inside", "Etykieta wewnatrz obiektu"}; }

} // namespace kal::conformance::adjacency_audit
