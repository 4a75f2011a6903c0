// Manholes and the chambers and wells they belong to.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_gesut_wlaz_komora() { return {"topo_ges_wlaz_komora", "GESUT: relacja wlaz-komora"}; }

} // namespace kal::conformance::adjacency_audit
