// Land-use rows from the contour overlay and their refresh, the parcels in
// force and their relation hrefs, and the parcels buildings stand on.

#include <string>

#include <gtest/gtest.h>

#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

// Checks the relations that are derived from overlapping outlines: land-use rows of a parcel, the
// parcels a building stands on and the building that holds a block or an attached object. The
// refresh functions take the entities to update and, separately, those to search, and write their
// results into the attributes of the former. References are built as hrefs, so the id of a changed
// parcel or building carries the export time while an untouched one keeps its register id. The
// tests share rectangles whose overlaps can be worked out by hand, and cover the cases where
// existing relations must stay as they are.
class spatial_relations : public ModuleTest {};

// Sets neither gml_id nor id_iip, so an href comes from the id and version unless a test adds one
// of these attributes.
EntityPtr parcel(const std::string& id, PointList points, const std::string& status = "from_gml") {
    return egib("EGDE", id, status, std::move(points),
                Value::map({{"identyfikator_dzialki", Value(id)}}));
}

// Joins ofu, ozu and ozk with slashes so that rows compare as plain text. An empty part leaves its
// place empty, as in "Ls//".
std::vector<std::string> triples(const std::vector<Value>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        out.push_back(row["ofu"].as_str() + "/" + row["ozu"].as_str() + "/" + row["ozk"].as_str());
    }
    return out;
}

} // namespace

TEST_F(spatial_relations, the_overlay_measures_class_pieces_inside_land_use_pieces) {
    auto target = parcel("d", rect_xy(0, 0, 10, 10));
    // The key is in upper case here and in lower case on other contours; both spellings must be
    // read.
    auto rola =
        egib("EGUG", "u1", "from_gml", rect_xy(0, 0, 10, 10), Value::map({{"OFU", Value("R")}}));
    auto klasa = egib("EGKK", "k1", "from_gml", rect_xy(0, 0, 6, 10),
                      Value::map({{"ozu", Value("R")}, {"OZK", Value("IIIa")}}));
    // Touches the parcel only along the line x = 10, which has no area, so it gives no row. The
    // sliver below lies on the other side of x = 0 and gives none either.
    auto droga =
        egib("EGUG", "u2", "from_gml", rect_xy(10, 0, 20, 10), Value::map({{"ofu", Value("dr")}}));
    auto sliver =
        egib("EGUG", "u3", "from_gml", rect_xy(-0.05, 0, 0, 10), Value::map({{"ofu", Value("B")}}));
    auto sets = dpd::active_egib_contours({rola, klasa, droga, sliver});
    auto rows = dpd::spatial_klasouzytki_for_parcel(*target, sets.uzytki, sets.klasy);
    ASSERT_EQ(triples(rows), std::vector<std::string>{"R/R/IIIa"});
    // The class covers 6 × 10 = 60 m² of the land use, which is 0.006 ha. The remaining 40 m²
    // without a class add no row of their own.
    EXPECT_NEAR(rows[0]["_area_ha"].as_float(), 0.006, 1e-12);
    // The same rows through the indexed form.
    EXPECT_EQ(triples(dpd::spatial_klasouzytki_for_parcel(*target, sets)), triples(rows));
    // A piece of exactly 0.5 m² counts, 0.4 m² does not.
    auto half =
        egib("EGUG", "u4", "from_gml", rect_xy(0, 0, 0.05, 10), Value::map({{"ofu", Value("Ls")}}));
    auto less =
        egib("EGUG", "u5", "from_gml", rect_xy(0, 0, 0.04, 10), Value::map({{"ofu", Value("W")}}));
    // 0.05 × 10 = 0.5 m² passes and 0.04 × 10 = 0.4 m² does not. The limit is inclusive here,
    // unlike the strict one for offering a parcel because of changed contours.
    auto pieces = dpd::active_egib_contours({half, less});
    EXPECT_EQ(triples(dpd::spatial_klasouzytki_for_parcel(*target, pieces.uzytki, pieces.klasy)),
              std::vector<std::string>{"Ls//"});
}

TEST_F(spatial_relations, the_refresh_fits_the_rows_to_the_registered_area_on_a_new_map) {
    auto target = parcel("d", rect_xy(0, 0, 10, 10), "modified");
    // The registered 0.0101 ha is 101 m², one more than the drawn 100 m², so the rows have to be
    // fitted and not just measured.
    target->gml_attributes.set("pole_ewidencyjne", Value("0.0101"));
    auto rola =
        egib("EGUG", "u1", "from_gml", rect_xy(0, 0, 6, 10), Value::map({{"ofu", Value("R")}}));
    auto las =
        egib("EGUG", "u2", "from_gml", rect_xy(6, 0, 10, 10), Value::map({{"ofu", Value("Ls")}}));
    // Kept to show that the refresh puts a new map in place: a value taken earlier must not gain
    // the key klasouzytki.
    const Value before = target->gml_attributes;
    dpd::refresh_egib_parcel_klasouzytki_from_spatial({target}, {target, rola, las});
    const Value& rows = target->gml_attributes["klasouzytki"];
    ASSERT_EQ(rows.size(), 2u);
    // Ls comes first although the R contour is passed first, so the rows do not follow the order
    // of the contours.
    EXPECT_EQ(rows.at(0)["ofu"].as_str(), "Ls");
    EXPECT_EQ(rows.at(0)["powierzchnia"].as_str(), "0.0040");
    // The shares of 101 units are 60.6 and 40.4. The whole parts make 100, and the last unit goes
    // to the larger remainder, so R gets 61 and Ls stays at 40. The refresh writes four decimals,
    // hence 0.0040 with its final zero.
    EXPECT_EQ(rows.at(1)["powierzchnia"].as_str(), "0.0061");
    EXPECT_FALSE(before.contains("klasouzytki"));
    // No land-use contour in force: nothing changes; a deleted parcel is not refreshed.
    auto other = parcel("e", rect_xy(0, 0, 10, 10), "deleted");
    dpd::refresh_egib_parcel_klasouzytki_from_spatial({other}, {other, rola});
    EXPECT_FALSE(other->gml_attributes.contains("klasouzytki"));
}

TEST_F(spatial_relations, parcels_in_force_and_their_relation_hrefs) {
    auto source = parcel("p", rect_xy(0, 0, 10, 10));
    auto edited = parcel("p", rect_xy(0, 0, 11, 10), "modified");
    auto historic = parcel("h", rect_xy(0, 0, 1, 1), "historical");
    auto a1 = parcel("", rect_xy(0, 0, 1, 1));
    auto a2 = parcel("", rect_xy(0, 0, 2, 2));
    auto active = dpd::active_egib_parcels({edited, source, historic, a1, a2});
    // The edited copy stands for both copies of p, the historical parcel drops out, and the two
    // without an id stay separate: 1 + 2 = 3.
    ASSERT_EQ(active.size(), 3u);
    EXPECT_EQ(active[0].entity, edited);

    // A modified parcel will be exported with a new version, so the href must already carry the
    // export time. The parcel's own namespace is used, not the default D.
    EXPECT_EQ(dpd::egib_parcel_relation_href(*edited, "D", "2025-01-01T00:00:00"),
              "PL.TEST.EGIB_p_2025-01-01T00-00-00");
    // The set is keyed by the serial of the entity. A suppressed parcel is referred to by its
    // register id, as if it had not been edited.
    const dpd::RuntimeIdSet suppressed = {edited->serial()};
    EXPECT_EQ(dpd::egib_parcel_relation_href(*edited, "D", "2025-01-01T00:00:00", &suppressed),
              gml_id_of("p"));
    source->gml_attributes.set("gml_id", Value(" #G1 "));
    // Spaces and the leading # are removed, so the caller gets a bare id.
    EXPECT_EQ(dpd::egib_parcel_relation_href(*source, "D", "T"), "G1");
    // An empty gml_id does not block the search; id_iip is tried next.
    source->gml_attributes = Value::map({{"gml_id", Value("")}, {"id_iip", Value("I1")}});
    EXPECT_EQ(dpd::egib_parcel_relation_href(*source, "D", "T"), "I1");
    auto anonymous = parcel("x", rect_xy(0, 0, 1, 1));
    // With no version and no stored id nothing can be referred to, and the href is empty rather
    // than half built.
    anonymous->gml_version_id = "";
    EXPECT_EQ(dpd::egib_parcel_relation_href(*anonymous, "D", "T"), "");

    // A parcel with an empty status counts as new here and so has no href in the register.
    EXPECT_EQ(dpd::egib_parcel_original_relation_href(*parcel("n", rect_xy(0, 0, 1, 1), "")), "");
    edited->gml_original_attributes = Value::map({{"gml_id", Value("SRC")}});
    EXPECT_EQ(dpd::egib_parcel_original_relation_href(*edited), "SRC");
    edited->gml_original_points = rect_xy(0, 0, 5, 5);
    const auto originals = dpd::original_egib_parcels({source, edited});
    // Two copies of p give one entry, that of the edited copy.
    ASSERT_EQ(originals.size(), 1u);
    EXPECT_EQ(originals[0].entity, edited);
    // The polygon is the original outline, 5 × 5 = 25 m², not the current 11 × 10.
    EXPECT_DOUBLE_EQ(originals[0].polygon->area(), 25.0);
}

namespace {

/// Two parcels side by side (x 0..10 and 10..20) and a building over them.
struct BuildingScene {
    EntityPtr left = parcel("L", rect_xy(0, 0, 10, 10));
    EntityPtr right = parcel("R", rect_xy(10, 0, 20, 10));
    // The building is in the searched list too, as in a real export, so the refresh has to pick
    // the parcels out of mixed entities.
    EntityList all(const EntityPtr& building) const { return {left, right, building}; }
};

} // namespace

TEST_F(spatial_relations, a_building_refers_to_the_parcels_it_covers_by_more_than_a_square_metre) {
    BuildingScene scene;
    // 0.9 m² on the left, 120.456 m² on the right.
    auto house = egib("EGBU", "b1", "new", rect_xy(9.91, 0, 22.0456, 10));
    // The left parcel is covered by 0.09 × 10 = 0.9 m², under the limit of one square metre, so
    // only the right one is named.
    dpd::refresh_egib_building_parcel_refs_from_spatial({house}, scene.all(house), "D", "T");
    EXPECT_EQ(house->gml_attributes["dzialka_zabudowana_ref"], Value(gml_id_of("R")));
    EXPECT_EQ(house->gml_attributes["dzialki_zabudowane_refs"],
              Value::list({Value(gml_id_of("R"))}));
    // The right parcel ends at x = 20, so only 10 × 10 = 100 m² of the building lies on it. This
    // attribute is text with two decimals, while area_m2 in the list below is a number.
    EXPECT_EQ(house->gml_attributes["dzialka_zabudowana_overlap_m2"], Value("100.00"));

    // Over both parcels: largest first.
    auto wide = egib("EGBU", "b2", "new", rect_xy(4, 0, 12, 10));
    dpd::refresh_egib_building_parcel_refs_from_spatial({wide}, scene.all(wide), "D", "T");
    // The left parcel holds 6 × 10 = 60 m² and the right one 2 × 10 = 20 m², so L comes first.
    EXPECT_EQ(wide->gml_attributes["dzialki_zabudowane_refs"],
              Value::list({Value(gml_id_of("L")), Value(gml_id_of("R"))}));
    EXPECT_EQ(wide->gml_attributes["dzialki_zabudowane_overlap_m2"].at(1)["area_m2"], Value(20.0));
}

TEST_F(spatial_relations, the_overlap_boundary_and_duplicate_hrefs) {
    // Builds parcel entries without an entity: the overlap function is tested on the polygon and
    // href alone.
    const auto entries = [](std::vector<std::pair<PointList, std::string>> items) {
        std::vector<dpd::ParcelEntry> out;
        for (auto& [points, href] : items) {
            out.push_back({nullptr,
                           std::make_shared<const kal::geom::Geometry>(
                               *dpd::points_to_shapely_polygon(points, Value::list())),
                           href});
        }
        return out;
    };
    const auto building = *dpd::points_to_shapely_polygon(rect_xy(0, 0, 10, 10), Value::list());
    auto found = dpd::building_parcel_refs_from_overlaps(
        building, entries({{rect_xy(9, 0, 12, 1), "#exact"},
                           {rect_xy(9, 2, 12, 3.0001), "#above"},
                           {rect_xy(0, 5, 5, 10), "#dup"},
                           {rect_xy(5, 5, 6, 7), "#dup"},
                           {rect_xy(0, 0, 3, 3), ""}}));
    // "#exact" covers exactly 1 × 1 m² and is out, since the limit is strict; "#above" covers
    // 1.0001 m² and is in. The 9 m² piece has an empty href and cannot be named. "#dup" appears
    // once, placed by its larger piece.
    EXPECT_EQ(found.refs, (std::vector<std::string>{"#dup", "#above"}));
    EXPECT_EQ(found.overlaps.size(), 3u);
    // The largest piece leads with 25 m². The other "#dup" piece of 2 m² is not added to it.
    EXPECT_EQ(found.details[0]["area_m2"], Value(25.0));
}

TEST_F(spatial_relations, buildings_that_keep_their_relations) {
    BuildingScene scene;
    // A modified building whose outline did not change keeps its keys.
    auto same = egib("EGBU", "b3", "modified", rect_xy(4, 0, 12, 10),
                     Value::map({{"dzialka_zabudowana_ref", Value("#old")}}));
    dpd::refresh_egib_building_parcel_refs_from_spatial({same}, scene.all(same), "D", "T");
    EXPECT_EQ(same->gml_attributes["dzialka_zabudowana_ref"], Value("#old"));
    // A register copy with an empty relation keeps it so.
    auto empty_source = egib("EGBU", "b4", "modified", rect_xy(4, 0, 12, 10));
    // The outline differs from the current one, so the rule for unchanged buildings does not apply
    // and the empty source relation alone has to stop the refresh.
    empty_source->gml_original_points = rect_xy(4, 0, 11, 10);
    empty_source->gml_original_attributes = Value::map(
        {{kal::host::register_features::SOURCE_FEATURE_XML_ATTR,
          Value("<egb:EGB_Budynek xmlns:egb=\"e\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                "<egb:dzialkaZabudowana xlink:href=\" \"/></egb:EGB_Budynek>")}});
    dpd::refresh_egib_building_parcel_refs_from_spatial({empty_source}, scene.all(empty_source),
                                                        "D", "T");
    EXPECT_FALSE(empty_source->gml_attributes.contains("dzialka_zabudowana_ref"));
    // An href made of a space counts as unfilled, just like an empty one.
    EXPECT_TRUE(dpd::entity_source_relation_unfilled(*empty_source, "dzialkaZabudowana"));
    // Deleted buildings and other objects are never changed; both switches off do nothing.
    auto gone = egib("EGBU", "b5", "deleted", rect_xy(4, 0, 12, 10));
    auto block = egib("EGBL", "b6", "new", rect_xy(4, 0, 12, 10));
    auto fresh = egib("EGBU", "b7", "", rect_xy(4, 0, 12, 10));
    dpd::refresh_egib_spatial_relations({gone, block, fresh}, {scene.left, scene.right}, "D", "T",
                                        nullptr, false, false);
    // `fresh` qualifies for a reference, as the next call proves, so the missing key here is due
    // to the switches.
    EXPECT_FALSE(fresh->gml_attributes.contains("dzialka_zabudowana_ref"));
    dpd::refresh_egib_spatial_relations({gone, block, fresh}, {scene.left, scene.right}, "D", "T");
    EXPECT_FALSE(gone->gml_attributes.contains("dzialka_zabudowana_ref"));
    EXPECT_FALSE(block->gml_attributes.contains("dzialka_zabudowana_ref"));
    // An empty status counts as new. The left parcel wins with 60 m² against 20 m².
    EXPECT_EQ(fresh->gml_attributes["dzialka_zabudowana_ref"], Value(gml_id_of("L")));
}

TEST_F(spatial_relations, a_new_block_or_attached_object_names_the_building_that_holds_it) {
    // Two register buildings 30 m apart and a new one of this export.
    auto house = building("b1", rect_xy(0, 0, 10, 10));
    auto shed = building("b2", rect_xy(40, 0, 50, 10));
    auto fresh = building("b3", rect_xy(0, 40, 10, 50), Value::map(), "new");
    // Runs the refresh over the three buildings plus the parts and returns one text per part, with
    // "-" for a part without budynek_ref. The buildings are captured by reference, so a status
    // changed later in the test takes effect in the next call.
    const auto refs = [&](const EntityList& parts) {
        EntityList all = {house, shed, fresh};
        all.insert(all.end(), parts.begin(), parts.end());
        dpd::refresh_egib_spatial_relations(parts, all, "D", "2025-01-01T00:00:00");
        std::vector<std::string> out;
        for (const auto& part : parts) {
            const Value* ref = part->gml_attributes.find("budynek_ref");
            out.push_back(ref != nullptr ? ref->as_str() : "-");
        }
        return out;
    };
    auto inside = block("k1", "", rect_xy(2, 2, 4, 4), "new");
    auto in_the_shed = block("k2", "", rect_xy(44, 2, 46, 4), "new");
    auto in_the_new_one = block("k3", "", rect_xy(2, 42, 4, 44), "new");
    // Only touches the first building along x = 10. Its vertex mean (11, 5) lies outside, so it is
    // matched by the nearest vertex, about 5 m away.
    auto attached = egib("EGBO", "o1", "new", rect_xy(10, 4, 12, 6));
    // The building is found as the building clusters find it: by the vertex
    // mean, else by the nearest vertex within 15 m.
    auto near = block("k4", "", rect_xy(24, 0, 25, 1), "new");
    // The closest building corner, (40, 10), is about 17 m away, beyond the limit, so this block
    // stays without a building.
    auto far = block("k5", "", rect_xy(25.5, 20, 26, 21), "new");
    // Parts in register buildings get the register id. The part in the new building gets the id
    // predicted with the export time, which is the one that building will carry.
    EXPECT_EQ(refs({inside, in_the_shed, in_the_new_one, attached, near, far}),
              (std::vector<std::string>{gml_id_of("b1"), gml_id_of("b2"),
                                        "PL.TEST.EGIB_b3_2025-01-01T00-00-00", gml_id_of("b1"),
                                        gml_id_of("b1"), "-"}));
    EXPECT_EQ(dpd::egib_building_cluster_key_for_entity(*far, nullptr), "");

    // A block that names its building, one of the register and a closed one keep what they have.
    auto named = block("k6", "#inny", rect_xy(2, 2, 4, 4), "new");
    auto kept = block("k7", "", rect_xy(2, 2, 4, 4), "modified");
    auto closed = block("k8", "", rect_xy(2, 2, 4, 4), "deleted");
    // "#inny" survives although the block lies inside b1. The modified and the deleted block gain
    // no reference, even with an empty one.
    EXPECT_EQ(refs({named, kept, closed}), (std::vector<std::string>{"#inny", "-", "-"}));

    // A building deleted in this export is named by none.
    house->gml_status = "deleted";
    // Has the same outline as `inside`, which was given b1. With that building deleted the next
    // corners are about 36 m away, too far to take over.
    auto orphan = block("k9", "", rect_xy(2, 2, 4, 4), "new");
    EXPECT_EQ(refs({orphan}), std::vector<std::string>{"-"});

    // The building relations switched off leave the parts too.
    house->gml_status = "from_gml";
    // The building is in force again, so only the switches can explain why this block stays
    // without a reference.
    auto later = block("k10", "", rect_xy(2, 2, 4, 4), "new");
    dpd::refresh_egib_spatial_relations({later}, {house, later}, "D", "T", nullptr, false, false);
    EXPECT_FALSE(later->gml_attributes.contains("budynek_ref"));
}
