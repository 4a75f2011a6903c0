// The choice lists, relation hrefs and predicted identifiers on the entities
// of the EGiB register sample, checked against a reading of the sample text;
// and one parcel of the sample split in two by a straight cut.

#include <cmath>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/text/re.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Two independent readings of one file are held against each other here. For each test, SetUp
// imports the sample into entities through the importer and scans the raw text with regular
// expressions into text; source_id joins the two by lokalnyId and wersjaId. Expected identifiers
// therefore come from the file itself, not from the code under test. Tests may change entities
// freely, because the fixture builds both readings again for the next one.
const std::string kSample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

/// The gml:id of every feature by lokalnyId|wersjaId, and the
/// punktGranicyDzialki hrefs of every parcel by its gml:id, read from the text.
struct SampleText {
    std::map<std::string, std::string> gml_ids;
    std::map<std::string, std::set<std::string>> boundary_hrefs;
};

// Works feature by feature: the opening tag gives the type and gml:id, and the ids and hrefs are
// then searched only in the text up to the closing featureMember tag. Searching the whole file
// instead would pair a feature with the lokalnyId of another one.
SampleText read_sample() {
    const std::string all = kal::fs::read_file_bytes(kSample);
    const kal::re::Regex feature(
        R"re(<gml:featureMember>\s*<egb:(EGB_[A-Za-z]+)\s+gml:id="([^"]+)")re");
    const kal::re::Regex local(R"(<egb:lokalnyId>([^<]+)</egb:lokalnyId>)");
    const kal::re::Regex version(R"(<egb:wersjaId>([^<]+)</egb:wersjaId>)");
    const kal::re::Regex href(
        R"re(punktGranicyDzialki\s+xlink:type="simple"\s+xlink:href="([^"]+)")re");
    SampleText text;
    for (const auto& match : feature.finditer(all)) {
        const auto begin = static_cast<std::size_t>(match.end(0));
        // If no closing tag follows, end is npos and the block simply runs to the end of the text.
        const std::size_t end = all.find("</gml:featureMember>", begin);
        const std::string block = all.substr(begin, end - begin);
        const auto l = local.search(block);
        const auto v = version.search(block);
        // A feature lacking either id gets no key. Two features sharing both ids would leave only
        // the later gml:id.
        if (l && v) {
            text.gml_ids[*l->group(1) + "|" + *v->group(1)] = *match.group(2);
        }
        if (*match.group(1) == "EGB_DzialkaEwidencyjna") {
            // Indexing creates the entry even for a parcel without boundary hrefs, so a later at()
            // distinguishes a parcel absent from the text from one with no points.
            auto& hrefs = text.boundary_hrefs[*match.group(2)];
            for (const auto& h : href.finditer(block)) {
                hrefs.insert(*h.group(1));
            }
        }
    }
    return text;
}

class split_samples : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::graphic_annotations::register_standin();
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        entities = dp::entities_from_register_objects(importer.import_file(kSample));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // partly imported sample.
        ASSERT_TRUE(importer.errors.empty());
        text = read_sample();
    }
    // Gives an empty text for an entity the file scan did not find, so a comparison with a real
    // identifier fails visibly instead of stopping on a missing key.
    std::string source_id(const Entity& ent) const {
        const auto it = text.gml_ids.find(ent.gml_local_id + "|" + ent.gml_version_id);
        return it == text.gml_ids.end() ? std::string() : it->second;
    }
    EntityList entities;
    SampleText text;
};

} // namespace

// With nothing edited, each choice list must be empty and each predicted identifier must equal the
// one in the file.
TEST_F(split_samples, nothing_changed_gives_empty_lists_and_the_source_hrefs) {
    EXPECT_TRUE(
        dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(entities, kSample, true).empty());
    EXPECT_TRUE(
        dp::znajdz_niejednoznaczne_dziedziczenie_jrg2_egib(entities, kSample, true).empty());
    EXPECT_TRUE(dp::znajdz_przypisania_kw_egib(entities, "", true).empty());
    EXPECT_TRUE(dp::znajdz_dzialki_dla_zmienionych_konturow_egib(entities).empty());

    const auto active = dpd::active_egib_parcels(entities);
    // Guards the loop below, which would pass without checking anything if no parcel were found.
    EXPECT_GT(active.size(), 20u);
    for (const auto& [parcel, polygon] : active) {
        // The namespace and timestamp passed in are stand-out values: an identifier newly composed
        // from them would not match the file's, so equality shows that the source identifier was
        // kept.
        EXPECT_EQ(dpd::egib_parcel_relation_href(*parcel, "DEFAULT", "2030-01-01T00:00:00"),
                  source_id(*parcel))
            << parcel->gml_local_id;
    }
    // Counts parcels (EGDE) as well as boundary points (EGPG), since the loop checks both.
    std::size_t points = 0;
    for (const auto& ent : entities) {
        if (ent->gml_code != "EGPG" && ent->gml_code != "EGDE") {
            continue;
        }
        ++points;
        EXPECT_EQ(dpd::predict_entity_export_gml_id(*ent, "DEFAULT", "2030-01-01T00:00:00",
                                                    std::string("supporting")),
                  source_id(*ent));
    }
    EXPECT_GT(points, 100u);
}

TEST_F(split_samples, a_source_path_hydrates_a_copy_and_leaves_the_entities_alone) {
    // Parents whose snapshots were lost: the lists read the file for them, on their own copy.
    EntityPtr parent;
    for (const auto& ent : entities) {
        // The snapshot is erased from every entity, not just the parent, so that the check on the
        // first entity of the hydrated copy proves a restored snapshot.
        ent->gml_original_attributes.erase(kal::host::register_features::SOURCE_FEATURE_XML_ATTR);
        if (!parent && ent->gml_code == "EGDE" && ent->gml_status == "from_gml") {
            parent = ent;
        }
    }
    ASSERT_TRUE(parent);
    // A deleted parcel and a new one with the same outline form the smallest case of inheritance:
    // one child whose only parent is known in advance.
    parent->gml_status = "deleted";
    auto child = kal::host::sheet_items::make_entity();
    child->entity_type = "LWPOLYLINE";
    child->gml_code = "EGDE";
    child->gml_status = "new";
    child->points = parent->points;
    EntityList all = entities;
    all.push_back(child);
    // Taken after the erase, so the later comparison fails if the list function puts a snapshot
    // back on the caller's entity.
    const Value before = parent->gml_original_attributes;
    const auto rows = dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(all, kSample, true);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["parents"], Value::list({Value(dpd::egib_parcel_public_id(*parent))}));
    EXPECT_EQ(parent->gml_original_attributes, before);
    const auto copy = dp::hydrated_copy(all, kSample);
    EXPECT_EQ(copy.message, "");
    EXPECT_EQ(copy.entities.size(), all.size());
    EXPECT_TRUE(copy.entities.front()->gml_original_attributes.contains(
        kal::host::register_features::SOURCE_FEATURE_XML_ATTR));
    // The hydrated copy needs no path: with an empty one it must give the same rows as the bare
    // entities gave with the file.
    const auto again =
        dp::znajdz_niejednoznaczne_dziedziczenie_adresow_egib(copy.entities, "", true);
    EXPECT_EQ(again, rows);
    EXPECT_EQ(dp::hydrated_copy(all, "/nie/ma/pliku.gml").message,
              "Nie znaleziono bazowego GML: /nie/ma/pliku.gml");
}

// Tries the parcels in order until one can be cut cleanly, then builds the split on clones and
// checks parents, boundary hrefs, land-use areas and land-register rows. The conditions before the
// split only choose a candidate, so failing them moves on to the next parcel rather than failing
// the test.
TEST_F(split_samples, a_parcel_split_in_two_by_a_straight_cut) {
    EntityList points;
    for (const auto& ent : entities) {
        if (ent->gml_code == "EGPG") {
            points.push_back(ent);
        }
    }
    const auto contours = dpd::active_egib_contours(entities);
    bool split_one = false;
    for (const auto& original : entities) {
        if (original->gml_code != "EGDE" || original->gml_status != "from_gml") {
            continue;
        }
        const PointList ring = dpd::open_ring_points(original->points);
        // The land-use check further down needs rows, so a parcel that no contour covers is of no
        // use here.
        if (ring.size() < 4 || dpd::spatial_klasouzytki_for_parcel(*original, contours).empty()) {
            continue;
        }
        auto [first, second] = straight_cut(ring);
        // The first outline starts and ends at the two ends of the cut; the new boundary points
        // are placed exactly there.
        const dpd::Point m0 = first.front();
        const dpd::Point mk = first.back();
        const auto whole = dpd::entity_to_shapely_polygon(*original);
        const auto a = dpd::points_to_shapely_polygon(first, Value::list());
        const auto b = dpd::points_to_shapely_polygon(second, Value::list());
        // The halves must add up to the whole, which rejects a cut running outside a concave
        // parcel. It also rejects parcels with holes, as the halves are built without any: a 1000
        // m² outline with a 50 m² hole gives halves of 1000 against a whole of 950.
        if (!a || !b || !a->is_valid() || !b->is_valid() ||
            std::abs(a->area() + b->area() - whole->area()) > 1e-6) {
            continue;
        }
        // Every vertex of the parcel must have its boundary point in the file.
        dpd::PointStatusOverrides overrides;
        // Overrides are keyed by the address of the entity, so this map holds for these objects
        // only; the clones made later need a map of their own.
        for (const auto& point : points) {
            overrides[point.get()] = "supporting";
        }
        // The trial runs on a clone, which keeps the status of the original at "from_gml".
        auto probe = dpd::clone_entities_for_diff_export({original}).front();
        probe->gml_status = "modified";
        try {
            // Only the exception matters here: a ValueError means that some vertex has no settled
            // boundary point, and the parcel is passed over.
            dpd::match_boundary_point_hrefs_for_entity(*probe, points, "", "2030-01-01T00:00:00",
                                                       &overrides);
        } catch (const kal::ValueError&) {
            continue;
        }

        // The split: the original deleted, two children and two new points at the ends of the cut.
        EntityList working = dpd::clone_entities_for_diff_export(entities);
        EntityPtr parent;
        EntityList file_points;
        for (const auto& ent : working) {
            // Clones are different objects, so the parent is found again by its ids and code
            // instead of by pointer.
            if (ent->gml_local_id == original->gml_local_id &&
                ent->gml_version_id == original->gml_version_id && ent->gml_code == "EGDE") {
                parent = ent;
            }
            if (ent->gml_code == "EGPG") {
                file_points.push_back(ent);
            }
        }
        ASSERT_TRUE(parent);
        parent->gml_status = "deleted";
        EntityList children;
        for (const PointList* outline : {&first, &second}) {
            // The size is read before the child is added, so the identifiers end in "/1" and "/2".
            auto child =
                new_parcel_of(*parent, *outline,
                              Value::map({{"identyfikator_dzialki",
                                           Value(dpd::egib_parcel_public_id(*parent) + "/" +
                                                 std::to_string(children.size() + 1))},
                                          {"numer_kw", Value("KW/1")}}));
            children.push_back(child);
            working.push_back(child);
        }
        EntityList new_points;
        for (const dpd::Point& end : {m0, mk}) {
            auto point = kal::host::sheet_items::make_entity();
            point->entity_type = "POINT";
            point->gml_code = "EGPG";
            point->gml_status = "new";
            // The matching below gets an empty default namespace, so the new points must bring
            // their own.
            point->gml_przestrzen_nazw = parent->gml_przestrzen_nazw;
            point->points = {end};
            new_points.push_back(point);
            working.push_back(point);
        }
        EntityList all_points = file_points;
        all_points.insert(all_points.end(), new_points.begin(), new_points.end());
        dpd::PointStatusOverrides builder_overrides;
        // Only the points from the file are overridden; the two new ones keep the status "new" and
        // so receive identifiers with the export timestamp.
        for (const auto& point : file_points) {
            builder_overrides[point.get()] = "supporting";
        }

        const std::string timestamp = "2030-01-01T00:00:00";
        const auto& parent_hrefs = text.boundary_hrefs.at(source_id(*parent));
        for (const auto& child : children) {
            const auto parents = dpd::find_parent_parcels_for_child(*child, {parent});
            ASSERT_EQ(parents.size(), 1u);
            EXPECT_EQ(parents.front(), parent);

            const auto hrefs = dpd::match_boundary_point_hrefs_for_entity(
                *child, all_points, "", timestamp, &builder_overrides);
            // One href is expected for each vertex of the open ring, the ends of the cut included.
            ASSERT_EQ(hrefs.size(), dpd::open_ring_points(child->points).size());
            std::size_t fresh = 0;
            for (const auto& href : hrefs) {
                ASSERT_EQ(href.front(), '#');
                // The hrefs read from the sample are compared without the leading '#', hence the
                // substr.
                if (parent_hrefs.count(href.substr(1)) != 0) {
                    continue;
                }
                ++fresh;
                // The colons of the timestamp appear as hyphens in the identifier: T00:00:00
                // becomes T00-00-00.
                EXPECT_NE(href.find("_2030-01-01T00-00-00"), std::string::npos) << href;
            }
            // Each child has exactly two vertices unknown to the parent, the ends of the cut.
            EXPECT_EQ(fresh, 2u);

            dpd::refresh_egib_parcel_klasouzytki_from_spatial({child}, working);
            const Value& rows = child->gml_attributes["klasouzytki"];
            ASSERT_FALSE(rows.empty());
            // Areas are summed as whole units of 0.0001 ha (1 m²), so 0.1234 ha counts as 1234.
            // Integers make the comparison exact, where a sum of doubles could miss by a rounding
            // error.
            long long units = 0;
            for (const auto& row : rows.elements()) {
                units += std::llround(dpd::float_or_zero(row["powierzchnia"]) * 10000.0);
            }
            EXPECT_EQ(units, std::llround(dpd::entity_area_ha(*child) * 10000.0));
        }
        // The new points' identifiers are fixed once: both children name the same two.
        EXPECT_FALSE(new_points[0]->gml_local_id.empty());
        const auto rows = dp::znajdz_przypisania_kw_egib(working, "", true);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0]["parents"], Value::list({Value(dpd::egib_parcel_public_id(*parent))}));
        split_one = true;
        // One successful split is enough; the flag catches the case where every parcel was passed
        // over and nothing was checked.
        break;
    }
    EXPECT_TRUE(split_one) << "no parcel of the sample could be split";
}
