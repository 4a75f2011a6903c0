// Carry-forward of a modified utility object of the GESUT sample: an
// elevation point linked in the drawing reaches the new version, because the
// baseline keeps the register's own elevation links.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_state.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/shared_with_delta_publisher.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;
namespace sw = kal::sketchboard::schema_writer;

// One fixed timestamp for the conversions, so the outcome does not depend on the clock.
const std::string T = "2025-03-01T12:00:00";
const std::string SRS = "urn:ogc:def:crs:EPSG::2177";

// Registers the graphic annotation and height link modules after the base set-up and before a test
// body runs, so that code looking them up finds them.
class carry_forward_rules : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::host::height_links::register_standin();
    }
};

/// The hrefs of the elevation-point relations of a feature.
std::vector<std::string> elevation_hrefs(const kal::xml::Element& feature) {
    std::vector<std::string> hrefs;
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "rzednaObiektu") {
            // A relation without an href adds an empty string instead of vanishing, so it would
            // still show up in the comparison.
            hrefs.push_back(child.get("{http://www.w3.org/1999/xlink}href").value_or(""));
        }
    }
    return hrefs;
}

// Looks at the current and the original attributes under both names a link can have. A pipe with a
// link in any of these four places would not do for the test, as its relation could come from the
// register. An empty list counts as no link.
bool has_elevation_links(const Entity& ent) {
    for (const Value* attrs : {&ent.gml_attributes, &ent.gml_original_attributes}) {
        for (const char* key : {"_linked_rzedna_identities", "linked_rzedna_local_ids"}) {
            const Value* found = attrs->is_map() ? attrs->find(key) : nullptr;
            if (found != nullptr && kal::py::truthy(*found)) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(carry_forward_rules, an_elevation_point_linked_in_the_drawing_reaches_the_carried_version) {
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    const auto entities = dp::entities_from_register_objects(
        importer.import_file(std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml"));
    EntityPtr pipe;
    EntityPtr height;
    for (const auto& ent : entities) {
        // The first elevation point that is unedited in the register will do; its place in the
        // drawing does not matter, since the link is set by identity.
        if (!height && ent->gml_code == "SURZ" && ent->gml_status == "from_gml") {
            height = ent;
        }
        const std::string type = dpd::entity_object_type_ref(*ent);
        // Takes an unedited pipe without links, so that a relation found at the end can only come
        // from the link made below.
        if (!pipe && type.rfind("GES_Przewod", 0) == 0 && ent->gml_status == "from_gml" &&
            !has_elevation_links(*ent)) {
            pipe = ent;
        }
    }
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(height);
    // Pins that both samples share one namespace before they are linked.
    ASSERT_EQ(height->gml_przestrzen_nazw, pipe->gml_przestrzen_nazw);
    // The surveyor links the elevation point to the pipe.
    pipe->gml_status = "modified";
    Value attrs = pipe->gml_attributes;
    // The link goes into the current attributes only. The original ones stay without it, and that
    // difference is what the carry-forward has to notice.
    attrs.set("_linked_rzedna_identities",
              Value::list({Value::tuple(
                  {Value(height->gml_przestrzen_nazw), Value(height->gml_local_id)})}));
    pipe->gml_attributes = attrs;

    std::vector<dpd::GMLObjectPtr> objects;
    dpd::GMLObjectPtr object;
    dpd::GMLObjectPtr point;
    EntityList labels;
    // The whole register is converted, not just the two objects, so that the export state is
    // prepared from a complete set.
    for (const auto& ent : entities) {
        if (auto obj = dpd::entity_to_gml_object(ent, labels, "", T)) {
            objects.push_back(obj);
            if (ent == pipe) {
                object = obj;
            } else if (ent == height) {
                point = obj;
            }
        }
    }
    ASSERT_TRUE(object);
    ASSERT_TRUE(point);
    ASSERT_EQ(object->change_type, "modified");
    // Must come before the carry-forward, which reads the shared export state when it writes the
    // reference to the point.
    prepare_export_state(objects);

    const std::string prefix = sw::NS_PREFIX(*object->namespace_);
    const auto source = kal::xml::parse(object->attributes[rf::SOURCE_FEATURE_XML_ATTR].as_str(),
                                        kal::host::guarded_markup::safe_xml_parser());
    // The source feature has no such relation, so the one expected below cannot have been copied
    // from it.
    ASSERT_TRUE(elevation_hrefs(source.root()).empty());
    const auto member = dpd::carry_forward_member(*object, prefix, SRS);
    ASSERT_TRUE(member);
    ASSERT_FALSE(member->element_children().empty());
    // Comparing whole lists also rules out a second relation. The expected href is the gml:id
    // itself, without a leading "#".
    EXPECT_EQ(elevation_hrefs(member->element_children().front()),
              (std::vector<std::string>{point->gml_id}));
}
