/*
 * Checks which step of the chain answers a conversion (shift grid, correction model or plain PROJ)
 * and that each gives the right numbers. The Chain tests cover projections, the transformer cache,
 * the grid and the status; the Global tests cover the correction model path. The fixture's model
 * records the calls made to it, and warnings collects the logged text, so a test can also prove
 * that a step was not taken. The grid decision is kept after the first load, so a test that needs
 * a grid must set it up before the first call that loads it.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "sketchboard/grid_shift_tuning/tests/fixture.hpp"

namespace kal::sketchboard::grid_shift_tuning::testing {
namespace {

using detail::transform_xy;

class Chain : public GridShiftTest {};

// A PL-2000 zone 6 point near Warsaw's longitude, inside the grid.
constexpr double N6 = 5800000.0;
constexpr double E6 = 6520000.0;

// The grid and the model supply the datum shift themselves, so a projection leg with a shift of
// its own would apply it twice.
TEST_F(Chain, GeographicLegsArePlainProjections) {
    std::vector<std::pair<int, int>> pairs;
    for (int code : {2176, 2177, 2178, 2179, 2180}) {
        pairs.push_back({code, 9702});
        pairs.push_back({9702, code});
    }
    for (int code : {3120, 2172, 2173, 2174, 2175}) {
        pairs.push_back({4179, code});
        pairs.push_back({code, 4179});
    }
    for (const auto& [source, target] : pairs) {
        const std::string def = detail::transformer_definition(source, target);
        // Requires a real projection in the text; an empty definition would otherwise pass all the
        // absence checks below.
        EXPECT_NE(def.find("+proj="), std::string::npos)
            << source << " -> " << target << ": " << def;
        for (const char* datum_step :
             {"helmert", "cart", "hgridshift", "vgridshift", "molodensky", "push", "pop"}) {
            EXPECT_EQ(def.find(datum_step), std::string::npos)
                << source << " -> " << target << ": " << def;
        }
    }
    // The whole 2177 -> 2172 operation carries a datum shift of some tens of
    // metres that the two legs, joined without the grid, do not.
    const auto [lon, lat] = transform_xy(2177, 9702, 6520000.0, 5800000.0);
    // The ETRF longitude and latitude are fed into the 4179 leg unchanged, which joins the legs
    // with no shift between them.
    const auto [e_legs, n_legs] = transform_xy(4179, 2172, lon, lat);
    const auto [e_full, n_full] = transform_xy(2177, 2172, 6520000.0, 5800000.0);
    // A gap above 10 m shows that PROJ puts the shift in the full operation and not in the legs.
    EXPECT_GT(std::hypot(e_legs - e_full, n_legs - n_full), 10.0);
}

// Counts created transformers to see which lookups hit the cache.
TEST_F(Chain, TransformerCacheKeepsThirtyTwoPairs) {
    const int codes[] = {2176, 2177, 2178, 2179, 2180, 9702, 4179};
    std::vector<std::pair<int, int>> pairs;
    for (int a : codes) {
        for (int b : codes) {
            // Seven codes give 42 ordered pairs; the first 33 are enough, one more than the cache
            // holds.
            if (a != b && pairs.size() < 33) {
                pairs.push_back({a, b});
            }
        }
    }
    ASSERT_EQ(pairs.size(), 33u);
    // Counts are compared as differences, so the counter's starting value does not matter.
    const auto start = detail::transformers_created();
    for (const auto& [a, b] : pairs) {
        transform_xy(a, b, 0.0, 0.0);
    }
    // Each pair is new, so each lookup creates one transformer, and the 33rd pushes one out.
    EXPECT_EQ(detail::transformers_created() - start, 33u);
    // The second pair is still cached; the first was dropped by the 33rd.
    transform_xy(pairs[1].first, pairs[1].second, 0.0, 0.0);
    EXPECT_EQ(detail::transformers_created() - start, 33u);
    // Must come after the check of pairs[1]: creating this one again drops another entry, and
    // pairs[1] would be the oldest had it not been checked first.
    transform_xy(pairs[0].first, pairs[0].second, 0.0, 0.0);
    EXPECT_EQ(detail::transformers_created() - start, 34u);
}

// The second attempt must fail like the first, and neither may raise the count of created
// transformers.
TEST_F(Chain, AFailedTransformerIsNotCached) {
    const auto start = detail::transformers_created();
    EXPECT_THROW(transform_xy(2177, 999999, 0.0, 0.0), kal::RuntimeError);
    EXPECT_THROW(transform_xy(2177, 999999, 0.0, 0.0), kal::RuntimeError);
    EXPECT_EQ(detail::transformers_created(), start);
    // The chain's last resort lets the error through.
    EXPECT_THROW(detail::base_transform(N6, E6, 2177, 999999), kal::RuntimeError);
}

TEST_F(Chain, PlainProjSwapsTheAxes) {
    // transform_xy takes and returns x before y, so east first, while the functions working on
    // NorthEast take north first.
    const auto [e, n] = transform_xy(2177, 2172, E6, N6);
    const NorthEast plain = detail::plain_pyproj_ne(N6, E6, 2177, 2172);
    // Exact equality holds because plain_pyproj_ne should only reorder the values, with no
    // arithmetic of its own.
    EXPECT_EQ(plain.north, n);
    EXPECT_EQ(plain.east, e);
    EXPECT_GT(plain.north, 4.0e6);
}

// With the same record at each node the interpolation weights drop out, so the expected point
// follows from simple sums.
TEST_F(Chain, ConstantShiftMovesTheGeographicPointByTheShift) {
    const std::int32_t d2000_lat = 1500, d2000_lon = -2500;     // 1e-9 degree
    const std::int32_t dpul_lat = -1234567, dpul_lon = 2345678; // 1e-8 degree
    // Positions 3, 4, 6 and 7 are the ones named by ETRF2000_FIELDS and PULKOVO_FIELDS.
    use_constant_grid({0, 0, 0, d2000_lat, d2000_lon, 0, dpul_lat, dpul_lon});
    const auto [lon, lat] = transform_xy(2177, 9702, E6, N6);
    // The input is in ETRF2000, so that shift is taken off before the Pulkovo shift is added. For
    // latitude: -0.0000015 - 0.01234567 = -0.01234717 degree.
    const double lat_pul = lat - d2000_lat * 1e-9 + dpul_lat * 1e-8;
    const double lon_pul = lon - d2000_lon * 1e-9 + dpul_lon * 1e-8;
    const auto grid = detail::try_grid_transform(N6, E6, 2177, 2172);
    ASSERT_TRUE(grid);
    const auto [lon_back, lat_back] = transform_xy(2172, 4179, grid->east, grid->north);
    // 1e-12 degree is about a ten-thousandth of a millimetre on the ground, so a missing or
    // doubled shift cannot hide in the tolerance.
    EXPECT_NEAR(lat_back, lat_pul, 1e-12);
    EXPECT_NEAR(lon_back, lon_pul, 1e-12);
    // Under PL-ETRF89 the ETRF2000 shift is not applied.
    const auto etrf89 = detail::try_grid_transform(N6, E6, 2177, 2172, PL2000_FRAME_ETRF89);
    ASSERT_TRUE(etrf89);
    const auto [lon89, lat89] = transform_xy(2172, 4179, etrf89->east, etrf89->north);
    EXPECT_NEAR(lat89, lat + dpul_lat * 1e-8, 1e-12);
    EXPECT_NEAR(lon89, lon + dpul_lon * 1e-8, 1e-12);
    // Any other frame text, lower case included, takes the ETRF2000 path.
    EXPECT_EQ(*detail::try_grid_transform(N6, E6, 2177, 2172, "pl-etrf89"), *grid);
    EXPECT_EQ(*detail::try_grid_transform(N6, E6, 2177, 2172, ""), *grid);
    // The way back from PUWG 1965 to PL-1992.
    const auto back = detail::try_grid_transform(grid->north, grid->east, 2172, 2180);
    ASSERT_TRUE(back);
    const auto [lon92, lat92] = transform_xy(2180, 9702, back->east, back->north);
    // A looser bound than above: 1e-10 degree is still only about 0.01 mm.
    EXPECT_NEAR(lat92, lat, 1e-10);
    EXPECT_NEAR(lon92, lon, 1e-10);
}

// Uses shifts that vary from node to node, so the reverse direction has to undo real interpolation
// and not just a constant.
TEST_F(Chain, RoundTripWithinAMillimetre) {
    std::vector<Node> nodes;
    // Rows 250 to 450 are 51.5 to 53.5 N and columns 200 to 800 are 16 to 22 E, at 0.01 degree a
    // step.
    for (int row = 250; row <= 450; ++row) {
        for (int col = 200; col <= 800; col += 1) {
            // The remainder makes a sawtooth from -4000 to 3960 in steps of 40. Row 250, column
            // 200: 11450 % 200 = 50, so a = -2000, or -2e-6 degree.
            const std::int32_t a =
                static_cast<std::int32_t>(((row * 37 + col * 11) % 200) * 40 - 4000);
            const std::int32_t b =
                static_cast<std::int32_t>(((row * 13 + col * 29) % 200) * 35 - 3500);
            // Fields 6 and 7 vary around a large base. For a = -2000 field 6 is 1100000, which at
            // 1e-8 is 0.011 degree.
            nodes.push_back({row, col, {0, 0, 0, a, b, 0, 1200000 + a * 50, 900000 + b * 40}});
        }
    }
    use_sparse_grid(nodes);
    // Cleared here so that the empty-calls check at the end concerns these conversions alone.
    model->clear_calls();
    for (const auto& [n, e, pl, puwg] :
         std::vector<std::tuple<double, double, int, int>>{{N6, E6, 2177, 2172},
                                                           {5650000.5, 7450000.25, 2178, 2173},
                                                           {5900000.0, 5500000.0, 2176, 2175}}) {
        for (const char* frame : {PL2000_FRAME_ETRF2000, PL2000_FRAME_ETRF89}) {
            Options2000 options;
            options.pl2000_frame = frame;
            // Switched off so that the result is that of the method chain alone.
            options.local_adjustment = false;
            const auto there = transform_puwg_1965_2000_if_supported(n, e, pl, puwg, options);
            ASSERT_TRUE(there);
            const auto plain = detail::plain_pyproj_ne(n, e, pl, puwg);
            // Without this the round trip could pass by falling back to plain PROJ both ways,
            // which also returns to its start.
            EXPECT_GT(std::hypot(there->north - plain.north, there->east - plain.east), 0.01);
            const auto back =
                transform_puwg_1965_2000_if_supported(there->north, there->east, puwg, pl, options);
            ASSERT_TRUE(back);
            // Both directions must use the same frame; mixing them would leave the ETRF2000 shift
            // in the difference.
            EXPECT_LT(std::hypot(back->north - n, back->east - e), 0.001) << pl << " " << frame;
        }
    }
    EXPECT_TRUE(warnings.empty());
    // With the grid in place the correction model is never asked.
    EXPECT_TRUE(model->calls().empty());
    EXPECT_EQ(transformation_method(), METHOD_GRID);
}

TEST_F(Chain, GridAnswersAbsentForPairsItDoesNotServe) {
    // With a grid in place, an absent answer must come from the pair. 2177 to 2180 has no PUWG
    // 1965 side, and 2172 to 2173 has it on both.
    use_sparse_grid({});
    EXPECT_FALSE(detail::try_grid_transform(N6, E6, 2177, 2180));
    EXPECT_FALSE(detail::try_grid_transform(N6, E6, 2172, 2173));
    EXPECT_TRUE(detail::try_grid_transform(N6, E6, 2177, 2172));
    EXPECT_TRUE(detail::try_grid_transform(5.5e6, 4.6e6, 2172, 2180));
}

TEST_F(Chain, WithoutGridNothingReachesProj) {
    const auto start = detail::transformers_created();
    EXPECT_FALSE(detail::try_grid_transform(N6, E6, 2177, 2172));
    // The grid is asked for before any projection, so without one no transformer is built.
    EXPECT_EQ(detail::transformers_created(), start);
}

TEST_F(Chain, PointOutsideTheGridTakesPlainProjSilently) {
    use_sparse_grid({});
    model->clear_calls();
    // About 48.7 N: south of the grid.
    const NorthEast base = detail::base_transform(5400000.0, E6, 2177, 2172);
    // The model is available here and could be asked, but base_transform skips it once a grid is
    // loaded, even for a point the grid does not cover.
    EXPECT_EQ(base, detail::plain_pyproj_ne(5400000.0, E6, 2177, 2172));
    EXPECT_TRUE(model->calls().empty());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Chain, NoGridNoModelWarnsOnce) {
    model->available = false;
    const NorthEast first = detail::base_transform(N6, E6, 2177, 2172);
    EXPECT_EQ(first, detail::plain_pyproj_ne(N6, E6, 2177, 2172));
    // A different point, which shows that the warning is held back by the process-wide flag and
    // not by comparing points.
    detail::base_transform(N6 + 10, E6, 2177, 2172);
    ASSERT_EQ(warnings.size(), 1u);
    const std::string& w = warnings[0];
    // rfind from position 0 tests for a prefix. The later paths depend on the working folder, so
    // they are not compared. The transpol path standing first means that the environment variable
    // adds no candidate in this test.
    EXPECT_EQ(w.rfind("Przeliczenie PUWG 1965 <-> PL-2000 / PL-1992: korekta globalna niedostepna "
                      "(brak danych "
                      "albo punkt poza Polska) i brak siatki Transpol/GUGiK PL_grid_001.bin "
                      "(19635872 B) - uzyto "
                      "samego pyproj, wynik moze roznic sie o kilkadziesiat cm. Szukano siatki: " +
                          (data_dir() / "transpol" / "PL_grid_001.bin").string() + "; ",
                      0),
              0u)
        << w;
    EXPECT_NE(w.find(". Sciezke mozna wskazac zmienna KALVIRON_PL_GRID_001."), std::string::npos);
}

TEST_F(Chain, NoGridUsesTheModel) {
    const NorthEast base = detail::base_transform(N6, E6, 2177, 2172);
    const auto global = detail::try_global_transform(N6, E6, 2177, 2172);
    ASSERT_TRUE(global);
    // base_transform must hand on the model's result unchanged, so the comparison is exact.
    EXPECT_EQ(base, *global);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(transformation_method(), METHOD_GLOBAL);
}

TEST_F(Chain, StatusWithoutGridOrModel) {
    model->available = false;
    // This first status call also fixes the grid decision as "none", which the second half of the
    // test relies on.
    const GridStatus status = grid_status();
    EXPECT_FALSE(status.available);
    EXPECT_FALSE(status.global_correction);
    EXPECT_EQ(status.method, "pyproj");
    EXPECT_EQ(status.path, "");
    EXPECT_EQ(status.expected_size, 19635872);
    std::vector<std::string> expected;
    for (const auto& p : detail::grid_path_candidates()) {
        expected.push_back(p.string());
    }
    EXPECT_EQ(status.searched, expected);
    // A grid put in place later is named but not used.
    const auto path = use_sparse_grid({});
    const GridStatus later = grid_status();
    // find_grid_path searches the disk again and sees the new file, while load_grid keeps its
    // earlier answer.
    EXPECT_EQ(later.path, path.string());
    EXPECT_FALSE(later.available);
    EXPECT_EQ(later.method, "pyproj");
    EXPECT_EQ(later.searched.front(), path.string());
}

TEST_F(Chain, ModelIsRequiredToLoad) {
    kal::plugin::Registry::instance().remove(kal::host::old_datum_model::MODULE_NAME);
    // The reset is needed after the removal: model() keeps its own pointer and would go on
    // answering from it.
    reset_for_tests();
    EXPECT_THROW(grid_status(), kal::ImportError);
    EXPECT_THROW(transform_puwg_1965_2000_if_supported(N6, E6, 2177, 2172), kal::ImportError);
}

// --- the correction model path ----------------------------------------------

class Global : public GridShiftTest {};

// Keeps just the operation names, so that the order of calls can be compared apart from their
// arguments.
std::vector<std::string> ops(const std::vector<kal::host::old_datum_model::Call>& calls) {
    std::vector<std::string> names;
    for (const auto& c : calls) {
        names.push_back(c.op);
    }
    return names;
}

TEST_F(Global, UnavailableModelIsNotCalledFurther) {
    model->available = false;
    const auto start = detail::transformers_created();
    EXPECT_FALSE(detail::try_global_transform(N6, E6, 2177, 2173));
    // The availability question must come first and, when the answer is no, be the last call; no
    // projection is prepared either.
    EXPECT_EQ(ops(model->calls()), std::vector<std::string>{"is_available"});
    EXPECT_EQ(detail::transformers_created(), start);
}

TEST_F(Global, Pl2000ToPuwgInEtrf2000) {
    // Works out the geographic point the model should receive, then clears the calls.
    const auto [lon, lat] = transform_xy(2177, 9702, E6, N6);
    model->clear_calls();
    ASSERT_TRUE(detail::try_global_transform(N6, E6, 2177, 2173, PL2000_FRAME_ETRF2000));
    const auto calls = model->calls();
    // The order matters: etrf89_to_1965 expects ETRF89, so the ETRF2000 shift has to be removed
    // first.
    ASSERT_EQ(ops(calls),
              (std::vector<std::string>{"is_available", "etrf2000_to_etrf89", "etrf89_to_1965"}));
    // The model takes latitude before longitude, the reverse of what transform_xy returns.
    EXPECT_EQ(calls[1].args, (std::vector<double>{lat, lon}));
    // The target code is recorded as a double, next to the coordinates.
    EXPECT_EQ(calls[2].args, (std::vector<double>{lat, lon, 2173.0}));
}

TEST_F(Global, Pl2000ToPuwgInEtrf89StillCallsTheForwardShift) {
    const auto [lon, lat] = transform_xy(2177, 9702, E6, N6);
    model->clear_calls();
    model->hook = [](const std::string& op) -> std::optional<std::vector<double>> {
        if (op == "etrf89_to_etrf2000") {
            // Values far from the real point, so that using them by mistake would show in the
            // arguments of the next call.
            return std::vector<double>{1.0, 2.0}; // not used
        }
        return std::nullopt;
    };
    ASSERT_TRUE(detail::try_global_transform(N6, E6, 2177, 2173, PL2000_FRAME_ETRF89));
    const auto calls = model->calls();
    ASSERT_EQ(ops(calls),
              (std::vector<std::string>{"is_available", "etrf89_to_etrf2000", "etrf89_to_1965"}));
    EXPECT_EQ(calls[2].args, (std::vector<double>{lat, lon, 2173.0}));
    // A failure of that unused call still ends the path.
    model->hook = [](const std::string& op) -> std::optional<std::vector<double>> {
        if (op == "etrf89_to_etrf2000") {
            throw kal::RuntimeError("model fault");
        }
        return std::nullopt;
    };
    // The exception does not escape; it turns into an absent result, so the chain can go on to its
    // next step.
    EXPECT_FALSE(detail::try_global_transform(N6, E6, 2177, 2173, PL2000_FRAME_ETRF89));
}

TEST_F(Global, PuwgToPl1992AndFrames) {
    const double n = 5600000.0, e = 4600000.0;
    // Fixes the model's answers, so the expected output can be computed by projecting known
    // points. Operations not named here return nullopt and keep the model's own behaviour.
    model->hook = [](const std::string& op) -> std::optional<std::vector<double>> {
        if (op == "puwg1965_to_etrf89") {
            return std::vector<double>{50.5, 21.5, 1.0};
        }
        if (op == "etrf89_to_etrf2000") {
            // Roughly 0.11 m north and 0.14 m west of the ETRF89 point: small, yet enough for the
            // exact comparisons to tell the frames apart.
            return std::vector<double>{50.5 + 1e-6, 21.5 - 2e-6};
        }
        return std::nullopt;
    };
    model->clear_calls();
    const auto r2000 = detail::try_global_transform(n, e, 3120, 2180);
    ASSERT_TRUE(r2000);
    const auto calls = model->calls();
    ASSERT_EQ(ops(calls), (std::vector<std::string>{"is_available", "puwg1965_to_etrf89",
                                                    "etrf89_to_etrf2000"}));
    EXPECT_EQ(calls[1].args, (std::vector<double>{n, e, 3120.0}));
    // The ETRF2000 frame must project the shifted point; longitude goes first.
    const auto [e2000, n2000] = transform_xy(9702, 2180, 21.5 - 2e-6, 50.5 + 1e-6);
    EXPECT_EQ(*r2000, (NorthEast{n2000, e2000}));
    model->clear_calls();
    const auto r89 = detail::try_global_transform(n, e, 3120, 2177, PL2000_FRAME_ETRF89);
    ASSERT_TRUE(r89);
    // Three calls again: the forward shift is also asked for under PL-ETRF89, although its result
    // is left out.
    EXPECT_EQ(ops(model->calls()).size(), 3u);
    const auto [e89, n89] = transform_xy(9702, 2177, 21.5, 50.5);
    // Under PL-ETRF89 the expected point is the unshifted 50.5, 21.5.
    EXPECT_EQ(*r89, (NorthEast{n89, e89}));
}

// The model stays available, so the pairs are what is refused: PUWG 1965 on both sides, on neither
// side, and a source code outside the served systems.
TEST_F(Global, UnservedPairsAreAbsent) {
    EXPECT_FALSE(detail::try_global_transform(N6, E6, 2172, 2173));
    EXPECT_FALSE(detail::try_global_transform(N6, E6, 2177, 2180));
    EXPECT_FALSE(detail::try_global_transform(N6, E6, 4326, 2172));
}

TEST_F(Global, UncorrectedPointsAreCountedAndWarnedOnce) {
    model->corrected = false;
    ASSERT_TRUE(detail::try_global_transform(N6, E6, 2177, 2172));
    EXPECT_EQ(warnings.size(), 1u);
    // Runs the opposite way, from PUWG 1965 to PL-2000, to show that both directions share one
    // counter and one warning.
    ASSERT_TRUE(detail::try_global_transform(5.5e6, 4.6e6, 2172, 2177));
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(
        warnings[0],
        "Przeliczenie 1965: punkt poza naturalnym obszarem strefy 1965 - korekta globalna nie "
        "zostala zastosowana, wynik z samego modelu matematycznego (blad 0,2-1 m).");
    // Taking the count also clears it, hence 2 and then 0.
    EXPECT_EQ(take_uncorrected_point_count(), 2);
    EXPECT_EQ(take_uncorrected_point_count(), 0);
}

TEST_F(Global, FaultsGiveAbsentAndCountNothing) {
    // Marks each point as uncorrected, so a fault counted before its values were checked would
    // show in the total below.
    model->corrected = false;
    const struct {
        const char* op;
        std::vector<double> values;
        bool throws;
    } faults[] = {
        {"etrf89_to_1965", {std::nan(""), 5e6, 0.0}, false},
        {"etrf89_to_1965", {5e6, std::numeric_limits<double>::infinity(), 0.0}, false},
        {"etrf89_to_1965", {5e6, 5e6}, false},
        {"etrf2000_to_etrf89", {52.0, 19.0, 0.0}, false},
        {"etrf89_to_1965", {}, true},
    };
    for (const auto& fault : faults) {
        model->hook = [&fault](const std::string& op) -> std::optional<std::vector<double>> {
            // Just the named operation misbehaves; the others answer normally, so an absent result
            // is down to that one.
            if (op == fault.op) {
                if (fault.throws) {
                    throw kal::RuntimeError("model fault");
                }
                return fault.values;
            }
            return std::nullopt;
        };
        // The default frame is ETRF2000, which is what brings etrf2000_to_etrf89 into the path for
        // the fourth case.
        EXPECT_FALSE(detail::try_global_transform(N6, E6, 2177, 2172)) << fault.op;
    }
    // A failed conversion leaves neither a count nor a warning, since no model result was used.
    EXPECT_EQ(take_uncorrected_point_count(), 0);
    EXPECT_TRUE(warnings.empty());
}

} // namespace
} // namespace kal::sketchboard::grid_shift_tuning::testing
