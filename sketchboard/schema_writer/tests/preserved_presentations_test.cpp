/*
 * Checks the presentations that are carried over from the source XML instead of being generated.
 * The helpers build such XML texts and hang them on an object under
 * rf::SOURCE_PRESENTATION_XMLS_ATTR. For modified objects the current builder keeps a presentation
 * and applies what the field source_presentation_changes asks for; for closed versions the closed
 * builder writes a reduced form that depends on the prefix. Both record the ids they write in
 * swd::export_state().export_used_gml_ids, so earlier builds in a test influence the ids of later
 * ones.
 */
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

// Starts every test with fresh export state. Ids left over from an earlier test would turn an
// expected P1 into P1_2.
class preserved_presentations : public SourceTest {
protected:
    void SetUp() override {
        SourceTest::SetUp();
        swd::reset_export_state(swd::ExportReset::versioned_file);
    }
};

/// A source presentation of an OT object; `body` goes between kodObiektu and obiektPrzedstawiany.
std::string pg(const std::string& id, const std::string& body, bool with_reference = true,
               const std::string& code = "OTBU") {
    // The bare NS is not well-formed XML, so a text built with it has to pass through with_ns
    // before it is parsed.
    std::string text = "<ot:PrezentacjaGraficzna NS";
    // An empty id leaves the attribute out, and an empty code leaves out the element. A code of
    // one space is still written, which lets a test tell a blank code from a missing one.
    if (!id.empty()) {
        text += " gml:id=\"" + id + "\"";
    }
    text += ">";
    if (!code.empty()) {
        text += "<ot:kodObiektu>" + code + "</ot:kodObiektu>";
    }
    text += body;
    if (with_reference) {
        // The target #OLD matches no object here, so a reference that was not rewritten is easy to
        // spot.
        text += "<ot:obiektPrzedstawiany xlink:href=\"#OLD\"/>";
    }
    return with_ns(text + "</ot:PrezentacjaGraficzna>");
}

// The position goes in word for word, so a test can also pass one that cannot be read, such as "x
// 1".
std::string label(const std::string& pos, const std::string& id = "") {
    const std::string id_attr = id.empty() ? "" : " gml:id=\"" + id + "\"";
    return "<ot:etykieta><ot:Etykieta><ot:geometria><gml:Point" + id_attr + "><gml:pos>" + pos +
           "</gml:pos></gml:Point></ot:geometria></ot:Etykieta></ot:etykieta>";
}

// The id SRCG marks the source geometry: if it is still there after a build, the geometry was kept
// and not generated anew.
const char* const kPointGeometry = "<ot:geometria><gml:Point gml:id=\"SRCG\"><gml:pos>1.00 "
                                   "1.00</gml:pos></gml:Point></ot:geometria>";

// Takes a list of texts or one single text, as the tests use both. The object stands at 5/6, away
// from the source point at 1/1, and the first block of its lokalny_id turns up in the ids of
// generated geometry.
std::shared_ptr<rf::GMLObject> modified(const kal::Value& texts) {
    auto obj = make("OT_Budowle");
    obj->change_type = "modified";
    obj->gml_id = "OBJ";
    obj->lokalny_id = "0f1e2d3c-0000-0000-0000-000000000000";
    obj->geometry_type = rf::GeometryType::POINT;
    obj->coordinates = coords({{5.0, 6.0}});
    obj->attributes.set(rf::SOURCE_PRESENTATION_XMLS_ATTR, texts);
    return obj;
}

std::vector<std::string> positions(const kal::xml::Element& feature) {
    std::vector<std::string> out;
    for (const auto& child : feature.element_children()) {
        if (child.local_name() != "etykieta") {
            continue;
        }
        for (const auto& e : child.iter()) {
            if (e.local_name() == "pos") {
                out.push_back(e.text_or_empty());
                // Stops at the first position of a label, so that of a leader behind it does not
                // get into the list.
                break;
            }
        }
    }
    return out;
}

// A version with an end value. That alone does not make it closed for the builder, which looks at
// the change type as well.
std::shared_ptr<rf::GMLObject> closed(const char* change_type, const kal::Value& texts) {
    auto obj = make("EGB_Budynek");
    obj->change_type = change_type;
    obj->gml_id = "X";
    obj->koniec_wersja_obiekt = "2024-01-01T00:00:00";
    obj->attributes.set(rf::SOURCE_PRESENTATION_XMLS_ATTR, texts);
    return obj;
}

// Has no reference of its own, unlike pg, because the closed builder adds one itself.
std::string egb_pg(const std::string& id, const std::string& body = "") {
    const std::string id_attr = id.empty() ? "" : " gml:id=\"" + id + "\"";
    return with_ns("<egb:PrezentacjaGraficzna NS" + id_attr + ">" + body +
                   "</egb:PrezentacjaGraficzna>");
}

} // namespace

TEST_F(preserved_presentations, only_modified_objects_keep_presentations) {
    for (const char* type : {"new", "unchanged", "supporting", "historical", "deleted"}) {
        SCOPED_TRACE(type);
        auto obj = modified(kal::Value::list({pg("P1", "")}));
        // Nothing but the change type differs from an object whose presentation is kept.
        obj->change_type = type;
        EXPECT_TRUE(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).empty());
    }
    auto none = modified(kal::Value());
    EXPECT_TRUE(swd::build_preserved_current_presentation_members(*none, "ot2021", SRS).empty());
}

TEST_F(preserved_presentations, without_flags_only_references_and_missing_ids_change) {
    // The unreadable second text gives no member and takes no number, so the third, which has no
    // id, becomes number 2 and not 3.
    auto obj = modified(kal::Value::list({pg("P1", kPointGeometry), "<broken", pg("", "")}));
    const auto members = swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS);
    ASSERT_EQ(members.size(), 2u);
    const auto first = feature_of(members[0]);
    EXPECT_EQ(gml_id(first), "P1");
    EXPECT_EQ(href(first.element_children().back()), "OBJ");
    std::string expected = pg("P1", kPointGeometry);
    // Changes just the reference in the source text. The canonical forms are compared as a whole,
    // so a further difference in content or order would fail.
    expected.replace(expected.find("#OLD"), 4, "OBJ");
    EXPECT_EQ(kal::xml::c14n_exclusive(first), kal::xml::c14n_exclusive(parse_root(expected)));
    EXPECT_EQ(gml_id(feature_of(members[1])), "PrezentacjaGraficzna.OBJ.2");
    const auto& used = swd::export_state().export_used_gml_ids;
    // A set counts an id as 0 or 1, so the sum is 3 only if each of them was recorded, the nested
    // geometry id among them.
    EXPECT_EQ(used.count("P1") + used.count("SRCG") + used.count("PrezentacjaGraficzna.OBJ.2"), 3u);
}

TEST_F(preserved_presentations, a_presentation_without_reference_is_dropped_and_reserves_nothing) {
    // The last argument leaves out obiektPrzedstawiany, and the text is passed alone instead of in
    // a list.
    auto obj = modified(kal::Value(pg("P1", kPointGeometry, false)));
    EXPECT_TRUE(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).empty());
    // Ids are to be reserved only for what is written; otherwise a later element named SRCG would
    // get a needless suffix.
    EXPECT_EQ(swd::export_state().export_used_gml_ids.count("SRCG"), 0u);
}

TEST_F(preserved_presentations, labels_are_deleted_and_moved_by_their_source_index) {
    auto obj =
        modified(kal::Value::list({pg("P1", label("0 0") + label("10 10") + label("20 20"))}));
    // Keys are made of the presentation id, "/label/" and the label's index in the source, from 0.
    // Deleting label 0 does not renumber the others, so the moves still find 1 and 2. A shift of
    // 0.02 leaves the source text "10 10" untouched, while one of 0.03 rewrites it with two
    // decimals.
    obj->set_field(
        "source_presentation_changes",
        kal::Value::map({{"deleted_source_label_ids", kal::Value::set({"P1/label/0"})},
                         {"source_label_positions",
                          kal::Value::map({{"P1/label/1", kal::Value::list({10.0, 10.02})},
                                           {"P1/label/2", kal::Value::list({20.03, 20.0})}})}}));
    const auto members = swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(positions(feature_of(members[0])),
              (std::vector<std::string>{"10 10", "20.03 20.00"}));
}

TEST_F(preserved_presentations, moves_need_a_presentation_id_and_a_readable_position) {
    // The key "/label/0" is what an empty presentation id would lead to. It must not match, since
    // presentations without id could not be told apart by it.
    const kal::Value changes =
        kal::Value::map({{"source_label_positions",
                          kal::Value::map({{"/label/0", kal::Value::list({5.0, 5.0})},
                                           {"P1/label/0", kal::Value::list({5.0, 5.0})},
                                           {"P1/label/1", kal::Value::list({5.0, 5.0})}})}});
    auto without_id = modified(kal::Value(pg("", label("0 0"))));
    without_id->set_field("source_presentation_changes", changes);
    auto members = swd::build_preserved_current_presentation_members(*without_id, "ot2021", SRS);
    EXPECT_EQ(positions(feature_of(members.at(0))), (std::vector<std::string>{"0 0"}));

    // Three numbers or a text that is no number cannot be read as a position. Such labels stay as
    // they were, although entries for both exist.
    auto unreadable = modified(kal::Value(pg("P1", label("1 2 3") + label("x 1"))));
    unreadable->set_field("source_presentation_changes", changes);
    members = swd::build_preserved_current_presentation_members(*unreadable, "ot2021", SRS);
    EXPECT_EQ(positions(feature_of(members.at(0))), (std::vector<std::string>{"1 2 3", "x 1"}));
}

TEST_F(preserved_presentations, changed_children_are_replaced_in_place_or_inserted_in_order) {
    // A point geometry replaces the source point at its place; a rotation
    // the generated presentation lacks removes the source one.
    auto obj = modified(
        kal::Value(pg("P1", kPointGeometry + std::string("<ot:katObrotu>5</ot:katObrotu>"))));
    // The number 1 works as a set flag just like true. The object has no symbol rotation, so the
    // source value 5 disappears.
    obj->set_field("source_presentation_changes",
                   kal::Value::map({{"geometry", true}, {"symbol_rotation", 1}, {"code", true}}));
    obj->gml_code = "OTBX";
    auto feature =
        feature_of(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).at(0));
    EXPECT_EQ(child_names(feature), "kodObiektu geometria obiektPrzedstawiany");
    EXPECT_EQ(feature.element_children()[0].text_or_empty(), "OTBX");
    const auto point = feature.element_children()[1].element_children().at(0);
    EXPECT_EQ(point.local_name(), "Point");
    // The id is built from the start of lokalny_id and a number, which shows that the point was
    // generated and SRCG is gone.
    EXPECT_EQ(gml_id(point), "geom_0f1e2d3c_1");

    // Outside EGiB a missing geometria is inserted after kodObiektu.
    auto without = modified(kal::Value(pg("P2", "<ot:katObrotu>5</ot:katObrotu>" + label("0 0"))));
    without->set_field("source_presentation_changes", kal::Value::map({{"geometry", true}}));
    feature = feature_of(
        swd::build_preserved_current_presentation_members(*without, "ot2021", SRS).at(0));
    EXPECT_EQ(child_names(feature), "kodObiektu geometria katObrotu etykieta obiektPrzedstawiany");

    // A curve does not replace a point; EGiB adds no missing geometria; a
    // blank code is not replaced.
    auto curve = modified(kal::Value(pg("P3", kPointGeometry, true, " ")));
    // Object and source geometry now differ in kind, which is what blocks the replacement even
    // though the flag is set.
    curve->geometry_type = rf::GeometryType::CURVE;
    curve->coordinates = coords({{0, 0}, {1, 1}});
    curve->gml_code = "OTBX";
    curve->set_field("source_presentation_changes",
                     kal::Value::map({{"geometry", true}, {"code", true}}));
    feature =
        feature_of(swd::build_preserved_current_presentation_members(*curve, "ot2021", SRS).at(0));
    // The surviving source id proves that the old point was left in place.
    EXPECT_EQ(gml_id(feature.element_children()[1].element_children().at(0)), "SRCG");
    EXPECT_EQ(feature.element_children()[0].text_or_empty(), " ");
    auto egib = modified(kal::Value(with_ns(
        R"(<egb:PrezentacjaGraficzna NS gml:id="E1"><egb:obiektPrzedstawiany xlink:href="a"/></egb:PrezentacjaGraficzna>)")));
    // The same flag inserted a geometria for the OT presentation above; with the egb prefix the
    // child list stays as it was.
    egib->set_field("source_presentation_changes", kal::Value::map({{"geometry", true}}));
    feature =
        feature_of(swd::build_preserved_current_presentation_members(*egib, "egb", SRS).at(0));
    EXPECT_EQ(child_names(feature), "obiektPrzedstawiany");
}

TEST_F(preserved_presentations, a_changed_label_takes_the_place_of_the_source_label) {
    auto obj = modified(kal::Value(pg("P1", label("0 0", "L0"))));
    obj->set_field("label_position", kal::Value::list({7.0, 8.0}));
    obj->set_field("label_text", "T");
    // The label flag alone, with no entry for a moved label, makes the position and text of the
    // object build a new label. It stands where the source one stood, between code and reference.
    obj->set_field("source_presentation_changes", kal::Value::map({{"label", true}}));
    const auto feature =
        feature_of(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).at(0));
    EXPECT_EQ(positions(feature), (std::vector<std::string>{"7.00 8.00"}));
    EXPECT_EQ(child_names(feature), "kodObiektu etykieta obiektPrzedstawiany");
}

TEST_F(preserved_presentations, a_moved_label_follows_its_reference_and_is_not_replaced) {
    const std::string moved_label =
        "<ot:etykieta><ot:Etykieta><ot:geometria><gml:Point><gml:pos>0 0</gml:pos></gml:Point>"
        "</ot:geometria><ot:odnosnik><gml:Point><gml:pos>1 1</gml:pos></gml:Point></ot:odnosnik>"
        "</ot:Etykieta></ot:etykieta>";
    auto obj = modified(kal::Value(pg("P1", moved_label)));
    // The position 50/50 would be written if the label flag won. The entry for P1/label/0 takes
    // precedence, so the source label is moved to 0.03/0 instead.
    obj->set_field("label_position", kal::Value::list({50.0, 50.0}));
    obj->set_field("label_reference_position", kal::Value::list({2.0, 3.0}));
    obj->set_field(
        "source_presentation_changes",
        kal::Value::map({{"label", true},
                         {"source_label_positions",
                          kal::Value::map({{"P1/label/0", kal::Value::list({0.03, 0.0})}})}}));
    const auto feature =
        feature_of(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).at(0));
    const auto etykieta = feature.element_children().at(1);
    std::vector<std::string> texts;
    for (const auto& e : etykieta.iter()) {
        if (e.local_name() == "pos") {
            texts.push_back(e.text_or_empty());
        }
    }
    // The label position comes from the move entry, the leader from the object's reference
    // position 2/3.
    EXPECT_EQ(texts, (std::vector<std::string>{"0.03 0.00", "2.00 3.00"}));
}

TEST_F(preserved_presentations, a_leader_follows_its_object_by_the_objects_shift) {
    // One label at 10/10 whose leader ends at the object, 1/1.
    const std::string with_leader =
        "<ot:etykieta><ot:Etykieta><ot:geometria><gml:Point><gml:pos>10.00 10.00</gml:pos>"
        "</gml:Point></ot:geometria><ot:odnosnik><gml:Point><gml:pos>1.00 1.00</gml:pos>"
        "</gml:Point></ot:odnosnik></ot:Etykieta></ot:etykieta>";
    // A difference along both axes, not a target: the leader end at 1.00 goes to 1.00 + 0.3 =
    // 1.30.
    const kal::Value shift = kal::Value::tuple({0.3, 0.0});
    const kal::Value label_moved =
        kal::Value::map({{"P1/label/0", kal::Value::list({10.5, 10.0})}});
    struct Case {
        const char* what;
        kal::Value shift;
        kal::Value positions;
        kal::Value reference;
        std::vector<std::string> expected;
    };
    // A reference equal to the source leader, 1/1, counts as not redrawn and follows the shift.
    // One already at 1.3 must not be shifted again, or it would end at 1.60. One drawn elsewhere,
    // 4/4, is taken as it is.
    const Case cases[] = {
        {"object moved, label kept",
         shift,
         kal::Value(),
         kal::Value(),
         {"10.00 10.00", "1.30 1.00"}},
        {"object and label moved, leader as read",
         shift,
         label_moved,
         kal::Value::list({1.0, 1.0}),
         {"10.50 10.00", "1.30 1.00"}},
        {"object, label and drawn leader moved",
         shift,
         label_moved,
         kal::Value::list({1.3, 1.0}),
         {"10.50 10.00", "1.30 1.00"}},
        {"label moved, leader drawn elsewhere",
         shift,
         label_moved,
         kal::Value::list({4.0, 4.0}),
         {"10.50 10.00", "4.00 4.00"}},
        {"object kept", kal::Value(), kal::Value(), kal::Value(), {"10.00 10.00", "1.00 1.00"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes P1 again, so the ids taken by the case before are dropped first.
        swd::reset_export_state(swd::ExportReset::versioned_file);
        auto obj = modified(kal::Value(pg("P1", with_leader)));
        // A none entry leaves the field unset, and the two checks below do the same for the change
        // map, so a case shows the effect of a missing key.
        if (!c.reference.is_none()) {
            obj->set_field("label_reference_position", c.reference);
        }
        kal::Value changes = kal::Value::map();
        if (!c.shift.is_none()) {
            changes.set("object_shift", c.shift);
        }
        if (!c.positions.is_none()) {
            changes.set("source_label_positions", c.positions);
        }
        obj->set_field("source_presentation_changes", changes);
        const auto feature = feature_of(
            swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).at(0));
        std::vector<std::string> texts;
        // The presentation has no geometry of its own, so the positions found are those of the
        // label and then its leader.
        for (const auto& e : feature.iter()) {
            if (e.local_name() == "pos") {
                texts.push_back(e.text_or_empty());
            }
        }
        EXPECT_EQ(texts, c.expected);
    }
}

TEST_F(preserved_presentations, names_are_replaced_by_their_trimmed_text) {
    auto obj = modified(kal::Value(pg("P1", "")));
    std::string text = pg("P1", "");
    // The body of pg goes behind the code, so the name has to be inserted into the finished text
    // to stand in front of it.
    text.insert(text.find("<ot:kodObiektu>"), "<gml:name> old </gml:name>");
    obj->attributes.set(rf::SOURCE_PRESENTATION_XMLS_ATTR, text);
    // The key "old" matches " old " because the name is trimmed for the lookup. The new text
    // replaces it together with its spaces.
    obj->set_field("source_presentation_changes",
                   kal::Value::map({{"name_replacements", kal::Value::map({{"old", "new"}})}}));
    auto feature =
        feature_of(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).at(0));
    EXPECT_EQ(feature.element_children()[0].text_or_empty(), "new");
    // A replacement of none leaves the name as read, with its spaces. This second build takes a
    // new id for P1, which does not matter here as only the name is checked.
    obj->set_field(
        "source_presentation_changes",
        kal::Value::map({{"name_replacements", kal::Value::map({{"old", kal::Value()}})}}));
    feature =
        feature_of(swd::build_preserved_current_presentation_members(*obj, "ot2021", SRS).at(0));
    EXPECT_EQ(feature.element_children()[0].text_or_empty(), " old ");
}

TEST_F(preserved_presentations, a_kept_identifier_already_in_use_is_not_written_twice) {
    // One source presentation shared by two modified objects: the second
    // keeps everything but takes fresh identifiers.
    const std::string shared =
        pg("P1", "<ot:geometria><gml:Point gml:id=\"G1\"><gml:pos>1 1</gml:pos>"
                 "</gml:Point></ot:geometria>");
    auto first = modified(kal::Value(shared));
    auto second = modified(kal::Value(shared));
    // A different owner with the same source text, so the collision comes from the ids inside the
    // text and not from the object.
    second->gml_id = "OBJ2";
    const auto a =
        feature_of(swd::build_preserved_current_presentation_members(*first, "ot2021", SRS).at(0));
    const auto b =
        feature_of(swd::build_preserved_current_presentation_members(*second, "ot2021", SRS).at(0));
    EXPECT_EQ(ids(a), (std::vector<std::string>{"P1", "G1"}));
    // The outer id and the nested geometry id are both renewed. Keeping either would put the same
    // gml:id into the export twice.
    EXPECT_EQ(ids(b), (std::vector<std::string>{"P1_2", "G1_2"}));

    // A presentation without id whose default id is taken gets the free variant.
    swd::export_state().export_used_gml_ids.insert("PrezentacjaGraficzna.OBJ");
    auto unnamed = modified(kal::Value(pg("", "")));
    const auto c = feature_of(
        swd::build_preserved_current_presentation_members(*unnamed, "ot2021", SRS).at(0));
    EXPECT_EQ(gml_id(c), "PrezentacjaGraficzna.OBJ_2");
}

TEST_F(preserved_presentations, closed_objects_need_an_end_value_and_a_closed_change_type) {
    // The end value is set on all three, so the change type alone stops them.
    for (const char* type : {"modified", "unchanged", "new"}) {
        SCOPED_TRACE(type);
        EXPECT_TRUE(
            swd::build_preserved_closed_presentation_members(*closed(type, egb_pg("P")), "egb")
                .empty());
    }
    auto open = closed("deleted", egb_pg("P"));
    // The reverse case: "deleted" is a closed change type, but an empty end value counts as none.
    open->koniec_wersja_obiekt = "";
    EXPECT_TRUE(swd::build_preserved_closed_presentation_members(*open, "egb").empty());
}

TEST_F(preserved_presentations, egib_form_keeps_code_and_reference_only) {
    // The four texts cover a full presentation, an unreadable one, one with a blank code and one
    // with no code. Name and label of the first are not carried over.
    const kal::Value texts = kal::Value::list({
        egb_pg("P", "<gml:name>n</gml:name><egb:kodObiektu> EGBT </egb:kodObiektu>"
                    "<egb:etykieta/><egb:obiektPrzedstawiany xlink:href=\"#X\"/>"),
        "<broken",
        egb_pg("", "<egb:kodObiektu>  </egb:kodObiektu>"),
        egb_pg(""),
    });
    const auto members =
        swd::build_preserved_closed_presentation_members(*closed("historical", texts), "egb");
    ASSERT_EQ(members.size(), 3u);
    const auto first = feature_of(members[0]);
    EXPECT_EQ(gml_id(first), "P");
    EXPECT_EQ(first.namespace_uri(), EGB);
    EXPECT_EQ(child_names(first), "kodObiektu obiektPrzedstawiany");
    // The code is trimmed on the way out.
    EXPECT_EQ(first.element_children()[0].text_or_empty(), "EGBT");
    EXPECT_EQ(href(first.element_children()[1]), "X");
    // The number is the place among the readable texts; the broken one is not counted.
    EXPECT_EQ(gml_id(feature_of(members[1])), "PrezentacjaGraficzna.X.2");
    // A blank code stays as an element without text, while the text with no code gets no element
    // at all. The reference is added in both cases.
    EXPECT_EQ(feature_of(members[1]).element_children()[0].text(), std::nullopt);
    EXPECT_EQ(gml_id(feature_of(members[2])), "PrezentacjaGraficzna.X.3");
    EXPECT_EQ(child_names(feature_of(members[2])), "obiektPrzedstawiany");
}

TEST_F(preserved_presentations, general_form_writes_history_identifiers_and_the_name) {
    // Two texts share the id P and the third has none. The ot:name elements are there to be
    // ignored, since the name is taken from the GML namespace.
    const kal::Value texts = kal::Value::list({
        with_ns(
            R"(<ot:PrezentacjaGraficzna NS gml:id="P"><gml:name>A</gml:name><ot:name>no</ot:name><ot:kodObiektu>OTBU</ot:kodObiektu></ot:PrezentacjaGraficzna>)"),
        with_ns(
            R"(<ot:PrezentacjaGraficzna NS gml:id="P"><ot:name>no</ot:name></ot:PrezentacjaGraficzna>)"),
        with_ns(R"(<ot:PrezentacjaGraficzna NS><gml:name/></ot:PrezentacjaGraficzna>)"),
    });
    auto version = closed("historical", texts);
    const auto members = swd::build_preserved_closed_presentation_members(*version, "ot2021");
    ASSERT_EQ(members.size(), 3u);
    // A version whose object has not ended gets ".history" behind its source id. The second P
    // collides with that result and becomes P.history_2.
    EXPECT_EQ(gml_id(feature_of(members[0])), "P.history");
    EXPECT_EQ(child_names(feature_of(members[0])), "name kodObiektu obiektPrzedstawiany");
    EXPECT_EQ(feature_of(members[0]).element_children()[0].namespace_uri(), GML);
    EXPECT_EQ(gml_id(feature_of(members[1])), "P.history_2");
    EXPECT_EQ(child_names(feature_of(members[1])), "obiektPrzedstawiany");
    // The general form gives no number to a presentation without id, even in third place, whereas
    // the EGiB form would write ".3".
    EXPECT_EQ(gml_id(feature_of(members[2])), "PrezentacjaGraficzna.X.history");
    // An empty gml:name is kept as an element.
    EXPECT_EQ(child_names(feature_of(members[2])), "name obiektPrzedstawiany");
}

TEST_F(preserved_presentations, a_closed_presentation_id_already_in_use_takes_a_fresh_one) {
    auto& used = swd::export_state().export_used_gml_ids;
    // Stands for an id that an earlier member of the export already wrote.
    used.insert("P");
    // EGiB form: two presentations with one source id.
    const auto egib = swd::build_preserved_closed_presentation_members(
        *closed("historical", kal::Value::list({egb_pg("P"), egb_pg("P")})), "egb");
    // P is taken from the start, so even the first of the two gets a suffix and the second moves
    // on to _3.
    EXPECT_EQ(gml_id(feature_of(egib.at(0))), "P_2");
    EXPECT_EQ(gml_id(feature_of(egib.at(1))), "P_3");
    // General form with the end of object set.
    auto deleted = closed("deleted", kal::Value(egb_pg("P")));
    // With the end of the object set, the general form leaves out ".history" and starts from the
    // plain id P. As P, P_2 and P_3 are taken by now, it arrives at P_4.
    deleted->koniec_obiekt = "2024-01-02T00:00:00";
    const auto general = swd::build_preserved_closed_presentation_members(*deleted, "ot2021");
    EXPECT_EQ(gml_id(feature_of(general.at(0))), "P_4");
    EXPECT_EQ(used.count("P_4"), 1u);
}

TEST_F(preserved_presentations, presentations_kept_by_modified_objects_are_left_to_them) {
    // The set holds the ids that modified objects write themselves. KEPT is passed over but still
    // counts as the first text, so the one without id becomes number 2.
    const auto members = swd::build_preserved_closed_presentation_members(
        *closed("historical", kal::Value::list({egb_pg("KEPT"), egb_pg(""), egb_pg("OWN")})), "egb",
        {"KEPT"});
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(gml_id(feature_of(members[0])), "PrezentacjaGraficzna.X.2");
    EXPECT_EQ(gml_id(feature_of(members[1])), "OWN");
    // The id must stay free here; if it were recorded, the modified object would have to write its
    // own presentation as KEPT_2.
    EXPECT_EQ(swd::export_state().export_used_gml_ids.count("KEPT"), 0u);
}
