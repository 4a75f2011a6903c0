#pragma once

// Shared set-up of the label tests: every host module the import binds, an
// importer whose object code is the record's own `gml_code`, and small
// hand-made register records.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {

namespace rf = kal::host::register_features;

/// The object code is the record's `gml_code`; nothing is drawn.
class RecordCodes : public FeatureConversion {
public:
    std::string _get_gml_code(GmlFileImporter& /*importer*/, const rf::GMLObject& obj) override {
        return obj.gml_code;
    }
    ServiceEntityList _convert_object(GmlFileImporter& /*importer*/, const GMLObjectPtr& /*obj*/,
                                      const RegisterPalettes& /*palettes*/) override {
        return {};
    }
    void _resolve_address_refs(GmlFileImporter& /*importer*/, const ServiceObjectList& /*objects*/,
                               const ServiceEntityList& /*entities*/) override {}
    void _match_egde_vertices_to_egpg(GmlFileImporter& /*importer*/,
                                      const ServiceObjectList& /*objects*/,
                                      const ServiceEntityList& /*entities*/) override {}
};

class LabelTest : public ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        importer = std::make_unique<GmlFileImporter>();
        importer->bind_services({std::make_shared<RecordCodes>(), nullptr, nullptr});
    }

    /// A bare record of the type with the fields given.
    static std::shared_ptr<rf::GMLObject>
    record(const std::string& type, std::vector<std::pair<std::string, Value>> fields = {},
           const std::string& code = "") {
        auto obj = rf::GMLObject::make("GMLObject");
        obj->object_type = type;
        obj->gml_code = code;
        obj->gml_id = "ID." + type;
        for (auto& [name, value] : fields) {
            obj->set_field(name, std::move(value));
        }
        return obj;
    }

    std::vector<std::string> codes() const {
        std::vector<std::string> result;
        for (const auto& d : importer->last_presentation_diagnostics) {
            result.push_back(d.code);
        }
        return result;
    }

    std::unique_ptr<GmlFileImporter> importer;
};

} // namespace kal::sketchboard::feature_bridge::testing
