// The building change list made from a drawing change record: the states,
// the identifier modes, the parcels under the building, the outline of
// surveyed points and their warnings, the errors and the safe text.

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/drawing_lists/detail/internal.hpp"
#include "dossier_core/drawing_lists/drawing_building_list.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/tests/console_warnings.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/building_sheet_choices/building_sheet_choices.hpp"
#include "host/database/database.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::dossier_core {
namespace {

namespace db = kal::host::database;
namespace fs = std::filesystem;
using kal::host::sheet_items::DxfEntity;
using kal::host::sheet_items::EntityPtr;
using kal::host::sheet_items::PointList;
using Columns = std::vector<std::array<std::string, 2>>;

Value js(const std::string& text) { return kal::json::parse(text); }

std::string cell_xml(const std::string& text) {
    return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

/// A body with a placeholder paragraph and a table of `columns` grid columns
/// and one header row.
std::string table_body(int columns) {
    std::string grid;
    std::string header;
    for (int i = 0; i < columns; ++i) {
        grid += "<w:gridCol w:w=\"2000\"/>";
        header += cell_xml("k" + std::to_string(i));
    }
    return "<w:p><w:r><w:t>Obręb {OBREB}</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tblGrid>" + grid +
           "</w:tblGrid><w:tr>" + header + "</w:tr></w:tbl>";
}

const std::array<const char*, 12> kLabels = {
    "Obręb ewidencyjny",
    "Identyfikator TERYT obrębu ewidencyjnego",
    "Ulica",
    "Nr porządkowy",
    "Identyfikator działek, na których położony jest budynek",
    "Identyfikator budynku",
    "Nr księgi wieczystej dla nieruch. budynkowych",
    "Rodzaj wg KŚT",
    "Liczba kondygnacji",
    "Pole powierzchni zabudowy (z dokł. zapisu do 1m²)",
    "Łączne pole pow. użytkowej (z dokł. zapisu do 0,01m²)",
    "Kontur budynku",
};

const std::string kPremises =
    "Lokali wyodrębnionych: -\nLokali niewyodrębnionych: -\nPomieszczeń przynależnych do lokali: -";

/// The text of a cell as written: w:t texts, a w:br as a line break.
std::string text_of(const docx::Cell& c) {
    std::string text;
    c.element().walk([&text](const kal::xml::Element& node) {
        if (node.is(docx::W_NS, "t")) {
            text += node.text_or_empty();
        } else if (node.is(docx::W_NS, "br")) {
            text += "\n";
        }
        return true;
    });
    return text;
}

/// The old and new columns of the twelve appended rows; checks their
/// numbers and labels and the header row on the way.
Columns columns_of(const std::string& bytes) {
    const docx::Document document = docx::Document::open(bytes, "wynik");
    const std::vector<docx::Row> rows = document.tables().front().rows();
    EXPECT_EQ(rows.size(), 13u);
    Columns out;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<docx::Cell> cells = rows[i].cells_in_order();
        EXPECT_EQ(cells.size(), 4u);
        if (cells.size() < 4) {
            return out;
        }
        EXPECT_EQ(text_of(cells[0]), std::to_string(i));
        EXPECT_EQ(text_of(cells[1]), kLabels.at(i - 1));
        out.push_back({text_of(cells[2]), text_of(cells[3])});
    }
    return out;
}

EntityPtr egde(const PointList& points, const std::string& id) {
    auto entity = std::make_shared<DxfEntity>();
    entity->gml_code = "EGDE";
    entity->points = points;
    entity->gml_attributes = Value::map({{"identyfikator_dzialki", Value(id)}});
    return entity;
}

PointList rect(double x0, double y0, double x1, double y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

/// A surveyed point of the drawing at drawing position (easting, northing).
EntityPtr txt_point(const std::string& layer, double easting, double northing,
                    const Value& number) {
    auto entity = std::make_shared<DxfEntity>();
    entity->entity_type = "CIRCLE";
    entity->layer = layer;
    entity->points = {{easting, northing}};
    entity->gml_attributes = number.is_none() ? Value::map() : Value::map({{"nr_punktu", number}});
    return entity;
}

/// The project's fields that pass the location checks.
Value project_fields() {
    return Value::map({{"nazwa_pracy", Value("Inwentaryzacja")},
                       {"zgl_jednostka", Value("Przykładowo")},
                       {"zgl_obreb", Value("Obręb Drugi")},
                       {"zgl_id_obreb", Value("061304_5.0012")}});
}

/// A stored GML parcel over the rectangle given in drawing axes (easting,
/// northing): the project stores it in geodetic axes (northing first).
Value gml_parcel(const std::string& nr, double x0, double y0, double x1, double y1) {
    return Value::map({{"nr", Value(nr)},
                       {"id_full", Value("061304_5.0012." + nr)},
                       {"geometria", host_fixture::rect(y0, x0, y1, x1)}});
}

/// A `Dzialka` row over the rectangle given in drawing axes, stored in
/// geodetic axes.
Value parcel_row(const std::string& nr, double x0, double y0, double x1, double y1) {
    return Value::map(
        {{"numer_dzialki", Value(nr)},
         {"identyfikator_pelny", Value("061304_5.0012." + nr)},
         {"geometria_json", Value(kal::json::dumps(host_fixture::rect(y0, x0, y1, x1)))}});
}

class drawing_building_list : public host_fixture::Hosts {
protected:
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_budynku_rysunek_");
        host_fixture::Hosts::SetUp();
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        kal::host::building_sheet_choices::register_standin();
        kal::fs::set_module_dir(MODULE_NAME, m_dir);
        load();
        detail::module_state().reset_for_tests();
        set_template(table_body(4));
    }
    void TearDown() override {
        detail::module_state().reset_for_tests();
        kal::fs::clear_module_dir(MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    fs::path template_path() const {
        return m_dir / "szablony" / "operat" / "wzde_budynku_NOWY.docx";
    }
    void set_template(const std::string& body) const {
        kal::fs::write_file_bytes(template_path(), docx_fixture::package(body));
    }

    std::int64_t seed(const Value& fields) {
        m_projekt_id = project_fixture::seed_project(
            kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine, fields);
        return m_projekt_id;
    }

    /// The precinct name the table shows for the seeded project.
    std::string obreb() const {
        const auto session = otworz_sesje_bazy();
        const Value zmienne = mapuj_zmienne_projektu(
            RecordRef(*pobierz_dane_projektu(Value(m_projekt_id), *session)));
        const Value* value = zmienne.find("{OBREB}");
        return value != nullptr ? kal::py::py_str(*value) : std::string("-");
    }

    /// The columns of the list of a record; the console lines in `lines`.
    Columns generate(const std::string& record, const std::vector<EntityPtr>& entities = {},
                     const Value& opcje = Value()) {
        const kal::console::ConsoleCapture capture;
        const std::string bytes = generuj_wzde_budynku_z_encji(
            Value(m_projekt_id), czytaj_rekord_zmiany(js(record)), entities, opcje);
        lines = capture.text();
        return columns_of(bytes);
    }

    /// The parcels stored for the change of the record.
    static std::string cached(const std::string& record) {
        const auto& cache = detail::module_state().dzialki_wzde_budynku;
        const auto it = cache.find(detail::klucz_zmiany_budynku(czytaj_rekord_zmiany(js(record))));
        return it == cache.end() ? std::string("(brak)") : kal::py::py_repr(it->second);
    }

    fs::path m_dir;
    std::int64_t m_projekt_id = 0;
    std::string lines;
};

/// Surveyed points stored with the project, as {id, x (northing), y (easting)}.
std::string stored_points(const std::string& json) { return kal::json::dumps(js(json)); }

// --- the states ----------------------------------------------------------------

TEST_F(drawing_building_list, a_modified_building_shows_both_states_from_its_attributes) {
    Value fields = project_fields();
    fields.set("gml_cache_json",
               Value(kal::json::dumps(Value::list({gml_parcel("7", 0, 0, 100, 100)}))));
    // The corners (Y, X) = (10, 20), (30, 20), (30, 40), (10, 40) as surveyed points.
    fields.set("txt_wspolrzedne_terenowe_json", Value(stored_points(R"([
        {"id": "101", "x": 20, "y": 10}, {"id": "102", "x": 20, "y": 30},
        {"id": "103", "x": 40, "y": 30}, {"id": "104", "x": 40, "y": 10}])")));
    seed(fields);
    const Columns cols = generate(R"({"status": "modified", "local_id": "L1", "numer": "3",
        "old_points": [[10, 20], [30, 20], [30, 40], [10, 40]],
        "new_points": [[10, 20], [30, 20], [30, 40], [10, 40]],
        "old_attributes": {"id_budynku": "061304_5.0012.7_BUD", "powierzchnia_zabudowy": "120,4",
            "liczba_kondygnacji_nadziemnych": 2, "liczba_kondygnacji_podziemnych": 1,
            "rodzaj_budynku": "m", "adres_ulica": "Polna", "adres_numer": "5"},
        "new_attributes": {"id_budynku": "061304_5.0012.7_BUD", "powZabudowy": 130,
            "liczba_kondygnacji": 3, "rodzaj_kst": "104", "adres_ulica": "Łąkowa", "adres_numer": 7}})");
    const std::string o = obreb();
    EXPECT_NE(o, "-");
    const Columns expected = {
        {o, o},
        {"061304_5.0012", "061304_5.0012"},
        {"Polna", "Łąkowa"},
        {"5", "7"},
        {"061304_5.0012.7", "061304_5.0012.7"},
        {"061304_5.0012.7_BUD", "061304_5.0012.7_BUD"},
        {"-", "-"},
        {"110 (m)", "104 (s)"},
        {"Nadziemnych: 2\nPodziemnych: 1", "Nadziemnych: 3\nPodziemnych: 0"},
        {"120.4", "130"},
        {kPremises, kPremises},
        {"-", "101,102,103,104,101"},
    };
    EXPECT_EQ(cols, expected) << lines;
    EXPECT_EQ(lines.rfind("[WZDE BUD] === generuj_wzde_budynku_z_encji ===\n"
                          "[WZDE BUD] status=modified, numer=3, local_id=L1\n"
                          "[WZDE BUD] old_points=4, new_points=4\n"
                          "[WZDE BUD] entities=NIE\n"
                          "[WZDE BUD] old_points[0:2]=[[10, 20], [30, 20]]\n"
                          "[WZDE BUD] new_points[0:2]=[[10, 20], [30, 20]]\n",
                          0),
              0u)
        << lines;
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku(), std::vector<std::string>{});
}

TEST_F(drawing_building_list, each_status_blanks_its_column_and_applies_the_identifier_mode) {
    seed(project_fields());
    const std::string attrs =
        R"("old_attributes": {"id_budynku": "061304_5.0012.7_BUD", "rodzaj_kst": "g",
        "liczba_kondygnacji_nadziemnych": 1}, "new_attributes": {"id_budynku": "061304_5.0012.7_BUD",
        "rodzaj_kst": "g", "liczba_kondygnacji_nadziemnych": 2})";
    struct Case {
        const char* status;
        const char* opcje;
        bool before_blank;
        bool after_blank;
        const char* id_after;
    };
    const Case cases[] = {
        // "zostaw" by default: the identifier as the attributes give it.
        {"new", "null", true, false, "061304_5.0012.7_BUD"},
        {"new", R"({"identyfikator": "brak"})", true, false, "-"},
        {"new", R"({"identyfikator": "nowy"})", true, false, "061304_5.0012.nowy"},
        {"deleted", R"({"identyfikator": "brak"})", false, true, "-"},
        {"modified", "null", false, false, "061304_5.0012.7_BUD"},
        {"modified", R"({"identyfikator": "nowy"})", false, false, "061304_5.0012.nowy"},
        {"modified", R"({"identyfikator": "zostaw"})", false, false, "061304_5.0012.7_BUD"},
        // Undisclosed: the state before is blank and the mode defaults to "brak".
        {"modified", R"({"nieujawniony": true})", true, false, "-"},
        {"modified", R"({"nieujawniony": true, "identyfikator": "zostaw"})", true, false,
         "061304_5.0012.7_BUD"},
        // Any other status shows both states; the option has no effect on it.
        {"nieujawniony", R"({"nieujawniony": true})", false, false, "061304_5.0012.7_BUD"},
        {"zmieniony", "null", false, false, "061304_5.0012.7_BUD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + c.opcje);
        const Columns cols = generate(std::string(R"({"status": ")") + c.status +
                                          R"(", "local_id": "L", )" + attrs + "}",
                                      {}, js(c.opcje));
        ASSERT_EQ(cols.size(), 12u);
        for (std::size_t row = 0; row < 12; ++row) {
            if (c.before_blank) {
                EXPECT_EQ(cols[row][0], "-") << "row " << row + 1;
            }
            if (c.after_blank) {
                EXPECT_EQ(cols[row][1], "-") << "row " << row + 1;
            }
        }
        EXPECT_EQ(cols[5][1], c.after_blank ? "-" : c.id_after);
        EXPECT_EQ(cols[5][0], c.before_blank ? "-" : "061304_5.0012.7_BUD");
        EXPECT_EQ(cols[7][0], c.before_blank ? "-" : "108 (g)");
        EXPECT_EQ(cols[8][1], c.after_blank ? "-" : "Nadziemnych: 2\nPodziemnych: 0");
        EXPECT_EQ(cols[10][0], c.before_blank ? "-" : kPremises);
        EXPECT_EQ(cols[10][1], c.after_blank ? "-" : kPremises);
        // The project has no parcels: no precinct identifier in either state.
        EXPECT_EQ(cols[1], (std::array<std::string, 2>{"-", "-"}));
    }
}

TEST_F(drawing_building_list,
       a_mode_without_a_precinct_in_the_identifiers_takes_the_project_precinct) {
    Value fields = project_fields();
    fields.set("dzialki", Value::list({parcel_row("9", 500, 500, 510, 510)}));
    seed(fields);
    const Columns cols = generate(R"({"status": "new", "new_attributes": {"id_budynku": "BUD_1"}})",
                                  {}, js(R"({"identyfikator": "nowy"})"));
    EXPECT_EQ(cols[1][1], "061304_5.0012");
    EXPECT_EQ(cols[5][1], "061304_5.0012.nowy");
    // The options module is bound only when a mode applies: without it the
    // default mode still works, a mode fails.
    kal::plugin::Registry::instance().remove(kal::host::building_sheet_choices::MODULE_NAME);
    EXPECT_EQ(generate(R"({"status": "new", "new_attributes": {"id_budynku": "BUD_1"}})")[5][1],
              "BUD_1");
    EXPECT_THROW(generate(R"({"status": "new", "new_attributes": {}})", {},
                          js(R"({"identyfikator": "nowy"})")),
                 kal::ImportError);
}

TEST_F(drawing_building_list,
       the_address_before_falls_back_to_the_new_map_and_generated_ids_show_a_dash) {
    seed(project_fields());
    const Columns cols = generate(R"({"status": "modified", "local_id": "NOWY_12",
        "old_attributes": {"id_budynku": "", "adres_miejscowosc": "  "},
        "new_attributes": {"id_budynku": "BUDYNEK_4", "adres_ulica": "Polna", "adres_numer": "5a"}})");
    EXPECT_EQ(cols[2], (std::array<std::string, 2>{"Polna", "Polna"}));
    EXPECT_EQ(cols[3], (std::array<std::string, 2>{"5a", "5a"}));
    // The empty old identifier gives way to the local id, generated as well.
    EXPECT_EQ(cols[5], (std::array<std::string, 2>{"-", "-"}));
    // Storeys and kind missing: "-" and "?".
    EXPECT_EQ(cols[8], (std::array<std::string, 2>{"-", "-"}));
    EXPECT_EQ(cols[7], (std::array<std::string, 2>{"?", "?"}));
    // An old address present anywhere keeps it.
    const Columns own = generate(R"({"status": "modified", "local_id": "061304_5.0012.1_BUD",
        "old_attributes": {"adres_numer": 3}, "new_attributes": {"adres_ulica": "Polna", "adres_numer": "5a"}})");
    EXPECT_EQ(own[2], (std::array<std::string, 2>{"-", "Polna"}));
    EXPECT_EQ(own[3], (std::array<std::string, 2>{"3", "5a"}));
    EXPECT_EQ(own[5], (std::array<std::string, 2>{"061304_5.0012.1_BUD", "061304_5.0012.1_BUD"}));
}

TEST_F(drawing_building_list, the_built_up_area_comes_from_the_outline_when_no_value_is_stored) {
    seed(project_fields());
    // 20 m x 10.6 m = 212 m2; no area stored before, 0 after.
    const Columns cols = generate(R"({"status": "modified",
        "old_points": [[0, 0], [20, 0], [20, 10.6], [0, 10.6]],
        "new_points": [{"x": 0, "y": 0}, {"x": 20, "y": 0}, {"x": 20, "y": 10.6}, {"x": 0, "y": 10.6}],
        "old_attributes": {}, "new_attributes": {"powierzchnia_zabudowy": 0}})");
    EXPECT_EQ(cols[9], (std::array<std::string, 2>{"212", "212"}));
}

// --- the parcels ---------------------------------------------------------------

TEST_F(drawing_building_list,
       drawing_parcels_replace_those_of_a_changed_outline_and_join_an_unchanged_one) {
    seed(project_fields());
    const std::vector<EntityPtr> entities = {egde(rect(0, 0, 50, 50), "061304_5.0012.1"),
                                             egde(rect(50, 0, 100, 50), "061304_5.0012.2")};
    const std::string unchanged = R"({"status": "modified", "local_id": "A",
        "old_points": [[10, 10], [20, 10], [20, 20], [10, 20]], "new_points": [[10, 10], [20, 10], [20, 20], [10, 20]],
        "old_attributes": {"dzialki_ids": ["061304_5.0012.9"]}, "new_attributes": {"dzialki_ids": ["061304_5.0012.9"]}})";
    Columns cols = generate(unchanged, entities);
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"061304_5.0012.9\n061304_5.0012.1",
                                                   "061304_5.0012.9\n061304_5.0012.1"}));
    EXPECT_NE(lines.find("[WZDE BUD] Szukam dzialek w encjach edytora (2 EGDE)\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[WZDE BUD] Encje -> dot: ['061304_5.0012.9', '061304_5.0012.1'], nowe: "
                         "['061304_5.0012.9', '061304_5.0012.1']\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(cached(unchanged), "['061304_5.0012.9', '061304_5.0012.1']");
    // Moved onto the second parcel (45..60: 50 and 100 m2): the drawing decides.
    const std::string moved = R"({"status": "modified", "local_id": "A",
        "old_points": [[10, 10], [20, 10], [20, 20], [10, 20]], "new_points": [[45, 10], [60, 10], [60, 20], [45, 20]],
        "old_attributes": {"dzialki_ids": ["061304_5.0012.9"]}, "new_attributes": {"dzialki_ids": ["061304_5.0012.9"]}})";
    cols = generate(moved, entities);
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"061304_5.0012.9\n061304_5.0012.1",
                                                   "061304_5.0012.2\n061304_5.0012.1"}));
    EXPECT_EQ(cached(moved), "['061304_5.0012.2', '061304_5.0012.1']");
    // A deleted building keeps the parcels of its state before.
    const std::string deleted = R"({"status": "deleted", "local_id": "A",
        "old_points": [[45, 10], [60, 10], [60, 20], [45, 20]], "old_attributes": {}})";
    cols = generate(deleted, entities);
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"061304_5.0012.2\n061304_5.0012.1", "-"}));
    EXPECT_EQ(cached(deleted), "['061304_5.0012.2', '061304_5.0012.1']");
}

TEST_F(drawing_building_list, cached_parcel_lists_answer_without_entities_and_rows_answer_last) {
    Value fields = project_fields();
    fields.set("gml_cache_json",
               Value(kal::json::dumps(
                   Value::list({gml_parcel("1", 0, 0, 50, 50), gml_parcel("2", 50, 0, 100, 50)}))));
    seed(fields);
    // A new building: the overlap with the cached lists replaces the named parcel.
    Columns cols =
        generate(R"({"status": "new", "new_points": [[40, 10], [70, 10], [70, 20], [40, 20]],
        "new_attributes": {"dzialka_id_full": "061304_5.0012.99"}})");
    EXPECT_EQ(cols[4][1], "061304_5.0012.2\n061304_5.0012.1");
    // An unchanged outline keeps the named parcels; an empty old list is filled by overlap.
    cols =
        generate(R"({"status": "modified", "old_points": [[10, 10], [20, 10], [20, 20], [10, 20]],
        "new_points": [[10, 10], [20, 10], [20, 20], [10, 20]],
        "old_attributes": {}, "new_attributes": {"dzialka_id_full": "061304_5.0012.99"}})");
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"061304_5.0012.1", "061304_5.0012.99"}));
    EXPECT_EQ(lines.find("Fallback na baze danych"), std::string::npos) << lines;
}

// After a division the new state lists the parcels of the new state only:
// the parent 810/3, replaced by 810/5 and 810/6, is found there neither by
// outline nor by reference.
TEST_F(drawing_building_list, the_new_state_keeps_to_the_parcels_of_the_new_state) {
    Value fields = project_fields();
    Value parent = gml_parcel("810/3", 0, 0, 100, 50);
    parent.set("gml_id", Value("PL.D_061304_5.0012.810/3"));
    fields.set("gml_cache_json", Value(kal::json::dumps(Value::list({parent}))));
    fields.set("gml_stan_nowy_data",
               Value(kal::json::dumps(Value::list(
                   {gml_parcel("810/5", 0, 0, 50, 50), gml_parcel("810/6", 50, 0, 100, 50)}))));
    seed(fields);
    Columns cols =
        generate(R"({"status": "modified", "old_points": [[10, 10], [20, 10], [20, 20], [10, 20]],
        "new_points": [[10, 10], [30, 10], [30, 20], [10, 20]], "old_attributes": {}, "new_attributes": {}})");
    EXPECT_EQ(cols[4][1], "061304_5.0012.810/5");
    // An unchanged outline keeps the parcels the attributes name: a
    // reference to the parent names none in the new state.
    cols =
        generate(R"({"status": "modified", "old_points": [[60, 10], [70, 10], [70, 20], [60, 20]],
        "new_points": [[60, 10], [70, 10], [70, 20], [60, 20]], "old_attributes": {},
        "new_attributes": {"dzialki_gml_ids": ["PL.D_061304_5.0012.810/3"]}})");
    EXPECT_EQ(cols[4][1], "061304_5.0012.810/6");
}

// A division drawn in the editor: the ended parcel 809/1 drawn as deleted,
// its successors 809/3 and 809/4 as new, and a building left standing across
// their new boundary.  Each state names the parcels drawn in it, and the list
// kept for the metadata is the new state's; without the drawing the new state
// comes from the project's new-state parcels, not from the register's rows.
TEST_F(drawing_building_list, each_state_names_the_parcels_drawn_or_stored_in_it) {
    const auto drawn = [](const std::string& nr, double x0, double x1, const char* status) {
        EntityPtr entity = egde(rect(x0, 0, x1, 50), "061304_5.0012." + nr);
        entity->gml_status = status;
        return entity;
    };
    const std::vector<EntityPtr> entities = {
        drawn("809/1", 0, 100, "deleted"), drawn("809/3", 0, 60, "new"),
        drawn("809/4", 60, 100, "new"), drawn("810", 100, 200, "")};
    const std::string across = R"({"status": "modified", "local_id": "B7", "numer": "7",
        "old_points": [[40, 10], [70, 10], [70, 20], [40, 20]],
        "new_points": [[40, 10], [70, 10], [70, 20], [40, 20]],
        "old_attributes": {}, "new_attributes": {}})";
    Value fields = project_fields();
    fields.set("dzialki", Value::list({parcel_row("809/1", 0, 0, 100, 50)}));
    fields.set("gml_cache_json",
               Value(kal::json::dumps(Value::list({gml_parcel("809/1", 0, 0, 100, 50)}))));
    seed(fields);
    Columns cols = generate(across, entities);
    EXPECT_EQ(cols[4][0], "061304_5.0012.809/1") << lines;
    EXPECT_EQ(cols[4][1], "061304_5.0012.809/3\n061304_5.0012.809/4") << lines;
    EXPECT_EQ(cached(across), "['061304_5.0012.809/3', '061304_5.0012.809/4']");
    // A building the work pulls down keeps the parcels of the old state.
    const std::string pulled_down = R"({"status": "deleted", "local_id": "B8", "numer": "8",
        "old_points": [[40, 10], [70, 10], [70, 20], [40, 20]], "new_points": [],
        "old_attributes": {}, "new_attributes": {}})";
    generate(pulled_down, entities);
    EXPECT_EQ(cached(pulled_down), "['061304_5.0012.809/1']");

    fields.set("gml_stan_nowy_data",
               Value(kal::json::dumps(Value::list(
                   {gml_parcel("809/3", 0, 0, 60, 50), gml_parcel("809/4", 60, 0, 100, 50)}))));
    seed(fields);
    cols = generate(across);
    EXPECT_EQ(cols[4][0], "061304_5.0012.809/1") << lines;
    EXPECT_EQ(cols[4][1], "061304_5.0012.809/3\n061304_5.0012.809/4") << lines;
    EXPECT_EQ(cached(across), "['061304_5.0012.809/3', '061304_5.0012.809/4']");
}

TEST_F(drawing_building_list, parcel_rows_are_searched_when_nothing_else_names_a_parcel) {
    Value fields = project_fields();
    // The building 0..10 x 0..10 covers row 5 by 60 m2, row 6 by 35 m2,
    // row 7 by exactly 1 m2 (left out) and row 8 by 1.5 m2 (kept, listed last).
    fields.set("dzialki",
               Value::list({parcel_row("7", 9.5, 0, 20, 2), parcel_row("5", -10, -10, 6, 20),
                            parcel_row("6", 6, 0, 9.5, 10), parcel_row("8", 4, -5, 5, 1.5)}));
    seed(fields);
    const Columns cols =
        generate(R"({"status": "modified", "old_points": [[0, 0], [10, 0], [10, 10], [0, 10]],
        "new_points": [], "old_attributes": {}, "new_attributes": {}})");
    EXPECT_EQ(cols[4][0], "061304_5.0012.5\n061304_5.0012.6\n061304_5.0012.8");
    EXPECT_EQ(cols[4][1], "-");
    EXPECT_NE(lines.find("[WZDE BUD] Fallback na baze danych...\n[WZDE BUD] Dzialek w bazie: 4\n"),
              std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[WZDE BUD] DB stan dot: 5 (60.00 m2)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[WZDE BUD] Stan nowy: brak punktow budynku (0)\n"), std::string::npos)
        << lines;
    // The TERYT identifier of the precinct comes from the first row.
    EXPECT_EQ(cols[1][0], "061304_5.0012");
    // No hit at all: "-".
    const Columns none =
        generate(R"({"status": "modified", "old_points": [[100, 100], [110, 100], [110, 110]],
        "old_attributes": {}, "new_attributes": {}})");
    EXPECT_EQ(none[4], (std::array<std::string, 2>{"-", "-"}));
}

TEST_F(drawing_building_list, parcel_rows_meet_the_outline_in_geodetic_axes) {
    Value fields = project_fields();
    // Row 11 lies along the easting (E 0..100, N 0..10), row 12 along the
    // northing (E 0..10, N 10..100); both are stored northing first.
    fields.set("dzialki",
               Value::list({parcel_row("11", 0, 0, 100, 10), parcel_row("12", 0, 10, 10, 100)}));
    seed(fields);
    // The building E 20..40, N 2..8 stands on row 11 only: as (Y, X) pairs
    // before and as geodetic {x, y} maps after.  Read with its axes swapped
    // it would stand on row 12.
    const Columns cols = generate(R"({"status": "modified",
        "old_points": [[20, 2], [40, 2], [40, 8], [20, 8]],
        "new_points": [{"x": 2, "y": 20}, {"x": 2, "y": 40}, {"x": 8, "y": 40}, {"x": 8, "y": 20}],
        "old_attributes": {}, "new_attributes": {}})");
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"061304_5.0012.11", "061304_5.0012.11"}))
        << lines;
    EXPECT_NE(lines.find("[WZDE BUD] DB stan dot: 11 (120.00 m2)\n"), std::string::npos) << lines;
    EXPECT_NE(lines.find("[WZDE BUD] DB stan nowy: 11 (120.00 m2)\n"), std::string::npos) << lines;
}

TEST_F(drawing_building_list,
       an_outline_of_geodetic_maps_meets_drawing_parcels_and_surveyed_points_in_their_axes) {
    Value fields = project_fields();
    fields.set("txt_wspolrzedne_terenowe_json", Value(stored_points(R"([
        {"id": "201", "x": 20, "y": 1}, {"id": "202", "x": 20, "y": 9},
        {"id": "203", "x": 30, "y": 9}, {"id": "204", "x": 30, "y": 1}])")));
    seed(fields);
    // Parcel A lies along the northing (E 0..10, N 0..40), B along the
    // easting (E 20..60, N 0..10); the building E 1..9, N 20..30 as
    // {x: northing, y: easting} stands on A, and its corners are the
    // stored points.  Read with its axes swapped it would stand on B.
    const std::vector<EntityPtr> entities = {egde(rect(0, 0, 10, 40), "061304_5.0012.1"),
                                             egde(rect(20, 0, 60, 10), "061304_5.0012.2")};
    const Columns cols = generate(R"({"status": "modified", "local_id": "M",
        "old_points": [{"x": 20, "y": 1}, {"x": 20, "y": 9}, {"x": 30, "y": 9}, {"x": 30, "y": 1}],
        "new_points": [{"x": 20, "y": 1}, {"x": 20, "y": 9}, {"x": 30, "y": 9}, {"x": 30, "y": 1}],
        "old_attributes": {}, "new_attributes": {}})",
                                  entities);
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"061304_5.0012.1", "061304_5.0012.1"})) << lines;
    EXPECT_EQ(cols[11], (std::array<std::string, 2>{"-", "201,202,203,204,201"})) << lines;
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku(), std::vector<std::string>{});
}

TEST_F(drawing_building_list, without_any_parcel_the_precinct_identifier_is_a_dash) {
    Value fields = project_fields();
    fields.set("dzialki", Value::list({Value::map({{"numer_dzialki", Value("3")},
                                                   {"identyfikator_pelny", Value("3")}})}));
    seed(fields);
    EXPECT_EQ(generate(R"({"status": "modified", "old_attributes": {}, "new_attributes": {}})")[1],
              (std::array<std::string, 2>{"-", "-"}));
}

// --- the outline -----------------------------------------------------------------

TEST_F(drawing_building_list, drawing_points_name_the_vertices_within_a_centimetre) {
    seed(project_fields());
    // Vertices (Y, X): (10, 20), (30, 20), (30, 40), (10, 40).  Point 3 stands
    // 0.0099 m off its vertex, point 4 0.0101 m: the fourth vertex is skipped.
    const std::vector<EntityPtr> entities = {
        txt_point("TXT_PUNKTY", 10, 20, Value("1")),
        txt_point("txt_punkty", 30, 20, Value(2)),
        txt_point("Txt_Punkty", 30.0099, 40, Value("3")),
        txt_point("TXT_PUNKTY", 10, 40.0101, Value("4")),
        // Ignored: no number, another layer.
        txt_point("TXT_PUNKTY", 10, 40, Value()),
        txt_point("PIKIETY", 10, 40, Value("9")),
    };
    const std::string record = R"({"status": "modified", "local_id": "B7",
        "old_points": [[10, 20], [30, 20], [30, 40], [10, 40]], "new_points": [[10, 20], [30, 20], [30, 40], [10, 40]],
        "old_attributes": {}, "new_attributes": {}})";
    // The fourth vertex has no point within a centimetre: the outline is
    // partial, so the cell reads "-" and not "1,2,3,1".
    Columns cols = generate(record, entities);
    EXPECT_EQ(cols[11], (std::array<std::string, 2>{"-", "-"}));
    EXPECT_NE(lines.find("[WZDE BUD] Kontur: 4 pkt TXT z encji edytora\n"), std::string::npos)
        << lines;
    EXPECT_NE(lines.find("[WZDE BUD] Kontur: dopasowane numery=['1', '2', '3', '1']\n"),
              std::string::npos)
        << lines;
    // The warning names the vertex in geodetic axes: X the northing, Y the easting.
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku(),
              std::vector<std::string>{"WZDE budynku B7: wierzcholek X=40.00 Y=10.00 nie ma "
                                       "pikiety w TXT (najblizsza 0.010 m) - "
                                       "kontur budynku niepelny, w wykazie \"-\". Wykonaj eksport "
                                       "TXT operatu (pikiety w wierzcholkach) "
                                       "i wygeneruj WZDE ponownie."});
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku(), std::vector<std::string>{});
    // Within a centimetre every vertex has its point: the whole outline.
    std::vector<EntityPtr> near = entities;
    near[3] = txt_point("TXT_PUNKTY", 10, 40.0099, Value("4"));
    cols = generate(record, near);
    EXPECT_EQ(cols[11][1], "1,2,3,4,1");
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku(), std::vector<std::string>{});
}

TEST_F(drawing_building_list,
       drawing_points_hide_the_stored_ones_and_fewer_than_three_matches_give_a_dash) {
    Value fields = project_fields();
    fields.set("txt_wspolrzedne_terenowe_json", Value(stored_points(R"([
        {"id": "S1", "x": 20, "y": 10}, {"id": "S2", "x": 20, "y": 30}, {"id": "S3", "x": 40, "y": 30}])")));
    seed(fields);
    const std::string record = R"({"status": "new", "local_id": "B8",
        "new_points": [[10, 20], [30, 20], [30, 40]], "new_attributes": {}})";
    // The stored points match all three vertices.
    EXPECT_EQ(generate(record)[11][1], "S1,S2,S3,S1");
    EXPECT_NE(lines.find("[WZDE BUD] Kontur: 3 pkt TXT z bazy danych\n"), std::string::npos)
        << lines;
    // One drawing point hides them: two vertices stay unmatched.
    const Columns cols = generate(record, {txt_point("TXT_PUNKTY", 10, 20, Value("D1"))});
    EXPECT_EQ(cols[11][1], "-");
    EXPECT_NE(lines.find("[WZDE BUD] Kontur: dopasowane numery=None\n"), std::string::npos)
        << lines;
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku().size(), 2u);
}

TEST_F(drawing_building_list, no_surveyed_point_at_all_warns_whatever_the_status) {
    Value fields = project_fields();
    fields.set("txt_wspolrzedne_terenowe_json", Value("nie json"));
    seed(fields);
    const Columns cols = generate(R"({"status": "deleted", "local_id": "B9",
        "old_points": [[10, 20], [30, 20], [30, 40]], "old_attributes": {}})");
    EXPECT_EQ(cols[11], (std::array<std::string, 2>{"-", "-"}));
    EXPECT_NE(lines.find("[WZDE BUD] Blad parsowania TXT z bazy: "), std::string::npos) << lines;
    EXPECT_NE(lines.find("[WZDE BUD] UWAGA: Brak punktow TXT (ani w encjach, ani w bazie)\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(pobierz_ostrzezenia_wzde_budynku(),
              std::vector<std::string>{
                  "WZDE budynku B9: brak punktow TXT - kontur budynku pusty. Wykonaj eksport "
                  "TXT operatu i wygeneruj WZDE ponownie."});
}

// --- errors, the cache, the text ---------------------------------------------------

TEST_F(drawing_building_list, errors_name_the_template_the_project_and_the_missing_map) {
    seed(project_fields());
    const DrawingChangeRecord modified =
        czytaj_rekord_zmiany(js(R"({"status": "modified", "new_attributes": {}})"));
    const kal::console::ConsoleMute mute;
    try {
        generuj_wzde_budynku_z_encji(Value(m_projekt_id), modified);
        FAIL() << "brak bledu";
    } catch (const kal::TypeError& e) {
        EXPECT_EQ(std::string(e.what()), "Atrybuty budynku (\u201eold_attributes\u201d) rekordu "
                                         "zmiany musz\u0105 by\u0107 map\u0105, a "
                                         "s\u0105: brak warto\u015bci (null)");
    }
    try {
        generuj_wzde_budynku_z_encji(Value(4711), modified);
        FAIL() << "brak bledu";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Nie znaleziono projektu o ID 4711");
    }
    set_template("<w:p><w:r><w:t>bez tabeli</w:t></w:r></w:p>");
    const DrawingChangeRecord fresh = czytaj_rekord_zmiany(js(R"({"status": "new", "local_id": "N",
        "new_attributes": {"dzialka_id_full": "061304_5.0012.3"}})"));
    try {
        generuj_wzde_budynku_z_encji(Value(m_projekt_id), fresh);
        FAIL() << "brak bledu";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Szablon nie zawiera tabeli");
    }
    // The parcels were stored before the document failed.
    EXPECT_EQ(kal::py::py_repr(metadane_wzde_budynku(fresh)),
              "{'dzialka_numer': '3', 'dzialki_budynku': ['061304_5.0012.3'], 'typ': 'nowy'}");
    set_template(table_body(3));
    EXPECT_THROW(generuj_wzde_budynku_z_encji(Value(m_projekt_id), fresh), kal::ValueError);
    fs::remove(template_path());
    // No project 4711: the template is the first failure.
    try {
        generuj_wzde_budynku_z_encji(Value(4711), fresh);
        FAIL() << "brak bledu";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Brak szablonu: " + template_path().string());
    }
}

TEST_F(drawing_building_list, values_enter_as_text_without_the_characters_xml_forbids) {
    seed(project_fields());
    const Columns cols = generate(
        "{\"status\": \"new\", \"local_id\": \"B\\u000b7\", \"new_attributes\": {\"adres_ulica\": "
        "\"<w:t>A&B\\u0001</w:t>\", \"rodzaj_budynku\": \"]]>\\u0008x\"}}");
    // Each dropped character is told, naming the building and the field.
    EXPECT_EQ(dossier_core_tests::operat_warnings(lines),
              "[OPERAT] UWAGA: budynek B7, pole Ulica (stan nowy): usunięto znaki niedozwolone w "
              "dokumencie (kody 1)\n"
              "[OPERAT] UWAGA: budynek B7, pole Identyfikator budynku (stan nowy): usunięto znaki "
              "niedozwolone w "
              "dokumencie (kody 11)\n"
              "[OPERAT] UWAGA: budynek B7, pole Rodzaj wg KŚT (stan nowy): usunięto znaki "
              "niedozwolone w dokumencie "
              "(kody 8)\n");
    EXPECT_EQ(cols[5][1], "B7");
    EXPECT_EQ(cols[2][1], "<w:t>A&B</w:t>");
    EXPECT_EQ(cols[7][1], "]]>x");
}

TEST_F(drawing_building_list,
       a_call_with_entities_prints_their_number_and_a_new_building_has_no_old_outline) {
    seed(project_fields());
    generate(R"({"status": "new", "new_points": [[0, 0], [1, 0], [1, 1]], "new_attributes": {}})",
             {egde(rect(0, 0, 1, 1), "1"), txt_point("X", 0, 0, Value())});
    EXPECT_NE(lines.find("[WZDE BUD] old_points=0, new_points=3\n[WZDE BUD] entities=TAK (2)\n"
                         "[WZDE BUD] new_points[0:2]=[[0, 0], [1, 0]]\n"),
              std::string::npos)
        << lines;
    EXPECT_EQ(lines.find("old_points[0:2]"), std::string::npos) << lines;
}

} // namespace
} // namespace kal::dossier_core
