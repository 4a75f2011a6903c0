/*
 * The tests drive the list of building changes from two ends: complete runs through
 * `generuj_wzde_budynki`, whose bytes are opened again as a document, and direct calls of the
 * steps that gather a `BuildingChangeData` or write one out. The fixture gives each of its tests a
 * fresh directory with a project database and a tiny generated template. Seeding a project stores
 * its id in the fixture, so it must come before the calls that read that id. Warnings and metadata
 * of a run are held by the module until they are fetched, which is why some tests fetch and
 * discard them before the call under test.
 */
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/value/value.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/change_lists/building_change_list.hpp"
#include "dossier_core/change_lists/change_lists.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "dossier_core/tests/project_fixture.hpp"
#include "host/database/database.hpp"

namespace {

namespace dc = kal::dossier_core;
namespace d = kal::dossier_core::detail;
namespace db = kal::host::database;
namespace docx = kal::dossier_core::docx;
namespace fs = std::filesystem;
using kal::Value;

/// A value's Python form, for comparisons whose failures show it.
std::string repr(const Value& value) { return kal::py::py_repr(value); }

// Binds the prefix `w` on the root element in `docx_package`. The fragments made by `cell` and
// `table_body` use that prefix without declaring it, so they are valid only inside that root.
constexpr const char* W =
    "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";

// The text goes into the XML as it is, without escaping, so a caller must not pass `&` or `<`. One
// run in one paragraph is enough for `text_of` to read the cell back.
std::string cell(const std::string& text) {
    return "<w:tc><w:p><w:r><w:t>" + text + "</w:t></w:r></w:p></w:tc>";
}

/// A body with a placeholder paragraph and a table of `columns` grid
/// columns and the given header rows.
std::string table_body(int columns, const std::vector<std::vector<std::string>>& header_rows) {
    // The grid is built from `columns` alone and the rows from `header_rows` alone; nothing here
    // compares the two. A caller has to keep them in step, as the call with 5 columns and two rows
    // of five texts does.
    std::string grid;
    for (int i = 0; i < columns; ++i) {
        grid += "<w:gridCol w:w=\"2000\"/>";
    }
    std::string rows;
    for (const auto& header : header_rows) {
        rows += "<w:tr>";
        for (const std::string& text : header) {
            rows += cell(text);
        }
        rows += "</w:tr>";
    }
    // The paragraph stands before the table and carries both placeholders, so `read_back` finds
    // the filled text as the first paragraph of the result.
    return "<w:p><w:r><w:t>Budynek {NAZWA_PRACY}, obręb "
           "{OBREB}</w:t></w:r></w:p><w:tbl><w:tblPr/><w:tblGrid>" +
           grid + "</w:tblGrid>" + rows + "</w:tbl>";
}

// One header row of four cells, the width the list needs. It is also the reason why `columns`
// skips one row by default.
const std::vector<std::vector<std::string>> HEADER = {
    {"Lp.", "Wyszczególnienie", "Stan dotychczasowy", "Stan nowy"}};

// Builds the smallest package the tests need: the content types, the package relationships and the
// main part. The three have to agree on the path, since the relationship leads to
// `word/document.xml` and the override gives that same part its type. The body is inserted
// unescaped, as XML.
std::string docx_package(const std::string& body) {
    kal::zip::Archive package;
    package.put("[Content_Types].xml",
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
                "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
                "Extension=\"rels\" "
                "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
                "PartName=\"/word/document.xml\" ContentType=\"application/"
                "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>");
    package.put("_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
                               "xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                               "relationships\"><Relationship Id=\"rId1\" "
                               "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                               "relationships/officeDocument\" "
                               "Target=\"word/document.xml\"/></Relationships>");
    package.put("word/document.xml",
                std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document ") + W +
                    "><w:body>" + body + "</w:body></w:document>");
    return package.save();
}

// Joins the text nodes of a cell in document order and turns each `w:br` into a newline, so a cell
// of two lines compares as "Nadziemnych: 2\nPodziemnych: 1". Paragraph ends add nothing: two
// paragraphs in one cell would come out run together.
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

using Texts = std::vector<std::string>;

// What the tests look at in a finished document: the cell texts of its first table, template rows
// included, and the text of its first paragraph. It holds plain strings, so it stays valid after
// the opened document is gone.
struct Written {
    std::vector<Texts> rows;
    std::string first_paragraph;
};

// Parses the produced bytes again instead of searching them, so a package that cannot be opened
// fails the test as well. The document must hold at least one table and one paragraph, because
// `front()` is called on both lists without a check.
Written read_back(const std::string& bytes) {
    const docx::Document document = docx::Document::open(bytes, "wynik");
    Written out;
    for (const docx::Row& r : document.tables().front().rows()) {
        Texts texts;
        for (const docx::Cell& c : r.cells_in_order()) {
            texts.push_back(text_of(c));
        }
        out.rows.push_back(texts);
    }
    out.first_paragraph = document.paragraphs().front().text();
    return out;
}

// The labels in the order of the rows, which ties every index in the tests to a row: `LABELS[5]`
// labels row 6, and `cols[5]` holds the old and new identifier of the building. Moving an entry
// changes what all those indexes mean.
const std::array<const char*, 12> LABELS = {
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

// The text of row 11 where no premises are counted, three lines in one cell. A new building shows
// it in both columns, while a removed building shows it in the old column and "-" in the new one.
const std::string PREMISES =
    "Lokali wyodrębnionych: -\nLokali niewyodrębnionych: -\nPomieszczeń przynależnych do lokali: -";

/// The old and new columns of the twelve rows after `skip` template rows;
/// checks the numbers and labels on the way.
std::vector<std::array<std::string, 2>> columns(const Written& written, std::size_t skip = 1) {
    // The checks here are `EXPECT_` because `ASSERT_` needs a function that returns void. The
    // function therefore goes on after a wrong row count, and callers assert that twelve pairs
    // came back before they index them.
    std::vector<std::array<std::string, 2>> out;
    EXPECT_EQ(written.rows.size(), skip + 12);
    for (std::size_t i = skip; i < written.rows.size(); ++i) {
        const Texts& row = written.rows[i];
        EXPECT_EQ(row.size(), 4u);
        // A short row ends the reading before its third and fourth cells are touched. The caller
        // then gets fewer than twelve pairs and stops at its own size check.
        if (row.size() < 4) {
            return out;
        }
        // Numbering starts again after the template rows: with `skip` 1, table row 1 must read "1"
        // and table row 12 must read "12". `LABELS.at` throws if the table has more rows than
        // there are labels.
        EXPECT_EQ(row[0], std::to_string(i - skip + 1));
        EXPECT_EQ(row[1], LABELS.at(i - skip));
        out.push_back({row[2], row[3]});
    }
    return out;
}

Value point(double x, double y) { return Value::map({{"x", x}, {"y", y}}); }

/// The outline (x0, y0)-(x1, y1) as point maps, not closed.
Value outline(double x0, double y0, double x1, double y1) {
    // Four corners in order around the rectangle, with the first one not repeated at the end. The
    // expected contours still end with their first point, for example "11,12,13,14,11", so closing
    // the ring is left to the code under test.
    return Value::list({point(x0, y0), point(x1, y0), point(x1, y1), point(x0, y1)});
}

// The full identifier is the district prefix followed by the number, so "7" becomes
// "061304_5.0012.7". The prefix equals `zgl_id_obreb` of `project_fields`, which keeps the parcels
// inside the project's own district.
Value gml_parcel(const std::string& nr, double x0, double y0, double x1, double y1) {
    return Value::map({{"nr", nr},
                       {"id_full", "061304_5.0012." + nr},
                       {"geometria", host_fixture::rect(x0, y0, x1, y1)}});
}

/// The project's fields that pass the location checks.
Value project_fields() {
    // `nazwa_pracy` is the value that fills {NAZWA_PRACY}, hence the paragraphs that begin with
    // "Budynek Inwentaryzacja". A test that changes the district here must change the prefix in
    // `gml_parcel` with it.
    return Value::map({{"nazwa_pracy", "Inwentaryzacja"},
                       {"zgl_jednostka", "Przykładowo"},
                       {"zgl_obreb", "Obręb Drugi"},
                       {"zgl_id_obreb", "061304_5.0012"},
                       {"zgl_wykonawca_nazwa", "Geo-Test"}});
}

// Surrounds each test with its own files and database. The helpers split the work: `seed` and
// `seed_new_state` store a project, `generate` runs the whole entry point on it, and `document`
// writes data that the test filled in by hand.
class building_change_list : public host_fixture::Hosts {
protected:
    // The directory is made first because the database, the module directory and the template all
    // lie in it. The database file is created before it is registered, and the module directory is
    // set before the module is loaded. The template comes last and can be replaced by a test
    // later.
    void SetUp() override {
        m_dir = host_fixture::fresh_test_dir("wzde_budynku_");
        host_fixture::Hosts::SetUp();
        db::create_project_database((m_dir / "projekt.sqlite").string());
        db::register_standin((m_dir / "projekt.sqlite").string());
        kal::fs::set_module_dir(dc::MODULE_NAME, m_dir);
        dc::load();
        set_template(table_body(4, HEADER));
    }
    // Undoes the setup with the directory last: the module's setting that points into it is
    // cleared and the base class is torn down before the files disappear.
    void TearDown() override {
        kal::fs::clear_module_dir(dc::MODULE_NAME);
        host_fixture::Hosts::TearDown();
        fs::remove_all(m_dir);
    }

    // The entry point receives no template path, so this has to be the very place where it looks
    // below the module directory. The test of the missing template confirms that by comparing the
    // path in the error message.
    fs::path template_path() const {
        return m_dir / "szablony" / "operat" / "wzde_budynku_NOWY.docx";
    }
    // Writes to the same path on each call, so a test can change the template between two runs;
    // the next run reads the new one.
    void set_template(const std::string& body) const {
        kal::fs::write_file_bytes(template_path(), docx_package(body));
    }

    // The registry entry is used without a null check, so this works only after `SetUp` has
    // registered the database for the test.
    std::shared_ptr<db::Engine> engine() const {
        return kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME)->engine;
    }

    /// Stores the project with `fields` (its parcels under "dzialki").
    std::int64_t seed(const Value& fields) {
        // Keeps the id for the later calls of `generate` and `document`. A test that seeds inside
        // a loop adds one more project each time, and the calls that follow work on the latest.
        m_projekt_id = project_fixture::seed_project(engine(), fields);
        return m_projekt_id;
    }

    /// A project whose new-state building list is `buildings`.
    std::int64_t seed_new_state(const Value& buildings, Value fields = project_fields()) {
        // The project record holds the building list as JSON text, not as a nested value, so it is
        // serialised here. A list already present in `fields` under that key is replaced.
        fields.set("gml_stan_nowy_buildings", Value(kal::json::dumps(buildings)));
        return seed(fields);
    }

    // Uses the project stored last; before any seeding the id is still 0. The call covers the
    // complete path, from choosing the building by `spec` to the bytes of the document.
    std::string generate(const Value& spec) const {
        return dc::generuj_wzde_budynki(Value(m_projekt_id), spec);
    }

    /// The document of hand-made building data.
    Written document(const dc::BuildingChangeData& data) {
        // Leaves out the step that picks a building and gathers its data, so a test can set up
        // states that are awkward to reach through a project. A project must still be seeded,
        // because the placeholders and the district come from it. Each call has its own generation
        // object, so nothing held in one reaches the next document.
        d::BuildingGeneration generation{Value(m_projekt_id)};
        return read_back(d::building_change_document(generation, data, template_path()));
    }

    // The directory of the running test; `TearDown` deletes it with all its contents.
    fs::path m_dir;
    std::int64_t m_projekt_id = 0;
};

// Turns the outcome into a string, so that one comparison covers both a wrong message and a
// missing error, which appears as "(bez bledu)". Only `ValueError` is caught; an exception outside
// that type leaves the helper and fails the test.
std::string message_of(const std::function<void()>& run) {
    try {
        run();
    } catch (const kal::ValueError& e) {
        return e.what();
    }
    return "(bez bledu)";
}

// --- the kinds --------------------------------------------------------------

TEST_F(building_change_list, kind_errors_carry_their_messages) {
    // Two records, so the highest valid index is 1, the "max: 1" of the messages below. For an
    // empty list the same reckoning, size minus one, gives the "max: -1" of the first case.
    const Value two = Value::list({Value::map({{"id", "B1"}}), Value::map({{"id", "B2"}})});
    struct Case {
        Value buildings;
        const char* spec;
        const char* message;
    };
    // The kinds read "idx" differently. A new building needs a real number and refuses the text
    // "1", while a removed one also accepts an integer written as text, though not "2.0" or "abc".
    // Identifiers and kinds are compared exactly, so " B1" is not "B1" and "NOWY" is an unknown
    // kind. An empty record is refused although its index is in range; a record that merely lacks
    // an "id" is accepted, as a later test shows. JSON null and missing keys appear in the
    // messages as None.
    const std::vector<Case> cases = {
        {Value::list(), R"({"typ": "nowy", "idx": 0})", "Indeks budynku 0 poza zakresem (max: -1)"},
        {two, R"({"typ": "nowy", "idx": -1})", "Indeks budynku -1 poza zakresem (max: 1)"},
        {two, R"({"typ": "nowy", "idx": 2})", "Indeks budynku 2 poza zakresem (max: 1)"},
        {two, R"({"typ": "nowy", "idx": "1"})", "Niepoprawny indeks budynku nowego: 1"},
        {two, R"({"typ": "nowy", "id": "B9"})",
         "Nie znaleziono budynku B9 (idx=None) w stanie nowym"},
        {two, R"({"typ": "nowy", "id": " B1"})",
         "Nie znaleziono budynku  B1 (idx=None) w stanie nowym"},
        {two, R"({"typ": "nowy"})", "Nie znaleziono budynku None (idx=None) w stanie nowym"},
        {Value::list({Value::map()}), R"({"typ": "nowy", "idx": 0})",
         "Nie znaleziono budynku NOWY_0 (idx=0) w stanie nowym"},
        // An index beyond the machine integers is still an integer: out of range.
        {two, R"({"typ": "nowy", "idx": 99999999999999999999})",
         "Indeks budynku 99999999999999999999 poza zakresem (max: 1)"},
        {two, R"({"typ": "nowy", "idx": -99999999999999999999})",
         "Indeks budynku -99999999999999999999 poza zakresem (max: 1)"},
        {two, R"({"typ": "usuniety", "idx": 99999999999999999999})",
         "Indeks budynku usunietego 99999999999999999999 poza zakresem (max: 1)"},
        {two, R"({"typ": "deleted", "idx": "-99999999999999999999"})",
         "Indeks budynku usunietego -99999999999999999999 poza zakresem (max: 1)"},
        {two, R"({"typ": "usuniety", "idx": 1e20})",
         "Indeks budynku usunietego 100000000000000000000 poza zakresem (max: 1)"},
        {two, R"({"typ": "usuniety", "idx": NaN})", "Niepoprawny indeks budynku usunietego: nan"},
        {two, R"({"typ": "usuniety", "idx": -Infinity})",
         "Niepoprawny indeks budynku usunietego: -inf"},
        {two, R"({"typ": "usuniety", "idx": "2.0"})", "Niepoprawny indeks budynku usunietego: 2.0"},
        {two, R"({"typ": "usuniety", "idx": "abc"})", "Niepoprawny indeks budynku usunietego: abc"},
        {two, R"({"typ": "usuniety", "idx": 2})",
         "Indeks budynku usunietego 2 poza zakresem (max: 1)"},
        {two, R"({"typ": "deleted", "idx": -1})",
         "Indeks budynku usunietego -1 poza zakresem (max: 1)"},
        {Value::list(), R"({"typ": "usuniety", "idx": 0})",
         "Indeks budynku usunietego 0 poza zakresem (max: -1)"},
        {two, R"({"typ": "deleted", "id": "B9"})",
         "Nie znaleziono budynku usunietego B9 w stanie nowym"},
        {two, R"({"typ": "usuniety"})", "Nie znaleziono budynku usunietego None w stanie nowym"},
        // An empty identifier looks for nothing, not for a record without one.
        {Value::list({Value::map({{"powierzchnia", 40}})}), R"({"typ": "usuniety", "id": ""})",
         "Nie znaleziono budynku usunietego  w stanie nowym"},
        {two, R"({"typ": "Baza", "id": 1})", "Nieznany typ budynku: Baza"},
        {two, R"({"typ": "NOWY", "idx": 0})", "Nieznany typ budynku: NOWY"},
        {two, R"({"id": 1})", "Nieznany typ budynku: None"},
        {two, R"({"typ": "reczny", "dane": null})",
         "Dane budynku recznego (\"dane\") musza byc slownikiem, a sa: None"},
    };
    // Each case stores its own project, so the building list of one case cannot serve the next.
    // `EXPECT_EQ` lets the remaining cases run after a failure, and the spec is printed to tell
    // which one it was.
    for (const Case& c : cases) {
        kal::console::ConsoleMute mute;
        seed_new_state(c.buildings);
        EXPECT_EQ(message_of([&] { generate(kal::json::parse(c.spec)); }), c.message) << c.spec;
    }
}

// Pins the order of the checks. If the project were looked up first, the missing project would
// decide the error; a `FileNotFoundError` with the template's path shows that the file is tested
// before that.
TEST_F(building_change_list, missing_template_fails_before_the_database) {
    fs::remove(template_path());
    // No project 4711 exists: the template is the first failure.
    try {
        dc::generuj_wzde_budynki(Value(4711), kal::json::parse(R"({"typ": "reczny"})"));
        FAIL() << "no error";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Brak szablonu: " + template_path().string());
    }
}

// The three records differ in one respect each: the first is complete, the second is a version
// that has ended, and the third has no identifier. Together they show which lookups reach a record
// and which defaults fill its gaps.
TEST_F(building_change_list, new_building_by_index_and_by_active_identifier) {
    const Value buildings = kal::json::parse(R"([
        {"id": "B1", "powierzchnia": 75.5, "kondygnacje_nadziemne": 2, "rodzaj": "m",
         "adres": {"ulica": "Polna", "numer": "5"}},
        {"id": "B2", "koniec_wersja_obiekt": "2024-01-01", "powierzchnia": 30},
        {"rodzaj": "g"}
    ])");
    seed_new_state(buildings);
    d::BuildingGeneration generation{Value(m_projekt_id)};
    {
        const dc::BuildingChangeData data =
            d::building_data_nowy(generation, kal::json::parse(R"({"idx": 0})"));
        EXPECT_EQ(data.kind, "nowy");
        // A new building has no past, so the whole old side is the empty state and no old parcels
        // are listed. The chosen record is kept unchanged beside the derived state, because the
        // outline is read from it later.
        EXPECT_EQ(data.old_state, dc::empty_building_state());
        EXPECT_EQ(repr(data.new_state),
                  repr(kal::json::parse(R"({"id": "B1", "pow_zab": 75.5, "kond_nadz": 2,
            "kond_podz": 0, "rodzaj": "m", "adres": {"ulica": "Polna", "numer": "5"}})")));
        EXPECT_EQ(data.new_state_record, buildings[0]);
        EXPECT_TRUE(data.old_parcel_ids.empty());
        EXPECT_FALSE(data.deleted_in_new_state);
    }
    {
        // Without an "id" the record at 2 is NOWY_2, which shows as "-";
        // the missing keys take the defaults of a new building.
        kal::console::ConsoleCapture console;
        const dc::BuildingChangeData data =
            d::building_data_nowy(generation, kal::json::parse(R"({"idx": 2})"));
        // The defaults are not uniform: a missing area and a missing number of storeys above
        // ground give "-", but missing storeys below ground give 0. The console line is a separate
        // text, where the missing area is shown as "?" and the generated NOWY_2 stays visible.
        EXPECT_EQ(repr(data.new_state),
                  repr(kal::json::parse(R"({"id": "-", "pow_zab": "-", "kond_nadz": "-",
            "kond_podz": 0, "rodzaj": "g", "adres": {}})")));
        EXPECT_NE(console.text().find("[NOWY BUDYNEK] idx=2, id=NOWY_2, rodzaj=g, powierzchnia=?"),
                  std::string::npos)
            << console.text();
    }
    // An ended version is found by its index, not by its identifier.
    EXPECT_EQ(
        d::building_data_nowy(generation, kal::json::parse(R"({"idx": 1})")).new_state["pow_zab"],
        Value(30));
    // Record 1 has `koniec_wersja_obiekt` set, so the search by identifier passes over it and
    // reports that nothing was found. The lookup by index just above takes the same record without
    // objection.
    EXPECT_EQ(
        message_of([&] { d::building_data_nowy(generation, kal::json::parse(R"({"id": "B2"})")); }),
        "Nie znaleziono budynku B2 (idx=None) w stanie nowym");
    EXPECT_EQ(
        d::building_data_nowy(generation, kal::json::parse(R"({"id": "B1"})")).new_state_record,
        buildings[0]);
}

// Guards the difference between null and absent. The null area stays null instead of becoming "-",
// and a storey count of 0 stays 0, which a plain test for an empty value would lose.
TEST_F(building_change_list, present_null_values_stay_apart_from_missing_keys) {
    // A key present with null is taken as it is; only a missing key takes
    // the default.
    seed_new_state(
        kal::json::parse(R"([{"id": "B1", "powierzchnia": null, "kondygnacje_podziemne": null,
        "rodzaj": null, "adres": null, "kondygnacje_nadziemne": 0}])"));
    d::BuildingGeneration generation{Value(m_projekt_id)};
    const dc::BuildingChangeData data =
        d::building_data_nowy(generation, kal::json::parse(R"({"idx": 0})"));
    EXPECT_EQ(repr(data.new_state),
              repr(kal::json::parse(R"({"id": "B1", "pow_zab": null, "kond_nadz": 0,
        "kond_podz": null, "rodzaj": null, "adres": null})")));
    // Data typed in by hand follows its own rules: the empty area text is kept, but a null count
    // of storeys above ground becomes "-". The keys left out take the defaults 0 for the storeys
    // below ground and an empty map for the address.
    const dc::BuildingChangeData manual = d::building_data_reczny(kal::json::parse(
        R"({"dane": {"id": "2.0012.7_BUD", "powierzchnia": "", "kondygnacje_nadziemne": null, "rodzaj": "110"}})"));
    EXPECT_EQ(repr(manual.new_state),
              repr(kal::json::parse(R"({"id": "2.0012.7_BUD", "pow_zab": "", "kond_nadz": "-",
        "kond_podz": 0, "rodzaj": "110", "adres": {}})")));
}

// The records cover the ways a removed building's values are completed or converted: an empty area
// with an outline, an ended record sharing its identifier with another, and a record without an
// identifier whose area uses a decimal comma.
TEST_F(building_change_list, removed_building_by_index_text_and_by_identifier) {
    const Value buildings = kal::json::parse(R"([
        {"id": "B1", "powierzchnia": 40},
        {"id": "B7", "powierzchnia": "", "rodzaj": "", "rodzaj_kod": "m",
         "geometria": [{"x": 0, "y": 0}, {"x": 12, "y": 0}, {"x": 12, "y": 10}, {"x": 0, "y": 10}]},
        {"id": "B7", "koniec_obiekt": "2024-01-01", "powierzchnia": 99},
        {"powierzchnia": "85,5", "kondygnacje_nadziemne": 3, "kondygnacje_podziemne": 1,
         "adres": "ul. Lipowa 2"}
    ])");
    seed_new_state(buildings);
    d::BuildingGeneration generation{Value(m_projekt_id)};
    {
        // By position: the area from the outline, the kind from its code.
        const dc::BuildingChangeData data = d::building_data_usuniety(
            generation, kal::json::parse(R"({"typ": "usuniety", "idx": 1})"));
        EXPECT_EQ(data.kind, "usuniety");
        // The area text is empty, so the area is worked out from the outline: 12 by 10 gives
        // "120". The empty `rodzaj` likewise gives way to `rodzaj_kod`. Both fields are present,
        // so it is their emptiness, not their absence, that triggers the replacement.
        EXPECT_EQ(repr(data.old_state),
                  repr(kal::json::parse(R"({"id": "B7", "pow_zab": "120", "kond_nadz": "-",
            "kond_podz": 0, "rodzaj": "m", "adres": {}})")));
        EXPECT_EQ(data.new_state, dc::empty_building_state());
        EXPECT_TRUE(data.new_state_record.is_none());
        EXPECT_TRUE(data.new_parcel_ids.empty());
        EXPECT_FALSE(data.deleted_in_new_state);
    }
    {
        kal::console::ConsoleCapture console;
        // The index arrives as text with a leading space and still means 3. The kind is kept as
        // "deleted" in the data, not unified with "usuniety", although both take the same route.
        const dc::BuildingChangeData data = d::building_data_usuniety(
            generation, kal::json::parse(R"({"typ": "deleted", "idx": " 3"})"));
        EXPECT_EQ(data.kind, "deleted");
        // No "id": the identifier USUNIETY_3, which is not one of the
        // generated forms shown as "-"; neither kind: "?".
        EXPECT_EQ(repr(data.old_state),
                  repr(kal::json::parse(R"({"id": "USUNIETY_3", "pow_zab": "85.5", "kond_nadz": 3,
            "kond_podz": 1, "rodzaj": "?", "adres": "ul. Lipowa 2"})")));
        EXPECT_NE(console.text().find("[USUNIETY BUDYNEK] idx=3, id=USUNIETY_3"),
                  std::string::npos);
    }
    // A fractional index is cut, not rounded: 2.9 selects record 2, whose area is 99. The area of
    // a removed building is a text, so the comparison is with "99", whereas a new building keeps
    // the number 30 as it was stored.
    EXPECT_EQ(d::building_data_usuniety(generation,
                                        kal::json::parse(R"({"typ": "usuniety", "idx": 2.9})"))
                  .old_state["pow_zab"],
              Value("99"));
    // By the identifier of two records: the one marked ended, though the
    // other comes first.
    EXPECT_EQ(d::building_data_usuniety(generation,
                                        kal::json::parse(R"({"typ": "usuniety", "id": "B7"})"))
                  .old_state["pow_zab"],
              Value("99"));
}

// An identifier that several records of the new state carry names the one
// of them the new state marks ended; where it names several ended
// buildings, or none ended among several buildings, "idx" tells which.
// Versions of one building (one object key) are one building.
TEST_F(building_change_list, removed_building_by_an_identifier_that_several_buildings_share) {
    // Each identifier is one situation. For 061304_5.0012.0 one building has ended; in B9 one
    // building has an ended and a current version; in B7 two buildings both stand. B3 has two
    // ended buildings, marked in different ways, by `koniec_obiekt` and by the status "deleted".
    // In B4 an ended building has two versions beside a standing one. In B2 only a version is
    // closed, by `koniec_wersja_obiekt`, and the building itself goes on.
    const Value buildings = kal::json::parse(R"([
        {"id": "061304_5.0012.0", "lokalny_id": "L-1", "powierzchnia": 80},
        {"id": "061304_5.0012.0", "lokalny_id": "L-2", "powierzchnia": 12, "koniec_obiekt": "2024-05-01"},
        {"id": "061304_5.0012.0", "lokalny_id": "l-1", "powierzchnia": 81},
        {"id": "B9", "lokalny_id": "L-9", "powierzchnia": 30, "koniec_obiekt": "2024-05-01"},
        {"id": "B9", "lokalny_id": "L-9", "powierzchnia": 31, "wersja_id": "2"},
        {"id": "B5", "powierzchnia": 50},
        {"id": "B7", "lokalny_id": "L-7", "powierzchnia": 70},
        {"id": "B7", "lokalny_id": "L-8", "powierzchnia": 71},
        {"id": "B3", "lokalny_id": "L-3", "powierzchnia": 33, "koniec_obiekt": "2024-05-01"},
        {"id": "B3", "powierzchnia": 35},
        {"id": "B3", "lokalny_id": "L-4", "powierzchnia": 34, "status": "deleted"},
        {"id": "B4", "lokalny_id": "L-6", "powierzchnia": 40, "wersja_id": "1",
         "koniec_wersja_obiekt": "2023-01-01"},
        {"id": "B4", "lokalny_id": "L-6", "powierzchnia": 41, "wersja_id": "2",
         "koniec_wersja_obiekt": "2024-01-01", "koniec_obiekt": "2024-01-01"},
        {"id": "B4", "lokalny_id": "L-10", "powierzchnia": 44},
        {"id": "B2", "lokalny_id": "L-11", "powierzchnia": 20, "koniec_wersja_obiekt": "2023-01-01"},
        {"id": "B2", "lokalny_id": "L-11", "powierzchnia": 21, "wersja_id": "2"},
        {"id": "B2", "lokalny_id": "L-12", "powierzchnia": 22}
    ])");
    seed_new_state(buildings);
    d::BuildingGeneration generation{Value(m_projekt_id)};
    // A case expects either an area or an error, and the other pointer is null. The areas differ
    // between the records, so the area alone tells which record was taken. A null `warning` means
    // that no warning may appear.
    struct Case {
        const char* spec;
        const char* area;  // the record taken: its built-up area
        const char* error; // else the refusal
        const char* warning;
    };
    const char* idx_hint =
        ": wskaż usunięty budynek przez \"idx\", jego pozycję na liście budynków stanu nowego";
    // The composed messages must be named variables that live as long as `cases`, because the
    // cases keep only the pointers from `c_str()`. This message lists the local ids of the ended
    // buildings; the two below give the number of different buildings instead.
    const std::string two_ended =
        std::string("Identyfikator B3 nosi w stanie nowym więcej niż jeden budynek oznaczony jako "
                    "usunięty (lokalnyId: L-3, L-4)") +
        idx_hint + " (kalviron project show)";
    const std::string none_ended =
        std::string("Identyfikator B7 nosi w stanie nowym więcej niż jeden budynek (różnych "
                    "budynków: 2)") +
        idx_hint;
    // Three records carry B2, but two of them share the local id L-11 and count as one building,
    // hence the number 2 in the message.
    const std::string versions_alive =
        std::string("Identyfikator B2 nosi w stanie nowym więcej niż jeden budynek (różnych "
                    "budynków: 2)") +
        idx_hint;
    const std::vector<Case> cases = {
        // The one ended among two buildings and a second version of one.
        {R"({"typ": "usuniety", "id": "061304_5.0012.0"})", "12", nullptr, nullptr},
        // By position the record there, the same one.
        {R"({"typ": "usuniety", "idx": 1})", "12", nullptr, nullptr},
        // Two versions of one building, the first ended: that one.
        {R"({"typ": "deleted", "id": "B9"})", "30", nullptr, nullptr},
        // Two ended buildings, named by their local ids.
        {R"({"typ": "usuniety", "id": "B3"})", nullptr, two_ended.c_str(), nullptr},
        // Two buildings, none ended.
        {R"({"typ": "usuniety", "id": "B7"})", nullptr, none_ended.c_str(), nullptr},
        // A closed version of a building that stands is no demolition.
        {R"({"typ": "usuniety", "id": "B2"})", nullptr, versions_alive.c_str(), nullptr},
        // One ended building in two versions beside a standing one: its latest version.
        {R"({"typ": "usuniety", "id": "B4"})", "41", nullptr, nullptr},
        // A record that is not marked removed is listed as asked, with a warning.
        {R"({"typ": "usuniety", "id": "B5"})", "50", nullptr,
         "budynek B5: rekord stanu nowego o tym identyfikatorze nie jest oznaczony jako "
         "usunięty, a wykaz podaje budynek jako usunięty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        // Fetches and drops what earlier calls have left, so the comparison below sees the
        // warnings of this case alone.
        static_cast<void>(dc::pobierz_ostrzezenia_wzde_budynku());
        const Value spec = kal::json::parse(c.spec);
        if (c.error != nullptr) {
            EXPECT_EQ(message_of([&] { d::building_data_usuniety(generation, spec); }), c.error);
            continue;
        }
        EXPECT_EQ(d::building_data_usuniety(generation, spec).old_state["pow_zab"], Value(c.area));
        // Compares the complete list, so an unexpected extra warning fails the case just as a
        // missing one does.
        EXPECT_EQ(dc::pobierz_ostrzezenia_wzde_budynku(),
                  c.warning == nullptr ? std::vector<std::string>{}
                                       : std::vector<std::string>{c.warning});
    }
}

// `building_data_reczny` takes only the spec and no generation object, so it is not handed the
// project at all. Leaving out "dane" is allowed and gives the defaults, while "dane" set to null
// is refused, as the cases of errors show.
TEST_F(building_change_list, manual_building_reads_nothing_else) {
    // No project is seeded: "reczny" needs none of its data.
    const dc::BuildingChangeData data =
        d::building_data_reczny(kal::json::parse(R"({"typ": "reczny"})"));
    EXPECT_EQ(data.kind, "reczny");
    EXPECT_EQ(data.old_state, dc::empty_building_state());
    EXPECT_EQ(repr(data.new_state),
              repr(kal::json::parse(R"({"id": "-", "pow_zab": "-", "kond_nadz": "-",
        "kond_podz": 0, "rodzaj": "?", "adres": {}})")));
    EXPECT_TRUE(data.old_parcel_ids.empty());
    EXPECT_TRUE(data.new_parcel_ids.empty());
    EXPECT_TRUE(data.new_state_record.is_none());
    EXPECT_FALSE(data.base_building);
}

// The outline runs from (10, 10) to (20, 20) and parcel 1 from (0, 0) to (10, 10), so they share
// the single point (10, 10). Parcel 2 starts at (40, 40) and must not be found. The same record
// asked for as a removed building gives no parcels, which keeps the fallback out of that route.
TEST_F(building_change_list, only_a_new_building_takes_parcels_it_touches_at_a_corner) {
    // The building meets parcel 1 at one corner only: no overlap, so only
    // the vertex fallback of the new building finds it.
    Value fields = project_fields();
    fields.set("gml_cache_json",
               Value(kal::json::dumps(
                   Value::list({gml_parcel("1", 0, 0, 10, 10), gml_parcel("2", 40, 40, 50, 50)}))));
    Value building = Value::map({{"id", "B1"}, {"geometria", outline(10, 10, 20, 20)}});
    seed_new_state(Value::list({building}), fields);
    kal::console::ConsoleMute mute;
    d::BuildingGeneration generation{Value(m_projekt_id)};
    EXPECT_EQ(d::building_data_nowy(generation, kal::json::parse(R"({"idx": 0})")).new_parcel_ids,
              std::vector<std::string>{"061304_5.0012.1"});
    EXPECT_TRUE(
        d::building_data_usuniety(generation, kal::json::parse(R"({"typ": "usuniety", "idx": 0})"))
            .old_parcel_ids.empty());
}

// Both kinds find the same parcel through `dzialki_gml_ids`; what differs is the console output.
// The test checks that output because it is the visible sign of which branch ran, both for a
// successful search and for one that fails.
TEST_F(building_change_list, each_kind_searches_and_reports_its_parcels_in_its_own_way) {
    Value fields = project_fields();
    fields.set("gml_cache_json",
               Value(kal::json::dumps(Value::list({gml_parcel("1", 0, 0, 10, 10)}))));
    seed_new_state(kal::json::parse(R"([
        {"id": "B1", "dzialki_gml_ids": ["061304_5.0012.1"]},
        {"id": "B2", "dzialki_gml_ids": 5}
    ])"),
                   fields);
    d::BuildingGeneration generation{Value(m_projekt_id)};
    {
        kal::console::ConsoleCapture console;
        EXPECT_EQ(
            d::building_data_nowy(generation, kal::json::parse(R"({"idx": 0})")).new_parcel_ids,
            std::vector<std::string>{"061304_5.0012.1"});
        EXPECT_EQ(d::building_data_usuniety(generation,
                                            kal::json::parse(R"({"typ": "usuniety", "idx": 0})"))
                      .old_parcel_ids,
                  std::vector<std::string>{"061304_5.0012.1"});
        // The new building names its matches, the removed one does not.
        const std::string& text = console.text();
        EXPECT_NE(text.find("[NOWY BUDYNEK] dzialki_gml_ids: "), std::string::npos) << text;
        EXPECT_NE(text.find("[USUNIETY BUDYNEK] dzialki_gml_ids: "), std::string::npos) << text;
        // The first and the last place of this text are the same, so it does not occur twice. That
        // would also hold if it were absent altogether, so the next check, which requires the line
        // of the new building, is needed as well.
        EXPECT_EQ(text.find(" -> 061304_5.0012.1 (stan nowy)"),
                  text.rfind(" -> 061304_5.0012.1 (stan nowy)"));
        EXPECT_NE(text.find("[NOWY BUDYNEK] 061304_5.0012.1 -> 061304_5.0012.1 (stan nowy)"),
                  std::string::npos)
            << text;
    }
    {
        // References that are no list fail the search: the kind's line,
        // with a trace for the new building only; the list is made anyway.
        kal::console::ConsoleCapture console;
        // The references are the number 5 where a list is expected. The error stays inside the
        // search: the call returns normally with no parcels, and the console is the only place
        // where this test sees the failure.
        EXPECT_TRUE(d::building_data_nowy(generation, kal::json::parse(R"({"idx": 1})"))
                        .new_parcel_ids.empty());
        EXPECT_NE(console.text().find("[BLAD pobierania dzialek ze stanu nowego] "),
                  std::string::npos);
        EXPECT_NE(console.text().find("Traceback: "), std::string::npos);
    }
    {
        kal::console::ConsoleCapture console;
        EXPECT_TRUE(d::building_data_usuniety(generation,
                                              kal::json::parse(R"({"typ": "deleted", "idx": 1})"))
                        .old_parcel_ids.empty());
        EXPECT_NE(console.text().find("[BLAD pobierania dzialek usunietego budynku] "),
                  std::string::npos);
        EXPECT_EQ(console.text().find("Traceback: "), std::string::npos);
    }
}

// --- the KŚT text -----------------------------------------------------------

TEST(building_kind_text, every_code_letter_and_name_of_the_table) {
    // The group of buildings of the classification of fixed assets: each
    // code with its letter and the kind names that give it.
    struct Row {
        // One line of the table: the numeric code, the letter shown in brackets after it, and the
        // names that are turned into that code. Several names may lead to one code, as "Garaż" and
        // "Gospodarczy rolnictwa" both do to 108.
        int code;
        const char* letter;
        std::vector<const char*> names;
    };
    const std::vector<Row> table = {
        {101, "p", {"Przemyslowy"}},
        {102, "t", {"Transportu"}},
        {103, "h", {"Handlowo-uslugowy"}},
        {104, "s", {"Zbiorniki i magazyny", "Zbiornik", "Szklarnia/tunel foliowy"}},
        {105, "b", {"Biurowy"}},
        {106, "z", {"Szpitale i opieka"}},
        {107, "k", {"Oswiaty i kultury"}},
        {108, "g", {"Gospodarczy rolnictwa", "Garaż"}},
        {109, "i", {"Inny niemieszkalny", "Niemieszkalny", "Inny", "Wiata"}},
        {110, "m", {"Mieszkalny"}},
    };
    for (const Row& row : table) {
        // The full form, for example "110 (m)" for code 110 with the letter "m".
        const std::string text = std::to_string(row.code) + " (" + row.letter + ")";
        // A code gives the full form whether it comes as text or as a number, since register data
        // and typed data may hold either. A letter is not expanded to its code: "M" only becomes
        // "m". An exact name does expand, so "Mieszkalny" gives "110 (m)", but "mieszkalny" comes
        // back unchanged.
        EXPECT_EQ(dc::format_kst(Value(std::to_string(row.code))), text);
        EXPECT_EQ(dc::format_kst(Value(std::int64_t{row.code})), text);
        EXPECT_EQ(dc::format_kst(Value(row.letter)), row.letter);
        EXPECT_EQ(dc::format_kst(Value(kal::text::upper(row.letter))), row.letter);
        for (const char* name : row.names) {
            EXPECT_EQ(dc::format_kst(Value(name)), text) << name;
            // Names are compared exactly: another letter case is no name.
            EXPECT_EQ(dc::format_kst(Value(kal::text::lower(name))), kal::text::lower(name))
                << name;
        }
    }
}

// --- the document -----------------------------------------------------------

TEST_F(building_change_list, new_building_fills_the_new_column_and_leaves_the_old_one_empty) {
    Value fields = project_fields();
    fields.set("gml_cache_json",
               Value(kal::json::dumps(Value::list({gml_parcel("7", 0, 0, 30, 30)}))));
    // The surveyed points lie slightly off the corners, at most 0.005 m, which is within the 0.01
    // m that still counts as a match. All four corners are thus named, and the contour returns to
    // its first point: "11,12,13,14,11".
    fields.set("txt_wspolrzedne_terenowe_json",
               Value(kal::json::dumps(kal::json::parse(R"([{"id": "11", "x": 10.005, "y": 10},
                   {"id": "12", "x": 20, "y": 10.004}, {"id": "13", "x": 20, "y": 20},
                   {"id": "14", "x": 9.996, "y": 20}])"))));
    // The values are chosen to show their conversion on the way to the cells: the name
    // "Mieszkalny" becomes "110 (m)", the numeric house number 5 becomes a text, and the area
    // 100.0 keeps its decimal.
    seed_new_state(kal::json::parse(R"([{"id": "061304_5.0012.7_BUD", "powierzchnia": 100.0,
        "kondygnacje_nadziemne": 2, "kondygnacje_podziemne": 1, "rodzaj": "Mieszkalny",
        "adres": {"ulica": "Polna", "numer": 5}, "dzialki_gml_ids": ["061304_5.0012.7"],
        "geometria": [{"x": 10, "y": 10}, {"x": 20, "y": 10}, {"x": 20, "y": 20}, {"x": 10, "y": 20}]}])"),
                   fields);
    kal::console::ConsoleCapture console;
    const Written out = read_back(generate(kal::json::parse(R"({"typ": "nowy", "idx": 0})")));
    EXPECT_EQ(out.rows.front(), HEADER.front());
    // `rfind` with position 0 can match only at the start, so a result of 0 means that the
    // paragraph begins with this text. It shows that {NAZWA_PRACY} was replaced.
    EXPECT_EQ(out.first_paragraph.rfind("Budynek Inwentaryzacja, obręb ", 0), 0u)
        << out.first_paragraph;
    const auto cols = columns(out);
    ASSERT_EQ(cols.size(), 12u);
    // The district is read from the filled paragraph and not written out here. The row check then
    // proves that row 1 shows the same text that {OBREB} received, whatever form that has.
    const std::string obreb =
        out.first_paragraph.substr(std::string("Budynek Inwentaryzacja, obręb ").size());
    EXPECT_FALSE(obreb.empty());
    const std::vector<std::array<std::string, 2>> expected = {
        {"-", obreb},   {"-", "061304_5.0012"},   {"-", "Polna"},
        {"-", "5"},     {"-", "061304_5.0012.7"}, {"-", "061304_5.0012.7_BUD"},
        {"-", "-"},     {"-", "110 (m)"},         {"-", "Nadziemnych: 2\nPodziemnych: 1"},
        {"-", "100.0"}, {PREMISES, PREMISES},     {"-", "11,12,13,14,11"},
    };
    EXPECT_EQ(cols, expected) << console.text();
}

// The metadata describe the last list made. A new building gives its identifier under two keys, a
// removed one gives the identifier shown in its row, and a manual one gives the kind alone.
// Without an "id" the two routes part: the new building has empty texts, the removed one has
// USUNIETY_1.
TEST_F(building_change_list, the_metadata_for_the_report_name_the_kind_and_the_building) {
    seed_new_state(
        kal::json::parse(R"([{"id": "B_NEW", "powierzchnia": 120, "kondygnacje_nadziemne": 1,
        "rodzaj": "g", "geometria": [{"x": 10, "y": 10}, {"x": 20, "y": 10}, {"x": 20, "y": 20}]},
        {"powierzchnia": 40}])"));
    struct Case {
        const char* spec;
        const char* metadata;
    };
    const std::vector<Case> cases = {
        {R"({"typ": "nowy", "idx": 0})",
         R"({"typ": "nowy", "budynki_id_str": "B_NEW", "identyfikator_budynku": "B_NEW"})"},
        {R"({"typ": "nowy", "id": "B_NEW"})",
         R"({"typ": "nowy", "budynki_id_str": "B_NEW", "identyfikator_budynku": "B_NEW"})"},
        // A record without an id names no building of the list.
        {R"({"typ": "nowy", "idx": 1})",
         R"({"typ": "nowy", "budynki_id_str": "", "identyfikator_budynku": ""})"},
        // A removed building: the identifier its row 6 shows; no parcel named.
        {R"({"typ": "usuniety", "idx": 0})",
         R"({"typ": "usuniety", "identyfikator_budynku": "B_NEW"})"},
        // A record without an identifier: the one row 6 shows.
        {R"({"typ": "deleted", "idx": 1})",
         R"({"typ": "deleted", "identyfikator_budynku": "USUNIETY_1"})"},
        {R"({"typ": "reczny", "dane": {"id": "X"}})", R"({"typ": "reczny"})"},
        // A failed list leaves none, even after a list that succeeded.
        {R"({"typ": "nowy", "idx": 7})", "null"},
    };
    kal::console::ConsoleMute mute;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        // A manual list is made first so that metadata exist before each case. The last case then
        // fails with an index out of range, and the expected null proves that the failed run did
        // not leave the earlier metadata in place.
        generate(kal::json::parse(R"({"typ": "reczny"})"));
        // Only the case with index 7 throws. The error itself is tested elsewhere; here it is
        // swallowed so that the metadata can be examined afterwards.
        try {
            generate(kal::json::parse(c.spec));
        } catch (const kal::ValueError&) {
        }
        EXPECT_EQ(kal::json::dumps(dc::pobierz_metadane_wzde_budynku()),
                  kal::json::dumps(kal::json::parse(c.metadata)));
        // Taken once.
        EXPECT_TRUE(dc::pobierz_metadane_wzde_budynku().is_none());
    }
}

// The record has a parcel, an address and an outline whose three corners all have surveyed points,
// so there would be data for the new column. It must read "-" throughout all the same. The contour
// is "-" in the old column too.
TEST_F(building_change_list, removed_building_leaves_every_new_cell_dash) {
    Value fields = project_fields();
    fields.set("gml_cache_json",
               Value(kal::json::dumps(Value::list({gml_parcel("7", 0, 0, 30, 30)}))));
    fields.set("txt_wspolrzedne_terenowe_json",
               Value(kal::json::dumps(
                   kal::json::parse(R"([{"id": "1", "x": 10, "y": 10}, {"id": "2", "x": 20,
                   "y": 10}, {"id": "3", "x": 20, "y": 20}])"))));
    seed_new_state(
        kal::json::parse(R"([{"id": "B_OLD", "powierzchnia": 120, "kondygnacje_nadziemne": 1,
        "rodzaj": "g", "adres": "ul. Polna 5, Warszawa", "dzialki_gml_ids": ["061304_5.0012.7"],
        "geometria": [{"x": 10, "y": 10}, {"x": 20, "y": 10}, {"x": 20, "y": 20}]}])"),
        fields);
    kal::console::ConsoleMute mute;
    for (const char* kind : {"usuniety", "deleted"}) {
        const Written out = read_back(
            generate(kal::json::parse(std::string(R"({"typ": ")") + kind + R"(", "idx": 0})")));
        const auto cols = columns(out);
        ASSERT_EQ(cols.size(), 12u);
        // The district name is copied from the result because its exact form is not the subject
        // here; the check after the loop only requires that it is not "-". The address is a single
        // text, "ul. Polna 5, Warszawa", and comes out as the street "Polna" and the number "5".
        const std::vector<std::string> old_expected = {cols[0][0],
                                                       "061304_5.0012",
                                                       "Polna",
                                                       "5",
                                                       "061304_5.0012.7",
                                                       "B_OLD",
                                                       "-",
                                                       "g",
                                                       "Nadziemnych: 1\nPodziemnych: 0",
                                                       "120",
                                                       PREMISES,
                                                       "-"};
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(cols[i][0], old_expected[i]) << kind << " row " << i + 1;
            EXPECT_EQ(cols[i][1], "-") << kind << " row " << i + 1;
        }
        EXPECT_NE(cols[0][0], "-");
        // The report names the building by rows 6 and 5 of its old state.
        EXPECT_EQ(
            kal::json::dumps(dc::pobierz_metadane_wzde_budynku()),
            kal::json::dumps(Value::map({{"typ", kind},
                                         {"identyfikator_budynku", "B_OLD"},
                                         {"dzialki_budynku", Value::list({"061304_5.0012.7"})}})));
    }
}

// The old identifier "-" blanks rows 1 to 4, even the house number 5 that the address holds. The
// other rows stay: the area "85,5" is shown as it stands, since the comma is converted when the
// data are gathered, not when they are written. With "-" above ground the storeys cell is "-",
// although one storey below ground is given.
TEST_F(building_change_list, an_old_identifier_shown_as_dash_hides_the_old_location) {
    seed(project_fields());
    dc::BuildingChangeData data;
    data.kind = "usuniety";
    data.old_state =
        kal::json::parse(R"({"id": "-", "pow_zab": "85,5", "kond_nadz": "-", "kond_podz": 1,
        "rodzaj": "x", "adres": {"ulica": "", "numer": 5}})");
    // The same parcel comes three times: as "12", padded as " 12", and in full. The bare numbers
    // are dropped in favour of the full identifier, so the cell lists two parcels.
    data.old_parcel_ids = {"12", "061304_5.0012.12", " 12", "061304_5.0012.13"};
    // A base building that the new state removes (its new state empty)
    // reads as a removed one, though new parcels and an outline are there.
    dc::BuildingChangeData base = data;
    base.kind = "baza";
    // This flag makes a base building read as a removed one. The copy has new parcels and an
    // outline on purpose: both loops over the rows expect the same cells, so any use of that data
    // would show.
    base.deleted_in_new_state = true;
    base.new_parcel_ids = {"061304_5.0012.14"};
    base.new_state_record = kal::json::parse(R"({"geometria": [[0, 0], [1, 0], [1, 1]]})");
    for (const dc::BuildingChangeData& removed : {data, base}) {
        const auto cols = columns(document(removed));
        ASSERT_EQ(cols.size(), 12u);
        const std::vector<std::string> old_expected = {
            "-", "-",    "-",      "-", "061304_5.0012.12\n061304_5.0012.13", "-", "-", "x",
            "-", "85,5", PREMISES, "-"};
        for (std::size_t i = 0; i < 12; ++i) {
            EXPECT_EQ(cols[i][0], old_expected[i]) << removed.kind << " row " << i + 1;
            EXPECT_EQ(cols[i][1], "-") << removed.kind << " row " << i + 1;
        }
    }
}

// With no record of the new state, the new column falls back on the register: same address, kind,
// area and parcels. The new parcels are left empty in the data, so the parcel shown there comes
// from the old side, which the console line about one parcel confirms.
TEST_F(building_change_list, base_building_without_new_state_repeats_the_register_side) {
    Value fields = project_fields();
    // The register parcel lies in another district than `zgl_id_obreb`. Row 2 must show
    // 146502_8.0001, which is this identifier without its last part, so the test can tell the two
    // sources apart.
    fields.set("dzialki",
               Value::list({Value::map(
                   {{"numer_dzialki", "123/4"}, {"identyfikator_pelny", "146502_8.0001.123/4"}})}));
    fields.set("txt_wspolrzedne_terenowe_json",
               Value(kal::json::dumps(
                   kal::json::parse(R"([{"id": "1", "x": 0, "y": 0}, {"id": "2", "x": 10,
                   "y": 0.02}, {"id": "3", "x": 10, "y": 10}, {"id": "4", "x": 0.02, "y": 10}])"))));
    seed(fields);
    auto budynek = std::make_shared<db::Budynek>();
    // The outline of a register building is a JSON text of coordinate pairs, unlike the point maps
    // of the new-state records. Both forms have to reach the same matching of corners.
    budynek->set("geometria_json", Value("[[0, 0], [10, 0], [10, 10], [0, 10]]"));
    dc::BuildingChangeData data;
    data.kind = "baza";
    data.base_building = budynek;
    // The empty `obreb` and `teryt` in the address do not blank rows 1 and 2, which are filled
    // from the project. The kind is the number 104 and still becomes "104 (s)".
    data.old_state =
        kal::json::parse(R"({"id": "146502_8.0001.123/4_BUD", "pow_zab": 123.45, "kond_nadz": 2,
        "kond_podz": 0, "rodzaj": 104, "adres": {"obreb": "", "teryt": "", "ulica": "Lipowa", "numer": "2a"}})");
    data.new_state = data.old_state;
    data.old_parcel_ids = {"146502_8.0001.123/4"};
    kal::console::ConsoleCapture console;
    const auto cols = columns(document(data));
    ASSERT_EQ(cols.size(), 12u);
    // No GML parcels: the district comes from the first register parcel.
    EXPECT_EQ(cols[1][0], "146502_8.0001");
    EXPECT_EQ(cols[1][1], "146502_8.0001");
    EXPECT_EQ(cols[2], (std::array<std::string, 2>{"Lipowa", "Lipowa"}));
    EXPECT_EQ(cols[3], (std::array<std::string, 2>{"2a", "2a"}));
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"146502_8.0001.123/4", "146502_8.0001.123/4"}));
    EXPECT_NE(console.text().find("[WZDE] Dzialki stanu nowego z ewidencji: 1"), std::string::npos);
    EXPECT_EQ(cols[7], (std::array<std::string, 2>{"104 (s)", "104 (s)"}));
    EXPECT_EQ(cols[8][0], "Nadziemnych: 2\nPodziemnych: 0");
    EXPECT_EQ(cols[9], (std::array<std::string, 2>{"123.45", "123.45"}));
    // Two vertices lie 0.02 m from their points, beyond the 0.01 m
    // tolerance: the outline is partial, the cell "-".
    EXPECT_EQ(cols[11], (std::array<std::string, 2>{"-", "-"}));
}

TEST_F(building_change_list, stored_outline_of_pairs_is_matched_at_one_centimetre) {
    // A base building without a new-state record: its stored outline, a
    // list of coordinate pairs, names the surveyed points.  The points of
    // two corners lie `gap` metres off: 0.01 is still a match, 0.0101 is not
    // (the outline is then partial: "-").
    struct Case {
        double gap;
        const char* contour;
    };
    // The points 1 and 4 are shifted by `gap` along one axis only, so the distance to their
    // corners is the gap itself. The two values lie on either side of the limit, only 0.0001 m
    // apart.
    const std::vector<Case> cases = {{0.01, "1,2,3,4,1"}, {0.0101, "-"}};
    for (const Case& c : cases) {
        Value fields = project_fields();
        fields.set("txt_wspolrzedne_terenowe_json",
                   Value(kal::json::dumps(
                       Value::list({Value::map({{"id", "1"}, {"x", c.gap}, {"y", 0.0}}),
                                    Value::map({{"id", "2"}, {"x", 10.0}, {"y", 0.0}}),
                                    Value::map({{"id", "3"}, {"x", 10.0}, {"y", 10.0}}),
                                    Value::map({{"id", "4"}, {"x", c.gap}, {"y", 10.0}})}))));
        seed(fields);
        auto budynek = std::make_shared<db::Budynek>();
        budynek->set("geometria_json", Value("[[0, 0], [10, 0], [10, 10], [0, 10]]"));
        dc::BuildingChangeData data;
        data.kind = "baza";
        data.base_building = budynek;
        data.old_state =
            kal::json::parse(R"({"id": "B1", "pow_zab": 100, "kond_nadz": 1, "kond_podz": 0,
            "rodzaj": "m", "adres": {}})");
        data.new_state = data.old_state;
        kal::console::ConsoleMute mute;
        const auto cols = columns(document(data));
        ASSERT_EQ(cols.size(), 12u);
        // The old column holds "-" in both cases, since the contour is written for the new state.
        // Only the new cell follows the gap.
        EXPECT_EQ(cols[11], (std::array<std::string, 2>{"-", c.contour})) << c.gap;
    }
}

// Complements the test with the old identifier "-": there the location is hidden, here it is
// shown. The two states look alike in the document, because row 6 reads "-" in both, but the rows
// above it differ.
TEST_F(building_change_list, an_old_state_without_identifier_shows_its_location) {
    // Only an old identifier "-" hides the old location; a state that
    // holds no "id" at all shows it, and its identifier cell reads "-".
    Value fields = project_fields();
    fields.set("dzialki",
               Value::list({Value::map(
                   {{"numer_dzialki", "123/4"}, {"identyfikator_pelny", "146502_8.0001.123/4"}})}));
    seed(fields);
    dc::BuildingChangeData data;
    data.kind = "baza";
    data.old_state =
        kal::json::parse(R"({"pow_zab": 50, "kond_nadz": 1, "kond_podz": 0, "rodzaj": "g",
        "adres": {"ulica": "Lipowa", "numer": 3}})");
    data.new_state = data.old_state;
    kal::console::ConsoleMute mute;
    const auto cols = columns(document(data));
    ASSERT_EQ(cols.size(), 12u);
    EXPECT_NE(cols[0][0], "-");
    EXPECT_EQ(cols[0][0], cols[0][1]);
    EXPECT_EQ(cols[1], (std::array<std::string, 2>{"146502_8.0001", "146502_8.0001"}));
    EXPECT_EQ(cols[2], (std::array<std::string, 2>{"Lipowa", "Lipowa"}));
    EXPECT_EQ(cols[3], (std::array<std::string, 2>{"3", "3"}));
    EXPECT_EQ(cols[5], (std::array<std::string, 2>{"-", "-"}));
}

TEST_F(building_change_list, new_parcels_are_listed_once_by_their_full_identifiers) {
    // The bare number beside its full identifier, and a padded repeat, are
    // dropped from the new column as from the old one.
    seed(project_fields());
    dc::BuildingChangeData data;
    data.kind = "baza";
    data.old_state = kal::json::parse(R"({"id": "B1", "pow_zab": 50, "kond_nadz": 1, "kond_podz": 0,
        "rodzaj": "m", "adres": {}})");
    data.new_state = data.old_state;
    // Four entries for two parcels: "7" repeats the full identifier that follows it, and the third
    // entry differs from the second only by a space at the end. The old list is empty, so its cell
    // is "-".
    data.new_parcel_ids = {"7", "061304_5.0012.7", "061304_5.0012.7 ", "061304_5.0012.8"};
    kal::console::ConsoleMute mute;
    const auto cols = columns(document(data));
    ASSERT_EQ(cols.size(), 12u);
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"-", "061304_5.0012.7\n061304_5.0012.8"}));
}

// Filling the placeholders after adding the rows would replace the street, the house number and
// the identifier here by the project's own values. The paragraph check shows that the replacement
// did take place in the template's text.
TEST_F(building_change_list, texts_of_the_rows_are_not_taken_for_placeholders) {
    // The placeholders are filled before the rows are added: a building's
    // own text that looks like one stays as it is.
    seed(project_fields());
    dc::BuildingChangeData data;
    data.kind = "reczny";
    data.new_state = kal::json::parse(R"({"id": "{NAZWA_PRACY}", "pow_zab": "-", "kond_nadz": "-",
        "kond_podz": 0, "rodzaj": "?", "adres": {"ulica": "{NAZWA_PRACY}", "numer": "{OBREB}"}})");
    kal::console::ConsoleMute mute;
    const Written out = document(data);
    EXPECT_EQ(out.first_paragraph.rfind("Budynek Inwentaryzacja, obręb ", 0), 0u)
        << out.first_paragraph;
    const auto cols = columns(out);
    ASSERT_EQ(cols.size(), 12u);
    EXPECT_EQ(cols[2][1], "{NAZWA_PRACY}");
    EXPECT_EQ(cols[3][1], "{OBREB}");
    EXPECT_EQ(cols[5][1], "{NAZWA_PRACY}");
}

// XML 1.0 cannot hold characters such as code 1 or code 11, even escaped, so one of them in a cell
// would make the document unreadable. They are placed in a project field, an identifier and a
// street, which covers both the placeholder route and the row route.
TEST_F(building_change_list,
       characters_no_document_may_hold_are_dropped_and_told_by_building_and_field) {
    // A placeholder's value holding one loses it too (the last safety net).
    Value fields = project_fields();
    // The vertical tab is appended to the work's name. The paragraph must still begin with
    // "Budynek Inwentaryzacja, obręb ", with nothing left between the name and the comma.
    fields.set("nazwa_pracy", Value(fields.get_or("nazwa_pracy").as_str() + "\x0b"));
    seed(fields);
    dc::BuildingChangeData data;
    data.kind = "reczny";
    data.new_state = kal::json::parse(R"({"id": "B\u000b1", "pow_zab": "-", "kond_nadz": "-",
        "kond_podz": 0, "rodzaj": "?", "adres": {"ulica": "Polna\u0001", "numer": "7"}})");
    // Declared outside the block so that the captured text and the document outlive the capture,
    // which ends before the checks begin.
    std::string lines;
    Written out;
    {
        const kal::console::ConsoleCapture console;
        out = document(data);
        lines = console.text();
    }
    const auto cols = columns(out);
    ASSERT_EQ(cols.size(), 12u);
    EXPECT_EQ(cols[2][1], "Polna");
    EXPECT_EQ(cols[5][1], "B1");
    EXPECT_EQ(out.first_paragraph.rfind("Budynek Inwentaryzacja, obręb ", 0), 0u)
        << out.first_paragraph;
    EXPECT_NE(
        lines.find(
            "[OPERAT] UWAGA: budynek B1, pole Ulica (stan nowy): usunięto znaki niedozwolone w "
            "dokumencie (kody 1)\n"),
        std::string::npos)
        << lines;
    EXPECT_NE(
        lines.find(
            "[OPERAT] UWAGA: budynek B1, pole Identyfikator budynku (stan nowy): usunięto znaki "
            "niedozwolone w dokumencie (kody 11)\n"),
        std::string::npos)
        << lines;
}

// The district in row 2 is cut from a parcel identifier, and "5" has no dotted part to cut. The
// project does have `zgl_id_obreb`, but it is not used as a substitute, so both cells read "-".
TEST_F(building_change_list, district_without_a_dotted_identifier_stays_dash) {
    Value fields = project_fields();
    fields.set("dzialki",
               Value::list({Value::map({{"numer_dzialki", "5"}, {"identyfikator_pelny", "5"}})}));
    seed(fields);
    dc::BuildingChangeData data;
    data.kind = "reczny";
    data.new_state =
        kal::json::parse(R"({"id": "B", "pow_zab": "-", "kond_nadz": "-", "kond_podz": 1,
        "rodzaj": "?", "adres": "ul. Polna 5, Warszawa"})");
    const auto cols = columns(document(data));
    ASSERT_EQ(cols.size(), 12u);
    EXPECT_EQ(cols[1], (std::array<std::string, 2>{"-", "-"}));
    EXPECT_EQ(cols[2][1], "Polna");
    EXPECT_EQ(cols[3][1], "5");
    // The register holds a parcel, but a manual building does not take it over: with no parcels in
    // its data, row 5 is "-" on both sides.
    EXPECT_EQ(cols[4], (std::array<std::string, 2>{"-", "-"}));
    EXPECT_EQ(cols[7][1], "?");
    EXPECT_EQ(cols[8][1], "-");
    // Without any outline the new contour cell is empty, which is different from the "-" of an
    // outline that could be matched only in part.
    EXPECT_EQ(cols[11], (std::array<std::string, 2>{"-", ""}));
}

// A corner without a surveyed point within 0.01 m makes the outline partial:
// the cell reads "-" (never one corner short, "11,12,13,11"), and a warning
// names the corner; at 0.01 m the point still counts.
TEST_F(building_change_list, a_partial_outline_shows_a_dash_and_warns_of_its_corners) {
    // `last_x` places the point 14 near the corner (10, 20), and the other two members give the
    // expected cell and the number of warnings.
    struct Case {
        double last_x;
        const char* contour;
        std::size_t warnings;
    };
    // The x value 9.99 leaves the point 0.01 m from its corner and still matches; 9.9899 leaves it
    // 0.0101 m away and does not. One unmatched corner is enough to turn the whole contour into
    // "-".
    for (const Case& c : {Case{9.99, "11,12,13,14,11", 0}, Case{9.9899, "-", 1}}) {
        Value fields = project_fields();
        Value points =
            kal::json::parse(R"([{"id": "11", "x": 10, "y": 10}, {"id": "12", "x": 20, "y": 10},
            {"id": "13", "x": 20, "y": 20}])");
        points.push_back(Value::map({{"id", "14"}, {"x", c.last_x}, {"y", 20}}));
        fields.set("txt_wspolrzedne_terenowe_json", Value(kal::json::dumps(points)));
        seed_new_state(
            kal::json::parse(R"([{"id": "B1", "geometria": [{"x": 10, "y": 10}, {"x": 20, "y": 10},
            {"x": 20, "y": 20}, {"x": 10, "y": 20}]}])"),
            fields);
        kal::console::ConsoleMute mute;
        // Warnings from an earlier pass or test would spoil the count below, so they are fetched
        // and dropped before the run.
        static_cast<void>(dc::pobierz_ostrzezenia_wzde_budynku());
        const auto cols =
            columns(read_back(generate(kal::json::parse(R"({"typ": "nowy", "idx": 0})"))));
        ASSERT_EQ(cols.size(), 12u);
        EXPECT_EQ(cols[11][1], c.contour) << c.last_x;
        const std::vector<std::string> warnings = dc::pobierz_ostrzezenia_wzde_budynku();
        ASSERT_EQ(warnings.size(), c.warnings) << c.last_x;
        if (c.warnings > 0) {
            // The distance is printed with three decimals, so 0.0101 appears as "0.010", although
            // the point is beyond the limit. The message also gives the corner's coordinates,
            // which the "-" in the document cannot tell.
            EXPECT_EQ(
                warnings[0],
                "WZDE budynku B1: wierzcholek X=10.00 Y=20.00 nie ma pikiety w TXT (najblizsza "
                "0.010 m) - kontur budynku niepelny, w wykazie \"-\". Wykonaj eksport TXT "
                "operatu (pikiety w wierzcholkach) i wygeneruj WZDE ponownie.");
        }
    }
}

// A contour that cannot be worked out must not cost the user the document: twelve rows are still
// written and the contour cell is empty. Points that are not JSON count as an error and leave a
// trace, while an outline of only two corners gives the empty cell without a trace being required.
TEST_F(building_change_list, outline_failures_leave_the_contour_empty_and_the_document_made) {
    struct Case {
        const char* surveyed;
        const char* geometria;
        const char* trace;
    };
    const std::vector<Case> cases = {
        {"nie json", R"([{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": 1}])",
         "[BŁĄD dopasowania konturu budynku]: "},
        {R"([{"id": "1", "x": 0, "y": 0}, {"id": "2", "x": 1, "y": 0}])",
         R"([{"x": 0, "y": 0}, {"x": 1, "y": 0}])", ""},
        {"", R"([{"x": 0, "y": 0}, {"x": 1, "y": 0}, {"x": 1, "y": 1}])", ""},
    };
    for (const Case& c : cases) {
        Value fields = project_fields();
        fields.set("txt_wspolrzedne_terenowe_json", Value(c.surveyed));
        seed_new_state(
            Value::list({Value::map({{"id", "B1"}, {"geometria", kal::json::parse(c.geometria)}})}),
            fields);
        kal::console::ConsoleCapture console;
        const auto cols =
            columns(read_back(generate(kal::json::parse(R"({"typ": "nowy", "idx": 0})"))));
        ASSERT_EQ(cols.size(), 12u);
        EXPECT_EQ(cols[11][1], "") << c.surveyed;
        // Only a case that names a trace is checked on the console; the others say nothing about
        // what is printed there.
        if (*c.trace != '\0') {
            EXPECT_NE(console.text().find(c.trace), std::string::npos) << console.text();
            EXPECT_NE(console.text().find("Traceback: "), std::string::npos);
        }
    }
}

// Rows are appended after whatever rows the template already has, so two template rows and twelve
// own rows make 14. A fifth column is allowed and stays empty, but fewer than four cannot hold the
// list.
TEST_F(building_change_list, rows_follow_every_template_row_and_need_four_columns) {
    seed(project_fields());
    set_template(table_body(5, {{"a", "b", "c", "d", "e"}, {"1", "2", "3", "4", "5"}}));
    const Written wide = read_back(generate(kal::json::parse(R"({"typ": "reczny"})")));
    ASSERT_EQ(wide.rows.size(), 14u);
    EXPECT_EQ(wide.rows[0], (Texts{"a", "b", "c", "d", "e"}));
    EXPECT_EQ(wide.rows[1], (Texts{"1", "2", "3", "4", "5"}));
    // The index counts the two template rows, so i = 2 is row "1" with the first label, and i = 13
    // is row "12" with the last.
    for (std::size_t i = 2; i < 14; ++i) {
        EXPECT_EQ(wide.rows[i][0], std::to_string(i - 1));
        EXPECT_EQ(wide.rows[i][1], LABELS.at(i - 2));
        EXPECT_EQ(wide.rows[i][4], "");
    }

    // The same fixture continues with templates that do not fit. Each call reads the file anew, so
    // the change takes effect at once, and both a table that is too narrow and a template without
    // a table end in a `ValueError`, not in a damaged document.
    set_template(table_body(3, {{"a", "b", "c"}}));
    EXPECT_EQ(message_of([&] { generate(kal::json::parse(R"({"typ": "reczny"})")); }),
              "Pierwsza tabela szablonu wzde_budynku_NOWY.docx ma mniej niż cztery kolumny");
    set_template("<w:p><w:r><w:t>{NAZWA_PRACY}</w:t></w:r></w:p>");
    EXPECT_EQ(message_of([&] { generate(kal::json::parse(R"({"typ": "reczny"})")); }),
              "Szablon nie zawiera tabeli");
}

} // namespace
