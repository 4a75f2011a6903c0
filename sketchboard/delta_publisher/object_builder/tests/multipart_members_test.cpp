// Objects of several surfaces whose further surfaces are drawn as member
// entities: an edited or removed member stops the export as an edited
// object geometry does, an unchanged one changes nothing.

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "sketchboard/delta_publisher/delta_publisher.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"
#include "sketchboard/delta_publisher/tests/export_fixture.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace fs = std::filesystem;

// The technical role that marks an entity as a further surface. The check counts members by it: an
// entity given another role no longer stands for its part, and the part is reported as removed.
constexpr const char* kMember = "gml_multisurface_member";
// Default identifier of the test building. It is also built into kRefusal, so both sides of the
// expected message change together.
constexpr const char* kBuildingId = "PL.PZGiK.1.EGiB_B1_2024-01-01T10-00-00";

/// A source part: its outline given in drawing axes, stored as the register
/// reader keeps it (northing first).
Value part_of(const PointList& drawing) {
    // Each position is swapped on the way in: drawing (25, 0) is stored as the tuple (0, 25).
    // Members keep drawing order, so the check has to swap back before it compares.
    kal::ValueList pairs;
    for (const auto& [x, y] : drawing) {
        pairs.push_back(Value::tuple({Value(y), Value(x)}));
    }
    return Value::map({{"coordinates", Value::list(std::move(pairs))},
                       {"interior_rings", Value::list()},
                       {"wrapper", Value("Polygon")}});
}

// The outlines are closed rings whose first position is repeated at the end. The cases below
// address vertices by index: kSecond[1] is (25, 0), kSecond[2] is (25, 5) and kThird[2] is (32,
// 3), so a reordering here changes what they edit.
const PointList kOwn = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const PointList kSecond = {{20, 0}, {25, 0}, {25, 5}, {20, 5}, {20, 0}};
const PointList kThird = {{30, 0}, {34, 0}, {32, 3}, {30, 0}};

/// An object's own entity with its three source parts and, after it, one
/// member for each further part, as the drawing import makes them.
struct Drawing {
    // The list given to the check. It shares its entities with the pointers below, so an edit
    // through `second` shows here too, while dropping an entry from the list leaves the pointer
    // usable.
    EntityList entities;
    EntityPtr main;
    EntityPtr second;
    EntityPtr third;
};

// Makes a member exactly as imported: same code as its object, closed, with the outline copied
// from the source part. Tests then alter a single property, so a refusal can be traced to that
// edit.
EntityPtr member_of(const EntityPtr& main, const PointList& points) {
    auto member = kal::host::sheet_items::make_entity();
    member->entity_type = "LWPOLYLINE";
    member->gml_code = main->gml_code;
    member->gml_status = "from_gml";
    member->is_closed = true;
    member->is_decoration = true;
    member->technical_role = kMember;
    // Ties the member to its object. Objects in one list may have equal outlines, as the building
    // and the area further down do, so coordinates alone could not tell whose part a member is.
    member->decoration_of = main;
    member->points = points;
    return member;
}

// Parts are numbered from one with the object's own outline as part 1, so kSecond is "czesc 2" and
// kThird "czesc 3" in the messages.
Drawing three_part(const std::string& code = "EGBU", const std::string& formal_id = kBuildingId) {
    Drawing d;
    Value attrs = Value::map(
        {{"_gml_surface_parts", Value::list({part_of(kOwn), part_of(kSecond), part_of(kThird)})},
         {"_formal_gml_id", Value(formal_id)}});
    d.main = register_entity(code, kOwn, attrs);
    // The status matters to the check: objects that are new, deleted or historical are passed
    // over, so the starting point must be an imported one.
    d.main->gml_status = "from_gml";
    d.second = member_of(d.main, kSecond);
    d.third = member_of(d.main, kThird);
    d.entities = {d.main, d.second, d.third};
    return d;
}

// Common beginning of the building's refusal. It ends with an open parenthesis; each test appends
// the change and ").", for example "czesc 2 zmieniona w rysunku).".
const std::string kRefusal =
    "EGIB: EGB_Budynek (" + std::string(kBuildingId) +
    ") ma zrodlowa geometrie wieloczesciowa. Edycja geometrii wymaga jawnej obslugi "
    "wszystkich czesci; eksport zostal zatrzymany, aby nie utracic pozostalych czesci (";

class multipart_members : public ModuleTest {};

TEST_F(multipart_members,
       an_edited_or_removed_member_refuses_the_object_and_an_unchanged_one_does_not) {
    // One edit made to a fresh three-part drawing, with the change the refusal should name.
    struct Case {
        const char* note;
        std::function<void(Drawing&)> edit;
        std::string change; // empty: no refusal
    };
    const std::vector<Case> cases = {
        {"as imported", [](Drawing&) {}, ""},
        {"the object itself edited, its members as imported",
         [](Drawing& d) {
             // Only the object's own outline moves, (10, 0) to (11, 0). Both members still match
             // their source parts, so this check has nothing to refuse.
             d.main->gml_status = "modified";
             d.main->points[1].first += 1.0;
         },
         ""},
        {"a member without its closing position", [](Drawing& d) { d.second->points.pop_back(); },
         ""},
        {"the members in another order",
         [](Drawing& d) {
             // Members are not tied to parts by their place in the list; swapping them must not
             // read as two changed parts.
             d.entities = {d.main, d.third, d.second};
         },
         ""},
        {"a vertex of the second part moved",
         [](Drawing& d) { d.second->points[2].second += 0.01; }, "czesc 2 zmieniona w rysunku"},
        {"a vertex of the third part moved", [](Drawing& d) { d.third->points[2].first -= 0.5; },
         "czesc 3 zmieniona w rysunku"},
        {"a vertex of the second part removed",
         [](Drawing& d) { d.second->points.erase(d.second->points.begin() + 1); },
         "czesc 2 zmieniona w rysunku"},
        {"a vertex added to the third part",
         [](Drawing& d) {
             // The new vertex (32, 0) lies on the edge from (30, 0) to (34, 0), so the shape stays
             // the same. It is refused all the same, because positions are compared and not the
             // area they enclose.
             d.third->points.insert(d.third->points.begin() + 1, {32, 0});
         },
         "czesc 3 zmieniona w rysunku"},
        {"the second member deleted from the drawing",
         [](Drawing& d) {
             // The remaining third member must still be matched with part 3. Matched by place, it
             // would be compared with part 2 and reported as a change and not as a removal.
             d.entities = {d.main, d.third};
         },
         "czesc 2 usunieta z rysunku"},
        {"the second member marked deleted", [](Drawing& d) { d.second->gml_status = "deleted"; },
         "czesc 2 usunieta z rysunku"},
        {"every member marked deleted",
         [](Drawing& d) {
             // Both further parts are lost, yet one refusal is expected, naming the first of them.
             // Members marked deleted also differ from no members at all, which is the case
             // without a refusal below.
             d.second->gml_status = "deleted";
             d.third->gml_status = "deleted";
         },
         "czesc 2 usunieta z rysunku"},
        // No member at all: a drawing imported before the further surfaces
        // were drawn (see the test below).
        {"no member in the drawing", [](Drawing& d) { d.entities = {d.main}; }, ""},
        {"a member copied", [](Drawing& d) { d.entities.push_back(member_of(d.main, kThird)); },
         "w rysunku jest wiecej czesci niz w zrodle"},
        {"a moved member of a modified object",
         [](Drawing& d) {
             // A modified object is still checked, unlike the deleted, new and historical ones in
             // the next cases.
             d.main->gml_status = "modified";
             d.third->points[0].first += 1.0;
         },
         "czesc 3 zmieniona w rysunku"},
        {"a member moved, the object deleted",
         [](Drawing& d) {
             // A deleted object has its members left unchecked, so the moved vertex of part 3
             // gives no refusal.
             d.main->gml_status = "deleted";
             d.third->points[0].first += 1.0;
         },
         ""},
        {"a member moved, the object new",
         [](Drawing& d) {
             d.main->gml_status = "new";
             d.third->points[0].first += 1.0;
         },
         ""},
        {"a member moved, the object historical",
         [](Drawing& d) {
             d.main->gml_status = "historical";
             d.third->points[0].first += 1.0;
         },
         ""},
        {"the member given another role",
         [](Drawing& d) {
             // The vertex is moved as well, but the message says removed and not changed: with the
             // other role the entity is not looked at as a member, whatever its points.
             d.third->technical_role = "inner_lines";
             d.third->points[0].first += 1.0;
         },
         "czesc 3 usunieta z rysunku"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Built anew for each case, since the edits change the shared entities in place.
        Drawing d = three_part();
        c.edit(d);
        const auto refusals = dpd::edited_multipart_member_refusals(d.entities, {"EGIB"});
        if (c.change.empty()) {
            // The message after << is evaluated only when the expectation fails, that is when the
            // list has an entry, so front() is not called on an empty list.
            EXPECT_TRUE(refusals.empty()) << refusals.front();
        } else {
            // ASSERT leaves the test on a wrong count, which keeps the index below within range;
            // the remaining cases are then not run.
            ASSERT_EQ(refusals.size(), 1u);
            EXPECT_EQ(refusals[0], kRefusal + c.change + ").");
        }
    }
}

TEST_F(multipart_members, an_egib_object_drawn_without_members_is_named_in_a_warning_not_refused) {
    Drawing d = three_part();
    // With no member at all, nothing tells a deleted part from one that was never drawn, so the
    // object gets a warning and the export can go on.
    d.entities = {d.main};
    std::vector<std::string> warnings;
    // The third argument is optional and collects warnings apart from refusals; the other tests
    // leave it out.
    EXPECT_TRUE(dpd::edited_multipart_member_refusals(d.entities, {"EGIB"}, &warnings).empty());
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(" ma w zrodlowym GML 3 czesci, a rysunek pokazuje tylko pierwsza"),
              std::string::npos)
        << warnings[0];
    // rfind with position 0 matches only at the start, so this tests that the message begins with
    // the register.
    EXPECT_EQ(warnings[0].rfind("EGIB: ", 0), 0u) << warnings[0];

    // One member left, even marked deleted, shows the drawing had them.
    warnings.clear();
    // Part 2 has no entity here and the member of part 3 is marked deleted. That one entity is
    // enough to turn the warning into a refusal.
    Drawing marked = three_part();
    marked.third->gml_status = "deleted";
    marked.entities = {marked.main, marked.third};
    EXPECT_EQ(dpd::edited_multipart_member_refusals(marked.entities, {"EGIB"}, &warnings).size(),
              1u);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(multipart_members, the_position_of_a_member_is_the_imported_one_within_a_billionth) {
    // The vertex (25, 0): a northing of exactly one billionth is the same.
    for (const auto& [shift, refused] :
         std::vector<std::pair<double, bool>>{{1e-9, false}, {2e-9, true}}) {
        SCOPED_TRACE(shift);
        Drawing d = three_part();
        // The vertex's second coordinate is 0, so the sum is exactly the shift and the limit
        // itself can be tested. Added to a coordinate such as 5, the shift would be rounded and
        // could fall on either side.
        d.second->points[1].second += shift;
        EXPECT_EQ(dpd::edited_multipart_member_refusals(d.entities, {"EGIB"}).size(),
                  refused ? 1u : 0u);
    }
}

TEST_F(multipart_members, objects_of_registers_not_exported_and_of_one_part_are_left_alone) {
    Drawing d = three_part();
    // An edit that would be refused under EGIB; the register list in the next call leaves EGIB
    // out, so the object is not examined.
    d.second->points[1].first += 1.0;
    EXPECT_TRUE(dpd::edited_multipart_member_refusals(d.entities, {"BDOT500", "GESUT"}).empty());

    Drawing single = three_part();
    single.main->gml_attributes.set("_gml_surface_parts", Value::list({part_of(kOwn)}));
    // The source parts are read from the original attributes, as the arc test below shows by
    // setting these alone, so the one-part list has to be put here too.
    single.main->gml_original_attributes = single.main->gml_attributes;
    single.entities = {single.main};
    EXPECT_TRUE(dpd::edited_multipart_member_refusals(single.entities, {"EGIB"}).empty());
}

TEST_F(multipart_members, each_edited_object_is_named_with_its_register) {
    Drawing building = three_part();
    building.third->points[1].second += 1.0;
    const std::string area_id = "PL.PZGIK.0000.BDOT500_K1_2022-05-10T11-49-36";
    Drawing area = three_part("OTKU", area_id);
    // The second member is left out, so the area loses part 2 while the building has part 3
    // changed. The two messages therefore differ in register, class, identifier and change.
    area.entities = {area.main, area.third};
    EntityList both = building.entities;
    // The building comes first here and its register comes first in the call, so the expected
    // order of refusals agrees with both lists.
    both.insert(both.end(), area.entities.begin(), area.entities.end());
    const auto refusals = dpd::edited_multipart_member_refusals(both, {"EGIB", "BDOT500"});
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0], kRefusal + "czesc 3 zmieniona w rysunku).");
    EXPECT_EQ(
        refusals[1],
        "BDOT500: OT_Komunikacja (" + area_id +
            ") ma zrodlowa geometrie wieloczesciowa. Edycja geometrii wymaga jawnej obslugi "
            "wszystkich czesci; eksport zostal zatrzymany, aby nie utracic pozostalych czesci "
            "(czesc 2 usunieta z rysunku).");
}

TEST_F(multipart_members, a_part_written_with_arcs_is_shown_by_the_ends_of_its_arcs) {
    // The drawing of an arc holds its ends (with a bulge), not its middle.
    const PointList source = {{20, 0}, {22.5, -1}, {25, 0}, {25, 5}, {20, 5}, {20, 0}};
    // The source without (22.5, -1), the middle of the arc from (20, 0) to (25, 0), and without
    // the closing position. This is what an unchanged member looks like for such a part.
    const PointList ends = {{20, 0}, {25, 0}, {25, 5}, {20, 5}};
    Value arcs = part_of(source);
    // The stored coordinates still include the arc's middle. This segment list is what tells that
    // the part has an arc, so that four drawn positions can match six stored ones.
    arcs.set("_gml_exterior_segments", Value::list({Value::map({{"type", Value("Arc")}})}));
    // The reversed case holds the same four positions as the accepted one, so the order of
    // positions counts and not just their set.
    for (const auto& [note, points, refused] :
         std::vector<std::tuple<const char*, PointList, bool>>{
             {"the ends of the arc", ends, false},
             {"an end moved", {{20, 0}, {25, 0}, {25, 5.5}, {20, 5}}, true},
             {"starting elsewhere", {{25, 0}, {25, 5}, {20, 5}}, true},
             {"in the other direction", {{20, 0}, {20, 5}, {25, 5}, {25, 0}}, true}}) {
        SCOPED_TRACE(note);
        Drawing d = three_part();
        // Replaces the three parts with two in the original attributes only. With the three-part
        // list still in force, part 3 would have no member and even the unchanged case would be
        // refused.
        d.main->gml_original_attributes.set("_gml_surface_parts",
                                            Value::list({part_of(kOwn), arcs}));
        d.second->points = points;
        d.entities = {d.main, d.second};
        EXPECT_EQ(dpd::edited_multipart_member_refusals(d.entities, {"EGIB"}).size(),
                  refused ? 1u : 0u);
    }
}

/// A curve member as the register reader keeps it: its positions (northing
/// first) and the straight segment that holds them.
Value curve_of(const PointList& drawing) {
    // Positions are swapped as in part_of: drawing (25, 1) becomes (1, 25).
    kal::ValueList pairs;
    for (const auto& [x, y] : drawing) {
        pairs.push_back(Value::tuple({Value(y), Value(x)}));
    }
    // Used twice below, for the segment and for the whole curve, so the two always agree.
    const Value coords = Value::list(std::move(pairs));
    return Value::map(
        {{"type", Value("Curve")},
         {"segments",
          Value::list({Value::map({{"type", Value("LineStringSegment")}, {"coords", coords}})})},
         {"coords", coords}});
}

TEST_F(multipart_members, the_further_curves_of_a_line_are_its_members_after_the_first_drawn_one) {
    // The first curve has one position only and is not drawn: the second is
    // the line itself, the third and fourth its members.
    const PointList own = {{0, 0}, {10, 0}, {10, 5}};
    const PointList third = {{20, 0}, {25, 1}};
    const PointList fourth = {{30, 0}, {31, 4}, {35, 4}};
    // Builds a fresh line with its two members, lets the caller edit the list or either member,
    // and returns the refusals. The members are named after their places in the source, 3 and 4.
    const auto drawing = [&](const std::function<void(EntityList&, EntityPtr&, EntityPtr&)>& edit) {
        // The undrawn one-position curve still takes number 1 and the line itself number 2, so the
        // messages speak of parts 3 and 4. Counting from the first drawn curve would shift each
        // number by one.
        Value attrs =
            Value::map({{"_gml_curve_members", Value::list({curve_of({{-5, -5}}), curve_of(own),
                                                            curve_of(third), curve_of(fourth)})},
                        {"_formal_gml_id", Value("PL.PZGIK.0000.BDOT500_P1_2022-05-10T11-49-36")}});
        EntityPtr line = register_entity("OTOO", own, attrs, false);
        line->gml_status = "from_gml";
        auto member = [&](const PointList& points) {
            EntityPtr m = member_of(line, points);
            // Undoes the closed flag set by member_of: these are open lines, whose last position
            // is a vertex of its own.
            m->is_closed = false;
            // Members of a line carry their own role, distinct from the one for surfaces.
            m->technical_role = "gml_multicurve_member";
            return m;
        };
        EntityPtr m3 = member(third);
        EntityPtr m4 = member(fourth);
        EntityList entities = {line, m3, m4};
        edit(entities, m3, m4);
        return dpd::edited_multipart_member_refusals(entities, {"BDOT500"});
    };
    EXPECT_TRUE(drawing([](EntityList&, EntityPtr&, EntityPtr&) {}).empty());
    // The two edges of a line drawn at its true width are not members.
    EXPECT_TRUE(drawing([](EntityList& entities, EntityPtr&, EntityPtr&) {
                    // The edge has the line and the role of a real member, so only the flag below
                    // sets it apart. Counted as a member, it would be a third one for two further
                    // curves, more than the source has.
                    EntityPtr edge = member_of(entities.front(), {{20, 0.5}, {25, 1.5}});
                    edge->technical_role = "gml_multicurve_member";
                    edge->is_gesut_dimension_edge = true;
                    entities.push_back(edge);
                }).empty());
    const std::string refusal =
        "BDOT500: OT_Ogrodzenia (PL.PZGIK.0000.BDOT500_P1_2022-05-10T11-49-36) ma zrodlowa "
        "geometrie wieloczesciowa. Edycja geometrii wymaga jawnej obslugi wszystkich czesci; "
        "eksport zostal zatrzymany, aby nie utracic pozostalych czesci (";
    // Moves the middle vertex of the fourth curve from (31, 4) to (31, 4.2).
    auto refused =
        drawing([](EntityList&, EntityPtr&, EntityPtr& m4) { m4->points[1].second += 0.2; });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], refusal + "czesc 4 zmieniona w rysunku).");
    // A line's last position is its own: it is no closing one.
    refused = drawing([](EntityList&, EntityPtr&, EntityPtr& m4) { m4->points.pop_back(); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], refusal + "czesc 4 zmieniona w rysunku).");
    // Entry 1 is the member of the third curve, as entry 0 is the line itself.
    refused = drawing(
        [](EntityList& entities, EntityPtr&, EntityPtr&) { entities.erase(entities.begin() + 1); });
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0], refusal + "czesc 3 usunieta z rysunku).");
}

// --- the export ---------------------------------------------------------------------------------

class multipart_member_export : public ExportTest {
protected:
    multipart_member_export() : ExportTest("multipart-members") {}

    /// The EGiB sample with its first building given a second surface, drawn
    /// as a member of the building's entity.
    struct Sample {
        EntityList entities;
        // Stays null when the sample holds no fitting building, so a test must check it before
        // using the member.
        EntityPtr building;
        EntityPtr member;
    };
    static Sample two_part_sample() {
        kal::sketchboard::drawing_loader::RORIZUImporter importer;
        Sample s;
        s.entities =
            dp::entities_from_register_objects(importer.import_file(sample_file("dane-EGiB.gml")));
        for (const auto& ent : s.entities) {
            // Takes the building's own entity and passes over decorations, since members and other
            // drawn extras can share its code.
            if (ent->gml_code == "EGBU" && !ent->is_decoration && ent->gml_status == "from_gml") {
                s.building = ent;
                break;
            }
        }
        if (!s.building) {
            return s;
        }
        // A closed 5 by 5 square in drawing axes, easting first; part_of turns the positions round
        // for the source.
        const PointList square = {{8430770, 5724150},
                                  {8430775, 5724150},
                                  {8430775, 5724145},
                                  {8430770, 5724145},
                                  {8430770, 5724150}};
        // Part 1 is taken from the building's present points, so its own outline agrees with the
        // source and the added square is the only further part.
        const Value parts = Value::list({part_of(s.building->points), part_of(square)});
        // Current and original attributes get the same list. The added part then makes no
        // difference between them, and the first export below can expect no change.
        for (Value* attrs : {&s.building->gml_attributes, &s.building->gml_original_attributes}) {
            Value copy = *attrs;
            copy.set("_gml_surface_parts", parts);
            *attrs = copy;
        }
        s.member = member_of(s.building, square);
        s.entities.push_back(s.member);
        return s;
    }
};

TEST_F(multipart_member_export, a_moved_member_stops_the_export_before_anything_is_written) {
    Sample s = two_part_sample();
    ASSERT_TRUE(s.building);
    {
        // As imported: nothing changed, nothing written.
        const auto result = dp::eksportuj_gml_roznicowy(
            s.entities, "aktualizacja", {"EGIB"}, out.string(), "wynik", dp::DiffExportOptions{});
        EXPECT_TRUE(result["bledy"].empty()) << kal::py::py_str(result["bledy"]);
        EXPECT_TRUE(result["pliki"].empty());
    }
    // Moves one corner a metre east, from 8430775 to 8430776; the building's own outline is
    // untouched.
    s.member->points[1].first += 1.0;
    // Stands in the place of an earlier result under the name the export would write. Its content
    // must survive the refused export byte for byte.
    kal::fs::write_file_bytes(out / "wynik-EGiB.gml", "stary EGiB");
    std::vector<std::string> stages;
    dp::DiffExportOptions options;
    options.source_gml_path = sample_file("dane-EGiB.gml");
    // Records the stage names in the order they are reported. The list is captured by reference
    // and has to outlive the export call.
    options.progress_callback = [&](int, const std::string& stage, const std::string&) {
        stages.push_back(stage);
    };
    const auto result = dp::eksportuj_gml_roznicowy(s.entities, "aktualizacja", {"EGIB"},
                                                    out.string(), "wynik", options);
    // Stops here on a wrong count, since the next line reads entry 0.
    ASSERT_EQ(result["bledy"].size(), 1u) << kal::py::py_str(result["bledy"]);
    const std::string error = result["bledy"][0].as_str();
    EXPECT_EQ(error.rfind("EGIB: EGB_Budynek (", 0), 0u) << error;
    EXPECT_NE(error.find(s.building->gml_local_id), std::string::npos) << error;
    EXPECT_NE(error.find("ma zrodlowa geometrie wieloczesciowa"), std::string::npos) << error;
    EXPECT_NE(error.find("(czesc 2 zmieniona w rysunku)."), std::string::npos) << error;
    EXPECT_TRUE(result["pliki"].empty());
    EXPECT_EQ(kal::fs::read_file_bytes(out / "wynik-EGiB.gml"), "stary EGiB");
    // The stage that selects objects must not have been reported: the refusal comes before that
    // work and not only before the writing.
    EXPECT_EQ(std::find(stages.begin(), stages.end(), "Dobor obiektow"), stages.end());
    // The caller's entities stay as they were.
    EXPECT_EQ(s.member->gml_status, "from_gml");
    EXPECT_EQ(s.building->gml_status, "from_gml");
}

} // namespace
