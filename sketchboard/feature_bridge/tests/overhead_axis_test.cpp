// The overhead line axis laid out between its poles: the source line type,
// the restyled axis and its decorations in both layout modes, the current,
// historical and scene poles handed to the layout, the pole caches kept per
// generation of the object lists, and the host modules it needs.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "host/aerial_line_arrangement/aerial_line_arrangement.hpp"
#include "host/aerial_line_stations/aerial_line_stations.hpp"
#include "host/stock_glyphs/stock_glyphs.hpp"
#include "sketchboard/feature_bridge/detail/overhead_axis.hpp"
#include "sketchboard/feature_bridge/detail/overhead_marks.hpp"
#include "sketchboard/feature_bridge/detail/sketch_services.hpp"
#include "sketchboard/feature_bridge/tests/styles_fixture.hpp"

namespace kal::sketchboard::feature_bridge {
namespace {

using namespace testing;
namespace ala = kal::host::aerial_line_arrangement;
namespace als = kal::host::aerial_line_stations;
namespace sg = kal::host::stock_glyphs;
using P = std::vector<PointXY>;

/// A layout that records what it is handed and answers as the stand-in.
class RecordingLayout : public ala::OverheadSpanLayout {
public:
    // The two vectors belong to the fixture and are held by plain pointer, so a layout must not be
    // used after the fixture is gone.
    RecordingLayout(int scale, ala::Settings settings, std::vector<DxfEntity>* axes,
                    std::vector<EntityList>* poles)
        : ala::OverheadSpanLayout(scale, settings), m_axes(axes), m_poles(poles) {}
    ala::AxisShapes build_axis_shapes(const DxfEntity& axis,
                                      const EntityList& poles) const override {
        // The axis is stored as a copy, because the caller restyles it once the layout has
        // answered; the record keeps the state the layout saw. The poles are stored as shared
        // pointers, which lets a test compare them by identity.
        m_axes->push_back(axis);
        m_poles->push_back(poles);
        return ala::OverheadSpanLayout::build_axis_shapes(axis, poles);
    }

private:
    std::vector<DxfEntity>* m_axes;
    std::vector<EntityList>* m_poles;
};

/// Registers the host before a fixture's importer is made (the fixture's
/// SetUp registers it afresh for the test itself).
struct HostFirst {
    // A base class is built before the members of the derived class, and the fixture's importer is
    // a member. Doing this in SetUp would come too late for it.
    HostFirst() {
        kal::plugin::Registry::instance().reset_for_tests();
        unload_for_tests();
        testing::register_host();
    }
};

// Runs prepare_overhead_axis against a layout that records its input. The vectors fill up over all
// calls of one test, so poles[0] is the first call and poles.back() the latest.
class OverheadAxis : public StylesTest, private HostFirst {
protected:
    void SetUp() override {
        StylesTest::SetUp();
        // Comes after the base SetUp, which registers the host anew; a factory put in place
        // earlier would be lost.
        arrangement = ala::register_standin();
        // The settings are read when a layout is made, not when the factory is set, so a test can
        // switch the layout mode after SetUp and before its call.
        arrangement->OverheadSpanLayout = [this](int scale) {
            ++layouts;
            return std::make_shared<RecordingLayout>(scale, arrangement->settings, &axes, &poles);
        };
    }

    // An axis 40 long on the x axis: low voltage, overhead course and status "i" unless told
    // otherwise. A null voltage leaves the attribute out altogether. Type DASHED and weight 35
    // differ from what the restyling sets, so an untouched axis can be recognised.
    static EntityPtr axis_entity(const char* voltage = "n", const char* course = "n") {
        EntityPtr axis = kal::host::sheet_items::make_entity();
        axis->entity_type = "LWPOLYLINE";
        axis->gml_code = "SUEP";
        axis->layer = "SUEP_L";
        axis->color = 1;
        axis->linetype = "DASHED";
        axis->lineweight = 35;
        axis->points = {{0.0, 0.0}, {40.0, 0.0}};
        axis->gml_attributes = Value::map({{"przebieg", course}, {"status", "i"}});
        if (voltage != nullptr) {
            axis->gml_attributes.set("typPrzewodu", voltage);
        }
        return axis;
    }
    /// A pole object with (northing, easting) pairs and its version dates.
    static GMLObjectPtr pole(std::vector<std::pair<double, double>> coordinates,
                             const char* status = "i", const char* start = "2020-01-01T00:00:00",
                             const char* end = "") {
        // The coordinates stay in northing, easting order: {1, 2} reaches the layout as (2, 1). A
        // null status leaves the field unset, and an empty end date means the version is still
        // open.
        GMLObjectPtr obj =
            make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "p"}});
        if (status != nullptr) {
            obj->set_field("status", status);
        }
        obj->coordinates = std::move(coordinates);
        obj->start_wersja_obiekt = start;
        obj->koniec_obiekt = end;
        return obj;
    }
    // A non-empty end date makes this a closed version. The id is the same for each object made
    // here, and diagnostics() relies on it.
    static GMLObjectPtr line_object(const char* start = "2021-01-01T00:00:00",
                                    const char* end = "") {
        GMLObjectPtr obj = make_object("GES_PrzewodElektroenergetyczny");
        obj->gml_id = "LINIA.1";
        obj->start_wersja_obiekt = start;
        obj->koniec_obiekt = end;
        return obj;
    }
    // Returns the codes in the order of recording and checks stage and object id on the way, so it
    // suits just those calls that were given a line_object.
    std::vector<std::string> diagnostics() const {
        std::vector<std::string> codes;
        for (const PresentationDiagnostic& d : importer.last_presentation_diagnostics) {
            EXPECT_EQ(d.stage, "presentation");
            EXPECT_EQ(d.gmlId, "LINIA.1");
            codes.push_back(d.code);
        }
        return codes;
    }
    /// The pole points handed to the layout in its last call.
    P last_poles() const {
        // Needs at least one earlier layout call, as back() on an empty vector is undefined. It
        // also expects one POINT entity per pole point, so a pole with two coordinates counts as
        // two.
        P points;
        for (const EntityPtr& p : poles.back()) {
            EXPECT_EQ(p->entity_type, "POINT");
            EXPECT_EQ(p->gml_code, "SUPP");
            EXPECT_EQ(p->points.size(), 1u);
            points.push_back(p->points.front());
        }
        return points;
    }

    // Built before SetUp runs, with the host that HostFirst has registered.
    GmlFileImporter importer{500};
    std::shared_ptr<ala::Api> arrangement;
    int layouts = 0;
    std::vector<DxfEntity> axes;
    std::vector<EntityList> poles;
};

TEST_F(OverheadAxis, PolePointsSwapTheAxesAndLeaveOutPlannedPolesAndOtherCodes) {
    GMLObjectPtr other =
        make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "k"}});
    other->coordinates = {{1.0, 2.0}};
    // Five candidates: a pole with two points, a planned one, a device of another kind, a pole
    // without status and a null pointer. The first and fourth are kept, which gives three points.
    // The repeated (20, 10) shows that equal points are not merged.
    const std::vector<GMLObjectPtr> candidates{pole({{10.0, 20.0}, {30.0, 40.0}}),
                                               pole({{5.0, 6.0}}, "p"), other,
                                               pole({{10.0, 20.0}}, nullptr), nullptr};
    EXPECT_EQ(detail::supp_pole_points(importer, candidates),
              (P{{20.0, 10.0}, {40.0, 30.0}, {20.0, 10.0}}));
}

TEST_F(OverheadAxis, WithoutASourceLineTypeTheAxisStaysAndAnInvalidVoltageIsReportedOnce) {
    struct Case {
        const char* voltage;
        const char* course;
        const char* status;
        bool with_object;
        bool reported;
    };
    // A report needs all of these together: a register object, an overhead course, a status other
    // than planned, and a voltage that is unknown or absent. An absent status counts as not
    // planned, as the second row shows.
    const Case cases[] = {
        {"x", "n", "i", true, true},      {"x", "n", nullptr, true, true},
        {"x", "n", "p", true, false},     {"x", "p", "i", true, false},
        {"x", nullptr, "i", true, false}, {"x", "n", "i", false, false},
        {nullptr, "n", "i", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.course ? c.course : "-") + (c.status ? c.status : "-"));
        importer.reset_presentation_diagnostics();
        // The helper takes the course as plain text, so a null course is made by setting "n" first
        // and erasing the key afterwards.
        EntityPtr axis = axis_entity(c.voltage, c.course ? c.course : "n");
        if (c.course == nullptr) {
            axis->gml_attributes.erase("przebieg");
        }
        if (c.status == nullptr) {
            axis->gml_attributes.erase("status");
        } else {
            axis->gml_attributes.set("status", c.status);
        }
        const Value before = axis->gml_attributes;
        const GMLObjectPtr obj = line_object();
        // The second call must leave the diagnostics as they are: one entry for the object, not
        // one per call.
        for (int call = 0; call < 2; ++call) {
            EXPECT_TRUE(
                detail::prepare_overhead_axis(importer, *axis, c.with_object ? obj.get() : nullptr)
                    .empty());
        }
        EXPECT_EQ(diagnostics(), c.reported ? std::vector<std::string>{"OVERHEAD_VOLTAGE_INVALID"}
                                            : std::vector<std::string>{});
        EXPECT_EQ(axis->linetype, "DASHED");
        EXPECT_EQ(axis->lineweight, 35);
        EXPECT_EQ(axis->gml_attributes, before);
        // The layout was not asked at all; the call ended when no source line type was found.
        EXPECT_TRUE(axes.empty());
    }
}

TEST_F(OverheadAxis, CompactLayoutRestylesTheAxisAndGivesTheClassMarksAsItsDecorations) {
    EntityPtr axis = axis_entity("s");
    const GMLObjectPtr obj = line_object();
    const EntityList decorations = detail::prepare_overhead_axis(importer, *axis, obj.get());

    // The layout saw the axis as it was.
    ASSERT_EQ(axes.size(), 1u);
    EXPECT_EQ(axes[0].linetype, "DASHED");
    EXPECT_EQ(axes[0].lineweight, 35);
    EXPECT_FALSE(axes[0].is_decoration);
    EXPECT_FALSE(axes[0].gml_attributes.contains(als::OVERHEAD_SOURCE_LINETYPE_KEY));
    // The axis itself is restyled.
    EXPECT_EQ(axis->linetype, "CONTINUOUS");
    EXPECT_EQ(axis->linetype_components, Value::list());
    // The weight goes from 35 to 18, and the decorations below carry the same 18.
    EXPECT_EQ(axis->lineweight, 18);
    EXPECT_EQ(axis->gml_attributes[als::OVERHEAD_SOURCE_LINETYPE_KEY], Value("LINIA_NAPOWIETRZNA"));
    EXPECT_EQ(axis->gml_attributes["_cad_overhead_layout"], Value("compact"));
    // Compact mode counts as a fallback and is recorded as such for a register object.
    EXPECT_EQ(diagnostics(), std::vector<std::string>{"OVERHEAD_COMPACT_FALLBACK"});

    // The marks of a medium-voltage line 40 long: groups of two chevrons at
    // 6 and 18 from either end, eight chevrons of two lines.
    detail::OverheadClassSource medium;
    // The reference marks come straight from the arrow generator with the same voltage, so the
    // test compares positions without spelling out each chevron.
    medium.gml_attributes = Value::map({{"typPrzewodu", "s"}});
    const EntityList marks =
        detail::generate_overhead_arrows(importer, axis->points, "SUEP_L", 1, &medium);
    // On a length of 40 the groups stand at 6, 18, 22 and 34: four groups of two chevrons with two
    // lines each make 16.
    ASSERT_EQ(decorations.size(), 16u);
    ASSERT_EQ(decorations.size(), marks.size());
    for (std::size_t i = 0; i < decorations.size(); ++i) {
        const EntityPtr& d = decorations[i];
        EXPECT_EQ(d->entity_type, "LINE");
        EXPECT_EQ(d->points, marks[i]->points) << i;
        EXPECT_EQ(d->layer, "SUEP_L");
        EXPECT_EQ(d->color, 1);
        EXPECT_EQ(d->lineweight, 18);
        EXPECT_EQ(d->gml_code, "SUEP");
        EXPECT_TRUE(d->is_decoration);
        EXPECT_EQ(d->technical_role, "overhead_vector_v1");
        EXPECT_EQ(d->decoration_of.lock(), axis);
        // The decorations carry the attributes as they are after the restyling, with the source
        // line type and the layout name included.
        EXPECT_EQ(d->gml_attributes, axis->gml_attributes);
    }
    // Separate maps.
    decorations[0]->gml_attributes.set("extra", 1);
    EXPECT_FALSE(axis->gml_attributes.contains("extra"));
    EXPECT_FALSE(decorations[1]->gml_attributes.contains("extra"));
    EXPECT_EQ(decorations[1]->gml_attributes["_cad_overhead_layout"], Value("compact"));

    // A second call for the same object records the fallback no more.
    detail::prepare_overhead_axis(importer, *axis_entity("s"), obj.get());
    EXPECT_EQ(diagnostics().size(), 1u);
}

TEST_F(OverheadAxis, FullSpanLayoutExpandsEveryShapeInOrder) {
    arrangement->settings.full_span_symbol = true;
    // Northing 0 and easting 10 put the pole at (10, 0), on the axis.
    importer._gml_objects = {pole({{0.0, 10.0}})};
    EntityPtr axis = axis_entity();
    const GMLObjectPtr obj = line_object();
    const EntityList decorations = detail::prepare_overhead_axis(importer, *axis, obj.get());
    // Spans 0-10 and 10-40 between the axis ends and the pole: two shapes of two strokes.
    ASSERT_EQ(decorations.size(), 4u);
    // The last stroke of each shape ends in the middle of its span: 5 for 0 to 10, and (10 + 40) /
    // 2 = 25 for the second.
    EXPECT_EQ(decorations[1]->points.back(), (PointXY{5.0, 0.0}));
    EXPECT_EQ(decorations[3]->points.back(), (PointXY{25.0, 0.0}));
    for (const EntityPtr& d : decorations) {
        EXPECT_EQ(d->technical_role, "overhead_vector_v1");
        EXPECT_EQ(d->decoration_of.lock(), axis);
        EXPECT_EQ(d->gml_attributes["_cad_overhead_layout"], Value("full_span_symbol"));
    }
    // Low voltage has a source line type of its own; the medium-voltage axis of the compact test
    // gets the name without the suffix.
    EXPECT_EQ(axis->gml_attributes[als::OVERHEAD_SOURCE_LINETYPE_KEY],
              Value("LINIA_NAPOWIETRZNA_NN"));
    EXPECT_EQ(axis->lineweight, 18);
    // The full layout is no fallback, so nothing is recorded even though a register object was
    // given.
    EXPECT_TRUE(diagnostics().empty());
}

TEST_F(OverheadAxis, ALayoutAnsweringNoPairEndsTheCallBeforeTheAxisChanges) {
    arrangement->settings.answer_without_pair = true;
    EntityPtr axis = axis_entity();
    const GMLObjectPtr obj = line_object();
    EXPECT_THROW(detail::prepare_overhead_axis(importer, *axis, obj.get()), kal::TypeError);
    // The layout's answer is checked before the axis is written to, so a failed call leaves no
    // half-restyled axis behind.
    EXPECT_EQ(axis->linetype, "DASHED");
    EXPECT_FALSE(axis->gml_attributes.contains("_cad_overhead_layout"));
}

TEST_F(OverheadAxis, AMissingHostModuleOrNameFailsTheCall) {
    struct Case {
        const char* what;
        std::function<void()> remove;
    };
    // Two kinds of absence give the same ImportError: a module removed from the registry, and a
    // name that is empty, be it a null factory, a null function or a cleared key string.
    const Case cases[] = {
        {"arrangement", [] { kal::plugin::Registry::instance().remove(ala::MODULE_NAME); }},
        {"layout class", [this] { arrangement->OverheadSpanLayout = nullptr; }},
        {"glyphs", [] { kal::plugin::Registry::instance().remove(sg::MODULE_NAME); }},
        {"expansion", [] { sg::register_standin()->expand_builtin_shape = nullptr; }},
        {"stations", [] { kal::plugin::Registry::instance().remove(als::MODULE_NAME); }},
        {"key", [] { als::register_standin()->OVERHEAD_SOURCE_LINETYPE_KEY.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round sets the fixture up by hand, because the case before it has broken the host.
        // The removal has to follow, or SetUp would undo it.
        SetUp();
        c.remove();
        // Bound before the layout is made, also for an axis that is no overhead line.
        EntityPtr axis = axis_entity("n", "p");
        EXPECT_THROW(detail::prepare_overhead_axis(importer, *axis, nullptr), kal::ImportError);
        EXPECT_EQ(layouts, 0);
        TearDown();
    }
    // The framework runs TearDown once more after the test, so the fixture is set up again to give
    // it a matching state.
    SetUp();
}

TEST_F(OverheadAxis, CurrentPolesAreSearchedOncePerGenerationOfTheObjects) {
    const GMLObjectPtr obj = line_object();
    GMLObjectPtr first = pole({{1.0, 2.0}});
    importer._gml_objects = {first,
                             pole({{3.0, 4.0}}, "i", "2019-01-01T00:00:00", "2020-01-01T00:00:00")};
    detail::prepare_overhead_axis(importer, *axis_entity(), obj.get());
    EXPECT_EQ(last_poles(), (P{{2.0, 1.0}})); // the closed pole is no current one

    // The same list: the cache answers (an object changed in place is not seen).
    first->coordinates = {{7.0, 8.0}};
    detail::prepare_overhead_axis(importer, *axis_entity(), obj.get());
    EXPECT_EQ(last_poles(), (P{{2.0, 1.0}}));

    // An element replaced keeps the list and its length, and is seen.
    importer._gml_objects.set(0, pole({{5.0, 6.0}}));
    // The cache goes by the generation of the list. set() changes the generation although the size
    // stays 2, which a check of the length would not notice.
    detail::prepare_overhead_axis(importer, *axis_entity(), obj.get());
    EXPECT_EQ(last_poles(), (P{{6.0, 5.0}}));

    importer._gml_objects.push_back(pole({{9.0, 9.5}}));
    detail::prepare_overhead_axis(importer, *axis_entity(), obj.get());
    EXPECT_EQ(last_poles(), (P{{6.0, 5.0}, {9.5, 9.0}}));

    importer._gml_objects = std::vector<GMLObjectPtr>{first};
    // Assigning a whole new list starts another generation too. Now the coordinates changed in
    // place earlier are read, and {7, 8} arrives as (8, 7).
    detail::prepare_overhead_axis(importer, *axis_entity(), obj.get());
    EXPECT_EQ(last_poles(), (P{{8.0, 7.0}}));

    importer._gml_objects.clear();
    detail::prepare_overhead_axis(importer, *axis_entity(), obj.get());
    // Without any pole the layout is still called, with an empty list.
    EXPECT_TRUE(last_poles().empty());
    EXPECT_EQ(layouts, 6);
}

TEST_F(OverheadAxis, AHistoricalAxisTakesThePolesValidAtItsVersionStart) {
    importer.include_historical = true;
    // This pole stands in the current list alone. If (1, 0) turned up for the closed axis, the
    // wrong list would have been searched.
    importer._gml_objects = {pole({{0.0, 1.0}})};
    importer._edge_all_gml_objects = {
        pole({{0.0, 2.0}}, "i", "2020-01-01T00:00:00", "2022-01-01T00:00:00"), // valid then
        pole({{0.0, 3.0}}, "i", "2021-06-01T00:00:00"),                        // later
        pole({{0.0, 4.0}}, "p", "2020-01-01T00:00:00"),                        // planned
        pole({{0.0, 5.0}}, "i", "2021-01-01T00:00:00"), // from the instant on
    };
    // The instant asked for is the start of this version, 2021-01-01. A pole is valid if it starts
    // at or before that instant and has not ended by then, so the one starting at exactly that
    // moment counts.
    const GMLObjectPtr closed = line_object("2021-01-01T00:00:00", "2023-01-01T00:00:00");
    detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
    EXPECT_EQ(last_poles(), (P{{2.0, 0.0}, {5.0, 0.0}}));
    EXPECT_EQ(diagnostics(), (std::vector<std::string>{"OVERHEAD_COMPACT_FALLBACK"}));

    // A current axis takes the current poles; so does a closed one without
    // the historical option.
    detail::prepare_overhead_axis(importer, *axis_entity(), line_object().get());
    EXPECT_EQ(last_poles(), (P{{1.0, 0.0}}));
    importer.include_historical = false;
    detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
    EXPECT_EQ(last_poles(), (P{{1.0, 0.0}}));

    // A pole that cannot be dated makes the history incomplete.
    importer.include_historical = true;
    importer._edge_all_gml_objects.push_back(pole({{0.0, 6.0}}, "i", "wczoraj"));
    detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
    // The poles that can be dated are still used; the undatable one is left out and reported.
    EXPECT_EQ(last_poles(), (P{{2.0, 0.0}, {5.0, 0.0}}));
    // The fallback appears once although several compact layouts ran, one of them for another
    // object with the same id.
    EXPECT_EQ(diagnostics(), (std::vector<std::string>{"OVERHEAD_COMPACT_FALLBACK",
                                                       "OVERHEAD_HISTORY_CONTEXT_INCOMPLETE"}));
}

TEST_F(OverheadAxis, TheIndexedHistoricalPolesAnswerAsTheWholeListAndFollowItsChanges) {
    importer.include_historical = true;
    GMLObjectPtr road = make_object("GES_PrzewodWodociagowy");
    road->start_wersja_obiekt = "nie-data"; // another code: never read for its dates
    road->coordinates = {{0.0, 9.0}};
    GMLObjectPtr other_device =
        make_object("GES_InneUrzadzeniaTowarzyszace", {{"rodzaj_urzadzenia", "k"}});
    other_device->start_wersja_obiekt = "2020-01-01T00:00:00";
    other_device->coordinates = {{0.0, 8.0}};
    // Six objects, four of them poles. At 2021-01-01 the poles at 2 and 5 are taken. The one at 3
    // ends at the instant it starts, and the one at 4 has a date with an offset, unlike the date
    // of the line.
    importer._edge_all_gml_objects = {
        road,
        pole({{0.0, 2.0}}, "i", "2020-01-01T00:00:00"),
        other_device,
        pole({{0.0, 3.0}}, "i", "2020-01-01T00:00:00", "2020-01-01T00:00:00"),
        pole({{0.0, 4.0}}, "i", "2020-02-01T00:00:00+01:00"),
        pole({{0.0, 5.0}}, "i", "2019-01-01T00:00:00")};
    const GMLObjectPtr closed = line_object("2021-01-01T00:00:00", "2023-01-01T00:00:00");
    for (int round = 0; round < 2; ++round) {
        // Clears what has been recorded, so each round reports anew and the count below is that of
        // one call.
        importer.reset_presentation_diagnostics();
        // The plain look-up over the whole list serves as the reference for the indexed one: same
        // poles, same order, same verdict on completeness.
        const auto [whole, incomplete] = importer._historical_edge_objects(*closed, {"SUPP"});
        detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
        EXPECT_EQ(last_poles(), detail::supp_pole_points(importer, whole));
        // Two entries mean the compact fallback plus the incomplete history; one would be the
        // fallback alone.
        EXPECT_EQ(incomplete, diagnostics().size() == 2u);
        EXPECT_TRUE(incomplete);
        ASSERT_TRUE(importer._historical_supp_candidates.has_value());
        // The index keeps all four poles, also those not valid at this instant, because validity
        // depends on the line asking.
        EXPECT_EQ(importer._historical_supp_candidates->candidates.size(), 4u);
        EXPECT_EQ(importer._historical_supp_candidates->generation,
                  importer._edge_all_gml_objects.generation());
        // Replace a pole: the index follows.
        importer._edge_all_gml_objects.set(1, pole({{0.0, 7.0}}, "i", "2020-06-01T00:00:00"));
    }
    // These are the poles of the second round: the pole at 2 was replaced by the one at 7 after
    // the first. The replacement at the end of the second round is followed by no further layout.
    EXPECT_EQ(last_poles(), (P{{7.0, 0.0}, {5.0, 0.0}}));
}

TEST_F(OverheadAxis, WithoutARegisterObjectThePolesAreTheScenesAndNothingIsRecorded) {
    EntityPtr scene_pole = kal::host::sheet_items::make_entity();
    scene_pole->entity_type = "INSERT";
    scene_pole->gml_code = "SUPP";
    scene_pole->points = {{12.0, 0.0}};
    importer._overhead_context_entities = {scene_pole};
    importer._gml_objects = {pole({{0.0, 1.0}})};
    // An unknown voltage ends the call without a layout, and without a register object there is
    // nothing to report it for.
    EntityPtr axis = axis_entity("x");
    EXPECT_TRUE(detail::prepare_overhead_axis(importer, *axis, nullptr).empty());
    axis = axis_entity();
    const EntityList decorations =
        detail::sketch_decoration_services().prepare_overhead_axis(importer, *axis);
    // One record for two calls: the first one never reached the layout.
    ASSERT_EQ(poles.size(), 1u);
    ASSERT_EQ(poles[0].size(), 1u);
    // The scene's own entity is handed on, still an INSERT, and not a POINT made from it.
    EXPECT_EQ(poles[0][0], scene_pole);
    // Chevrons at 5, 15, 25 and 35, single ones at this voltage, with two lines each.
    EXPECT_EQ(decorations.size(), 8u); // 40 long, low voltage: chevrons at 5 and 15 from either end
    EXPECT_TRUE(importer.last_presentation_diagnostics.empty());
    // The cache of current poles was not filled, so the register's list was not searched.
    EXPECT_FALSE(importer._current_supp_pole_points.has_value());
}

TEST_F(OverheadAxis, EveryPoleSourceServesBothLayoutModes) {
    // A pole at x = 10 of the 40 long axis: two spans in full mode; the
    // compact marks of a low-voltage line (chevrons at 5 and 15 from either
    // end) do not depend on the poles.
    EntityPtr scene_pole = kal::host::sheet_items::make_entity();
    scene_pole->entity_type = "POINT";
    scene_pole->gml_code = "SUPP";
    scene_pole->points = {{10.0, 0.0}};
    const GMLObjectPtr current = line_object();
    const GMLObjectPtr closed = line_object("2021-01-01T00:00:00", "2022-01-01T00:00:00");
    struct Source {
        const char* what;
        const GMLObject* obj;
        bool historical;
    };
    const Source sources[] = {{"current", current.get(), false},
                              {"historical", closed.get(), true},
                              {"scene", nullptr, false}};
    for (const Source& source : sources) {
        for (const bool full : {false, true}) {
            SCOPED_TRACE(std::string(source.what) + (full ? " full" : " compact"));
            // A fresh importer for each combination, so that no pole cache or recorded diagnostic
            // carries over from the one before.
            importer = GmlFileImporter(500);
            importer.include_historical = source.historical;
            // Of the two register lists, the one that applies to a register object has its pole at
            // 10 and the other at 30. Reading the wrong one would hand (30, 0) to the layout.
            importer._gml_objects = {pole({{0.0, source.historical ? 30.0 : 10.0}})};
            importer._edge_all_gml_objects = {pole({{0.0, source.historical ? 10.0 : 30.0}})};
            importer._overhead_context_entities = {scene_pole};
            arrangement->settings.full_span_symbol = full;
            EntityPtr axis = axis_entity();
            const EntityList decorations =
                detail::prepare_overhead_axis(importer, *axis, source.obj);
            EXPECT_EQ(last_poles(), (P{{10.0, 0.0}}));
            // Full mode: two spans with two strokes each. Compact mode: four chevrons with two
            // lines each.
            EXPECT_EQ(decorations.size(), full ? 4u : 8u);
            EXPECT_EQ(axis->gml_attributes["_cad_overhead_layout"],
                      Value(full ? "full_span_symbol" : "compact"));
            // The single entry is the compact fallback, which needs a register object.
            EXPECT_EQ(importer.last_presentation_diagnostics.size(),
                      source.obj != nullptr && !full ? 1u : 0u);
        }
    }
}

TEST_F(OverheadAxis, OneGenerationHandsEveryLayoutTheSamePoleEntitiesAndAChangeFreshOnes) {
    const GMLObjectPtr current = line_object();
    importer._gml_objects = {pole({{1.0, 2.0}}), pole({{3.0, 4.0}, {5.0, 6.0}})};
    detail::prepare_overhead_axis(importer, *axis_entity(), current.get());
    detail::prepare_overhead_axis(importer, *axis_entity(), current.get());
    ASSERT_EQ(poles.size(), 2u);
    ASSERT_EQ(poles[0].size(), 3u);
    // Comparing the lists compares shared pointers, so equal coordinates alone would not pass.
    EXPECT_EQ(poles[1], poles[0]); // the very same entities
    // The new pole has the same coordinates as the old one. The points stay equal, but the
    // generation has moved on and the entities are made anew.
    importer._gml_objects.set(1, pole({{3.0, 4.0}, {5.0, 6.0}}));
    detail::prepare_overhead_axis(importer, *axis_entity(), current.get());
    EXPECT_EQ(last_poles(), (P{{2.0, 1.0}, {4.0, 3.0}, {6.0, 5.0}}));
    for (std::size_t i = 0; i < 3; ++i) {
        // Includes the first pole, whose object was not replaced: the whole set is rebuilt, not
        // the changed part. The recorded lists keep the earlier entities alive, so a new one
        // cannot share an address with them.
        EXPECT_NE(poles[2][i], poles[0][i]);
    }

    importer.include_historical = true;
    const GMLObjectPtr closed = line_object("2021-01-01T00:00:00", "2023-01-01T00:00:00");
    importer._edge_all_gml_objects = {pole({{0.0, 1.0}}), pole({{0.0, 2.0}}, "p"),
                                      pole({{0.0, 3.0}})};
    detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
    // Kept for comparison: it stays equal while the index is reused and differs after a rebuild,
    // even when the replaced pole has the same data.
    const auto validity = importer._historical_supp_candidates->validity;
    detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
    EXPECT_EQ(importer._historical_supp_candidates->validity, validity);
    // Three poles are listed and the planned one is left out. The historical calls start at index
    // 3, after the three for the current axis.
    ASSERT_EQ(poles[4].size(), 2u);
    EXPECT_EQ(poles[4], poles[3]);
    importer._edge_all_gml_objects.set(0, pole({{0.0, 1.0}}));
    detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
    EXPECT_NE(importer._historical_supp_candidates->validity, validity);
    EXPECT_EQ(last_poles(), (P{{1.0, 0.0}, {3.0, 0.0}}));
    EXPECT_NE(poles[5][0], poles[3][0]);
}

TEST_F(OverheadAxis, ManyHistoricalPolesReachTheLayoutAsThePlainLookUpFindsThem) {
    importer.include_historical = true;
    // The instants lie one microsecond to either side of 2021-01-01 as well as on it, which tests
    // the bounds of validity. One with a zone mark and an empty one are added.
    const char* instants[] = {"2020-01-01T00:00:00",
                              "2021-01-01T00:00:00",
                              "2021-01-01T00:00:00.000001",
                              "2020-12-31T23:59:59.999999",
                              "2022-01-01T00:00:00",
                              "2021-01-01T00:00:00Z",
                              ""};
    std::vector<GMLObjectPtr> objects;
    for (int i = 0; i < 500; ++i) {
        const double x = i;
        if (i % 17 == 0) {
            GMLObjectPtr pipe = make_object("GES_PrzewodWodociagowy");
            pipe->coordinates = {{0.0, x}};
            objects.push_back(pipe);
            continue;
        }
        // Starts come from the first five instants, ends from all seven and just for every third
        // object. For i = 3 the start is instants[1] and the end instants[2], one microsecond
        // later, so of the dates without a zone mark it is valid at 2021-01-01T00:00:00 alone.
        objects.push_back(pole(i % 5 == 0
                                   ? std::vector<std::pair<double, double>>{{1.0, x}, {2.0, x}}
                                   : std::vector<std::pair<double, double>>{{0.0, x}},
                               i % 11 == 0 ? "p" : "i", instants[(i * 7) % 5],
                               i % 3 == 0 ? instants[(i * 3) % 7] : ""));
    }
    importer._edge_all_gml_objects = objects;
    // Each instant also serves as the start of the line's version, including the zoned and the
    // empty one. Whatever the plain look-up makes of it, the indexed path has to agree.
    for (const char* start : instants) {
        SCOPED_TRACE(start);
        importer.reset_presentation_diagnostics();
        const GMLObjectPtr closed = line_object(start, "2023-01-01T00:00:00");
        const auto [plain, incomplete] = importer._historical_edge_objects(*closed, {"SUPP"});
        detail::prepare_overhead_axis(importer, *axis_entity(), closed.get());
        EXPECT_EQ(last_poles(), detail::supp_pole_points(importer, plain));
        const std::vector<std::string> codes = diagnostics();
        // Reported once at most, however many poles could not be dated.
        EXPECT_EQ(std::count(codes.begin(), codes.end(), "OVERHEAD_HISTORY_CONTEXT_INCOMPLETE"),
                  incomplete ? 1 : 0);
    }
    // Two empty lists would also be equal, so the largest list handed over is checked to show that
    // real matches were compared.
    std::size_t most = 0;
    for (const EntityList& handed : poles) {
        most = std::max(most, handed.size());
    }
    EXPECT_GT(most, 100u); // ties and all: many poles were valid at some moment
}

TEST_F(OverheadAxis, ASketchedOverheadLineIsLaidOutAndItsDecorationsLinkedToIt) {
    arrangement->settings.full_span_symbol = true;
    EntityPtr scene_pole = kal::host::sheet_items::make_entity();
    scene_pole->gml_code = "SUPP";
    scene_pole->points = {{10.0, 0.0}};
    // A sketched line has no register object, so the poles come from the scene. The pole at 10
    // splits the axis into two spans, hence four strokes.
    importer._overhead_context_entities = {scene_pole};
    EntityPtr axis = axis_entity();
    const EntityList made = importer.enrich_sketched_entity(axis);
    ASSERT_EQ(made.size(), 4u);
    for (const EntityPtr& e : made) {
        EXPECT_EQ(e->technical_role, "overhead_vector_v1");
        EXPECT_EQ(e->decoration_of.lock(), axis);
    }
    EXPECT_EQ(axis->linetype, "CONTINUOUS");
    // A planned line is not laid out.
    EntityPtr planned = axis_entity();
    planned->gml_attributes.set("status", "p");
    // The planned line may get decorations of other kinds; what must not appear is one with the
    // role of the overhead layout.
    for (const EntityPtr& e : importer.enrich_sketched_entity(planned)) {
        EXPECT_NE(e->technical_role, "overhead_vector_v1");
    }
    EXPECT_EQ(planned->linetype, "DASHED");
}

} // namespace
} // namespace kal::sketchboard::feature_bridge
