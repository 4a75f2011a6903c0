// The boundary-point change list of one parcel on small hand-written
// projects: the register rows read for its base points.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace db = kal::host::database;
namespace fs = std::filesystem;
namespace pw = kal::host::point_pairing_window;
using kal::Value;

/// A table of `columns` grid columns and one row of empty cells.
std::string table_xml(int columns) {
    std::string grid;
    std::string cells;
    // Grid columns and cells grow in the same pass, so the single row has exactly as many cells as
    // the grid has columns: table_xml(2) gives two of each, table_xml(18) eighteen.
    for (int i = 0; i < columns; ++i) {
        grid += R"(<w:gridCol w:w="500"/>)";
        cells += "<w:tc><w:p>" + docx_fixture::run("N") + "</w:p></w:tc>";
    }
    return "<w:tbl><w:tblPr/><w:tblGrid>" + grid + "</w:tblGrid><w:tr>" + cells + "</w:tr></w:tbl>";
}

// Each test gets its own directory, database file and document template. A test calls seed first,
// because add_register_point and generate both work on the project id that seed stores.
class register_base_points : public host_fixture::Hosts {
protected:
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_punkty_register_rows_");
        host_fixture::Hosts::SetUp();
        // The file is created before it is registered, and both calls build the same path under
        // m_dir, so m_dir has to be set by then.
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        m_dialogs = pw::register_headless_dialogs();
        // The module directory points at m_dir before load runs, and the template written below
        // lands under that same directory.
        kal::fs::set_module_dir(dc::MODULE_NAME, m_dir);
        dc::load();
        kal::fs::write_file_bytes(m_dir / "szablony" / "operat" / "wzde_punkty.docx",
                                  docx_fixture::package(table_xml(2) + "<w:p/>" + table_xml(18)));
    }
    void TearDown() override {
        // The module directory setting outlives a single test, so it is cleared here; the
        // directory itself is removed last, when the setting no longer refers to it.
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    std::shared_ptr<db::Engine> engine() const {
        return kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine;
    }
    /// A project with one parcel "7" whose stored point list is `stored`.
    void seed(const Value& stored, Value fields = Value::map({{"numer_zgloszenia", "GK.1.2026"}})) {
        fields.set("dzialki", Value::list({Value::map({{"numer_dzialki", "7"},
                                                       {"identyfikator_pelny", "061304_5.0012.7"},
                                                       {"punkty_graniczne_json", stored}})}));
        m_projekt_id = project_fixture::seed_project(engine(), fields);
        db::DbSession session(engine());
        // The id is read back with a query on the project; first() is enough because seed stores
        // exactly one parcel. The result is dereferenced at once, so a missing row is not
        // tolerated.
        m_parcel_id = *session.query<db::Dzialka>()
                           .filter(db::col("projekt_id") == Value(m_projekt_id))
                           .first()
                           ->id();
    }
    void add_register_point(const Value& columns) const {
        db::DbSession session(engine());
        auto row = std::make_shared<db::PunktGraniczny>();
        row->set("projekt_id", Value(m_projekt_id));
        // Only the given columns are set, so leaving out "x" or "y" is how a test makes a row
        // without that coordinate.
        for (const std::string& key : columns.keys()) {
            row->set(key, columns[key]);
        }
        session.add(row);
        session.commit();
    }
    static dc::GenerujWzdePunktowOptions ready(const Value& events, const Value& points) {
        dc::GenerujWzdePunktowOptions options;
        options.wydarzenia_gotowe = events;
        options.punkty_nowe_gotowe = points;
        options.generuj_mimo_brakow = true;
        return options;
    }
    dc::WzdePointsDocument generate(const Value& ids,
                                    const dc::GenerujWzdePunktowOptions& options) const {
        return dc::generuj_wzde_punktow(Value(m_projekt_id), ids, options);
    }

    fs::path m_dir;
    std::int64_t m_projekt_id = 0;
    std::int64_t m_parcel_id = 0;
    std::shared_ptr<pw::HeadlessPairingDialogs> m_dialogs;
};

TEST_F(register_base_points, register_rows_without_a_coordinate_give_the_empty_text) {
    // The stored list cannot be read, so the register rows give the base
    // points; a row without a coordinate has the empty text there, never the
    // word of a null value, and a stored number its shortest decimal form.
    seed(Value("[zepsute"));
    // This row has no x, and its y is the integer 7, expected back as "7.0".
    add_register_point(
        Value::map({{"id_punktu", "A.1"}, {"y", 7}, {"dzialki_powiazane_json", R"(["7"])"}}));
    // The mirror case: y is absent and x is a large whole float, expected as "5600000.0" and not
    // in exponent form.
    add_register_point(Value::map(
        {{"id_punktu", "A.2"}, {"x", 5600000.0}, {"dzialki_powiazane_json", R"(["7"])"}}));
    const Value base =
        generate(Value::list({Value(m_parcel_id)}), ready(Value::list(), Value::list()))
            .metadata["punkty_bazowe"];
    // A fatal assertion, since the lines below index elements 0 and 1; they are expected in the
    // order the rows were added, A.1 first.
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(base[0]["x"], Value(""));
    EXPECT_EQ(base[0]["y"], Value("7.0"));
    EXPECT_EQ(base[1]["x"], Value("5600000.0"));
    EXPECT_EQ(base[1]["y"], Value(""));
}

} // namespace
