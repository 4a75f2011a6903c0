// The conversion of register objects as the import driver binds it: the
// object codes, the conversion of one object with the register palettes,
// and the address and parcel-vertex passes of the importer.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/value/py.hpp"
#include "sketchboard/feature_bridge/detail/conversion.hpp"
#include "sketchboard/feature_bridge/detail/source_tagging.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge::detail {

ColorTable colour_table(const kal::Value& table) {
    ColorTable out;
    if (!table.is_map()) {
        return out;
    }
    for (const auto& [key, value] : table.as_map()) {
        if (!value.is_sequence() || value.size() != 3) {
            continue;
        }
        Rgb rgb{};
        bool numeric = true;
        for (std::size_t i = 0; i < 3 && numeric; ++i) {
            const auto number = kal::py::float_or_none(value.at(i));
            numeric = number.has_value();
            rgb[i] = numeric ? static_cast<int>(*number) : 0;
        }
        if (numeric) {
            out.emplace(key, rgb);
        }
    }
    return out;
}

const ColorTable& ColourTableCache::of(const kal::Value& table) {
    if (!m_colours || table.payload_address() != m_source.payload_address()) {
        m_colours = colour_table(table);
        m_source = table;
    }
    return *m_colours;
}

namespace {

class RegisterConversion : public FeatureConversion {
public:
    std::string _get_gml_code(GmlFileImporter& importer, const GMLObject& obj) override {
        return std::as_const(importer)._get_gml_code(obj);
    }

    ServiceEntityList _convert_object(GmlFileImporter& importer, const GMLObjectPtr& obj,
                                      const RegisterPalettes& palettes) override {
        return importer._convert_object(*obj, m_colours.of(palettes.GESUT_COLORS), {}, {}, {});
    }

    void _resolve_address_refs(GmlFileImporter& importer, const ServiceObjectList& gml_objects,
                               const ServiceEntityList& entities) override {
        std::as_const(importer)._resolve_address_refs(gml_objects, entities);
    }

    void _match_egde_vertices_to_egpg(GmlFileImporter& importer,
                                      const ServiceObjectList& gml_objects,
                                      const ServiceEntityList& entities) override {
        std::as_const(importer)._match_egde_vertices_to_egpg(gml_objects, entities);
    }

private:
    ColourTableCache m_colours;
};

} // namespace

std::shared_ptr<FeatureConversion> make_feature_conversion() {
    return std::make_shared<RegisterConversion>();
}

} // namespace kal::sketchboard::feature_bridge::detail
