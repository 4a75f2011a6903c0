// The utility-network checks on conduit sizes and network kinds.

#include "conformance/adjacency_audit/topology_checker.hpp"

namespace kal::conformance::adjacency_audit {

TopoCheckResult TopologyChecker::check_gesut_srednica_wymiar() { return {"topo_ges_srednica", "GESUT: srednica XOR wymiary"}; }

TopoCheckResult TopologyChecker::check_gesut_rodzaj_sieci() { return {"topo_ges_rodzaj_sieci", "GESUT: zgodnosc rodzajSieci"}; }

} // namespace kal::conformance::adjacency_audit
