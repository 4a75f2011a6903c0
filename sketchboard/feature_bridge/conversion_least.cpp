// The least conversion of register objects, until the feature conversion is
// built: the object code and the single entity that the differential
// export's fixture builder makes for a record (its geometry in drawing axes,
// its fields and attributes in the attribute map), and no address or
// parcel-vertex pass.

#include <memory>
#include <string>

#include "host/register_features/register_features.hpp"
#include "sketchboard/delta_publisher/register_entities.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/internal.hpp"

namespace kal::sketchboard::feature_bridge::detail {

namespace {

namespace dp = kal::sketchboard::delta_publisher;

class LeastConversion : public FeatureConversion {
public:
    std::string _get_gml_code(GmlFileImporter& /*importer*/,
                              const kal::host::register_features::GMLObject& obj) override {
        return dp::register_code_for_object(obj);
    }

    ServiceEntityList _convert_object(GmlFileImporter& /*importer*/, const GMLObjectPtr& obj,
                                      const RegisterPalettes& /*palettes*/) override {
        return dp::entities_from_register_objects({obj});
    }

    void _resolve_address_refs(GmlFileImporter& /*importer*/, const ServiceObjectList& /*gml_objects*/,
                               const ServiceEntityList& /*entities*/) override {}

    void _match_egde_vertices_to_egpg(GmlFileImporter& /*importer*/, const ServiceObjectList& /*gml_objects*/,
                                      const ServiceEntityList& /*entities*/) override {}
};

} // namespace

std::shared_ptr<FeatureConversion> make_feature_conversion() { return std::make_shared<LeastConversion>(); }

} // namespace kal::sketchboard::feature_bridge::detail
