// The parcel lists on the entities of the EGiB register sample, checked
// against a reading of the sample text itself.

#include <cmath>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "common/text/re.hpp"
#include "common/value/numbers.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Compares the parcel lists with facts read straight from the sample text by regular expressions,
// so the expected values do not pass through the importer. The two readings meet on the key of
// local id, a bar and version id. The fixture imports the sample anew for each test, which lets
// the second test move a vertex in place without affecting the first.
const std::string kSample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

/// What the sample text says of a parcel version: its registered area and
/// whether the register closed it.
struct SampleParcel {
    std::string local_id;
    std::string version_id;
    // In hectares; the area test divides square metres by 10000 before comparing.
    double pole = 0.0;
    bool closed = false;
};

/// The parcels of the sample by export key (lokalnyId|wersjaId), read from the text.
std::map<std::string, SampleParcel> sample_parcels() {
    // An unreadable file yields an empty text and so an empty map, on which the tests' own checks
    // of size and key then fail.
    std::ifstream file(kSample, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    const kal::re::Regex local(R"(<egb:lokalnyId>([^<]+)</egb:lokalnyId>)");
    const kal::re::Regex version(R"(<egb:wersjaId>([^<]+)</egb:wersjaId>)");
    const kal::re::Regex pole(R"(<egb:poleEwidencyjne[^>]*>([^<]+)</egb:poleEwidencyjne>)");
    std::map<std::string, SampleParcel> parcels;
    std::size_t at = 0;
    // The opening tag is sought without its closing bracket, so attributes inside it do not
    // matter.
    while ((at = all.find("<egb:EGB_DzialkaEwidencyjna", at)) != std::string::npos) {
        const std::size_t end = all.find("</egb:EGB_DzialkaEwidencyjna>", at);
        const std::string block = all.substr(at, end - at);
        at = end;
        // Each search takes the first hit in the block, so the parcel's own identifier must stand
        // before another one in it.
        const auto l = local.search(block);
        const auto v = version.search(block);
        const auto p = pole.search(block);
        EXPECT_TRUE(l && v && p);
        SampleParcel parcel;
        parcel.local_id = *l->group(1);
        parcel.version_id = *v->group(1);
        parcel.pole = kal::py::py_float(*p->group(1));
        // The name must be followed directly by the bracket. A single self-closed tag, with or
        // without attributes, therefore does not count as closed.
        parcel.closed = block.find("koniecObiekt>") != std::string::npos;
        EXPECT_TRUE(parcels.emplace(*l->group(1) + "|" + *v->group(1), parcel).second)
            << "a key twice";
    }
    return parcels;
}

// Gives the same area for either direction of the ring, with or without a repeated closing vertex.
// It needs at least one point. A 10 by 10 square sums to 200 and returns 100.
double shoelace_m2(PointList points) {
    if (points.size() > 1 && points.front() == points.back()) {
        points.pop_back();
    }
    // Relative to the first vertex: products of grid coordinates lose centimetres.
    const auto origin = points.front();
    double sum = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const auto& a = points[i];
        const auto& b = points[(i + 1) % points.size()];
        sum += (a.first - origin.first) * (b.second - origin.second) -
               (b.first - origin.first) * (a.second - origin.second);
    }
    return std::fabs(sum) / 2.0;
}

class parcel_samples : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        entities = dp::entities_from_register_objects(importer.import_file(kSample));
        // GoogleTest does not run a test body after a fatal failure in SetUp, so the tests can
        // take the entities as imported without errors.
        ASSERT_TRUE(importer.errors.empty());
    }
    EntityList entities;
};

} // namespace

TEST_F(parcel_samples, nothing_changed_nothing_skipped_and_one_unchanged_row_per_current_parcel) {
    const auto parcels = sample_parcels();
    // The current version of a parcel is its latest one, unless the register closed it.
    std::map<std::string, const SampleParcel*> latest;
    for (const auto& [key, parcel] : parcels) {
        auto& slot = latest[parcel.local_id];
        // Version ids are compared as text, which gives their order only while they share one
        // fixed-width form. The slot is null the first time a local id is seen.
        if (slot == nullptr || slot->version_id < parcel.version_id) {
            slot = &parcel;
        }
    }
    std::set<std::string> current;
    for (const auto& [local_id, parcel] : latest) {
        // Closed parcels are dropped only after the latest version is picked. Done earlier, an
        // older version of a closed parcel would pass for the current one.
        if (!parcel->closed) {
            current.insert(local_id + "|" + parcel->version_id);
        }
    }
    // Without this floor, an empty sample and an empty list would agree and the test would pass.
    ASSERT_GT(current.size(), 10u);
    EXPECT_TRUE(dp::znajdz_pomijane_dzialki_egib(entities).empty());
    const auto rows = dp::znajdz_dzialki_egib_do_wyboru(entities);
    std::set<std::string> keys;
    for (const auto& row : rows) {
        keys.insert(row["key"].as_str());
        EXPECT_EQ(row["status"].as_str(), "bez zmian - dodatkowa po zaznaczeniu")
            << row["key"].as_str();
        EXPECT_EQ(row["sort"], Value(2));
    }
    // The set hides repeated keys, so the row count is compared as well.
    EXPECT_EQ(rows.size(), current.size());
    EXPECT_EQ(keys, current);
}

TEST_F(parcel_samples,
       a_vertex_moved_one_metre_outwards_makes_the_parcel_modified_with_its_area_difference) {
    const auto parcels = sample_parcels();
    EntityPtr chosen;
    // Parcels with holes are passed over because shoelace_m2 measures one outline and subtracts
    // nothing.
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGDE" && ent->gml_status == "from_gml" &&
            !ent->gml_attributes.contains("interior_rings") && ent->points.size() >= 4) {
            chosen = ent;
            break;
        }
    }
    ASSERT_TRUE(chosen);
    // The vertex farthest from the mean of the vertices, moved away from it by 1 m.
    PointList ring = chosen->points;
    if (ring.front() == ring.back()) {
        ring.pop_back();
    }
    double cx = 0.0;
    double cy = 0.0;
    for (const auto& [x, y] : ring) {
        cx += x / static_cast<double>(ring.size());
        cy += y / static_cast<double>(ring.size());
    }
    std::size_t far = 0;
    for (std::size_t i = 0; i < ring.size(); ++i) {
        if (std::hypot(ring[i].first - cx, ring[i].second - cy) >
            std::hypot(ring[far].first - cx, ring[far].second - cy)) {
            far = i;
        }
    }
    // The vertices all lie within this distance of the mean, so a vertex pushed 1 m further out
    // ends up outside the old outline.
    const double length = std::hypot(ring[far].first - cx, ring[far].second - cy);
    const double dx = (ring[far].first - cx) / length;
    const double dy = (ring[far].second - cy) / length;
    // The outline may repeat its first vertex at the end. Moving each equal point keeps such a
    // ring closed, and ring is a separate copy, so the comparison value stays put during the loop.
    for (auto& point : chosen->points) {
        if (point == ring[far]) {
            point = {point.first + dx, point.second + dy};
        }
    }
    // Moving the vertex does not touch the status, so it is set by hand.
    chosen->gml_status = "modified";
    const std::string key = chosen->gml_local_id + "|" + chosen->gml_version_id;
    ASSERT_EQ(parcels.count(key), 1u);

    const auto choices = dp::znajdz_dzialki_egib_do_wyboru(entities);
    const auto row = std::find_if(choices.begin(), choices.end(),
                                  [&](const Value& r) { return r["key"].as_str() == key; });
    ASSERT_NE(row, choices.end());
    EXPECT_EQ((*row)["status"].as_str(), "zmodyfikowana - wejdzie do eksportu");
    EXPECT_EQ((*row)["sort"], Value(0));
    EXPECT_TRUE(dp::znajdz_pomijane_dzialki_egib(entities).empty());

    // Square metres become hectares, the registered area is taken off, and the rest is turned back
    // into square metres. An outline of 1050 m2 registered as 0.1000 ha gives 50, positive when
    // the drawing is larger.
    const double expected =
        (shoelace_m2(chosen->points) / 10000.0 - parcels.at(key).pole) * 10000.0;
    const auto areas = dp::znajdz_dzialki_egib_do_przeliczenia_pola(entities);
    const auto area = std::find_if(areas.begin(), areas.end(),
                                   [&](const Value& r) { return r["key"].as_str() == key; });
    ASSERT_NE(area, areas.end());
    // The two areas are computed separately, so a tiny margin is left for floating-point rounding.
    EXPECT_NEAR((*area)["roznica_m2"].as_float(), expected, 1e-6);
    EXPECT_EQ((*area)["sort"], Value(0));
    EXPECT_EQ((*area)["default_checked"], Value(true));
}
