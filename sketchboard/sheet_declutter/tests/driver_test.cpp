// The legibility pass from its call to its result: the stages in order,
// the progress reports, the information lines, the land-use mode, the
// counts, the order of the result and the removals by identity.

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/value.hpp"
#include "host/feature_code_tables/feature_code_tables.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/sheet_declutter/detail/internal.hpp"
#include "sketchboard/sheet_declutter/sheet_declutter.hpp"
#include "sketchboard/sheet_declutter/tests/pass_fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

using kal::Value;
using kal::sketchboard::window_cutter::testing::box_outline;
using kal::sketchboard::window_cutter::testing::label;
using testing::box;
using Report = std::pair<std::string, int>;

// Each test sends a small drawing through the whole pass and compares the returned entities and
// counts with what the fixture recorded on the way. The usual path is drawing() into run(), which
// attaches the recorder and calls the pass on the common sheet. Afterwards the test reads the
// result next to reports, calls and the information lines. These records add up over a test, so
// one with several runs clears them wherever it compares run by run. Many checks address entities
// by position, so the order in which drawing() builds its list is part of what the tests rely on.
class driver : public testing::PassTest {
protected:
    /// A sheet of 100 x 100 m: a parcel and a building with their labels, an
    /// elevation label, a linked label, a label of no object, and a parcel
    /// beyond the sheet.
    static std::vector<EntityPtr> drawing() {
        // The order fixes the positions used further down. Entities 0 and 1 are the kept geometry,
        // 2 and 3 the old labels that get replaced, 4 to 6 the preserved labels, and 7 is dropped
        // at the sheet edge. The default result is therefore geometry at 0 and 1, preserved labels
        // at 2 to 4 and new labels at 5 and 6. An entity added here shifts these positions and
        // changes the expected counts.
        std::vector<EntityPtr> entities;
        entities.push_back(
            box_outline("EGDE", "D1", 10, 10, 40, 40,
                        Value::map({{"numer_dzialki", "0001.12/3"},
                                    {"klasouzytki", Value::list({Value::map({{"OFU", "B"}})})}})));
        entities.push_back(
            box_outline("EGBU", "B1", 50, 50, 62, 60,
                        Value::map({{"rodzaj_budynku", "m"}, {"liczba_kondygnacji", 2}})));
        entities.push_back(label("EGDE", "0001.12/3", 25, 25));
        entities.push_back(label("EGBU", "m2", 55, 54));
        entities.push_back(label("GES_Rzedna", "101.5", 80, 80));
        // Has the same code as the replaced parcel label, but the link to D1 makes it a preserved
        // one. The text 12/3 therefore occurs twice in a result: here on layer 0, and in the new
        // parcel label on EGDE_OPIS.
        EntityPtr linked = label("EGDE", "12/3", 30, 15);
        linked->gml_attributes = Value::map({{"linked_parent_local_ids", Value::list({"D1"})}});
        entities.push_back(linked);
        entities.push_back(label("", "opis", 70, 20));
        // Lies wholly outside the 100 by 100 sheet, so it is the single entity behind
        // usuniete_obiekty = 1.
        entities.push_back(
            box_outline("EGDE", "D9", 200, 200, 210, 210, Value::map({{"numer_dzialki", "9"}})));
        return entities;
    }
    static kal::geom::Geometry sheet() { return box(0, 0, 100, 100); }

    // The options are a copy, so putting the recorder in does not touch the caller's value, but it
    // does replace any callback a test has set. A test that needs its own callback, or none, calls
    // uczytelnij_mape directly. The entities go on by reference, which lets a test compare the
    // address of its own list with the one the generator received.
    LegibilityResult run(const std::vector<EntityPtr>& entities, LegibilityOptions options = {}) {
        options.progress_callback = recorder();
        return uczytelnij_mape(entities, sheet(), options);
    }
};

// Flattens each entity to type:layer:text, so that one comparison covers content and order
// together. Geometry has no text and ends in a bare colon, as in "LWPOLYLINE:0:".
std::vector<std::string> texts(const std::vector<EntityPtr>& entities) {
    std::vector<std::string> out;
    for (const EntityPtr& e : entities)
        out.push_back(e->entity_type + ":" + e->layer + ":" + e->text_content);
    return out;
}

TEST_F(driver, progress_is_reported_in_order_with_and_without_the_land_use_stage) {
    const std::vector<EntityPtr> entities = drawing();
    run(entities);
    EXPECT_EQ(reports, (std::vector<Report>{{"Przycinanie do zakresu...", 5},
                                            {"Separacja etykiet...", 15},
                                            {"Klasyfikacja obiektów...", 25},
                                            {"Umieszczanie etykiet...", 35},
                                            {"Generowanie klasoużytków...", 70},
                                            {"Kompilowanie wyniku...", 85},
                                            {"Gotowe.", 100}}));
    // Only the reports are cleared. The call counts run on, so the generate_calls of 1 checked
    // below belongs to the first run and shows that the second never reached the generator.
    reports.clear();
    run(entities, {.generate_klasouzytki = false});
    EXPECT_EQ(percents(), (std::vector<int>{5, 15, 25, 35, 85, 100}));
    EXPECT_EQ(calls->generate_calls, 1);

    // Without a callback the pass runs all the same.
    const LegibilityResult quiet = uczytelnij_mape(entities, sheet());
    // The same two new labels as with a callback: reporting has no influence on the placement.
    EXPECT_EQ(quiet.stats.nowe_etykiety, 2);
}

TEST_F(driver, writes_four_information_lines) {
    run(drawing());
    EXPECT_EQ(info_lines(),
              (std::vector<std::string>{
                  "Uczytelnij: geometria=2, stare_etykiety=2, zachowane=3",
                  "Uczytelnij: 2 obiektow z etykietami",
                  "Uczytelnij: 2 obiektów do etykietowania (polygon=2, line=0, point=0)",
                  "Uczytelnij faza 4: 2 umieszczonych, 0 z kolizjami",
              }));
    // The size of the whole log is checked as well, so a line of another kind would fail the test
    // even though info_lines() matched.
    EXPECT_EQ(log_lines.size(), 4u);
}

// A colliding label is still placed. It counts among the placed ones and again as a collision,
// hence 2 placed and 1 colliding for two objects, not 1 and 1.
TEST_F(driver, a_label_that_finds_no_free_room_counts_as_colliding) {
    std::vector<EntityPtr> entities = drawing();
    // A preserved label of no object over the whole building.
    entities.push_back(label("", "XXXXXXXX", 45, 45, 15.0));
    const LegibilityResult result = run(entities, {.generate_klasouzytki = false});
    EXPECT_EQ(info_lines().at(3), "Uczytelnij faza 4: 2 umieszczonych, 1 z kolizjami");
    EXPECT_EQ(result.stats.nowe_etykiety, 2);
    EXPECT_EQ(result.stats.kolizje, 1);
    // The three preserved labels of drawing() and the large one added above.
    EXPECT_EQ(result.stats.zachowane_etykiety, 4);
}

// An empty mode leaves the choice to the two flags: generation off skips the stage, otherwise hide
// selects "replace" and its absence "preserve_fill". A mode that is given wins over both flags,
// after its outer blanks are cut and its letters lowered, so " OFF " skips the stage although
// generate is true.
TEST_F(driver, the_land_use_mode_is_resolved_before_the_stages) {
    struct Case {
        std::string note;
        bool generate;
        bool hide;
        Value mode;
        std::optional<std::string> passed; // the generator's mode; nothing: not called
    };
    const std::vector<Case> cases = {
        {"defaults", true, true, Value(), "replace"},
        {"kept contour labels", true, false, Value(), "preserve_fill"},
        {"generation off", false, true, Value(), std::nullopt},
        {"generation off, kept labels", false, false, Value(), std::nullopt},
        {"OFF in capitals with blanks", true, true, Value(" OFF "), std::nullopt},
        {"Replace over the flag", false, false, Value("Replace"), "replace"},
        {"Preserve_Fill over the flag", false, true, Value("\tPreserve_Fill\n"), "preserve_fill"},
        {"blanks only", false, true, Value("   "), ""},
    };
    const std::vector<EntityPtr> entities = drawing();
    for (const Case& c : cases) {
        // Both records must start afresh for each case, because the checks below expect a count of
        // 0 or 1 for this run alone.
        SCOPED_TRACE(c.note);
        *calls = testing::CutterCalls{};
        reports.clear();
        const LegibilityResult result = run(entities, {.generate_klasouzytki = c.generate,
                                                       .hide_egib_contour_labels = c.hide,
                                                       .klasouzytki_mode = c.mode});
        EXPECT_EQ(calls->generate_calls, c.passed ? 1 : 0);
        const std::vector<int> pcts = percents();
        // The report at 70 belongs to the land-use stage, so it appears exactly when the generator
        // is called.
        EXPECT_EQ(std::count(pcts.begin(), pcts.end(), 70), c.passed ? 1 : 0);
        if (c.passed) {
            EXPECT_EQ(calls->mode, c.passed);
        } else {
            EXPECT_EQ(result.stats.klasouzytki, 0);
            EXPECT_EQ(result.stats.usuniete_opisy_konturow_egib, 0);
        }
    }
}

// The mode is not rejected at the start: clipping, separation, classification and placement run
// first, and the error comes after the report at 70. The message carries the normalised text, so "
// Bogus " is named as bogus, and the number 5 is turned into text.
TEST_F(driver, an_unknown_mode_fails_in_the_land_use_stage) {
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value(" Bogus "), "Nieznany tryb klasouzytkow: bogus"},
        {Value(5), "Nieznany tryb klasouzytkow: 5"},
    };
    for (const auto& [mode, message] : cases) {
        SCOPED_TRACE(message);
        reports.clear();
        *calls = testing::CutterCalls{};
        try {
            // Generation is switched off here, yet the land-use stage is entered, because a mode
            // that is given overrides the flag.
            run(drawing(), {.generate_klasouzytki = false, .klasouzytki_mode = mode});
            // Reached only if the pass returns normally; without it a pass that accepted the mode
            // would go on to the later checks with no word about the missing error.
            ADD_FAILURE() << "no error";
        } catch (const kal::ValueError& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        EXPECT_EQ(percents(), (std::vector<int>{5, 15, 25, 35, 70}));
        EXPECT_EQ(calls->clip_calls, 1);
    }
}

// An exception from the callback is not swallowed but leaves the pass at once. Thrown at 25, it
// comes after clipping and after the separation has written its information line, and before any
// later stage: one clip call, one line, no generator call.
TEST_F(driver, a_failing_callback_ends_the_pass_at_its_report) {
    LegibilityOptions options;
    options.progress_callback = [this](const std::string& text, int pct) {
        reports.emplace_back(text, pct);
        if (pct == 25)
            throw std::runtime_error("przerwano");
    };
    EXPECT_THROW(uczytelnij_mape(drawing(), sheet(), options), std::runtime_error);
    EXPECT_EQ(percents(), (std::vector<int>{5, 15, 25}));
    EXPECT_EQ(calls->clip_calls, 1);
    EXPECT_EQ(calls->generate_calls, 0);
    EXPECT_EQ(info_lines().size(), 1u);
}

TEST_F(driver, the_stages_get_what_the_pass_hands_on) {
    const std::vector<EntityPtr> entities = drawing();
    const LegibilityResult result =
        run(entities, {.drawing_scale = 1000, .klasouzytki_mode = Value("replace")});
    EXPECT_EQ(calls->clip_calls, 1);
    EXPECT_EQ(calls->clip_scale, 1000);
    EXPECT_FALSE(calls->clip_cancellation_given);
    ASSERT_EQ(calls->generate_calls, 1);
    // The caller's own list, unclipped.
    EXPECT_EQ(calls->generate_entities, &entities);
    EXPECT_EQ(calls->generate_scale, 1000);
    EXPECT_TRUE(calls->return_report);
    EXPECT_NE(calls->collision_index, nullptr);
    // Geometry, preserved labels, new labels: the result without the land-use labels.
    std::vector<EntityPtr> expected(result.entities.begin(),
                                    result.entities.end() -
                                        static_cast<std::ptrdiff_t>(result.stats.klasouzytki));
    EXPECT_EQ(calls->kept_entities, expected);
}

TEST_F(driver, the_result_lists_geometry_kept_labels_new_labels_and_land_use_labels) {
    const std::vector<EntityPtr> entities = drawing();
    const LegibilityResult result = run(entities, {.generate_klasouzytki = false});
    // The new parcel label reads 12/3 although the attribute is 0001.12/3. The building text is
    // taken from the result itself, so for that label only the type, layer and position are
    // tested.
    EXPECT_EQ(texts(result.entities), (std::vector<std::string>{
                                          "LWPOLYLINE:0:",
                                          "LWPOLYLINE:0:",
                                          "TEXT:0:101.5",
                                          "TEXT:0:12/3",
                                          "TEXT:0:opis",
                                          "TEXT:EGDE_OPIS:12/3",
                                          "TEXT:EGBU_OPIS:" + result.entities[6]->text_content,
                                      }));
    EXPECT_EQ(result.entities[0]->gml_local_id, "D1");
    EXPECT_EQ(result.entities[1]->gml_local_id, "B1");
    // New entities only; the caller's list is not changed.
    for (const EntityPtr& e : result.entities) {
        // Entities are compared as pointers, so even an unchanged one must come back as a
        // different object from the caller's.
        EXPECT_EQ(std::find(entities.begin(), entities.end(), e), entities.end());
    }
    EXPECT_EQ(entities[2]->text_content, "0001.12/3");
    EXPECT_EQ(entities.size(), 8u);

    // The whole list is compared, so the names and the order of the counts are fixed along with
    // the values. The eight inputs are all accounted for: 2 geometry, 3 preserved labels, 2 old
    // labels removed and 1 object dropped.
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"zachowane_geom", 2},    {"zachowane_etykiety", 3},
        {"usuniete_etykiety", 2}, {"usuniete_obiekty", 1},
        {"nowe_etykiety", 2},     {"kolizje", 0},
        {"klasouzytki", 0},       {"usuniete_opisy_konturow_egib", 0}};
    EXPECT_EQ(result.stats.items(), expected);
}

TEST_F(driver, labels_the_generator_retires_are_taken_out_by_identity) {
    std::vector<EntityPtr> retired;
    EntityPtr land_use_label = label("EGKL", "B", 20, 20);
    watch_cutter([&](const std::vector<EntityPtr>&, const kal::geom::Geometry&,
                     const kal::sketchboard::window_cutter::KlasouzytkiGenerationOptions& options) {
        // kept: geometry (2), preserved (elevation, linked, no code), new (parcel, building)
        const std::vector<EntityPtr>& kept = options.kept_entities;
        kal::sketchboard::window_cutter::KlasouzytkiGenerationResult report;
        report.labels = {land_use_label};
        // A new label, and an equal copy of a preserved one (which removes nothing).
        report.source_labels_to_remove = {kept[5], kept[2]->clone()};
        report.stale_labels_to_remove = {kept[4]};
        // Remembered by pointer so that the test can look for these very objects in the result,
        // not for labels that merely read the same.
        retired = {kept[5], kept[4]};
        return report;
    });
    const LegibilityResult result = run(drawing());
    EXPECT_EQ(texts(result.entities), (std::vector<std::string>{
                                          "LWPOLYLINE:0:",
                                          "LWPOLYLINE:0:",
                                          "TEXT:0:101.5",
                                          "TEXT:0:12/3",
                                          "TEXT:EGBU_OPIS:" + result.entities[4]->text_content,
                                          "TEXT:0:B",
                                      }));
    for (const EntityPtr& e : retired) {
        EXPECT_EQ(std::find(result.entities.begin(), result.entities.end(), e),
                  result.entities.end());
    }
    EXPECT_EQ(result.entities.back(), land_use_label);
    // Of the three preserved labels only kept[4] was retired, so two remain; the clone does not
    // lower the count.
    EXPECT_EQ(result.stats.zachowane_etykiety, 2);
    // The object still counts as labelled.
    EXPECT_EQ(result.stats.nowe_etykiety, 2);
    EXPECT_EQ(result.stats.klasouzytki, 1);
    // The count follows the length of the source list, which has two entries here, including the
    // clone that removed nothing. The entry in the stale list is not added.
    EXPECT_EQ(result.stats.usuniete_opisy_konturow_egib, 2);
    EXPECT_EQ(result.stats.zachowane_geom, 2);
}

// The generator may name a geometry entity among its removals: only labels
// are taken out, so the entity stays in the result and in its count, while
// the contour-label count still takes the entry.
TEST_F(driver, geometry_the_generator_lists_for_removal_stays) {
    std::vector<EntityPtr> geometry;
    watch_cutter([&](const std::vector<EntityPtr>&, const kal::geom::Geometry&,
                     const kal::sketchboard::window_cutter::KlasouzytkiGenerationOptions& options) {
        const std::vector<EntityPtr>& kept = options.kept_entities;
        kal::sketchboard::window_cutter::KlasouzytkiGenerationResult report;
        report.source_labels_to_remove = {kept[0]};
        // One list mixes geometry with a label: kept[1] has to stay, while kept[6], the new
        // building label, is taken out. The rule is thus applied entry by entry.
        report.stale_labels_to_remove = {kept[1], kept[6]};
        geometry = {kept[0], kept[1]};
        return report;
    });
    const LegibilityResult result = run(drawing());
    // Stops the test before the positions below are read if the generator was never called and the
    // list stayed empty.
    ASSERT_EQ(geometry.size(), 2u);
    EXPECT_EQ(texts(result.entities), (std::vector<std::string>{
                                          "LWPOLYLINE:0:",
                                          "LWPOLYLINE:0:",
                                          "TEXT:0:101.5",
                                          "TEXT:0:12/3",
                                          "TEXT:0:opis",
                                          "TEXT:EGDE_OPIS:12/3",
                                      }));
    EXPECT_EQ(result.entities[0], geometry[0]);
    EXPECT_EQ(result.entities[1], geometry[1]);
    EXPECT_EQ(result.stats.zachowane_geom, 2);
    EXPECT_EQ(result.stats.zachowane_etykiety, 3);
    EXPECT_EQ(result.stats.nowe_etykiety, 2);
    // One entry in the source list gives 1, although it named geometry and removed nothing. The
    // two stale entries do not count.
    EXPECT_EQ(result.stats.usuniete_opisy_konturow_egib, 1);
}

/// The host's code tables with one code given a geometry kind of its own.
class TablesWithKind final : public kal::host::feature_code_tables::Api {
public:
    // Copies the inner table and changes the copy, so the tables of the wrapped provider stay as
    // they were. By the time m_table is initialised, the parameter has been moved from, so the
    // table must be read through m_inner.
    TablesWithKind(std::shared_ptr<const kal::host::feature_code_tables::Api> inner,
                   const std::string& code, const std::string& kind)
        : m_inner(std::move(inner)), m_table(m_inner->CODE_TO_GEOMETRY()) {
        m_table[code] = kind;
    }
    const std::unordered_map<std::string, std::string>& CODE_TO_GEOMETRY() const override {
        return m_table;
    }
    std::string bdot500_nawierzchnia_label(std::string_view prefix,
                                           std::string_view surface_kind) const override {
        return m_inner->bdot500_nawierzchnia_label(prefix, surface_kind);
    }
    std::string normalize_bdot500_nawierzchnia_text(std::string_view code, std::string_view label,
                                                    std::string_view surface_kind) const override {
        return m_inner->normalize_bdot500_nawierzchnia_text(code, label, surface_kind);
    }

private:
    // Must stay declared before m_table: members are initialised in the order of declaration, and
    // the initialiser of m_table reads through this pointer.
    std::shared_ptr<const kal::host::feature_code_tables::Api> m_inner;
    std::unordered_map<std::string, std::string> m_table;
};

// Piers (a fixed label text) drawn as one line, three points and one
// outline whose code the tables give a kind of its own: the second line
// counts each kind apart, and the object of the other kind only in the
// total; it is never placed.
TEST_F(driver, the_second_line_counts_each_kind_and_other_kinds_only_in_the_total) {
    namespace fct = kal::host::feature_code_tables;
    auto& registry = kal::plugin::Registry::instance();
    // The argument is evaluated before provide() is entered, so require() still returns the
    // earlier tables and the wrapper encloses those, not itself.
    registry.provide<fct::Api>(
        fct::MODULE_NAME, std::make_shared<TablesWithKind>(
                              registry.require<fct::Api>(fct::MODULE_NAME), "OTWO", "surface"));
    unload_for_tests();

    std::vector<EntityPtr> entities = drawing();
    // All piers share the code OTWO and differ in the kind set on the entity. Where that kind is
    // empty, as for W5, the kind from the code table decides.
    const auto pier = [](const std::string& type, const std::string& lid,
                         kal::host::sheet_items::PointList points, const std::string& kind) {
        EntityPtr e = kal::host::sheet_items::make_entity();
        e->entity_type = type;
        e->gml_code = "OTWO";
        e->gml_local_id = lid;
        e->points = std::move(points);
        e->gml_geometry = kind;
        return e;
    };
    entities.push_back(pier("LWPOLYLINE", "W1", {{5, 90}, {40, 90}}, "line"));
    entities.push_back(label("OTWO", "molo", 20, 90));
    for (const auto& [lid, x, y] : std::vector<std::tuple<std::string, double, double>>{
             {"W2", 70, 40}, {"W3", 90, 40}, {"W4", 70, 60}}) {
        entities.push_back(pier("POINT", lid, {{x, y}}, "point"));
        entities.push_back(label("OTWO", "molo", x, y));
    }
    // The empty kind lets "surface" from the replaced table apply. Although the outline is closed,
    // it is therefore not counted as a polygon.
    EntityPtr outline = pier("LWPOLYLINE", "W5", {{80, 55}, {95, 55}, {95, 70}, {80, 70}}, "");
    outline->is_closed = true;
    entities.push_back(outline);
    entities.push_back(label("OTWO", "molo", 87, 62));

    const LegibilityResult result = run(entities, {.generate_klasouzytki = false});
    // The kinds named in the third line add up to 2 + 1 + 3 = 6, while the total is 7; the
    // difference is W5. It has an old label and is counted as an object with one, but since it is
    // not placed, the last line says 6.
    EXPECT_EQ(info_lines(),
              (std::vector<std::string>{
                  "Uczytelnij: geometria=7, stare_etykiety=7, zachowane=3",
                  "Uczytelnij: 7 obiektow z etykietami",
                  "Uczytelnij: 7 obiektów do etykietowania (polygon=2, line=1, point=3)",
                  "Uczytelnij faza 4: 6 umieszczonych, 0 z kolizjami",
              }));
    EXPECT_EQ(result.stats.nowe_etykiety, 6);
    EXPECT_EQ(result.stats.zachowane_geom, 7);
}

// The sheet lies beyond every entity of the drawing, so all eight, labels included, are dropped by
// the clipping and count as usuniete_obiekty. usuniete_etykiety stays 0, as no label gets as far
// as the separation. The later stages still run on empty lists and make all their reports.
TEST_F(driver, a_sheet_that_keeps_nothing_counts_only_what_was_dropped) {
    std::vector<EntityPtr> entities = drawing();
    const LegibilityResult result =
        uczytelnij_mape(entities, box(500, 500, 600, 600), {.progress_callback = recorder()});
    EXPECT_TRUE(result.entities.empty());
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"zachowane_geom", 0},    {"zachowane_etykiety", 0},
        {"usuniete_etykiety", 0}, {"usuniete_obiekty", 8},
        {"nowe_etykiety", 0},     {"kolizje", 0},
        {"klasouzytki", 0},       {"usuniete_opisy_konturow_egib", 0}};
    EXPECT_EQ(result.stats.items(), expected);
    EXPECT_EQ(percents(), (std::vector<int>{5, 15, 25, 35, 70, 85, 100}));
}

// Every new label enters the index under its own entity, the one the pass
// returns, so that the land-use stage can take out the footprint of a label
// it retires.
TEST_F(driver, new_labels_own_their_footprints_when_the_land_use_stage_starts) {
    const LegibilityResult result = run(drawing());
    ASSERT_EQ(calls->generate_calls, 1);
    const std::vector<EntityPtr>& kept = calls->kept_entities;
    // Guards the iterator ranges below, which assume 2 geometry entities, 3 preserved labels and 2
    // new ones.
    ASSERT_EQ(kept.size(), 7u);
    const std::vector<EntityPtr> preserved(kept.begin() + 2, kept.begin() + 5);
    const std::vector<EntityPtr> new_labels(kept.begin() + 5, kept.end());
    EXPECT_EQ(std::vector<EntityPtr>(result.entities.begin() + 5, result.entities.begin() + 7),
              new_labels);
    // The owners are the preserved labels followed by the new ones. The geometry at positions 0
    // and 1 has no entry in this list.
    std::vector<EntityPtr> expected_owners = preserved;
    expected_owners.insert(expected_owners.end(), new_labels.begin(), new_labels.end());
    EXPECT_EQ(calls->owners_before_generation, expected_owners);
}

// In "replace" the generator retires the new label of a land-use contour
// and takes its footprint out of the index by the label's entity; the
// land-use label then takes the room the contour label held.  The contour is
// so small that any two labels of one letter inside it overlap.
TEST_F(driver, a_retired_contour_label_no_longer_blocks_its_land_use_label) {
    // The run below leaves the drawing scale at its default, so the final height check holds only
    // while that default gives the same text height as 500 does here.
    const double h = detail::bound().cutter.get_label_text_height("EGKK", 500);
    const kal::geom::Bounds fp = detail::bound().cutter.label_footprint(0, 0, "B", h, 0).bounds();
    // A contour one third larger than the label leaves it little room to move. With a footprint 3
    // wide the contour is 4 wide, so two labels inside it can be at most 1 apart and must overlap;
    // the same holds for the height. A smaller factor leaves less room for a label, and from 2
    // upwards two labels could stand side by side.
    const double w = (fp.maxx - fp.minx) * 4.0 / 3.0;
    const double t = (fp.maxy - fp.miny) * 4.0 / 3.0;
    const double x0 = 25.0 - w / 2;
    const double y0 = 25.0 - t / 2;
    std::vector<EntityPtr> entities;
    entities.push_back(
        box_outline("EGDE", "D1", 5, 5, 45, 45,
                    Value::map({{"numer_dzialki", "1"},
                                {"klasouzytki", Value::list({Value::map({{"OFU", "B"}})})}})));
    entities.push_back(
        box_outline("EGUG", "U1", x0, y0, x0 + w, y0 + t, Value::map({{"OFU", "B"}})));
    entities.push_back(label("EGUG", "B", x0 + w / 2, y0 + t / 2));

    const LegibilityResult result = run(entities, {.klasouzytki_mode = Value("replace")});
    ASSERT_EQ(calls->generate_calls, 1);
    // The parcel has a number but no old label, so it gets no new one. The 1 is the contour's
    // label, which is still counted although the generator retired it afterwards.
    EXPECT_EQ(result.stats.nowe_etykiety, 1);
    EXPECT_EQ(result.stats.klasouzytki, 1);
    EXPECT_EQ(result.stats.usuniete_opisy_konturow_egib, 1);
    EXPECT_EQ(
        texts(result.entities),
        (std::vector<std::string>{"LWPOLYLINE:0:", "LWPOLYLINE:0:", "TEXT:EGIB_KLASOUZYTKI:B"}));
    ASSERT_EQ(result.entities.size(), 3u);
    EXPECT_DOUBLE_EQ(result.entities[2]->text_height, h);
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
