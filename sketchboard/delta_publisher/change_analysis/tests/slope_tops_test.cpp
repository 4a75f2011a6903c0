// Slope tops that follow their ticks, and top ends that are no outline vertex.

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "host/embankment_hatching/embankment_hatching.hpp"
#include "sketchboard/delta_publisher/tests/fixture.hpp"

using namespace kal::sketchboard::delta_publisher::testing;

namespace {

namespace eh = kal::host::embankment_hatching;

class slope_tops : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        hatching = eh::register_standin();
    }
    std::shared_ptr<eh::Api> hatching;
};

// Coordinates are in drawing order, x first. The warnings print them the other way round, with the
// second coordinate as X.
Value pair(double x, double y) { return Value::list({Value(x), Value(y)}); }

// A square slope whose stored top runs (0,0) -> (10,10): forward along the
// bottom and right sides, swapped along the top and left sides.
EntityPtr slope(const std::string& status, const std::string& code = "OTRK") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = "LWPOLYLINE";
    ent->gml_code = code;
    ent->gml_status = status;
    ent->is_closed = true;
    ent->points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The current top starts at (0, 0) but the register's at (0, 0.5), so by default a modified
    // slope counts as having had its top redefined. Tests that need an untouched top copy the
    // current attributes over the original ones.
    ent->gml_attributes =
        Value::map({{"poczatek_gory_skarpy", pair(0, 0)}, {"koniec_gory_skarpy", pair(10, 10)}});
    ent->gml_original_points = ent->points;
    ent->gml_original_attributes =
        Value::map({{"poczatek_gory_skarpy", pair(0, 0.5)}, {"koniec_gory_skarpy", pair(10, 10)}});
    return ent;
}

// The line starts at its origin (x, y) and runs 0.5 downwards. The link to the parent is weak, so
// the caller must keep the parent alive; with_ticks does so by putting it first in the list.
EntityPtr tick(const EntityPtr& parent, double x, double y, const char* type = "LINE") {
    auto ent = kal::host::sheet_items::make_entity();
    ent->entity_type = type;
    ent->is_decoration = true;
    ent->decoration_of = parent;
    ent->points = {{x, y}, {x, y - 0.5}};
    return ent;
}

// Looks at the start only, through normalize_xy_point, because a stored end is a list and a
// rewritten one a tuple. Callers that care about the other end check it themselves.
bool swapped(const EntityPtr& ent) {
    const auto start = dpd::normalize_xy_point(ent->gml_attributes.get_or("poczatek_gory_skarpy"));
    return start && *start == dpd::Point{10, 10};
}

EntityList with_ticks(const EntityPtr& ent,
                      std::initializer_list<std::pair<double, double>> origins) {
    EntityList out = {ent};
    for (const auto& [x, y] : origins) {
        out.push_back(tick(ent, x, y));
    }
    return out;
}

} // namespace

// All three ticks start on the top side. They are 8, 5 and 2 away from the forward line (bottom
// and right) and 0 from the swapped one (top and left), so the two ends trade places. An empty
// status is treated like "new".
TEST_F(slope_tops, a_new_slope_follows_three_ticks) {
    auto ent = slope("");
    const auto entities = with_ticks(ent, {{2, 10}, {5, 10}, {8, 10}});
    dpd::ensure_skarpa_top_attrs_from_decorations(entities);
    ASSERT_TRUE(swapped(ent));
    EXPECT_EQ(ent->gml_attributes.get_or("koniec_gory_skarpy"),
              Value::tuple({Value(0.0), Value(0.0)}));
    // A second run must leave the result alone: the top now follows the ticks, and swapping again
    // would turn it back.
    dpd::ensure_skarpa_top_attrs_from_decorations(entities);
    EXPECT_TRUE(swapped(ent));

    // Two ticks are too few to decide, however clearly they lie on the swapped line.
    auto two = slope("new");
    dpd::ensure_skarpa_top_attrs_from_decorations(with_ticks(two, {{2, 10}, {5, 10}}));
    EXPECT_FALSE(swapped(two));
    // Four decorations, but still only two usable ticks: an arc does not count, and neither does a
    // line with a single point.
    auto odd = slope("new");
    EntityList mixed = with_ticks(odd, {{2, 10}, {5, 10}});
    mixed.push_back(tick(odd, 8, 10, "ARC"));
    auto single = tick(odd, 7, 10);
    single->points.pop_back();
    mixed.push_back(single);
    dpd::ensure_skarpa_top_attrs_from_decorations(mixed);
    EXPECT_FALSE(swapped(odd));
    // The same three ticks that turn a new slope have no effect under these statuses.
    for (const char* status : {"unchanged", "deleted", "from_gml"}) {
        auto other = slope(status);
        dpd::ensure_skarpa_top_attrs_from_decorations(
            with_ticks(other, {{2, 10}, {5, 10}, {8, 10}}));
        EXPECT_FALSE(swapped(other)) << status;
    }
    // The code of the entity matters too: with OTZT the ends stay as stored, although status and
    // ticks would allow the swap.
    auto undirected = slope("new", "OTZT");
    dpd::ensure_skarpa_top_attrs_from_decorations(
        with_ticks(undirected, {{2, 10}, {5, 10}, {8, 10}}));
    EXPECT_FALSE(swapped(undirected));
}

// Each tick votes for the line it is nearer to. Four votes against two, or three against one, turn
// the top; three against two do not. The tick at (5, 5) is 5 from both lines and so gives no vote.
TEST_F(slope_tops, a_modified_slope_needs_a_redefined_top_and_a_clear_majority) {
    struct Case {
        const char* note;
        std::vector<std::pair<double, double>> origins;
        bool register_top;
        bool swap;
    };
    const Case cases[] = {
        {"4 against 2", {{2, 10}, {5, 10}, {8, 10}, {0, 5}, {5, 0}, {10, 5}}, false, true},
        {"3 against 2", {{2, 10}, {5, 10}, {8, 10}, {5, 0}, {10, 5}}, false, false},
        {"register top", {{2, 10}, {5, 10}, {8, 10}, {0, 5}}, true, false},
        {"a tick undecided counts for neither",
         {{2, 10}, {5, 10}, {8, 10}, {5, 5}, {5, 0}},
         false,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        auto ent = slope("modified");
        // With equal attributes the top is as the register has it, and even four votes to none
        // leave it alone.
        if (c.register_top) {
            ent->gml_original_attributes = ent->gml_attributes;
        }
        EntityList entities = {ent};
        for (const auto& [x, y] : c.origins) {
            entities.push_back(tick(ent, x, y));
        }
        dpd::ensure_skarpa_top_attrs_from_decorations(entities);
        EXPECT_EQ(swapped(ent), c.swap);
    }
    // One end farther than the module's tolerance from the outline.
    auto off = slope("modified");
    off->gml_attributes.set("koniec_gory_skarpy", pair(10, 10 + eh::SKARPA_TOP_VERTEX_TOL + 0.001));
    dpd::ensure_skarpa_top_attrs_from_decorations(
        with_ticks(off, {{2, 10}, {5, 10}, {8, 10}, {0, 5}}));
    EXPECT_FALSE(
        dpd::normalize_xy_point(off->gml_attributes.get_or("poczatek_gory_skarpy"))->first == 10);
    // At the tolerance from the left side, and just beyond it.
    auto within = slope("modified");
    // The ring is passed without its closing vertex, and the two points after it are the start and
    // end of the top. The limit is inclusive, so 1e-9 more is enough to change the answer.
    const auto ring = dpd::open_ring_points(within->points);
    EXPECT_TRUE(dpd::modified_skarpa_top_was_redefined(*within, ring, {0, 0},
                                                       {-eh::SKARPA_TOP_VERTEX_TOL, 5}));
    EXPECT_FALSE(dpd::modified_skarpa_top_was_redefined(*within, ring, {0, 0},
                                                        {-eh::SKARPA_TOP_VERTEX_TOL - 1e-9, 5}));
}

TEST_F(slope_tops, scores_margins_and_missing_lines) {
    const dpd::PointList line = {{0, 0}, {10, 0}};
    // The score is the mean of the squared distances: (1 + 9) / 2 = 5. A line of fewer than two
    // points, or no ticks, scores infinity and so loses to any real line.
    EXPECT_DOUBLE_EQ(dpd::score_tick_origins_against_arc({{5, 1}, {5, 3}}, line), 5.0);
    EXPECT_EQ(dpd::score_tick_origins_against_arc({{5, 1}}, {{0, 0}}),
              std::numeric_limits<double>::infinity());
    EXPECT_EQ(dpd::score_tick_origins_against_arc({}, line),
              std::numeric_limits<double>::infinity());
    const dpd::PointList other = {{0, 1}, {10, 1}};
    // Distances 0.5 against 0.5 +- 0.01 and beyond.
    EXPECT_FALSE(
        dpd::ticks_clearly_on_swapped_arc({{5, 0.495}, {5, 0.495}, {5, 0.495}}, line, other));
    EXPECT_TRUE(dpd::ticks_clearly_on_swapped_arc({{5, 0.6}, {5, 0.6}, {5, 0.6}}, line, other));
    EXPECT_FALSE(dpd::ticks_clearly_on_swapped_arc({{5, 0.6}, {5, 0.6}, {5, 0.6}}, line, {{0, 1}}));

    // The forward line cannot be derived: a new slope is swapped, a modified one is not.
    hatching->split_polygon_into_directed_top_bottom =
        [](const eh::PointList& ring, const eh::Point& start, const eh::Point& end) {
            if (start == eh::Point{0, 0}) {
                throw std::runtime_error("no line");
            }
            return eh::split_polygon_into_directed_top_bottom(ring, start, end);
        };
    auto fresh = slope("new");
    dpd::ensure_skarpa_top_attrs_from_decorations(with_ticks(fresh, {{2, 10}, {5, 10}, {8, 10}}));
    EXPECT_TRUE(swapped(fresh));
    auto modified = slope("modified");
    dpd::ensure_skarpa_top_attrs_from_decorations(
        with_ticks(modified, {{2, 10}, {5, 10}, {8, 10}, {0, 5}}));
    EXPECT_FALSE(swapped(modified));
    // Scores within 0.0001 of each other: unchanged.
    hatching->split_polygon_into_directed_top_bottom =
        [](const eh::PointList&, const eh::Point& start, const eh::Point&) {
            const double y = start == eh::Point{0, 0} ? 10.0001 : 10.0;
            return std::make_pair(eh::PointList{{0, y}, {10, y}}, eh::PointList{});
        };
    auto close = slope("new");
    dpd::ensure_skarpa_top_attrs_from_decorations(with_ticks(close, {{2, 10}, {5, 10}, {8, 10}}));
    EXPECT_FALSE(swapped(close));
    hatching->split_polygon_into_directed_top_bottom = nullptr;
    // With the function cleared the arc comes back empty instead of throwing, which the scoring
    // treats as a missing line.
    EXPECT_TRUE(dpd::directed_boundary_arc_xy({{0, 0}, {1, 0}, {1, 1}}, {0, 0}, {1, 1}).empty());
}

// The findings are canned, so this test pins the wording, the two decimals, the order and the
// choice of message. Both ends are called "koniec gory", whichever key the finding carries.
TEST_F(slope_tops, warnings_for_top_ends_off_the_outline) {
    hatching->skarpa_top_off_vertex = [](const eh::PointList&, const Value&, const Value&) {
        return std::vector<eh::OffVertexFinding>{
            {{12.5, 67.25}, {12.0, 67.0}, 0.5, "koniec_gory_skarpy"},
            {{12.3, 1.0}, {12.0, 1.0}, 0.3, "poczatek_gory_skarpy"}};
    };
    // Marks the start as already off the outline in the source, so the second finding gets the
    // milder message saying it is passed on unchanged. The first keeps the full warning.
    hatching->source_off_vertex_top_keys = [](const Value&, const eh::PointList&, const Value&) {
        return std::set<std::string>{"poczatek_gory_skarpy"};
    };
    auto ent = slope("modified");
    auto unchanged = slope("unchanged");
    // The stub would report the unchanged slope as well, so exactly two messages show that it was
    // passed over.
    EXPECT_EQ(dpd::skarpa_top_vertex_warnings({unchanged, ent}),
              (std::vector<std::string>{"BDOT500: skarpa OTRK - koniec gory X=67.25 Y=12.50 nie "
                                        "jest wierzcholkiem obrysu (0.50 m od "
                                        "wierzcholka X=67.00 Y=12.00). PODGiK odrzuca taki obiekt "
                                        "(brak okreslenia gory skarpy) - dociagnij "
                                        "gore skarpy do pikiety (Regeneruj ticki skarpy).",
                                        "BDOT500: skarpa OTRK - koniec gory X=1.00 Y=12.30 nie "
                                        "jest wierzcholkiem obrysu, tak samo w zasobie "
                                        "(nie byl zmieniany) - przekazany bez zmian."}));
}

TEST_F(slope_tops, the_stand_in_reports_a_moved_end_and_missing_names_fail) {
    auto ent = slope("new");
    ent->gml_attributes.set("koniec_gory_skarpy", pair(10, 10.2));
    const auto warnings = dpd::skarpa_top_vertex_warnings({ent});
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("X=10.20 Y=10.00"), std::string::npos);

    hatching->SKARPA_TOP_VERTEX_TOL.reset();
    auto modified = slope("modified");
    EXPECT_THROW(dpd::ensure_skarpa_top_attrs_from_decorations(
                     with_ticks(modified, {{2, 10}, {5, 10}, {8, 10}})),
                 kal::ImportError);
    hatching->source_off_vertex_top_keys = nullptr;
    // The list is empty, so the error shows that the module's functions are looked up before any
    // entity is examined.
    EXPECT_THROW(dpd::skarpa_top_vertex_warnings({}), kal::ImportError);
    kal::plugin::Registry::instance().remove(eh::MODULE_NAME);
    EXPECT_THROW(dpd::skarpa_top_vertex_warnings({}), kal::ImportError);
    // Unlike the warnings, the arc helper answers a missing module with an empty line, so its
    // callers need no handler.
    EXPECT_TRUE(dpd::directed_boundary_arc_xy({{0, 0}, {1, 0}, {1, 1}}, {0, 0}, {1, 1}).empty());
}
