// The host binding of the pass: parameters by position and keyword, and the
// type errors it raises before any stage runs.

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/value/value.hpp"
#include "sketchboard/sheet_declutter/binding.hpp"
#include "sketchboard/sheet_declutter/tests/pass_fixture.hpp"
#include "sketchboard/window_cutter/tests/label_entities.hpp"

namespace kal::sketchboard::sheet_declutter {
namespace {

using kal::Value;
using testing::box;

// The recording side (recorder(), reports, percents(), calls) comes from PassTest. This class adds
// one outline lying well inside the 0..100 sheet, so a call that does reach the stages keeps
// exactly one geometry.
class binding : public testing::PassTest {
protected:
    std::vector<EntityPtr> drawing() const {
        return {
            kal::sketchboard::window_cutter::testing::box_outline("EGDE", "D1", 10, 10, 40, 40)};
    }
    Argument sheet() const { return box(0, 0, 100, 100); }
};

/// Builds the arguments of one call.
struct Call {
    Arguments arguments;
    // Returns an lvalue, so a chain that ends a return statement is wrapped in std::move. The
    // temporary Call lives until the end of that full expression, and its contents are moved into
    // the result before it goes.
    Call& arg(Argument value) {
        arguments.positional.push_back(std::move(value));
        return *this;
    }
    // Names are stored unchecked and in call order, so unknown names and names already given by
    // position reach the binding, which has to reject them.
    Call& kw(std::string name, Argument value) {
        arguments.keywords.emplace_back(std::move(name), std::move(value));
        return *this;
    }
};

// Each case must fail with the exact text of its TypeError and leave no trace of a stage: no
// progress report, no clipping, no generator call.
TEST_F(binding, a_malformed_call_raises_before_any_stage_runs) {
    struct Case {
        std::string note;
        std::function<Call()> call;
        std::string message;
    };
    const auto with_entities = [this] { return std::move(Call().arg(drawing())); };
    const auto both = [this] { return std::move(Call().arg(drawing()).arg(sheet())); };
    // Both required arguments and the next three parameters by position.
    const auto five = [&] {
        // Fills entities, extent_polygon, the two flags and drawing_scale. Three more arguments
        // therefore make eight, one above the limit of seven.
        return std::move(both().arg(Value(true)).arg(Value(true)).arg(Value(500)));
    };
    const std::string f = "uczytelnij_mape() ";
    // Some cases hold two mistakes at once, and the expected text fixes which check runs first.
    // With one positional argument and the keyword 'extent', the unknown keyword is reported, not
    // the missing extent_polygon.
    const std::vector<Case> cases = {
        {"nothing", [this] { return std::move(Call().kw("progress_callback", recorder())); },
         f + "missing 2 required positional arguments: 'entities' and 'extent_polygon'"},
        {"one positional",
         [&] { return std::move(with_entities().kw("progress_callback", recorder())); },
         f + "missing 1 required positional argument: 'extent_polygon'"},
        {"extent by keyword only",
         [this] { return std::move(Call().kw("extent_polygon", sheet())); },
         f + "missing 1 required positional argument: 'entities'"},
        {"eight positional",
         [&] { return std::move(five().arg(recorder()).arg(Value()).arg(Value())); },
         f + "takes from 2 to 7 positional arguments but 8 were given"},
        {"unknown keyword", [&] { return std::move(both().kw("drawing_scal", Value(500))); },
         f + "got an unexpected keyword argument 'drawing_scal'"},
        // Keywords are checked before the count, as the host language does.
        {"unknown keyword and eight positional",
         [&] {
             return std::move(
                 five().arg(recorder()).arg(Value()).arg(Value()).kw("mode", Value("off")));
         },
         f + "got an unexpected keyword argument 'mode'"},
        {"unknown keyword, one positional",
         [&] { return std::move(with_entities().kw("extent", sheet())); },
         f + "got an unexpected keyword argument 'extent'"},
        {"entities twice", [&] { return std::move(both().kw("entities", drawing())); },
         f + "got multiple values for argument 'entities'"},
        {"scale twice", [&] { return std::move(five().kw("drawing_scale", Value(1000))); },
         f + "got multiple values for argument 'drawing_scale'"},
        {"entities none",
         [this] {
             // The recorder is passed along although the call must fail: without a callback, an
             // empty reports list would say nothing about whether a stage had run.
             return std::move(Call().arg(Value()).arg(sheet()).kw("progress_callback", recorder()));
         },
         f + "argument 'entities' must be list, not NoneType"},
        {"extent a number",
         [&] {
             return std::move(with_entities().arg(Value(5)).kw("progress_callback", recorder()));
         },
         f + "argument 'extent_polygon' must be Polygon, not int"},
        {"scale a float", [&] { return std::move(both().kw("drawing_scale", Value(500.0))); },
         f + "argument 'drawing_scale' must be int, not float"},
        {"scale a bool", [&] { return std::move(both().kw("drawing_scale", Value(true))); },
         f + "argument 'drawing_scale' must be int, not bool"},
        {"callback a number", [&] { return std::move(both().kw("progress_callback", Value(5))); },
         f + "argument 'progress_callback' must be callable or None, not int"},
        {"callback a geometry", [&] { return std::move(both().kw("progress_callback", sheet())); },
         f + "argument 'progress_callback' must be callable or None, not Polygon"},
        {"mode an entity list",
         [&] {
             return std::move(
                 both().kw("progress_callback", recorder()).kw("klasouzytki_mode", drawing()));
         },
         f + "argument 'klasouzytki_mode' must be str or None, not list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note);
        // Only the reports are cleared between cases. The counters in calls run on, so a stage
        // started by one case also shows up in the cases after it.
        reports.clear();
        // Built outside the try block, so that a TypeError raised while putting the arguments
        // together cannot pass for the one expected from the binding.
        const Call call = c.call();
        try {
            call_uczytelnij_mape(call.arguments);
            ADD_FAILURE() << "no error";
        } catch (const kal::TypeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(calls->clip_calls, 0);
        EXPECT_EQ(calls->generate_calls, 0);
    }

    // 2^40 is an integer Value, so it gets past the type check and fails only when narrowed to the
    // int of drawing_scale. That raises OverflowError instead of TypeError, which is why the case
    // stands outside the table.
    Call huge = both();
    huge.kw("drawing_scale", Value(std::int64_t{1} << 40));
    EXPECT_THROW(call_uczytelnij_mape(huge.arguments), kal::OverflowError);
    EXPECT_EQ(calls->clip_calls, 0);
}

// Uses all seven positions, with a scale other than the default 500, so that a swapped or dropped
// position would show in the recorded scale or in the generator count.
TEST_F(binding, every_parameter_is_taken_by_position) {
    Call call;
    call.arg(drawing())
        .arg(sheet())
        .arg(Value(false))
        .arg(Value(true))
        .arg(Value(1000))
        .arg(recorder())
        .arg(Value());
    const LegibilityResult result = call_uczytelnij_mape(call.arguments);
    EXPECT_EQ(calls->clip_calls, 1);
    EXPECT_EQ(calls->clip_scale, 1000);
    // The first flag is false and the mode is None, so nothing asks for land-use labels.
    EXPECT_EQ(calls->generate_calls, 0);
    // The percentages still rise to 100 when the generator does not run.
    EXPECT_EQ(percents(), (std::vector<int>{5, 15, 25, 35, 85, 100}));
    EXPECT_EQ(result.stats.zachowane_geom, 1);
}

// For each call the table gives the mode the generator must receive and the scale that both the
// clipping and the generator must see.
TEST_F(binding, keywords_come_in_any_order_and_defaults_fill_the_rest) {
    struct Case {
        std::string note;
        std::function<Call()> call;
        std::optional<std::string> mode; // nothing: the generator is not called
        int scale;
    };
    const std::vector<Case> cases = {
        {"defaults", [this] { return std::move(Call().arg(drawing()).arg(sheet())); }, "replace",
         500},
        {"all by keyword",
         [this] {
             // The mode is given explicitly, so it wins over generate_klasouzytki=false, and "
             // Replace " arrives trimmed and lower-cased as "replace".
             return std::move(Call()
                                  .kw("klasouzytki_mode", Value(" Replace "))
                                  .kw("drawing_scale", Value(250))
                                  .kw("progress_callback", recorder())
                                  .kw("generate_klasouzytki", Value(false))
                                  .kw("extent_polygon", sheet())
                                  .kw("entities", drawing()));
         },
         "replace", 250},
        {"flag by keyword",
         [this] {
             // Generation stays on by default. With the second flag false, the derived mode
             // becomes "preserve_fill" instead of "replace".
             return std::move(
                 Call().arg(drawing()).arg(sheet()).kw("hide_egib_contour_labels", Value(false)));
         },
         "preserve_fill", 500},
        {"explicit nones",
         [this] {
             // An explicit None for the callback or the mode acts like leaving the parameter out,
             // so the false flag alone decides and the generator stays idle.
             return std::move(Call()
                                  .arg(drawing())
                                  .arg(sheet())
                                  .arg(Value(false))
                                  .kw("progress_callback", Value())
                                  .kw("klasouzytki_mode", Value()));
         },
         std::nullopt, 500},
        // The flags are taken by their truth, whatever their kind.
        {"flags by their truth",
         [this] {
             // The number 1 counts as true and turns generation on; the empty text counts as false
             // and selects "preserve_fill".
             return std::move(Call().arg(drawing()).arg(sheet()).arg(Value(1)).arg(Value("")));
         },
         "preserve_fill", 500},
        {"a text flag",
         [this] {
             // Any non-empty text is true, even "no", so the mode is still "replace".
             return std::move(
                 Call().arg(drawing()).arg(sheet()).kw("hide_egib_contour_labels", Value("no")));
         },
         "replace", 500},
        {"an empty list as the flag",
         [this] {
             // An empty entity list is accepted for a flag and counts as false, unlike for
             // klasouzytki_mode, where a list is a type error.
             return std::move(
                 Call().arg(drawing()).arg(sheet()).arg(std::vector<EntityPtr>{}).arg(Value(0)));
         },
         std::nullopt, 500},
        {"a zero flag",
         [this] { return std::move(Call().arg(drawing()).arg(sheet()).arg(Value(0.0))); },
         std::nullopt, 500},
        {"a mode that is no text",
         [this] {
             return std::move(
                 Call().arg(drawing()).arg(sheet()).kw("klasouzytki_mode", Value(false)));
         },
         std::nullopt, 500},
    };
    for (const Case& c : cases) {
        // The counters are overwritten in place through the pointer, so whoever shares the object
        // keeps counting into it, and every case starts from zero.
        SCOPED_TRACE(c.note);
        *calls = testing::CutterCalls{};
        const Call call = c.call();
        // The case is picked out by its note, so the two strings must stay equal. Otherwise it
        // falls through to the ordinary checks and its ValueError escapes the loop.
        if (c.note == "a mode that is no text") {
            // Its text form "false" reaches the generator, which refuses it.
            try {
                call_uczytelnij_mape(call.arguments);
                ADD_FAILURE() << "no error";
            } catch (const kal::ValueError& e) {
                EXPECT_EQ(std::string(e.what()), "Nieznany tryb klasouzytkow: false");
            }
            // The mode was handed to the generator before the refusal, which shows that the
            // binding itself does not judge the text.
            EXPECT_EQ(calls->mode, std::optional<std::string>("false"));
            continue;
        }
        call_uczytelnij_mape(call.arguments);
        EXPECT_EQ(calls->clip_calls, 1);
        EXPECT_EQ(calls->clip_scale, c.scale);
        // A case without a mode expects no generator call at all; the mode and scale it would have
        // recorded are then not looked at.
        EXPECT_EQ(calls->generate_calls, c.mode ? 1 : 0);
        if (c.mode) {
            EXPECT_EQ(calls->mode, c.mode);
            EXPECT_EQ(calls->generate_scale, c.scale);
        }
    }
}

} // namespace
} // namespace kal::sketchboard::sheet_declutter
