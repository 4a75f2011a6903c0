// The building choice list, the adoption of building histories and the
// building of a new block on the entities of the EGiB register sample.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// My reading of dane-EGiB.gml: 51 EGB_Budynek features, all with idBudynku
// 061304_5.0012.0; two of them carry a koniecObiekt.
constexpr std::size_t kBuildings = 51;
// All the buildings carry this one identifier, so it cannot tell them apart: the tests have to go
// by lokalnyId.
const char* const kIdentifier = "061304_5.0012.0";
// The two buildings closed in the register. They are left out of the choice list, which leaves 51
// - 2 = 49 rows.
const char* const kClosed[] = {"56672871-0787-2022-5876-827301780022",
                               "84016428-1268-6430-6804-141340256120"};
const char* const kFirstCurrent = "64635332-5344-0314-5852-171506056203";
const char* const kLastCurrent = "32401607-0372-2076-4637-685724381107";

// Imports the sample anew for each test, so a test may change the entities without affecting the
// others.
class building_samples : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        const auto objects = importer.import_file(std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml");
        // A fatal failure here or at the count below ends the set-up, and the test body does not
        // run on a half-read sample.
        ASSERT_TRUE(importer.errors.empty());
        entities = dp::entities_from_register_objects(objects);
        for (const auto& ent : entities) {
            if (dpd::entity_object_type(*ent) == "EGB_Budynek") {
                // The list shares its objects with `entities`: a status or point changed through
                // one is seen through the other, and the adoption test relies on that.
                buildings.push_back(ent);
            }
        }
        ASSERT_EQ(buildings.size(), kBuildings);
    }

    bool closed(const EntityPtr& ent) const {
        for (const char* id : kClosed) {
            if (ent->gml_local_id == id) {
                return true;
            }
        }
        return false;
    }

    EntityList entities;
    EntityList buildings;
};

} // namespace

TEST_F(building_samples, unchanged_drawing_offers_every_current_building_unchecked) {
    const Value rows = dp::znajdz_budynki_egib_do_wyboru(entities);
    std::vector<std::string> expected_keys;
    for (const auto& ent : buildings) {
        if (!closed(ent)) {
            expected_keys.push_back(ent->gml_local_id);
        }
    }
    // Checks the expected list before it is used. A mistyped id in kClosed would leave 50 or 51
    // keys here and be noticed at once.
    ASSERT_EQ(expected_keys.size(), kBuildings - 2);
    EXPECT_EQ(expected_keys.front(), kFirstCurrent);
    EXPECT_EQ(expected_keys.back(), kLastCurrent);
    // Must hold before the loop, which reads both lists by the same index.
    ASSERT_EQ(rows.size(), expected_keys.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected_keys[i]);
        // All rows share sort 2 and the same label, so nothing but the register order is left to
        // place them, and the keys must follow it.
        EXPECT_EQ(rows[i]["key"], Value(expected_keys[i]));
        EXPECT_EQ(rows[i]["label"], Value(kIdentifier));
        EXPECT_EQ(rows[i]["status"], Value("bez zmian - domyslnie nieeksportowany"));
        EXPECT_EQ(rows[i]["detail"], Value(""));
        EXPECT_EQ(rows[i]["default_checked"], Value(false));
        EXPECT_EQ(rows[i]["selectable"], Value(true));
        EXPECT_EQ(rows[i]["sort"], Value(2));
    }
}

TEST_F(building_samples, new_building_repeating_a_modified_ones_identifier) {
    EntityPtr target;
    for (const auto& ent : buildings) {
        if (!closed(ent)) {
            target = ent;
            break;
        }
    }
    ASSERT_TRUE(target);
    // The expected message and the confirmation below use kFirstCurrent, so the building picked by
    // the loop has to be that one.
    ASSERT_EQ(target->gml_local_id, kFirstCurrent);
    target->gml_status = "modified";
    // Gives the modified building a real difference from its import state.
    target->points[0].first += 0.25;
    ASSERT_EQ(dpd::egib_building_identifier(*target), kIdentifier);

    // A new outline that repeats the identifier of the existing building but carries no lokalnyId.
    // Its rectangle of 12 by 9 at the origin is kept distinct from the target's outline, so the
    // points show later which of the two they came from.
    auto drawn = kal::host::sheet_items::make_entity();
    drawn->entity_type = "LWPOLYLINE";
    drawn->gml_code = target->gml_code;
    drawn->gml_status = "new";
    drawn->is_closed = true;
    drawn->points = {{0, 0}, {12, 0}, {12, 9}, {0, 9}, {0, 0}};
    drawn->gml_attributes = Value::map({{"idBudynku", Value(kIdentifier)}});
    EntityList all = entities;
    all.push_back(drawn);
    // The list to export holds just these two; `all` is the whole drawing, in which the existing
    // holder of the identifier is looked up.
    const EntityList export_list = {target, drawn};

    try {
        // The identifier alone must not hand over the history: the call has to throw, and the
        // message names both the identifier and the lokalnyId that needs confirming.
        dpd::adopt_egib_existing_building_histories(export_list, all);
        ADD_FAILURE() << "the adoption went on without a confirmation";
    } catch (const kal::ValueError& error) {
        EXPECT_EQ(std::string(error.what()),
                  std::string("EGIB: nowy budynek ma idBudynku zgodne z istniejacym obiektem (") +
                      kIdentifier +
                      "), ale brak jawnego potwierdzenia przejecia historii lokalnyId " +
                      kFirstCurrent +
                      ". Eksport zatrzymano zamiast automatycznie zmieniac tozsamosc i historie "
                      "budynku.");
    }

    // The confirmation names one particular building by its lokalnyId. The same call on the same
    // lists now goes through.
    drawn->gml_attributes.set("_confirmed_existing_building_local_id", Value(kFirstCurrent));
    const auto [result, count] = dpd::adopt_egib_existing_building_histories(export_list, all);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(result.size(), 2u);
    // The existing building is passed on as the same object; only the drawn one is given another
    // identity.
    EXPECT_EQ(result[0], target);
    const auto& copy = *result[1];
    EXPECT_EQ(copy.gml_status, "modified");
    EXPECT_EQ(copy.gml_local_id, kFirstCurrent);
    EXPECT_EQ(copy.gml_version_id, target->gml_version_id);
    EXPECT_FALSE(copy.gml_version_id.empty());
    EXPECT_EQ(copy.gml_przestrzen_nazw, target->gml_przestrzen_nazw);
    // Identity and import state come from the existing building, while the current points stay
    // those of the drawing. That way the new outline stands against the registered one as a change
    // of the same building.
    EXPECT_EQ(copy.gml_original_points, target->gml_original_points);
    EXPECT_FALSE(copy.gml_original_points.empty());
    EXPECT_EQ(copy.points, drawn->points);

    // The cluster augmentation then adds no second copy of the existing building.
    const auto augmented = dpd::augment_egib_building_clusters(result, all);
    // The building is already represented under its lokalnyId, so completing the cluster must
    // leave the list as it is, in content and order.
    EXPECT_EQ(augmented, result);
}

namespace {

class building_part_export : public ExportTest {
protected:
    building_part_export() : ExportTest("building-part-export") {}
};

} // namespace

// Follows one block from its position in the drawing to the reference in the written file. The
// block has no building reference of its own, so only geometry can supply one.
TEST_F(building_part_export, a_new_block_drawn_inside_a_sample_building_names_that_building) {
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    const auto objects = importer.import_file(std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml");
    ASSERT_TRUE(importer.errors.empty());
    EntityList entities = dp::entities_from_register_objects(objects);
    EntityPtr house;
    for (const auto& ent : entities) {
        // Both conditions are needed for the right object: the lokalnyId picks the feature, and
        // the type makes sure it is a building.
        if (ent->gml_local_id == kFirstCurrent && dpd::entity_object_type(*ent) == "EGB_Budynek") {
            house = ent;
        }
    }
    ASSERT_TRUE(house);
    // A square metre around the vertex mean of the building's outline, which my
    // reading of the sample puts inside it.
    double x = 0.0;
    double y = 0.0;
    // The outline repeats its first vertex at the end. Counting it twice would pull the mean
    // towards that corner.
    const std::size_t n = house->points.size() - 1; // closed by its first vertex
    for (std::size_t i = 0; i < n; ++i) {
        x += house->points[i].first / static_cast<double>(n);
        y += house->points[i].second / static_cast<double>(n);
    }
    auto drawn = kal::host::sheet_items::make_entity();
    drawn->entity_type = "LWPOLYLINE";
    drawn->gml_code = "EGBL";
    drawn->gml_status = "new";
    // A known lokalnyId, so that the block can be found again in the output by searching the
    // gml:id for it.
    drawn->gml_local_id = "blok-nowy-1";
    drawn->is_closed = true;
    drawn->points = {{x - 0.5, y - 0.5},
                     {x + 0.5, y - 0.5},
                     {x + 0.5, y + 0.5},
                     {x - 0.5, y + 0.5},
                     {x - 0.5, y - 0.5}};
    drawn->gml_attributes = Value::map({{"rodzaj_bloku", Value("n")}});
    entities.push_back(drawn);
    // The building clusters (those of the building choice list) put the block with that building.
    const auto clusters =
        dpd::egib_building_clusters_by_key(dpd::without_source_closed_entities(entities));
    std::string cluster_of_block;
    for (const auto& [key, members] : clusters) {
        for (const auto& member : members) {
            if (member == drawn) {
                cluster_of_block = key;
            }
        }
    }
    // Settles the premise before the export: if the grouping went wrong, the test stops here and
    // not at a puzzling reference in the file.
    ASSERT_EQ(cluster_of_block, kFirstCurrent);

    dp::DiffExportOptions options;
    options.source_gml_path = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    const auto result = dp::eksportuj_gml_roznicowy(entities, "aktualizacja", {"EGIB"},
                                                    out.string(), "wynik", options);
    // Prints the reported errors on failure and stops before the output file is opened.
    ASSERT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
    // Only the block counts as new; the building that goes along with it does not raise the
    // number.
    EXPECT_EQ(result["nowe"].as_int(), 1);
    const auto doc = kal::xml::parse_file((out / "wynik-EGiB.gml").string(),
                                          kal::host::guarded_markup::safe_xml_parser());
    std::vector<std::string> block_refs;
    std::vector<std::string> building_ids;
    for (const auto& node : doc.root().iter_descendants()) {
        // Attribute names carry their namespace in braces. An element without a gml:id gives an
        // empty string, which matches neither search below.
        const std::string id = node.get("{http://www.opengis.net/gml/3.2}id").value_or("");
        if (node.local_name_view() == "EGB_Budynek" &&
            id.find(kFirstCurrent) != std::string::npos) {
            building_ids.push_back(id);
        }
        if (node.local_name_view() != "EGB_BlokBudynku" ||
            id.find("blok-nowy-1") == std::string::npos) {
            continue;
        }
        // Only direct children are looked at, so a reference of the same name deeper in the block
        // would not be counted.
        for (const auto& child : node.element_children()) {
            if (child.local_name_view() == "budynekZBlokiemBud") {
                block_refs.push_back(child.get("{http://www.w3.org/1999/xlink}href").value_or(""));
            }
        }
    }
    // The building goes along unchanged, under its register gml:id, which the
    // block names bare.
    ASSERT_EQ(building_ids, std::vector<std::string>{dpd::egib_entity_original_gml_id(*house)});
    // Comparing whole lists checks the number as well: exactly one reference, equal to the
    // building's gml:id and without a leading #.
    EXPECT_EQ(block_refs, building_ids);
}
