// Label eligibility, label points and parent links, match info and scores,
// the single-object search and the batch pre-assignment, on small scenes of
// linked, same-id and unlinked labels.

#include <cmath>

#include <gtest/gtest.h>

#include "host/multipart_marks/multipart_marks.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

using label_matching = ModuleTest;

namespace {

using GT = kal::host::register_features::GeometryType;

EntityPtr object(const std::string& code, const std::string& local_id, PointList points,
                 const std::string& status = "modified", Value attrs = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    // Type and closing follow from the number of points: one makes a point, two an open line,
    // three or more a closed outline. Both are read before points is moved from.
    ent->entity_type = points.size() > 1 ? "LWPOLYLINE" : "POINT";
    ent->gml_code = code;
    ent->gml_local_id = local_id;
    ent->gml_status = status;
    ent->is_closed = points.size() > 2;
    ent->points = std::move(points);
    ent->gml_attributes = std::move(attrs);
    return ent;
}

EntityPtr text(const std::string& code, const std::string& shown, double x, double y,
               Value attrs = Value::map()) {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "TEXT";
    ent->gml_code = code;
    ent->text_content = shown;
    ent->points = {{x, y}};
    ent->gml_attributes = std::move(attrs);
    return ent;
}

Value attr_link(const char* key, const char* value) { return Value::map({{key, Value(value)}}); }

const PointList square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};

// ASSERT cannot be used in a function that returns a value, so a missing info is reported and an
// empty one goes on to the caller's checks.
dpd::LabelMatchInfo info_of(const EntityPtr& ent) {
    auto info = dpd::prepare_label_match_info(ent);
    EXPECT_TRUE(info.has_value());
    return info.value_or(dpd::LabelMatchInfo{});
}

} // namespace

TEST_F(label_matching, the_first_non_empty_link_decides) {
    const auto parcel = object("EGDE", "abc", square);
    const auto info = info_of(parcel);
    struct Case {
        const char* note;
        Value attrs;
        const char* own_id;
        bool accepted;
    };
    // The links are read in the order parent local id, parent gml id, own id, and the first that
    // is not empty is final, even when it refuses the label. Blanks around the parent id are
    // ignored.
    const Case cases[] = {
        {"parent id names it", attr_link("label_parent_local_id", " abc "), "", true},
        {"parent id names another, gml id would fit",
         Value::map(
             {{"label_parent_local_id", Value("x")}, {"label_parent_gml_id", Value("NS_abc_1")}}),
         "", false},
        {"gml id holds it between parts",
         attr_link("label_parent_gml_id", "PL.PZGiK.1465.EGiB_abc_2020"), "", true},
        {"gml id holds it at its end", attr_link("label_parent_gml_id", "NS_abc"), "", true},
        {"gml id is exactly it", attr_link("label_parent_gml_id", "abc"), "", true},
        {"gml id holds it inside a part", attr_link("label_parent_gml_id", "NS_xabc_2020"), "",
         false},
        {"own id", Value::map(), "abc", true},
        {"own id of another", Value::map(), "abd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto lbl = text("EGDE", "", 500, 500, c.attrs);
        lbl->gml_local_id = c.own_id;
        EXPECT_EQ(dpd::label_can_represent_exported_entity(info, *lbl), c.accepted);
    }
    // An object without a local id cannot be named by a link, so a label linked to some parent is
    // refused even in its middle.
    const auto anonymous = object("EGDE", "", square);
    auto lbl = text("EGDE", "", 5, 5, attr_link("label_parent_local_id", "abc"));
    EXPECT_FALSE(dpd::label_can_represent_exported_entity(info_of(anonymous), *lbl));
}

TEST_F(label_matching, a_parent_gml_id_links_only_whole_parts_of_the_reference) {
    // A label of "abc" never goes to "ab"; a lokalnyId inside the namespace
    // links nothing; a lokalnyId holding "_" links as whole parts.
    struct Case {
        const char* reference;
        const char* local_id;
        bool linked;
    };
    // An id must be bounded by underscores or by the ends of the reference: 1465 sits inside the
    // first part, and a_ is followed by b. In xabc_abcx_abc the first two hits fail, so the search
    // must go on to the third.
    const Case cases[] = {
        {"PL.PZGiK.1465.EGiB_abc_2020", "abc", true},
        {"PL.PZGiK.1465.EGiB_abc_2020", "ab", false},
        {"PL.PZGiK.1465.EGiB_abc_2020", "1465", false},
        {"PL.PZGiK.1465.EGiB_a_b_2020", "a_b", true},
        {"PL.PZGiK.1465.EGiB_a_b_2020", "a_", false},
        {"PL.PZGiK.1465.EGiB_abc_abc", "abc", true},
        {"xabc_abcx_abc", "abc", true},
        {"", "abc", false},
        {"abc", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.reference) + " / " + c.local_id);
        EXPECT_EQ(dpd::local_id_occurs_in_reference(c.reference, c.local_id), c.linked);
        const auto parcel = object("EGDE", c.local_id, square);
        const auto lbl = text("EGDE", "", 5, 5, attr_link("label_parent_gml_id", c.reference));
        if (*c.local_id != '\0') {
            EXPECT_EQ(dpd::label_can_represent_exported_entity(info_of(parcel), *lbl),
                      c.linked && *c.reference);
        }
        const EntityPtr found = dpd::match_current_label_entity(parcel, {lbl}, square, GT::POLYGON);
        EXPECT_EQ(found != nullptr, c.linked && *c.reference && *c.local_id);
    }
    // The index of the batch finds a lokalnyId holding "_" among many labels.
    EntityList labels;
    std::vector<dpd::LabelMatchItem> items;
    // Each label stands far from every object, which leaves the link as the only way to pair them.
    // Ids such as id_1 and id_10 share a beginning, so a match by prefix would mix them up.
    for (int i = 0; i < 40; ++i) {
        const std::string id = "id_" + std::to_string(i);
        const double x = 100.0 * i;
        items.push_back(
            {object("EGDE", id, {{x, 0}, {x + 10, 0}, {x + 10, 10}}), std::nullopt, std::nullopt});
        labels.push_back(
            text("EGDE", "", x + 5000, 5000,
                 attr_link("label_parent_gml_id", ("PL.PZGiK.1465.EGiB_" + id + "_2020").c_str())));
    }
    const auto assigned = dpd::preassign_current_label_entities(items, labels);
    ASSERT_EQ(assigned.size(), 40u);
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(assigned.at(items[i].ent.get()), labels[i]);
    }
}

TEST_F(label_matching, unlinked_labels_by_text_layer_and_position) {
    const auto parcel = object("EGDE", "p1", {{0, 0}, {10, 0}, {10, 10}}, "modified",
                               Value::map({{"identyfikator", Value("12/3")}}));
    const auto info = info_of(parcel);
    EXPECT_EQ(info.expected_label_text, "12/3");
    struct Case {
        const char* note;
        const char* shown;
        double x, y;
        bool accepted;
    };
    // Without a link, both the text and the place must fit; the place may lie outside the edge by
    // up to 0.05 inclusive, here -0.05 against -0.051.
    const Case cases[] = {
        {"inside", "12/3", 8, 2, true},
        {"on the boundary within 0.05", "12/3", 5, -0.05, true},
        {"just off the boundary", "12/3", 5, -0.051, false},
        {"other text", "12/4", 8, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        EXPECT_EQ(dpd::label_can_represent_exported_entity(info, *text("EGDE", c.shown, c.x, c.y)),
                  c.accepted);
    }
    // A new object takes only an unlinked label of the point-number layer.
    const auto fresh = object("EGDE", "p2", {{0, 0}, {10, 0}, {10, 10}}, "new",
                              Value::map({{"identyfikator", Value("12/3")}}));
    // The same text at the same place was accepted for the modified object above; the object's
    // status "new" makes the layer matter. Blanks around the layer name are ignored.
    auto lbl = text("EGDE", "12/3", 8, 2);
    EXPECT_FALSE(dpd::label_can_represent_exported_entity(info_of(fresh), *lbl));
    lbl->layer = " txt_punkty ";
    EXPECT_TRUE(dpd::label_can_represent_exported_entity(info_of(fresh), *lbl));
    // ... or a text drawn in this work with its number, in or on it, on any layer;
    // a register label (or one of another status) of another layer is never taken.
    const struct {
        const char* status;
        const char* shown;
        double x, y;
        bool accepted;
    } drawn[] = {
        {"new", "12/3", 8, 2, true},       {"new", "12/3", 5, -0.05, true},
        {"new", "12/3", 5, -0.051, false}, {"new", "12/4", 8, 2, false},
        {"from_gml", "12/3", 8, 2, false}, {"modified", "12/3", 8, 2, false},
        {"deleted", "12/3", 8, 2, false},
    };
    for (const auto& c : drawn) {
        SCOPED_TRACE(std::string(c.status) + " " + c.shown);
        auto copy = text("EGDE", c.shown, c.x, c.y);
        copy->layer = "EGB_DZIALKA_OPIS";
        copy->gml_status = c.status;
        EXPECT_EQ(dpd::label_can_represent_exported_entity(info_of(fresh), *copy), c.accepted);
    }
    // Without an expected text an unlinked label is never taken.
    const auto plain = object("EGDE", "p3", {{0, 0}, {10, 0}, {10, 10}});
    // Both texts are empty here and the place fits, yet an empty expected text does not count as a
    // match.
    EXPECT_FALSE(dpd::label_can_represent_exported_entity(info_of(plain), *text("EGDE", "", 8, 2)));

    // Lines and points: within 5 m, inclusive.
    const auto pipe = object("SUWO", "w1", {{0, 0}, {10, 0}}, "modified",
                             Value::map({{"identyfikator", Value("W")}}));
    // Measured to the nearest place on the line: (5, 5) is 5 away from it, though over 7 from
    // either end.
    EXPECT_TRUE(
        dpd::label_can_represent_exported_entity(info_of(pipe), *text("SUWO", "W", 5, 5.0)));
    EXPECT_FALSE(
        dpd::label_can_represent_exported_entity(info_of(pipe), *text("SUWO", "W", 5, 5.01)));
    const auto two = object("EGDE", "p4", {{0, 0}, {10, 0}}, "modified",
                            Value::map({{"identyfikator", Value("7")}}));
    auto two_info = info_of(two);
    // A polygon of two points has no area to lie in, so the 5 m bound applies. It is measured from
    // a vertex: (3, 4) is exactly 5 from (0, 0) but 4 from the segment, and (3, 4.01) is already
    // beyond.
    two_info.geom_type = GT::POLYGON;
    EXPECT_TRUE(dpd::unlinked_label_matches_current_object(two_info, *text("EGDE", "7", 3, 4)));
    EXPECT_FALSE(dpd::unlinked_label_matches_current_object(two_info, *text("EGDE", "7", 3, 4.01)));
}

TEST_F(label_matching, label_point_rotation_and_parent_links) {
    auto lbl = text("SURZ", "", 100.0, 200.0);
    // Label points come back as (northing, easting), so the label drawn at (100, 200) reads (200,
    // 100).
    EXPECT_EQ(dpd::label_entity_point_ne(*lbl), (dpd::Point{200.0, 100.0}));
    lbl->text_height = 2.0;
    lbl->gml_attributes =
        Value::map({{"_cad_rzedna_anchor_offset_uv", Value::list({Value(0.5), Value(-1.0)})}});
    // The offset counts in text heights and is subtracted: (0.5, -1.0) times 2 is (1, -2), giving
    // easting 99 and northing 202.
    EXPECT_EQ(dpd::label_entity_point_ne(*lbl), (dpd::Point{202.0, 99.0}));
    lbl->text_rotation = 90;
    // The offset turns with the text: (1, -2) turned by 90 degrees is (2, 1), so the point becomes
    // easting 98 and northing 199.
    const auto turned = dpd::label_entity_point_ne(*lbl);
    EXPECT_NEAR(turned->first, 199.0, 1e-9);
    EXPECT_NEAR(turned->second, 98.0, 1e-9);
    // Without a text height the offset has no scale, and the plain insertion point is returned;
    // the same goes below for an offset of three numbers.
    lbl->text_height = 0.0;
    EXPECT_EQ(dpd::label_entity_point_ne(*lbl), (dpd::Point{200.0, 100.0}));
    lbl->text_height = 2.0;
    lbl->gml_attributes = Value::map(
        {{"_cad_rzedna_anchor_offset_uv", Value::list({Value(0.5), Value(1), Value(1)})}});
    EXPECT_EQ(dpd::label_entity_point_ne(*lbl), (dpd::Point{200.0, 100.0}));

    // Degrees become radians of the opposite sense, and a turn beyond 360 is not reduced: 370
    // degrees give -6.4577, not -0.1745.
    EXPECT_DOUBLE_EQ(*dpd::label_entity_rotation_internal(*lbl), -1.5707963267948966);
    lbl->text_rotation = 370;
    EXPECT_NEAR(*dpd::label_entity_rotation_internal(*lbl), -6.4577, 1e-4);

    auto parcel = object("EGDE", "abc", square);
    parcel->gml_version_id = "2020-01-02T10:11:12";
    // Without a namespace no full id can be built, so the result is empty. With one, the parts are
    // joined by underscores, and the colons of the version become hyphens.
    EXPECT_EQ(dpd::entity_parent_gml_id_for_label(*parcel), "");
    parcel->gml_przestrzen_nazw = "PL.PZGiK.1465.EGiB";
    EXPECT_EQ(dpd::entity_parent_gml_id_for_label(*parcel),
              "PL.PZGiK.1465.EGiB_abc_2020-01-02T10-11-12");
    auto label = text("EGDE", "", 1, 1);
    // Taken before linking: if the link were written into a map shared with this copy, the check
    // that it is still empty would fail.
    const Value shared = label->gml_attributes;
    dpd::ensure_label_parent_link(*parcel, *label);
    EXPECT_EQ(
        label->gml_attributes,
        Value::map({{"label_parent_local_id", Value("abc")},
                    {"label_parent_gml_id", Value("PL.PZGiK.1465.EGiB_abc_2020-01-02T10-11-12")},
                    {"label_parent_version_id", Value("2020-01-02T10:11:12")}}));
    EXPECT_TRUE(shared.empty());

    // A version id that already is a whole reference, with the namespace and local id in it, is
    // returned as it stands and not joined again.
    parcel->gml_version_id = "PL.PZGiK.1465.EGiB_abc_2020";
    EXPECT_EQ(dpd::entity_parent_gml_id_for_label(*parcel), "PL.PZGiK.1465.EGiB_abc_2020");
    // An existing label_parent_local_id is left alone even when empty, since its presence counts;
    // the missing gml id is filled in. No version entry is expected when the version is a whole
    // reference.
    auto second = text("EGDE", "", 1, 1, attr_link("label_parent_local_id", ""));
    dpd::ensure_label_parent_link(*parcel, *second);
    EXPECT_EQ(second->gml_attributes,
              Value::map({{"label_parent_local_id", Value("")},
                          {"label_parent_gml_id", Value("PL.PZGiK.1465.EGiB_abc_2020")}}));
}

TEST_F(label_matching, match_info_of_an_object) {
    const auto rzedna = object("GES_Rzedna", "r1", {{1, 2}});
    const auto info = info_of(rzedna);
    EXPECT_EQ(info.code, "GES_Rzedna");
    EXPECT_EQ(info.geom_type, GT::POINT);
    // A point list passed in replaces the object's own points, so an empty one leaves nothing to
    // match although the object has a point. A text entity and an unknown code give no info
    // either.
    EXPECT_FALSE(dpd::prepare_label_match_info(rzedna, PointList{}).has_value());
    EXPECT_FALSE(dpd::prepare_label_match_info(text("EGDE", "1", 0, 0)).has_value());
    EXPECT_FALSE(dpd::prepare_label_match_info(object("XXXX", "x", {{0, 0}})).has_value());

    struct Case {
        PointList points;
        bool closed;
        const char* geometry;
        GT expected;
    };
    // Closing needs three points to make a polygon; two closed ones count as a point. The stored
    // geometry "line" outranks the closed flag.
    const Case cases[] = {
        {{{0, 0}, {1, 0}}, true, "", GT::POINT},
        {{{0, 0}, {1, 0}, {1, 1}}, true, "", GT::POLYGON},
        {{{0, 0}, {1, 0}}, false, "", GT::CURVE},
        {{{0, 0}, {1, 0}, {1, 1}}, true, "line", GT::CURVE},
    };
    for (const auto& c : cases) {
        auto fence = object("OTOG", "f", c.points);
        fence->is_closed = c.closed;
        fence->gml_geometry = c.geometry;
        EXPECT_EQ(info_of(fence).geom_type, c.expected)
            << c.points.size() << c.closed << c.geometry;
    }
    const auto stored = object("EGDE", "p", square, "modified",
                               Value::map({{"label_position", Value::list({Value(7), Value(3)})}}));
    // The stored pair is already northing first, so it is kept in its order, unlike drawn label
    // points; the same numbers written as one text are not read.
    EXPECT_EQ(info_of(stored).stored_label_ne, (dpd::Point{7.0, 3.0}));
    const auto as_text =
        object("EGDE", "p", square, "modified", Value::map({{"label_position", Value("7 3")}}));
    EXPECT_FALSE(info_of(as_text).stored_label_ne.has_value());
    // A compound symbol is matched by its formal points.
    auto symbol = object("EGPG", "s", {{50, 50}});
    symbol->gml_attributes = Value::map(
        {{kal::host::multipart_marks::COMPOUND_SYMBOL_META_KEY,
          Value::map({{"formal_points", Value::list({Value::list({Value(1.0), Value(2.0)})})}})}});
    EXPECT_EQ(info_of(symbol).src_pts, (PointList{{1.0, 2.0}}));
}

TEST_F(label_matching, scores_by_geometry_kind) {
    const auto parcel =
        object("EGDE", "p", square, "modified", Value::map({{"identyfikator", Value("12")}}));
    const auto info = info_of(parcel);
    const auto score = [&](const EntityPtr& lbl, bool exact = false) {
        return dpd::compute_label_match_score(info, *lbl, exact);
    };
    // Scores compare slot by slot and the smaller wins. Slot 0 holds 1 for a text other than the
    // expected one, and slot 1 holds 1 for a place outside the polygon, with 0.05 allowed;
    // trailing dots of the text are ignored.
    const auto near = score(text("EGDE", "12..", 5, -0.05));
    ASSERT_TRUE(near);
    EXPECT_EQ((*near)[0], 0.0);
    EXPECT_EQ((*near)[1], 0.0);
    // The link gets this label scored at all, as its text differs and it lies 0.06 off the edge.
    // Passing true as the last argument brings slot 0 down to 0.
    const auto linked_far =
        score(text("EGDE", "12a", 5, -0.06, attr_link("label_parent_local_id", "p")));
    ASSERT_TRUE(linked_far);
    EXPECT_EQ((*linked_far)[0], 1.0);
    EXPECT_EQ((*linked_far)[1], 1.0);
    EXPECT_EQ(
        (*score(text("EGDE", "12a", 5, -0.06, attr_link("label_parent_local_id", "p")), true))[0],
        0.0);

    // A point: the stored distance comes before the centroid distance.
    const auto point = object("EGPG", "g", {{0, 0}}, "modified",
                              Value::map({{"nr_punktu", Value("5")},
                                          {"label_position", Value::list({Value(0), Value(1)})}}));
    const auto pinfo = info_of(point);
    // Both labels are 1 away from the point, so the centroid cannot part them. The stored position
    // is northing 0, easting 1, which is where b stands, while a is about 1.41 from it.
    const auto a = dpd::compute_label_match_score(
        pinfo, *text("EGPG", "5", 0, 1, attr_link("label_parent_local_id", "g")));
    const auto b = dpd::compute_label_match_score(
        pinfo, *text("EGPG", "5", 1, 0, attr_link("label_parent_local_id", "g")));
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)[1], (*a)[3]);
    EXPECT_LT(*b, *a);
    // A boundary point never takes a label of another number.
    EXPECT_FALSE(dpd::compute_label_match_score(
        pinfo, *text("EGPG", "6", 0, 0, attr_link("label_parent_local_id", "g"))));
}

TEST_F(label_matching, single_object_pools) {
    const auto parcel = object("EGDE", "p", square);
    const auto inside = text("EGDE", "", 5, 5);
    const auto far_linked = text("EGDE", "", 500, 500, attr_link("label_parent_local_id", "p"));
    const auto other = text("EGDE", "", 5, 5, attr_link("label_parent_local_id", "q"));
    auto same_id = text("EGDE", "", 400, 400);
    same_id->gml_local_id = "p";
    const auto opis = text("GES_Rzedna_OPIS", "", 0, 0, attr_link("label_parent_local_id", "p"));
    // Labels naming the object by parent link come before those sharing its own id, whatever the
    // list order or distance. The unlinked label in the middle of the square is passed over in
    // both calls.
    EXPECT_EQ(dpd::match_current_label_entity(parcel, {other, inside, same_id, far_linked}, square,
                                              GT::POLYGON, Value(), "x"),
              far_linked);
    EXPECT_EQ(
        dpd::match_current_label_entity(parcel, {other, inside, same_id}, square, GT::POLYGON),
        same_id);
    EXPECT_EQ(dpd::match_current_label_entity(parcel, {other}, square, GT::POLYGON), nullptr);
    const auto rzedna = object("GES_Rzedna", "p", {{0, 0}});
    EXPECT_EQ(dpd::match_current_label_entity(rzedna, {opis}, {{0, 0}}, GT::POINT), opis);
    EXPECT_EQ(dpd::match_current_label_entity(object("EGDE", " ", square), {far_linked}, square,
                                              GT::POLYGON),
              nullptr);
    // Equal scores: the earlier label keeps its place.
    const auto twin_a = text("EGDE", "", 500, 500, attr_link("label_parent_local_id", "p"));
    EXPECT_EQ(dpd::match_current_label_entity(parcel, {far_linked, twin_a}, square, GT::POLYGON),
              far_linked);
    // The stored position decides between two labels at one centroid distance.
    EXPECT_EQ(dpd::match_current_label_entity(
                  parcel,
                  {text("EGDE", "", 6, 5, attr_link("label_parent_local_id", "p")), twin_a,
                   text("EGDE", "", 4, 5, attr_link("label_parent_local_id", "p"))},
                  square, GT::POLYGON, Value::list({Value(5), Value(4)}))
                  ->points.front(),
              (dpd::Point{4, 5}));
}

TEST_F(label_matching, greedy_ties_and_the_first_pass_by_text) {
    // One label at the same score for two objects: the earlier object.
    const auto a =
        object("EGPG", "a", {{0, 0}}, "modified", Value::map({{"nr_punktu", Value("1")}}));
    const auto b =
        object("EGPG", "b", {{2, 0}}, "modified", Value::map({{"nr_punktu", Value("1")}}));
    const auto lbl = text("EGPG", "1", 1, 0);
    const auto ia = info_of(a);
    const auto ib = info_of(b);
    // The label is 1 from either point and both expect its text, so the scores are equal and the
    // order of the group decides, as the reversed call shows.
    auto assigned = dpd::assign_label_group_greedy({&ia, &ib}, {lbl});
    ASSERT_EQ(assigned.size(), 1u);
    EXPECT_EQ(assigned.at(a.get()), lbl);
    assigned = dpd::assign_label_group_greedy({&ib, &ia}, {lbl});
    EXPECT_EQ(assigned.at(b.get()), lbl);

    // Texts 12 and 13, each lying nearer the other point: each gets its own.
    const auto p12 =
        object("EGPG", "p12", {{0, 0}}, "modified", Value::map({{"nr_punktu", Value("12")}}));
    const auto p13 =
        object("EGPG", "p13", {{2, 0}}, "modified", Value::map({{"nr_punktu", Value("13")}}));
    // By distance alone the labels would be swapped: 13 is 0.5 from p12 and 1.5 from p13.
    const auto l13 = text("EGPG", "13", 0.5, 0);
    const auto l12 = text("EGPG", "12", 1.5, 0);
    const auto batch = dpd::preassign_current_label_entities(
        {{p12, std::nullopt, std::nullopt}, {p13, std::nullopt, std::nullopt}}, {l13, l12});
    EXPECT_EQ(batch.at(p12.get()), l12);
    EXPECT_EQ(batch.at(p13.get()), l13);

    // Second pass: a linked label of another text is still taken.
    const auto parcel =
        object("EGDE", "d", square, "modified", Value::map({{"identyfikator", Value("5")}}));
    const auto linked = text("EGDE", "7", 50, 50, attr_link("label_parent_local_id", "d"));
    auto mtext = text("EGDE", "5", 5, 5);
    // Its text and place would fit, but an entity that is not a text is no candidate, so the
    // linked label with another text and a far place is taken.
    mtext->entity_type = "CIRCLE";
    const auto second = dpd::preassign_current_label_entities(
        {{parcel, std::nullopt, std::nullopt}}, {mtext, linked});
    EXPECT_EQ(second.at(parcel.get()), linked);
    EXPECT_TRUE(dpd::preassign_current_label_entities({}, {linked}).empty());
    EXPECT_TRUE(dpd::preassign_current_label_entities(
                    {{text("EGDE", "", 0, 0), std::nullopt, std::nullopt}}, {linked})
                    .empty());
}

TEST_F(label_matching, indexed_groups_give_the_brute_force_result) {
    // Many unlinked labels on a grid against many objects: the index of a
    // large group must find every pair the plain scan finds.
    std::vector<dpd::LabelMatchItem> items;
    std::vector<dpd::LabelMatchInfo> infos;
    EntityList labels;
    // Squares of side 6 stand 7 apart. The texts agree when i leaves 0, 1 or 5 on division by 6,
    // which is 15 of 30, and labels with i % 5 == 4 fall 1 below their square; 12 pairs are left,
    // enough for the count checked at the end.
    for (int i = 0; i < 30; ++i) {
        const double x = 7.0 * i;
        auto ent =
            object("EGDE", "d" + std::to_string(i), {{x, 0}, {x + 6, 0}, {x + 6, 6}, {x, 6}},
                   "modified", Value::map({{"identyfikator", Value(i % 3 == 0 ? "A" : "B")}}));
        items.push_back({ent, std::nullopt, std::nullopt});
        infos.push_back(info_of(ent));
        labels.push_back(text("EGDE", i % 2 == 0 ? "A" : "B", x + 3 + (i % 4), 3 - (i % 5)));
    }
    // Pointers are taken once infos is complete, since growing the vector could move its elements
    // and leave them dangling.
    std::vector<const dpd::LabelMatchInfo*> group;
    for (const auto& info : infos) {
        group.push_back(&info);
    }
    const auto indexed = dpd::assign_label_group_greedy(group, labels);
    // The plain scan: object by object against every label, smallest first.
    std::vector<bool> info_done(infos.size()), label_done(labels.size());
    dpd::LabelAssignment plain;
    while (true) {
        std::optional<dpd::LabelMatchScore> best;
        std::size_t bi = 0, bj = 0;
        for (std::size_t i = 0; i < infos.size(); ++i) {
            for (std::size_t j = 0; j < labels.size(); ++j) {
                if (info_done[i] || label_done[j]) {
                    continue;
                }
                const auto s = dpd::compute_label_match_score(infos[i], *labels[j]);
                // The strict < keeps the earliest object, then the earliest label, among equal
                // scores, the tie rule the indexed search has to share.
                if (s && (!best || *s < *best)) {
                    best = s;
                    bi = i;
                    bj = j;
                }
            }
        }
        if (!best) {
            break;
        }
        // An object and its label leave the pool together, so each is used once and the loop ends
        // when no open pair has a score.
        info_done[bi] = label_done[bj] = true;
        plain.emplace(infos[bi].ent.get(), labels[bj]);
    }
    // Guards against two results that agree because hardly anything was paired.
    EXPECT_GT(plain.size(), 10u);
    EXPECT_EQ(indexed, plain);
}
