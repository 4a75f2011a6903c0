// The object set of the registers outside the versioned cadastral builder:
// point parts joined into multipoints, history copies in their places, the
// label positions handed to modified objects, building references emptied,
// and the elevation points that utility objects link to.

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/xml/xml.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/height_links/height_links.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/egib_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace rf = kal::host::register_features;
namespace hl = kal::host::height_links;

// Handed to the builder as its time in the tests below, so the objects they check don't depend on
// the clock.
const std::string T = "2025-03-01T12:00:00";

class standard_objects : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        hl::register_standin();
    }
};

// Takes xy as drawn, x (easting) first, while built objects list northing first: {1.0, 2.0} here
// is expected as {2.0, 1.0} later. Current and source positions start out equal, so a test about a
// move has to overwrite gml_original_points itself. The namespace "NS" matches the one build()
// passes. The version argument matters for deleted parts, whose group key contains it.
EntityPtr point(const std::string& code, const std::string& local, const std::string& status,
                std::pair<double, double> xy, const std::string& version = "2024-01-01T10:00:00") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "POINT";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->gml_local_id = local;
    ent->gml_version_id = version;
    ent->gml_przestrzen_nazw = "NS";
    ent->gml_start_obiekt = "2020-05-05T08:00:00";
    ent->points = {xy};
    ent->gml_original_points = {xy};
    ent->gml_attributes = Value::map();
    ent->gml_original_attributes = Value::map();
    return ent;
}

// Borrows the identity fields from point() with a dummy position, then replaces the entity type
// and both point lists.
EntityPtr line(const std::string& code, const std::string& local, const std::string& status,
               PointList points) {
    auto ent = point(code, local, status, {0.0, 0.0});
    ent->entity_type = "LWPOLYLINE";
    // Copied here and moved on the next line; in the other order the current geometry would be
    // taken from an emptied list.
    ent->points = points;
    ent->gml_original_points = std::move(points);
    return ent;
}

// Defaults mean no history copies of modified objects, no status overrides, no elevation links and
// no labels, so a test turns on just the option it is about.
std::vector<dpd::GMLObjectPtr> build(const EntityList& entities,
                                     const dpd::StandardObjectsOptions& options = {},
                                     const EntityList& labels = {}) {
    return dpd::build_standard_objects(entities, labels, "NS", T, options);
}

/// (lokalnyId, change type) of each object, in order.
std::vector<std::pair<std::string, std::string>>
roles(const std::vector<dpd::GMLObjectPtr>& objects) {
    // Keeps the builder's order, so a comparison with this list checks the place of each copy as
    // well as its role.
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& obj : objects) {
        out.emplace_back(obj->lokalny_id, obj->change_type);
    }
    return out;
}

// A joined multipoint travels as a POLYGON with a "MultiPoint" marker, and the marker must stand
// both in the object's field and in its attributes. The optional is tested before it is
// dereferenced, so an object without the field yields false.
bool multipoint(const dpd::GMLObjectPtr& obj) {
    const auto wrapper = obj->get_field("gml_geom_wrapper");
    return obj->geometry_type == rf::GeometryType::POLYGON && wrapper &&
           *wrapper == Value("MultiPoint") &&
           obj->attributes.get_or("gml_geom_wrapper") == Value("MultiPoint");
}

/// My own reading of a utility sample: lokalnyId of each current feature ->
/// the (namespace, lokalnyId) that its rzednaObiektu references name.
std::map<std::string, std::set<dpd::RzednaKey>> sample_height_links(const std::string& path) {
    namespace xml = kal::xml;
    const auto doc = xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    std::map<std::string, std::set<dpd::RzednaKey>> links;
    // Features sit two levels below the root: each child of the root is a wrapper, and its
    // children are the features.
    for (const auto& member : doc.root().children()) {
        for (const auto& feature : member.children()) {
            std::string local;
            bool current = true;
            std::set<dpd::RzednaKey> heights;
            // Walks all depths, because the id, the end dates and the references needn't be direct
            // children of the feature.
            for (const auto& node : feature.iter_descendants()) {
                const auto name = node.local_name_view();
                // The first non-empty lokalnyId in document order is taken as the feature's own; a
                // later one nested deeper in the same feature doesn't replace it.
                if (name == "lokalnyId" && local.empty()) {
                    local = node.text().value_or("");
                } else if ((name == "koniecObiekt" || name == "koniecWersjaObiekt") &&
                           !node.text().value_or("").empty()) {
                    // An end element counts only when it has text; an empty one leaves the feature
                    // current.
                    current = false;
                } else if (name == "rzednaObiektu") {
                    // The attribute is looked up by its namespace-qualified name, so the prefix
                    // used in the file doesn't matter. A reference without it becomes an empty
                    // string and is dropped by the underscore check below.
                    const std::string href =
                        node.get("{http://www.w3.org/1999/xlink}href").value_or("");
                    // The namespace ends at the first underscore and the version starts after the
                    // last. "NS_r1_v1" gives (NS, r1), and "NS_a_b_v1" gives (NS, a_b). "NS_r1"
                    // has a single underscore, so last equals first and the reference is skipped.
                    const auto first = href.find('_');
                    const auto last = href.rfind('_');
                    if (first != std::string::npos && last > first) {
                        heights.insert(
                            {href.substr(0, first), href.substr(first + 1, last - first - 1)});
                    }
                }
            }
            // Closed features and features without references get no entry, so a lookup with at()
            // on such an id throws. Current features with the same lokalnyId merge their
            // references into one set.
            if (current && !heights.empty()) {
                links[local].insert(heights.begin(), heights.end());
            }
        }
    }
    return links;
}

} // namespace

// Both parts share code, namespace and id, so only status and version can separate them. The first
// part keeps the default version 2024-01-01T10:00:00; a case with 2023-01-01T10:00:00 is therefore
// one with two versions.
TEST_F(standard_objects, point_parts_group_by_status_and_the_version_of_deleted_parts) {
    struct Case {
        const char* note;
        const char* first_status;
        const char* second_status;
        const char* second_version;
        std::size_t objects;
        bool joined;
    };
    // The first and third rows have the same pair of versions and differ in status alone: from_gml
    // parts join into one object, deleted parts stay two. The version separates parts only when
    // they are deleted.
    const Case cases[] = {
        {"current parts of two versions form one object", "from_gml", "from_gml",
         "2023-01-01T10:00:00", 1, true},
        {"new parts of one object", "new", "new", "2024-01-01T10:00:00", 1, true},
        {"deleted parts of two versions stay apart", "deleted", "deleted", "2023-01-01T10:00:00", 2,
         false},
        {"deleted parts of one version form one closing copy", "deleted", "deleted",
         "2024-01-01T10:00:00", 1, true},
        {"a new and an unchanged part never share a group", "new", "from_gml",
         "2024-01-01T10:00:00", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto a = point("OTRZ", "R1", c.first_status, {1.0, 2.0});
        const auto b = point("OTRZ", "R1", c.second_status, {3.0, 4.0}, c.second_version);
        const auto objects = build({a, b});
        // An assertion rather than an expectation, because objects[0] is read right after it.
        ASSERT_EQ(objects.size(), c.objects);
        EXPECT_EQ(multipoint(objects[0]), c.joined);
        if (c.joined) {
            // (northing, easting) in entity order.
            EXPECT_EQ(objects[0]->coordinates, (rf::CoordinateList{{2.0, 1.0}, {4.0, 3.0}}));
        } else {
            // Parts kept apart must hold their own position only; a second coordinate would mean
            // that one part's geometry leaked into the other object.
            for (const auto& obj : objects) {
                EXPECT_EQ(obj->coordinates.size(), 1U);
            }
        }
    }
}

// The key is (code, namespace, lokalnyId, version slot, status). An entity without a key isn't
// joined with others, so each rejected case below is one that must stay an object of its own.
TEST_F(standard_objects, only_point_entities_with_a_lokalny_id_and_a_point_kind_are_grouped) {
    // For a part that isn't deleted the version slot holds the word "current" instead of the
    // version id. This is what lets parts of different versions meet in one group.
    EXPECT_EQ(dpd::point_duplicate_group_key(*point("OTRZ", "R1", "modified", {0, 0})),
              (dpd::PointGroupKey{"OTRZ", "NS", "R1", "current", "modified"}));
    // Id and version are trimmed before they enter the key, so " R1 " and "R1" name the same
    // object and " V7 " becomes "V7".
    EXPECT_EQ(dpd::point_duplicate_group_key(*point("OTRZ", " R1 ", "deleted", {0, 0}, " V7 ")),
              (dpd::PointGroupKey{"OTRZ", "NS", "R1", "V7", "deleted"}));
    // An empty status is read as "new", so such a part groups with parts marked new and not with
    // unchanged ones.
    EXPECT_EQ(std::get<4>(*dpd::point_duplicate_group_key(*point("OTRZ", "R1", "", {0, 0}))),
              "new");
    auto circle = point("OTRZ", "R1", "from_gml", {0, 0});
    circle->entity_type = "CIRCLE";
    // CIRCLE is accepted as a drawn point as well; the entity type need not be POINT.
    EXPECT_TRUE(dpd::point_duplicate_group_key(*circle));
    // An id of blanks is empty after trimming. Without this rule unrelated points lacking an id
    // would fall into one group.
    EXPECT_FALSE(dpd::point_duplicate_group_key(*point("OTRZ", "  ", "from_gml", {0, 0})));
    auto drawn_as_line = point("OTRZ", "R1", "from_gml", {0, 0});
    drawn_as_line->entity_type = "LINE";
    EXPECT_FALSE(dpd::point_duplicate_group_key(*drawn_as_line));
    // A line code drawn as a point entity, and a code whose kind follows what was drawn.
    EXPECT_FALSE(dpd::point_duplicate_group_key(*point("SUWO", "W1", "from_gml", {0, 0})));
    // For OTOG the code alone doesn't decide: with no gml_geometry there is no key, even though
    // the entity is a POINT, and setting it to "point" gives one.
    auto fence = point("OTOG", "F1", "from_gml", {0, 0});
    EXPECT_FALSE(dpd::point_duplicate_group_key(*fence));
    fence->gml_geometry = "point";
    EXPECT_TRUE(dpd::point_duplicate_group_key(*fence));
    EXPECT_TRUE(dpd::point_duplicate_group_key(*point("XXXX", "U1", "from_gml", {0, 0})));

    // The two lines agree in code, namespace, id and status, yet they remain two groups: joining
    // by identity is limited to point parts.
    const auto l1 = line("OTOG", "F1", "from_gml", {{0, 0}, {1, 0}});
    const auto l2 = line("OTOG", "F1", "from_gml", {{1, 0}, {2, 0}});
    const auto groups = dpd::group_standard_export_entities({l1, l2});
    EXPECT_EQ(groups.size(), 2U);
}

// The first position has x = 10.0000001, which rounds to 10.000000 at six decimals. A second x of
// 10.0000004 rounds to the same value and is dropped as a duplicate; 10.0000006 rounds to
// 10.000001 and counts as another position, though it lies only half a micrometre away.
TEST_F(standard_objects, positions_equal_at_six_decimals_count_once) {
    struct Case {
        const char* note;
        double second_x;
        std::size_t distinct;
    };
    const Case cases[] = {
        {"equal", 10.0, 1},
        {"both round to 10.000000", 10.0000004, 1},
        {"rounds to the next micrometre", 10.0000006, 2},
        {"a micrometre apart", 10.000001, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        const auto a = point("OTRZ", "R1", "from_gml", {10.0000001, 20.0});
        const auto b = point("OTRZ", "R1", "from_gml", {c.second_x, 20.0});
        const auto coords = dpd::group_point_coords_ne({a, b});
        ASSERT_EQ(coords.size(), c.distinct);
        // Rounding serves the comparison only. The position that is kept is the first one, with
        // its full value 10.0000001.
        EXPECT_EQ(coords[0], (rf::Coordinate{20.0, 10.0000001}));
        const auto objects = build({a, b});
        ASSERT_EQ(objects.size(), 1U);
        // The number of distinct positions decides, not the number of entities: two parts on one
        // spot give a single object with plain point geometry.
        EXPECT_EQ(multipoint(objects[0]), c.distinct == 2);
    }
    // The source points serve the history copies; an empty list falls back to the current point.
    const auto moved = point("OTRZ", "R1", "modified", {5.0, 6.0});
    // Makes source and current position differ, so the result shows which of the two was read: the
    // source (1, 2) appears as {2.0, 1.0}, the current one would be {6.0, 5.0}.
    moved->gml_original_points = {{1.0, 2.0}};
    const auto plain = point("OTRZ", "R1", "modified", {7.0, 8.0});
    plain->gml_original_points.clear();
    // The second argument selects the source positions. The fallback is taken per entity: the
    // cleared one contributes its current (7, 8) as {8.0, 7.0} while the other still uses its
    // source.
    EXPECT_EQ(dpd::group_point_coords_ne({moved, plain}, true),
              (rf::CoordinateList{{2.0, 1.0}, {8.0, 7.0}}));
    // A null object comes back as null, even when the group has positions to apply.
    EXPECT_EQ(dpd::apply_multipoint_group_geometry(nullptr, {moved, plain}), nullptr);
}

TEST_F(standard_objects, history_copies_stand_before_the_current_objects_of_their_group) {
    const auto kept = line("OTOG", "K1", "from_gml", {{0, 0}, {5, 0}});
    const auto changed = line("OTOG", "M1", "modified", {{0, 1}, {5, 1.5}});
    // The source ends at y = 1 and the current line at y = 1.5, so the second coordinate tells the
    // archived copy from the modified object.
    changed->gml_original_points = {{0, 1}, {5, 1}};
    const auto gone = line("OTOG", "D1", "deleted", {{0, 2}, {5, 2}});
    const EntityList entities = {kept, changed, gone};

    dpd::StandardObjectsOptions with_history;
    // Adds an archived copy for modified entities only. The deleted entity yields its closing copy
    // with or without this option, as the build with default options further down shows.
    with_history.include_modified_history = true;
    const auto objects = build(entities, with_history);
    using Roles = std::vector<std::pair<std::string, std::string>>;
    // One modified entity gives two objects, so from here on the object index runs ahead of the
    // entity index: M1 is entity 1 but fills objects 1 and 2, and D1 moves to 3.
    EXPECT_EQ(
        roles(objects),
        (Roles{
            {"K1", "unchanged"}, {"M1", "historical"}, {"M1", "modified"}, {"D1", "historical"}}));
    // The archived copy has the source geometry, the closing copy an end.
    EXPECT_EQ(objects[1]->coordinates, (rf::CoordinateList{{1.0, 0.0}, {1.0, 5.0}}));
    EXPECT_EQ(objects[2]->coordinates, (rf::CoordinateList{{1.0, 0.0}, {1.5, 5.0}}));
    // Both copies have the role "historical", and the end date separates them: the archived state
    // of a living object carries no koniec_obiekt, while the closing copy of a deleted one must
    // carry at least one of the two ends.
    EXPECT_TRUE(objects[1]->koniec_obiekt.empty());
    EXPECT_FALSE(objects[3]->koniec_obiekt.empty() && objects[3]->koniec_wersja_obiekt.empty());

    EXPECT_EQ(roles(build(entities)),
              (Roles{{"K1", "unchanged"}, {"M1", "modified"}, {"D1", "historical"}}));
    // An override replaces the own status for this build only.
    dpd::StatusOverrides overrides = {{kept.get(), "supporting"}, {changed.get(), "deleted"}};
    // Overrides are keyed by the entity's address, not by its id, so they apply to these very
    // entity objects. D1 has no entry and keeps its own status.
    dpd::StandardObjectsOptions overridden;
    // The option stores a pointer to the map, so the map has to outlive the build.
    overridden.status_overrides = &overrides;
    EXPECT_EQ(roles(build(entities, overridden)),
              (Roles{{"K1", "supporting"}, {"M1", "historical"}, {"D1", "historical"}}));
    // The role comes from the override, but the entity itself must not be rewritten, or a later
    // build without overrides would treat M1 as deleted.
    EXPECT_EQ(changed->gml_status, "modified");
}

TEST_F(standard_objects, a_deleted_split_original_is_marked_in_its_closing_copy) {
    // The deleted path runs from x = 0 to 10, and the two new lines cover 0 to 5 and 5 to 10 of
    // it. Together they cover all of it, which makes the deleted line a split original.
    const auto original = line("OTOG", "F0", "deleted", {{0, 0}, {10, 0}});
    const auto left = line("OTOG", "F1", "new", {{0, 0}, {5, 0}});
    const auto right = line("OTOG", "F2", "new", {{5, 0}, {10, 0}});
    const auto objects = build({original, left, right});
    ASSERT_EQ(objects.size(), 3U);
    EXPECT_EQ(objects[0]->change_type, "historical");
    EXPECT_EQ(objects[0]->attributes.get_or("_split_closed_original"), Value(true));
    // The mark is also written into the source entity's attributes, so the build changes its input
    // here. Code that reuses the entity afterwards will find the flag there.
    EXPECT_EQ(original->gml_attributes.get_or("_split_closed_original"), Value(true));

    // One fragment covers too little of the path: no split original.
    const auto lone = line("OTOG", "G0", "deleted", {{0, 5}, {10, 5}});
    // Covers 5 of the 10 units of the deleted path. It is built apart from the first three lines,
    // so their fragments can't count for it.
    const auto part = line("OTOG", "G1", "new", {{0, 5}, {5, 5}});
    const auto plain = build({lone, part});
    ASSERT_EQ(plain.size(), 2U);
    EXPECT_FALSE(plain[0]->attributes.contains("_split_closed_original"));
}

TEST_F(standard_objects,
       modified_objects_receive_the_label_positions_and_deleted_label_ids_of_their_register) {
    // Both entities get a source presentation in their original attributes. As this is the same
    // for M1 and K1, the difference in the result comes from their status.
    const auto make = [](const std::string& local, const std::string& status) {
        auto ent = line("OTOG", local, status, {{0, 0}, {5, 0}});
        Value original = Value::map();
        original.set(dpd::bound().SOURCE_PRESENTATION_XMLS_ATTR,
                     Value::list({Value("<PrezentacjaGraficzna/>")}));
        ent->gml_original_attributes = original;
        return ent;
    };
    const auto changed = make("M1", "modified");
    const auto unchanged = make("K1", "from_gml");
    // A label is tied to its object by label_parent_local_id and to its source by
    // _source_label_id. The code is OTOG as on the objects, so all labels here belong to the same
    // register as their parents.
    const auto label = [](const std::string& parent, const std::string& id, double x, double y,
                          const std::string& status = "from_gml") {
        auto text = kal::host::sheet_items::make_entity();
        text->entity_type = "TEXT";
        text->gml_code = "OTOG";
        text->gml_status = status;
        text->points = {{x, y}};
        text->gml_attributes =
            Value::map({{"label_parent_local_id", Value(parent)}, {"_source_label_id", Value(id)}});
        return text;
    };
    // Of the four labels of M1 only one position survives: L1 occurs twice, L2 is deleted and one
    // has no source id. L9 belongs to the unchanged K1 and tests that a usable label alone isn't
    // enough.
    const EntityList labels = {label("M1", "L1", 1, 2), label("M1", "L1", 3, 4),
                               label("M1", "L2", 5, 6, "deleted"), label("M1", "", 7, 8),
                               label("K1", "L9", 9, 9)};
    // The key is register plus lokalnyId, because the same id may occur in two registers. M1
    // stands under both BDOT500 and GESUT, and a lookup by id alone would also bring in L6.
    const dpd::DeletedSourceLabelIds deleted = {
        {{"BDOT500", "M1"}, {"L5"}}, {{"BDOT500", "K1"}, {"L8"}}, {{"GESUT", "M1"}, {"L6"}}};
    dpd::StandardObjectsOptions options;
    options.deleted_source_label_ids = &deleted;
    const auto objects = build({changed, unchanged}, options, labels);
    ASSERT_EQ(objects.size(), 2U);
    const auto flags = objects[0]->get_field("source_presentation_changes");
    ASSERT_TRUE(flags && flags->is_map());
    // The later label of one id replaces the earlier position; deleted and unnamed labels give
    // none.
    EXPECT_EQ(flags->get_or("source_label_positions"),
              Value::map({{"L1", Value::tuple({Value(4.0), Value(3.0)})}}));
    EXPECT_EQ(flags->get_or("deleted_source_label_ids"), Value::set({Value("L5")}));
    // K1 has a label and an entry among the deleted ids, but its status is from_gml, so it gets no
    // change record. The field may be missing or hold none; both are accepted.
    const auto other = objects[1]->get_field("source_presentation_changes");
    EXPECT_TRUE(!other || other->is_none());
}

TEST_F(standard_objects, the_area_mode_empties_the_parcel_references_of_buildings_only) {
    // The same reference in three spellings, given to the building and the block alike, so a
    // difference between the two objects can't come from their input.
    Value attrs = Value::map({{"dzialka_zabudowana_ref", Value("#d1")},
                              {"dzialki_zabudowane_refs", Value::list({Value("#d1")})},
                              {"dzialkaZabudowana", Value("#d1")}});
    const auto house = egib("EGBU", "B1", "from_gml", square(0, 0, 10), attrs);
    const auto block_ = egib("EGBL", "K1", "from_gml", square(0, 0, 5), attrs);
    dpd::StandardObjectsOptions options;
    options.zurovide_empty_building_parcel_refs = true;
    const auto objects =
        dpd::build_standard_objects({house, block_}, {}, "PL.TEST.EGIB", T, options);
    ASSERT_EQ(objects.size(), 2U);
    // The fields are emptied by kind: the single reference becomes an empty string, the list an
    // empty list. Both remain present on the object, which is why they can be dereferenced here.
    EXPECT_EQ(*objects[0]->get_field("dzialka_zabudowana_ref"), Value(""));
    EXPECT_EQ(*objects[0]->get_field("dzialki_zabudowane_refs"), Value::list());
    for (const char* key :
         {"dzialka_zabudowana_ref", "dzialki_zabudowane_refs", "dzialkaZabudowana"}) {
        // In the attributes the keys are removed altogether, including the third spelling. A key
        // left behind would offer the old parcel reference beside the emptied field.
        EXPECT_FALSE(objects[0]->attributes.contains(key)) << key;
    }
    EXPECT_EQ(objects[1]->object_type, "EGB_BlokBudynku");
    // The counterpart without the option: the reference must not come out as the empty string,
    // which ties the emptying above to the option.
    const auto plain = dpd::build_standard_objects({house}, {}, "PL.TEST.EGIB", T);
    EXPECT_NE(plain[0]->get_field("dzialka_zabudowana_ref"), Value(""));
}

TEST_F(standard_objects,
       utility_objects_link_their_elevation_points_and_the_missing_ones_go_out_supporting) {
    // r1 under the conduit by the point's owner list, r2 named by the conduit
    // and by the device, r3 exported itself, r4 named but not in the drawing.
    auto conduit = line("SUWO", "W1", "modified", {{0, 0}, {10, 0}});
    // Links can be recorded from either side: FORWARD on a utility object lists the points it
    // names, REVERSE on a point lists its owners. Both forms have to lead to the same linked ids
    // on the utility object.
    conduit->gml_attributes.set(hl::FORWARD, Value::list({Value("r2"), Value("r4")}));
    auto device = point("SUUW", "U1", "from_gml", {10, 0});
    device->gml_attributes.set(hl::FORWARD, Value::list({Value("r2"), Value("r3")}));
    auto owner_only = line("SUKA", "K1", "from_gml", {{0, 5}, {10, 5}});
    auto r1 = point("SURZ", "r1", "from_gml", {0, 5});
    r1->gml_attributes.set(hl::REVERSE, Value::list({Value("K1")}));
    auto r2 = point("SURZ", "r2", "from_gml", {10, 0});
    auto r3 = point("SURZ", "r3", "modified", {5, 0});
    auto lone = line("SUGA", "G1", "from_gml", {{0, 9}, {10, 9}});
    const EntityList drawing = {conduit, device, owner_only, r1, r2, r3, lone};
    // Built from the whole drawing, while the build below receives only some of it. r1 and r2 are
    // left out of the exported set on purpose, and the context is what lets the builder find them.
    const auto context = dpd::build_existing_rzedna_context(drawing);

    dpd::StandardObjectsOptions options;
    // The options point into the context, so it must stay alive until the build has returned.
    options.existing_rzedna_by_parent = &context.by_parent;
    options.existing_rzedna_by_local_id = &context.by_identity;
    options.include_modified_history = true;
    const auto objects = build({conduit, device, owner_only, r3, lone}, options);
    using Roles = std::vector<std::pair<std::string, std::string>>;
    // r3 goes out as itself (and its history copy), r1 and r2 once each, in identity order.
    EXPECT_EQ(roles(objects), (Roles{{"W1", "historical"},
                                     {"W1", "modified"},
                                     {"U1", "unchanged"},
                                     {"K1", "unchanged"},
                                     {"r3", "historical"},
                                     {"r3", "modified"},
                                     {"G1", "unchanged"},
                                     {"r1", "supporting"},
                                     {"r2", "supporting"}}));
    const auto ids = [](const dpd::GMLObjectPtr& obj) {
        return *obj->get_field("linked_rzedna_local_ids");
    };
    // r4 stays in the list although no object goes out for it: the reference is kept as the
    // conduit states it.
    EXPECT_EQ(ids(objects[1]), Value::list({Value("r2"), Value("r4")}));
    // The list is held both as a field and as an attribute, and the two must stay equal.
    EXPECT_EQ(objects[1]->attributes.get_or("linked_rzedna_local_ids"), ids(objects[1]));
    // The archived copy at index 0 carries the same links as the modified object at index 1.
    EXPECT_EQ(ids(objects[0]), Value::list({Value("r2"), Value("r4")}));
    EXPECT_EQ(ids(objects[3]), Value::list({Value("r1")}));
    // Besides the bare ids, the pairs of namespace and id are kept, since an id alone doesn't
    // identify a point across namespaces.
    EXPECT_EQ(objects[3]->attributes.get_or("_linked_rzedna_identities"),
              Value::list({Value::list({Value("NS"), Value("r1")})}));
    // G1 names no point and no point names it, so the identity attribute is not even created as an
    // empty list.
    EXPECT_FALSE(objects[6]->attributes.contains("_linked_rzedna_identities"));
    // The order of the two checks matters: when the field is missing, value_or supplies an empty
    // Value and the first check ends the expression before the second dereferences the optional.
    EXPECT_TRUE(kal::py::is_null_or_empty_text(
                    objects[6]->get_field("linked_rzedna_local_ids").value_or(Value())) ||
                objects[6]->get_field("linked_rzedna_local_ids")->empty());

    // Without the maps nothing is added.
    EXPECT_EQ(build({conduit, device}).size(), 2U);
}

TEST_F(standard_objects, a_utility_object_of_a_32_character_id_keeps_its_elevation_points) {
    // The builder hyphenates such an id; the points still name the register's own form.
    const std::string id = "0123456789abcdef0123456789ABCDEF";
    // The id is 32 hexadecimal characters without hyphens, in mixed case, and the point's owner
    // list repeats it in exactly this form.
    auto owner = line("SUKA", id, "from_gml", {{0, 5}, {10, 5}});
    auto height = point("SURZ", "r1", "from_gml", {0, 5});
    height->gml_attributes.set(hl::REVERSE, Value::list({Value(id)}));
    const auto context = dpd::build_existing_rzedna_context({owner, height});
    // The context is keyed by the id as the entity holds it. A lookup with the hyphenated id would
    // find nothing, so the builder has to search with the raw form.
    ASSERT_EQ(context.by_parent.count({"NS", id}), 1U);

    dpd::StandardObjectsOptions options;
    options.existing_rzedna_by_parent = &context.by_parent;
    options.existing_rzedna_by_local_id = &context.by_identity;
    const auto objects = build({owner}, options);
    using Roles = std::vector<std::pair<std::string, std::string>>;
    // Hyphens go in after 8, 12, 16 and 20 characters, and the letters keep their case. That r1
    // follows as supporting shows the link was found in spite of the changed id.
    EXPECT_EQ(roles(objects),
              (Roles{{"01234567-89ab-cdef-0123-456789ABCDEF", "unchanged"}, {"r1", "supporting"}}));
    EXPECT_EQ(objects[0]->get_field("linked_rzedna_local_ids").value_or(Value()),
              Value::list({Value("r1")}));
}

TEST_F(standard_objects,
       a_moved_parcel_vertex_gives_its_neighbour_contour_and_points_one_ordered_set) {
    // Parcel A (west) and B (east) share the edge x = 10; their common vertex
    // (10, 10) and its boundary point move 0.4 m north along B's east edge,
    // which a land-use contour over B shares.
    const PointList a_ring = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A's corner already stands at y = 10.4 here, and its source ring still has it at y = 10. The
    // difference between the two rings is the change from which the neighbour and the contour are
    // derived.
    auto a = egib("EGDE", "A", "modified", {{0, 0}, {10, 0}, {10, 10.4}, {0, 10}});
    a->gml_original_points = a_ring;
    // B and the contour enter as from_gml with the old vertex (10, 10) and know nothing of the
    // move. Their modified versions have to come from the calls below.
    auto b = egib("EGDE", "B", "from_gml", {{10, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 10}});
    auto contour = egib("EGUG", "U", "from_gml", {{10, 0}, {20, 0}, {20, 20}, {10, 20}, {10, 10}});
    contour->gml_attributes = Value::map({{"ofu", Value("B")}});
    contour->gml_original_attributes = contour->gml_attributes;
    auto moved = egib("EGPG", "P3", "modified", {{10, 10.4}});
    moved->gml_original_points = {{10, 10}};
    EntityList points;
    for (const auto& [name, xy] :
         std::vector<std::pair<std::string, std::pair<double, double>>>{{"P1", {0, 0}},
                                                                        {"P2", {10, 0}},
                                                                        {"P4", {0, 10}},
                                                                        {"P5", {20, 0}},
                                                                        {"P6", {20, 20}},
                                                                        {"P7", {10, 20}}}) {
        points.push_back(egib("EGPG", name, "from_gml", {xy}));
    }
    for (auto& p : points) {
        // Set by hand, as for the moved point below, because these entities come from the same
        // helper as the parcel rings.
        p->entity_type = "POINT";
    }
    moved->entity_type = "POINT";
    EntityList all = {a, b, contour, moved};
    all.insert(all.end(), points.begin(), points.end());

    // Only A is passed as changed; B is found in the whole drawing through the shared edge. The
    // assertion on the count protects the index 0 used later.
    const auto neighbours = dpd::build_synthetic_modified_neighbors({a}, all);
    ASSERT_EQ(neighbours.size(), 1U);
    const auto contours = dpd::build_synthetic_modified_kontury({a}, all);
    ASSERT_EQ(contours.size(), 1U);
    // The synthetic neighbour goes in next to A, so corners that belong to B alone, such as P5
    // (20, 0), P6 and P7, are collected too.
    EntityList parcels = {a, neighbours[0]};
    // Returns the points together with a map of overrides. The map must be passed to the build, as
    // the collected points carry from_gml as their own status and should go out as supporting.
    auto [support, overrides] = dpd::collect_supporting_boundary_points(parcels, all);
    EntityList set = {a, neighbours[0], contours[0]};
    set.insert(set.end(), support.begin(), support.end());
    dpd::StandardObjectsOptions options;
    options.status_overrides = &overrides;
    const auto objects = dpd::build_standard_objects(set, {}, "PL.TEST.EGIB", T, options);

    // One object per entity and in the same order: nothing is joined and no history copies are
    // added. The index comparisons below depend on this.
    ASSERT_EQ(objects.size(), set.size());
    for (std::size_t i = 0; i < set.size(); ++i) {
        EXPECT_EQ(objects[i]->lokalny_id, set[i]->gml_local_id);
    }
    EXPECT_EQ(objects[0]->change_type, "modified");
    EXPECT_EQ(objects[1]->change_type, "modified");
    EXPECT_EQ(objects[2]->change_type, "modified");
    // Every ring runs through the moved point; the parcel and the contour
    // leave the former position, the neighbour keeps its own vertex there.
    const auto has = [](const dpd::GMLObjectPtr& obj, const rf::Coordinate& c) {
        return std::find(obj->coordinates.begin(), obj->coordinates.end(), c) !=
               obj->coordinates.end();
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(objects[i]->lokalny_id);
        // Northing comes first, so the moved point (10, 10.4) is looked up as {10.4, 10.0}.
        // Coordinates are compared exactly, without tolerance: the derived rings must take over
        // the point's very value.
        EXPECT_TRUE(has(objects[i], {10.4, 10.0}));
        // Index 1 is the neighbour. Its ring gains the moved point and keeps (10, 10), while A and
        // the contour have the old vertex replaced.
        EXPECT_EQ(has(objects[i], {10.0, 10.0}), i == 1);
    }
    // The moved point is a change, every other corner of the two parcels supports them.
    std::map<std::string, std::string> point_roles;
    // The first three objects are the two parcels and the contour; from index 3 on come the
    // boundary points. They are compared as a map, so their order among themselves is left open.
    for (std::size_t i = 3; i < objects.size(); ++i) {
        point_roles[objects[i]->lokalny_id] = objects[i]->change_type;
    }
    EXPECT_EQ(point_roles, (std::map<std::string, std::string>{{"P1", "supporting"},
                                                               {"P2", "supporting"},
                                                               {"P3", "modified"},
                                                               {"P4", "supporting"},
                                                               {"P5", "supporting"},
                                                               {"P6", "supporting"},
                                                               {"P7", "supporting"}}));
}

TEST_F(standard_objects,
       a_sample_height_change_goes_out_with_its_derived_parents_and_their_other_points) {
    kal::host::graphic_annotations::register_standin();
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-GESUT.gml";
    // Read straight from the XML, apart from the importer and the context, so the expected parents
    // and points don't rest on the code under test.
    const auto links = sample_height_links(path);
    kal::sketchboard::drawing_loader::RORIZUImporter importer;
    const auto entities = dp::entities_from_register_objects(importer.import_file(path));
    const auto context = dpd::build_existing_rzedna_context(entities);
    // The elevation point whose parents (by the file) name the most other points.
    EntityPtr height;
    std::size_t most = 0;
    std::size_t best = 0;
    // For each active point, counts the features that name it and gathers the other points those
    // features name. The strict comparison with best = 0 passes over points whose parents name
    // nothing else, and on a tie the first one met stays.
    for (const auto& [identity, ent] : context.by_identity) {
        std::size_t parents = 0;
        std::set<dpd::RzednaKey> others;
        for (const auto& [parent, heights] : links) {
            if (heights.count(identity) != 0) {
                ++parents;
                others.insert(heights.begin(), heights.end());
            }
        }
        // The parents' sets contain the point itself, which must not count as another one.
        others.erase(identity);
        if (others.size() > best) {
            best = others.size();
            most = parents;
            height = ent;
        }
    }
    // Fails when no point in the sample shares a parent with another point; the rest of the test
    // would then have nothing to check.
    ASSERT_TRUE(height);
    Value attrs = height->gml_attributes;
    // A missing or non-numeric height counts as 0.0, so the new value differs from the old in
    // either case.
    attrs.set("rzedna", Value(kal::py::float_or_none(attrs.get_or("rzedna")).value_or(0.0) + 0.10));
    height->gml_attributes = attrs;
    height->gml_status = "modified";
    EntityList export_gesut = {height};
    // One derived version is expected for each current feature that names the changed point, a
    // number counted from the file above.
    const auto derived = dpd::derive_gesut_parent_versions(export_gesut, entities);
    ASSERT_EQ(derived.size(), most);

    dpd::StandardObjectsOptions options;
    options.existing_rzedna_by_parent = &context.by_parent;
    options.existing_rzedna_by_local_id = &context.by_identity;
    const auto objects = dpd::build_standard_objects(export_gesut, {}, "", T, options);
    ASSERT_GE(objects.size(), export_gesut.size());
    // The other active points that the file links to the derived parents.
    std::set<dpd::RzednaKey> expected_support;
    for (const auto& parent : derived) {
        // at() throws for a parent without links in the file, so a parent derived by mistake
        // doesn't go unnoticed.
        for (const auto& key : links.at(parent->gml_local_id)) {
            // The changed point is left out because it is exported as itself, and points absent
            // from the context are left out because no object can be made for them.
            if (key.second != height->gml_local_id && context.by_identity.count(key) != 0) {
                expected_support.insert(key);
            }
        }
    }
    // The exported entities keep their places at the front, all as modified; whatever follows them
    // must be a supporting point.
    for (std::size_t i = 0; i < export_gesut.size(); ++i) {
        EXPECT_EQ(objects[i]->lokalny_id, export_gesut[i]->gml_local_id);
        EXPECT_EQ(objects[i]->change_type, "modified");
    }
    std::set<dpd::RzednaKey> support;
    for (std::size_t i = export_gesut.size(); i < objects.size(); ++i) {
        EXPECT_EQ(objects[i]->object_type, "GES_Rzedna");
        EXPECT_EQ(objects[i]->change_type, "supporting");
        support.insert({objects[i]->przestrzen_nazw, objects[i]->lokalny_id});
    }
    // Without this check two empty sets would compare equal and the test would pass without having
    // seen a single supporting point.
    EXPECT_FALSE(expected_support.empty());
    EXPECT_EQ(support, expected_support);
}

namespace {

// Lets the cases below be written as (x, y) while the objects get (northing, easting).
rf::CoordinateList line_ne(std::initializer_list<std::pair<double, double>> points_xy) {
    rf::CoordinateList coords;
    for (const auto& [x, y] : points_xy) {
        coords.emplace_back(y, x);
    }
    return coords;
}

// Makes a finished object directly, without entities or the builder, because the linking step
// under test works on built objects.
rf::GMLObjectPtr utility(const std::string& type, const std::string& local,
                         const std::string& change, rf::CoordinateList coords,
                         rf::GeometryType geometry) {
    auto obj = std::make_shared<rf::GMLObject>(type, rf::GMLNamespace::GESUT, geometry,
                                               std::move(coords), std::string());
    obj->lokalny_id = local;
    obj->przestrzen_nazw = "PL.TEST.GESUT";
    obj->change_type = change;
    return obj;
}

// A missing field and an empty list both give an empty vector, so a test can't tell them apart
// here and needn't.
std::vector<std::string> linked_ids(const rf::GMLObject& obj) {
    std::vector<std::string> ids;
    if (const auto field = obj.get_field("linked_rzedna_local_ids")) {
        for (const auto& id : field->elements()) {
            ids.push_back(kal::py::py_str(id));
        }
    }
    return ids;
}

} // namespace

TEST_F(standard_objects, a_new_elevation_point_on_one_changed_conduit_vertex_is_named_by_it) {
    struct Case {
        const char* what;
        double point_x;             // the conduit's vertex stands at (10, 0)
        const char* second_conduit; // change of a second conduit through the same vertex, or ""
        const char* conduit_change;
        bool linked;
        const char* why; // the end of the warning when not linked
    };
    const std::string none = "nie leży w wierzchołku nowego ani zmienionego przewodu";
    // Conduit w1 has a vertex at x = 10. A distance of 0.001 m still links and 0.0011 m doesn't.
    // Only new or modified conduits are candidates: with two of them on the vertex the choice is
    // ambiguous and neither gets the point, while a supporting second conduit leaves w1 as the
    // only one.
    for (const Case& c : {
             Case{"at the vertex", 10.0, "", "new", true, ""},
             Case{"0.001 m off", 10.001, "", "modified", true, ""},
             Case{"0.0011 m off", 10.0011, "", "new", false, "nie leży"},
             Case{"the conduit unchanged", 10.0, "", "supporting", false, "nie leży"},
             Case{"on two conduits", 10.0, "new", "new", false, "leży w wierzchołku 2"},
             Case{"on a second one unchanged", 10.0, "supporting", "new", true, ""},
         }) {
        SCOPED_TRACE(c.what);
        std::vector<rf::GMLObjectPtr> objects = {
            utility("GES_PrzewodWodociagowy", "w1", c.conduit_change,
                    line_ne({{0, 0}, {10, 0}, {20, 5}}), rf::GeometryType::CURVE),
            utility("GES_Rzedna", "r1", "new", line_ne({{c.point_x, 0}}), rf::GeometryType::POINT)};
        // The second conduit starts at the same vertex (10, 0), so it competes for the point at
        // zero distance.
        if (*c.second_conduit != '\0') {
            objects.push_back(utility("GES_PrzewodWodociagowy", "w2", c.second_conduit,
                                      line_ne({{10, 0}, {10, 9}}), rf::GeometryType::CURVE));
        }
        // Links are written into the objects passed in, and the returned warnings cover the points
        // that could not be assigned.
        const auto warnings = dpd::link_new_elevation_points(objects);
        EXPECT_EQ(linked_ids(*objects[0]),
                  c.linked ? std::vector<std::string>{"r1"} : std::vector<std::string>{});
        if (c.linked) {
            EXPECT_TRUE(warnings.empty());
        } else {
            ASSERT_EQ(warnings.size(), 1u);
            // rfind with position 0 tests for a prefix, so the text after c.why is left open. The
            // position is printed x first with two decimals: the point at 10.0011 appears as
            // 10.00, the same as the vertex it misses.
            EXPECT_EQ(warnings.front().rfind("GESUT: nowa rzędna lokalnyId=r1 w punkcie (" +
                                                 kal::py::fixed(c.point_x, 2) +
                                                 ", 0.00) nie jest wskazana relacją "
                                                 "rzednaObiektu żadnego obiektu: " +
                                                 c.why,
                                             0),
                      0u)
                << warnings.front();
        }
    }
    // A point some object names already keeps to it; its other heights stay.
    auto device = utility("GES_UrzadzeniaSiecWodociagowa", "u1", "new", line_ne({{10, 0}}),
                          rf::GeometryType::POINT);
    // r1 lies on the device and also on the conduit's vertex (10, 0). As the device names it
    // already, the conduit must not receive it too.
    device->set_field("linked_rzedna_local_ids", Value::list({Value("r1")}));
    auto conduit = utility("GES_PrzewodWodociagowy", "w1", "modified", line_ne({{0, 0}, {10, 0}}),
                           rf::GeometryType::CURVE);
    // r0 is not among the objects at all, yet it has to survive: new links are appended to the
    // existing list, which is not rebuilt.
    conduit->set_field("linked_rzedna_local_ids", Value::list({Value("r0")}));
    std::vector<rf::GMLObjectPtr> objects = {
        device, conduit,
        utility("GES_Rzedna", "r1", "new", line_ne({{10, 0}}), rf::GeometryType::POINT),
        utility("GES_Rzedna", "r2", "new", line_ne({{0, 0}}), rf::GeometryType::POINT)};
    // No warning is due, since r1 is named beforehand and r2 at (0, 0) matches the conduit's first
    // vertex. End vertices count like inner ones, and r2 follows r0 in the list.
    EXPECT_TRUE(dpd::link_new_elevation_points(objects).empty());
    EXPECT_EQ(linked_ids(*device), std::vector<std::string>{"r1"});
    EXPECT_EQ(linked_ids(*conduit), (std::vector<std::string>{"r0", "r2"}));
}
