/*
 * Tests how a parcel list stored without a source digest is matched to its GML file and then
 * stamped. The signature tests feed hand-made records to the reducing functions; the others parse
 * a small generated file, store its records in a seeded database and check them through the calls
 * a program would make. Control runs from parsing through comparing signatures to stamping. Where
 * the stamp ends up depends on the session: in a commit of its own under the writer gate, in the
 * caller's commit if writes are pending, or only in memory without the gate. Fresh sessions tell
 * stored from remembered values.
 */
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/sources/contour_index.hpp"
#include "dossier_core/sources/parcel_state_index.hpp"
#include "dossier_core/sources/sources.hpp"
#include "dossier_core/sources/state_index.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/lot_state_history/lot_state_history.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace dd = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace stdfs = std::filesystem;
using kal::Value;

TEST(LegacySignature, StableIdentifiersDropOneTrailingVersion) {
    // The version is an underscore, a date, "T" and a time at the very end, its parts joined by
    // colons or dashes, with an optional fraction. A date alone or a trailing "x" is no version.
    // Of two versions only the last goes. Blanks are stripped first, and None or false gives the
    // empty text.
    const std::vector<std::pair<Value, std::string>> cases = {
        {Value("ID_2020-01-31T12:05:09"), "ID"},
        {Value("ID_2020-01-31T12-05-09.123"), "ID"},
        {Value("ID_2020-01-31T12:05-09"), "ID"},
        {Value("ID_2020-01-31"), "ID_2020-01-31"},
        {Value("A_2020-01-31T12:05:09_2021-02-01T00:00:00"), "A_2020-01-31T12:05:09"},
        {Value("  PL.1_2020-01-31T12:05:09 "), "PL.1"},
        {Value("ID_2020-01-31T12:05:09x"), "ID_2020-01-31T12:05:09x"},
        {Value(), ""},
        {Value(false), ""},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(dd::stabilny_id_obiektu_gml(value), expected) << kal::json::dumps(value);
    }
}

TEST(LegacySignature, NumbersReadCommasAndRoundHalvesToEven) {
    struct Case {
        Value value;
        int digits;
        Value expected;
    };
    // Text that reads as a number, with a comma or a point, becomes a rounded double; other text
    // comes back stripped, and empty text as None. Zero is a number, not a blank. true becomes the
    // text "True" and not 1. With 4 digits "12,34567" gives 12.3457; with none "1,5" gives 2.0, as
    // the half goes to the even neighbour.
    const std::vector<Case> cases = {
        {Value("12,34567"), 4, Value(12.3457)},
        {Value(0), 4, Value(0.0)},
        {Value(""), 4, Value()},
        {Value(), 4, Value()},
        {Value("  abc "), 4, Value("abc")},
        {Value(" 0.5 "), 8, Value(0.5)},
        {Value(0.00015), 4, Value(0.0001)}, // the double just under the half
        {Value(0.125), 2, Value(0.12)},     // an exact half goes to even
        {Value("1,5"), 0, Value(2.0)},
        {Value(true), 4, Value("True")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dd::liczba_sygnatury_gml(c.value, c.digits), c.expected)
            << kal::json::dumps(c.value);
    }
}

// Coordinates are taken as values, not doubles, so that a test can pass the text forms a cache may
// hold. The other attributes are fixed, so two points differ only in place and id.
Value point(const Value& x, const Value& y, const std::string& id) {
    return Value::map({{"x", x},
                       {"y", y},
                       {"id_punktu", id},
                       {"spd", "1"},
                       {"isd", "-"},
                       {"stb", "-"},
                       {"operat", "P.1"}});
}

Value parcel(const std::string& nr, const std::string& gml_id, const Value& pow,
             const Value& land_uses, const Value& points) {
    return Value::map({{"nr", nr},
                       {"gml_id", gml_id},
                       {"pow", pow},
                       {"dokladnosc_reprezentacji_pola", "0.0001"},
                       {"klasouzytki", land_uses},
                       {"_points", points}});
}

TEST(LegacySignature, OrderOfParcelsAndLandUsesIsFreeOrderOfPointsIsNot) {
    // The two land uses spell their area differently, one as text under `area`, the other as a
    // number under `powierzchnia`; both keys are read.
    const Value r = Value::map({{"ofu", "R"}, {"ozk", "IIIa"}, {"area", "0.1000"}});
    const Value b = Value::map({{"ofu", "B"}, {"ozu", ""}, {"powierzchnia", 0.0234}});
    const Value p1 = point(Value(10.0), Value(20.0), "1");
    const Value p2 = point(Value("11.000000001"), Value(20), "2");
    const Value one = parcel("1", "PL.1_2020-01-31T12:05:09", Value("0,1234"), Value::list({r, b}),
                             Value::list({p1, p2}));
    const Value two = parcel("2", "PL.2", Value(0.5), Value::list(), Value::list({p2}));
    const Value signature = dd::sygnatura_dzialek_legacy_gml(Value::list({one, two}));
    ASSERT_FALSE(signature.is_none());
    // Differs from `one` in everything that must not count: the version in the identifier, the
    // area as a number instead of "0,1234", and the order of the land uses. The list below also
    // swaps the parcels and adds an item that is no record.
    const Value one_reordered = parcel("1", "PL.1_2024-05-01T00-00-00", Value(0.1234),
                                       Value::list({b, r}), Value::list({p1, p2}));
    EXPECT_EQ(dd::sygnatura_dzialek_legacy_gml(Value::list({two, one_reordered, Value("x")})),
              signature);
    // The same two points in the other order describe another boundary, so the signature has to
    // change.
    const Value one_points_swapped =
        parcel("1", "PL.1", Value(0.1234), Value::list({r, b}), Value::list({p2, p1}));
    EXPECT_NE(dd::sygnatura_dzialek_legacy_gml(Value::list({one_points_swapped, two})), signature);
    // An `area` key that holds the empty text wins over `powierzchnia`.
    const Value empty_area = Value::map({{"ofu", "B"}, {"area", ""}, {"powierzchnia", 0.0234}});
    const Value one_empty_area =
        parcel("1", "PL.1", Value(0.1234), Value::list({r, empty_area}), Value::list({p1, p2}));
    EXPECT_NE(dd::sygnatura_dzialek_legacy_gml(Value::list({one_empty_area, two})), signature);
    // A coordinate with a decimal comma, or none, leaves no signature at all.
    for (const Value& bad :
         {point(Value("10,0"), Value(20.0), "1"), Value::map({{"x", 10.0}, {"id_punktu", "1"}})}) {
        // The comma that is accepted in an area is refused in a coordinate. One such point voids
        // the signature of the whole list, though parcel `two` is sound: a list that cannot be
        // compared must never pass as equal.
        const Value broken =
            parcel("1", "PL.1", Value(0.1234), Value::list({r, b}), Value::list({bad, p2}));
        EXPECT_TRUE(dd::sygnatura_dzialek_legacy_gml(Value::list({two, broken})).is_none());
    }
}

TEST(LegacySignature, EachValueIsReducedByItsOwnRule) {
    // One parcel as the file reads it, against the same parcel as a cache
    // may hold it; equal signatures only where the rules make them equal.
    const Value file_use =
        Value::map({{"ofu", "R"}, {"ozu", "R"}, {"ozk", "IIIa"}, {"area", 0.1234}});
    const Value file_point = Value::map({{"x", 11.0},
                                         {"y", 20.0},
                                         {"id_punktu", "P.1"},
                                         {"spd", "1"},
                                         {"isd", "2"},
                                         {"stb", "3"},
                                         {"operat", "P.1"}});
    // Wraps one land use and one point into a list of a single parcel, so that each case below
    // differs from the file in one value alone.
    const auto one_parcel = [](const Value& use, const Value& point, const Value& pow) {
        return Value::list({Value::map({{"nr", "7/1"},
                                        {"gml_id", "PL.7"},
                                        {"pow", pow},
                                        {"dokladnosc_reprezentacji_pola", "0.0001"},
                                        {"klasouzytki", Value::list({use})},
                                        {"_points", Value::list({point})}})});
    };
    // The reference: the signature of the parcel as the file reads it. The cases are compared with
    // this one.
    const Value file =
        dd::sygnatura_dzialek_legacy_gml(one_parcel(file_use, file_point, Value(0.1234)));
    // Gives a copy of the file's land use with one key changed. None means that the key is taken
    // out, not that it is stored as None, since a missing key is a case of its own.
    const auto use_with = [&](const std::string& key, const Value& value) {
        Value use = file_use;
        if (value.is_none()) {
            use.erase(key);
        } else {
            use.set(key, value);
        }
        return use;
    };
    // The same for the boundary point; None again removes the key.
    const auto point_with = [&](const std::string& key, const Value& value) {
        Value point = file_point;
        if (value.is_none()) {
            point.erase(key);
        } else {
            point.set(key, value);
        }
        return point;
    };
    struct Case {
        const char* note;
        Value use;
        Value point;
        Value pow;
        bool equal;
    };
    // Areas are compared at 4 decimals: 0,12344 becomes 0.1234 and matches, 0.12346 becomes 0.1235
    // and does not. Coordinates are compared at 8: 11.000000004 falls back to 11, while
    // 11.00000001 stays apart.
    const std::vector<Case> cases = {
        {"the same", file_use, file_point, Value(0.1234), true},
        {"no ozu reads as the ofu", use_with("ozu", Value()), file_point, Value(0.1234), true},
        {"another ozu", use_with("ozu", Value("Ps")), file_point, Value(0.1234), false},
        {"an area text with a comma", use_with("area", Value(" 0,12344 ")), file_point,
         Value(0.1234), true},
        {"an area beyond 4 decimals", use_with("area", Value(0.12346)), file_point, Value(0.1234),
         false},
        {"pow rounded to 4 decimals", file_use, file_point, Value("0.12344"), true},
        {"x within 8 decimals", file_use, point_with("x", Value("11.000000004")), Value(0.1234),
         true},
        {"x off by 1e-8", file_use, point_with("x", Value(11.00000001)), Value(0.1234), false},
        {"no id_punktu: nr stands in", file_use,
         [&] {
             // The name under `nr` has blanks around it and must still equal "P.1", so it is
             // stripped before it stands in.
             Value p = point_with("id_punktu", Value());
             p.set("nr", " P.1 ");
             return p;
         }(),
         Value(0.1234), true},
        {"no id_punktu nor nr: full_id without its version", file_use,
         [&] {
             // Here `id_punktu` is present but empty, and there is no `nr`; an empty name is
             // passed over like a missing one, and `full_id` without its version gives "P.1".
             Value p = point_with("id_punktu", Value(""));
             p.set("full_id", "P.1_2021-03-04T05:06:07");
             return p;
         }(),
         Value(0.1234), true},
        // A list stored while a point without idPunktu was named by its
        // gml:id's tail with the version confirms against the name without it.
        {"an id_punktu with its version", file_use,
         point_with("id_punktu", Value("P.1_2021-03-04T05-06-07")), Value(0.1234), true},
        {"another id_punktu", file_use, point_with("id_punktu", Value("P.2")), Value(0.1234),
         false},
        {"another stb", file_use, point_with("stb", Value("4")), Value(0.1234), false},
    };
    for (const Case& c : cases) {
        const Value cached = dd::sygnatura_dzialek_legacy_gml(one_parcel(c.use, c.point, c.pow));
        // A missing signature would also differ from the file's, and the unequal cases would then
        // pass for the wrong reason.
        ASSERT_FALSE(cached.is_none()) << c.note;
        EXPECT_EQ(cached == file, c.equal)
            << c.note << ": " << kal::json::dumps(cached) << " vs " << kal::json::dumps(file);
    }
}

/// A register file of two parcels (dated identifiers, their own land uses
/// and boundary points), with `extra` members after them.
std::string two_parcel_gml(const std::string& extra = "") {
    const auto point_member = [](const std::string& id, const std::string& pos) {
        return "<gml:featureMember><egb:EGB_PunktGraniczny gml:id=\"PG_" + id +
               "\"><egb:idPunktu>2001.P." + id +
               "</egb:idPunktu><egb:SPD>1</egb:SPD><egb:geometria><gml:Point><gml:pos>" + pos +
               "</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny></"
               "gml:featureMember>";
    };
    // The parcel does not name its boundary points; the coordinates of its ring are all that ties
    // it to the point members. The ring repeats its first position at the end, so four corners
    // take five positions.
    const auto parcel_member = [](const std::string& gml_id, const std::string& id,
                                  const std::string& pole, const std::string& ring,
                                  const std::string& uses) {
        return "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"" + gml_id +
               "\"><egb:idDzialki>" + id + "</egb:idDzialki><egb:poleEwidencyjne>" + pole +
               "</egb:poleEwidencyjne>" +
               "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>" + ring +
               "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>" +
               uses + "</egb:EGB_DzialkaEwidencyjna></gml:featureMember>";
    };
    const auto use = [](const std::string& ofu, const std::string& ozk, const std::string& area) {
        return "<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>" + ofu + "</egb:OFU><egb:OZK>" +
               ozk + "</egb:OZK><egb:powierzchnia>" + area +
               "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>";
    };
    // Two squares of 10 by 10 lie side by side and share the edge from 110 200 to 110 210, so six
    // points serve both. Each covers 100 square metres, which is the stated 0.0100 ha, and the
    // land uses of the first add up to it: 0.0060 + 0.0040. `extra` goes in before the closing
    // tag.
    return std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )") +
           R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="FC">)" +
           point_member("1", "100 200") + point_member("2", "110 200") +
           point_member("3", "110 210") + point_member("4", "100 210") +
           point_member("5", "120 200") + point_member("6", "120 210") +
           parcel_member("PL.PZGIK.1_2020-01-31T12:05:09", "061304_5.0012.1", "0.0100",
                         "100 200 110 200 110 210 100 210 100 200",
                         use("R", "IIIa", "0.0060") + use("B", "", "0.0040")) +
           parcel_member("PL.PZGIK.2_2020-01-31T12:05:09", "061304_5.0012.2", "0.0100",
                         "110 200 120 200 120 210 110 210 110 200", use("Ps", "IV", "0.0100")) +
           extra + "</gml:FeatureCollection>";
}

/// One land-use contour, Ls, over parcel 1 of two_parcel_gml.
const std::string LAND_USE_CONTOUR =
    "<gml:featureMember><egb:EGB_KonturUzytkuGruntowego gml:id=\"KU1\"><egb:lokalnyId>KU1"
    "</egb:lokalnyId><egb:OFU>Ls</egb:OFU><egb:geometria><gml:Polygon><gml:exterior>"
    "<gml:LinearRing><gml:posList>100 200 110 200 110 210 100 210 100 200</gml:posList>"
    "</gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>"
    "</egb:EGB_KonturUzytkuGruntowego></gml:featureMember>";

// Holds a seeded database, a folder beside it with the two-parcel file, and that file's parcels as
// parsed once without the contours. Each test stores its own variant of those parcels and checks
// it against the file.
class LegacyConfirmation : public ::testing::Test {
protected:
    // Must stay the first member: `folder` takes its name from the database's path, and members
    // are initialised in the order of their declaration.
    project_fixture::SeededDatabase database;
    stdfs::path folder = database.path().string() + ".d";
    std::string gml_path;
    Value parsed;

    void SetUp() override {
        kal::host::ledger_timeline_reader::register_standin();
        stdfs::remove_all(folder);
        stdfs::create_directories(folder);
        gml_path = (folder / "dwie.gml").string();
        std::ofstream(gml_path, std::ios::binary) << two_parcel_gml();
        kal::console::ConsoleCapture quiet;
        // With false the land uses come from each parcel's description, not from the contours.
        parsed = dd::parsuj_zrodlo_gml_operat(gml_path, false)["parcels"];
    }
    void TearDown() override { stdfs::remove_all(folder); }

    /// The parcel records as the file gives them, each reduced to the keys
    /// the signature reads and otherwise changed as `change` says.
    template <class Change> Value cached(const Change& change) const {
        Value list = Value::list();
        for (const Value& record : parsed.elements()) {
            Value kept = Value::map();
            for (const char* key : {"nr", "gml_id", "pow", "dokladnosc_reprezentacji_pola",
                                    "klasouzytki", "_points"}) {
                kept.set(key, record.get_or(key));
            }
            // Runs after the reduction, so a test can alter one of the six keys or add a key of
            // its own that the signature does not read.
            change(kept);
            list.push_back(std::move(kept));
        }
        return list;
    }
};

TEST_F(LegacyConfirmation, TheFileConfirmsItsOwnParcelsUnderOtherVersionsAndOrder) {
    // Our own reading of the file: two parcels, numbers 1 and 2, areas 0.01 ha.
    ASSERT_EQ(parsed.size(), 2U);
    std::vector<std::string> numbers;
    for (const Value& record : parsed.elements()) {
        numbers.push_back(record["nr"].as_str());
        // An area that does not read as a number turns into -1 and fails the comparison.
        EXPECT_DOUBLE_EQ(kal::py::float_or_none(record["pow"]).value_or(-1), 0.01);
        // Four corners at least, whether or not the closing point of the ring is kept.
        EXPECT_GE(record["_points"].size(), 4U);
    }
    std::sort(numbers.begin(), numbers.end());
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));

    kal::console::ConsoleCapture quiet;
    EXPECT_TRUE(dd::potwierdz_legacy_cache_gml(cached([](Value&) {}), gml_path, true));
    // The identifier is cut at its first underscore and given another version:
    // "PL.PZGIK.1_2020-01-31T12:05:09" becomes "PL.PZGIK.1_2019-12-01T08-00-00.5". The area
    // becomes text with a blank after it. With the list reversed as well, only differences the
    // signature ignores are left.
    Value reversed = cached([](Value& record) {
        record.set("gml_id",
                   record["gml_id"].as_str().substr(0, record["gml_id"].as_str().find('_')) +
                       "_2019-12-01T08-00-00.5");
        record.set("pow", Value(kal::py::py_str(record["pow"]) + " "));
    });
    std::reverse(reversed.mutable_elements().begin(), reversed.mutable_elements().end());
    EXPECT_TRUE(dd::potwierdz_legacy_cache_gml(reversed, gml_path, true));

    // A coordinate stored with a decimal comma, another area, a parcel
    // missing: not confirmed.
    const Value comma = cached([](Value& record) {
        Value points = record["_points"];
        Value first = points[0];
        first.set("x", Value(kal::py::py_str(first["x"]) + ",0"));
        points.mutable_elements()[0] = first;
        record.set("_points", points);
    });
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(comma, gml_path, true));
    // 0.0101 against 0.0100 differs in the last of the four decimals compared, the smallest
    // difference in area that must still count.
    const Value area = cached([](Value& record) { record.set("pow", Value("0.0101")); });
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(area, gml_path, true));
    Value one = cached([](Value&) {});
    one.mutable_elements().pop_back();
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(one, gml_path, true));
    // A file that does not read, or reads to no parcel, confirms nothing.
    const std::string broken = (folder / "zly.gml").string();
    // An unfinished tag, so the parser cannot read the file. The answer must be a plain "not
    // confirmed" and no exception, as it is for the missing file below.
    std::ofstream(broken) << "<nie";
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(cached([](Value&) {}), broken, true));
    // An empty list must not pass for a file that does hold parcels.
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(Value::list(), gml_path, true));
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(cached([](Value&) {}),
                                                (folder / "brak.gml").string(), true));
}

TEST_F(LegacyConfirmation, LandUsesComeFromTheContoursOnlyAfterTheDivision) {
    // One land-use contour over parcel 1: read with contours its land use is
    // Ls, from the description R and B.  A list cached before the division
    // holds the description's land uses, one cached after it the contours'.
    const std::string path = (folder / "kontury.gml").string();
    std::ofstream(path, std::ios::binary) << two_parcel_gml(LAND_USE_CONTOUR);
    kal::console::ConsoleCapture quiet;
    // Reduces records to the same six keys as `cached` does, but for any parsed list, because this
    // test reads a file other than the fixture's.
    const auto reduced = [](const Value& records) {
        Value list = Value::list();
        for (const Value& record : records.elements()) {
            Value kept = Value::map();
            for (const char* key : {"nr", "gml_id", "pow", "dokladnosc_reprezentacji_pola",
                                    "klasouzytki", "_points"}) {
                kept.set(key, record.get_or(key));
            }
            list.push_back(std::move(kept));
        }
        return list;
    };
    const Value described = reduced(dd::parsuj_zrodlo_gml_operat(path, false)["parcels"]);
    const Value from_contours = reduced(dd::parsuj_zrodlo_gml_operat(path, true)["parcels"]);
    ASSERT_EQ(described.size(), 2U);
    // Guards the checks below: if both readings gave one signature, each list would be confirmed
    // in either mode and the test would show nothing.
    ASSERT_NE(dd::sygnatura_dzialek_legacy_gml(described),
              dd::sygnatura_dzialek_legacy_gml(from_contours))
        << kal::json::dumps(from_contours);
    // The flags run opposite ways. For the parser true means "with the contours"; here true means
    // "before the division", which reads without them. So the list parsed with false is confirmed
    // with true, and the other way round.
    EXPECT_TRUE(dd::potwierdz_legacy_cache_gml(described, path, true));
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(described, path, false));
    EXPECT_TRUE(dd::potwierdz_legacy_cache_gml(from_contours, path, false));
    EXPECT_FALSE(dd::potwierdz_legacy_cache_gml(from_contours, path, true));
}

TEST_F(LegacyConfirmation, AConfirmedListIsStampedOnceInASessionOfItsOwn) {
    const std::string sha = kal::hash::sha256_file_hex(gml_path);
    // `opis` is no part of the signature, so it does not disturb the confirmation, yet the
    // stamping must carry it through. Its Polish letters serve the check of the stored text
    // further down.
    Value legacy = cached([](Value& record) { record.set("opis", "Łąka żółta"); });
    const std::int64_t id =
        database.add_project(Value::map({{"numer_zgloszenia", "GK.1"},
                                         {"gml_przed_podzialem_data", kal::json::dumps(legacy)},
                                         {"gml_przed_podzialem_path", gml_path}}));
    Value stamped;
    {
        // A writer: it holds the database's gate.
        const db::WriterGate gate = db::WriterGate::take(database.path().string());
        db::DbSession session(database.engine());
        const auto projekt = dc::pobierz_dane_projektu(Value(id), session);
        // A change the caller has not committed, and will not.
        projekt->set("numer_zgloszenia", Value("GK.zmieniony"));
        kal::console::ConsoleCapture console;
        dc::WymagajAktualnegoZrodlaGmlOptions options;
        // Selects the columns of the state before the division; with the default options the new
        // state is checked.
        options.przed_podzialem = true;
        stamped = dc::wymagaj_aktualnego_zrodla_gml(*projekt, options);
        const std::string line =
            "\n[OPERAT GML] Uzupelniono odcisk legacy dla GML przed podzialem: " +
            sha.substr(0, 12) + "...\n";
        // Only the end of the output is compared, so whatever else was printed before this line
        // does not matter. The line shows the first 12 digits of the digest.
        EXPECT_TRUE(console.text().ends_with(line)) << console.text();
        ASSERT_EQ(stamped.size(), 2U);
        for (const Value& record : stamped.elements()) {
            EXPECT_EQ(record["_operat_source_sha256"], Value(sha));
        }
        // The caller's row knows the stamp in memory.
        EXPECT_EQ(dd::odcisk_z_cache_gml(projekt->get_or("gml_przed_podzialem_data")).second, sha);
    } // rolled back: the caller's change is gone, the stamp stays
    // A new session reads what was really committed, not the row the first session kept in memory.
    db::DbSession check(database.engine());
    const auto stored = dc::pobierz_dane_projektu(Value(id), check);
    EXPECT_EQ(stored->get_or("numer_zgloszenia"), Value("GK.1"));
    const std::string text = stored->get_or("gml_przed_podzialem_data").as_str();
    EXPECT_NE(text.find("Łąka żółta"), std::string::npos)
        << "non-ASCII letters are stored as they are";
    EXPECT_EQ(kal::json::parse(text), stamped);
    // The next check goes by the stamp without reading the file again.
    kal::console::ConsoleCapture console;
    dc::WymagajAktualnegoZrodlaGmlOptions options;
    options.przed_podzialem = true;
    EXPECT_EQ(dc::wymagaj_aktualnego_zrodla_gml(*stored, options), stamped);
    // The confirmation prints a line, as seen above, so silence shows that it did not run a second
    // time.
    EXPECT_EQ(console.text(), "");
}

// A new-state list stamped at its first check gets the index of the new
// state's contours beside its stamp, made from the extract of the file that
// confirmed it, and that of the file's parcel states; the next parcel change
// list reads its contours from there, the land-change list its states.
TEST_F(LegacyConfirmation, TheStampOfTheNewStateListWritesTheIndexOfItsContours) {
    kal::host::lot_state_history::register_standin();
    const std::string path = (folder / "kontury.gml").string();
    std::ofstream(path, std::ios::binary) << two_parcel_gml(LAND_USE_CONTOUR);
    const std::string sha = kal::hash::sha256_file_hex(path);
    Value legacy = Value::list();
    {
        kal::console::ConsoleCapture quiet;
        // Read with the contours, because a list of the new state is confirmed against that
        // reading; the description's land uses would not match here.
        const Value read = dd::parsuj_zrodlo_gml_operat(path, true);
        for (const Value& record : read["parcels"].elements()) {
            Value kept = Value::map();
            for (const char* key : {"nr", "gml_id", "pow", "klasouzytki", "_points"}) {
                kept.set(key, record.get_or(key));
            }
            legacy.push_back(std::move(kept));
        }
    }
    const std::int64_t id = database.add_project(Value::map(
        {{"gml_stan_nowy_data", kal::json::dumps(legacy)}, {"gml_stan_nowy_path", path}}));
    {
        // Neither index exists yet, so what is found at the end can only come from the check made
        // in between.
        db::DbSession check(database.engine());
        EXPECT_FALSE(dd::IndexedContours::open(check.connection(), id, sha, path));
        kal::console::ConsoleCapture quiet;
        EXPECT_FALSE(dd::ParcelStates::read(check.connection(), id, sha, Value(path)).indexed());
    }
    {
        // The gate is needed: without it the stamp would stay in memory and never reach the
        // database.
        const db::WriterGate gate = db::WriterGate::take(database.path().string());
        db::DbSession session(database.engine());
        const auto projekt = dc::pobierz_dane_projektu(Value(id), session);
        kal::console::ConsoleCapture quiet;
        dc::wymagaj_aktualnego_zrodla_gml(*projekt);
    }
    db::DbSession check(database.engine());
    const auto indexed = dd::IndexedContours::open(check.connection(), id, sha, path);
    ASSERT_TRUE(indexed.has_value());
    EXPECT_EQ(indexed->land_use_count(), 1U);
    // The box from 100 200 to 101 201 lies in one corner of the contour, which spans 100 200 to
    // 110 210, so just that contour is met. The file has no contours of the other kind, hence the
    // second list is empty.
    const auto [uzytki, klasy] = indexed->meeting({{100, 200, 101, 201}});
    ASSERT_EQ(uzytki.size(), 1U);
    EXPECT_EQ(uzytki[0]["ofu"], Value("Ls"));
    EXPECT_TRUE(klasy.empty());
    // And the index of the file's parcel states.
    const dd::ParcelStates states =
        dd::ParcelStates::read(check.connection(), id, sha, Value(path));
    ASSERT_TRUE(states.indexed());
    // One active state for each of the two parcels in the file.
    EXPECT_EQ(states.active_fields("stanach").size(), 2U);
}

TEST_F(LegacyConfirmation, AStampCommittedOnItsOwnLeavesTheCallersSessionWithNothingToWrite) {
    // Both lists unstamped; the new state is read with the land uses of the
    // contours, as its confirmation reads the file.
    Value new_state = Value::list();
    {
        kal::console::ConsoleCapture quiet;
        const Value read = dd::parsuj_zrodlo_gml_operat(gml_path, true)["parcels"];
        for (const Value& record : read.elements()) {
            Value kept = Value::map();
            for (const char* key : {"nr", "gml_id", "pow", "dokladnosc_reprezentacji_pola",
                                    "klasouzytki", "_points"}) {
                kept.set(key, record.get_or(key));
            }
            new_state.push_back(std::move(kept));
        }
    }
    const Value before_division = cached([](Value&) {});
    // Both columns point to the same file, so both lists must end up with the same digest, though
    // each is confirmed by its own reading.
    const std::int64_t id = database.add_project(
        Value::map({{"gml_stan_nowy_data", kal::json::dumps(new_state)},
                    {"gml_stan_nowy_path", gml_path},
                    {"gml_przed_podzialem_data", kal::json::dumps(before_division)},
                    {"gml_przed_podzialem_path", gml_path}}));
    const std::string sha = kal::hash::sha256_file_hex(gml_path);
    kal::console::ConsoleCapture quiet;
    {
        const db::WriterGate gate = db::WriterGate::take(database.path().string());
        db::DbSession session(database.engine());
        const auto projekt = dc::pobierz_dane_projektu(Value(id), session);
        // Stamps the new state first. The stamped text is now in the caller's row too, and it must
        // not count there as a change waiting to be written.
        dc::wymagaj_aktualnego_zrodla_gml(*projekt);
        // The caller goes on reading in its session: it has written nothing,
        // so it takes no write lock.
        dd::dzialki_projektu(session, Value(id), {Value(1)});
        EXPECT_FALSE(session.holds_uncommitted_writes());
        // So the second list is stamped and committed on its own as well.
        dc::WymagajAktualnegoZrodlaGmlOptions options;
        options.przed_podzialem = true;
        dc::wymagaj_aktualnego_zrodla_gml(*projekt, options);
        // Both stamps must be in the same row, so stamping the second list has not undone the
        // first.
        EXPECT_EQ(dd::odcisk_z_cache_gml(projekt->get_or("gml_stan_nowy_data")).second, sha);
        EXPECT_EQ(dd::odcisk_z_cache_gml(projekt->get_or("gml_przed_podzialem_data")).second, sha);
    } // closed without a commit
    db::DbSession check(database.engine());
    const auto stored = dc::pobierz_dane_projektu(Value(id), check);
    // Each stamped list was written with its index: the stamp and the
    // records the text now holds.
    for (const char* column : {"gml_stan_nowy_data", "gml_przed_podzialem_data"}) {
        const auto indexed = dd::IndexedParcelList::open(*stored, column);
        ASSERT_TRUE(indexed.has_value()) << column;
        EXPECT_EQ(indexed->stamp(), sha);
        const Value text = kal::json::parse(stored->get_or(column).as_str());
        // Asserted, not just expected, because the loop below asks the index for a record at each
        // position of the text.
        ASSERT_EQ(indexed->size(), text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            EXPECT_EQ(indexed->record(i), text[i]) << column << " " << i;
        }
    }
    EXPECT_EQ(dd::odcisk_z_cache_gml(stored->get_or("gml_stan_nowy_data")).second, sha);
    EXPECT_EQ(dd::odcisk_z_cache_gml(stored->get_or("gml_przed_podzialem_data")).second, sha);
}

TEST_F(LegacyConfirmation, WithWritesPendingInTheCallersSessionTheStampGoesWithItsCommit) {
    const Value legacy = cached([](Value&) {});
    const std::int64_t id = database.add_project(Value::map(
        {{"gml_stan_nowy_data", kal::json::dumps(legacy)}, {"gml_stan_nowy_path", gml_path}}));
    kal::console::ConsoleCapture quiet;
    {
        const db::WriterGate gate = db::WriterGate::take(database.path().string());
        db::DbSession session(database.engine());
        const auto projekt = dc::pobierz_dane_projektu(Value(id), session);
        projekt->set("numer_zgloszenia", Value("GK.2"));
        session.flush(); // the file is now locked for other writers
        // Called directly, past the comparison with the file, so "abc" will do for a digest: it is
        // written as given. The pending write already holds the database, so a commit from a
        // second session could not get through; the stamp has to join this one.
        const Value stamped =
            dd::uzupelnij_odcisk_legacy_gml(*projekt, "gml_stan_nowy_data", legacy, "abc");
        EXPECT_EQ(stamped.size(), 2U);
        EXPECT_EQ(dd::odcisk_z_cache_gml(projekt->get_or("gml_stan_nowy_data")).second, "abc");
        // Without this commit both the new number and the stamp would be lost with the session.
        session.commit();
    }
    db::DbSession check(database.engine());
    const auto stored = dc::pobierz_dane_projektu(Value(id), check);
    EXPECT_EQ(stored->get_or("numer_zgloszenia"), Value("GK.2"));
    EXPECT_EQ(dd::odcisk_z_cache_gml(stored->get_or("gml_stan_nowy_data")).second, "abc");
}

// A run without the writer gate (a command that only reads the database)
// keeps the stamp in memory: the database keeps its list as it was, even
// when the same session later commits a change of its own under the gate,
// and the next run confirms the list again.
TEST_F(LegacyConfirmation, WithoutTheWriterGateTheStampStaysInMemory) {
    // The fixture's list was parsed without contours but is checked here as a new state, which is
    // read with them. It is still confirmed, because the generated file contains no contours.
    const Value legacy = cached([](Value&) {});
    const std::string text = kal::json::dumps(legacy);
    const std::int64_t id = database.add_project(
        Value::map({{"gml_stan_nowy_data", text}, {"gml_stan_nowy_path", gml_path}}));
    const std::string sha = kal::hash::sha256_file_hex(gml_path);
    // Opens a new session on each call, so it sees the database itself and not the stamped text in
    // the tested session's row.
    const auto stored_text = [&] {
        db::DbSession check(database.engine());
        return dc::pobierz_dane_projektu(Value(id), check)->get_or("gml_stan_nowy_data");
    };
    // Both rounds use the same project. The first must leave the stored list unstamped, or the
    // second would find a stamp, skip the confirmation and fail on the missing console line.
    for (const bool later_commit : {false, true}) {
        SCOPED_TRACE(later_commit ? "a later commit of the session" : "a reading run");
        db::DbSession session(database.engine());
        const auto projekt = dc::pobierz_dane_projektu(Value(id), session);
        kal::console::ConsoleCapture console;
        const Value stamped = dc::wymagaj_aktualnego_zrodla_gml(*projekt);
        EXPECT_NE(console.text().find("Uzupelniono odcisk legacy"), std::string::npos);
        EXPECT_EQ(dd::odcisk_z_cache_gml(projekt->get_or("gml_stan_nowy_data")).second, sha);
        // The stamp is in the row, yet the session has nothing pending; otherwise the later commit
        // would carry it along.
        EXPECT_FALSE(session.holds_uncommitted_writes());
        EXPECT_EQ(stored_text(), Value(text));
        if (later_commit) {
            // The gate is taken only after the stamping. It allows the change of the number to be
            // committed, but must not let the earlier stamp slip into the database with it.
            const db::WriterGate gate = db::WriterGate::take(database.path().string());
            projekt->set("numer_zgloszenia", Value("GK.3"));
            session.commit();
            db::DbSession check(database.engine());
            EXPECT_EQ(dc::pobierz_dane_projektu(Value(id), check)->get_or("numer_zgloszenia"),
                      Value("GK.3"));
        }
        EXPECT_EQ(stored_text(), Value(text));
        db::DbSession check(database.engine());
        const auto indexed = dd::IndexedParcelList::open(
            *dc::pobierz_dane_projektu(Value(id), check), "gml_stan_nowy_data");
        // Either there is no index of the list, or there is one that records no stamp, in step
        // with the stored text.
        EXPECT_TRUE(!indexed || indexed->stamp().empty());
    }
}

TEST_F(LegacyConfirmation, ARowOfNoSessionAndAMapChangeOnlyInMemory) {
    const Value legacy = cached([](Value&) {});
    // A row that belongs to no session has no database to write to, so the stamped text can only
    // go into the row itself.
    db::Projekt detached;
    detached.set("gml_stan_nowy_data", Value(kal::json::dumps(legacy)));
    const Value stamped =
        dd::uzupelnij_odcisk_legacy_gml(detached, "gml_stan_nowy_data", legacy, "abc");
    EXPECT_EQ(kal::json::parse(detached.get_or("gml_stan_nowy_data").as_str()), stamped);
    Value map = Value::map({{"id", 3}, {"gml_stan_nowy_data", kal::json::dumps(legacy)}});
    // A plain map is taken like a row and changed in place; the returned list must be the same for
    // both.
    EXPECT_EQ(dd::uzupelnij_odcisk_legacy_gml(map, "gml_stan_nowy_data", legacy, "abc"), stamped);
    // The map now holds the stamped list, as the row does; its other fields stay.
    EXPECT_EQ(kal::json::parse(map["gml_stan_nowy_data"].as_str()), stamped);
    EXPECT_EQ(map["id"], Value(3));
    // Still two keys: the stamped text replaced the old one and nothing was added beside it.
    EXPECT_EQ(map.size(), 2u);
}

} // namespace
