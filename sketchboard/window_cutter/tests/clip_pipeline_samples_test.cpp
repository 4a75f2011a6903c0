// The clip-to-extent pipeline end to end on the EGiB register sample: the
// entities the drawing import makes, cut across the sheet.  The land-use
// labels are checked against an own reading of the sample file (parcels
// with their land-use rows, land-use and soil-class contours), and the fate
// of the register's contour labels against runs in the other modes.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/map_ratio/map_ratio.hpp"
#include "host/trimmed_caption_review/trimmed_caption_review.hpp"
#include "sketchboard/feature_bridge/tests/import_fixture.hpp"
#include "sketchboard/window_cutter/clip_pipeline.hpp"
#include "sketchboard/window_cutter/clipping.hpp"
#include "sketchboard/window_cutter/detail/internal.hpp"
#include "sketchboard/window_cutter/tests/fixture.hpp"

namespace kal::sketchboard::window_cutter {
namespace {

namespace fb = kal::sketchboard::feature_bridge;
using kal::Value;
using kal::geom::Geometry;
using EntityList = std::vector<EntityPtr>;

// --- an own reading of the register file ---------------------------------------------------

struct Row {
    std::string ofu;
    std::string ozu;
    std::string ozk;
    friend auto operator<=>(const Row&, const Row&) = default;
};

struct Feature {
    std::string local_id;
    Geometry polygon;
    Row values;            // of a contour
    std::vector<Row> rows; // of a parcel
};

struct Register {
    std::vector<Feature> parcels;
    std::vector<Feature> land_uses;
    std::vector<Feature> soil_classes;
};

/// The first descendant of that local name, or nothing.
std::optional<kal::xml::Element> first_named(const kal::xml::Element& element,
                                             std::string_view name) {
    for (const auto& e : element.iter_descendants()) {
        if (e.local_name_view() == name) {
            return e;
        }
    }
    return std::nullopt;
}

std::string text_of(const kal::xml::Element& element, std::string_view name) {
    const auto found = first_named(element, name);
    return found ? kal::text::py_strip(found->text_or_empty()) : std::string();
}

/// The exterior of the feature's polygon (the file's axis order is northing, easting).
Geometry polygon_of(const kal::xml::Element& feature) {
    const auto exterior = first_named(feature, "exterior");
    std::istringstream text(exterior ? text_of(*exterior, "posList") : std::string());
    std::vector<kal::geom::Coord> ring;
    double northing = 0.0;
    double easting = 0.0;
    while (text >> northing >> easting) {
        ring.push_back({easting, northing});
    }
    return kal::geom::polygon(ring);
}

Register read_register(const std::string& path) {
    const auto document = kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    Register result;
    for (const auto& member : document.root().element_children()) {
        for (const auto& feature : member.element_children()) {
            const std::string name = feature.local_name();
            if (name != "EGB_DzialkaEwidencyjna" && name != "EGB_KonturUzytkuGruntowego" &&
                name != "EGB_KonturKlasyfikacyjny") {
                continue;
            }
            Feature read{text_of(feature, "lokalnyId"), polygon_of(feature), {}, {}};
            if (name == "EGB_DzialkaEwidencyjna") {
                for (const auto& e : feature.iter_descendants()) {
                    if (e.local_name_view() == "EGB_Klasouzytek") {
                        read.rows.push_back(
                            {text_of(e, "OFU"), text_of(e, "OZU"), text_of(e, "OZK")});
                    }
                }
                result.parcels.push_back(std::move(read));
            } else {
                read.values = {text_of(feature, "OFU"), text_of(feature, "OZU"),
                               text_of(feature, "OZK")};
                (name == "EGB_KonturUzytkuGruntowego" ? result.land_uses : result.soil_classes)
                    .push_back(std::move(read));
            }
        }
    }
    return result;
}

/// The label text of a land-use and soil-class combination.
std::string label_text(const Row& row) {
    if (!row.ozu.empty() && !row.ozk.empty()) {
        return row.ofu.empty() ? row.ozu + row.ozk : row.ofu + "-" + row.ozu + row.ozk;
    }
    if (row.ozk.empty()) {
        return row.ofu;
    }
    return row.ofu.empty() ? row.ozk : row.ofu + "-" + row.ozk;
}

/// One parcel-contour pair of the file with a part on the sheet: the key's
/// six fields and the part.
using PairKey =
    std::tuple<std::string, std::string, std::string, std::string, std::string, std::string>;

/// With `use_rows` false the parcels' own land-use rows are left aside, as
/// for a drawing whose parcels carry none: the contours then give the values.
std::map<PairKey, Geometry> pairs_on_sheet(const Register& reg, const Geometry& extent,
                                           bool use_rows) {
    std::map<PairKey, Geometry> result;
    const auto add = [&](const Feature& parcel, const Feature& land_use, const Feature* soil,
                         const Row& row) {
        Geometry part = parcel.polygon.intersection(land_use.polygon);
        if (soil != nullptr) {
            part = part.intersection(soil->polygon);
        }
        part = part.intersection(extent);
        if (part.area() > 1e-6) {
            result.emplace(PairKey{parcel.local_id, land_use.local_id, soil ? soil->local_id : "",
                                   row.ofu, row.ozu, row.ozk},
                           std::move(part));
        }
    };
    for (const auto& parcel : reg.parcels) {
        for (const auto& land_use : reg.land_uses) {
            for (const auto& soil : reg.soil_classes) {
                const Row derived{land_use.values.ofu, soil.values.ozu, soil.values.ozk};
                for (const Row& row :
                     !use_rows || parcel.rows.empty() ? std::vector<Row>{derived} : parcel.rows) {
                    const bool soil_values = !row.ozu.empty() || !row.ozk.empty();
                    if ((row.ofu.empty() || row.ofu == land_use.values.ofu) && soil_values &&
                        (row.ozu.empty() || row.ozu == soil.values.ozu) &&
                        (row.ozk.empty() || row.ozk == soil.values.ozk)) {
                        add(parcel, land_use, &soil, row);
                    }
                }
            }
            for (const Row& row : !use_rows || parcel.rows.empty()
                                      ? std::vector<Row>{{land_use.values.ofu, "", ""}}
                                      : parcel.rows) {
                if ((row.ofu.empty() || row.ofu == land_use.values.ofu) && row.ozu.empty() &&
                    row.ozk.empty()) {
                    add(parcel, land_use, nullptr, row);
                }
            }
        }
    }
    return result;
}

// --- the runs --------------------------------------------------------------------------------

class clip_pipeline_samples : public fb::testing::ImportTest {
protected:
    void SetUp() override {
        ImportTest::SetUp();
        testing::register_module_standins();
        kal::host::map_ratio::register_standin();
        kal::host::trimmed_caption_review::register_standin();
    }
    void TearDown() override {
        unload_for_tests();
        ImportTest::TearDown();
    }

    static std::string sample(const char* name) {
        return std::string(KAL_SAMPLES_DIR) + "/" + name;
    }

    static fb::EntityList import(const std::string& path) {
        fb::GmlFileImporter importer;
        const kal::console::ConsoleCapture quiet;
        return importer.import_gml(path);
    }

    /// The sheet across the sample that the label road tests cut to.
    static Geometry sheet() { return kal::geom::box(8430800, 5723950, 8431100, 5724120); }

    static ClipResult run(const EntityList& entities, const char* mode) {
        ClipPipelineOptions options;
        options.extent_polygon = sheet();
        options.klasouzytki_mode = mode;
        return clip_to_extent(entities, options);
    }
};

bool is_generated_landuse_label(const Entity& e) {
    return e.entity_type == "TEXT" && e.layer == "EGIB_KLASOUZYTKI" && e.gml_code == "EGKL" &&
           e.gml_attributes.is_map() && e.gml_attributes.contains("_clip_generated");
}

bool is_suggestion(const Entity& e) {
    return e.gml_attributes.is_map() &&
           kal::py::is_true_bool(e.gml_attributes.get_or("_clip_suggestion"));
}

std::string attribute(const Entity& e, const char* key) {
    return e.gml_attributes.is_map() ? kal::py::trimmed_text(e.gml_attributes.get_or(key))
                                     : std::string();
}

/// The register's own contour labels of a result (suggestions left out),
/// as (code, text, parent) with their number.
std::map<std::tuple<std::string, std::string, std::string>, int>
register_contour_labels(const EntityList& entities) {
    std::map<std::tuple<std::string, std::string, std::string>, int> labels;
    for (const auto& e : entities) {
        if (is_egib_contour_label(*e) && !is_suggestion(*e)) {
            ++labels[{e->gml_code, e->text_content, attribute(*e, "label_parent_local_id")}];
        }
    }
    return labels;
}

PairKey key_of(const Entity& label) {
    const Value key = label.gml_attributes.get_or("_clip_klasouzytek_key");
    const auto field = [&](const char* name) { return kal::py::trimmed_text(key.get_or(name)); };
    return {field("parcel_local_id"),
            field("egug_local_id"),
            field("egkk_local_id"),
            field("ofu"),
            field("ozu"),
            field("ozk")};
}

/// The parcels of the drawing without their land-use rows (changed in place).
void drop_parcel_rows(const EntityList& entities) {
    for (const auto& e : entities) {
        if (e->gml_code == "EGDE" && e->gml_attributes.is_map()) {
            e->gml_attributes.erase("klasouzytki");
            e->gml_attributes.erase("Klasouzytki");
        }
    }
}

TEST_F(clip_pipeline_samples, egib_sheet_as_imported) {
    // Every parcel of the file holds the one row R / R / VI, and no
    // soil-class contour has the class VI: no parcel-contour pair matches,
    // so no land-use label is made and every contour label stays.
    const std::string path = sample("dane-EGiB.gml");
    const Register reg = read_register(path);
    ASSERT_EQ(reg.parcels.size(), 47U);
    ASSERT_EQ(reg.land_uses.size(), 14U);
    ASSERT_EQ(reg.soil_classes.size(), 7U);
    for (const auto& parcel : reg.parcels) {
        ASSERT_EQ(parcel.rows, (std::vector<Row>{{"R", "R", "VI"}}));
    }
    EXPECT_TRUE(pairs_on_sheet(reg, sheet(), true).empty());
    const auto entities = import(path);
    const ClipResult result = run(entities, "replace");
    EXPECT_EQ(result.stats.klasouzytki, 0);
    EXPECT_EQ(result.stats.klasouzytki_groups, 0);
    EXPECT_EQ(result.stats.usuniete_opisy_konturow_egib, 0);
    EXPECT_EQ(register_contour_labels(result.entities),
              register_contour_labels(run(entities, "off").entities));
}

TEST_F(clip_pipeline_samples, egib_sheet_in_replace_mode) {
    // The parcels without their rows: the land-use and soil-class contours
    // give the values.
    const std::string path = sample("dane-EGiB.gml");
    const Register reg = read_register(path);
    const auto pairs = pairs_on_sheet(reg, sheet(), false);
    ASSERT_FALSE(pairs.empty());

    const auto entities = import(path);
    drop_parcel_rows(entities);
    const ClipResult result = run(entities, "replace");
    const ClipStats& stats = result.stats;

    // The result in its order: kept, suggestions, leaders, land-use labels, the frame.
    const auto n = [](long long count) { return static_cast<std::size_t>(count); };
    ASSERT_EQ(result.entities.size(),
              n(stats.zachowane + stats.sugestie_etykiet + stats.odnosniki + stats.klasouzytki) +
                  1);
    EXPECT_EQ(result.entities.back(), result.extent_entity);
    std::size_t at = 0;
    for (; at < n(stats.zachowane); ++at) {
        EXPECT_FALSE(is_suggestion(*result.entities[at]) ||
                     is_generated_landuse_label(*result.entities[at]))
            << at;
    }
    for (; at < n(stats.zachowane + stats.sugestie_etykiet); ++at) {
        EXPECT_TRUE(is_suggestion(*result.entities[at])) << at;
    }
    for (; at < n(stats.zachowane + stats.sugestie_etykiet + stats.odnosniki); ++at) {
        EXPECT_EQ(result.entities[at]->entity_type, "LWPOLYLINE") << at;
        EXPECT_TRUE(result.entities[at]->layer.ends_with("_OPIS")) << at;
    }
    EntityList generated(result.entities.begin() + static_cast<std::ptrdiff_t>(at),
                         result.entities.end() - 1);
    ASSERT_EQ(generated.size(), n(stats.klasouzytki));
    ASSERT_FALSE(generated.empty()) << "no land-use label on the sheet";
    EXPECT_GT(stats.klasouzytki_groups, 0);
    for (const auto& e : result.entities) {
        EXPECT_EQ(std::find(entities.begin(), entities.end(), e), entities.end());
    }

    // Every land-use label: a combination the file gives a parcel-contour
    // pair on the sheet, its text, inside the pair's visible part, the five keys.
    const std::vector<std::string> five{"_clip_generated", "_clip_generator_version",
                                        "_clip_klasouzytek_key", "_clip_source_parcel_local_ids",
                                        "_clip_text_scale"};
    for (const auto& label : generated) {
        ASSERT_TRUE(is_generated_landuse_label(*label));
        const PairKey key = key_of(*label);
        const auto pair = pairs.find(key);
        ASSERT_NE(pair, pairs.end()) << label->text_content << " of parcel " << std::get<0>(key);
        const auto& [parcel, land_use, soil, ofu, ozu, ozk] = key;
        EXPECT_EQ(label->text_content, label_text({ofu, ozu, ozk}));
        const Geometry footprint =
            label_footprint(label->points[0].first, label->points[0].second, label->text_content,
                            label->text_height, {label->text_rotation});
        EXPECT_TRUE(pair->second.buffer(1e-6).covers(footprint))
            << label->text_content << " of parcel " << parcel;
        std::vector<std::string> keys;
        for (const auto& [name, value] : label->gml_attributes.as_map()) {
            keys.push_back(name);
        }
        ASSERT_GE(keys.size(), 5U);
        EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5), five);
        EXPECT_EQ(label->gml_attributes["_clip_generated"], Value(true));
        EXPECT_TRUE(label->gml_attributes["_clip_generated"].is_bool());
        EXPECT_EQ(label->gml_attributes["_clip_generator_version"], Value("clip-kl-v2"));
        const Value& parcels = label->gml_attributes["_clip_source_parcel_local_ids"];
        EXPECT_NE(std::find(parcels.begin(), parcels.end(), Value(parcel)), parcels.end());
    }

    // The register's contour labels: those the land-use labels replaced are
    // gone (each of a contour that got a land-use label); "off" and
    // "preserve_fill" keep them all.
    const auto off = register_contour_labels(run(entities, "off").entities);
    const auto kept_by_preserve = register_contour_labels(run(entities, "preserve_fill").entities);
    const auto kept_by_replace = register_contour_labels(result.entities);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ(kept_by_preserve, off);
    std::set<std::string> served_contours;
    for (const auto& label : generated) {
        served_contours.insert(std::get<1>(key_of(*label)));
        served_contours.insert(std::get<2>(key_of(*label)));
    }
    long long gone = 0;
    for (const auto& [label, count] : off) {
        const auto still = kept_by_replace.find(label);
        const int left = still == kept_by_replace.end() ? 0 : still->second;
        EXPECT_LE(left, count);
        if (left < count) {
            gone += count - left;
            EXPECT_TRUE(served_contours.contains(std::get<2>(label)))
                << std::get<0>(label) << " " << std::get<1>(label)
                << " gone, its contour got no land-use label";
        }
    }
    EXPECT_GT(gone, 0);
    EXPECT_EQ(gone, stats.usuniete_opisy_konturow_egib);
}

TEST_F(clip_pipeline_samples, clipping_the_result_again_reuses_the_land_use_labels) {
    const auto entities = import(sample("dane-EGiB.gml"));
    drop_parcel_rows(entities);
    const ClipResult first = run(entities, "replace");
    std::map<PairKey, std::vector<XY>> placed;
    for (const auto& e : first.entities) {
        if (is_generated_landuse_label(*e)) {
            placed[key_of(*e)].push_back(e->points[0]);
        }
    }
    ASSERT_FALSE(placed.empty());
    const ClipResult second = run(first.entities, "replace");
    // The first run's frame is passed over as a technical extent.
    EXPECT_EQ(second.stats.techniczne_zakresy_pominiete,
              first.stats.techniczne_zakresy_pominiete + 1);
    EXPECT_EQ(second.stats.klasouzytki_reused_existing, first.stats.klasouzytki);
    std::map<PairKey, std::vector<XY>> again;
    for (const auto& e : second.entities) {
        if (is_generated_landuse_label(*e)) {
            again[key_of(*e)].push_back(e->points[0]);
        }
    }
    // Each group of the first run keeps its one label (the decluttering of
    // the second run may have moved it); a new label may only go to a group
    // the first run could not serve.
    for (const auto& [key, points] : placed) {
        const auto found = again.find(key);
        ASSERT_NE(found, again.end()) << std::get<0>(key) << " " << std::get<3>(key);
        EXPECT_EQ(found->second.size(), points.size());
    }
    for (const auto& e : second.entities) {
        if (is_generated_landuse_label(*e) && !placed.contains(key_of(*e))) {
            EXPECT_GT(first.stats.klasouzytki_unplaced, 0);
        }
    }
    EXPECT_EQ(second.stats.klasouzytki, static_cast<long long>(again.size() - placed.size()));
}

} // namespace
} // namespace kal::sketchboard::window_cutter
