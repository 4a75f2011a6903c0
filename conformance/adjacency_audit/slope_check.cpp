// The ticks of slope presentations against the slope's outline and top.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_skarpa_presentation_ticks() { return {"topo_skarpa_kreski", "Skarpa: kreski prezentacji"}; }

} // namespace kal::conformance::adjacency_audit
