// Entities made from the register samples as the drawing import makes them.

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Adds the graphic annotations host module to the base set-up and offers read(), which takes a
// sample from file to entities and checks the counts on the way.
class samples : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }

    // Uses EXPECT checks throughout, because the fatal ASSERT macros of GoogleTest need a function
    // that returns void.
    static EntityList read(const char* name) {
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        const auto objects = importer.import_file(std::string(KAL_SAMPLES_DIR) + "/" + name);
        EXPECT_TRUE(importer.errors.empty());
        EXPECT_FALSE(objects.empty());
        // My own reading of the samples: the objects each file closes, and
        // the superseded versions (an end of version, no end of object),
        // which the drawing holds no entity for.
        std::size_t closed = 0;
        std::size_t superseded = 0;
        for (const auto& obj : objects) {
            closed += obj->koniec_obiekt.empty() ? 0 : 1;
            // An object with both end dates counts as closed, not as superseded, so the two counts
            // never overlap.
            superseded += obj->koniec_obiekt.empty() && !obj->koniec_wersja_obiekt.empty() ? 1 : 0;
        }
        auto entities = dp::entities_from_register_objects(objects);
        // Ten objects of which two are superseded must give eight entities; closed objects do get
        // one.
        EXPECT_EQ(entities.size(), objects.size() - superseded);
        std::size_t deleted = 0;
        for (const auto& ent : entities) {
            deleted += ent->gml_status == "deleted" ? 1 : 0;
        }
        // Closing in the register is what makes an imported entity "deleted", so the two counts
        // must agree.
        EXPECT_EQ(deleted, closed);
        return entities;
    }
};

} // namespace

TEST_F(samples, every_entity_gets_its_register_and_class_and_no_change) {
    // Closed objects per file, counted in the sample texts (non-empty koniecObiekt).
    const std::map<std::string, std::pair<std::string, std::size_t>> files = {
        {"dane-EGiB.gml", {"EGIB", 2}},
        {"dane-BDOT500.gml", {"BDOT500", 3}},
        {"dane-GESUT.gml", {"GESUT", 5}}};
    // The expected counts are tied to the sample texts and have to change together with them.
    for (const auto& [name, expected] : files) {
        SCOPED_TRACE(name);
        const auto entities = read(name.c_str());
        std::size_t closed = 0;
        for (const auto& ent : entities) {
            SCOPED_TRACE(ent->gml_local_id);
            EXPECT_EQ(dpd::code_baza(ent->gml_code), expected.first);
            EXPECT_FALSE(dpd::code_object_type(ent->gml_code).empty());
            EXPECT_TRUE(dpd::modified_entity_change_report(*ent).changes.empty());
            // An empty change report does not make a no-op by itself: these entities are
            // "from_gml" or "deleted", not "modified".
            EXPECT_FALSE(dpd::is_noop_modified_entity(*ent));
            if (dpd::is_source_closed_entity(*ent)) {
                ++closed;
                EXPECT_EQ(ent->gml_status, "deleted");
            } else {
                EXPECT_EQ(dpd::base_entity_status_for_export(*ent), "from_gml");
            }
        }
        EXPECT_EQ(closed, expected.second);
        // The clones must keep whatever is_source_closed_entity reads, or the filter would leave
        // closed objects in the working list.
        const auto working =
            dpd::without_source_closed_entities(dpd::clone_entities_for_diff_export(entities));
        EXPECT_EQ(working.size(), entities.size() - expected.second);
    }
}

TEST_F(samples, a_building_vertex_moved_by_one_unit_of_its_precision_changes_its_geometry) {
    const auto entities = read("dane-EGiB.gml");
    EntityPtr building;
    for (const auto& ent : entities) {
        // Takes the first building that is still open, as a closed one is already "deleted".
        if (dpd::entity_is_egib_building(*ent) && !dpd::is_source_closed_entity(*ent)) {
            building = ent;
            break;
        }
    }
    // The pointer stays empty if the sample has no such building, and the lines below dereference
    // it.
    ASSERT_TRUE(building);
    const int decimals = kal::host::coordinate_rounding::geometry_decimals_for_entity(*building);
    // Two decimals make the smallest visible step 0.01, the unit used for the shifts.
    EXPECT_EQ(decimals, 2);
    const double unit = 0.01;
    struct Case {
        const char* note;
        double shift;
        std::vector<std::string> changes;
        bool noop;
    };
    // A shift of 0.01 survives rounding to two decimals and is reported as "geometria". A shift of
    // 0.004 is less than half a unit, so the vertex rounds back to its old place and the modified
    // entity is a no-op.
    const Case cases[] = {
        {"one unit", unit, {"geometria"}, false},
        {"rounds away", 0.4 * unit, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Each case moves its own clone, so the shifts do not add up and the imported building
        // stays as it was.
        auto copy = building->clone();
        copy->gml_status = "modified";
        copy->points[1].first += c.shift;
        EXPECT_EQ(dpd::modified_entity_change_report(*copy).changes, c.changes);
        EXPECT_EQ(dpd::is_noop_modified_entity(*copy), c.noop);
    }
}
