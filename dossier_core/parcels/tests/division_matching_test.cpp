#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace ppw = kal::host::point_pairing_window;
using kal::Value;

Value pt(const Value& x, const Value& y, const std::string& spd = "1") {
    return Value::map({{"x", x}, {"y", y}, {"spd", spd}});
}

Value events_of(const Value& base, const Value& pool, std::string* console = nullptr,
                double tolerance = 0.01) {
    ppw::register_standin();
    kal::console::ConsoleCapture capture;
    dc::DopasujPunktyPodzialOptions options;
    options.tolerance = tolerance;
    Value result = dc::dopasuj_punkty_podzial(base, pool, options);
    if (console != nullptr) {
        *console = capture.text();
    }
    return result;
}

Value ev(const std::string& typ, int a, int b = -1) {
    Value e = Value::map({{"typ", typ}});
    if (typ == "new_podzialowy") {
        e.set("idx_now", a);
        return e;
    }
    e.set("idx_baz", a);
    if (b >= 0) {
        e.set("idx_now", b);
    }
    return e;
}

TEST(PointOnSegment, FootBetweenOneAndNinetyNinePercentAndWithinTheTolerance) {
    struct Case {
        double px, py;
        bool on;
        double t;
    };
    // Segment (0,0)-(10,0).
    const std::vector<Case> cases = {
        {5.0, 0.02, true, 0.5},   {5.0, 0.0201, false, 0.5}, {0.1, 0.0, true, 0.01},
        {9.9, 0.0, true, 0.99},   {0.09, 0.0, false, 0.009}, {9.91, 0.0, false, 0.991},
        {-1.0, 0.0, false, -0.1},
    };
    for (const Case& c : cases) {
        const auto [on, t] = dc::punkt_na_odcinku(c.px, c.py, 0, 0, 10, 0);
        EXPECT_EQ(on, c.on) << c.px << "," << c.py;
        EXPECT_NEAR(t, c.t, 1e-12) << c.px;
    }
    EXPECT_EQ(dc::punkt_na_odcinku(1, 1, 3, 3, 3, 3), (std::pair<bool, double>{false, 0.0}));
    // 3e-6 m long is still a segment, 3e-6 / 2 squared below 1e-10 is none.
    EXPECT_TRUE(dc::punkt_na_odcinku(0.000005, 0, 0, 0, 0.00001, 0).first);
    EXPECT_FALSE(dc::punkt_na_odcinku(0.0000025, 0, 0, 0, 0.000005, 0).first);
    // A squared length of exactly 1e-10 (6e-6 by 8e-6) is still a segment.
    const auto [on_shortest, t_shortest] = dc::punkt_na_odcinku(3e-6, 4e-6, 0, 0, 6e-6, 8e-6);
    EXPECT_TRUE(on_shortest);
    EXPECT_NEAR(t_shortest, 0.5, 1e-12);
}

TEST(DivisionMatching, BasePointsTakeTheNearestFreePoolPointAmongNineKeys) {
    std::string console;
    // Nearer wins; 0.013 m is visited but beyond the tolerance; equal
    // distances (exact binary offsets) go to the one met first: x offset,
    // then y offset ascending, so the key 99.99 before 100.01.
    const Value base = Value::list({pt(100.0, 200.0), pt(300.0, 400.0), pt(500.0, 100.0)});
    const Value pool = Value::list({pt(100.008, 200.0), pt(100.004, 200.0), pt(300.012, 400.005),
                                    pt(500.0, 100.0078125), pt(500.0, 99.9921875)});
    EXPECT_EQ(
        kal::json::dumps(events_of(base, pool, &console)),
        kal::json::dumps(Value::list({ev("match", 0, 1), ev("deleted", 1), ev("match", 2, 4)})));
    EXPECT_NE(console.find("  [DELETED] Bazowy 1 nie znaleziony w nowym GML\n"), std::string::npos)
        << console;
    // With a wider tolerance a point 0.03 m off lies outside the nine keys.
    EXPECT_EQ(
        events_of(Value::list({pt(100.0, 200.0)}), Value::list({pt(100.03, 200.0)}), nullptr, 0.05),
        Value::list({ev("deleted", 0)}));
    EXPECT_EQ(events_of(Value::list({pt(100.0, 200.0)}), Value::list({pt(100.014, 200.0)}), nullptr,
                        0.05),
              Value::list({ev("match", 0, 0)}));
    // The exact tolerance is inside.
    EXPECT_EQ(events_of(Value::list({pt(0.0, 0.0)}), Value::list({pt(0.0, 0.01)})),
              Value::list({ev("match", 0, 0)}));
    // Two base points near one pool point: the first takes it.
    EXPECT_EQ(
        events_of(Value::list({pt(10.0, 10.0), pt(10.005, 10.0)}), Value::list({pt(10.003, 10.0)})),
        Value::list({ev("match", 0, 0), ev("deleted", 1)}));
}

Value versioned(double x, double y, const std::string& full_id) {
    Value p = pt(x, y);
    p.set("full_id", full_id);
    return p;
}

TEST(DivisionMatching, ABasePointTakesThePoolPointOfItsIdentifierUnderAnotherVersion) {
    std::string console;
    // Base 0 moved 0.30 m under a new version; base 1 in place; pool 0 a
    // point of another object lying where base 0 was, which base 0 leaves
    // for the segment search.
    const Value base =
        Value::list({versioned(0.0, 0.0, "PL.E_A_2022-04-29T12-51-50"),
                     versioned(10.0, 0.0, "PL.E_B_2022-04-29T12-51-50"), pt(10.0, 10.0)});
    const Value pool =
        Value::list({versioned(0.0, 0.0, "PL.E_C_2024-11-14T11-31-36"),
                     versioned(0.3, 0.3, "PL.E_A_2024-11-14T11-31-36"),
                     versioned(10.0, 0.0, "PL.E_B_2022-04-29T12-51-50"), pt(10.0, 10.0)});
    // The pair is compared as a coordinate match is (by the window, whose
    // attributes agree here), and pool 0 is no division point, lying at a
    // vertex.
    EXPECT_EQ(events_of(base, pool, &console),
              Value::list({ev("match", 0, 1), ev("match", 1, 2), ev("match", 2, 3)}));
    EXPECT_EQ(console.find("[DELETED]"), std::string::npos) << console;
    // Another attribute changed with the version: "modified", as ever.
    Value renumbered = versioned(0.3, 0.3, "PL.E_A_2024-11-14T11-31-36");
    renumbered.set("spd", "2");
    EXPECT_EQ(events_of(Value::list({versioned(0.0, 0.0, "PL.E_A_2022-04-29T12-51-50")}),
                        Value::list({renumbered})),
              Value::list({Value::map({{"typ", "modified"},
                                       {"idx_baz", 0},
                                       {"idx_now", 0},
                                       {"zmienione_atrybuty", Value::list({"spd"})}})}));
    // The identifier pass runs before any coordinate search: base 0 at the
    // place of the pool point whose object base 1 is.
    const Value taken =
        events_of(Value::list({pt(0.0, 0.0), versioned(5.0, 5.0, "B_2020-01-01T00:00:00")}),
                  Value::list({versioned(0.0, 0.0, "B_2021-01-01T00:00:00")}));
    EXPECT_EQ(taken, Value::list({ev("deleted", 0), ev("match", 1, 0)}));
    // A date alone is no version: the points stay apart.
    EXPECT_EQ(events_of(Value::list({versioned(0.0, 0.0, "A_2020-01-31")}),
                        Value::list({versioned(0.3, 0.0, "A_2021-02-01")})),
              Value::list({ev("deleted", 0)}));
}

TEST(DivisionMatching, ChangedAttributesMakeAModifiedEventWithTheWindowsList) {
    std::string console;
    const Value events =
        events_of(Value::list({pt(1.0, 1.0, "1")}),
                  Value::list({Value::map({{"x", "1.0"}, {"y", 1.0}, {"spd", "2"}, {"stb", "1"}})}),
                  &console);
    EXPECT_EQ(events,
              Value::list({Value::map({{"typ", "modified"},
                                       {"idx_baz", 0},
                                       {"idx_now", 0},
                                       {"zmienione_atrybuty", Value::list({"spd", "stb"})}})}));
    EXPECT_NE(console.find("  [MODIFIED] Bazowy 0 -> Nowy 0, zmienione: ['spd', 'stb']\n"),
              std::string::npos);
    // The window is looked up at every call: without it the call fails first.
    auto api = std::make_shared<ppw::Api>();
    api->get_zmienione_atrybuty = nullptr;
    kal::plugin::Registry::instance().provide<ppw::Api>(ppw::MODULE_NAME, api);
    kal::console::ConsoleCapture capture;
    EXPECT_THROW(dc::dopasuj_punkty_podzial(Value::list(), Value::list()), kal::AttributeError);
    EXPECT_EQ(capture.text(), "");
    ppw::register_standin();
}

TEST(DivisionMatching, DivisionPointsFollowTheBasePointTheirSegmentStartsAt) {
    std::string console;
    // A square 0..10; pool: its corners, three points on segment 2
    // ((10,10)->(0,10)) at t 0.7, 0.2, 0.5, one on the closing segment,
    // one 0.015 m off segment 0, one 0.021 m off, one near a vertex.
    const Value base = Value::list({pt(0.0, 0.0), pt(10.0, 0.0), pt(10.0, 10.0), pt(0.0, 10.0)});
    const Value pool = Value::list({pt(0.0, 0.0), pt(10.0, 0.0), pt(10.0, 10.0), pt(0.0, 10.0),
                                    pt(3.0, 10.0), pt(8.0, 10.0), pt(5.0, 10.0), pt(0.0, 4.0),
                                    pt(5.0, 0.015), pt(6.0, 0.021), pt(0.05, 0.05), pt("x", 1.0)});
    EXPECT_EQ(events_of(base, pool, &console),
              Value::list({ev("match", 0, 0), ev("new_podzialowy", 8), ev("match", 1, 1),
                           ev("match", 2, 2), ev("new_podzialowy", 5), ev("new_podzialowy", 6),
                           ev("new_podzialowy", 4), ev("match", 3, 3), ev("new_podzialowy", 7)}));
    EXPECT_NE(console.find("  [PODZIALOWY] Nowy 6 na segmencie 2, t=0.5000\n"), std::string::npos)
        << console;
    EXPECT_TRUE(console.ends_with(
        "[PODZIAL DOPASOWANIE] Wynik: 4 match, 0 modified, 0 deleted, 5 new_podzialowy\n"))
        << console;
    EXPECT_EQ(
        console.rfind(
            "[PODZIAL DOPASOWANIE] Rozpoczynam dopasowanie: 4 bazowych, 12 nowych w puli\n", 0),
        0U);
}

TEST(DivisionMatching, NearerSegmentWinsAndTiesGoToTheLowerNumber) {
    // A thin triangle where a pool point is within 0.02 m of two segments.
    const Value base = Value::list({pt(0.0, 0.0), pt(10.0, 0.0), pt(10.0, 0.03)});
    // Segment 0 runs along y = 0, segment 1 along x = 10; the closing one
    // from (10, 0.03) back to (0, 0).
    const Value pool = Value::list({pt(5.0, 0.012)});
    const Value events = events_of(base, pool);
    // Distances: 0.012 to segment 0, about 0.003 to the closing segment 2.
    EXPECT_EQ(events, Value::list({ev("match", 0, -1).is_none() ? Value() : ev("deleted", 0),
                                   ev("deleted", 1), ev("deleted", 2), ev("new_podzialowy", 0)}));
    // Equal distances: a point midway between two parallel segments of a
    // ring 0.02 m wide goes to the lower segment.
    const Value strip = Value::list({pt(0.0, 0.0), pt(10.0, 0.0), pt(10.0, 0.02), pt(0.0, 0.02)});
    EXPECT_EQ(events_of(strip, Value::list({pt(5.0, 0.01)})),
              Value::list({ev("deleted", 0), ev("new_podzialowy", 0), ev("deleted", 1),
                           ev("deleted", 2), ev("deleted", 3)}));
}

TEST(DivisionMatching, UnreadableAndEmptyInputsAreNoError) {
    std::string console;
    EXPECT_EQ(events_of(Value::list(), Value::list({pt(1.0, 1.0)}), &console), Value::list());
    EXPECT_TRUE(console.ends_with("Wynik: 0 match, 0 modified, 0 deleted, 0 new_podzialowy\n"));
    EXPECT_EQ(events_of(Value::list({pt(1.0, 1.0), pt(2.0, 2.0)}), Value::list(), &console),
              Value::list({ev("deleted", 0), ev("deleted", 1)}));
    EXPECT_NE(console.find("[DELETED] Bazowy 1"), std::string::npos);
    // A base point with a text x: deleted without a line, its two segments skipped.
    const Value base = Value::list({pt(0.0, 0.0), pt("abc", 0.0), pt(10.0, 10.0), pt(0.0, 10.0)});
    const Value pool = Value::list({pt(5.0, 0.0), pt(10.0, 5.0), pt(5.0, 10.0)});
    EXPECT_EQ(events_of(base, pool, &console),
              Value::list({ev("deleted", 0), ev("deleted", 1), ev("deleted", 2),
                           ev("new_podzialowy", 2), ev("deleted", 3)}));
    EXPECT_EQ(console.find("[DELETED] Bazowy 1"), std::string::npos) << console;
}

class PoolOfNewPoints : public ::testing::Test {
protected:
    void SetUp() override { kal::console::ConsoleCapture quiet; }
    static Value project(const Value& parcels) {
        return Value::map({{"gml_stan_nowy_data", kal::json::dumps(parcels)}});
    }
    static Value gml_point(const Value& x, const Value& y, const std::string& id) {
        return Value::map({{"x", x}, {"y", y}, {"id_punktu", id}, {"full_id", "PL." + id}});
    }
};

TEST_F(PoolOfNewPoints, SharedVerticesOnceFromTheFirstParcel) {
    const Value parcels = Value::list(
        {Value::map({{"nr", "12/3"},
                     {"_points", Value::list({gml_point(100.004, 200.001, "a"),
                                              gml_point(100.004, 210.0, "b")})}}),
         Value::map({{"nr", "12/4"},
                     {"_points",
                      Value::list({gml_point(100.001, 199.999, "c"), gml_point(100.006, 210.0, "d"),
                                   gml_point("12.5", 1.0, "e"), gml_point("x", 1.0, "f"),
                                   Value::map({{"x", 7.0}, {"id_punktu", "g"}})})}}),
         Value::map({{"_points", Value::list({gml_point(1.0, 1.0, "h")})}})});
    kal::console::ConsoleCapture console;
    const Value pool = dc::zbierz_punkty_z_nowego_gml(project(parcels));
    std::vector<std::string> ids;
    for (const Value& point : pool.elements()) {
        ids.push_back(point["id_punktu"].as_str());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "d", "e", "h"}));
    EXPECT_EQ(console.text(), "[PODZIAL] Zbieranie punktów z 3 działek stanu nowego GML\n"
                              "[PODZIAL] Zebrano 5 unikalnych punktów (z 8 łącznie)\n");
}

TEST_F(PoolOfNewPoints, OnlyTheGivenParcelNumbers) {
    const Value parcels = Value::list(
        {Value::map({{"nr", "12/3"}, {"_points", Value::list({gml_point(1.0, 1.0, "a")})}}),
         Value::map({{"nr", "12/30"}, {"_points", Value::list({gml_point(2.0, 2.0, "b")})}}),
         Value::map({{"_points", Value::list({gml_point(3.0, 3.0, "c")})}})});
    kal::console::ConsoleCapture console;
    const Value pool =
        dc::zbierz_punkty_z_nowego_gml(project(parcels), Value::list({"12/3", "12/4"}));
    ASSERT_EQ(pool.size(), 1U);
    EXPECT_EQ(pool[0]["id_punktu"], Value("a"));
    EXPECT_EQ(console.text().substr(0, console.text().find('\n')),
              "[PODZIAL] Zbieranie punktów z działek ['12/3', '12/4'] stanu nowego GML");
    EXPECT_EQ(dc::zbierz_punkty_z_nowego_gml(project(parcels), Value::list({""}))[0]["id_punktu"],
              Value("c"));
    EXPECT_EQ(dc::zbierz_punkty_z_nowego_gml(project(parcels), Value::list()).size(), 3U);
}

TEST_F(PoolOfNewPoints, RefusalsWithoutDataOrPoints) {
    const auto error_of = [](const Value& projekt, const Value& numbers) {
        kal::console::ConsoleCapture quiet;
        try {
            dc::zbierz_punkty_z_nowego_gml(projekt, numbers);
        } catch (const kal::ValueError& error) {
            return std::string(error.what());
        }
        return std::string("(none)");
    };
    EXPECT_EQ(error_of(Value::map({{"gml_stan_nowy_data", ""}}), Value()),
              "Brak danych GML stanu nowego w projekcie!");
    const std::string none =
        "Brak punktów w nowym GML! Sprawdź czy plik GML zawiera dane punktów granicznych.";
    const Value parcels = Value::list(
        {Value::map({{"nr", "1"}, {"_points", Value::list({gml_point("x", 1.0, "a")})}})});
    EXPECT_EQ(error_of(project(parcels), Value()), none);
    EXPECT_EQ(error_of(project(parcels), Value::list({"2"})), none);
    EXPECT_EQ(error_of(project(Value::list({Value::map({{"nr", "1"}})})), Value()), none);
}

} // namespace
