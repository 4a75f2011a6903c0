/*
 * Checks how graphic presentations from the source are selected, identified and brought up to
 * date. Selection depends on the object's change type and on the presentation's link to the
 * object, while the set of identifiers ignores both. The rest patches a parsed presentation in
 * place: label reference points follow the object, a changed label is swapped for a generated one,
 * and surplus derived geometry is dropped. Label replacement has several paths, chosen by the
 * number of labels, a matched key and stored positions, so a spy callback shows when the call was
 * passed on.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sketchboard/schema_writer/tests/source_support.hpp"

namespace {

using namespace schema_writer_test;

class source_presentations : public SourceTest {};

// An empty id or target leaves out the attribute or the link altogether. The extra text goes
// before the target link, so a link inside it comes first in the feature.
std::string presentation(const std::string& id, const std::string& target,
                         const std::string& extra = "") {
    std::string text = "<egb:PrezentacjaGraficzna NS";
    if (!id.empty()) {
        text += " gml:id=\"" + id + "\"";
    }
    text += "><egb:kodObiektu>EGBT</egb:kodObiektu>" + extra;
    if (!target.empty()) {
        text += "<egb:obiektPrzedstawiany xlink:href=\"" + target + "\"/>";
    }
    return with_ns(text + "</egb:PrezentacjaGraficzna>");
}

// The identifier B1 is what a presentation's link is compared with. The texts may be a list or a
// single text.
std::shared_ptr<rf::GMLObject> shown(const char* change_type, const kal::Value& texts) {
    auto obj = make("EGB_Budynek");
    obj->change_type = change_type;
    obj->gml_id = "B1";
    obj->attributes.set(rf::SOURCE_PRESENTATION_XMLS_ATTR, texts);
    return obj;
}

/// A label whose position and reference point are given as pos texts.
std::string label(const std::string& pos, const std::string& reference = "") {
    std::string text = "<egb:etykieta><egb:Etykieta><egb:geometria><gml:Point><gml:pos>" + pos +
                       "</gml:pos></gml:Point></egb:geometria>";
    if (!reference.empty()) {
        text += "<egb:odnosnik><gml:Point><gml:pos>" + reference +
                "</gml:pos></gml:Point></egb:odnosnik>";
    }
    return text + "</egb:Etykieta></egb:etykieta>";
}

// The link always leads to B1, and the labels keep the given order, so their position in the list
// is the number used in keys such as PG/label/1.
kal::xml::Element presentation_with_labels(const std::string& id,
                                           const std::vector<std::string>& labels) {
    std::string extra;
    for (const auto& l : labels) {
        extra += l;
    }
    return parse_root(presentation(id, "B1", extra));
}

// Looks at direct children only and keeps their order.
std::vector<kal::xml::Element> labels_of(const kal::xml::Element& feature) {
    std::vector<kal::xml::Element> out;
    for (const auto& child : feature.element_children()) {
        if (child.local_name() == "etykieta") {
            out.push_back(child);
        }
    }
    return out;
}

// Takes the first pos in document order. In a full label that is the label's own position, since
// geometria precedes odnosnik; a label with nothing but an odnosnik gives its reference point.
std::string first_pos(const kal::xml::Element& element) {
    for (const auto& e : element.iter()) {
        if (e.local_name() == "pos") {
            return e.text_or_empty();
        }
    }
    return "";
}

/// A generated presentation holding one label at `pos`.
kal::xml::Element generated_with_label(const std::string& pos) {
    return parse_root(
        with_ns("<egb:PrezentacjaGraficzna NS>" + label(pos) + "</egb:PrezentacjaGraficzna>"));
}

// Stands in for the callback that replaces the first label. It counts calls and changes nothing,
// so any change in the feature comes from the function under test.
struct ReplaceFirstSpy {
    int calls = 0;
    swd::ReplaceDirectChild function() {
        // The callback keeps a pointer to this spy, so the spy must live as long as the callback
        // is used.
        return [this](const kal::xml::Element&, const kal::xml::Element&, std::string_view local) {
            EXPECT_EQ(local, "etykieta");
            ++calls;
        };
    }
};

} // namespace

TEST_F(source_presentations, members_are_written_for_unchanged_and_supporting_objects_only) {
    const kal::Value texts =
        kal::Value::list({presentation("PG1", "B1"), presentation("PG2", "#B1")});
    for (const char* type : {"historical", "modified", "new", "deleted"}) {
        SCOPED_TRACE(type);
        const auto obj = shown(type, texts);
        EXPECT_TRUE(swd::build_source_presentation_members(*obj).empty());
        // The identifiers are reported for every one of these types, even though no members are
        // written for them.
        EXPECT_EQ(swd::source_presentation_gml_ids(*obj).size(), 2u);
    }
    // The link matches with and without the leading "#", so both presentations are kept.
    const auto members = swd::build_source_presentation_members(*shown("supporting", texts));
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(gml_id(feature_of(members[0])), "PG1");
    EXPECT_EQ(kal::xml::c14n_exclusive(feature_of(members[1])),
              kal::xml::c14n_exclusive(parse_root(presentation("PG2", "#B1"))));
}

TEST_F(source_presentations, members_keep_the_presentations_that_point_at_the_object) {
    // Only PG3 links to B1, and one matching link is enough although another leads to X. PG1
    // points elsewhere, PG4 has no link, the broken text is skipped and the last feature is no
    // presentation.
    const kal::Value texts = kal::Value::list({
        presentation("PG1", "OTHER"),
        "<broken",
        presentation("PG3", "X", "<egb:obiektPrzedstawiany xlink:href=\"#B1\"/>"),
        presentation("PG4", ""),
        with_ns(R"(<egb:EGB_Budynek NS gml:id="NOT_PG"/>)"),
    });
    auto obj = shown("unchanged", texts);
    auto members = swd::build_source_presentation_members(*obj);
    ASSERT_EQ(members.size(), 1u);
    EXPECT_EQ(gml_id(feature_of(members[0])), "PG3");
    // With no identifier to compare, links are not checked. PG1, PG3 and PG4 pass, while the
    // broken text and the building still drop out.
    obj->gml_id = "";
    members = swd::build_source_presentation_members(*obj);
    EXPECT_EQ(members.size(), 3u);
    // A single text outside a list is handled like a list of one.
    const auto single = shown("unchanged", kal::Value(presentation("PG9", "B1")));
    EXPECT_EQ(swd::build_source_presentation_members(*single).size(), 1u);
}

TEST_F(source_presentations, identifier_set_is_trimmed_and_leaves_out_non_presentations) {
    // PG1 counts although it links to another object, and its surrounding spaces are removed. A
    // presentation without an identifier adds nothing, not even an empty entry.
    const kal::Value texts = kal::Value::list({
        presentation(" PG1 ", "OTHER"),
        presentation("", "B1"),
        with_ns(R"(<egb:EGB_Budynek NS gml:id="NOT_PG"/>)"),
        "<broken",
    });
    const auto ids = swd::source_presentation_gml_ids(*shown("new", texts));
    EXPECT_EQ(ids, (std::unordered_set<std::string>{"PG1"}));
}

TEST_F(source_presentations, label_reference_follows_the_object_beyond_two_centimetres) {
    struct Case {
        const char* reference_pos;
        kal::Value field;
        kal::Value attribute;
        bool patched;
        const char* text_after;
    };
    // A shift of exactly 0.02 is left alone, while 0.021 is patched and written with two decimals
    // as 0.02. An unusable field gives way to the attribute, whose numbers may be text, so "101.5"
    // becomes 101.50. A source position that is not exactly two numbers is not touched, however
    // far off it is.
    const Case cases[] = {
        {"0.00 0.00", kal::Value::list({0.0, 0.02}), kal::Value(), false, "0.00 0.00"},
        {"0.00 0.00", kal::Value::list({0.0, 0.021}), kal::Value(), true, "0.00 0.02"},
        {"100.00 200.00", kal::Value("bad"), kal::Value::tuple({"101.5", 202}), true,
         "101.50 202.00"},
        {"100.00 200.00", kal::Value(), kal::Value(), false, "100.00 200.00"},
        {"1 2 3", kal::Value::list({5.0, 5.0}), kal::Value(), false, "1 2 3"},
        {"1", kal::Value::list({5.0, 5.0}), kal::Value(), false, "1"},
        {"1 x", kal::Value::list({5.0, 5.0}), kal::Value(), false, "1 x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference_pos);
        auto obj = make("EGB_Budynek");
        // The field and the attribute are set separately, so a case can supply either source, both
        // or neither.
        if (!c.field.is_none()) {
            obj->set_field("label_reference_position", c.field);
        }
        if (!c.attribute.is_none()) {
            obj->attributes.set("label_reference_position", c.attribute);
        }
        const auto etykieta = parse_root(
            with_ns("<egb:etykieta NS><egb:Etykieta><egb:odnosnik><gml:Point><gml:pos>" +
                    std::string(c.reference_pos) +
                    "</gml:pos></gml:Point></egb:odnosnik></egb:Etykieta></egb:etykieta>"));
        EXPECT_EQ(swd::patch_source_label_reference(etykieta, *obj), c.patched);
        EXPECT_EQ(first_pos(etykieta), c.text_after);
    }
    auto obj = make("EGB_Budynek");
    obj->set_field("label_reference_position", kal::Value::list({1.0, 1.0}));
    // A label without an odnosnik, or one whose odnosnik has no pos, reports no change; the
    // function does not create what is missing.
    const auto without_reference = labels_of(presentation_with_labels("PG", {label("0 0")})).at(0);
    EXPECT_FALSE(swd::patch_source_label_reference(without_reference, *obj));
    const auto no_pos = parse_root(with_ns("<egb:etykieta NS><egb:odnosnik/></egb:etykieta>"));
    EXPECT_FALSE(swd::patch_source_label_reference(no_pos, *obj));
}

TEST_F(source_presentations, matched_label_is_replaced_in_its_place) {
    const auto feature = presentation_with_labels("PG", {label("1 1"), label("2 2")});
    const auto generated = generated_with_label("9 9");
    const auto source = labels_of(feature);
    ReplaceFirstSpy spy;
    // Label keys count from zero, so PG/label/1 means the second label, whatever the distances
    // are.
    swd::replace_changed_source_label(feature, generated, source, "PG", "PG/label/1",
                                      kal::Value::map(), spy.function());
    const auto now = labels_of(feature);
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(first_pos(now[0]), "1 1");
    EXPECT_EQ(first_pos(now[1]), "9 9");
    // The generated label is moved into the feature, not copied, so the generated presentation
    // ends up without it.
    EXPECT_TRUE(labels_of(generated).empty());
    EXPECT_EQ(spy.calls, 0);
}

TEST_F(source_presentations, unusable_matches_change_nothing) {
    // In turn: an index that is not a number, one beyond the two labels, a label no longer in the
    // feature, and a key of another presentation. A given but unusable match does not fall back to
    // the nearest label.
    for (const char* matched : {"PG/label/x", "PG/label/5", "PG/label/0", "OTHER/label/0"}) {
        SCOPED_TRACE(matched);
        const auto feature = presentation_with_labels("PG", {label("1 1"), label("2 2")});
        const auto source = labels_of(feature);
        if (std::string(matched) == "PG/label/0") {
            kal::xml::remove(source[0]); // a label removed since
        }
        // Taken after the removal above, so that the removal itself does not count as a change.
        const auto before = kal::xml::c14n_exclusive(feature);
        ReplaceFirstSpy spy;
        swd::replace_changed_source_label(feature, generated_with_label("9 9"), source, "PG",
                                          matched, kal::Value::map(), spy.function());
        EXPECT_EQ(kal::xml::c14n_exclusive(feature), before);
        EXPECT_EQ(spy.calls, 0);
    }
}

TEST_F(source_presentations, without_a_match_the_nearest_label_is_replaced) {
    // Equal distances: the first in source order.
    auto feature = presentation_with_labels("PG", {label("0 0"), label("2 0")});
    // The new label at 1 0 lies one unit from both, and the tie goes to the first. The temporary
    // spy lives until the end of this statement, which covers the whole call.
    swd::replace_changed_source_label(feature, generated_with_label("1 0"), labels_of(feature),
                                      "PG", "", kal::Value::map(), ReplaceFirstSpy().function());
    EXPECT_EQ(first_pos(labels_of(feature)[0]), "1 0");
    EXPECT_EQ(first_pos(labels_of(feature)[1]), "2 0");

    // A label without a readable position is no candidate, however far the other lies.
    feature = presentation_with_labels("PG", {label("bad"), label("500 500")});
    // The second label is replaced at a distance of about 707, because "bad" cannot be measured at
    // all.
    swd::replace_changed_source_label(feature, generated_with_label("0 0"), labels_of(feature),
                                      "PG", "", kal::Value::map(), ReplaceFirstSpy().function());
    EXPECT_EQ(first_pos(labels_of(feature)[0]), "bad");
    EXPECT_EQ(first_pos(labels_of(feature)[1]), "0 0");

    // An empty presentation id: stored positions are not looked at.
    feature = presentation_with_labels("", {label("0 0"), label("9 9")});
    // The key /label/0 is what an empty identifier would produce. If it were honoured the labels
    // would stay as they are; instead the label at 9 9, the nearer one to 8 8, is replaced.
    swd::replace_changed_source_label(feature, generated_with_label("8 8"), labels_of(feature), "",
                                      "", kal::Value::map({{"/label/0", kal::Value::list({1, 1})}}),
                                      ReplaceFirstSpy().function());
    EXPECT_EQ(first_pos(labels_of(feature)[1]), "8 8");
}

// A stored position for just one of the presentation's labels is enough to keep all of them when
// no match is given. The generated label lies exactly on the second one, yet nothing is replaced.
TEST_F(source_presentations, stored_positions_of_the_presentation_keep_its_labels) {
    const auto feature = presentation_with_labels("PG", {label("0 0"), label("1 1"), label("2 2")});
    const auto before = kal::xml::c14n_exclusive(feature);
    ReplaceFirstSpy spy;
    swd::replace_changed_source_label(
        feature, generated_with_label("1 1"), labels_of(feature), "PG", "",
        kal::Value::map({{"PG/label/2", kal::Value::list({5, 5})}}), spy.function());
    EXPECT_EQ(kal::xml::c14n_exclusive(feature), before);
    EXPECT_EQ(spy.calls, 0);
}

// With fewer than two labels there is nothing to choose between, so the call goes straight to the
// callback. This holds even when the generated presentation has no label of its own.
TEST_F(source_presentations, one_label_or_none_goes_to_replace_first) {
    for (std::size_t count : {0u, 1u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> labels;
        if (count == 1) {
            labels.push_back(label("0 0"));
        }
        const auto feature = presentation_with_labels("PG", labels);
        ReplaceFirstSpy spy;
        const auto bare = parse_root(with_ns("<egb:PrezentacjaGraficzna NS/>"));
        swd::replace_changed_source_label(feature, bare, labels_of(feature), "PG", "",
                                          kal::Value::map(), spy.function());
        EXPECT_EQ(spy.calls, 1);
    }
}

TEST_F(source_presentations, stale_derived_geometry_keeps_one_geometria) {
    const std::string line = "<egb:geometria><gml:LineString/></egb:geometria>";
    // The comment inside comes before the shape, so the kind of geometry must be read from the
    // first child element, not the first node.
    const std::string polygon = "<egb:geometria><!-- x --><gml:Polygon/></egb:geometria>";
    struct Case {
        const char* code;
        std::string children;
        std::string kept_kinds;
    };
    // For the first three codes a single geometria stays: the polygon if there is one, even
    // between two lines, otherwise the first in order. Spaces around the code and a suffix in
    // parentheses are ignored, so " OTBS(a) " is treated as OTBS. OTBU is not one of these codes
    // and keeps both.
    const Case cases[] = {
        {"OTRK", line + polygon + line, "Polygon"},
        {" OTBS(a) ", line + "<egb:geometria><gml:Curve/></egb:geometria>", "LineString"},
        {"EGBS", polygon, "Polygon"},
        {"OTBU", line + polygon, "LineString Polygon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto obj = make("OT_Skarpa");
        obj->gml_code = c.code;
        const auto feature = parse_root(
            with_ns("<egb:PrezentacjaGraficzna NS>" + c.children + "</egb:PrezentacjaGraficzna>"));
        swd::drop_stale_derived_presentation_geometry(feature, *obj);
        // Joins the shape names in document order, so a wrong choice and a wrong number of
        // elements both show up in one comparison.
        std::string kinds;
        for (const auto& child : feature.element_children()) {
            kinds += (kinds.empty() ? "" : " ") + child.element_children().at(0).local_name();
        }
        EXPECT_EQ(kinds, c.kept_kinds);
    }
}
