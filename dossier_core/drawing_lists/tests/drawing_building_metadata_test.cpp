// The key of a building change, the outline change test and the metadata of
// a building change list made from a drawing change record.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/drawing_lists/detail/internal.hpp"
#include "dossier_core/drawing_lists/drawing_building_list.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::dossier_core::detail {
namespace {

using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using kal::host::sheet_items::PointList;

Value js(const char* text) { return kal::json::parse(text); }

DrawingChangeRecord record(const char* json) { return czytaj_rekord_zmiany(js(json)); }

EntityPtr parcel(double x0, double y0, double x1, double y1, const std::string& id) {
    auto entity = std::make_shared<DxfEntity>();
    entity->gml_code = "EGDE";
    entity->points = PointList{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    entity->gml_attributes = Value::map({{"identyfikator_dzialki", Value(id)}});
    return entity;
}

class drawing_building_metadata : public host_fixture::LoadedHosts {
protected:
    void SetUp() override {
        host_fixture::LoadedHosts::SetUp();
        module_state().reset_for_tests();
    }
    void TearDown() override {
        module_state().reset_for_tests();
        host_fixture::LoadedHosts::TearDown();
    }

    /// The metadata with the console lines of the search dropped.
    static Value metadata(const DrawingChangeRecord& zmiana,
                          const std::vector<EntityPtr>& entities = {},
                          const Value& opcje = Value()) {
        const kal::console::ConsoleMute mute;
        return metadane_wzde_budynku(zmiana, entities, opcje);
    }
};

TEST_F(drawing_building_metadata, a_change_key_tells_apart_any_field_and_blanks_false_values) {
    const std::string key =
        klucz_zmiany_budynku(record(R"({"local_id": "B1", "numer": 7, "status": "new"})"));
    EXPECT_EQ(key,
              klucz_zmiany_budynku(record(R"({"local_id": "B1", "numer": "7", "status": "new"})")));
    EXPECT_NE(key, klucz_zmiany_budynku(
                       record(R"({"local_id": "B1", "numer": 7, "status": "modified"})")));
    EXPECT_NE(key,
              klucz_zmiany_budynku(record(R"({"local_id": "B2", "numer": 7, "status": "new"})")));
    // Absent, null, 0 and "" are all the empty text (a file's record never
    // holds null, the host's may).
    const std::string blank = klucz_zmiany_budynku(record("{}"));
    DrawingChangeRecord falsy = record(R"({"numer": 0, "status": ""})");
    falsy.local_id = Value();
    EXPECT_EQ(blank, klucz_zmiany_budynku(falsy));
    // The three texts are kept apart, whatever they hold.
    EXPECT_NE(klucz_zmiany_budynku(record(R"({"local_id": "a,b", "numer": ""})")),
              klucz_zmiany_budynku(record(R"({"local_id": "a", "numer": "b"})")));
    EXPECT_NE(klucz_zmiany_budynku(record(R"({"local_id": "a", "numer": ""})")),
              klucz_zmiany_budynku(record(R"({"local_id": "", "numer": "a"})")));
}

TEST_F(drawing_building_metadata,
       an_outline_changes_when_the_symmetric_difference_exceeds_the_tolerance) {
    const Value square = js("[[0, 0], [10, 0], [10, 10], [0, 10]]");
    struct Case {
        const char* old_points;
        const char* new_points;
        double tolerance;
        bool changed;
    };
    const Case cases[] = {
        {"[]", "[]", 0.0001, false},
        {"null", "[]", 0.0001, false},
        {"[]", "[[0, 0], [10, 0], [10, 10]]", 0.0001, true},
        {"[[0, 0], [10, 0], [10, 10]]", "null", 0.0001, true},
        {"[[0, 0], [10, 0], [10, 10], [0, 10]]", "[[0, 0], [10, 0], [10, 10], [0, 10], [0, 0]]",
         0.0001, false},
        // The same ring from another vertex and with maps.
        {"[[0, 0], [10, 0], [10, 10], [0, 10]]",
         R"([{"x": 10, "y": 10}, {"x": 0, "y": 10}, {"x": 0, "y": 0}, {"x": 10, "y": 0}])", 0.0001,
         false},
        // A long outline as (Y, X) pairs and as geodetic maps of the same
        // points is unchanged; the maps with the pairs' numbers are swapped.
        {"[[0, 0], [20, 0], [20, 10], [0, 10]]",
         R"([{"x": 0, "y": 0}, {"x": 0, "y": 20}, {"x": 10, "y": 20}, {"x": 10, "y": 0}])", 0.0001,
         false},
        {"[[0, 0], [20, 0], [20, 10], [0, 10]]",
         R"([{"x": 0, "y": 0}, {"x": 20, "y": 0}, {"x": 20, "y": 10}, {"x": 0, "y": 10}])", 0.0001,
         true},
        // A sliver of 0.00005 m2 stays within the default tolerance, 0.0002 does not.
        {"[[0, 0], [1, 0], [1, 1], [0, 1]]", "[[0, 0], [1, 0], [1, 1.00005], [0, 1.00005]]", 0.0001,
         false},
        {"[[0, 0], [1, 0], [1, 1], [0, 1]]", "[[0, 0], [1, 0], [1, 1.0002], [0, 1.0002]]", 0.0001,
         true},
        // A difference of exactly 5 m2: equal to the tolerance is no change.
        {"[[0, 0], [10, 0], [10, 10], [0, 10]]", "[[0, 0], [10, 0], [10, 10.5], [0, 10.5]]", 5.0,
         false},
        {"[[0, 0], [10, 0], [10, 10], [0, 10]]", "[[0, 0], [10, 0], [10, 10.5], [0, 10.5]]", 4.999,
         true},
        // No polygon of either: changed.
        {"[[0, 0], [1, 1], [2, 2]]", "[[0, 0], [1, 1], [2, 2]]", 0.0001, true},
        {"[[0, 0], [10, 0], [10, 10], [0, 10]]", R"([["a", 0], [10, 0], [10, 10], [0, 10]])",
         0.0001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.old_points) + " / " + c.new_points);
        EXPECT_EQ(geometria_budynku_zmieniona(js(c.old_points), js(c.new_points), c.tolerance),
                  c.changed);
    }
    EXPECT_FALSE(geometria_budynku_zmieniona(square, square));
}

TEST_F(drawing_building_metadata,
       the_cached_parcels_are_taken_once_then_the_attributes_and_the_drawing_answer) {
    const DrawingChangeRecord zmiana = record(R"({
        "status": "new", "local_id": "B1", "numer": "1",
        "new_points": [[1, 1], [9, 1], [9, 9], [1, 9]],
        "new_attributes": {"dzialki_ids": ["141201_1.0001.5"]}})");
    const std::vector<EntityPtr> entities = {parcel(0, 0, 10, 10, "141201_1.0001.77")};
    module_state().dzialki_wzde_budynku[klucz_zmiany_budynku(zmiana)] =
        Value::list({Value("141201_1.0001.123/4"), Value("141201_1.0001.9")});
    EXPECT_EQ(
        kal::py::py_repr(metadata(zmiana, entities)),
        "{'dzialka_numer': '123/4', 'dzialki_budynku': ['141201_1.0001.123/4', '141201_1.0001.9'], "
        "'typ': 'nowy'}");
    EXPECT_EQ(module_state().dzialki_wzde_budynku.count(klucz_zmiany_budynku(zmiana)), 0u);
    // Asked again: the attributes name the parcel.
    EXPECT_EQ(kal::py::py_repr(metadata(zmiana, entities)),
              "{'dzialka_numer': '5', 'dzialki_budynku': ['141201_1.0001.5'], 'typ': 'nowy'}");
    // Without attributes the drawing's parcels under the outline answer.
    const DrawingChangeRecord bare = record(R"({
        "status": "modified", "new_points": [[1, 1], [9, 1], [9, 9], [1, 9]], "new_attributes": {}})");
    EXPECT_EQ(kal::py::py_repr(metadata(bare, entities)),
              "{'dzialka_numer': '77', 'dzialki_budynku': ['141201_1.0001.77']}");
    // Nothing anywhere: an empty map, no "typ" even for a new building.
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "new"})"), entities)), "{}");
    EXPECT_EQ(kal::py::py_repr(metadata(bare)), "{}");
}

TEST_F(drawing_building_metadata,
       an_outline_of_geodetic_maps_meets_the_drawing_parcels_in_drawing_axes) {
    // Parcel A lies along the northing (E 0..10, N 0..40), B along the
    // easting (E 20..60, N 0..10).
    const std::vector<EntityPtr> entities = {parcel(0, 0, 10, 40, "141201_1.0001.1"),
                                             parcel(20, 0, 60, 10, "141201_1.0001.2")};
    // The building E 1..9, N 20..30 as {x: northing, y: easting} stands on
    // A; read as (easting, northing) it would stand on B.
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "modified", "new_attributes": {},
        "new_points": [{"x": 20, "y": 1}, {"x": 20, "y": 9}, {"x": 30, "y": 9}, {"x": 30, "y": 1}]})"),
                                        entities)),
              "{'dzialka_numer': '1', 'dzialki_budynku': ['141201_1.0001.1']}");
    // The same outline as (Y, X) pairs.
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "modified", "new_attributes": {},
        "new_points": [[1, 20], [9, 20], [9, 30], [1, 30]]})"),
                                        entities)),
              "{'dzialka_numer': '1', 'dzialki_budynku': ['141201_1.0001.1']}");
}

TEST_F(drawing_building_metadata, a_deleted_building_answers_with_its_old_parcels) {
    const std::vector<EntityPtr> entities = {parcel(0, 0, 10, 10, "141201_1.0001.1"),
                                             parcel(20, 0, 30, 10, "141201_1.0001.2")};
    // Its old attributes, not the new ones.
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "deleted",
        "old_attributes": {"dzialka_id_full": "141201_1.0001.8"},
        "new_attributes": {"dzialka_id_full": "141201_1.0001.9"}})"),
                                        entities)),
              "{'dzialka_numer': '8', 'dzialki_budynku': ['141201_1.0001.8']}");
    // No attributes and no new outline: the parcels under the old one.
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "deleted",
        "old_points": [[21, 1], [29, 1], [29, 9], [21, 9]], "new_points": []})"),
                                        entities)),
              "{'dzialka_numer': '2', 'dzialki_budynku': ['141201_1.0001.2']}");
    // An empty new map for a modified building falls back to the old one.
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "modified",
        "old_attributes": {"dzialki_ids": ["57"]}, "new_attributes": {}})"))),
              "{'dzialka_numer': '57', 'dzialki_budynku': ['57']}");
}

// After a division drawn in the editor the metadata names the parcels of
// the state searched: the new outline among the parcels not drawn as
// deleted, the old outline of a building without a new one among those not
// drawn as new.
TEST_F(drawing_building_metadata, the_parcels_searched_are_those_drawn_in_the_state) {
    const auto drawn = [](double x0, double x1, const std::string& id, const char* status) {
        EntityPtr entity = parcel(x0, 0, x1, 10, id);
        entity->gml_status = status;
        return entity;
    };
    const std::vector<EntityPtr> entities = {drawn(0, 20, "141201_1.0001.5/1", "deleted"),
                                             drawn(0, 12, "141201_1.0001.5/2", "new"),
                                             drawn(12, 20, "141201_1.0001.5/3", "new")};
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "modified", "new_attributes": {},
        "new_points": [[8, 1], [14, 1], [14, 9], [8, 9]]})"),
                                        entities)),
              "{'dzialka_numer': '5/2', 'dzialki_budynku': ['141201_1.0001.5/2', "
              "'141201_1.0001.5/3']}");
    EXPECT_EQ(kal::py::py_repr(metadata(record(R"({"status": "deleted",
        "old_points": [[8, 1], [14, 1], [14, 9], [8, 9]], "new_points": []})"),
                                        entities)),
              "{'dzialka_numer': '5/1', 'dzialki_budynku': ['141201_1.0001.5/1']}");
}

TEST_F(drawing_building_metadata, an_undisclosed_building_is_marked_only_when_modified) {
    struct Case {
        const char* status;
        const char* opcje;
        const char* expected;
    };
    const Case cases[] = {
        {"modified", R"({"nieujawniony": true})",
         "{'wzde_stan': 'nieujawniony', 'wzde_identyfikator': 'brak'}"},
        {"modified", R"({"nieujawniony": 1, "identyfikator": "nowy"})",
         "{'wzde_stan': 'nieujawniony', 'wzde_identyfikator': 'nowy'}"},
        {"modified", R"({"nieujawniony": true, "identyfikator": 12})",
         "{'wzde_stan': 'nieujawniony', 'wzde_identyfikator': '12'}"},
        {"modified", R"({"nieujawniony": true, "identyfikator": ""})",
         "{'wzde_stan': 'nieujawniony', 'wzde_identyfikator': 'brak'}"},
        {"new", R"({"nieujawniony": true})", "{}"},
        {"nieujawniony", R"({"nieujawniony": true})", "{}"},
        {"modified", R"({"nieujawniony": false, "identyfikator": "nowy"})", "{}"},
        {"modified", R"({})", "{}"},
        {"modified", "null", "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.opcje);
        const DrawingChangeRecord zmiana = czytaj_rekord_zmiany(
            Value::map({{"status", Value(c.status)}, {"new_attributes", Value::map()}}));
        EXPECT_EQ(kal::py::py_repr(metadata(zmiana, {}, js(c.opcje))), c.expected);
    }
}

} // namespace
} // namespace kal::dossier_core::detail
