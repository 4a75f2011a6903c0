// The boundary-point change list of one parcel on small hand-written
// projects: the template check, the parcel choice, the base points from the
// parcel row or the register rows, the new points of each source, the
// pairing (ready events, the dialog, division mode), the check of missing
// register data and the rows written.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sqlite/sqlite.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "dossier_core/dossier_core.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "dossier_core/tests/docx_fixture.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"
#include "host/point_pairing_window/point_pairing_window.hpp"
#include "host/review_windows/review_windows.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace fs = std::filesystem;
namespace pw = kal::host::point_pairing_window;
namespace windows = kal::host::review_windows;
using kal::Value;
using kal::json::parse;

/// A table of `columns` grid columns and one row whose cells hold `text`.
std::string table_xml(int columns, const std::string& text) {
    // The grid and the cells grow in the same loop, so a table has as many cells in its row as
    // grid columns. The tests that read cells by index and the one that counts grid columns depend
    // on the two agreeing.
    std::string grid;
    std::string cells;
    for (int i = 0; i < columns; ++i) {
        grid += R"(<w:gridCol w:w="500"/>)";
        cells += "<w:tc><w:p>" + docx_fixture::run(text) + "</w:p></w:tc>";
    }
    return "<w:tbl><w:tblPr/><w:tblGrid>" + grid + "</w:tblGrid><w:tr>" + cells + "</w:tr></w:tbl>";
}

/// The template: a heading table with the parcel's placeholder, then the
/// points table with its heading row.
std::string two_tables() {
    // Two tables are the least the generator accepts, since a template with one table is refused.
    // The second one is 18 columns wide because the tests look up cells in the written rows by
    // fixed index, up to column 12.
    return table_xml(2, "{NUMER_DZIALKI}") + "<w:p/>" + table_xml(18, "Nagłówek");
}

// The project most tests start from. Its notification number is the text that turns up as the
// operat of field-list points that bring none, so the expected "GK.6640.1.2026" in those tests
// comes from here. The precinct identifier is the prefix parcel() puts before the parcel number.
Value project_fields() {
    return Value::map({{"nazwa_pracy", "Pomiar"},
                       {"numer_zgloszenia", "GK.6640.1.2026"},
                       {"zgl_jednostka", "Przykładowo"},
                       {"zgl_obreb", "Obręb Drugi"},
                       {"zgl_id_obreb", "061304_5.0012"}});
}

// A parcel record for the project's "dzialki" list. The points are stored as JSON text, the form
// the column holds, so callers can pass them as a plain list value.
Value parcel(const std::string& nr, const Value& points) {
    Value fields =
        Value::map({{"numer_dzialki", nr}, {"identyfikator_pelny", "061304_5.0012." + nr}});
    // With a none value the column is left out altogether, while an empty list is written as the
    // text "[]". Tests that need the column to hold something else set it on the returned record
    // afterwards.
    if (!points.is_none()) {
        fields.set("punkty_graniczne_json", Value(kal::json::dumps(points)));
    }
    return fields;
}

/// A stored point of a parcel row.
Value stored_point(const std::string& id, const Value& x, const Value& y) {
    // The coordinates are taken as values, not doubles, because the kind matters to the expected
    // texts: the number 5.0 is read back as "5.0", while a text such as "100.00" can be given with
    // its own decimals. The attributes 1, 2 and 3 differ from one another, so a mix-up of spd, isd
    // and stb would show.
    return Value::map({{"full_id", "PL.PZGiK.1." + id},
                       {"id_punktu", id},
                       {"nr", "nr" + id},
                       {"x", x},
                       {"y", y},
                       {"spd", "1"},
                       {"isd", "2"},
                       {"stb", "3"},
                       {"operat", "P.1.2000"}});
}

/// A new point outside the GML (only x and y are compared).
Value plain_point(const std::string& x, const std::string& y) {
    // The false w_gml is what the check of register data reports in a new point, so a test that
    // lets that check run has to expect the warning box. The other tests with such points turn the
    // check off through ready().
    return Value::map({{"id", "N"}, {"x", x}, {"y", y}, {"w_gml", false}});
}

// Turns a run into a text, so one comparison covers both outcomes: the error's message when it
// throws, the fixed text "(bez bledu)" when it returns. Case tables use that text as their
// expected "failure" for runs that must succeed. Something thrown that is no std::exception passes
// through.
std::string message_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(bez bledu)";
}

// Matches whole lines, not fragments. The newline put in front lets the first line match too, and
// the closing newline means a line that is merely the start of a longer one is not found. An empty
// line is sought as two newlines in a row, which also finds a blank line at the very start of the
// output.
bool has_line(const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line + "\n") != std::string::npos;
}

// Each test gets its own directory, project database, template and headless windows. The usual
// order is seed() or seed_parcel() first, then generate() or one of the readers built on it,
// because these take the project and parcel ids that the last seeding left in the members. Seeding
// again adds another project to the same database and moves the members on to it.
class point_change_list : public host_fixture::Hosts {
protected:
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_punkty_");
        host_fixture::Hosts::SetUp();
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        // The dialogs are kept in a member because the tests talk to them from both sides: they
        // queue answers before a run and read the recorded arguments after it.
        m_dialogs = pw::register_headless_dialogs();
        m_boxes = std::make_shared<windows::HeadlessReviewWindows>();
        windows::provide(m_boxes);
        // The module's directory is pointed at the test's own directory, which is where the
        // generator then looks for the template that set_template() writes.
        kal::fs::set_module_dir(dc::MODULE_NAME, m_dir);
        dc::load();
        set_template(two_tables());
    }
    // The registry is shared by the whole process, so the three window modules and the module
    // directory are taken back for the next test. The directory goes last, after the hosts are
    // torn down, because the project database lies in it.
    void TearDown() override {
        for (const char* name : {windows::MESSAGE_BOXES_MODULE, windows::STATUS_WINDOW_MODULE,
                                 windows::FINDINGS_WINDOW_MODULE}) {
            kal::plugin::Registry::instance().remove(name);
        }
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    // The place where the generator looks for its template, below the module's directory. The test
    // of a missing template compares this very path with the one in the error message.
    fs::path template_path() const { return m_dir / "szablony" / "operat" / "wzde_punkty.docx"; }
    // Wraps a document body into a whole docx package and puts it in the template's place. It can
    // be called again within a test, and the next generate() works from the new body.
    void set_template(const std::string& body) const {
        kal::fs::write_file_bytes(template_path(), docx_fixture::package(body));
    }
    // Looked up in the registry on each call and used straight away, so it works from the
    // registration in SetUp until TearDown.
    std::shared_ptr<db::Engine> engine() const {
        return kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine;
    }

    /// Stores a project (its parcels under "dzialki"); remembers its id and
    /// the ids of its parcels.
    std::int64_t seed(Value fields) {
        // The id is stored before the parcels are queried, since the filter below uses it to leave
        // out the parcels of projects seeded earlier in the same test.
        m_projekt_id = project_fixture::seed_project(engine(), fields);
        db::DbSession session(engine());
        // Without this a second seeding would leave the ids of the former project's parcels in the
        // list, and parcel_list() would hand them to the generator together with the new ones.
        m_parcel_ids.clear();
        for (const auto& row : session.query<db::Dzialka>()
                                   .filter(db::col("projekt_id") == Value(m_projekt_id))
                                   .all()) {
            m_parcel_ids.push_back(*row->id());
        }
        return m_projekt_id;
    }
    /// A project with one parcel "7" whose stored points are `points`.
    std::int64_t seed_parcel(const Value& points, Value fields = project_fields()) {
        // An entry "dzialki" in the given fields is replaced, so tests reuse one set of fields,
        // change a column and seed again.
        fields.set("dzialki", Value::list({parcel("7", points)}));
        return seed(fields);
    }
    /// Stores a register point row of the project.
    void add_register_point(const Value& columns) const {
        // The row is tied to the project seeded last, so this has to follow seed(). Which parcel
        // the point belongs to is decided by the caller's dzialki_powiazane_json, a JSON list of
        // parcel numbers, and not by a parcel id.
        db::DbSession session(engine());
        auto row = std::make_shared<db::PunktGraniczny>();
        row->set("projekt_id", Value(m_projekt_id));
        // The keys are the column names themselves. Columns the caller leaves out stay unset,
        // which is how the tests get register rows with missing attributes.
        for (const std::string& key : columns.keys()) {
            row->set(key, columns[key]);
        }
        session.add(row);
        session.commit();
    }

    /// Writes the index of the project's stored new-state list `stored`;
    /// `earlier_shape` leaves out what an earlier build did not write (the
    /// covering indexes of the keys and of the parcel columns).
    void index_new_state(const std::string& stored, bool earlier_shape = false) const {
        // The text given here has to be the one stored in the project's gml_stan_nowy_data,
        // because both its length in bytes and its parsed records go into the index. Call it after
        // seeding, as it works on the project seeded last.
        db::DbSession session(engine());
        session.connection().exec("BEGIN");
        dc::zapisz_indeks_listy_dzialek(session.connection(), m_projekt_id, "gml_stan_nowy_data",
                                        stored.size(), parse(stored));
        // The two indexes are dropped in the same transaction that writes the records, so what is
        // committed already has the earlier shape and no reader meets a state in between.
        if (earlier_shape) {
            session.connection().exec("DROP INDEX \"stan_projektu_dzialki_klucze\"");
            session.connection().exec("DROP INDEX \"dzialki_projekt_kolumny\"");
        }
        session.connection().exec("COMMIT");
    }
    /// The names of the database's tables, indexes and triggers.
    std::string schema_names() const {
        // Opened read-only on a connection of its own, so looking at the schema cannot change it.
        // The names are sorted and joined into one text, so two calls can be compared with a plain
        // equality to see whether a read has added or dropped anything.
        kal::sqlite::Connection connection((m_dir / "projekt.sqlite").string(),
                                           kal::sqlite::Access::ReadOnly);
        auto names = connection.prepare(
            "SELECT group_concat(\"name\", ' ') FROM (SELECT \"name\" FROM \"sqlite_master\" "
            "ORDER BY \"name\")");
        return names.step() ? names.column_bytes(0) : std::string();
    }

    // The ids in the form the generator takes them. With two seeded parcels this hands over both,
    // which is how the test of the one-parcel rule provokes its refusal.
    Value parcel_list() const {
        Value ids = Value::list();
        for (const std::int64_t id : m_parcel_ids) {
            ids.push_back(Value(id));
        }
        return ids;
    }

    // Runs the generator over all parcels of the project seeded last. The result carries the docx
    // as bytes and, in its metadata, the base points, the new points and the final events the
    // tests compare.
    dc::WzdePointsDocument generate(const dc::GenerujWzdePunktowOptions& options = {}) const {
        return dc::generuj_wzde_punktow(Value(m_projekt_id), parcel_list(), options);
    }
    /// Ready events over ready points, without the data check.
    static dc::GenerujWzdePunktowOptions ready(const Value& events, const Value& points) {
        // Given events take the place of the pairing, so no dialog opens, and an empty list counts
        // as given. The indexes in the events point into the parcel's base points (idx_baz) and
        // into `points` (idx_now).
        dc::GenerujWzdePunktowOptions options;
        options.wydarzenia_gotowe = events;
        options.punkty_nowe_gotowe = points;
        options.generuj_mimo_brakow = true;
        return options;
    }
    /// The base points the generator reads for the parcel.
    Value base_points() const {
        // With empty ready lists nothing is paired and no row is written, so the base points can
        // be inspected without a source or a dialog playing a part.
        return generate(ready(Value::list(), Value::list())).metadata["punkty_bazowe"];
    }
    /// The new points of a source, read by the generator without pairs.
    Value source_points(const std::string& zrodlo, bool tryb_podzialu = false) const {
        // No ready events are set, so the source is really read. The pairing then runs through the
        // headless dialog, and the data check is turned off so that no warning box interferes. In
        // division mode the metadata hold the list already cut down to linked points, which is why
        // division_pool() exists beside this.
        dc::GenerujWzdePunktowOptions options;
        options.zrodlo_danych = zrodlo;
        options.tryb_podzialu = tryb_podzialu;
        options.generuj_mimo_brakow = true;
        return generate(options).metadata["punkty_nowe"];
    }

    /// The pool of the division, as gathered before the pairing cuts it down.
    Value division_pool() const {
        // Calls the reading step directly with the project's first parcel, division mode on. Going
        // through generate() would show just the points the pairing links, not what was gathered.
        // Both rows are dereferenced at once, so a project with a parcel has to be seeded before.
        db::DbSession session(engine());
        const auto projekt =
            session.query<db::Projekt>().filter(db::col("id") == Value(m_projekt_id)).first();
        const auto dzialka = session.query<db::Dzialka>()
                                 .filter(db::col("projekt_id") == Value(m_projekt_id))
                                 .first();
        return d::wzde_source_points(*projekt, *dzialka, "gml", true);
    }

    /// The texts of the cells of the last table's rows.
    static std::vector<std::vector<std::string>> last_table(const std::string& bytes) {
        // Reopens the written bytes as a document, so the tests see what a reader of the file
        // would see and not the generator's own data.
        const dc::docx::Document doc = dc::docx::Document::open(bytes, "wynik.docx");
        std::vector<std::vector<std::string>> rows;
        // The heading row is included. Expected row counts are therefore one more than the number
        // of listed points: four listed events give five rows, and no events give one.
        for (const dc::docx::Row& row : doc.tables().back().rows()) {
            std::vector<std::string> texts;
            for (const dc::docx::Cell& cell : row.cells_in_order()) {
                texts.push_back(cell.text());
            }
            rows.push_back(texts);
        }
        return rows;
    }

    // The test's own directory. It serves as the module's directory as well and holds the project
    // database and the template.
    fs::path m_dir;
    // The project seeded last, and 0 until the first seeding. The helpers that generate, add
    // register rows or write the index all work on this one.
    std::int64_t m_projekt_id = 0;
    // The parcels of the project seeded last. A test that still needs the ids of an earlier
    // project has to copy the list before seeding again.
    std::vector<std::int64_t> m_parcel_ids;
    std::shared_ptr<pw::HeadlessPairingDialogs> m_dialogs;
    std::shared_ptr<windows::HeadlessReviewWindows> m_boxes;
};

// --- template and parcel ------------------------------------------------------

TEST_F(point_change_list, a_missing_template_fails_before_the_project_is_read) {
    // Neither project 999 nor parcel 1 has been stored. If the project were read first, the run
    // would end with some other error, so getting the missing-file error proves the order of the
    // two steps.
    fs::remove(template_path());
    try {
        dc::generuj_wzde_punktow(Value(999), Value::list({Value(1)}));
        FAIL() << "no error";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Brak szablonu: " + template_path().string());
    }
}

TEST_F(point_change_list, one_parcel_is_expected_unless_events_are_ready) {
    // Parcel 8 has no stored points at all. If it were picked instead of parcel 7, the number in
    // the metadata below would differ.
    Value fields = project_fields();
    fields.set("dzialki", Value::list({parcel("7", Value::list({stored_point("1", 1.0, 2.0)})),
                                       parcel("8", Value())}));
    seed(fields);
    EXPECT_EQ(message_of([&] { generate(); }),
              "WZDE punktów można generować tylko dla JEDNEJ działki naraz (użyj "
              "generuj_wzde_punktow_multi dla wielu)");
    // With ready events (an empty list counts) both rows are found and the
    // first one is used; no dialog opens.
    const dc::WzdePointsDocument done = generate(ready(Value::list(), Value::list()));
    EXPECT_EQ(done.metadata["dzialka_id"], Value(m_parcel_ids[0]));
    EXPECT_EQ(done.metadata["dzialka_numer"], Value("7"));
    EXPECT_TRUE(m_dialogs->shown.empty());
    // Ids of another project's parcels are not found.
    const std::vector<std::int64_t> other = m_parcel_ids;
    // Seeding again moves m_projekt_id to a new project, while `other` still holds ids of the
    // former one. Asking the new project for such an id must find nothing, which shows that
    // parcels are looked up within their project and not by id alone.
    seed_parcel(Value::list());
    EXPECT_EQ(message_of([&] {
                  dc::generuj_wzde_punktow(Value(m_projekt_id), Value::list({Value(other[0])}));
              }),
              "Nie wybrano żadnych działek");
}

TEST_F(point_change_list, the_points_table_is_the_last_table_after_placeholders) {
    // One stored point is enough here: the deleted event below addresses it as index 0 and so
    // produces exactly one row whose place in the document can be checked.
    seed_parcel(Value::list({stored_point("1", 1.0, 2.0)}));
    set_template(table_xml(2, "{NUMER_DZIALKI}"));
    EXPECT_EQ(message_of([&] { generate(ready(Value::list(), Value::list())); }),
              "Szablon nie zawiera wystarczającej liczby tabel");

    // The middle table has three columns and must come out untouched. A generator that took the
    // second table, and not the last one, would pass with the two-table template but fail here.
    set_template(table_xml(2, "{NUMER_DZIALKI}") + "<w:p/>" + table_xml(3, "B") + "<w:p/>" +
                 table_xml(18, "C"));
    const Value events = parse(R"([{"typ": "deleted", "idx_baz": 0}])");
    const std::string bytes = generate(ready(events, Value::list())).bytes;
    const dc::docx::Document doc = dc::docx::Document::open(bytes, "wynik.docx");
    const std::vector<dc::docx::Table> tables = doc.tables();
    ASSERT_EQ(tables.size(), 3u);
    // The placeholder is replaced by the parcel's number in a table that is not the points table,
    // so the filling of placeholders and the choice of the table are checked in one document.
    EXPECT_EQ(tables[0].rows()[0].cell_at(0).text(), "7");
    EXPECT_EQ(tables[1].rows().size(), 1u);
    // The heading row plus one row for the deleted point. Column 1 of that row carries the base
    // point's full identifier.
    ASSERT_EQ(tables[2].rows().size(), 2u);
    EXPECT_EQ(tables[2].grid_columns().size(), 18u);
    EXPECT_EQ(tables[2].rows()[1].cell_at(1).text(), "PL.PZGiK.1.1");
}

// --- base points ------------------------------------------------------------

TEST_F(point_change_list, base_points_come_from_the_parcel_row_as_texts) {
    // A point with nothing but coordinates. The integer 7 has to come out as "7" and the text
    // "5.10" has to keep its last zero. Missing identifiers become empty texts, while missing
    // attributes become "-".
    Value second = Value::map({{"x", 7}, {"y", "5.10"}});
    seed_parcel(Value::list({stored_point("1", 5.0, 512.125), second}));
    // A register row that names parcel 7 as well. It must not appear in the result, because a
    // readable list in the parcel row is used by itself and the two sources are not mixed.
    add_register_point(Value::map(
        {{"id_punktu", "A.B.9"}, {"x", 1.0}, {"y", 2.0}, {"dzialki_powiazane_json", R"(["7"])"}}));
    const Value base = base_points();
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(
        base[0],
        parse(R"({"full_id": "PL.PZGiK.1.1", "id": "1", "id_punktu": "1", "nr_w_operacie": "nr1",
                                 "x": "5.0", "y": "512.125", "spd": "1", "isd": "2", "stb": "3",
                                 "operat": "P.1.2000"})"));
    EXPECT_EQ(base[1],
              parse(R"({"full_id": "", "id": "", "id_punktu": "", "nr_w_operacie": "", "x": "7",
                                 "y": "5.10", "spd": "-", "isd": "-", "stb": "-", "operat": "-"})"));
    // The order of the keys is checked apart from their values, so a point built with the same
    // fields in another order fails here.
    EXPECT_EQ(base[0].keys(),
              (std::vector<std::string>{"full_id", "id", "id_punktu", "nr_w_operacie", "x", "y",
                                        "spd", "isd", "stb", "operat"}));
}

TEST_F(point_change_list, an_empty_stored_list_reads_no_register_rows) {
    // A column that holds no points is not the same as one that cannot be read: just the latter
    // leads to the register. The register row added for parcel 7 on each pass would show up as a
    // base point if the two were confused.
    for (const Value& stored : {Value(), Value("")}) {
        SCOPED_TRACE(kal::json::dumps(stored));
        Value fields = project_fields();
        Value row = parcel("7", Value());
        row.set("punkty_graniczne_json", stored);
        fields.set("dzialki", Value::list({row}));
        seed(fields);
        add_register_point(Value::map({{"id_punktu", "A.9"},
                                       {"x", 1.0},
                                       {"y", 2.0},
                                       {"dzialki_powiazane_json", R"(["7"])"}}));
        EXPECT_TRUE(base_points().empty());
    }
    // The same for a list that is stored and readable but empty: it means "no base points" and is
    // not a reason to look elsewhere.
    seed_parcel(Value::list());
    add_register_point(Value::map(
        {{"id_punktu", "A.9"}, {"x", 1.0}, {"y", 2.0}, {"dzialki_powiazane_json", R"(["7"])"}}));
    EXPECT_TRUE(base_points().empty());
}

TEST_F(point_change_list, an_unreadable_stored_list_gives_the_register_rows_of_the_parcel) {
    // The id is the part after the last dot, so "0613.AR_1.7" gives "7", and an identifier without
    // dots is kept whole. The number in the operat is taken from the further data where they have
    // one, here "117", and otherwise falls back to the id. Attributes that are blank or unset come
    // out as "-".
    const Value expected = parse(R"([
        {"full_id": "0613.AR_1.7", "id": "7", "nr_w_operacie": "117", "x": "10.5", "y": "20.0",
         "spd": "-", "isd": "2", "stb": "-", "operat": "P.9"},
        {"full_id": "BEZKROPKI", "id": "BEZKROPKI", "nr_w_operacie": "BEZKROPKI", "x": "3.0", "y": "4.25",
         "spd": "-", "isd": "-", "stb": "1", "operat": "-"}])");
    struct Case {
        const char* name;
        Value stored; // the column's text
    };
    // A stored list whose third element is a plain number: the two points
    // read before it are not kept, so no point is listed twice.
    const Value broken_third = Value(kal::json::dumps(Value::list(
        {stored_point("0613.AR_1.7", 10.5, 20.0), stored_point("2", 1.0, 1.0), Value(5)})));
    // The three cases fail at different depths: at parsing, at the kind of the whole value and in
    // the middle of the elements. All of them must end in the same list of register rows.
    for (const Case& c :
         {Case{"not JSON", Value("[{zepsute")}, Case{"not a list", Value(R"({"x": 1})")},
          Case{"third element a number", broken_third}}) {
        SCOPED_TRACE(c.name);
        Value fields = project_fields();
        Value row = parcel("7", Value());
        row.set("punkty_graniczne_json", c.stored);
        fields.set("dzialki", Value::list({row}));
        seed(fields);
        // Two rows of parcel 7 that can be read, one of parcel 8, one whose
        // further data are no JSON.
        add_register_point(
            Value::map({{"id_punktu", "0613.AR_1.7"},
                        {"x", 10.5},
                        {"y", 20.0},
                        {"spd", ""},
                        {"isd", "2"},
                        {"dzialki_powiazane_json", R"(["6", "7"])"},
                        {"pelne_dane_json", R"({"nr_w_operacie": "117", "operat": "P.9"})"}}));
        // This row names parcel 8 alone and has to be left out, whereas the first row, which lists
        // parcels 6 and 7, has to be kept. The match is made on membership in the list, not on the
        // whole text.
        add_register_point(Value::map({{"id_punktu", "0613.8"},
                                       {"x", 1.0},
                                       {"y", 2.0},
                                       {"dzialki_powiazane_json", R"(["8"])"}}));
        add_register_point(Value::map({{"id_punktu", "0613.5"},
                                       {"x", 1.0},
                                       {"y", 2.0},
                                       {"dzialki_powiazane_json", R"(["7"])"},
                                       {"pelne_dane_json", "{zepsute"}}));
        add_register_point(Value::map({{"id_punktu", "BEZKROPKI"},
                                       {"x", 3.0},
                                       {"y", 4.25},
                                       {"stb", "1"},
                                       {"dzialki_powiazane_json", R"(["7"])"}}));
        kal::console::ConsoleCapture capture;
        const Value base = base_points();
        EXPECT_EQ(base, expected);
        ASSERT_GE(base.size(), 1u);
        // Points from the register carry no id_punktu key, unlike those from the parcel row. Code
        // that handles base points has to cope with both shapes.
        EXPECT_FALSE(base[0].contains("id_punktu"));
        // The fall-back is not silent: the reason the stored list was given up is printed, though
        // the generation goes on.
        EXPECT_NE(capture.text().find("[BŁĄD parsowania punktów bazowych]: "), std::string::npos);
    }
}

// --- new points ---------------------------------------------------------------

TEST_F(point_change_list, field_list_points_are_texts_with_their_defaults) {
    Value fields = project_fields();
    // Five elements of which three survive: the plain number and the record without y are skipped
    // with a warning each. The warnings count from 0, so the number 12 is "Element 2" and record
    // 104 is "Element 3".
    fields.set(
        "txt_wspolrzedne_json",
        Value(R"([{"id": "101", "x": 5.0, "y": 6}, {"id": "102", "nr_w_operacie": "7/1", "x": "1,5",
                         "y": "2", "spd": "3", "isd": "4", "stb": "5", "operat": "X.1"}, 12, {"id": "104", "x": 1},
                         {"id": "105", "x": 1.25, "y": 2.5}])"));
    seed_parcel(Value::list(), fields);
    kal::console::ConsoleCapture capture;
    const Value points = source_points("txt");
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[0],
              parse(R"({"full_id": "101", "id": "101", "id_punktu": "101", "nr_w_operacie": "101",
                                   "x": "5.0", "y": "6", "spd": "1", "isd": "1", "stb": "2",
                                   "operat": "GK.6640.1.2026", "w_gml": true})"));
    EXPECT_EQ(points[1]["nr_w_operacie"], Value("7/1"));
    // The decimal comma stays as it was. At this stage coordinates are carried as texts and are
    // not converted to numbers.
    EXPECT_EQ(points[1]["x"], Value("1,5"));
    EXPECT_EQ(points[1]["operat"], Value("X.1"));
    EXPECT_EQ(points[2]["id"], Value("105"));
    EXPECT_TRUE(has_line(capture.text(),
                         "[OSTRZEŻENIE] Element 2 nie jest słownikiem (typ: liczba 12), pomijam"));
    EXPECT_TRUE(
        has_line(capture.text(), "[OSTRZEŻENIE] Element 3 nie ma współrzędnych X lub Y, pomijam"));
    EXPECT_TRUE(has_line(capture.text(), "[WZDE PUNKTY] Przygotowano 3 punktów z TXT"));

    // Without a notification number the operat is "-".
    fields.set("numer_zgloszenia", Value());
    fields.set("txt_wspolrzedne_json", Value(R"([{"id": "1", "x": 1, "y": 2}])"));
    seed_parcel(Value::list(), fields);
    EXPECT_EQ(source_points("txt")[0]["operat"], Value("-"));
}

TEST_F(point_change_list, field_data_that_are_no_list_of_records_fail) {
    struct Case {
        const char* stored;
        const char* message;
    };
    // Three faults of the stored column: a wrong kind, a wrong first element and broken JSON. A
    // number in the first place fails the reading, while the same kind of element further on is
    // merely skipped, as the previous test shows. The position in this error counts from 1, unlike
    // the skip warnings.
    for (const Case& c : {Case{R"({"id": "1", "x": 1, "y": 2})",
                               " ma wartość złego rodzaju: oczekiwano listy, jest obiekt"},
                          Case{R"([5, {"id": "1", "x": 1, "y": 2}])",
                               ": pozycja 1 nie jest punktem (jest liczba 5)"},
                          Case{R"([{"id": "1", "x": 1, "y": 2)",
                               " nie zawiera poprawnego tekstu JSON: Niepoprawny tekst JSON ("}}) {
        SCOPED_TRACE(c.stored);
        Value fields = project_fields();
        fields.set("txt_wspolrzedne_json", Value(c.stored));
        const std::int64_t projekt = seed_parcel(Value::list(), fields);
        kal::console::ConsoleCapture capture;
        try {
            source_points("txt");
            FAIL() << "no error";
        } catch (const kal::ValueError& e) {
            // The column, its table and the project come first, the fault after.
            const std::string expected =
                "Nie udało się wczytać punktów z TXT: Kolumna txt_wspolrzedne_json tabeli "
                "projekty (rekord " +
                std::to_string(projekt) + ")" + c.message;
            // Just the beginning is compared, because the JSON case ends in the parser's own
            // description of the fault, which the expected text leaves off after the opening
            // bracket.
            EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected);
        }
        // The fault is both printed and thrown, so it is found in the console output as well as in
        // the exception.
        EXPECT_NE(capture.text().find("[BŁĄD parsowania punktów z TXT]: "), std::string::npos);
    }
}

TEST_F(point_change_list, a_source_without_stored_data_gives_no_new_points) {
    // Both sources hold a usable point at first. An empty result for an unknown source name can
    // therefore not be put down to missing data.
    Value fields = project_fields();
    fields.set("txt_wspolrzedne_json", Value(R"([{"id": "1", "x": 1, "y": 2}])"));
    fields.set("gml_stan_nowy_data", Value(R"([{"nr": "7", "_points": [{"x": 1, "y": 2}]}])"));
    seed_parcel(Value::list(), fields);
    // Another source value, or a letter case other than the exact one.
    EXPECT_TRUE(source_points("dxf").empty());
    EXPECT_TRUE(source_points("TXT").empty());
    fields.set("txt_wspolrzedne_json", Value());
    seed_parcel(Value::list(), fields);
    EXPECT_TRUE(source_points("txt").empty()); // no fall-back to the new state
    // The reverse of the step above: now the field list has a point and the new state has none.
    // Asking for the new state must not fall back to the field list, with or without division
    // mode.
    fields.set("txt_wspolrzedne_json", Value(R"([{"id": "1", "x": 1, "y": 2}])"));
    fields.set("gml_stan_nowy_data", Value(""));
    seed_parcel(Value::list(), fields);
    EXPECT_TRUE(source_points("gml").empty());
    EXPECT_TRUE(source_points("gml", true).empty());
}

TEST_F(point_change_list, the_new_state_outline_is_read_in_its_stored_order) {
    // The number is compared together with its kind: the first record has 7 as a number and is
    // passed over, the second has the text "7" and is taken. The third would match too but comes
    // later. The points must keep the order B, PL.A, since that order is the outline of the
    // parcel.
    Value fields = project_fields();
    fields.set("gml_stan_nowy_data", Value(R"([{"nr": 7, "_points": [{"x": 0, "y": 0}]},
                         {"nr": "7", "_points": [{"id_punktu": "B", "x": 3.5, "y": 4, "spd": "1"},
                                                 {"full_id": "PL.A", "nr": "12", "x": "1", "y": "2"}]},
                         {"nr": "7", "_points": []}])"));
    seed_parcel(Value::list(), fields);
    const Value points = source_points("gml");
    ASSERT_EQ(points.size(), 2u);
    // The expected value is built with the same mapping function the generator's points go
    // through. This test is therefore about which points are taken and in what order, not about
    // how each one is converted.
    EXPECT_EQ(points[0],
              d::punkt_do_mapowania(parse(R"({"id_punktu": "B", "x": 3.5, "y": 4, "spd": "1"})")));
    EXPECT_EQ(points[1], d::punkt_do_mapowania(
                             parse(R"({"full_id": "PL.A", "nr": "12", "x": "1", "y": "2"})")));

    // A record without a number is listed as '?', so the warning can still be printed for new
    // states whose records are incomplete.
    fields.set("gml_stan_nowy_data", Value(R"([{"nr": "5", "_points": []}, {"_points": []}])"));
    seed_parcel(Value::list(), fields);
    kal::console::ConsoleCapture capture;
    EXPECT_TRUE(source_points("gml").empty());
    EXPECT_TRUE(
        has_line(capture.text(), "[OSTRZEŻENIE] Nie znaleziono działki 7 w stanie nowym GML"));
    EXPECT_TRUE(has_line(capture.text(), "  Dostępne działki w GML: ['5', '?']"));

    // The parcel is found but its record lacks the outline. That has a warning of its own and
    // gives no points, but it does not end the generation.
    fields.set("gml_stan_nowy_data", Value(R"([{"nr": "7"}])"));
    seed_parcel(Value::list(), fields);
    EXPECT_TRUE(source_points("gml").empty());
    EXPECT_TRUE(
        has_line(capture.text(), "[OSTRZEŻENIE] Działka 7 nie ma '_points' w stanie nowym"));
}

TEST_F(point_change_list, the_new_state_outline_reads_the_same_through_the_list_index) {
    // The parcel's number as text and as a number, missing and null in
    // other records, the parcel missing, the parcel without points.
    for (const char* stored :
         {R"([{"nr": 7, "_points": [{"x": 0, "y": 0}]}, {"_points": []}, {"nr": null},
              {"nr": "7", "_points": [{"id_punktu": "B", "x": 3.5, "y": 4, "spd": "1"},
                                      {"full_id": "PL.A", "nr": "12", "x": "1", "y": "2"}]},
              {"nr": "7", "_points": []}])",
          R"([{"nr": "5", "_points": []}, {"_points": []}, {"nr": null}])", R"([{"nr": "7"}])",
          "[]"}) {
        // The project is first read with no index, which gives the reference for both the points
        // and the console lines. The index is then added to the same project, and the second read
        // has to reproduce them exactly.
        Value fields = project_fields();
        fields.set("gml_stan_nowy_data", Value(stored));
        seed_parcel(Value::list(), fields);
        std::string whole_console;
        Value whole_points;
        {
            // The capture lives in a block of its own, so it has ended before the one for the
            // second read begins and the two outputs do not mix.
            kal::console::ConsoleCapture capture;
            whole_points = source_points("gml");
            whole_console = capture.text();
        }
        {
            // Written inside an explicit transaction, with the byte length of the very text that
            // is stored in the project and the records parsed from it.
            db::DbSession session(engine());
            session.connection().exec("BEGIN");
            dc::zapisz_indeks_listy_dzialek(session.connection(), m_projekt_id,
                                            "gml_stan_nowy_data", std::string(stored).size(),
                                            parse(stored));
            session.connection().exec("COMMIT");
        }
        kal::console::ConsoleCapture capture;
        // The log starts after the index has been written, so the statements checked below are
        // those of the second read alone.
        const db::StatementLog log;
        EXPECT_EQ(source_points("gml"), whole_points) << stored;
        EXPECT_EQ(capture.text(), whole_console) << stored;
        for (const std::string& statement : log.statements()) {
            // The list's text is not read: the index gives its records.
            EXPECT_EQ(statement.find("\"gml_stan_nowy_data\""), std::string::npos) << statement;
        }
    }
}

// The console lines of the search for the parcel in the stored new state:
// the count of stored parcels, one line per parcel up to the match in
// stored order (numbers of every kind printed as they are stored), the list
// of all numbers when none matches.  The same lines from the text, from the
// list's index and from an index written without its covering indexes (by
// an earlier build), across the batches the index's keys are read in; a
// read leaves an index of the earlier shape as it is.
TEST_F(point_change_list, the_parcel_search_prints_the_same_lines_from_the_text_and_the_index) {
    // Builds a stored list of `count` parcels numbered from 1000, with "7" at position match_at.
    // As no generated number is 7, a match_at of -1 gives a list in which the parcel is missing.
    const auto numbered = [](int count, int match_at) {
        std::string stored = "[";
        for (int i = 0; i < count; ++i) {
            stored += std::string(i == 0 ? "" : ", ") + R"({"nr": ")" +
                      (i == match_at ? std::string("7") : std::to_string(1000 + i)) +
                      R"(", "_points": [{"x": )" + std::to_string(i) + R"(, "y": 1}]})";
        }
        return stored + "]";
    };
    // The number stands here without quotes, so the text "7" and the number 7 give the same line.
    // In the list of available parcels the two are told apart, as '5' and 7 in the third case
    // show.
    const auto debug = [](const std::string& nr) {
        return "  [DEBUG] Działka w GML: nr=" + nr + ", porównanie z 7";
    };
    const std::string loaded = "[WZDE PUNKTY] Załadowano ";
    const std::string found = "[WZDE PUNKTY] Znaleziono działkę 7 w stanie nowym";
    // The two lines that follow a successful search. They depend on just the number of points, so
    // they are added to the expected lines in the loop below and not written out in each case.
    const auto outline = [](int points) {
        return std::vector<std::string>{"[WZDE PUNKTY] Działka ma " + std::to_string(points) +
                                            " punktów",
                                        "[WZDE PUNKTY] Załadowano " + std::to_string(points) +
                                            " punktów stanu nowego GML W KOLEJNOŚCI OBWODNICY"};
    };
    const std::string missing = "[OSTRZEŻENIE] Nie znaleziono działki 7 w stanie nowym GML";
    // `lines` is completed after the table is built, so an entry is not yet the whole expectation.
    // `points` does double duty: 0 also says that the parcel is not found.
    struct Case {
        const char* what;
        std::string stored;
        std::vector<std::string> lines;
        std::size_t points;
    };
    std::vector<Case> cases = {
        {"the parcel first",
         R"([{"nr": "7", "_points": [{"x": 1, "y": 2}]}, {"nr": "8"}])",
         {loaded + "2 działek ze stanu nowego GML", debug("7"), found},
         1},
        {"the parcel after numbers of other kinds",
         R"([{"nr": "5"}, {"nr": 7}, {"nr": null}, {"_points": []},
             {"nr": "7", "_points": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}, {"nr": "9"}])",
         {loaded + "6 działek ze stanu nowego GML", debug("5"), debug("7"), debug("None"),
          debug("None"), debug("7"), found},
         2},
        {"no parcel of the number",
         R"([{"nr": "5"}, {"nr": 7}, {"nr": null}, {"_points": []}])",
         {loaded + "4 działek ze stanu nowego GML", debug("5"), debug("7"), debug("None"),
          debug("None"), missing, "  Dostępne działki w GML: ['5', 7, None, '?']"},
         0},
        {"the number twice: the first",
         R"([{"nr": "7", "_points": [{"x": 1, "y": 2}]},
             {"nr": "7", "_points": [{"x": 1, "y": 2}, {"x": 3, "y": 4}]}])",
         {loaded + "2 działek ze stanu nowego GML", debug("7"), found},
         1},
        {"the parcel past two batches of keys",
         numbered(150, 130),
         {loaded + "150 działek ze stanu nowego GML"},
         1},
        {"no parcel among many",
         numbered(150, -1),
         {loaded + "150 działek ze stanu nowego GML"},
         0},
    };
    for (Case& c : cases) {
        // Tells the handwritten lists from the two generated ones, which with 150 records are far
        // longer than 1000 bytes. The handwritten cases need just the outline lines; the generated
        // ones get their search lines below.
        if (c.stored.size() < 1000) {
            if (c.points != 0) {
                for (const std::string& line : outline(static_cast<int>(c.points))) {
                    c.lines.push_back(line);
                }
            }
            continue;
        }
        const bool matched = c.points != 0;
        std::string all = "[";
        // The counts 150 and 130 repeat the arguments given to numbered() in the table and have to
        // change together with them.
        for (int i = 0; i < 150; ++i) {
            const std::string nr = matched && i == 130 ? "7" : std::to_string(1000 + i);
            all += std::string(i == 0 ? "" : ", ") + "'" + nr + "'";
            // The search stops at its match, so with the parcel at position 130 there are 131
            // search lines, for positions 0 to 130. Without a match there is one for each of the
            // 150 records.
            if (!matched || i <= 130) {
                c.lines.push_back(debug(nr));
            }
        }
        if (matched) {
            c.lines.push_back(found);
            for (const std::string& line : outline(1)) {
                c.lines.push_back(line);
            }
        } else {
            // A failed search ends with the list of all 150 numbers, so the warning needs every
            // key even though the search printed them one by one before.
            c.lines.push_back(missing);
            c.lines.push_back("  Dostępne działki w GML: " + all + "]");
        }
    }
    const char* const forms[] = {"the text", "the index", "the index of an earlier build"};
    for (const Case& c : cases) {
        // Each case is seeded anew for each form, so the forms do not see one another's index: 0
        // has none, 1 the present shape, 2 the shape without the two covering indexes.
        for (int form = 0; form < 3; ++form) {
            SCOPED_TRACE(std::string(c.what) + ", " + forms[form]);
            Value fields = project_fields();
            fields.set("gml_stan_nowy_data", Value(c.stored));
            seed_parcel(Value::list(), fields);
            if (form != 0) {
                index_new_state(c.stored, form == 2);
            }
            // Taken after the index is written and before the read, so a difference afterwards can
            // come from the read alone. For the earlier shape this shows that the dropped indexes
            // are not quietly created again.
            const std::string schema = schema_names();
            Value points;
            std::string console;
            {
                db::DbSession session(engine());
                const auto projekt =
                    dc::wymagany_projekt_bez_ciezkich_kolumn(session, Value(m_projekt_id));
                const auto dzialka = session.query<db::Dzialka>()
                                         .filter(db::col("projekt_id") == Value(m_projekt_id))
                                         .first();
                kal::console::ConsoleCapture capture;
                // The reading step is called directly, because generate() would add its own lines
                // about the pairing and the output could not be compared as a whole.
                points = d::wzde_source_points(*projekt, *dzialka, "gml", false);
                console = capture.text();
            }
            // The complete output is compared, so an extra, missing or reordered line fails just
            // as a changed one does.
            EXPECT_EQ(kal::text::py_splitlines(console), c.lines);
            EXPECT_EQ(points.size(), c.points);
            EXPECT_EQ(schema_names(), schema);
        }
    }
}

// The search reads the index's keys in stored order only as far as its
// parcel, and the check of parcels moved by the mapping reads none for a
// project whose mapping moves nothing: keys past the parcel that do not
// read stop only a search that goes past them.
TEST_F(point_change_list, the_parcel_search_reads_the_index_no_further_than_its_parcel) {
    // Two hundred parcels with parcel 7 at position 2, leaving a long stretch of keys that a
    // successful search has no need to look at.
    std::string stored = "[";
    for (int i = 0; i < 200; ++i) {
        stored += std::string(i == 0 ? "" : ", ") + R"({"nr": ")" +
                  (i == 2 ? std::string("7") : std::to_string(1000 + i)) +
                  R"(", "_points": [{"x": 1, "y": 2}]})";
    }
    stored += "]";
    kal::console::ConsoleMute mute;
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "the parcel at position 2" : "the parcel missing");
        std::string list = stored;
        if (!found) {
            // The nine characters replaced are the whole pair of key and number, and the new text
            // has the same length. The other numbers start at 1000, so after this no record
            // matches parcel 7.
            list.replace(list.find(R"("nr": "7")"), 9, R"("nr": "8")");
        }
        Value fields = project_fields();
        fields.set("gml_stan_nowy_data", Value(list));
        seed_parcel(Value::list(), fields);
        index_new_state(list);
        {
            db::DbSession session(engine());
            // A lone brace is not valid JSON, so whoever reads the keys at position 190 fails. It
            // is put in after indexing, so the index is otherwise whole.
            session.connection().exec("UPDATE \"stan_projektu_dzialki\" SET \"klucze\" = '{' "
                                      "WHERE \"pozycja\" = 190");
        }
        dc::GenerujWzdePunktowOptions options;
        options.zrodlo_danych = "gml";
        options.generuj_mimo_brakow = true;
        if (found) {
            // The parcel at position 2 is found before the damaged key is reached. The project has
            // no parcel mapping, so the check for moved parcels has nothing to look up and does
            // not reach it either.
            EXPECT_EQ(generate(options).metadata["punkty_nowe"].size(), 1u);
        } else {
            // With no match the search has to go through to the end, meets position 190 and fails.
            // This also proves that the damaged key in the other pass was really there to be
            // avoided.
            EXPECT_NE(message_of([&] { generate(options); }), "(bez bledu)");
        }
    }
}

TEST_F(point_change_list, an_unreadable_new_state_ends_the_generation) {
    // The check is stored as a function that receives the run, since the cases are judged
    // differently: the broken JSON by the type of its error, the wrong shapes by their full
    // message.
    struct Case {
        const char* stored;
        std::function<void(const std::function<void()>&)> expect;
    };
    const auto json_error = [](const std::function<void()>& run) {
        EXPECT_THROW(run(), kal::JsonDecodeError);
    };
    // A stored list of the wrong shape names the column, its project and the place.
    const auto named = [this](const char* tail) {
        // The project id is read when the check runs, not when the table is built. The cases are
        // made before the loop seeds its projects, so an id put into the message at that point
        // would belong to no project of this test.
        return [this, tail](const std::function<void()>& run) {
            try {
                run();
                ADD_FAILURE() << "no error";
            } catch (const kal::ValueError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "Kolumna gml_stan_nowy_data tabeli projekty (rekord " +
                              std::to_string(m_projekt_id) + ")" + tail);
            }
        };
    };
    // The kinds of fault go from the outside in and back: broken text, a point, the outline, the
    // whole list and a parcel record. Points are counted from 1 in the message, so the 5 after the
    // first point is "punkt 2".
    for (const Case& c :
         {Case{"[{zepsute", json_error},
          Case{R"([{"nr": "7", "_points": [{"x": 1, "y": 2}, 5]}])",
               named(": punkt 2 działki 7 nie jest rekordem punktu (jest liczba 5)")},
          Case{R"([{"nr": "7", "_points": 5}])",
               named(": pole _points działki 7 nie jest listą (jest liczba 5)")},
          Case{R"({"nr": "7"})",
               named(" ma wartość złego rodzaju: oczekiwano listy działek, jest obiekt")},
          Case{R"([7])", named(": pozycja listy działek nie jest działką (jest liczba 7)")}}) {
        SCOPED_TRACE(c.stored);
        Value fields = project_fields();
        fields.set("gml_stan_nowy_data", Value(c.stored));
        seed_parcel(Value::list({stored_point("1", 1.0, 2.0)}), fields);
        kal::console::ConsoleCapture capture;
        // Unlike an unreadable base list, which falls back to the register, an unreadable new
        // state ends the run. The reason is still printed before the error leaves.
        c.expect([&] { source_points("gml"); });
        EXPECT_NE(capture.text().find("[BŁĄD parsowania punktów stanu nowego GML]: "),
                  std::string::npos);
    }
}

/// A new-state parcel record of points at the given positions.
Value new_state_parcel(const std::string& nr,
                       const std::vector<std::pair<double, double>>& positions) {
    Value points = Value::list();
    int i = 0;
    for (const auto& [x, y] : positions) {
        // The counter is raised in the second entry, and a braced list is evaluated from left to
        // right, so both identifiers of a point carry the same number. It restarts for each
        // parcel: the first point of "7/1" is "PL.N.7/1.0" and "N0", and the first of "7/2" is
        // "N0" again.
        points.push_back(Value::map({{"full_id", "PL.N." + nr + "." + std::to_string(i)},
                                     {"id_punktu", "N" + std::to_string(i++)},
                                     {"x", x},
                                     {"y", y},
                                     {"spd", "1"},
                                     {"isd", "2"},
                                     {"stb", "3"},
                                     {"operat", "P.1.2000"}}));
    }
    return Value::map({{"nr", nr}, {"_points", points}});
}

TEST_F(point_change_list, the_division_pool_holds_the_points_of_the_divided_parcels) {
    // Parcels 7/1 and 7/2 share the corner (2, 2), under different identifiers: N1 in the one and
    // N0 in the other. It must be recognised as one point by its position.
    Value fields = project_fields();
    fields.set("gml_stan_nowy_data",
               Value(kal::json::dumps(Value::list({new_state_parcel("7/1", {{1, 1}, {2, 2}}),
                                                   new_state_parcel("7/2", {{2, 2}, {3, 3}}),
                                                   new_state_parcel("9", {{8, 8}})}))));
    fields.set("mapowanie_dzialek_json", Value(R"({"7": ["7/1", "7/2"], "8": ["9"]})"));
    seed_parcel(Value::list(), fields);
    const Value pool = division_pool();
    ASSERT_EQ(pool.size(), 3u); // (2, 2) once, parcel 9 not in the pool
    EXPECT_EQ(pool[2]["x"], Value("3.0"));

    // Without an entry for the parcel: a warning, then every new-state parcel.
    fields.set("mapowanie_dzialek_json", Value(R"({"8": ["9"]})"));
    seed_parcel(Value::list(), fields);
    kal::console::ConsoleCapture capture;
    EXPECT_EQ(division_pool().size(), 4u);
    EXPECT_TRUE(has_line(capture.text(), "[WZDE PUNKTY PODZIAL] UWAGA: brak mapowania dla 7"));

    // No point in the new state: the service's error unchanged, after the lines.
    fields.set("gml_stan_nowy_data", Value(R"([{"nr": "7/1", "_points": []}])"));
    seed_parcel(Value::list(), fields);
    EXPECT_EQ(message_of([&] { division_pool(); }),
              "Brak punktów w nowym GML! Sprawdź czy plik GML zawiera dane punktów granicznych.");
    EXPECT_NE(capture.text().find("[BŁĄD zbierania punktów podzial]: Brak punktów w nowym GML!"),
              std::string::npos);
}

// Parcel 7 of precinct 0012 beside a namesake of 0013: its entry is found
// under its full identifier before the one under its number, and a listed
// full identifier takes that precinct's parcel only.
TEST_F(point_change_list, the_division_pool_follows_the_entry_of_the_parcels_full_identifier) {
    // Two parcels are numbered 7/2 and differ just in their full identifiers. Their points are
    // distinct, so the coordinates in the pool tell which of them was taken.
    Value fields = project_fields();
    Value own_half = new_state_parcel("7/2", {{2, 2}, {3, 3}});
    own_half.set("id_full", Value("061304_5.0012.7/2"));
    Value other_half = new_state_parcel("7/2", {{5, 5}});
    other_half.set("id_full", Value("061304_5.0013.7/2"));
    fields.set(
        "gml_stan_nowy_data",
        Value(kal::json::dumps(Value::list({new_state_parcel("7/1", {{1, 1}, {2, 2}}), own_half,
                                            other_half, new_state_parcel("9", {{8, 8}})}))));
    // Two entries could apply to parcel 7. The one under the full identifier must win, giving (1,
    // 1), (2, 2) and (3, 3). Following the entry under "7" would bring in (8, 8), and taking both
    // parcels numbered 7/2 would bring in (5, 5).
    fields.set("mapowanie_dzialek_json",
               Value(R"({"7": ["9"], "061304_5.0012.7": ["7/1", "061304_5.0012.7/2"]})"));
    seed_parcel(Value::list(), fields);
    kal::console::ConsoleMute mute;
    const Value pool = division_pool();
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool[0]["x"], Value("1.0"));
    EXPECT_EQ(pool[2]["x"], Value("3.0"));
}

// Parcel 7 merged into 1259 (the mapping keyed by its number or its full
// identifier): outside division mode its list would show every point
// deleted, so it is refused; division mode, the field list and a parcel no
// entry moves are made as ever.
TEST_F(point_change_list, a_parcel_the_mapping_moves_out_of_the_new_state_needs_division_mode) {
    const std::string refusal =
        "Działka 7 nie występuje w stanie nowym, a mapowanie działek projektu przenosi ją na "
        "1259: poza trybem podziału wszystkie jej punkty wyszłyby jako usunięte. Tryb podziału "
        "(--division) prowadzi punkty według mapowania działek.";
    struct Case {
        const char* mapping;
        const char* zrodlo;
        bool division;
        std::string failure;
    };
    // The refusal needs three things at once: the new state as source, no division mode, and an
    // entry that moves parcel 7 to another number. Each later case takes one of them away; the
    // last has an entry, but it maps the parcel to itself.
    const std::vector<Case> cases = {
        {R"({"7": ["1259"]})", "gml", false, refusal},
        {R"({"061304_5.0012.7": ["1259"], "8": ["8"]})", "gml", false, refusal},
        {R"({"7": ["1259"]})", "gml", true, "(bez bledu)"},
        {R"({"7": ["1259"]})", "txt", false, "(bez bledu)"},
        {R"({"8": ["1259"]})", "gml", false, "(bez bledu)"},
        {R"({"7": ["7"]})", "gml", false, "(bez bledu)"},
    };
    kal::console::ConsoleMute mute;
    // Parcel 7 is missing from this new state in every case, so its absence alone is not what
    // leads to the refusal.
    const std::string stan_nowy = kal::json::dumps(
        Value::list({new_state_parcel("1259", {{0, 0}, {1, 1}}), new_state_parcel("8", {{8, 8}})}));
    for (const Case& c : cases) {
        // The new state's numbers can come from the text or from the list's index, and the
        // decision has to be the same either way.
        for (const bool indexed : {false, true}) {
            SCOPED_TRACE(std::string(c.mapping) + " " + c.zrodlo + (c.division ? " podział" : "") +
                         (indexed ? ", the list's index" : ""));
            Value fields = project_fields();
            fields.set("gml_stan_nowy_data", Value(stan_nowy));
            fields.set("txt_wspolrzedne_json", Value(R"([{"id": "1", "x": 0, "y": 0}])"));
            fields.set("mapowanie_dzialek_json", Value(c.mapping));
            seed_parcel(Value::list({stored_point("A", 0.0, 0.0)}), fields);
            if (indexed) {
                index_new_state(stan_nowy);
            }
            dc::GenerujWzdePunktowOptions options;
            options.zrodlo_danych = c.zrodlo;
            options.tryb_podzialu = c.division;
            options.generuj_mimo_brakow = true;
            EXPECT_EQ(message_of([&] { generate(options); }), c.failure);
        }
    }
}

// --- pairing ----------------------------------------------------------------

TEST_F(point_change_list, ready_events_are_compared_again) {
    seed_parcel(
        Value::list({stored_point("1", "100.00", "200.00"), stored_point("2", "110.00", "200.00"),
                     stored_point("3", "120.00", "200.00")}));
    // Traced against the base points: 100.005 is 0.005 from 100.00, 110.006 is 0.006 from 110.00,
    // the third is equal and the last lies far from them all. The first two sit on either side of
    // the tolerance.
    const Value news =
        Value::list({plain_point("100.005", "200.00"), plain_point("110.006", "200.00"),
                     plain_point("120.00", "200.00"), plain_point("1", "1")});
    const Value events = parse(R"([
        {"typ": "modified", "idx_baz": 0, "idx_now": 0, "zmienione_atrybuty": ["x"], "extra": 1},
        {"typ": "match", "idx_baz": 1, "idx_now": 1},
        {"typ": "deleted", "idx_baz": 2},
        {"typ": "new", "idx_now": 3},
        {"typ": "moved", "idx_now": 2},
        {"typ": "new_podzialowy", "idx_now": 2}])");
    // Kept for the comparison after the run, which shows that the events are re-evaluated on a
    // copy.
    const Value given = events;
    kal::console::ConsoleCapture capture;
    const dc::WzdePointsDocument done = generate(ready(events, news));
    // The given types are not trusted blindly: the "modified" pair turns into a "match" and loses
    // its list of changed attributes, the "match" turns into "modified" and gains one. Other keys,
    // such as "extra", are carried along, and events of the other types pass unchanged.
    const Value& final_events = done.metadata["mapowanie_punktow"];
    // 0.005 m is no change; 0.006 m is, and both coordinates are named.
    EXPECT_EQ(final_events, parse(R"([
        {"typ": "match", "idx_baz": 0, "idx_now": 0, "extra": 1},
        {"typ": "modified", "idx_baz": 1, "idx_now": 1, "zmienione_atrybuty": ["x", "y"]},
        {"typ": "deleted", "idx_baz": 2},
        {"typ": "new", "idx_now": 3},
        {"typ": "moved", "idx_now": 2},
        {"typ": "new_podzialowy", "idx_now": 2}])"));
    EXPECT_EQ(events, given); // the caller's events are not changed
    EXPECT_EQ(done.metadata["punkty_nowe"], news);
    EXPECT_TRUE(m_dialogs->shown.empty());
    const std::string& out = capture.text();
    EXPECT_TRUE(
        has_line(out, "[WZDE PUNKTY] Tryb multi-parcel: używam gotowych wydarzeń (6 zdarzeń)"));
    EXPECT_TRUE(has_line(out, "[WZDE PUNKTY] Multi-parcel: 6 wydarzeń gotowych dla działki 7"));
    EXPECT_EQ(out.find("Dopasowanie punktów dla działki"), std::string::npos);
    EXPECT_TRUE(has_line(out, "  - match (dopasowane): 1"));
    EXPECT_TRUE(has_line(out, "  - modified (zmodyfikowane): 1"));
    EXPECT_TRUE(has_line(out, "  - deleted (usuniete): 1"));
    EXPECT_TRUE(has_line(out, "  - new (nowe): 1"));
    EXPECT_TRUE(has_line(out, "  - new_podzialowy (podzialowe): 1"));
    EXPECT_TRUE(has_line(out, "  [MODIFIED] Punkt ma zmienione atrybuty: ['x', 'y']"));
    // Six events but four points in the list: the "moved" and the "new_podzialowy" event are kept
    // in the metadata without getting a row.
    EXPECT_TRUE(has_line(out, "[WZDE PUNKTY] Ostateczna lista: 4 punktow"));
    // Heading row, then one row per match, modified, deleted and new event.
    const auto rows = last_table(done.bytes);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2][2], "2");
    // Column 12 belongs to the new side of the row. The coordinate 110.006 is written with two
    // decimals, although the comparison above used the full value.
    EXPECT_EQ(rows[2][12], "110.01");
    // Each side without a point is filled with "-": the new side of the deleted point here, and
    // the base side of the new point in the row after it.
    EXPECT_EQ(rows[3][12], "-");
    EXPECT_EQ(rows[4][1], "-");
}

TEST_F(point_change_list, an_empty_ready_list_gives_no_rows) {
    seed_parcel(Value::list({stored_point("1", 1.0, 2.0)}));
    kal::console::ConsoleCapture capture;
    const dc::WzdePointsDocument done = generate(ready(Value::list(), Value::list()));
    // The stored base point does not become "deleted" by itself. An empty list of events is taken
    // as the finished result, so just the heading row remains.
    EXPECT_EQ(last_table(done.bytes).size(), 1u);
    EXPECT_TRUE(has_line(capture.text(), "  - new (nowe): 0"));
    // The count of new points is printed even when it is 0, whereas the line for division points
    // is left out when there are none.
    EXPECT_EQ(capture.text().find("new_podzialowy"), std::string::npos);
    EXPECT_TRUE(has_line(capture.text(), "[WZDE PUNKTY] Ostateczna lista: 0 punktow"));
}

TEST_F(point_change_list, event_faults_end_the_generation) {
    seed_parcel(Value::list({stored_point("1", 1.0, 2.0)}));
    // Ready events without ready points address an empty new list.
    dc::GenerujWzdePunktowOptions options =
        ready(parse(R"([{"typ": "new", "idx_now": 0}])"), Value::list());
    // Without ready points the new list is empty, not read from the source, so index 0 is already
    // out of range.
    options.punkty_nowe_gotowe = Value();
    EXPECT_THROW(generate(options), kal::IndexError);
    // The parcel has one base point, so 0 is its last valid index. Indexes out of range end the
    // run with an error and no row is written for them.
    EXPECT_THROW(generate(ready(parse(R"([{"typ": "deleted", "idx_baz": 1}])"), Value::list())),
                 kal::IndexError);
    EXPECT_THROW(generate(ready(parse(R"([{"idx_baz": 0}])"), Value::list())), kal::KeyError);
}

TEST_F(point_change_list, the_dialog_pairs_the_open_sequences) {
    // A closed base ring of five (the last repeats the first) and a new list
    // whose last point equals its first in x only.
    Value fields = project_fields();
    fields.set("txt_wspolrzedne_json", Value(R"([{"id": "a", "x": "0.0", "y": "0.0"},
                         {"id": "b", "nr_w_operacie": "nr4", "x": "0.0", "y": "5", "spd": "1", "isd": "2",
                          "stb": "3", "operat": "P.1.2000"}])"));
    fields.set("dzialki",
               Value::list({parcel(
                   "7", Value::list({stored_point("1", 0.0, 0.0), stored_point("2", 10.0, 0.0),
                                     stored_point("3", 10.0, 10.0), stored_point("4", 0.0, 10.0),
                                     stored_point("1", 0.0, 0.0)}))}));
    seed(fields);
    // The field list is the source, so the check of the register data, which applies to the new
    // state, does not open a box here.
    dc::GenerujWzdePunktowOptions options;
    options.zrodlo_danych = "txt";
    // Without a script the dialog gives no pairs: every base point of the
    // sequence "deleted", then every new point "new".
    kal::console::ConsoleCapture capture;
    const dc::WzdePointsDocument done = generate(options);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    const pw::ManualDialogArgs& args = m_dialogs->shown[0];
    // The dialog gets the base ring without its repeated last point. The new list keeps both
    // points, since equal x alone (0.0 and 0.0, with y 0.0 and 5) does not close it.
    EXPECT_EQ(args.punkty_bazowe.size(), 4u);
    EXPECT_EQ(args.punkty_nowe.size(), 2u);
    EXPECT_FALSE(args.wydarzenia_wstepne.has_value());
    EXPECT_FALSE(args.tryb_podzialu.has_value());
    // The metadata keep the base points as they were read, repeated point included, while the
    // events are made from the open sequence: four deleted and two new give six, and the heading
    // makes seven rows.
    EXPECT_EQ(done.metadata["punkty_bazowe"].size(), 5u);
    EXPECT_EQ(done.metadata["mapowanie_punktow"].size(), 6u);
    EXPECT_EQ(last_table(done.bytes).size(), 7u);
    const std::string& out = capture.text();
    EXPECT_TRUE(has_line(out, ""));
    EXPECT_TRUE(has_line(out, "[WZDE PUNKTY] Dopasowanie punktów dla działki 7"));
    EXPECT_TRUE(has_line(out, "  - Punktów bazowych: 5"));
    EXPECT_TRUE(has_line(out, "  - Punktów nowych: 2"));
    EXPECT_TRUE(has_line(out, "  - Tryb podziału: False"));
    EXPECT_TRUE(has_line(out, "  [BAZOWY 0] id=1, spd='1', isd='2', stb='3'"));
    EXPECT_TRUE(has_line(out, "  [NOWY 0] id=a, spd='1', isd='1', stb='2'"));

    // Scripted events are compared again: a "match" whose points differ
    // becomes "modified".
    m_dialogs->answers.push_back(
        pw::ScriptedPairing{true, parse(R"([{"typ": "match", "idx_baz": 3, "idx_now": 1}])"), {}});
    const Value events = generate(options).metadata["mapowanie_punktow"];
    EXPECT_EQ(
        events,
        parse(R"([{"typ": "modified", "idx_baz": 3, "idx_now": 1, "zmienione_atrybuty": ["y"]}])"));
}

// A field list that holds only the new points of a division pairs none of
// the parcel's register points: where the program pairs them itself the
// parcel is refused, with and without division mode, rather than listed with
// every point deleted; a pairing that pairs one of them stands, and each
// base point it leaves deleted is named; the user's own pairs stand as they
// are, and a parcel without base points takes the field points as new.
TEST_F(point_change_list,
       a_field_list_that_pairs_no_base_point_is_refused_where_the_program_pairs) {
    // An open ring of four corners, none of which lies where one of the two division points lies.
    // The automatic matching therefore finds no pair unless a case adds a surveyed corner.
    const Value ring = Value::list({stored_point("1", 0.0, 0.0), stored_point("2", 10.0, 0.0),
                                    stored_point("3", 10.0, 10.0), stored_point("4", 0.0, 10.0)});
    // The two division points on the sides (0,0)-(10,0) and (10,10)-(0,10).
    const std::string division_points =
        R"({"id": "901", "x": "5.0", "y": "0.0"}, {"id": "902", "x": "5.0", "y": "10.0"})";
    const std::string refusal =
        "Działka 7 ma 4 punkty bazowe, a lista punktów z pomiaru (TXT) nie paruje żadnego z nich: "
        "wszystkie wyszłyby jako usunięte, choć ewidencja je zachowuje. --source gml bierze stan "
        "nowy z GML stanu nowego projektu (gdy projekt go ma), a --pairs paruje punkty, które "
        "lista z pomiaru ma przesunięte albo pod innymi numerami.";
    // The dialog accepts what it proposes: the automatic matching.
    m_dialogs->proposal = [](const Value& bazowe, const Value& nowe) {
        return d::dopasuj_punkty_automatycznie(bazowe, nowe);
    };
    struct Case {
        const char* what;
        std::string txt;
        Value points;
        bool division;
        bool automatic;
        // Not the same as an empty list: without a value the proposal above decides, while an
        // empty list stands for a user who accepted no pairs.
        std::optional<Value> script;
        std::string failure;  // "" when the list is written
        std::string warnings; // standard error of a written list
        std::size_t deleted;  // "deleted" events of a written list
    };
    const std::string warning_tail =
        " nie ma pary na liście punktów z pomiaru (TXT) i wychodzi jako usunięty; sprawdź, czy go "
        "nie pomierzono, zanim oddasz wykaz.\n";
    // In the third case the survey found corner 1 again at (0, 0). One pair is enough to lift the
    // refusal, and the three corners left over are each named in a warning and counted as deleted.
    // The fourth case has no pair either, but since the program did not pair by itself it passes,
    // with four deleted and no warning.
    const std::vector<Case> cases = {
        {"only the new points", "[" + division_points + "]", ring, false, true, {}, refusal, "", 0},
        {"only the new points, division mode",
         "[" + division_points + "]",
         ring,
         true,
         true,
         {},
         refusal,
         "",
         0},
        {"one base point re-surveyed",
         R"([{"id": "1", "x": "0.0", "y": "0.0"}, )" + division_points + "]",
         ring,
         false,
         true,
         {},
         "",
         "[OSTRZEŻENIE] Działka 7: punkt nr2 (X 10.0, Y 0.0)" + warning_tail +
             "[OSTRZEŻENIE] Działka 7: punkt nr3 (X 10.0, Y 10.0)" + warning_tail +
             "[OSTRZEŻENIE] Działka 7: punkt nr4 (X 0.0, Y 10.0)" + warning_tail,
         3},
        {"the user's pairs: none", "[" + division_points + "]", ring, false, false, Value::list(),
         "", "", 4},
        {"a parcel without base points",
         "[" + division_points + "]",
         Value::list(),
         false,
         true,
         {},
         "",
         "",
         0},
    };
    for (const Case& c : cases) {
        Value fields = project_fields();
        fields.set("txt_wspolrzedne_json", Value(c.txt));
        fields.set("dzialki", Value::list({parcel("7", c.points)}));
        seed(fields);
        if (c.script) {
            m_dialogs->answers.push_back(pw::ScriptedPairing{true, c.script, {}});
        }
        dc::GenerujWzdePunktowOptions options;
        options.zrodlo_danych = "txt";
        options.tryb_podzialu = c.division;
        options.pary_automatyczne = c.automatic;
        const kal::console::ConsoleMute mute;
        // The warnings go to standard error, which the muting of the console does not stand in
        // for, so they are captured separately and compared as a whole, their order included.
        testing::internal::CaptureStderr();
        std::optional<dc::WzdePointsDocument> done;
        // The assignment happens just when the generation returns, so after a refusal `done` is
        // still empty and the check below can tell that no document was made.
        const std::string failure = message_of([&] { done = generate(options); });
        const std::string warnings = testing::internal::GetCapturedStderr();
        if (!c.failure.empty()) {
            EXPECT_EQ(failure, c.failure) << c.what;
            EXPECT_FALSE(done.has_value()) << c.what;
            continue;
        }
        ASSERT_TRUE(done.has_value()) << c.what << ": " << failure;
        EXPECT_EQ(warnings, c.warnings) << c.what;
        std::size_t deleted = 0;
        // The deleted events are counted in the metadata, so a base point that vanished from the
        // result without an event would be noticed too.
        for (const Value& event : done->metadata["mapowanie_punktow"].elements()) {
            deleted += event["typ"] == Value("deleted") ? 1 : 0;
        }
        EXPECT_EQ(deleted, c.deleted) << c.what;
    }
}

// The field list carries numbers and coordinates: a paired point keeps the
// register attributes of its base point that its record leaves open ("-",
// empty, missing), and its operat is the base point's where it was found
// again at its place, the survey's where it moved.  An unpaired field point
// keeps its own values.
TEST_F(point_change_list, paired_field_points_keep_the_register_attributes_of_their_base_points) {
    Value fields = project_fields();
    // The five records stand for the cases in order: back in place within 0.004, moved by 0.01
    // with an attribute missing, moved by 0.006 with values of its own, off by 0.005 with an open
    // operat, and a point with no base partner. Records 0 to 3 are paired with the base points of
    // the same index.
    fields.set(
        "txt_wspolrzedne_json",
        Value(R"([{"id": "nr1", "x": "0.0", "y": "0.004", "spd": "-", "isd": "-", "stb": "-"},
                         {"id": "nr2", "x": "10.01", "y": "0", "spd": "", "isd": "-"},
                         {"id": "nr3", "x": "10.006", "y": "10", "spd": "5", "isd": "-", "stb": "-",
                          "operat": "X.9"},
                         {"id": "nr4", "x": "0.0", "y": "10.005", "spd": "-", "isd": "-", "stb": "-", "operat": "-"},
                         {"id": "nowy", "x": "50", "y": "50", "spd": "-", "isd": "-", "stb": "-"}])"));
    fields.set(
        "dzialki",
        Value::list({parcel(
            "7", Value::list({stored_point("1", 0.0, 0.0), stored_point("2", 10.0, 0.0),
                              stored_point("3", 10.0, 10.0), stored_point("4", 0.0, 10.0)}))}));
    seed(fields);
    dc::GenerujWzdePunktowOptions options;
    options.zrodlo_danych = "txt";
    m_dialogs->answers.push_back(
        pw::ScriptedPairing{true,
                            parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 0},
        {"typ": "match", "idx_baz": 1, "idx_now": 1}, {"typ": "match", "idx_baz": 2, "idx_now": 2},
        {"typ": "match", "idx_baz": 3, "idx_now": 3}, {"typ": "new", "idx_now": 4}])"),
                            {}});
    kal::console::ConsoleMute mute;
    const dc::WzdePointsDocument done = generate(options);
    // The scripted "match" events are judged after the attributes have been filled in. Values
    // taken over from the base point therefore do not count as changes, and what remains is the
    // move itself, the new operat and, for the third point, its own spd.
    EXPECT_EQ(done.metadata["mapowanie_punktow"],
              parse(R"([{"typ": "match", "idx_baz": 0, "idx_now": 0},
        {"typ": "modified", "idx_baz": 1, "idx_now": 1, "zmienione_atrybuty": ["x", "operat"]},
        {"typ": "modified", "idx_baz": 2, "idx_now": 2, "zmienione_atrybuty": ["x", "spd", "operat"]},
        {"typ": "match", "idx_baz": 3, "idx_now": 3}, {"typ": "new", "idx_now": 4}])"));
    const Value& nowe = done.metadata["punkty_nowe"];
    // Joins spd, isd, stb and operat into one text, so each expectation below shows a point's four
    // attributes at a glance.
    const auto attributes = [&nowe](std::size_t i) {
        return nowe[i]["spd"].as_str() + " " + nowe[i]["isd"].as_str() + " " +
               nowe[i]["stb"].as_str() + " " + nowe[i]["operat"].as_str();
    };
    EXPECT_EQ(attributes(0), "1 2 3 P.1.2000");
    // Moved 0.01 m (beyond the 0.005 m of no change): the survey's designation.
    EXPECT_EQ(attributes(1), "1 2 3 GK.6640.1.2026");
    // What the record holds stays: spd 5, operat X.9; 0.006 m is a move.
    EXPECT_EQ(attributes(2), "5 2 3 X.9");
    // 0.005 m is no move: "-" as operat is left open, the base point's.
    EXPECT_EQ(attributes(3), "1 2 3 P.1.2000");
    // With no base point to take them from, the open attributes stay "-". The operat was not given
    // in the record, so it is the project's notification number as usual.
    EXPECT_EQ(attributes(4), "- - - GK.6640.1.2026");
}

TEST_F(point_change_list, a_dialog_not_accepted_or_unavailable_stops_the_generation) {
    Value fields = project_fields();
    fields.set("txt_wspolrzedne_json", Value(R"([{"id": "a", "x": 1, "y": 2}])"));
    fields.set("dzialki", Value::list({parcel("7", Value::list({stored_point("1", 1.0, 2.0)}))}));
    seed(fields);
    dc::GenerujWzdePunktowOptions options;
    options.zrodlo_danych = "txt";
    // A dialog that is closed without acceptance ends the run with its own message. It is not
    // treated like an accepted dialog without pairs, which would list the base points as deleted.
    m_dialogs->answers.push_back(pw::ScriptedPairing{false, std::nullopt, {}});
    EXPECT_EQ(message_of([&] { generate(options); }), "Anulowano mapowanie punktów");
    // From here on opening the dialog fails. The heading of the pairing is still found in the
    // output, so the failure comes after the points were read and announced.
    m_dialogs->unavailable = true;
    kal::console::ConsoleCapture capture;
    EXPECT_THROW(generate(options), kal::ImportError);
    EXPECT_TRUE(has_line(capture.text(), "[WZDE PUNKTY] Dopasowanie punktów dla działki 7"));
    // Ready events never touch the dialog.
    EXPECT_NO_THROW(generate(ready(Value::list(), Value::list())));
}

TEST_F(point_change_list, division_mode_cuts_the_new_points_down_to_the_linked_ones) {
    // Ten pool points: 7 and 2 on the first two base corners, 5 on the base
    // edge from (100, 0) to (100, 100); the rest far away.  The events link
    // them in the order 7, 2, 5.
    std::vector<std::pair<double, double>> positions;
    // Places all ten points around (500, 500), far from the base square. The three that matter are
    // then moved onto it, so their indexes 2, 5 and 7 are spread over the pool.
    for (int i = 0; i < 10; ++i) {
        positions.emplace_back(500.0 + i, 500.0);
    }
    positions[7] = {0.0, 0.0};
    positions[2] = {100.0, 0.0};
    positions[5] = {100.0, 50.0};
    Value fields = project_fields();
    fields.set("gml_stan_nowy_data",
               Value(kal::json::dumps(Value::list({new_state_parcel("7/1", positions)}))));
    fields.set("mapowanie_dzialek_json", Value(R"({"7": ["7/1"]})"));
    Value base = Value::list();
    // A square with sides of 100. Two of its corners have a partner in the pool and two have none,
    // so matches, deleted points and a division point on an edge all occur in one run.
    for (const auto& [x, y] :
         std::vector<std::pair<double, double>>{{0, 0}, {100, 0}, {100, 100}, {0, 100}}) {
        Value point = stored_point("B" + std::to_string(base.size()), x, y);
        point.erase("nr"); // as the pool points, which have no number
        base.push_back(point);
    }
    fields.set("dzialki", Value::list({parcel("7", base)}));
    seed(fields);
    // The source is left at its default, and the pool comes from the new state.
    dc::GenerujWzdePunktowOptions options;
    options.tryb_podzialu = true;
    options.generuj_mimo_brakow = true;
    kal::console::ConsoleCapture capture;
    const dc::WzdePointsDocument done = generate(options);
    ASSERT_EQ(m_dialogs->shown.size(), 1u);
    const pw::ManualDialogArgs& args = m_dialogs->shown[0];
    ASSERT_EQ(args.punkty_nowe.size(), 3u);
    // The linked points keep the order of the pool, 2, 5, 7, and not the order 7, 2, 5 in which
    // the events mention them.
    EXPECT_EQ(args.punkty_nowe[0]["id_punktu"], Value("N2"));
    EXPECT_EQ(args.punkty_nowe[1]["id_punktu"], Value("N5"));
    EXPECT_EQ(args.punkty_nowe[2]["id_punktu"], Value("N7"));
    EXPECT_EQ(args.tryb_podzialu, std::optional<bool>(true));
    ASSERT_TRUE(args.wydarzenia_wstepne.has_value());
    std::vector<std::string> shown;
    for (const Value& event : args.wydarzenia_wstepne->elements()) {
        // Written as type, base index and new index, with null where an event has no such index,
        // so the whole list can be compared at once.
        shown.push_back(event["typ"].as_str() + ":" + kal::json::dumps(event.get_or("idx_baz")) +
                        ":" + kal::json::dumps(event.get_or("idx_now")));
    }
    // The new indexes are renumbered for the shortened list: pool point 7 is now 2, point 2 is now
    // 0 and point 5 is now 1. The old numbers would point past the end of a list of three.
    EXPECT_EQ(shown, (std::vector<std::string>{"match:0:2", "match:1:0", "new_podzialowy:null:1",
                                               "deleted:2:null", "deleted:3:null"}));
    // The metadata hold the shortened list as well, because the events' indexes refer to it and
    // would be wrong against the full pool.
    EXPECT_EQ(done.metadata["punkty_nowe"], args.punkty_nowe);
    EXPECT_TRUE(
        has_line(capture.text(), "[PODZIAL] Filtracja: 10 -> 3 punktów nowych (tylko powiązane)"));
    EXPECT_TRUE(has_line(capture.text(), "  - new_podzialowy (podzialowe): 1"));
    EXPECT_TRUE(has_line(capture.text(), "  - Tryb podziału: True"));
    // The heading and four rows: the division point is among the events but gets no row. The
    // result also shows that the unscripted dialog hands back the preliminary events it was given.
    EXPECT_EQ(last_table(done.bytes).size(), 5u); // two matches, two deleted

    // Base points far from the pool link nothing: the dialog gets no new point.
    Value far = Value::list({stored_point("F", 9000.0, 9000.0)});
    // With one base point at (9000, 9000) no pool point is near enough to be linked. The list is
    // then cut down to nothing and not left at its full ten points.
    fields.set("dzialki", Value::list({parcel("7", far)}));
    seed(fields);
    const dc::WzdePointsDocument unlinked = generate(options);
    ASSERT_EQ(m_dialogs->shown.size(), 2u);
    EXPECT_TRUE(m_dialogs->shown[1].punkty_nowe.empty());
    EXPECT_TRUE(unlinked.metadata["punkty_nowe"].empty());
    EXPECT_TRUE(
        has_line(capture.text(), "[PODZIAL] Filtracja: 10 -> 0 punktów nowych (tylko powiązane)"));
}

TEST_F(point_change_list, missing_register_data_let_the_user_stop_or_go_on) {
    seed_parcel(Value::list({stored_point("1", 1.0, 2.0)}));
    // A new point outside the GML is a data error of the result GML.
    const Value events = parse(R"([{"typ": "new", "idx_now": 0}])");
    const Value news = Value::list({plain_point("5", "6")});
    dc::GenerujWzdePunktowOptions options = ready(events, news);
    // ready() turns the check off, so it is turned on again here to let the warning box appear.
    options.generuj_mimo_brakow = false;
    // Answering with the enter key takes the box's default, which stops the generation. Going on
    // needs the explicit acceptance queued for the second run.
    m_boxes->warning_answers.push_back(windows::ScriptedQuestion{"enter", false});
    EXPECT_EQ(message_of([&] { generate(options); }),
              "Przerwano generowanie WZDE: bledy danych w GML wynikowym");
    m_boxes->warning_answers.push_back(windows::ScriptedQuestion{"accept", false});
    EXPECT_EQ(last_table(generate(options).bytes).size(), 2u);
    // One box for each of the two runs so far. The same number is expected at the end, which
    // proves that neither of the two later runs opened another.
    ASSERT_EQ(m_boxes->warnings.size(), 2u);
    EXPECT_NE(m_boxes->warnings[0].box.informative_text.find("Działka 7"), std::string::npos);
    // Neither with the field list nor when asked to go on is it checked.
    options.zrodlo_danych = "txt";
    EXPECT_NO_THROW(generate(options));
    options.zrodlo_danych = "gml";
    options.generuj_mimo_brakow = true;
    EXPECT_NO_THROW(generate(options));
    EXPECT_EQ(m_boxes->warnings.size(), 2u);
}

// --- the open sequence --------------------------------------------------------

TEST(point_change_sequence, only_a_list_closed_in_x_and_y_loses_its_last_point) {
    struct Case {
        const char* points;
        std::size_t length;
    };
    // The closing is judged on the texts: "1.0" does not repeat "1", so that list keeps its three
    // points. A single point is its own first and last but is not removed, while two equal points
    // are cut to one. One equal coordinate is not enough.
    for (const Case& c :
         {Case{R"([{"x": "1", "y": "2"}, {"x": "3", "y": "4"}, {"x": "1", "y": "2"}])", 2},
          Case{R"([{"x": "1", "y": "2"}])", 1},
          Case{R"([{"x": "1", "y": "2"}, {"x": "1", "y": "2"}])", 1},
          Case{R"([{"x": "1", "y": "2"}, {"x": "3", "y": "4"}, {"x": "1", "y": "5"}])", 3},
          Case{R"([{"x": "1", "y": "2"}, {"x": "3", "y": "4"}, {"x": "1.0", "y": "2"}])", 3},
          Case{R"([])", 0}}) {
        SCOPED_TRACE(c.points);
        EXPECT_EQ(d::wzde_open_sequence(parse(c.points)).size(), c.length);
    }
}

} // namespace
