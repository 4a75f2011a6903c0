// The least form of the split relations of new parcels that the export
// driver calls (no inheritance, no split relations here).

#include <string>
#include <vector>

#include "sketchboard/delta_publisher/internal.hpp"

namespace kal::sketchboard::delta_publisher::detail {

void infer_egib_split_relations(const EntityList& /*entities*/,
                                const Value& /*address_assignments*/,
                                const Value& /*jrg2_assignments*/, const Value& /*kw_assignments*/,
                                std::vector<std::string>& /*errors*/) {}

} // namespace kal::sketchboard::delta_publisher::detail
