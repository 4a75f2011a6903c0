/*
 * Checks how a project's stored contours renew the land-use rows and the area of new-state
 * parcels. For each parcel the recalculation first settles the target area, weighing the register
 * area against the geometric one, the base parcel's border and an optional answer from a callback.
 * It then takes either the rows recorded in the parcel's entry, where they sum to that area, or
 * the contours cut by the outline and fitted to it. Helpers are tested first, the whole
 * recalculation after them, and the old state's rows near the end. Host modules sit in a
 * process-wide registry, so tests that change one put it back.
 */
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "common/value/value.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/landuse/land_use_area_check.hpp"
#include "dossier_core/landuse/landuse.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_areas/landuse_areas.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/teryt/teryt.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace ea = kal::host::ellipsoid_area;
namespace geom = kal::geom;
using kal::Value;

// The four corners run round the rectangle once and the first is not repeated at the end.
// Coordinates are metres, so 100 by 50 is 5000 m2 or 0.5 ha.
Value rect(double x0, double y0, double x1, double y1) {
    return Value::list({Value::map({{"x", x0}, {"y", y0}}), Value::map({{"x", x1}, {"y", y0}}),
                        Value::map({{"x", x1}, {"y", y1}}), Value::map({{"x", x0}, {"y", y1}})});
}

/// The projection correction of these tests leaves the planar area as it is,
/// so that the rectangles' areas stay exact.
void register_identity_correction() {
    auto api = std::make_shared<ea::Api>();
    // The corrected area is read from the "P" entry of the result; the points are ignored here.
    api->oblicz_skorygowana_powierzchnia = [](double planar, const Value&) {
        return Value::map({{"P", planar}});
    };
    kal::plugin::Registry::instance().provide(ea::MODULE_NAME, api);
}

// Registers the host modules the recalculation asks for. Registry and failure switch outlive a
// test, so both ends of the fixture set them to a known state.
class landuse_refresh : public ::testing::Test {
protected:
    void SetUp() override {
        kal::host::landuse_ordering::register_standin();
        kal::host::coordinate_rounding::register_standin();
        kal::host::shape_builders::register_standin();
        kal::host::database::register_standin();
        kal::host::teryt::register_standin();
        kal::host::admin_boundary_checks::register_standin();
        register_identity_correction();
        ea::set_failure_for_tests(ea::Failure::none);
        dc::unload_for_tests();
    }
    // A test may leave a failure switched on or the correction module exchanged. The module is
    // removed as well, since the identity correction would otherwise stay registered for whatever
    // runs next in the process.
    void TearDown() override {
        ea::set_failure_for_tests(ea::Failure::none);
        kal::plugin::Registry::instance().remove(ea::MODULE_NAME);
        dc::unload_for_tests();
    }

    std::optional<geom::Geometry> poly(double x0, double y0, double x1, double y1) {
        return d::polygon_from_points(rect(x0, y0, x1, y1));
    }

    /// A project whose base land-use contours are the given records.
    std::shared_ptr<kal::host::database::Projekt> project(const Value& uzytki,
                                                          const Value& klasy = Value::list()) {
        // The contours are stored as JSON text, the form in which the recalculation reads them
        // from the project. The row is not added to a database here, so it has no base parcels of
        // its own unless a test saves it.
        auto projekt = std::make_shared<kal::host::database::Projekt>();
        projekt->set("gml_kontury_uzytkow_json", Value(kal::json::dumps(uzytki)));
        projekt->set("gml_kontury_klasyfikacyjne_json", Value(kal::json::dumps(klasy)));
        return projekt;
    }
};

// `lokalny_id` tells contours apart; `ofu` is the land-use code that ends up in the rows.
Value use(const char* id, const char* ofu, const Value& points) {
    return Value::map({{"lokalny_id", id}, {"ofu", ofu}, {"geometry", points}});
}

// The polygon gives the planar area, the point list is what the correction works on. Whenever the
// correction cannot be had, the planar area stands and one console line gives the reason.
TEST_F(landuse_refresh, geometric_area_and_its_projection_correction) {
    EXPECT_DOUBLE_EQ(d::corrected_geometric_area_ha(poly(0, 0, 100, 50), rect(0, 0, 100, 50)), 0.5);
    EXPECT_EQ(d::corrected_geometric_area_ha(std::nullopt, rect(0, 0, 100, 50)), 0.0);
    {
        // Two usable points: the planar area, the module is not asked.
        ea::set_failure_for_tests(ea::Failure::other_error);
        // With the module gone, a lookup would print a line. Two points print nothing, which shows
        // that the module is not even looked up; four points do print the line, and still give
        // 0.5.
        kal::plugin::Registry::instance().remove(ea::MODULE_NAME);
        kal::console::ConsoleCapture capture;
        EXPECT_DOUBLE_EQ(
            d::corrected_geometric_area_ha(poly(0, 0, 100, 50),
                                           Value::list({Value::list({0, 0}), Value::list({1, 1})})),
            0.5);
        EXPECT_EQ(capture.text(), "");
        EXPECT_DOUBLE_EQ(d::corrected_geometric_area_ha(poly(0, 0, 100, 50), rect(0, 0, 100, 50)),
                         0.5);
        EXPECT_EQ(
            capture.text(),
            "[WZDE DZIALKI] Poprawka odwzorowawcza nieudana: No module named 'ellipsoid_area'\n");
    }
    {
        // The module's own failure, on points it could correct otherwise.
        ea::register_standin();
        ea::set_failure_for_tests(ea::Failure::value_error);
        const Value pl2000 = rect(5500000, 6500000, 5500100, 6500050);
        kal::console::ConsoleCapture capture;
        EXPECT_DOUBLE_EQ(d::corrected_geometric_area_ha(d::polygon_from_points(pl2000), pl2000),
                         0.5);
        EXPECT_EQ(capture.text(), "[WZDE DZIALKI] Poprawka odwzorowawcza nieudana: Poprawka "
                                  "odwzorowawcza wylaczona (test).\n");
        // A runtime text of the module: a Polish sentence first, the text as its detail.
        ea::set_failure_for_tests(ea::Failure::type_error);
        // A capture of its own, so that only the line of the second failure is compared.
        kal::console::ConsoleCapture runtime_capture;
        EXPECT_DOUBLE_EQ(d::corrected_geometric_area_ha(d::polygon_from_points(pl2000), pl2000),
                         0.5);
        EXPECT_EQ(runtime_capture.text(), "[WZDE DZIALKI] Poprawka odwzorowawcza nieudana: wynik "
                                          "modułu poprawki ma wartość złego "
                                          "rodzaju albo brakuje w nim pozycji (float() argument "
                                          "must be a string or a real number, "
                                          "not 'NoneType')\n");
        ea::set_failure_for_tests(ea::Failure::none);
        // With the failure off the same points give another area. The two results of 0.5 above
        // therefore came from the fallback and not from a correction that changes nothing.
        EXPECT_NE(d::corrected_geometric_area_ha(d::polygon_from_points(pl2000), pl2000), 0.5);
    }
}

TEST_F(landuse_refresh, border_changes_above_five_hundredths_of_a_square_metre) {
    const auto parcel = poly(0, 0, 100, 1);
    // The base parcel has a strip 0.5 m by `height` more at its end.
    const auto with_strip = [this](double height) {
        return d::polygon_from_points(
            Value::list({Value::list({0, 0}), Value::list({100.5, 0}), Value::list({100.5, height}),
                         Value::list({100, height}), Value::list({100, 1}), Value::list({0, 1})}));
    };
    const auto exact = with_strip(0.1);  // 0.05 m2: unchanged
    const auto above = with_strip(0.12); // 0.06 m2
    const auto below = with_strip(0.08); // 0.04 m2
    // Asserted without tolerance: if the floating-point area were a hair off 0.05, the next check
    // would no longer test the bound itself.
    ASSERT_EQ(parcel->sym_difference(*exact).area(), 0.05);
    EXPECT_FALSE(d::parcel_border_changed(parcel, &*exact));
    EXPECT_TRUE(d::parcel_border_changed(parcel, &*above));
    EXPECT_FALSE(d::parcel_border_changed(parcel, &*below));
    EXPECT_FALSE(d::parcel_border_changed(parcel, &*parcel));
    // With either outline missing there is nothing to compare, and the border counts as unchanged.
    EXPECT_FALSE(d::parcel_border_changed(parcel, nullptr));
    EXPECT_FALSE(d::parcel_border_changed(std::nullopt, &*above));
}

/// The sentences of the area warning beside the area taken: the remedy of a
/// changed border kept at the recorded area, and the documents that keep it
/// where the geometry was taken.
const std::string REMEDY = "Powierzchnię z geometrii dla wszystkich dokumentów i eksportu daje "
                           "klucz działki w recalculate_area_egib_parcel_keys pliku --choices "
                           "eksportu.";
// Follows the warning where the geometry was taken. REMEDY follows it where the border changed and
// the register area was kept; an unchanged border with the register area kept gets neither
// sentence.
const std::string KEPT_ELSEWHERE =
    "Plik stanu nowego, wykaz zmian gruntowych i eksport różnicowy zostają przy powierzchni "
    "rejestrowej; dla wszystkich zmienia ją klucz działki w recalculate_area_egib_parcel_keys "
    "pliku --choices eksportu.";

// The register area holds up to and including 1 m2 of difference, which is 0.0001 ha. Beyond that
// the callback decides, and without one the register area still holds, but a warning says so.
// Without a usable register area the geometry is taken, without a geometric area the register.
TEST_F(landuse_refresh, target_area_register_or_geometry) {
    const auto parcel = poly(0, 0, 100, 1);
    const auto changed = poly(0, 0, 100, 2);
    std::vector<std::string> asked;
    // Notes whom it was asked about, so the end of the test can tell which cases led to a
    // question. The padded, capitalised answer has to be understood too.
    const dc::OnAreaConflict answer = [&asked](const std::string& nr, double, double) {
        asked.push_back(nr);
        return Value(" Geometryczna ");
    };
    // A null `base` stands for a parcel without a base polygon. Without `with_callback` an empty
    // function is passed, which means that nobody can be asked.
    struct Case {
        Value pow;
        double geom_ha;
        const geom::Geometry* base;
        bool with_callback;
        double target;
        const char* source;
        const char* note;
        // The warning naming the choice, empty where nothing was chosen.
        std::string warning;
    };
    // The register area may be a text with a decimal comma or a number. 0.1502 against 0.15 ha is
    // 0.0002 ha, so 2 m2. The cases a hair over the bound still print +1.0 m², because the warning
    // shows one decimal; only the choice tells them from the cases at the bound.
    const std::vector<Case> cases = {
        {Value("0,1500"), 0.15004, nullptr, true, 0.15, "rejestr", "0.4 m2 apart", ""},
        {Value(0.15), 0.15008, nullptr, true, 0.15, "rejestr", "0.8 m2 apart", ""},
        // 1 m2 against 2 m2: exactly 1.0 m2 apart, the register area holds
        // though the border changed, and nobody is asked; a hair more and the
        // recorded area still holds without an answer, the border's change
        // and the export's remedy named.
        {Value("0.0001"), 0.0002, &*changed, true, 0.0001, "rejestr", "1.0 m2 apart", ""},
        {Value("0.0001"), 0.00020000000001, &*changed, false, 0.0001, "rejestr",
         "over 1 m2, border moved, nobody to ask",
         "Działka 7/2: granica zmieniona względem działki bazowej, a powierzchnia rejestrowa "
         "0.0001 ha różni się od powierzchni z geometrii 0.0002 ha (+1.0 m²); przyjęto "
         "powierzchnię rejestrową. " +
             REMEDY + "\n"},
        {Value("0.15"), 0.1502, &*changed, true, 0.1502, "geometria",
         "border moved, the answer takes the geometry",
         "Działka 7/2: granica zmieniona względem działki bazowej, a powierzchnia rejestrowa "
         "0.1500 ha różni się od powierzchni z geometrii 0.1502 ha (+2.0 m²); przyjęto "
         "powierzchnię z geometrii. " +
             KEPT_ELSEWHERE + "\n"},
        // The same pair with the border kept: at the bound nothing is
        // chosen, a hair over it the register area is taken and said.
        {Value("0.0001"), 0.0002, &*parcel, false, 0.0001, "rejestr",
         "1.0 m2 apart, border unchanged", ""},
        {Value("0.0001"), 0.00020000000001, &*parcel, false, 0.0001, "rejestr",
         "over 1 m2, border unchanged",
         "Działka 7/2: granica bez zmian, a powierzchnia rejestrowa 0.0001 ha różni się od "
         "powierzchni z geometrii 0.0002 ha (+1.0 m²); przyjęto powierzchnię rejestrową.\n"},
        {Value(), 0.3, nullptr, true, 0.3, "geometria", "no register area", ""},
        {Value("0"), 0.0, nullptr, true, 0.0, "geometria", "both zero", ""},
        {Value("0.5"), 0.0, nullptr, true, 0.5, "rejestr", "no geometric area", ""},
        {Value("0.15"), 0.1502, &*parcel, false, 0.15, "rejestr", "border unchanged, nobody to ask",
         "Działka 7/2: granica bez zmian, a powierzchnia rejestrowa 0.1500 ha różni się od "
         "powierzchni z geometrii 0.1502 ha (+2.0 m²); przyjęto powierzchnię rejestrową.\n"},
        {Value("0.15"), 0.1502, &*parcel, true, 0.1502, "geometria",
         "border unchanged, the answer decides",
         "Działka 7/2: granica bez zmian, a powierzchnia rejestrowa 0.1500 ha różni się od "
         "powierzchni z geometrii 0.1502 ha (+2.0 m²); przyjęto powierzchnię z geometrii. " +
             KEPT_ELSEWHERE + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        Value record = Value::map({{"nr", "7/2"}});
        // A parcel without a register area has no `pow` key at all, rather than a null one.
        if (!c.pow.is_none()) {
            record.set("pow", c.pow);
        }
        kal::console::ConsoleCapture capture;
        const auto [target, source] = d::resolve_state_new_target_area(
            record, parcel, c.geom_ha, c.base, c.with_callback ? answer : dc::OnAreaConflict());
        // Compared exactly: the area comes back as it was given, not rounded to the four decimals
        // of the warning.
        EXPECT_EQ(target, c.target);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(capture.text(), c.warning);
    }
    // Asked wherever the areas differ by more than 1 m2, whatever the border.
    EXPECT_EQ(asked, (std::vector<std::string>{"7/2", "7/2"}));
}

// The answer is trimmed and read without regard to case, then compared whole: "geometr" is not a
// short form of "geometria". Whatever is not recognised, an empty or null answer included, keeps
// the register area.
TEST_F(landuse_refresh, answers_of_the_question_callback) {
    const auto parcel = poly(0, 0, 100, 1);
    struct Case {
        Value answer;
        const char* source;
    };
    for (const auto& c : std::vector<Case>{{Value(" Geometryczna "), "geometria"},
                                           {Value("GEOM"), "geometria"},
                                           {Value("geometria"), "geometria"},
                                           {Value("rejestr"), "rejestr"},
                                           {Value("geometr"), "rejestr"},
                                           {Value(""), "rejestr"},
                                           {Value(), "rejestr"}}) {
        // 0.15 against 0.2 ha is 500 m2 apart, so the question is bound to come. The record has no
        // `nr`; its number is taken from `numer_dzialki` and reaches the callback as text.
        const auto [target, source] = d::resolve_state_new_target_area(
            Value::map({{"numer_dzialki", 12}, {"pow", 0.15}}), parcel, 0.2, nullptr,
            [&c](const std::string& nr, double reg, double geo) {
                EXPECT_EQ(nr, "12");
                EXPECT_EQ(reg, 0.15);
                EXPECT_EQ(geo, 0.2);
                return c.answer;
            });
        EXPECT_STREQ(source.c_str(), c.source) << kal::json::dumps(c.answer);
    }
    kal::console::ConsoleCapture capture;
    // An exception in the callback does not stop the recalculation: it is reported, the register
    // area is kept, and the usual warning follows. A record without any number is called "?".
    const auto [target, source] =
        d::resolve_state_new_target_area(Value::map({{"pow", 0.15}}), parcel, 0.2, nullptr,
                                         [](const std::string&, double, double) -> Value {
                                             throw kal::RuntimeError("okno zamkniete");
                                         });
    EXPECT_EQ(source, "rejestr");
    EXPECT_EQ(target, 0.15);
    EXPECT_EQ(capture.text(),
              "[WZDE DZIALKI] Blad pytania o powierzchnie dzialki ?: okno zamkniete\n"
              "Działka ?: granica bez zmian, a powierzchnia rejestrowa 0.1500 ha różni się od "
              "powierzchni z geometrii 0.2000 ha (+500.0 m²); przyjęto powierzchnię "
              "rejestrową.\n");
}

// The raw areas are added up and divided by the target: 0.049 + 0.051 = 0.1 against 0.1 gives 1.0.
// A decimal comma is understood and a row without an area adds nothing. A target of zero or one
// that is not a number gives 0, so there is no division by zero.
TEST(landuse_coverage, share_of_the_target_area) {
    const Value rows =
        Value::list({Value::map({{"_area_ha", 0.049}}), Value::map({{"_area_ha", "0,051"}}),
                     Value::map({{"ofu", "R"}})});
    EXPECT_DOUBLE_EQ(d::spatial_klasouzytki_coverage(rows, Value(0.1)), 1.0);
    EXPECT_EQ(d::spatial_klasouzytki_coverage(rows, Value(0.0)), 0.0);
    EXPECT_EQ(d::spatial_klasouzytki_coverage(rows, Value("abc")), 0.0);
    EXPECT_EQ(d::spatial_klasouzytki_coverage(Value(), Value(0.1)), 0.0);
}

// The map is keyed by the trimmed parcel number, and the first row that yields a polygon wins.
// Rows without geometry are passed over, so a later row of the same number can still supply it.
TEST_F(landuse_refresh, base_polygons_first_usable_row_per_trimmed_number) {
    kal::host::database::create_project_database(::testing::TempDir() +
                                                 "landuse_refresh_base.sqlite");
    // Points the database module at the new file. It has to come before the module is fetched
    // below, whose engine the sessions use.
    kal::host::database::register_standin(::testing::TempDir() + "landuse_refresh_base.sqlite");
    auto api = kal::plugin::Registry::instance().find<kal::host::database::Api>(
        kal::host::database::MODULE_NAME);
    ASSERT_TRUE(api);
    std::shared_ptr<kal::host::database::Projekt> projekt;
    {
        kal::host::database::DbSession session(api->engine);
        projekt = std::make_shared<kal::host::database::Projekt>();
        session.add(projekt);
        // The flush gives the project its id, which the parcel rows added next refer to.
        session.flush();
        const auto add = [&](const char* nr, const char* geometria) {
            auto row = std::make_shared<kal::host::database::Dzialka>();
            row->set("projekt_id", Value(*projekt->id()));
            row->set("numer_dzialki", Value(nr));
            if (geometria != nullptr) {
                row->set("geometria_json", Value(geometria));
            }
            session.add(row);
        };
        // " 12/3 " and "12/3" are one key. The first row's 2 by 2 square gives 4 m2, and the 25 m2
        // of the second are not used.
        add(" 12/3 ", "[[0, 0], [2, 0], [2, 2], [0, 2]]");
        add("12/3", "[[0, 0], [5, 0], [5, 5], [0, 5]]");
        // The first "7" has no geometry, so the triangle of the second is taken: 3 by 1 halved,
        // 1.5 m2. The row with an empty number gets no entry.
        add("7", nullptr);
        add("7", "[[0, 0], [3, 0], [3, 1]]");
        add("", "[[0, 0], [3, 0], [3, 1]]");
        session.commit();
    }
    const dc::BasePolygons polygons = d::base_parcel_polygons(*projekt);
    ASSERT_EQ(polygons.size(), 2u);
    EXPECT_DOUBLE_EQ(polygons.at("12/3").area(), 4.0);
    EXPECT_DOUBLE_EQ(polygons.at("7").area(), 1.5);
    // A project that was never saved has no parcel rows, and the map is empty.
    EXPECT_TRUE(d::base_parcel_polygons(kal::host::database::Projekt()).empty());
    {
        // Only the keys asked, the same polygons under them: the first row of
        // a key that gives one, a padded number keyed trimmed.
        kal::host::database::DbSession session(api->engine);
        const auto attached = session.get<kal::host::database::Projekt>(*projekt->id());
        ASSERT_TRUE(attached);
        // A key that matches no row is simply absent from the result.
        const dc::BasePolygons seven = d::base_parcel_polygons(*attached, {"7", "8"});
        ASSERT_EQ(seven.size(), 1u);
        EXPECT_DOUBLE_EQ(seven.at("7").area(), 1.5);
        const dc::BasePolygons padded = d::base_parcel_polygons(*attached, {"12/3"});
        ASSERT_EQ(padded.size(), 1u);
        EXPECT_DOUBLE_EQ(padded.at("12/3").area(), 4.0);
        EXPECT_TRUE(d::base_parcel_polygons(*attached, {"9"}).empty());
    }
    // A row outside a session reads its rows as the whole map does.
    EXPECT_DOUBLE_EQ(d::base_parcel_polygons(*projekt, {"12/3"}).at("12/3").area(), 4.0);
    // Registers the module without a path again, so that later tests do not read this test's file.
    kal::host::database::register_standin();
}

// Where nothing is to be recalculated the given list itself comes back, not an equal copy.
// Comparing payload addresses shows the difference, which an ordinary comparison would hide.
TEST_F(landuse_refresh, nothing_to_do_returns_the_very_list_given) {
    const Value parcels = Value::list(
        {Value::map({{"nr", "1"}, {"pow", "0.0100"}, {"_points", rect(0, 0, 10, 10)}})});
    EXPECT_EQ(
        dc::refresh_state_new_klasouzytki_from_project_contours(nullptr, parcels).payload_address(),
        parcels.payload_address());
    const Value empty = Value::list();
    auto with_contours = project(Value::list({use("A", "R", rect(0, 0, 10, 10))}));
    EXPECT_EQ(dc::refresh_state_new_klasouzytki_from_project_contours(with_contours, empty)
                  .payload_address(),
              empty.payload_address());
    // Soil-class contours alone do not start the recalculation.
    auto classes_only = project(
        Value::list(),
        Value::list({Value::map(
            {{"lokalny_id", "K"}, {"ozu", "R"}, {"ozk", "I"}, {"geometry", rect(0, 0, 10, 10)}})}));
    // Turning back early is silent: not even a skip line is printed.
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(dc::refresh_state_new_klasouzytki_from_project_contours(classes_only, parcels)
                  .payload_address(),
              parcels.payload_address());
    EXPECT_EQ(capture.text(), "");
}

// A parcel of 100 m by 50 m (0.5 ha); the contour `A` covers `covered` of its
// width and does not reach beyond it.
TEST_F(landuse_refresh, coverage_bounds_are_kept_and_lines_name_the_stored_number) {
    // Coverage is the contours' area inside the parcel divided by the target area, here the
    // register's. Recalculation needs from 50% to 110%, both bounds included; outside them the
    // record stays as it was and a line says why.
    struct Case {
        double parcel_width;
        double covered_width;
        bool recalculated;
        const char* line;
        bool twice = false;
        const char* pow = "0.5000";
        // The warning of the register area kept against the geometry.
        std::string warned;
    };
    const auto kept = [](const char* areas) {
        return std::string("Działka 7/2: granica bez zmian, a powierzchnia rejestrowa ") + areas +
               "; przyjęto powierzchnię rejestrową.\n";
    };
    // 50 by 50 m is 0.25 of 0.5 ha, just 50%. A parcel 110 m wide gives 0.55 ha against 0.5, just
    // 110%, and 110.1 m is over. In the last case the shared ground counts once: 0.5 against 0.4
    // ha is 125%, where counting it twice would give 250%.
    const std::vector<Case> cases = {
        {100, 50, true, "", false, "0.5000", ""},
        {100, 49.9, false, ": kontury pokrywaja tylko 49.9% powierzchni dzialki.", false, "0.5000",
         ""},
        {110, 110, true, "", false, "0.5000",
         kept("0.5000 ha różni się od powierzchni z geometrii 0.5500 ha (+500.0 m²)")},
        // Contours that fill the outline exactly, over a register area smaller
        // than the geometry: the register is named, not the contours.
        {110.1, 110.1, false,
         ": kontury pokrywaja 110.1% powierzchni dzialki (0.5000 ha w ewidencji, 0.5505 ha z "
         "geometrii: "
         "powierzchnia ewidencyjna rozni sie od geometrii dzialki).",
         false, "0.5000",
         kept("0.5000 ha różni się od powierzchni z geometrii 0.5505 ha (+505.0 m²)")},
        // Two contours of different uses over the same ground count once:
        // the register area of 0.4 ha is what the contours exceed.
        {100, 100, false,
         ": kontury pokrywaja 125.0% powierzchni dzialki (0.4000 ha w ewidencji, 0.5000 ha z "
         "geometrii: "
         "powierzchnia ewidencyjna rozni sie od geometrii dzialki).",
         true, "0.4000",
         kept("0.4000 ha różni się od powierzchni z geometrii 0.5000 ha (+1000.0 m²)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.covered_width);
        Value contours = Value::list({use("A", "B", rect(0, 0, c.covered_width, 50))});
        if (c.twice) {
            contours.push_back(use("A2", "R", rect(0, 0, c.covered_width, 50)));
        }
        auto projekt = project(contours);
        // The number is stored with blanks round it: the skip line prints it as stored, the area
        // warning trimmed. The old `klasouzytki` entry is a marker that shows whether the rows
        // were replaced.
        const Value record = Value::map({{"nr", " 7/2 "},
                                         {"pow", c.pow},
                                         {"_points", rect(0, 0, c.parcel_width, 50)},
                                         {"klasouzytki", Value::list({"stare"})}});
        const Value parcels = Value::list({record});
        kal::console::ConsoleCapture capture;
        // The base map is given but empty, so every border counts as unchanged; with no callback
        // and an empty question list the register area holds throughout.
        const Value result = dc::refresh_state_new_klasouzytki_from_project_contours(
            projekt, parcels, dc::BasePolygons(), {}, dc::AskAreaForNumbers());
        ASSERT_EQ(result.size(), 1u);
        // The caller's list must not change; new rows go into a copy of the record.
        EXPECT_EQ(parcels.at(0), record);
        if (c.recalculated) {
            // The rows are fitted to the register area whatever the coverage: 0.25 ha of contour
            // as well as 0.55 ha become 0.5000.
            EXPECT_EQ(kal::json::dumps(result.at(0)["klasouzytki"]),
                      R"([{"ofu": "B", "area": "0.5000", "powierzchnia": "0.5000"}])");
            EXPECT_EQ(result.at(0)["_klasouzytki_z_przeciecia"], Value(true));
            EXPECT_EQ(result.at(0)["pow"], Value("0.5000"));
            // The mark is set just where the area came from the geometry, so it must be missing
            // when the register area was kept.
            EXPECT_FALSE(result.at(0).contains("_pow_z_geometrii"));
            EXPECT_EQ(capture.text(),
                      c.warned +
                          "[WZDE DZIALKI] Przeliczono klasouzytki z konturow dla 1 dzialek.\n");
        } else {
            EXPECT_EQ(result.at(0), record);
            EXPECT_EQ(capture.text(),
                      c.warned + "[WZDE DZIALKI] Pomijam przeliczenie klasouzytkow dla  7/2 " +
                          c.line + "\n");
        }
    }
}

TEST_F(landuse_refresh, geometric_targets_records_without_points_and_other_entries) {
    // Contour B reaches beyond the parcel and is cut at its edge: 40 by 50 m gives 0.2 ha of B
    // beside 60 by 50 m, 0.3 ha, of R. Contour C touches none of the parcels.
    auto projekt =
        project(Value::list({use("A", "R", rect(0, 0, 60, 50)), use("B", "B", rect(60, 0, 200, 50)),
                             use("C", "N", rect(500, 500, 600, 600))}));
    const Value parcels = Value::list({
        Value::map({{"nr", " 7/2 "}, {"_points", rect(0, 0, 100, 50)}}),  // no pow: geometry
        Value("not a record"), Value::map({{"nr", "8"}, {"pow", "0.3"}}), // no points
        Value::map({{"nr", "9"},
                    {"pow", "0.0007"},
                    {"_points", rect(300, 0, 301, 7)}}), // no contour over it
    });
    kal::console::ConsoleCapture capture;
    const Value result = dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels);
    ASSERT_EQ(result.size(), 4u);
    // The whole record is compared as text, which also fixes where the new keys go: after the
    // existing ones, with the area written to four decimals.
    EXPECT_EQ(
        kal::json::dumps(result.at(0)),
        R"({"nr": " 7/2 ", "_points": )" + kal::json::dumps(rect(0, 0, 100, 50)) +
            R"(, "klasouzytki": [{"ofu": "B", "area": "0.2000", "powierzchnia": "0.2000"}, )"
            R"({"ofu": "R", "area": "0.3000", "powierzchnia": "0.3000"}], "_klasouzytki_z_przeciecia": true, )"
            R"("pow": "0.5000", "_pow_z_geometrii": true})");
    // An entry that is not a record is passed through as the same value, keeping its place in the
    // list. The record without points and the one no contour reaches come back unchanged and
    // without a console line.
    EXPECT_EQ(result.at(1).payload_address(), parcels.at(1).payload_address());
    EXPECT_EQ(result.at(2), parcels.at(2));
    EXPECT_EQ(result.at(3), parcels.at(3));
    EXPECT_FALSE(parcels.at(0).contains("klasouzytki"));
    EXPECT_EQ(capture.text(),
              "[WZDE DZIALKI] Dzialka 7/2: powierzchnia stanu nowego z geometrii = 0.5000 ha.\n"
              "[WZDE DZIALKI] Przeliczono klasouzytki z konturow dla 1 dzialek.\n"
              "[WZDE DZIALKI] Powierzchnie z geometrii przyjeto dla 1 dzialek.\n");
}

TEST_F(landuse_refresh, only_the_listed_parcels_are_asked) {
    // One contour lies over both parcels, and each gets its own cut of it.
    auto projekt = project(Value::list({use("A", "B", rect(0, 0, 200, 50))}));
    // Register 0.49 ha against 0.5 ha of geometry, no base polygon: a question.
    const Value parcels = Value::list(
        {Value::map({{"nr", "1"}, {"pow", "0.49"}, {"_points", rect(0, 0, 100, 50)}}),
         Value::map({{"nr", "2"}, {"pow", "0.49"}, {"_points", rect(100, 0, 200, 50)}})});
    // The callback would take the geometry every time, so a parcel that keeps 0.49 was not asked
    // about.
    std::vector<std::string> asked;
    const dc::OnAreaConflict geometry = [&asked](const std::string& nr, double, double) {
        asked.push_back(nr);
        return Value("geom");
    };
    kal::console::ConsoleMute mute;
    // An empty question list is not the same as none: it names no parcel, so the callback is never
    // used. The recorded `pow` also keeps its spelling, "0.49", while the rows are written to four
    // decimals.
    const Value none = dc::refresh_state_new_klasouzytki_from_project_contours(
        projekt, parcels, dc::BasePolygons(), geometry, dc::AskAreaForNumbers());
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(none.at(0)["pow"], Value("0.49"));
    EXPECT_EQ(none.at(0)["klasouzytki"].at(0)["area"], Value("0.4900"));
    // Only parcel 2 is named. Parcel 1 has the same difference of 100 m2 but keeps its register
    // area without a question.
    const Value second = dc::refresh_state_new_klasouzytki_from_project_contours(
        projekt, parcels, dc::BasePolygons(), geometry, dc::AskAreaForNumbers{"2"});
    EXPECT_EQ(asked, (std::vector<std::string>{"2"}));
    EXPECT_EQ(second.at(0)["pow"], Value("0.49"));
    EXPECT_EQ(second.at(1)["pow"], Value("0.5000"));
}

// Parcel 7 in two precincts, each copy unchanged in the new state: 0.49 ha in
// the register against 0.5 ha of geometry.  Each is compared with its own
// base parcel, so neither border counts as changed and the register area
// stands; the question goes to the parcels the filter names.
TEST_F(landuse_refresh, one_number_in_two_precincts_is_compared_with_its_own_base_parcel) {
    const std::string database = ::testing::TempDir() + "landuse_refresh_precincts.sqlite";
    // The file lies in the temporary directory and may be left over from an earlier run. SQLite's
    // two side files go with it, since an old log beside a new database could be read as belonging
    // to it.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        std::remove((database + suffix).c_str());
    }
    kal::host::database::create_project_database(database);
    kal::host::database::register_standin(database);
    auto api = kal::plugin::Registry::instance().find<kal::host::database::Api>(
        kal::host::database::MODULE_NAME);
    ASSERT_TRUE(api);
    // The contours are set before the row is saved, so that the saved project already carries
    // them. Each precinct's parcel has its own contour.
    std::shared_ptr<kal::host::database::Projekt> projekt = project(
        Value::list({use("A", "B", rect(0, 0, 100, 50)), use("B", "R", rect(1000, 0, 1100, 50))}));
    {
        kal::host::database::DbSession session(api->engine);
        session.add(projekt);
        session.flush();
        // `full` is a Value and not a text, so that a row without a full identifier can be added
        // with null.
        const auto add = [&](const char* nr, const Value& full, const char* geometria) {
            auto row = std::make_shared<kal::host::database::Dzialka>();
            row->set("projekt_id", Value(*projekt->id()));
            row->set("numer_dzialki", Value(nr));
            row->set("identyfikator_pelny", full);
            row->set("geometria_json", Value(geometria));
            session.add(row);
        };
        add("7", Value("P.0001.7"), "[[0, 0], [100, 0], [100, 50], [0, 50]]");
        add("7", Value(" P.0002.7 "), "[[1000, 0], [1100, 0], [1100, 50], [1000, 50]]");
        add("9", Value(), "[[0, 0], [1, 0], [1, 1]]");
        session.commit();
    }
    // Rows with a full identifier are keyed by it, trimmed; the one without is keyed by its
    // number. The two parcels 7 therefore do not overwrite each other, and three entries remain.
    const dc::BasePolygons polygons = d::base_parcel_polygons(*projekt);
    ASSERT_EQ(polygons.size(), 3u);
    // The x coordinate shows which outline is under the key: 1000 is the second precinct's.
    EXPECT_DOUBLE_EQ(polygons.at("P.0002.7").bounds().minx, 1000.0);
    EXPECT_TRUE(polygons.count("9") > 0);
    {
        // A row with a full identifier is found by it alone, padded or not.
        kal::host::database::DbSession session(api->engine);
        const auto attached = session.get<kal::host::database::Projekt>(*projekt->id());
        ASSERT_TRUE(attached);
        // The number "7" is asked for too but adds nothing, because both rows of that number have
        // full identifiers. A caller that wants such a parcel has to ask by identifier.
        const dc::BasePolygons by_id = d::base_parcel_polygons(*attached, {"P.0002.7", "7"});
        ASSERT_EQ(by_id.size(), 1u);
        EXPECT_DOUBLE_EQ(by_id.at("P.0002.7").bounds().minx, 1000.0);
    }

    // Both copies differ from their 0.5 ha of geometry by 100 m2, far beyond the 1 m2 that passes
    // without a word, so the border comparison matters for each.
    const Value parcels = Value::list({
        Value::map({{"nr", "7"},
                    {"id_full", "P.0001.7"},
                    {"pow", "0.49"},
                    {"_points", rect(0, 0, 100, 50)}}),
        Value::map({{"nr", "7"},
                    {"id_full", "P.0002.7"},
                    {"pow", "0.49"},
                    {"_points", rect(1000, 0, 1100, 50)}}),
    });
    kal::console::ConsoleMute mute;
    // No base map is given, so the base parcels are read from the project's own rows.
    const Value built = dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels);
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(built.at(i)["pow"], Value("0.49"));
        EXPECT_FALSE(built.at(i).contains("_pow_z_geometrii"));
        EXPECT_EQ(built.at(i)["klasouzytki"].at(0)["area"], Value("0.4900"));
    }

    // A map passed in is read in either form: by full identifier or by number
    // (here the first precinct's polygon, which only the first copy matches).
    // The border's change is told, the recorded area kept all the same.
    std::optional<dc::BasePolygons> by_number(std::in_place);
    by_number->emplace("7", std::move(*poly(0, 0, 100, 50)));
    std::string told;
    {
        kal::console::ConsoleCapture capture;
        const Value from_numbers =
            dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels, by_number);
        EXPECT_EQ(from_numbers.at(0)["pow"], Value("0.49"));
        EXPECT_EQ(from_numbers.at(1)["pow"], Value("0.49"));
        told = capture.text();
    }
    // The warnings name the parcel by number alone and are told apart only by the wording on the
    // border. Their order follows the list of parcels.
    const std::size_t unchanged = told.find("Działka 7: granica bez zmian,");
    const std::size_t changed = told.find("Działka 7: granica zmieniona względem działki bazowej,");
    EXPECT_NE(unchanged, std::string::npos) << told;
    EXPECT_NE(changed, std::string::npos) << told;
    EXPECT_LT(unchanged, changed) << told;

    // The question filter names a parcel by full identifier or by number.
    std::vector<Value> asked;
    const dc::OnAreaConflict geometry = [&asked](const std::string&, double, double) {
        asked.push_back(Value(true));
        return Value("geometria");
    };
    // The full identifier picks out one copy: one question, and just the second parcel takes the
    // geometry's 0.5000 ha.
    const Value second = dc::refresh_state_new_klasouzytki_from_project_contours(
        projekt, parcels, std::nullopt, geometry, dc::AskAreaForNumbers{"P.0002.7"});
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(second.at(0)["pow"], Value("0.49"));
    EXPECT_EQ(second.at(1)["pow"], Value("0.5000"));
    // Emptied so that the next count covers the second call alone.
    asked.clear();
    // The bare number fits both copies, and each gets its own question.
    dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels, std::nullopt,
                                                            geometry, dc::AskAreaForNumbers{"7"});
    EXPECT_EQ(asked.size(), 2u);
    kal::host::database::register_standin();
}

} // namespace

namespace {

// The class group is set only together with a class. The area stands under `area` alone, without
// `powierzchnia`, so rows taken over unchanged can be told from rows the overlay made. The console
// writes such a row as "R-RVI", or just "B" without a class.
Value row(const char* ofu, const char* ozk, const char* area) {
    return Value::map(
        {{"ofu", ofu}, {"ozu", ozk[0] != '\0' ? "R" : ""}, {"ozk", ozk}, {"area", area}});
}

/// The land-use module of the host, for the sum rule the recorded rows are taken by.
class recorded_rows : public landuse_refresh {
protected:
    // The base fixture comes first and the land-use module is added on top of it.
    void SetUp() override {
        landuse_refresh::SetUp();
        kal::host::landuse_areas::register_standin();
    }
    // The base fixture does not remove this module, so it is removed here, before the rest is
    // taken down.
    void TearDown() override {
        kal::plugin::Registry::instance().remove(kal::host::landuse_areas::MODULE_NAME);
        landuse_refresh::TearDown();
    }
};

} // namespace

// A parcel of 100 m by 50 m (0.5000 ha, accuracy code 1: a step of 0.0001 ha)
// in one contour B: the overlay gives B 0.5000.  The rows its entry records
// are taken where they sum to the area within half a step, and the overlay's
// difference from them beyond half a step is a warning naming the parcel.
TEST_F(recorded_rows, taken_where_they_sum_to_the_area_else_the_overlay) {
    // With a single contour over the whole parcel the overlay is the same in all cases; only the
    // recorded rows vary.
    auto projekt = project(Value::list({use("A", "B", rect(0, 0, 100, 50))}));
    struct Case {
        const char* what;
        Value recorded;
        bool taken;
        bool warned;
        const char* line;
    };
    // Half a step is 0.00005 ha. 0.49995 is just that much short of 0.5 and is taken, though the
    // line shows it rounded as 0,5000; 0.49994 is 0.00006 short and is refused. The surveyor's
    // rows add up, 0.4515 + 0.0485 = 0.5, and are taken although the overlay knows no R there,
    // which is why that case alone is warned about.
    const std::vector<Case> cases = {
        {"the overlay's own rows", Value::list({row("B", "", "0.5000")}), true, false,
         ": klasoużytki stanu nowego z opisu działki w GML (B 0,5000 ha)."},
        {"half a step short of the area: taken, half a step off the overlay",
         Value::list({row("B", "", "0.49995")}), true, false,
         ": klasoużytki stanu nowego z opisu działki w GML (B 0,5000 ha)."},
        {"the surveyor's rows, another land use than the overlay's",
         Value::list({row("R", "VI", "0.4515"), row("B", "VI", "0.0485")}), true, true,
         ": klasoużytki stanu nowego z opisu działki w GML (R-RVI 0,4515 ha, B-RVI 0,0485 ha)."},
        {"beyond half a step short of the area: the overlay",
         Value::list({row("B", "", "0.49994")}), false, false,
         ": klasoużytki stanu nowego z nałożenia konturów (B 0,5000 ha; klasoużytki opisu "
         "działki w GML: B 0,4999 ha, nie sumują się do powierzchni 0,5000 ha)."},
        {"stale rows of the register: the overlay", Value::list({row("R", "VI", "1")}), false,
         false,
         ": klasoużytki stanu nowego z nałożenia konturów (B 0,5000 ha; klasoużytki opisu "
         "działki w GML: R-RVI 1,0000 ha, nie sumują się do powierzchni 0,5000 ha)."},
        {"none recorded: the overlay", Value::list(), false, false,
         ": klasoużytki stanu nowego z nałożenia konturów (opis działki w GML nie podaje "
         "klasoużytków)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `klasouzytki_z_opisu` holds the rows recorded in the entry, `klasouzytki` the ones in
        // use, which the recalculation fills. Keeping them apart lets the recorded rows be judged
        // without losing the current ones.
        const Value parcels = Value::list({Value::map({{"nr", "7"},
                                                       {"pow", "0.5000"},
                                                       {"dokladnosc_reprezentacji_pola", "1"},
                                                       {"_points", rect(0, 0, 100, 50)},
                                                       {"klasouzytki", Value::list()},
                                                       {"klasouzytki_z_opisu", c.recorded}})});
        kal::console::ConsoleCapture capture;
        const Value result = dc::refresh_state_new_klasouzytki_from_project_contours(
            projekt, parcels, dc::BasePolygons(), {}, dc::AskAreaForNumbers());
        const Value& got = result.at(0);
        if (c.taken) {
            // Recorded rows are taken as written, neither rounded nor fitted to the area, and
            // without the mark that says rows come from the overlay.
            EXPECT_EQ(got["klasouzytki"], c.recorded);
            EXPECT_FALSE(got.contains("_klasouzytki_z_przeciecia"));
        } else {
            EXPECT_EQ(kal::json::dumps(got["klasouzytki"]),
                      R"([{"ofu": "B", "area": "0.5000", "powierzchnia": "0.5000"}])");
        }
        const std::string text = capture.text();
        EXPECT_NE(text.find(std::string("[WZDE DZIALKI] Działka 7") + c.line + "\n"),
                  std::string::npos)
            << text;
        // The text is that of the surveyor's case, the one case expected to print it; it names
        // both sets of rows and the one taken.
        const std::string warning =
            "[WZDE DZIALKI] UWAGA: działka 7 - klasoużytki opisu działki w GML stanu nowego (R-RVI "
            "0,4515 ha, B-RVI 0,0485 ha) różnią się od nałożenia konturów (B 0,5000 ha); przyjęto "
            "klasoużytki opisu działki.\n";
        EXPECT_EQ(text.find(warning) != std::string::npos, c.warned) << text;
    }
}

// The recorded rows against the overlay: a land use off by half a step is
// no disagreement, one beyond it is.
TEST_F(recorded_rows, disagreement_with_the_overlay_beyond_half_a_step) {
    // Each list below still sums to 0.5 ha, so a check of the total would find nothing: the land
    // uses have to be compared one by one. With code 1, 0.00005 ha off is accepted and 0.00006 is
    // not.
    const Value overlay = Value::list({row("B", "", "0.2000"), row("R", "VI", "0.3000")});
    EXPECT_FALSE(d::klasouzytki_rozne_ponad_krok(
        Value::list({row("B", "", "0.20005"), row("R", "VI", "0.29995")}), overlay, Value("0.5000"),
        Value("1")));
    EXPECT_TRUE(d::klasouzytki_rozne_ponad_krok(
        Value::list({row("B", "", "0.20006"), row("R", "VI", "0.29994")}), overlay, Value("0.5000"),
        Value("1")));
    // A land use the overlay lacks counts against 0 ha.
    EXPECT_TRUE(d::klasouzytki_rozne_ponad_krok(
        Value::list({row("B", "", "0.2000"), row("R", "VI", "0.2999"), row("N", "", "0.0001")}),
        overlay, Value("0.5000"), Value("1")));
    // Code 2: a step of 0.01 ha.
    EXPECT_FALSE(d::klasouzytki_rozne_ponad_krok(
        Value::list({row("B", "", "0.205"), row("R", "VI", "0.295")}), overlay, Value("0.50"),
        Value("2")));
}

// Without any land-use contour the recorded rows that sum to the register
// area are still taken; a list whose records keep none is returned as given.
TEST_F(recorded_rows, taken_without_contours_too) {
    // Parcel 7's recorded rows sum to its area, 0.2715 + 0.0485 = 0.32, and replace the stored
    // row. Parcel 8 records 1 ha against 0.32, and with no contours to fall back on it keeps its
    // stored rows; a line says so for each.
    auto projekt = project(Value::list());
    const Value parcels = Value::list(
        {Value::map({{"nr", "7"},
                     {"pow", "0.32"},
                     {"_points", rect(0, 0, 80, 40)},
                     {"klasouzytki", Value::list({row("R", "IVa", "0.3200")})},
                     {"klasouzytki_z_opisu",
                      Value::list({row("R", "VI", "0.2715"), row("B", "VI", "0.0485")})}}),
         Value::map({{"nr", "8"},
                     {"pow", "0.32"},
                     {"klasouzytki", Value::list({row("R", "IVa", "0.3200")})},
                     {"klasouzytki_z_opisu", Value::list({row("R", "VI", "1")})}})});
    kal::console::ConsoleCapture capture;
    const Value result = dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels);
    EXPECT_EQ(result.at(0)["klasouzytki"], parcels.at(0)["klasouzytki_z_opisu"]);
    EXPECT_EQ(result.at(1), parcels.at(1));
    EXPECT_EQ(capture.text(), "[WZDE DZIALKI] Działka 7: klasoużytki stanu nowego z opisu działki "
                              "w GML (R-RVI 0,2715 ha, B-RVI 0,0485 ha).\n"
                              "[WZDE DZIALKI] Działka 8: klasoużytki stanu nowego zapisane w "
                              "projekcie (brak konturów użytków stanu nowego).\n");
    // The record has no `klasouzytki_z_opisu` key, so there is nothing to choose between and the
    // list itself comes back, not a copy.
    const Value plain = Value::list({Value::map({{"nr", "9"}, {"pow", "0.32"}})});
    EXPECT_EQ(
        dc::refresh_state_new_klasouzytki_from_project_contours(projekt, plain).payload_address(),
        plain.payload_address());
}

// The old state: the entry's own rows as written (not fitted to the area);
// where the entry records none, the contours cut as the new state's
// recalculation cuts them, at the register area, so that an unchanged
// parcel shows the same rows on both sides; a record of a reader that did
// not keep the entry's rows stays as it is.
TEST_F(landuse_refresh, old_state_rows_are_the_registers_else_the_new_states_cut) {
    // The boundary between the classes runs inside R, at 30 m, so R splits into two rows of 0.15
    // ha. Class V also reaches under Bi, which takes no class and stays one row of 0.2 ha.
    const Value uzytki =
        Value::list({use("A", "R", rect(0, 0, 60, 50)), use("B", "Bi", rect(60, 0, 100, 50))});
    const Value klasy = Value::list({Value::map({{"lokalny_id", "K1"},
                                                 {"ozu", "R"},
                                                 {"ozk", "IVa"},
                                                 {"geometry", rect(0, 0, 30, 50)}}),
                                     Value::map({{"lokalny_id", "K2"},
                                                 {"ozu", "R"},
                                                 {"ozk", "V"},
                                                 {"geometry", rect(30, 0, 100, 50)}})});
    const Value stale = Value::list({row("R", "VI", "1")});
    // Three states of the recorded rows are told apart. Parcel 1 has some, and they are used even
    // though 1 ha does not fit its 0.5 ha. Parcel 2 has an empty list, which means the entry gave
    // none, and gets the overlay. Parcel 3 lacks the key, so nothing is known about its entry and
    // it is left alone.
    const Value parcels =
        Value::list({Value::map({{"nr", "1"},
                                 {"pow", "0.5"},
                                 {"_points", rect(0, 0, 100, 50)},
                                 {"klasouzytki", Value::list({row("R", "IVa", "0.5000")})},
                                 {"klasouzytki_z_opisu", stale}}),
                     Value::map({{"nr", "2"},
                                 {"pow", "0.48"},
                                 {"_points", rect(0, 0, 100, 50)},
                                 {"klasouzytki", Value::list({row("R", "IVa", "0.4800")})},
                                 {"klasouzytki_z_opisu", Value::list()}}),
                     Value::map({{"nr", "3"}, {"pow", "0.5"}, {"klasouzytki", stale}})});
    kal::console::ConsoleCapture capture;
    // Takes the contour lists directly, not a project. The rows are fitted to 0.48 of 0.5 ha, a
    // factor of 0.96: 0.15 becomes 0.1440 and 0.2 becomes 0.1920.
    const Value old = dc::klasouzytki_stanu_dotychczasowego(parcels, uzytki, klasy);
    EXPECT_EQ(old.at(0)["klasouzytki"], stale);
    // 0.15 ha R-RIVa, 0.15 ha R-RV, 0.2 ha Bi (no soil class) of 0.5 ha, at 0.48 ha.
    EXPECT_EQ(
        kal::json::dumps(old.at(1)["klasouzytki"]),
        R"([{"ofu": "Bi", "area": "0.1920", "powierzchnia": "0.1920"}, )"
        R"({"ofu": "R", "area": "0.1440", "powierzchnia": "0.1440", "ozu": "R", "ozk": "IVa"}, )"
        R"({"ofu": "R", "area": "0.1440", "powierzchnia": "0.1440", "ozu": "R", "ozk": "V"}])");
    EXPECT_EQ(old.at(2), parcels.at(2));
    EXPECT_EQ(capture.text(), "[PROJEKT] Działka 2: opis działki w GML nie podaje klasoużytków, "
                              "stan dotychczasowy z nałożenia konturów (Bi 0,1920 ha, R-RIVa "
                              "0,1440 ha, R-RV 0,1440 ha).\n");
    // The same parcel as the new state, recalculated at its register area.
    kal::console::ConsoleMute mute;
    // The empty question list keeps the register area of 0.48 ha here too. With the geometry's 0.5
    // ha the rows would be fitted to another total and the two states would differ for an
    // unchanged parcel.
    const Value fresh = dc::refresh_state_new_klasouzytki_from_project_contours(
        project(uzytki, klasy), Value::list({parcels.at(1)}), dc::BasePolygons(), {},
        dc::AskAreaForNumbers());
    EXPECT_EQ(fresh.at(0)["klasouzytki"], old.at(1)["klasouzytki"]);
}

namespace {

// Without any land-use contour the new area is decided as with them: the
// recorded area, said where the geometry differs; the geometric one on the
// answer, the rows then no longer summing to it and the stored ones kept.
TEST_F(recorded_rows, the_area_is_decided_without_contours_too) {
    // The outline of 80 by 40 m is 0.32 ha against 0.30 in the register, 200 m2 apart, so a choice
    // has to be made. The recorded row fits the register area only.
    auto projekt = project(Value::list());
    const Value recorded = Value::list({row("R", "VI", "0.3000")});
    const Value parcels = Value::list({Value::map({{"nr", "7"},
                                                   {"pow", "0.30"},
                                                   {"_points", rect(0, 0, 80, 40)},
                                                   {"klasouzytki", Value::list()},
                                                   {"klasouzytki_z_opisu", recorded}})});
    // The beginning common to both warnings; it stops before the words that name the area taken,
    // and each check adds its own ending.
    const std::string told = "Działka 7: granica bez zmian, a powierzchnia rejestrowa 0.3000 ha "
                             "różni się od powierzchni z geometrii 0.3200 ha (+200.0 m²); przyjęto "
                             "powierzchnię ";
    {
        kal::console::ConsoleCapture capture;
        const Value result =
            dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels);
        // The register text stays as "0.30", and the recorded row of 0.3 ha fits it and is taken.
        EXPECT_EQ(result.at(0)["pow"], Value("0.30"));
        EXPECT_EQ(result.at(0)["klasouzytki"], recorded);
        EXPECT_NE(capture.text().find(told + "rejestrową.\n"), std::string::npos) << capture.text();
    }
    kal::console::ConsoleCapture capture;
    // With no question list given, the callback is asked about every parcel in question, unlike
    // with an empty list.
    const Value result = dc::refresh_state_new_klasouzytki_from_project_contours(
        projekt, parcels, std::nullopt,
        [](const std::string&, double, double) { return Value("geometria"); });
    EXPECT_EQ(result.at(0)["pow"], Value("0.3200"));
    EXPECT_EQ(result.at(0)["_pow_z_geometrii"], Value(true));
    // The recorded 0.3 ha no longer sum to the 0.32 ha taken, and there are no contours to cut, so
    // the stored list stays, here an empty one.
    EXPECT_EQ(result.at(0)["klasouzytki"], Value::list());
    EXPECT_NE(capture.text().find(told + "z geometrii. " + KEPT_ELSEWHERE + "\n"),
              std::string::npos)
        << capture.text();
}

} // namespace
