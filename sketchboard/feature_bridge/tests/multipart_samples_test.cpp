// The drawing import of EGiB objects made of several surfaces, on the EGiB
// sample and on a copy of it in which one building and one parcel get a
// second surface; the surfaces of every object are counted by a reading of
// the file of its own.

#include <cstddef>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"

namespace fb = kal::sketchboard::feature_bridge;
using fb::testing::ImportTest;

namespace {

constexpr const char* kGmlId = "{http://www.opengis.net/gml/3.2}id";
constexpr const char* kMember = "gml_multisurface_member";
constexpr const char* kBuilding =
    "PL.PZGiK.1004.EGiB_64635332-5344-0314-5852-171506056203_2022-05-10T11-50-34";
constexpr const char* kParcel =
    "PL.PZGiK.1004.EGiB_04022323-1610-8636-2530-321713075445_2024-11-14T11-31-36";

std::string sample_path() { return std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml"; }

std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

/// The surfaces of every EGiB feature by its gml:id: each Polygon and each
/// PolygonPatch below the feature is one.
std::map<std::string, std::size_t> surface_counts(const std::string& path) {
    std::map<std::string, std::size_t> counts;
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            if (!feature.local_name().starts_with("EGB_")) {
                continue;
            }
            std::size_t surfaces = 0;
            feature.walk([&](const kal::xml::Element& e) {
                surfaces +=
                    e.local_name_view() == "Polygon" || e.local_name_view() == "PolygonPatch" ? 1
                                                                                              : 0;
                return true;
            });
            counts[feature.get(kGmlId).value_or("")] = surfaces;
        }
    }
    return counts;
}

std::string polygon(const std::string& id, const std::string& pairs) {
    return "<gml:Polygon gml:id=\"" + id +
           "\" srsName=\"urn:ogc:def:crs:EPSG::2179\" "
           "srsDimension=\"2\"><gml:exterior><gml:LinearRing>"
           "<gml:posList srsDimension=\"2\">" +
           pairs + "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>";
}

/// The sample with a second surface in the building's multi-surface and the
/// parcel's polygon turned into a multi-surface of it and a second one.
std::string two_part_copy() {
    std::string text = read_text(sample_path());
    const std::size_t building = text.find("gml:id=\"ID-120\"");
    const std::string member_end = "</gml:surfaceMember>";
    const std::size_t after = text.find(member_end, building) + member_end.size();
    text.insert(after, "<gml:surfaceMember>" +
                           polygon("ID-120-B", "5724150 8430770 5724150 8430775 5724145 8430775 "
                                               "5724145 8430770 5724150 8430770") +
                           member_end);
    const std::size_t parcel = text.find(std::string("gml:id=\"") + kParcel + "\"");
    const std::size_t start = text.find("<gml:Polygon", parcel);
    const std::string polygon_end = "</gml:Polygon>";
    const std::size_t end = text.find(polygon_end, start) + polygon_end.size();
    const std::string own = text.substr(start, end - start);
    text.replace(start, end - start,
                 "<gml:MultiSurface gml:id=\"ID-2-M\" srsName=\"urn:ogc:def:crs:EPSG::2179\" "
                 "srsDimension=\"2\">"
                 "<gml:surfaceMember>" +
                     own + member_end + "<gml:surfaceMember>" +
                     polygon("ID-2-B",
                             "5724170 8430740 5724170 8430745 5724165 8430745 5724165 8430740 "
                             "5724170 8430740") +
                     member_end + "</gml:MultiSurface>");
    return text;
}

fb::EntityList import_file(const std::string& path) {
    fb::GmlFileImporter importer;
    kal::console::ConsoleCapture quiet;
    fb::EntityList entities = importer.import_gml(path);
    EXPECT_TRUE(importer.last_import_errors.empty()) << path;
    return entities;
}

/// The entity form of one entity (its link to the main entity left out).
std::string entity_text(const fb::EntityPtr& entity) {
    return kal::json::dumps(kal::sketchboard::delta_publisher::entities_to_json({entity}));
}

std::string formal_id(const fb::DxfEntity& entity) {
    const kal::Value* id = entity.gml_attributes.find("_formal_gml_id");
    return id != nullptr && id->is_str() ? id->as_str() : std::string();
}

} // namespace

TEST_F(ImportTest, EgibSampleGetsAMemberPerFurtherSurface) {
    const std::map<std::string, std::size_t> counts = surface_counts(sample_path());
    ASSERT_EQ(counts.at(kBuilding), 1u);
    std::size_t further = 0;
    std::size_t objects = 0;
    for (const auto& [id, surfaces] : counts) {
        objects += surfaces > 0 ? 1 : 0;
        further += surfaces > 1 ? surfaces - 1 : 0;
    }
    ASSERT_EQ(objects, 119u);
    std::size_t members = 0;
    for (const fb::EntityPtr& entity : import_file(sample_path())) {
        members += entity->technical_role == kMember ? 1 : 0;
    }
    // The sample's own reading finds no object of several surfaces.
    EXPECT_EQ(further, 0u);
    EXPECT_EQ(members, further);
}

TEST_F(ImportTest, EgibBuildingAndParcelOfTwoSurfacesShowBoth) {
    const std::string path = fb::testing::write_temp_file("egib_two_part.gml", two_part_copy());
    const std::map<std::string, std::size_t> counts = surface_counts(path);
    std::set<std::string> multi;
    for (const auto& [id, surfaces] : counts) {
        if (surfaces > 1) {
            EXPECT_EQ(surfaces, 2u) << id;
            multi.insert(id);
        }
    }
    ASSERT_EQ(multi, (std::set<std::string>{kBuilding, kParcel}));

    const fb::EntityList before = import_file(sample_path());
    const fb::EntityList after = import_file(path);
    ASSERT_EQ(after.size(), before.size() + 2);
    // The entities of the copy are those of the sample, each object's main
    // entity its own first surface, with a member after each of the two.
    const std::map<std::string, fb::PointXY> second_corner = {{kBuilding, {8430770, 5724150}},
                                                              {kParcel, {8430740, 5724170}}};
    std::size_t i = 0;
    std::set<std::string> seen;
    fb::EntityPtr main_entity;
    for (const fb::EntityPtr& entity : after) {
        if (entity->technical_role == kMember) {
            ASSERT_TRUE(main_entity);
            const std::string id = formal_id(*main_entity);
            SCOPED_TRACE(id);
            EXPECT_TRUE(multi.count(id));
            EXPECT_TRUE(seen.insert(id).second);
            EXPECT_TRUE(entity->is_decoration);
            EXPECT_EQ(entity->decoration_of.lock(), main_entity);
            EXPECT_EQ(entity->entity_type, "LWPOLYLINE");
            EXPECT_TRUE(entity->is_closed);
            EXPECT_EQ(entity->gml_code, main_entity->gml_code);
            EXPECT_EQ(entity->layer, main_entity->layer);
            EXPECT_EQ(entity->gml_status, "from_gml");
            ASSERT_EQ(entity->points.size(), 5u);
            EXPECT_EQ(entity->points[0], second_corner.at(id));
            EXPECT_FALSE(entity->gml_attributes.contains("_gml_surface_parts"));
            continue;
        }
        ASSERT_LT(i, before.size());
        const fb::EntityPtr& old = before[i++];
        if (!entity->is_decoration) {
            main_entity = entity;
        }
        const std::string id = formal_id(*entity);
        if (multi.count(id) && !entity->is_decoration) {
            // The object's own entity: its geometry as before, the map of the
            // whole object (both surfaces).
            EXPECT_EQ(entity->points, old->points) << id;
            EXPECT_EQ(entity->gml_local_id, old->gml_local_id) << id;
            EXPECT_EQ(entity->gml_attributes["_gml_surface_parts"].size(), 2u) << id;
            continue;
        }
        EXPECT_EQ(entity_text(entity), entity_text(old)) << i - 1;
    }
    EXPECT_EQ(i, before.size());
    EXPECT_EQ(seen, multi);
}
