// The least planning-zone import, until the planning import is built: a
// planning-zone file is refused with a message and nothing is drawn.

#include <memory>
#include <string>

#include "common/core/errors.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

class LeastPlanning : public PlanningImport {
public:
    ServiceEntityList _import_mpzp(GmlFileImporter& /*importer*/, const std::string& path) override {
        throw kal::NotImplementedError("Import planu miejscowego (MPZP) nie jest jeszcze obslugiwany: " + path);
    }
};

} // namespace

std::shared_ptr<PlanningImport> make_planning_import() { return std::make_shared<LeastPlanning>(); }

} // namespace kal::sketchboard::feature_bridge::detail
