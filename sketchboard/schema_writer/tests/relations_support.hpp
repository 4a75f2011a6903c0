#pragma once

// Set-up shared by the tests of the register relations and the feature
// assembly: the stand-ins the relation writers bind, and an export state
// filled the way an export entry point fills it before its first feature.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/height_links/height_links.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "sketchboard/schema_writer/detail/internal.hpp"
#include "sketchboard/schema_writer/relations.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"
#include "sketchboard/schema_writer/tests/test_support.hpp"

namespace schema_writer_test {

inline constexpr const char* XLINK_NS = "http://www.w3.org/1999/xlink";
using ObjectPtr = std::shared_ptr<rf::GMLObject>;

/// The module's stand-ins plus the elevation links and the land-use areas.
class RelationsTest : public SchemaWriterTest {
protected:
    void SetUp() override {
        SchemaWriterTest::SetUp();
        kal::host::height_links::register_standin();
        kal::host::landuse_areas::register_standin();
    }
};

/// Fills the reference maps of the export state with the objects, in
/// order, each under its gml:id as given.
inline void register_export(const std::vector<ObjectPtr>& objects) {
    auto& state = swd::export_state();
    swd::reset_export_state(swd::ExportReset::schema_writer_export);
    std::vector<swd::GMLObjectPtr> list(objects.begin(), objects.end());
    for (const auto& obj : list) {
        if (!obj->gml_id.empty()) {
            state.export_object_by_gml_id.set(obj->gml_id, obj);
            state.export_gml_ids_by_type[obj->object_type].push_back(obj->gml_id);
        }
    }
    swd::register_export_objects(list);
    state.export_gml_id_by_local_id = swd::build_local_id_export_map(list);
}

/// A record of the class whose object_type is `class_name`, with an identity.
inline ObjectPtr object(std::string_view class_name, std::string gml_id,
                        std::string lokalny_id = "", std::string change_type = "new") {
    // The parcel's class is named apart from the element it models.
    auto obj =
        make(class_name == "EGB_DzialkaEwidencyjna" ? std::string_view("EGB_Dzialka") : class_name);
    obj->gml_id = std::move(gml_id);
    obj->lokalny_id = std::move(lokalny_id);
    obj->przestrzen_nazw = "PL.PZGIK.1004.EGIB";
    obj->change_type = std::move(change_type);
    return obj;
}

/// An axis-aligned square ring (closed) with its lower corner at (n, e).
inline rf::CoordinateList square(double n, double e, double side) {
    return {{n, e}, {n + side, e}, {n + side, e + side}, {n, e + side}, {n, e}};
}

/// The message of the error the call raises, checked to be of type E.
template <class E, class F> std::string error_message(F&& call) {
    try {
        call();
    } catch (const E& error) {
        return error.what();
    }
    ADD_FAILURE() << "the expected error was not raised";
    return "";
}

/// A detached element to append relation children to.
inline kal::xml::Element scratch_feature(std::string_view prefix = "egb") {
    return swd::new_root_element(prefix, "Cecha", {"xlink"});
}

} // namespace schema_writer_test
