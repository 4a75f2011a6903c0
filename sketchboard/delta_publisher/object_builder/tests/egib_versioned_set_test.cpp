// The EGiB versioned object set on small hand-made scenes: two parcels side
// by side, their corner points and a land-use contour over the first.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;

// Export time handed to every build. It shows up as the version of new and modified objects, and
// in a gml:id its colons become hyphens, as in 2025-03-01T12-00-00.
const std::string T = "2025-03-01T12:00:00";
const std::string P = "PL.PZGIK.TEST";
// Version that each made entity already has. An identifier ending in this time kept its source
// version, one ending in T got a new one.
const std::string V = "2024-01-01T10:00:00";

// One point gives a POINT, any other count an LWPOLYLINE, and the ring is closed from three points
// up. Current and original geometry start out equal, so even an entity made with status "modified"
// shows no shift until a test edits its points.
EntityPtr make(const std::string& code, const std::string& local_id, PointList points,
               const std::string& status) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = points.size() == 1 ? "POINT" : "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local_id;
    ent->gml_version_id = V;
    ent->gml_przestrzen_nazw = P;
    ent->is_closed = points.size() > 2;
    // The copy must come before the move on the next line, which empties the parameter.
    ent->points = points;
    ent->gml_original_points = std::move(points);
    ent->gml_attributes = Value::map({{"numer_dzialki", Value(local_id)}});
    ent->gml_original_attributes = ent->gml_attributes;
    return ent;
}

class egib_versioned_set : public ModuleTest {
protected:
    // The parcels share the edge from (10,0) to (10,10), so two of the corner points belong to
    // both rings.
    void SetUp() override {
        ModuleTest::SetUp();
        kal::host::height_links::register_standin();
        a = make("EGDE", "A", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "modified");
        b = make("EGDE", "B", {{10, 0}, {20, 0}, {20, 10}, {10, 10}}, "from_gml");
        // PG0 to PG3 are the corners of A in ring order; PG4 and PG5 touch only B. A build of A
        // alone therefore names the first four and leaves out the last two.
        const PointList corners = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {20, 0}, {20, 10}};
        for (std::size_t i = 0; i < corners.size(); ++i) {
            points.push_back(make("EGPG", "PG" + std::to_string(i), {corners[i]}, "from_gml"));
        }
        all = {a, b};
        all.insert(all.end(), points.begin(), points.end());
    }

    // The selection is what changed, while the member all is the whole drawing in which points and
    // contours are looked up. Tests alter all or the shared entities before calling. If the build
    // throws, console keeps its earlier text.
    std::vector<dpd::GMLObjectPtr> build(const EntityList& selected,
                                         dpd::EgibVersionedOptions options = {},
                                         const EntityList& labels = {}) {
        const kal::console::ConsoleCapture capture;
        auto objects = dpd::build_egib_versioned_objects(selected, all, labels, P, T, options);
        console = capture.text();
        return objects;
    }

    // Order is kept, so comparing the full list checks the sequence as well as the absence of
    // extra objects.
    static std::vector<std::string> kinds(const std::vector<dpd::GMLObjectPtr>& objects) {
        std::vector<std::string> out;
        for (const auto& obj : objects) {
            out.push_back(obj->lokalny_id + ":" + obj->change_type);
        }
        return out;
    }

    EntityPtr a;
    EntityPtr b;
    EntityList points;
    EntityList all;
    std::string console;
};

TEST_F(egib_versioned_set,
       a_modified_parcel_is_followed_by_its_history_copy_and_its_supporting_points) {
    const auto objects = build({a});
    EXPECT_EQ(kinds(objects),
              (std::vector<std::string>{"A:modified", "A:historical", "PG0:supporting",
                                        "PG1:supporting", "PG2:supporting", "PG3:supporting"}));
    // The references are written back to the parcel entity itself, one for each vertex in ring
    // order. The supporting point keeps its source version, hence the 2024 time in the identifier.
    const Value refs = a->gml_attributes["punkt_granicy_dzialki_refs"];
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs.at(0), Value("#" + P + "_PG0_2024-01-01T10-00-00"));
    // Only the version ends here. The parcel lives on in its modified form, so the end of the
    // object stays empty.
    EXPECT_EQ(objects[1]->koniec_wersja_obiekt, T);
    EXPECT_EQ(objects[1]->koniec_obiekt, "");
    EXPECT_EQ(console.find("[EGIB VERSIONED]"), std::string::npos);
}

TEST_F(egib_versioned_set, without_archive_a_modified_object_is_written_once) {
    dpd::EgibVersionedOptions options;
    options.archive_modified = false;
    const auto objects = build({a}, options);
    EXPECT_EQ(kinds(objects).front(), "A:modified");
    EXPECT_EQ(kinds(objects).at(1), "PG0:supporting");
}

TEST_F(egib_versioned_set, a_deleted_entity_gives_only_its_closed_history_copy) {
    a->gml_status = "deleted";
    // The archive switch governs modified objects only, so a deletion must give the same single
    // copy with either setting. Both the version and the object end at T.
    for (const bool archive : {true, false}) {
        dpd::EgibVersionedOptions options;
        options.archive_modified = archive;
        const auto objects = build({a}, options);
        // Guards the front() call below, which is undefined on an empty vector.
        ASSERT_FALSE(objects.empty());
        EXPECT_EQ(kinds(objects), (std::vector<std::string>{"A:historical"}));
        EXPECT_EQ(objects.front()->koniec_obiekt, T);
    }
}

TEST_F(egib_versioned_set, a_selected_boundary_point_goes_out_only_as_a_supporting_point) {
    // No parcel vertex lies near (100,100), so this point is dropped although it was selected. PG0
    // is both selected and needed at (0,0), and must still come out once.
    auto far = make("EGPG", "FAR", {{100, 100}}, "from_gml");
    all.push_back(far);
    const auto objects = build({a, far, points[0]});
    for (const auto& obj : objects) {
        EXPECT_NE(obj->lokalny_id, "FAR");
    }
    EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                            [](const auto& obj) { return obj->lokalny_id == "PG0"; }),
              1);
}

TEST_F(egib_versioned_set, without_any_supporting_point_parcels_keep_their_references) {
    // With no boundary point in the drawing at all, the vertex check does not run: nothing is
    // thrown and the references already on the parcel stay as they are.
    all = {a, b};
    a->gml_attributes.set("punkt_granicy_dzialki_refs", Value::list({Value("#kept")}));
    const auto objects = build({a});
    EXPECT_EQ(kinds(objects), (std::vector<std::string>{"A:modified", "A:historical"}));
    EXPECT_EQ(a->gml_attributes["punkt_granicy_dzialki_refs"], Value::list({Value("#kept")}));
}

TEST_F(egib_versioned_set,
       a_deleted_supporting_point_gives_only_its_history_copy_and_serves_no_vertex) {
    points[0]->gml_status = "deleted";
    // It lies 0.04 from the vertex (0,0), near enough to take over from the deleted PG0. Being
    // new, it is referenced with the export time as its version.
    auto replacement = make("EGPG", "PGX", {{0.04, 0}}, "new");
    all.push_back(replacement);
    const auto objects = build({a});
    const auto k = kinds(objects);
    EXPECT_NE(std::find(k.begin(), k.end(), "PG0:historical"), k.end());
    EXPECT_EQ(std::find(k.begin(), k.end(), "PG0:supporting"), k.end());
    EXPECT_EQ(a->gml_attributes["punkt_granicy_dzialki_refs"].at(0),
              Value("#" + P + "_PGX_2025-03-01T12-00-00"));
}

TEST_F(egib_versioned_set, a_synthetic_neighbour_replaces_the_supporting_copy_of_its_parcel) {
    auto supporting_b = dpd::clone_as_supporting(*b);
    auto synthetic_b = b->clone();
    synthetic_b->gml_status = "modified";
    synthetic_b->gml_attributes.set("_synthetic_boundary_neighbor", Value(true));
    // Both stand for B in one selection. The one with the synthetic mark wins even though the
    // supporting copy comes first, so B has no "supporting" entry.
    const auto objects = build({a, supporting_b, synthetic_b});
    std::vector<std::string> b_kinds;
    for (const auto& obj : objects) {
        if (obj->lokalny_id == "B") {
            b_kinds.push_back(obj->change_type);
        }
    }
    EXPECT_EQ(b_kinds, (std::vector<std::string>{"modified", "historical"}));
}

TEST_F(egib_versioned_set, synthetic_contours_come_after_the_working_list_and_before_the_points) {
    auto contour = make("EGUG", "K", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, "from_gml");
    all.push_back(contour);
    points[2]->gml_status = "modified";
    points[2]->points = {{10.3, 10}};
    // The vertex has to move with its point. PG2 is now 0.3 from (10,10), beyond the quarter
    // metre, so a vertex left there would have no point to refer to.
    a->points[2] = {10.3, 10};
    const auto objects = build({a});
    const auto k = kinds(objects);
    const auto contour_at = std::find(k.begin(), k.end(), "K:modified");
    ASSERT_NE(contour_at, k.end());
    // A missing "A:historical" gives end(), which is never before contour_at, so this also proves
    // that the copy exists.
    EXPECT_LT(std::find(k.begin(), k.end(), "A:historical"), contour_at);
    EXPECT_LT(contour_at, std::find(k.begin(), k.end(), "PG0:supporting"));
    EXPECT_NE(console.find("[EGIB VERSIONED] Syntetyczne kontury: 1\n"), std::string::npos);
    EXPECT_EQ(contour->points.front(), (kal::host::sheet_items::Point{0, 0}));
}

TEST_F(egib_versioned_set, a_label_is_given_to_one_object_only) {
    auto label = kal::host::sheet_items::make_entity();
    label->entity_type = "TEXT";
    label->gml_code = "EGDE";
    label->text_content = "A";
    label->points = {{5, 5}};
    label->gml_attributes = Value::map({{"label_parent_local_id", Value("A")}});
    const auto objects = build({a, b}, {}, {label});
    std::size_t labelled = 0;
    for (const auto& obj : objects) {
        // History copies are left out of the count. A field that is absent reads as an empty Value
        // and counts as no label.
        if (obj->change_type != "historical" &&
            kal::py::truthy(obj->get_field("label_text").value_or(Value()))) {
            ++labelled;
            EXPECT_EQ(obj->lokalny_id, "A");
        }
    }
    EXPECT_EQ(labelled, 1u);
}

TEST_F(egib_versioned_set,
       a_modified_entity_without_current_geometry_still_gives_its_history_copy) {
    // Only the current ring is emptied. The original points remain, and the history copy is built
    // without any modified object before it.
    a->points.clear();
    const auto objects = build({a});
    EXPECT_EQ(kinds(objects).front(), "A:historical");
}

TEST_F(egib_versioned_set, an_unmatched_vertex_stops_the_build) {
    // One point is enough to turn the vertex check on. PG0 serves (0,0), then (10,0) finds
    // nothing, and the error names that vertex with three decimals.
    all = {a, b, points[0]};
    points[0]->gml_status = "new";
    try {
        build({a});
        FAIL() << "no error";
    } catch (const kal::ValueError& error) {
        EXPECT_STREQ(error.what(), "EGIB: brak punktu dla wierzcholka (10.000, 0.000) dzialki A; "
                                   "relacja nie zostala odgadnieta.");
    }
}

// The derived versions the set calls.

TEST_F(egib_versioned_set, supporting_points_are_pinned_at_a_quarter_metre) {
    // The limit is inclusive: 0.25 is taken and 0.2501 is not. The vertices (5,0) and (5,5) have
    // no point, which this collecting step accepts without an error.
    auto near = make("EGPG", "N1", {{0.25, 0}}, "from_gml");
    auto beyond = make("EGPG", "N2", {{0, 0.2501}}, "from_gml");
    auto ring = make("EGDE", "R", {{0, 0}, {5, 0}, {5, 5}}, "modified");
    const auto [found, overrides] = dpd::collect_supporting_boundary_points({ring}, {near, beyond});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found.front(), near);
    // The map is keyed by the entity's address, so the entity must outlive it.
    EXPECT_EQ(overrides.at(near.get()), "supporting");
}

TEST_F(egib_versioned_set, the_nearest_point_serves_a_vertex_and_the_earlier_one_wins_a_tie) {
    auto ring = make("EGDE", "R", {{0, 0}, {5, 0}, {5, 5}}, "modified");
    auto right = make("EGPG", "RIGHT", {{0.1, 0}}, "from_gml");
    auto left = make("EGPG", "LEFT", {{-0.1, 0}}, "from_gml");
    auto farther = make("EGPG", "FAR", {{0, 0.2}}, "from_gml");
    auto across_cells = make("EGPG", "X", {{5.24, 5.0}}, "from_gml");
    // The point 0.2 away is listed first and still loses to the two at 0.1, so distance comes
    // before list order. Between those two the earlier wins. Results follow the vertices of the
    // ring, with X serving (5,5) from 0.24 away.
    const auto [found, overrides] =
        dpd::collect_supporting_boundary_points({ring}, {farther, right, left, across_cells});
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], right);
    EXPECT_EQ(found[1], across_cells);
    const auto [swapped, unused] = dpd::collect_supporting_boundary_points({ring}, {left, right});
    EXPECT_EQ(swapped.front(), left);
}

TEST_F(egib_versioned_set, a_contour_follows_a_point_moved_beyond_five_centimetres_only) {
    auto contour = make("EGUG", "K", {{0, 0}, {10, 0}, {10, 10}}, "from_gml");
    for (const double shift : {0.05, 0.3}) {
        SCOPED_TRACE(shift);
        auto point = make("EGPG", "P", {{0, 0}}, "modified");
        // Only the current position changes. The original stays at (0,0), and the difference
        // between the two is the move: 0.05 is still within tolerance, 0.3 is beyond it.
        point->points = {{shift, 0}};
        const kal::console::ConsoleCapture capture;
        const auto synthetic = dpd::build_synthetic_modified_kontury({a}, {a, contour, point});
        if (shift <= 0.05) {
            EXPECT_TRUE(synthetic.empty());
        } else {
            ASSERT_EQ(synthetic.size(), 1u);
            // Only the vertex at the point's old position follows it; (10,10) keeps its place, and
            // the original ring is kept beside the new one.
            EXPECT_EQ(synthetic.front()->points.at(0), (kal::host::sheet_items::Point{0.3, 0}));
            EXPECT_EQ(synthetic.front()->points.at(2), (kal::host::sheet_items::Point{10, 10}));
            EXPECT_EQ(synthetic.front()->gml_status, "modified");
            EXPECT_EQ(synthetic.front()->gml_original_points.size(), 3u);
            EXPECT_NE(
                capture.text().find(
                    "  [SYNTH KONTUR] EGB_KonturUzytkuGruntowego K: adjacent=True, moved=True"),
                std::string::npos);
        }
    }
}

TEST_F(egib_versioned_set, a_changed_parcel_takes_a_new_point_on_its_edge_as_a_vertex) {
    // It lies on A's edge from (0,0) to (10,0) and away from B. A comes back as another entity
    // with 4 + 1 = 5 vertices, while B comes back as the same pointer in the same position.
    auto split = make("EGPG", "S", {{5, 0}}, "new");
    const EntityList changed = {a, b};
    const auto result =
        dpd::augment_changed_parcels_with_boundary_split_points(changed, {a, b, split});
    ASSERT_EQ(result.size(), 2u);
    EXPECT_NE(result[0], a);
    EXPECT_EQ(result[0]->points.size(), 5u);
    EXPECT_EQ(result[1], b);
    const auto untouched = dpd::augment_changed_parcels_with_boundary_split_points(changed, {a, b});
    EXPECT_EQ(untouched[0], a);
}

TEST_F(egib_versioned_set,
       the_version_link_is_cleared_for_new_and_taken_from_the_source_for_modified) {
    a->gml_original_attributes.set("podstawaUtworzeniaWersjiObiektu", Value(" DOC-1 "));
    // The current attribute holds an outdated value on purpose: for a modified object the link
    // must come from the original attributes, with the spaces around it trimmed.
    a->gml_attributes.set("podstawa_utworzenia_wersji_obiektu_ref", Value("stale"));
    EntityList labels;
    auto obj = dpd::entity_to_gml_object(a, labels, P, T);
    dpd::apply_egib_version_link(*obj, *a, P);
    EXPECT_EQ(obj->attributes["podstawa_utworzenia_wersji_obiektu_ref"], Value("DOC-1"));
    EXPECT_EQ(obj->get_field("podstawa_utworzenia_wersji_obiektu_ref").value(), Value("DOC-1"));
    // The original attribute is still present, yet a new object takes no link from it. The
    // attribute is removed, while the field remains and reads as an empty string.
    a->gml_status = "new";
    obj = dpd::entity_to_gml_object(a, labels, P, T);
    dpd::apply_egib_version_link(*obj, *a, P);
    EXPECT_FALSE(obj->attributes.contains("podstawa_utworzenia_wersji_obiektu_ref"));
    EXPECT_EQ(obj->get_field("podstawa_utworzenia_wersji_obiektu_ref").value(), Value(""));
}

} // namespace
