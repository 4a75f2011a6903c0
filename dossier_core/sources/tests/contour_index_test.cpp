#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/hash.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/landuse/landuse.hpp"
#include "dossier_core/sources/contour_index.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace db = kal::host::database;
using kal::Value;

const std::string kSample = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";

/// The stamp of the hand-written projects: the digest of their file's bytes "abc".
const std::string ABC_SHA256 = kal::hash::sha256_hex("abc");

Value rect(double x0, double y0, double x1, double y1) {
    return Value::list({Value::map({{"x", x0}, {"y", y0}}), Value::map({{"x", x1}, {"y", y0}}),
                        Value::map({{"x", x1}, {"y", y1}}), Value::map({{"x", x0}, {"y", y1}})});
}

Value contour(const char* id, const char* ofu, const Value& points) {
    return Value::map({{"lokalny_id", id}, {"ofu", ofu}, {"_points", points}});
}

std::string dumps(const Value& value) {
    kal::json::DumpOptions options;
    options.ensure_ascii = false;
    return kal::json::dumps(value, options);
}

class contour_index : public ::testing::Test {
protected:
    project_fixture::SeededDatabase database;
    std::filesystem::path file = database.path().string() + ".gml";

    void SetUp() override { std::ofstream(file, std::ios::binary) << "abc"; }
    void TearDown() override { std::filesystem::remove(file); }

    /// A project whose new-state list (one stamped record) and contour
    /// texts are written with their indexes, as project init writes them.
    std::int64_t project(const Value& base_uzytki, const Value& extract,
                         const std::string& path) const {
        const std::string stan_nowy =
            R"([{"nr": "1", "_operat_source_sha256": ")" + ABC_SHA256 + R"("}])";
        const std::int64_t id = database.add_project(
            Value::map({{"gml_stan_nowy_data", Value(stan_nowy)},
                        {"gml_stan_nowy_path", Value(path)},
                        {"gml_kontury_uzytkow_json", Value(dumps(base_uzytki))}}));
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), id, "gml_stan_nowy_data",
                                        stan_nowy.size(), kal::json::parse(stan_nowy));
        dc::zapisz_indeks_konturow(session.connection(), id, base_uzytki, Value::list(), extract);
        session.connection().exec("COMMIT");
        return id;
    }
    std::int64_t rows_of(std::int64_t id) const {
        kal::sqlite::Connection connection(database.path().string(), kal::sqlite::Access::ReadOnly);
        auto rows = connection.prepare(
            "SELECT (SELECT count(*) FROM stan_projektu_kontury WHERE projekt_id = ?1) + "
            "(SELECT count(*) FROM stan_projektu_kontury_zrodlo WHERE projekt_id = ?1)");
        rows.bind(1, kal::sqlite::Param::of_int(id));
        return rows.step() ? rows.column_int(0) : -1;
    }
};

std::vector<std::string> ids_of(const Value& records) {
    std::vector<std::string> ids;
    for (const Value& record : records.elements()) {
        ids.push_back(record["lokalny_id"].as_str());
    }
    return ids;
}

// The contours of the new state, merged as the recalculation merges them
// (a version of the file replaces the base one, an ended one goes), are found
// by their envelopes as the overlay's tree finds them: an envelope that
// touches counts, one a centimetre away does not; each list in merged order.
TEST_F(contour_index, contours_are_found_by_their_envelopes_in_merged_order) {
    const Value base =
        Value::list({contour("A", "R", rect(0, 0, 10, 10)), contour("B", "Ps", rect(10, 0, 20, 10)),
                     contour("C", "B", rect(100, 100, 110, 110))});
    Value ended = contour("C", "B", rect(100, 100, 110, 110));
    ended.set("koniec_wersja_obiekt", Value("2024-01-01"));
    const Value extract = Value::map(
        {{"kontury_uzytkow", Value::list({contour("B", "Ls", rect(10, 0, 20, 10)), ended,
                                          contour("D", "W", rect(20.01, 0, 30, 10))})},
         {"kontury_klasyfikacyjne",
          Value::list({Value::map({{"lokalny_id", "K"}, {"_points", rect(0, 0, 5, 5)}})})}});
    const std::int64_t id = project(base, extract, file.string());
    db::DbSession session(database.engine());
    const auto indexed =
        d::IndexedContours::open(session.connection(), id, ABC_SHA256, file.string());
    ASSERT_TRUE(indexed.has_value());
    EXPECT_EQ(indexed->land_use_count(), 3u); // A, B of the file, D
    // A parcel right of A reaching to 20 touches B; D begins 1 cm beyond.
    const auto [uzytki, klasy] = indexed->meeting({{12, 2, 20, 8}});
    EXPECT_EQ(ids_of(uzytki), (std::vector<std::string>{"B"}));
    EXPECT_EQ(uzytki.at(0)["ofu"], Value("Ls"));
    EXPECT_TRUE(klasy.empty());
    // Two parcels, each contour once, in merged order.
    const auto [both, soil] = indexed->meeting({{25, 1, 26, 2}, {-5, -5, 0, 0}, {9, 9, 11, 11}});
    EXPECT_EQ(ids_of(both), (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(ids_of(soil), (std::vector<std::string>{"K"}));
    // The ended contour is gone; nothing meets an empty envelope.
    EXPECT_TRUE(indexed->meeting({{101, 101, 102, 102}}).first.empty());
    const double nan = std::nan("");
    EXPECT_TRUE(indexed->meeting({{nan, nan, nan, nan}}).first.empty());
}

// The index is read only for the file it was made from, by digest and path;
// none is written without the list's stamp or without land-use contours in
// the file (whose reading tells of it).
TEST_F(contour_index, the_index_is_read_only_for_its_file) {
    const Value base = Value::list({contour("A", "R", rect(0, 0, 10, 10))});
    const Value extract =
        Value::map({{"kontury_uzytkow", Value::list({contour("B", "Ls", rect(0, 0, 5, 5))})}});
    const std::int64_t id = project(base, extract, file.string());
    db::DbSession session(database.engine());
    EXPECT_TRUE(d::IndexedContours::open(session.connection(), id, ABC_SHA256, file.string()));
    EXPECT_FALSE(
        d::IndexedContours::open(session.connection(), id, ABC_SHA256 + "0", file.string()));
    EXPECT_FALSE(d::IndexedContours::open(session.connection(), id, "", file.string()));
    EXPECT_FALSE(
        d::IndexedContours::open(session.connection(), id, ABC_SHA256, file.string() + ".inny"));
    EXPECT_FALSE(d::IndexedContours::open(session.connection(), id + 1, ABC_SHA256, file.string()));

    const std::int64_t bare =
        project(base, Value::map({{"kontury_uzytkow", Value::list()}}), file.string());
    EXPECT_EQ(rows_of(bare), 0);
    EXPECT_FALSE(d::IndexedContours::open(session.connection(), bare, ABC_SHA256, file.string()));
}

TEST_F(contour_index, every_write_of_a_source_column_or_the_project_row_drops_the_index) {
    struct Case {
        const char* statement;
        bool kept;
    };
    const Case cases[] = {
        {"UPDATE projekty SET gml_kontury_uzytkow_json = gml_kontury_uzytkow_json WHERE id = ?",
         false},
        {"UPDATE projekty SET gml_kontury_klasyfikacyjne_json = '[]' WHERE id = ?", false},
        {"UPDATE projekty SET gml_stan_nowy_path = gml_stan_nowy_path WHERE id = ?", false},
        {"UPDATE projekty SET gml_stan_nowy_data = gml_stan_nowy_data WHERE id = ?", false},
        {"DELETE FROM projekty WHERE id = ?", false},
        {"UPDATE projekty SET nazwa_pracy = 'Podział', gml_cache_json = '[]' WHERE id = ?", true},
    };
    const Value base = Value::list({contour("A", "R", rect(0, 0, 10, 10))});
    const Value extract =
        Value::map({{"kontury_uzytkow", Value::list({contour("B", "Ls", rect(0, 0, 5, 5))})}});
    for (const Case& c : cases) {
        const std::int64_t id = project(base, extract, file.string());
        ASSERT_EQ(rows_of(id), 3) << c.statement; // two contours and the header
        {
            db::DbSession session(database.engine());
            auto update = session.connection().prepare(c.statement);
            update.bind(1, kal::sqlite::Param::of_int(id));
            update.step();
        }
        EXPECT_EQ(rows_of(id), c.kept ? 3 : 0) << c.statement;
    }
    // A new project row never finds an index left under its id.
    const std::int64_t id = project(base, extract, file.string());
    {
        db::DbSession session(database.engine());
        session.connection().exec("DELETE FROM stan_projektu_kontury_zrodlo");
        session.connection().exec("INSERT INTO stan_projektu_kontury_zrodlo VALUES (" +
                                  std::to_string(id + 1) + ", 'x', 'y', 1, 0)");
    }
    const std::int64_t next = database.add_project(Value::map({{"nazwa_pracy", "Nowy"}}));
    ASSERT_EQ(next, id + 1);
    EXPECT_EQ(rows_of(next), 0);
}

// On the sample, the recalculation of a few parcels through the index (made
// from the file's extract, as project init makes it) gives what the reading
// of the file gives, parcel by parcel, without reading the file; a parcel
// far from every contour stays as it was.
TEST_F(contour_index, the_recalculation_through_the_index_is_that_of_the_file) {
    kal::host::ledger_timeline_reader::register_standin();
    kal::host::ellipsoid_area::register_standin();
    kal::register_reader::reset_module_for_tests();
    Value extract;
    {
        kal::console::ConsoleMute mute;
        extract = kal::register_reader::parse_gml(kSample, true);
    }
    const Value stamped = dc::oznacz_dane_gml_zrodlem(extract["parcels"], Value(kSample));
    const std::string stan_nowy = dumps(stamped);
    const std::int64_t id = database.add_project(Value::map(
        {{"gml_stan_nowy_data", Value(stan_nowy)},
         {"gml_stan_nowy_path", Value(kSample)},
         {"gml_kontury_uzytkow_json", Value(dumps(extract["kontury_uzytkow"]))},
         {"gml_kontury_klasyfikacyjne_json", Value(dumps(extract["kontury_klasyfikacyjne"]))}}));
    {
        db::DbSession session(database.engine());
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), id, "gml_stan_nowy_data",
                                        stan_nowy.size(), stamped);
        dc::zapisz_indeks_konturow(session.connection(), id, extract["kontury_uzytkow"],
                                   extract["kontury_klasyfikacyjne"], extract);
        session.connection().exec("COMMIT");
    }
    Value some = Value::list();
    for (const std::size_t i : {0u, 5u, 11u}) {
        some.push_back(stamped[i]);
    }
    Value far = stamped[3];
    Value points = Value::list();
    for (const Value& point : far["_points"].elements()) {
        Value moved = point;
        moved.set("x", Value(kal::py::float_or_none(point["x"]).value_or(0.0) + 50000.0));
        points.push_back(moved);
    }
    far.set("_points", points);
    some.push_back(far);

    db::DbSession session(database.engine());
    const std::shared_ptr<const db::Projekt> projekt = session.get<db::Projekt>(id);
    ASSERT_TRUE(projekt);
    for (const Value& parcels : {some, stamped}) {
        Value from_file;
        {
            kal::console::ConsoleMute mute;
            from_file = dc::refresh_state_new_klasouzytki_from_project_contours(projekt, parcels);
        }
        kal::console::ConsoleCapture capture;
        const Value indexed = d::refresh_state_new_klasouzytki_checked_source(
            projekt, parcels, std::nullopt, {}, std::nullopt, Value());
        // The file was not read: its reader tells of every parcel it reads.
        EXPECT_EQ(capture.text().find("[PARSER]"), std::string::npos);
        ASSERT_EQ(indexed.size(), parcels.size());
        std::size_t recalculated = 0;
        for (std::size_t i = 0; i < parcels.size(); ++i) {
            EXPECT_EQ(indexed[i], from_file[i]) << i;
            recalculated += indexed[i].find("_klasouzytki_z_przeciecia") != nullptr ? 1 : 0;
        }
        EXPECT_GE(recalculated, 2u);
    }
    EXPECT_EQ(d::refresh_state_new_klasouzytki_checked_source(
                  projekt, Value::list({far}), std::nullopt, {}, std::nullopt, Value())[0],
              far);

    // Parcels stamped by another file read the file.
    Value other = some[0];
    other.set("_operat_source_sha256", Value(ABC_SHA256));
    kal::console::ConsoleCapture capture;
    static_cast<void>(d::refresh_state_new_klasouzytki_checked_source(
        projekt, Value::list({other}), std::nullopt, {}, std::nullopt, Value()));
    EXPECT_NE(capture.text().find("[PARSER]"), std::string::npos);
}

} // namespace
