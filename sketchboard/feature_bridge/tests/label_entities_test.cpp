/*
 * Turns one register object at a time into drawing entities and checks the result: a text, plus a
 * leader line when the object carries a usable reference position. A test builds a record, runs it
 * through generate_labels, then reads the returned entities and the notices gathered on the
 * importer. Those notices pile up until they are reset, and the importer's scale sets offsets and
 * bar lengths. The caption metrics module is swapped through free registration calls, so the
 * variant registered last decides whether a utility object's bar is measured or estimated. The
 * closing test runs the pipe height check directly, without making labels.
 */
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/caption_metrics/caption_metrics.hpp"
#include "sketchboard/feature_bridge/detail/labels.hpp"
#include "sketchboard/feature_bridge/tests/labels_fixture.hpp"

namespace kal::sketchboard::feature_bridge::testing {
namespace {

namespace cm = kal::host::caption_metrics;
using P = std::pair<double, double>;

class LabelEntities : public LabelTest {
protected:
    EntityList labels(const rf::GMLObject& obj) {
        return detail::generate_labels(*importer, obj, Value::map());
    }

    /// A topographic structure labelled "sm" at register (100, 200).
    static std::shared_ptr<rf::GMLObject>
    structure(std::vector<std::pair<std::string, Value>> fields = {}) {
        fields.emplace_back("rodzaj_budowli", "m");
        fields.emplace_back("label_position", Value::tuple({Value(100.0), Value(200.0)}));
        return record("OT_Budowle", std::move(fields));
    }
};

TEST_F(LabelEntities, TextEntityFields) {
    const auto obj = structure();
    const auto result = labels(*obj);
    ASSERT_EQ(result.size(), 1U);
    const DxfEntity& text = *result[0];
    EXPECT_EQ(text.entity_type, "TEXT");
    EXPECT_EQ(text.layer, importer->_get_layer_name(*obj) + "_OPIS");
    // The register position (100, 200) comes out with its axes swapped, as (200, 100).
    EXPECT_EQ(text.points, (std::vector<P>{{200.0, 100.0}}));
    EXPECT_EQ(text.text_content, "sm");
    EXPECT_DOUBLE_EQ(text.text_height, importer->_get_text_height(*obj));
    EXPECT_EQ(text.text_valign, "");
    EXPECT_FALSE(text.gml_attributes.contains("label_justification"));
    // A utility object's text is centred across.
    const auto device = record(
        "GES_UrzadzenieWodociagowe",
        {{"rodzaj_urzadzenia", "r"}, {"label_position", Value::tuple({Value(1.0), Value(2.0)})}});
    EXPECT_EQ(labels(*device).at(0)->text_valign, "middle");
    // An explicit justification in the attribute map.
    obj->attributes.set("label_justification", Value("7"));
    // The text "7" arrives as the integer 7. The attribute was set only after the first run, so
    // the same object has already shown that the key stays absent without it.
    EXPECT_EQ(labels(*obj).at(0)->gml_attributes["label_justification"], Value(7));
}

TEST_F(LabelEntities, SourceScale) {
    auto obj = structure({{"label_scale", "2"}});
    // The source scale is a factor on the importer's own height, and text is accepted for it: "2"
    // doubles the height.
    EXPECT_DOUBLE_EQ(labels(*obj).at(0)->text_height, 2 * importer->_get_text_height(*obj));
    // Zero, negative, unreadable and non-finite scales drop the label altogether rather than draw
    // it at the normal height.
    for (const char* bad : {"0", "-1", "abc", "nan", "inf"}) {
        // Repeated notices for one object are suppressed, so without this reset the code left by
        // the previous value would satisfy the check for the next one.
        importer->reset_presentation_diagnostics();
        obj->set_field("label_scale", Value(bad));
        EXPECT_TRUE(labels(*obj).empty()) << bad;
        EXPECT_EQ(codes(), std::vector<std::string>{"PG_SCALE_INVALID"}) << bad;
    }
    // A cadastral object ignores the scale.
    const auto parcel =
        record("EGB_DzialkaEwidencyjna", {{"numer_dzialki", "5"}, {"label_scale", "abc"}});
    // The parcel has no label position, so it needs geometry to get a label at all.
    parcel->coordinates = {{1.0, 2.0}};
    EXPECT_EQ(labels(*parcel).size(), 1U);
}

TEST_F(LabelEntities, HiddenElevationPoints) {
    auto point = record("GES_Rzedna", {{"rzedna", 1.0}, {"label_scale", "abc"}});
    point->coordinates = {{1.0, 2.0}};
    importer->require_etykieta_for_gesut_rzedna_labels = true;
    EXPECT_TRUE(labels(*point).empty());
    // The scale is checked before the hiding rule: a point with a bad scale is reported but not
    // counted as hidden. Once the scale is gone, the same point is counted.
    EXPECT_EQ(importer->_hidden_gesut_rzedna_labels, 0);
    EXPECT_EQ(codes(), std::vector<std::string>{"PG_SCALE_INVALID"});
    point->erase_field("label_scale");
    EXPECT_TRUE(labels(*point).empty());
    EXPECT_EQ(importer->_hidden_gesut_rzedna_labels, 1);
    importer->require_etykieta_for_gesut_rzedna_labels = false;
    point->set_field("label_scale", Value(3.0));
    // With the requirement lifted, the label appears and the scale applies again: elevation 1.0 is
    // written as "1.00" at three times the normal height.
    const auto result = labels(*point);
    ASSERT_FALSE(result.empty());
    EXPECT_EQ(result[0]->text_content, "1.00");
    EXPECT_DOUBLE_EQ(result[0]->text_height, 3 * importer->_get_text_height(*point));
}

TEST_F(LabelEntities, NoTextOrNoPointGivesNothing) {
    EXPECT_TRUE(labels(*record("OT_Budowle", {{"rodzaj_budowli", "q"}})).empty());
    // Kind "m" does have a text, "sm", so here it is the missing position and geometry that
    // prevent the label.
    EXPECT_TRUE(labels(*record("OT_Budowle", {{"rodzaj_budowli", "m"}})).empty());
}

TEST_F(LabelEntities, BoundaryAndControlPointOffsets) {
    auto boundary = record("EGB_PunktGraniczny", {{"id_punktu", "7"}});
    boundary->coordinates = {{10.0, 20.0}};
    // Without a source position the label moves off the point by 0.3 on both axes: (10, 20) swaps
    // to (20, 10) and ends at (20.3, 10.3).
    EXPECT_EQ(labels(*boundary).at(0)->points, (std::vector<P>{{20.3, 10.3}}));
    // A present but unusable source position: no shift.
    boundary->set_field("label_position", Value("x"));
    // The presence of the field switches the shift off, even though its value cannot be used and
    // the place still comes from the geometry.
    EXPECT_EQ(labels(*boundary).at(0)->points, (std::vector<P>{{20.0, 10.0}}));

    auto control = record("OS_PunktOsnowyPoziomej", {{"nr_pkt", "12"}});
    control->coordinates = {{10.0, 20.0}};
    EXPECT_EQ(labels(*control).at(0)->points, (std::vector<P>{{20.35, 10.35}}));
    // A new importer starts without services, so they must be bound again before it makes labels.
    importer = std::make_unique<GmlFileImporter>(1000);
    importer->bind_services({std::make_shared<RecordCodes>(), nullptr, nullptr});
    const double d = importer->_scale_label_500(0.35);
    // Guards the next check: if the scaled offset were still 0.35, the comparison would not show
    // that the shift follows the map scale.
    EXPECT_NE(d, 0.35);
    EXPECT_EQ(labels(*control).at(0)->points, (std::vector<P>{{20.0 + d, 10.0 + d}}));
}

TEST_F(LabelEntities, ReferenceTargets) {
    // Each pair holds a reference value and whether it yields a leader. A list or tuple of two
    // entries that convert to numbers does; a lone number, a plain string, a map or unreadable
    // entries leave just the text, without an error.
    const std::pair<Value, bool> cases[] = {
        {Value::list({Value(12.5), Value(40.0)}), true},
        {Value::tuple({Value("12.5"), Value("40")}), true},
        {Value::list({Value(12.5)}), false},
        {Value("12.5 40"), false},
        {Value::map({{"x", Value(1.0)}}), false},
        {Value::list({Value("a"), Value("b")}), false},
    };
    for (const auto& [reference, leader] : cases) {
        const auto obj = record("EGB_PunktGraniczny",
                                {{"id_punktu", "7"}, {"label_reference_position", reference}});
        obj->coordinates = {{10.0, 20.0}};
        const auto result = labels(*obj);
        ASSERT_EQ(result.size(), leader ? 2U : 1U) << kal::py::py_repr(reference);
        if (leader) {
            EXPECT_EQ(result[1]->points.back(), (P{40.0, 12.5}));
            // The leader refers back to the very text entity returned before it, so the order of
            // the result matters: text first, decoration second.
            EXPECT_EQ(result[1]->decoration_of.lock(), result[0]);
        }
    }
}

TEST_F(LabelEntities, EstimatedBarFollowsTheRotation) {
    // Cadastral objects always take the estimated bar, even without the module.
    cm::register_unavailable();
    auto obj = record("EGB_PunktGraniczny",
                      {{"id_punktu", "7"},
                       {"label_position", Value::tuple({Value(0.0), Value(0.0)})},
                       {"label_rotation", Value(-M_PI / 2)},
                       {"label_reference_position", Value::tuple({Value(0.0), Value(50.0)})}});
    const auto result = labels(*obj);
    ASSERT_EQ(result.size(), 2U);
    const double h = importer->_get_text_height(*obj);
    // The bar lies half a text height plus a scaled gap of 0.15 away from the label point, and
    // reaches a scaled 1.5 to either side of its middle.
    const double offset = 0.5 * h + importer->_scale_label_500(0.15);
    const double half = importer->_scale_label_500(1.5);
    // The source angle is in radians and runs the other way: -pi/2 becomes +90 degrees.
    EXPECT_DOUBLE_EQ(result[0]->text_rotation, 90.0);
    const auto& points = result[1]->points;
    ASSERT_EQ(points.size(), 3U);
    // The bar is vertical at x + offset, from y - half (its start) to y + half;
    // both ends lie equally far from the target (50, 0), so the start counts as nearer.
    EXPECT_NEAR(points[0].first, offset, 1e-12);
    // The leader starts at the far end of the bar, runs along it to the nearer end and then on to
    // the target. On this tie the bar's start is taken as the nearer end, so its other end, at
    // +half, comes first.
    EXPECT_NEAR(points[0].second, half, 1e-12);
    EXPECT_NEAR(points[1].first, offset, 1e-12);
    EXPECT_NEAR(points[1].second, -half, 1e-12);
    EXPECT_EQ(points[2], (P{50.0, 0.0}));
    // Estimating is the normal course for a cadastral object, so the absent module causes no
    // notice.
    EXPECT_TRUE(codes().empty());
}

TEST_F(LabelEntities, MeasuredBarAndItsFallbacks) {
    // Builds a fresh pipe on each call. Its flagged source text and its source position avoid the
    // text and position notices, so any code found below comes from the bar layout.
    const auto pipe = [] {
        return record("GES_PrzewodWodociagowy",
                      {{"label_text", "w110"},
                       {"source_pg_has_etykieta", true},
                       {"label_position", Value::tuple({Value(0.0), Value(0.0)})},
                       {"label_reference_position", Value::tuple({Value(0.0), Value(50.0)})}});
    };
    auto result = labels(*pipe());
    ASSERT_EQ(result.size(), 2U);
    // The expected bar comes from the same module and gap. The target lies to the right, so the
    // leader runs from the bar's first point to its second.
    const Value bar = cm::text_reference_bar(*result[0], importer->_scale_label_500(0.15));
    EXPECT_DOUBLE_EQ(result[1]->points[0].first, bar.at(0).at(0).as_float());
    EXPECT_DOUBLE_EQ(result[1]->points[1].first, bar.at(1).at(0).as_float());
    EXPECT_TRUE(codes().empty());

    const double half = importer->_scale_label_500(1.5);
    const std::pair<cm::Failure, const char*> kinds[] = {
        {cm::Failure::Import, "import"},
        {cm::Failure::Os, "os"},
        {cm::Failure::Value, "value"},
        {cm::Failure::ThreePoints, "three points"}};
    for (const auto& [failure, name] : kinds) {
        importer->reset_presentation_diagnostics();
        cm::register_failing(failure);
        result = labels(*pipe());
        ASSERT_EQ(result.size(), 2U) << name;
        // The estimated bar replaces the failed measurement. It is centred on x = 0 with the
        // target at x = 50, so the leader starts at the far end, -half.
        EXPECT_DOUBLE_EQ(result[1]->points[0].first, -half) << name;
        EXPECT_EQ(codes(), std::vector<std::string>{"TEXT_LAYOUT_FALLBACK"}) << name;
    }
    importer->reset_presentation_diagnostics();
    cm::register_unavailable();
    EXPECT_EQ(labels(*pipe()).size(), 2U);
    EXPECT_EQ(codes(), std::vector<std::string>{"TEXT_LAYOUT_FALLBACK"});
    cm::register_failing(cm::Failure::Type);
    // A type error is not among the failures that fall back; it passes through to the caller.
    EXPECT_THROW(labels(*pipe()), kal::TypeError);
    // The module back: the next object measures again.
    cm::register_standin();
    importer->reset_presentation_diagnostics();
    labels(*pipe());
    // An earlier failure is not remembered: with a working module the same kind of pipe is
    // measured without a notice.
    EXPECT_TRUE(codes().empty());
}

TEST_F(LabelEntities, EachDiagnosticOnce) {
    const auto obj = record("OT_Budowle", {{"rodzaj_budowli", "m"}});
    obj->coordinates = {{1.0, 2.0}};
    labels(*obj);
    labels(*obj);
    // Two runs leave one entry per code, in the order the steps run: text first, then position.
    EXPECT_EQ(codes(), (std::vector<std::string>{"PG_TEXT_FALLBACK", "PG_POSITION_FALLBACK"}));
    importer->_presentation_warning(*obj, "PG_TEXT_FALLBACK", "data");
    // The same object and code under "data" add a third entry, so repeats are not judged by object
    // and code alone.
    EXPECT_EQ(importer->last_presentation_diagnostics.size(), 3U);
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing

namespace kal::sketchboard::feature_bridge::testing {
namespace {

class ElevationChecks : public LabelTest {};

TEST_F(ElevationChecks, LaterPointOfTheSameIdentifierCounts) {
    // Both points share the identifier "R1", by which the pipe refers to them; only the second
    // also has "rzedna". The differing gml_id values show which one was used.
    auto incomplete = record("GES_Rzedna", {{"rzedna_gory", 101.2}});
    incomplete->lokalny_id = "R1";
    incomplete->gml_id = "first";
    auto complete = record("GES_Rzedna", {{"rzedna_gory", 101.2}, {"rzedna", 100.0}});
    complete->lokalny_id = "R1";
    complete->gml_id = "second";
    auto pipe =
        record("GES_PrzewodWodociagowy", {{"linked_rzedna_local_ids", Value::list({Value("R1")})}});
    // The list order decides: the complete point comes last and replaces the incomplete one, so
    // nothing is reported.
    importer->_warn_pipe_heights_without_rzedna({incomplete, complete, pipe});
    EXPECT_TRUE(importer->last_presentation_diagnostics.empty());
    // Now the incomplete point comes last and is reported under its own gml_id, not the pipe's.
    // Listing the pipe twice still gives a single notice.
    importer->_warn_pipe_heights_without_rzedna({complete, incomplete, pipe, pipe});
    ASSERT_EQ(importer->last_presentation_diagnostics.size(), 1U);
    EXPECT_EQ(importer->last_presentation_diagnostics[0].gmlId, "first");
    EXPECT_EQ(importer->last_presentation_diagnostics[0].stage, "data");
}

} // namespace
} // namespace kal::sketchboard::feature_bridge::testing
