// The least label generation, until the labels are built: a label variant
// gets no label entities.

#include <memory>

#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

class LeastLabels : public LabelGeneration {
public:
    ServiceEntityList _generate_labels(GmlFileImporter& /*importer*/, const GMLObjectPtr& /*variant*/,
                                       const RegisterPalettes& /*palettes*/) override {
        return {};
    }
};

} // namespace

std::shared_ptr<LabelGeneration> make_label_generation() { return std::make_shared<LeastLabels>(); }

} // namespace kal::sketchboard::feature_bridge::detail
