// The conversion on the shared register samples, checked against a reading
// of the files of its own.

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/height_caption_sharing/height_caption_sharing.hpp"
#include "host/older_schema_preview/older_schema_preview.hpp"
#include "host/register_palettes/register_palettes.hpp"
#include "host/zoning_plan_reader/zoning_plan_reader.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;

constexpr const char* kGmlId = "{http://www.opengis.net/gml/3.2}id";

std::string sample(const std::string& name) { return std::string(KAL_SAMPLES_DIR) + "/" + name; }

/// Per feature element of a class-name prefix: its gml:id and the text of
/// one child element (by local name), "" when it has none.
std::map<std::string, std::pair<std::string, std::string>>
features(const std::string& file, const std::string& prefix, const std::string& child) {
    // Keyed by id, so a repeated id would replace the earlier entry, and the size checks in the
    // tests count distinct ids.
    std::map<std::string, std::pair<std::string, std::string>> out;
    const auto document = kal::xml::parse_file(sample(file), {});
    for (const auto& element : document.root().iter_descendants()) {
        const std::string name = element.local_name();
        // A prefix lets one call gather several classes: "GES_Przewod" takes in both
        // GES_PrzewodWodociagowy and GES_PrzewodCieplowniczy. The full class name is stored so
        // that callers can still tell them apart.
        if (!name.starts_with(prefix)) {
            continue;
        }
        const auto id = element.get(kGmlId);
        // Without an id the element could not be paired with the gml_id of an imported object, so
        // it is left out.
        if (!id) {
            continue;
        }
        std::string value;
        for (const auto& inner : element.iter_descendants()) {
            // The search covers nested descendants too and stops at the first match in document
            // order. An element without such a child keeps the empty string.
            if (inner.local_name() == child) {
                value = kal::text::py_strip(inner.full_text());
                break;
            }
        }
        out[*id] = {name, value};
    }
    return out;
}

class Samples : public StylesTest {
protected:
    void SetUp() override {
        StylesTest::SetUp();
        kal::host::graphic_annotations::register_standin();
    }
    std::vector<GMLObjectPtr> read(const std::string& file) {
        // The mute object lives until the function returns, so it covers the whole import.
        const kal::console::ConsoleMute mute;
        kal::sketchboard::drawing_loader::RORIZUImporter reader;
        return reader.import_file(sample(file));
    }
    static ColorTable colours() {
        return {{"w", {0, 0, 255}}, {"k", {128, 51, 0}}, {"e", {255, 0, 0}}};
    }
};

TEST_F(Samples, ParcelVerticesNamedAfterTheirBoundaryPoints) {
    // Boundary points with an identifier, in drawing axes.
    std::set<std::pair<long long, long long>> named;
    const auto document = kal::xml::parse_file(sample("dane-EGiB.gml"), {});
    std::size_t points = 0;
    for (const auto& element : document.root().iter_descendants()) {
        if (element.local_name() != "EGB_PunktGraniczny") {
            continue;
        }
        // Counts points with and without an identifier; only those with one go into the set.
        ++points;
        std::string id;
        std::string pos;
        for (const auto& inner : element.iter_descendants()) {
            if (inner.local_name() == "idPunktu") {
                id = kal::text::py_strip(inner.full_text());
            } else if (inner.local_name() == "pos") {
                pos = inner.full_text();
            }
        }
        if (!id.empty()) {
            // The identifiers in the sample are all this one text, which ends in 0, the name
            // expected on the matching vertices below.
            EXPECT_EQ(id, "D.061304_5.0012.0");
            const auto parts = kal::text::py_split(pos);
            ASSERT_EQ(parts.size(), 2u);
            // The file gives the coordinates in the opposite order to the drawing, so the second
            // number becomes x. Rounding to whole hundredths gives integers that can be looked up
            // exactly: a pos of "5.25 7.5" is stored as {750, 525}.
            named.insert(
                {std::llround(std::stod(parts[1]) * 100), std::llround(std::stod(parts[0]) * 100)});
        }
    }
    ASSERT_EQ(points, 80u);
    ASSERT_EQ(named.size(), 2u);

    GmlFileImporter importer;
    const std::vector<GMLObjectPtr> objects = read("dane-EGiB.gml");
    EntityList entities;
    for (const GMLObjectPtr& obj : objects) {
        // Every object is converted before the two passes below, because both of them take the
        // complete lists of objects and entities.
        for (const EntityPtr& entity : importer._convert_object(*obj, colours(), {}, {}, {})) {
            entities.push_back(entity);
        }
    }
    importer._resolve_address_refs(objects, entities);
    importer._match_egde_vertices_to_egpg(objects, entities);
    std::size_t parcels = 0;
    std::size_t names = 0;
    for (const EntityPtr& entity : entities) {
        // Other entities must not carry the key at all, not even with an empty map.
        if (entity->gml_code != "EGDE") {
            EXPECT_FALSE(entity->gml_attributes.contains("_vertex_point_names"));
            continue;
        }
        ++parcels;
        // A parcel without the key is read as having an empty map, which is right as long as none
        // of its vertices lies on a named point.
        const kal::Value vertex_names =
            entity->gml_attributes.get_or("_vertex_point_names", kal::Value::map());
        for (std::size_t i = 0; i < entity->points.size(); ++i) {
            const auto& [x, y] = entity->points[i];
            const bool on_point = named.contains({std::llround(x * 100), std::llround(y * 100)});
            // Names are stored under the vertex index written as decimal text, so the third vertex
            // is looked up as "2".
            const kal::Value* name = vertex_names.find(std::to_string(i));
            // Checks both directions: a vertex on a named point must have a name, and a vertex
            // elsewhere must have none.
            EXPECT_EQ(name != nullptr, on_point) << i;
            if (name) {
                EXPECT_EQ(*name, kal::Value("0"));
                ++names;
            }
        }
    }
    // These two guard against an empty pass, since the loop above would also succeed with no
    // parcels or no named vertices.
    EXPECT_GT(parcels, 0u);
    EXPECT_GT(names, 0u);
}

TEST_F(Samples, FenceCodesFollowTheirKind) {
    const auto expected = features("dane-BDOT500.gml", "OT_Ogrodzenia", "rodzajOgrodzenia");
    ASSERT_EQ(expected.size(), 53u);
    GmlFileImporter importer;
    std::map<std::string, int> codes;
    for (const GMLObjectPtr& obj : read("dane-BDOT500.gml")) {
        // Objects of other classes are not in the map and are skipped.
        const auto it = expected.find(obj->gml_id);
        if (it == expected.end()) {
            continue;
        }
        const EntityList entities = importer._convert_object(*obj, {}, {}, {}, {});
        ASSERT_FALSE(entities.empty()) << obj->gml_id;
        // The kind is upper-cased and appended, so "b" gives OTOB. A fence without a kind would
        // yield the bare OTO and break the tally below.
        const std::string code = "OTO" + kal::text::upper(it->second.second);
        EXPECT_EQ(entities.front()->gml_code, code) << obj->gml_id;
        ++codes[code];
    }
    // The three counts add up to the 53 fences read from the XML, so a fence lost by the loader
    // shows up here.
    EXPECT_EQ(codes, (std::map<std::string, int>{{"OTOB", 14}, {"OTOF", 10}, {"OTOO", 29}}));
}

TEST_F(Samples, UtilityCodesAndTrueWidths) {
    const auto pipes = features("dane-GESUT.gml", "GES_Przewod", "srednica");
    const auto devices = features("dane-GESUT.gml", "GES_Urzadzeni", "rodzajUrzadzenia");
    ASSERT_EQ(pipes.size(), 85u);
    ASSERT_EQ(devices.size(), 67u);
    // Looked up with at(), which throws for an unlisted class, so a pipe class new to the sample
    // has to be added here.
    const std::map<std::string, std::string> pipe_codes = {
        {"GES_PrzewodWodociagowy", "SUWP"},
        {"GES_PrzewodKanalizacyjny", "SUKP"},
        {"GES_PrzewodElektroenergetyczny", "SUEP"},
        {"GES_PrzewodTelekomunikacyjny", "SUTP"},
        {"GES_PrzewodCieplowniczy", "SUCP"}};
    const std::map<std::string, std::string> device_prefixes = {
        {"GES_UrzadzeniaSiecWodociagowa", "SUW"},
        {"GES_UrzadzeniaSiecKanalizacyjna", "SUK"},
        {"GES_UrzadzeniaSiecElektroenergetyczna", "SUE"},
        {"GES_UrzadzeniaSiecTelekomunikacyjna", "SUT"}};
    const std::vector<GMLObjectPtr> objects = read("dane-GESUT.gml");
    // The objects are read once and converted at both scales, each time by a new importer, so only
    // the scale differs between the rounds.
    for (const int scale : {100, 500}) {
        GmlFileImporter importer(scale);
        std::size_t seen_pipes = 0;
        std::size_t seen_devices = 0;
        std::size_t wide = 0;
        for (const GMLObjectPtr& obj : objects) {
            const EntityList entities = importer._convert_object(*obj, colours(), {}, {}, {});
            if (const auto pipe = pipes.find(obj->gml_id); pipe != pipes.end()) {
                ++seen_pipes;
                ASSERT_FALSE(entities.empty());
                const std::string& code = pipe_codes.at(pipe->second.first);
                EXPECT_EQ(entities.front()->gml_code, code);
                const std::string& diameter = pipe->second.second;
                // The diameter counts together with the code: 150 is expected to give a true width
                // on SUWP but not on SUKP, and neither does at 1:500.
                const bool true_width = scale == 100 && ((code == "SUWP" && diameter == "150") ||
                                                         (code == "SUKP" && diameter == "160"));
                EXPECT_EQ(entities.front()->is_gesut_dimension_axis, true_width)
                    << obj->gml_id << " " << diameter;
                if (true_width) {
                    ++wide;
                    // The axis comes first and is followed by its edges, which is why at least
                    // three entities are needed before indexing.
                    ASSERT_GE(entities.size(), 3u);
                    const auto& axis = entities[0]->points;
                    const auto& edge = entities[1]->points;
                    // Distance between the first vertices of axis and edge, which is half the pipe
                    // width: a diameter of 150 mm gives 0.15 / 2 = 0.075 in drawing units.
                    const double offset =
                        std::hypot(edge[0].first - axis[0].first, edge[0].second - axis[0].second);
                    EXPECT_NEAR(offset, diameter == "150" ? 0.075 : 0.08, 1e-9);
                    EXPECT_TRUE(entities[1]->is_gesut_dimension_edge);
                }
            } else if (const auto device = devices.find(obj->gml_id); device != devices.end()) {
                ++seen_devices;
                ASSERT_FALSE(entities.empty());
                const std::string kind = device->second.second;
                // A device without a kind falls back to U, so a GES_UrzadzeniaSiecWodociagowa with
                // an empty kind is expected as SUWU.
                EXPECT_EQ(entities.front()->gml_code,
                          device_prefixes.at(device->second.first) +
                              (kind.empty() ? "U" : kal::text::upper(kind)))
                    << obj->gml_id;
            }
        }
        EXPECT_EQ(seen_pipes, pipes.size());
        EXPECT_EQ(seen_devices, devices.size());
        EXPECT_EQ(wide, scale == 100 ? 6u : 0u);
    }
}

TEST_F(Samples, TheImportDrawsWithTheRegisterConversion) {
    kal::host::register_palettes::register_standin();
    kal::host::height_caption_sharing::register_standin();
    kal::host::older_schema_preview::register_standin();
    kal::host::zoning_plan_reader::register_standin();
    GmlFileImporter importer(100);
    EntityList entities;
    {
        // The inner block ends the console capture before the checks start.
        kal::console::ConsoleCapture quiet;
        entities = importer.import_gml(sample("dane-GESUT.gml"));
    }
    std::size_t edges = 0;
    std::size_t inserts = 0;
    for (const EntityPtr& entity : entities) {
        edges += entity->is_gesut_dimension_edge ? 1 : 0;
        inserts += entity->entity_type == "INSERT" ? 1 : 0;
        // The link to the decorated entity is weak, so it has to be checked that its owner is
        // still alive after the import has returned.
        if (entity->is_gesut_dimension_edge) {
            EXPECT_TRUE(entity->is_decoration);
            EXPECT_FALSE(entity->decoration_of.expired());
        }
    }
    // The five current pipes wide enough at 1:100, two edges each.
    EXPECT_EQ(edges, 10u);
    EXPECT_GT(inserts, 0u);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
