/*
 * Checks the stored form of a point mapping: a record is written to a map or JSON text, read back,
 * and refused when a key is missing or holds the wrong kind of value. The same sample record
 * serves the round trip, the key order and the damage cases. The remaining tests cover the helpers
 * that turn parcel links and boundary orders into plain JSON lists and maps, and the timestamp of
 * a run.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/errors.hpp"
#include "common/sys/clock.hpp"
#include "common/value/json.hpp"
#include "dossier_core/point_matching/point_mapping_runs.hpp"

namespace {

namespace dc = kal::dossier_core;
using kal::Value;

// Fills the record with values that a careless round trip would change: a repeated parcel id,
// whole-number floats, numbers kept as text ("5.0" beside "5.00", "1e3"), empty strings, non-ASCII
// letters and an empty boundary list.
dc::PointMappingRecord sample_record() {
    dc::PointMappingRecord record;
    record.lista_id_dzialek = Value::list({Value(7), Value(3), Value(7)});
    record.zrodlo_danych = "GML";
    record.tryb_podzialu = true;
    record.wydarzenia = kal::json::parse(
        R"([{"typ": "modified", "idx_baz": 0, "idx_now": 1, "zmienione_atrybuty": ["stb", "x"]},
            {"typ": "new_podzialowy", "idx_now": 0}, {"typ": "deleted", "idx_baz": 1}])");
    record.wydarzenia_wzde_punktow =
        kal::json::parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 0}])");
    record.unique_base_points = kal::json::parse(
        R"([{"full_id": "PL.1", "id": "Ż1", "id_punktu": "Ż1", "nr_w_operacie": "", "x": "5.0", "y": "6",
             "spd": "-", "isd": "-", "stb": "2", "operat": "P.1.2024"},
            {"full_id": "", "id": "", "id_punktu": "", "nr_w_operacie": "", "x": "1e3", "y": "7.125",
             "spd": "-", "isd": "-", "stb": "-", "operat": "-"}])");
    record.all_new_points = kal::json::parse(
        R"([{"full_id": "", "x": "5.00", "y": "6", "w_gml": false, "zrd": "-", "bpp": "-"},
            {"full_id": "PL.1", "x": "5.01", "y": "6", "w_gml": true, "zrd": "ł", "bpp": "0.10"}])");
    record.wzde_new_points = kal::json::parse(R"([{"x": "5.0", "y": "6"}])");
    record.new_point_parcel_nrs = kal::json::parse(R"({"0": ["12/1"], "1": ["12/2", "12/1"]})");
    record.new_parcel_boundary_order =
        kal::json::parse(R"({"12/1": [[5.0, 6.0], [7.0, 8.0]], "12/2": []})");
    record.wzde_point_parcel_nrs = kal::json::parse(R"({"0": ["12"]})");
    record.wzde_parcel_boundary_order = kal::json::parse(R"({"12": [[5.0, 6.0]]})");
    // Sixty-four characters, the length a signature has in a real run.
    record.source_signature = std::string(64, 'a');
    record.data_mapowania = "2024-03-07 14:05:09";
    record.tryb_automatyczny = true;
    return record;
}

/// Every number of a value with its kind, so that 5.0 read back as 5 shows.
std::string kinds(const Value& value) {
    if (value.is_map()) {
        std::string out = "{";
        // Entries are written in the map's own order, so two maps with the same entries in a
        // different order give different texts.
        for (const auto& [key, item] : value.as_map()) {
            out += key + ":" + kinds(item) + ",";
        }
        return out + "}";
    }
    if (value.is_sequence()) {
        std::string out = "[";
        for (const Value& item : value.elements()) {
            out += kinds(item) + ",";
        }
        return out + "]";
    }
    if (value.is_bool()) {
        return value.as_bool() ? "b1" : "b0";
    }
    if (value.is_int()) {
        return "i" + std::to_string(value.as_int());
    }
    if (value.is_float()) {
        // The JSON text of a float keeps its point: 5.0 becomes "f5.0", while the int 5 becomes
        // "i5".
        return "f" + kal::json::dumps(value);
    }
    if (value.is_str()) {
        return "s" + value.as_str();
    }
    // Kinds not handled above, null among them, share this mark.
    return "?";
}

TEST(point_mapping_record, json_text_reads_back_into_the_same_record) {
    const dc::PointMappingRecord record = sample_record();
    const std::string text = record.to_json();
    // Non-ASCII letters are written as themselves.
    EXPECT_NE(text.find("\"Ż1\""), std::string::npos);
    const dc::PointMappingRecord back = dc::PointMappingRecord::from_json(text);
    // Comparing the kind texts is stricter than comparing numbers by value, where 5 and 5.0 may
    // count as equal. The text comparison below then covers the exact spelling of the JSON.
    EXPECT_EQ(kinds(back.to_value()), kinds(record.to_value()));
    EXPECT_EQ(back.to_json(), text);
    EXPECT_TRUE(back.new_parcel_boundary_order["12/1"][0][0].is_float());
    EXPECT_TRUE(back.wydarzenia[0]["idx_now"].is_int());
    EXPECT_EQ(back.tryb_automatyczny, std::optional<bool>(true));
}

TEST(point_mapping_record, keys_in_their_order_and_the_automatic_flag_last) {
    const std::vector<std::string> keys = {
        "wersja_mapowania",        "lista_id_dzialek",           "zrodlo_danych",
        "tryb_podzialu",           "tylko_gml_przed_podzialem",  "wydarzenia",
        "wydarzenia_wzde_punktow", "unique_base_points",         "all_new_points",
        "wzde_new_points",         "new_point_parcel_nrs",       "new_parcel_boundary_order",
        "wzde_point_parcel_nrs",   "wzde_parcel_boundary_order", "source_signature",
        "data_mapowania"};
    dc::PointMappingRecord record = sample_record();
    std::vector<std::string> automatic = keys;
    automatic.push_back("tryb_automatyczny");
    EXPECT_EQ(record.to_value().keys(), automatic);
    // Without a value the flag's key is left out altogether, not written as null. That is how a
    // manual record differs from an automatic one, and reading such a text back must leave the
    // optional empty.
    record.tryb_automatyczny.reset();
    EXPECT_EQ(record.to_value().keys(), keys);
    const dc::PointMappingRecord manual = dc::PointMappingRecord::from_json(record.to_json());
    EXPECT_FALSE(manual.tryb_automatyczny.has_value());
    // A fresh record carries the format version 2.
    EXPECT_EQ(dc::PointMappingRecord().to_value()["wersja_mapowania"], Value(2));
    EXPECT_TRUE(dc::PointMappingRecord().to_value()["wersja_mapowania"].is_int());
}

TEST(point_mapping_record, damaged_stored_records_are_refused_with_the_key) {
    struct Case {
        const char* change;
        const char* key;
    };
    const Case cases[] = {
        {R"({"wersja_mapowania": null})", "wersja_mapowania"},
        {R"({"wersja_mapowania": 2.0})", "wersja_mapowania"},
        {R"({"wersja_mapowania": true})", "wersja_mapowania"},
        {R"({"lista_id_dzialek": {}})", "lista_id_dzialek"},
        {R"({"zrodlo_danych": 1})", "zrodlo_danych"},
        {R"({"tryb_podzialu": 1})", "tryb_podzialu"},
        {R"({"wydarzenia": "[]"})", "wydarzenia"},
        {R"({"new_point_parcel_nrs": []})", "new_point_parcel_nrs"},
        {R"({"source_signature": null})", "source_signature"},
        {R"({"tryb_automatyczny": "tak"})", "tryb_automatyczny"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Value stored = sample_record().to_value();
        const Value change = kal::json::parse(c.change);
        // One key of an otherwise good record is replaced, so a refusal can only come from that
        // key. In the second case the version 2.0 is refused although it equals 2, and in the
        // sixth 1 does not pass for true.
        for (const auto& [key, value] : change.as_map()) {
            stored.set(key, value);
        }
        try {
            dc::PointMappingRecord::from_value(stored);
            ADD_FAILURE() << "accepted";
        } catch (const kal::ValueError& error) {
            // Finding the prefix at position 0 means that the message starts with it. The test
            // below then requires the name of the damaged key in the same message, so a user can
            // tell what is broken.
            EXPECT_EQ(
                std::string(error.what()).rfind("Zapisane mapowanie punktow jest uszkodzone: ", 0),
                0u);
            EXPECT_NE(std::string(error.what()).find(c.key), std::string::npos) << error.what();
        }
    }
    // A missing key is as bad as a wrong one; tryb_automatyczny is the key that may be absent. A
    // list in place of the map is refused in the same way, while text that is not JSON at all
    // fails in the parser with its own error type.
    Value missing = sample_record().to_value();
    missing.erase("data_mapowania");
    EXPECT_THROW(dc::PointMappingRecord::from_value(missing), kal::ValueError);
    EXPECT_THROW(dc::PointMappingRecord::from_value(Value::list()), kal::ValueError);
    EXPECT_THROW(dc::PointMappingRecord::from_json("{"), kal::JsonDecodeError);
}

TEST(point_mapping_record, parcel_links_and_boundary_orders_made_ready_for_storing) {
    Value links = Value::map();
    // JSON has no sets or tuples, so both must come out as lists. The map's keys keep their
    // insertion order, "3" before "0", and are not sorted.
    links.set("3", Value::set({Value("12/1"), Value("12/2")}));
    links.set("0", Value::tuple({Value("7")}));
    const Value stored = dc::powiazania_punktow_do_zapisu(links);
    EXPECT_EQ(stored.keys(), (std::vector<std::string>{"3", "0"}));
    ASSERT_TRUE(stored["3"].is_list());
    // The members taken from the set are checked by size and membership, not by position.
    EXPECT_EQ(stored["3"].size(), 2u);
    EXPECT_TRUE(stored["3"].includes(Value("12/1")));
    EXPECT_TRUE(stored["3"].includes(Value("12/2")));
    EXPECT_EQ(stored["0"], Value::list({Value("7")}));
    // Links kept by position in a list get their positions as text keys.
    const Value by_position =
        dc::powiazania_punktow_do_zapisu(Value::list({Value::set({Value("1")}), Value::set({})}));
    EXPECT_EQ(by_position.keys(), (std::vector<std::string>{"0", "1"}));
    // A point without parcels keeps its key with an empty list, so positions and keys stay in
    // step.
    EXPECT_EQ(by_position["1"], Value::list());

    Value order = Value::map();
    order.set("12/1", Value::list({Value::tuple({Value(5.0), Value(6.0)}),
                                   Value::tuple({Value(7.0), Value(8.0)})}));
    const Value ring = dc::kolejnosc_granic_do_zapisu(order)["12/1"];
    EXPECT_EQ(kal::json::dumps(ring), "[[5.0, 6.0], [7.0, 8.0]]");
    EXPECT_TRUE(ring[0].is_list());
    Value bad = Value::map();
    // A place with a single coordinate is no [x, y] pair and is refused instead of being stored
    // short.
    bad.set("1", Value::list({Value::tuple({Value(5.0)})}));
    EXPECT_THROW(dc::kolejnosc_granic_do_zapisu(bad), kal::TypeError);
}

TEST(point_mapping_record, links_and_orders_of_the_mapping_input_made_ready_for_storing) {
    const std::vector<kal::Value> links = {Value::set({Value("12/1"), Value("12/2")}),
                                           Value::set({})};
    const Value stored = dc::powiazania_punktow_do_zapisu(links);
    EXPECT_EQ(kal::json::dumps(stored), R"({"0": ["12/1", "12/2"], "1": []})");
    // These overloads take the typed containers of the mapping input instead of Values. The
    // rounding has already happened in coordinate_key, so 7.004 is stored as 7.0, and a parcel
    // without points still gets its key with an empty list.
    const std::vector<std::pair<std::string, std::vector<dc::CoordinateKey>>> orders = {
        {"12/1", {dc::coordinate_key(5.0, 6.0), dc::coordinate_key(7.004, 8.0)}}, {"3", {}}};
    const Value ring = dc::kolejnosc_granic_do_zapisu(orders);
    EXPECT_EQ(kal::json::dumps(ring), R"({"12/1": [[5.0, 6.0], [7.0, 8.0]], "3": []})");
    EXPECT_TRUE(ring["12/1"][1][0].is_float());
}

TEST(point_mapping_record, the_date_of_a_run_has_nineteen_characters) {
    // The clock stands still until the end of the scope. Month, day and hour are padded to two
    // digits, which keeps the length at 4+1+2+1+2+1+2+1+2+1+2 = 19.
    kal::clock::ScopedFixedClock at(kal::DateTime(2024, 3, 7, 14, 5, 9));
    EXPECT_EQ(dc::data_mapowania_teraz(), "2024-03-07 14:05:09");
}

} // namespace
