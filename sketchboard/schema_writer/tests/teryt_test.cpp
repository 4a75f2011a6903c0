/*
 * Checks how parcels and boundary points get the precinct prefix of their identifiers, such as
 * 061304_5.0012 in 061304_5.0012.12/3. The sources tried include the object's own identifier, the
 * precinct object, a row of the TERYT table and a neighbouring parcel. Most tests write a small
 * table into a temporary module folder, register a few objects as the export and ask for the
 * prefix or the finished identifier. The table rows are cached in the export state, so a test that
 * changes the table after it was read must reset that cache first. The last test reads the table
 * installed with the module instead.
 */
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/sys/fs.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/schema_writer/schema_writer.hpp"
#include "sketchboard/schema_writer/tests/relations_support.hpp"

namespace schema_writer_test {
namespace {

using kal::Value;

/// Points the module at a folder of its own whose precinct table holds `table`
/// (no table at all for nullptr).
class teryt : public RelationsTest {
protected:
    void SetUp() override {
        RelationsTest::SetUp();
        // The test name is part of the folder name, so two tests of this fixture do not share a
        // table. Only the data folder is created here; until write_table is called there is no
        // table file, and several tests count on that.
        m_folder =
            std::filesystem::temp_directory_path() /
            ("kal_teryt_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "data");
        kal::fs::set_module_dir(sw::MODULE_NAME, m_folder);
    }
    void TearDown() override {
        // The module is pointed away from the folder before the folder is deleted.
        kal::fs::clear_module_dir(sw::MODULE_NAME);
        std::filesystem::remove_all(m_folder);
        RelationsTest::TearDown();
    }
    // Replaces the file only. Rows that were already loaded stay in the export state, so a new
    // text takes effect only after teryt_obreb_rows has been reset.
    void write_table(const std::string& text) {
        kal::fs::write_file_bytes(m_folder / "data" / swd::TERYT_TABLE_FILE, text);
    }

    /// A unit, a precinct inside it and a parcel inside the precinct.
    void set_up_location(const std::string& precinct_number, const std::string& precinct_name) {
        // The three squares are nested: the parcel covers 10 to 15 on both axes, the precinct 0 to
        // 50 and the unit 0 to 100, so the objects can be found by containment without any
        // reference. Each call makes new objects and registers them as the export in place of the
        // earlier ones, which lets the tests call it in a loop.
        unit = object("EGB_JednostkaEwidencyjna", "J1");
        unit->coordinates = square(0, 0, 100);
        unit->set_field("id_jednostki_ewid", Value("061304_5"));
        precinct = object("EGB_ObrebEwidencyjny", "O1");
        precinct->coordinates = square(0, 0, 50);
        precinct->set_field("numer_obrebu", Value(precinct_number));
        precinct->set_field("nazwa_obrebu", Value(precinct_name));
        parcel = object("EGB_DzialkaEwidencyjna", "D1");
        parcel->coordinates = square(10, 10, 5);
        parcel->set_field("numer_dzialki", Value("12/3"));
        register_export({unit, precinct, parcel});
    }

    std::filesystem::path m_folder;
    // Null until set_up_location has run; tests that build their own objects leave these three
    // unset.
    ObjectPtr unit;
    ObjectPtr precinct;
    ObjectPtr parcel;
};

// Holds the awkward cases of such a file: a byte order mark, a column without a name, a quoted
// field with a semicolon inside, a blank line, a row whose full code is unusable, a row that ends
// early and a row of another unit.
constexpr const char* kTable = "\xEF\xBB\xBFJednostka_Kod;Obreb_Kod;;Pelny_TERYT;Urzad\n"
                               "061304_5;12;x;061304_5.0012;\"Starostwo; Powiat\"\n"
                               "\n"
                               "061304_5;0013;;bledny;\n"
                               "061304_5;13;;061304_5.0013\n"
                               "061304_6;1;;061304_6.0001;\n";

TEST_F(teryt, the_table_is_read_once_into_trimmed_rows) {
    write_table(kTable);
    const auto& rows = swd::load_teryt_obreb_rows();
    // Five lines follow the header, and the blank one makes no row. In the first row the "x" under
    // the unnamed column is dropped.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(
        kal::py::py_repr(rows[0]),
        "{'Jednostka_Kod': '061304_5', 'Obreb_Kod': '12', 'Pelny_TERYT': '061304_5.0012', 'Urzad': "
        "'Starostwo; Powiat'}");
    // This line ends before the last column, so the key is absent and not present with an empty
    // text.
    EXPECT_FALSE(rows[2].contains("Urzad"));
    // Read at most once per process: a later change of the file is not seen.
    write_table("Jednostka_Kod\n");
    EXPECT_EQ(swd::load_teryt_obreb_rows().size(), 4u);
}

TEST_F(teryt, a_missing_table_is_empty_for_good_and_a_broken_one_fails_uncached) {
    // The empty result is cached like a real one, so the table written next is not seen.
    EXPECT_TRUE(swd::load_teryt_obreb_rows().empty());
    write_table(kTable);
    EXPECT_TRUE(swd::load_teryt_obreb_rows().empty());

    // After the reset the next call reads the file again. The byte FF cannot occur in UTF-8, so
    // decoding throws, and the cache has to stay unset for a later call to try again.
    swd::export_state().teryt_obreb_rows.reset();
    write_table("Jednostka_Kod;Pelny_TERYT\n06\xFF;x\n");
    EXPECT_THROW(swd::load_teryt_obreb_rows(), kal::UnicodeError);
    EXPECT_FALSE(swd::export_state().teryt_obreb_rows.has_value());
}

TEST_F(teryt, prefixes_are_extracted_from_precinct_and_parcel_identifiers) {
    struct Case {
        Value text;
        const char* prefix;
    };
    // The text is trimmed and cut at its last dot, so " 123456_1.0005.1.2 " gives
    // "123456_1.0005.1". A bare precinct identifier is its own prefix, while a text with nothing
    // after the final dot gives none.
    const Case cases[] = {
        {Value("123456_1.0005.12/3"), "123456_1.0005"},
        {Value("123456_1.0005"), "123456_1.0005"},
        {Value(" 123456_1.0005.1.2 "), "123456_1.0005.1"},
        {Value("12/3"), ""},
        {Value("123456_1.0005."), ""},
        {Value(), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.text));
        EXPECT_EQ(swd::extract_obreb_prefix(c.text), c.prefix);
    }
}

TEST_F(teryt, the_parcel_prefix_comes_from_its_own_identifier_first) {
    set_up_location("", "Obreb 12");
    // The blank number field does not count, so identyfikator_dzialki decides although the
    // attributes hold another identifier. Once that field is blank too, the number in the
    // attributes is used.
    parcel->set_field("numer_dzialki", Value(""));
    parcel->set_field("identyfikator_dzialki", Value(" 123456_1.0005.12/3 "));
    parcel->attributes.set("numer_dzialki", Value("999999_9.9999.1"));
    EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), "123456_1.0005");
    parcel->set_field("identyfikator_dzialki", Value(""));
    EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), "999999_9.9999");
}

TEST_F(teryt, the_precinct_identifier_gives_the_prefix_without_the_table) {
    // The precinct number field already holds a complete identifier, so it is taken whole and no
    // table file is needed.
    set_up_location("061304_5.0007", "");
    EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), "061304_5.0007");
}

TEST_F(teryt, the_table_row_of_the_unit_and_precinct_number_gives_the_prefix) {
    write_table(kTable);
    struct Case {
        const char* number;
        const char* name;
        const char* prefix;
    };
    // Without a number field the digits of the name serve: "Obreb 12" becomes 0012 and matches the
    // row with code 12. "Nowy 100012" also ends in 0012, but "Nowy 123412" ends in 3412, for which
    // there is no row.
    const Case cases[] = {
        {"", "Obreb 12", "061304_5.0012"},
        {"0013", "", "061304_5.0013"},        // the invalid row of 0013 is skipped
        {"", "Nowy 100012", "061304_5.0012"}, // the last four digits count
        {"", "Nowy 123412", ""},
        {"", "Obreb 99", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.number) + "|" + c.name);
        set_up_location(c.number, c.name);
        EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), c.prefix);
    }
}

TEST_F(teryt, an_empty_precinct_number_takes_the_unit_row_only_when_the_unit_has_one_precinct) {
    // The unit 061304_5 has two precincts: neither prefix may be taken.
    write_table(kTable);
    set_up_location("", "Obreb bez numeru");
    EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), "");
    // The result is empty here, not the short "12/3" that a precinct with a known number but no
    // matching row gets. The attribute default turns the empty identifier into an error.
    EXPECT_EQ(swd::generate_egib_parcel_id(*parcel, Value()), "");
    EXPECT_EQ(error_message<kal::ValueError>(
                  [&] { swd::default_egib_attr_value(*parcel, "numer_dzialki", Value("")); }),
              "EGIB: EGB_DzialkaEwidencyjna (D1) nie ma wymaganego idDzialki. Eksporter nie tworzy "
              "identyfikatorow zastepczych.");

    // Two rows with the same full code count as one precinct, so the unit alone is enough to
    // settle the prefix.
    swd::export_state().teryt_obreb_rows.reset();
    write_table("Jednostka_Kod;Obreb_Kod;Pelny_TERYT\n061304_5;12;061304_5.0012\n061304_5;12;"
                "061304_5.0012\n");
    EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), "061304_5.0012");
}

TEST_F(teryt, without_the_table_another_parcel_of_the_precinct_gives_the_prefix) {
    set_up_location("", "Obreb");
    auto neighbour = object("EGB_DzialkaEwidencyjna", "D2");
    // The neighbour lies in the same precinct square as the parcel. Its full number supplies the
    // prefix that neither the parcel's "12/3" nor the nameless precinct can give.
    neighbour->coordinates = square(20, 20, 5);
    neighbour->set_field("numer_dzialki", Value("061304_5.0012.77"));
    register_export({unit, precinct, parcel, neighbour});
    EXPECT_EQ(swd::resolve_obreb_prefix_for_dzialka(*parcel), "061304_5.0012");
}

TEST_F(teryt, precinct_and_unit_objects_are_found_by_reference_containment_or_as_the_only_one) {
    set_up_location("", "");
    EXPECT_EQ(swd::resolve_obreb_object_for_egib(*parcel), precinct);
    EXPECT_EQ(swd::resolve_jednostka_object_for_egib(*parcel, precinct.get()), unit);

    // A reference to an identifier the export does not hold decides: nothing.
    parcel->set_field("lokalizacja_dzialki_ref", Value("PL_brak_v1"));
    // The local identifier "brak" inside the reference is mapped to a gml:id that no exported
    // object has. The parcel still lies inside the precinct, but a reference that leads nowhere is
    // not replaced by a search by position.
    swd::export_state().export_gml_id_by_local_id.set("brak", "NIE_MA");
    EXPECT_EQ(swd::resolve_obreb_object_for_egib(*parcel), nullptr);

    // Outside every precinct: the only exported precinct; with two, none.
    auto outside = object("EGB_DzialkaEwidencyjna", "D9");
    outside->coordinates = square(500, 500, 5);
    register_export({precinct, outside});
    EXPECT_EQ(swd::resolve_obreb_object_for_egib(*outside), precinct);
    // The second precinct has no coordinates and cannot contain the parcel, but it still counts,
    // so there is no longer an only one to fall back on.
    register_export({precinct, object("EGB_ObrebEwidencyjny", "O2"), outside});
    EXPECT_EQ(swd::resolve_obreb_object_for_egib(*outside), nullptr);
}

TEST_F(teryt, a_boundary_point_takes_the_prefix_of_its_parcel) {
    auto first = object("EGB_DzialkaEwidencyjna", "D1");
    first->coordinates = square(0, 0, 10);
    first->set_field("numer_dzialki", Value("111111_1.0001.1"));
    auto second = object("EGB_DzialkaEwidencyjna", "D2");
    second->coordinates = square(0, 20, 10);
    second->set_field("numer_dzialki", Value("222222_2.0002.2"));
    register_export({first, second});

    auto point = object("EGB_PunktGraniczny", "P1");
    point->coordinates = {{5, 5}};
    // The point lies inside the first parcel, which covers 0 to 10 on both axes.
    EXPECT_EQ(swd::resolve_obreb_prefix_for_boundary_point(*point), "111111_1.0001");
    // Outside both: 0.2 from a vertex of the first, 0.14 from one of the second.
    point->coordinates = {{-0.2, 10.0}};
    // The parcel is moved after it was registered, and the lookup has to see the new position.
    // Both parcels now have a vertex within reach, and the nearer one wins although the other
    // comes first in the export.
    second->coordinates = square(-0.1, 10.1, 10);
    EXPECT_EQ(swd::resolve_obreb_prefix_for_boundary_point(*point), "222222_2.0002");
    // About 1.41 from the nearest vertex, so position gives nothing, and the prefix can then come
    // only from the point's own identifier set below.
    point->coordinates = {{-1.0, -1.0}};
    EXPECT_EQ(swd::resolve_obreb_prefix_for_boundary_point(*point), "");
    point->set_field("identyfikator_dzialki", Value("333333_3.0003.3"));
    EXPECT_EQ(swd::resolve_obreb_prefix_for_boundary_point(*point), "333333_3.0003");
}

TEST_F(teryt, a_boundary_point_counts_a_vertex_up_to_a_quarter_metre_and_a_tie_keeps_the_first) {
    auto first = object("EGB_DzialkaEwidencyjna", "D1");
    first->coordinates = square(0, 0, 10); // a vertex at (0, 0)
    first->set_field("numer_dzialki", Value("111111_1.0001.1"));
    auto second = object("EGB_DzialkaEwidencyjna", "D2");
    // West of the first, a vertex at exactly (0, -0.4).
    second->coordinates = {{0, -0.4}, {0, -10}, {10, -10}, {10, -0.4}, {0, -0.4}};
    second->set_field("numer_dzialki", Value("222222_2.0002.2"));
    auto point = object("EGB_PunktGraniczny", "P1");

    // Outside both parcels, west of the first one's corner only.
    register_export({first});
    struct Reach {
        const char* note;
        double northing;
        const char* prefix;
    };
    // The limit itself still counts. 0.25 is a power of two and is stored exactly, so the
    // neighbouring double on either side tests the comparison to the last bit.
    const Reach reaches[] = {
        {"just inside", std::nextafter(-0.25, 0.0), "111111_1.0001"},
        {"exactly at", -0.25, "111111_1.0001"},
        {"just outside", std::nextafter(-0.25, -1.0), ""},
    };
    for (const auto& r : reaches) {
        SCOPED_TRACE(r.note);
        point->coordinates = {{r.northing, 0.0}};
        EXPECT_EQ(swd::resolve_obreb_prefix_for_boundary_point(*point), r.prefix);
    }

    // Between the two corners: 0.2 from each.
    struct Tie {
        const char* note;
        double easting;
        std::vector<ObjectPtr> order;
        const char* prefix;
    };
    // The double for 0.4 is exactly twice the one for 0.2, so at -0.2 both distances are the same
    // number and the export order decides. One step of the last bit to either side makes one
    // corner strictly nearer, and then that parcel wins even when it comes later in the export.
    const Tie ties[] = {
        {"equal distance: the first in export order", -0.2, {first, second}, "111111_1.0001"},
        {"equal distance, the other order", -0.2, {second, first}, "222222_2.0002"},
        {"the later one a hair nearer",
         std::nextafter(-0.2, -1.0),
         {first, second},
         "222222_2.0002"},
        {"the earlier one a hair nearer",
         std::nextafter(-0.2, 0.0),
         {second, first},
         "111111_1.0001"},
    };
    for (const auto& t : ties) {
        SCOPED_TRACE(t.note);
        register_export(t.order);
        point->coordinates = {{0.0, t.easting}};
        EXPECT_EQ(swd::resolve_obreb_prefix_for_boundary_point(*point), t.prefix);
    }
}

TEST_F(teryt, a_table_that_cannot_complete_the_identifier_is_reported_once_with_its_path) {
    const std::string table = (m_folder / "data" / swd::TERYT_TABLE_FILE).string();
    // The common ending of the three warnings; only the part before it tells what was wrong with
    // the table.
    const std::string advice =
        "; dzialki bez identyfikatora obrebu zapisano z krotkim idDzialki (bez prefiksu obrebu). "
        "Uzupelnij tabele albo identyfikatory obrebow i popraw te dzialki przed oddaniem do "
        "PODGiK.";
    struct Case {
        const char* note;
        const char* table_text; // nullptr: no table file
        std::vector<std::string> warnings;
    };
    // The third warning shows the values that were looked up: the unit from its field and the
    // number from the name "Obreb 12", padded to 0012.
    const Case cases[] = {
        {"no table file",
         nullptr,
         {"EGIB: nie znaleziono tabeli obrebow TERYT (szukano: " + table + ")" + advice}},
        {"a table without rows",
         "Jednostka_Kod;Obreb_Kod;Pelny_TERYT\n",
         {"EGIB: tabela obrebow TERYT " + table + " nie zawiera zadnego obrebu" + advice}},
        {"no row for the unit and precinct",
         "Jednostka_Kod;Obreb_Kod;Pelny_TERYT\n061304_6;12;061304_6.0012\n",
         {"EGIB: tabela obrebow TERYT " + table +
          " nie ma wiersza dla jednostki ewidencyjnej 061304_5 i obrebu 0012" + advice}},
        {"the table gives the prefix",
         "Jednostka_Kod;Obreb_Kod;Pelny_TERYT\n061304_5;12;061304_5.0012\n",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        // Each case needs its own read of the table, so both the cached rows and the file of the
        // case before have to go.
        swd::export_state().teryt_obreb_rows.reset();
        std::filesystem::remove(table);
        if (c.table_text) {
            write_table(c.table_text);
        }
        set_up_location("", "Obreb 12");
        auto second = object("EGB_DzialkaEwidencyjna", "D2");
        second->coordinates = square(20, 20, 5);
        second->set_field("numer_dzialki", Value("8"));
        register_export({unit, precinct, parcel, second});
        // No warning means that the row was found and the number is completed to
        // 061304_5.0012.12/3; in the other cases the parcel keeps its bare 12/3.
        const std::string expected_first = c.warnings.empty() ? "061304_5.0012.12/3" : "12/3";
        EXPECT_EQ(swd::generate_egib_parcel_id(*parcel, Value()), expected_first);
        swd::generate_egib_parcel_id(*second, Value());
        // Said once for the export, however many parcels stay short.
        EXPECT_EQ(sw::pop_program_xsd_warnings(), c.warnings);
    }
}

TEST_F(teryt, a_parcel_feature_written_with_a_short_identifier_comes_with_the_warning) {
    set_up_location("", "Obreb 12");
    parcel->przestrzen_nazw = "PL.PZGiK.1004.EGiB";
    parcel->lokalny_id = "04022323-1610-8636-2530-321713075445";
    parcel->wersja_id = "2024-11-14T11:31:36";
    parcel->start_obiekt = "2024-01-01T00:00:00";
    parcel->start_wersja_obiekt = "2024-11-14T11:31:36";
    parcel->set_field("pole_ewidencyjne", Value("0.01"));
    parcel->set_field("dokladnosc_reprezentacji_pola", Value("1"));
    parcel->set_field(
        "klasouzytki",
        Value::list({Value::map({{"OFU", Value("B")}, {"powierzchnia", Value("0.0100")}})}));
    parcel->set_field("jrg2_ref", Value("J1"));
    parcel->set_field("lokalizacja_dzialki_ref", Value("O1"));
    // The points and the document named here are not part of the export, which holds only the
    // unit, the precinct and the parcel. The feature is written all the same.
    parcel->set_field("punkt_granicy_dzialki_refs",
                      Value::list({Value("P1"), Value("P2"), Value("P3")}));
    parcel->set_field("podstawa_utworzenia_wersji_obiektu_ref", Value("DOK_1"));
    register_export({unit, precinct, parcel});
    const std::string written =
        kal::xml::serialize_element(swd::build_feature_element(*parcel, "egb", SRS));
    EXPECT_NE(written.find("<egb:idDzialki>12/3</egb:idDzialki>"), std::string::npos) << written;
    const auto warnings = sw::pop_program_xsd_warnings();
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 matches only at the very start, so this compares the beginning of the
    // warning, up to the path, and leaves the advice after it out.
    EXPECT_EQ(warnings[0].rfind("EGIB: nie znaleziono tabeli obrebow TERYT (szukano: " +
                                    (m_folder / "data" / swd::TERYT_TABLE_FILE).string() + ")",
                                0),
              0u)
        << warnings[0];
}

TEST_F(teryt, no_word_when_the_table_is_not_needed_or_something_else_gives_the_prefix) {
    // No table file at all in every case.
    set_up_location("", "Obreb 12");
    struct Case {
        const char* note;
        std::function<void()> arrange;
        const char* identifier;
    };
    // Each arrange step runs after set_up_location in the loop, because that call replaces the
    // objects. The lambdas reach them through the fixture and so change the new ones.
    const Case cases[] = {
        {"a full own identifier",
         [&] { parcel->set_field("numer_dzialki", Value("061304_5.0012.1")); }, "061304_5.0012.1"},
        {"the precinct's identifier",
         [&] { precinct->set_field("numer_obrebu", Value("061304_5.0012")); },
         "061304_5.0012.12/3"},
        {"another parcel of the precinct",
         [&] {
             auto neighbour = object("EGB_DzialkaEwidencyjna", "D2");
             neighbour->coordinates = square(20, 20, 5);
             neighbour->set_field("numer_dzialki", Value("061304_5.0012.77"));
             register_export({unit, precinct, parcel, neighbour});
         },
         "061304_5.0012.12/3"},
        // Without a unit the table is never consulted.
        {"no cadastral unit",
         [&] {
             // The parcel keeps its short number here, but without a warning, unlike a parcel
             // whose unit is known and whose row is missing.
             register_export({precinct, parcel});
         },
         "12/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.note);
        set_up_location("", "Obreb 12");
        c.arrange();
        EXPECT_EQ(swd::generate_egib_parcel_id(*parcel, Value()), c.identifier);
        EXPECT_TRUE(sw::pop_program_xsd_warnings().empty());
    }
}

TEST_F(teryt, parcel_identifiers_are_completed_with_the_prefix) {
    set_up_location("061304_5.0012", "");
    struct Case {
        Value value;
        const char* identifier;
    };
    // A number is trimmed before the prefix goes in front, and a null value falls back on the
    // parcel's own 12/3. "061304_5.0012." already starts with a precinct identifier, so it is left
    // as it is and does not get a second prefix.
    const Case cases[] = {
        {Value("123456_1.0005.12/3"), "123456_1.0005.12/3"},
        {Value(" 7/1 "), "061304_5.0012.7/1"},
        {Value(), "061304_5.0012.12/3"},
        {Value("061304_5.0012."), "061304_5.0012."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(kal::py::py_repr(c.value));
        EXPECT_EQ(swd::generate_egib_parcel_id(*parcel, c.value), c.identifier);
    }
    // With neither precinct nor unit in the export there is no source for a prefix, and the number
    // comes back alone.
    register_export({parcel});
    EXPECT_EQ(swd::generate_egib_parcel_id(*parcel, Value("7/1")), "7/1");
}

TEST_F(teryt, boundary_point_identifiers_never_come_out_empty) {
    auto point = object("EGB_PunktGraniczny", "P1", "0123456789-abcdef-0123456789-abcdef");
    point->coordinates = {{5, 5}};
    // A given value comes first, trimmed; without one the point number field is used.
    EXPECT_EQ(swd::generate_egib_boundary_point_id(*point, Value(" X.1 ")), "X.1");
    point->set_field("nr_punktu", Value("17"));
    EXPECT_EQ(swd::generate_egib_boundary_point_id(*point, Value()), "17");
    point->set_field("nr_punktu", Value(""));
    // The last resort is the end of the long identifier given above: its last 16 characters, with
    // the hyphen turned into an underscore, are "123456789_abcdef".
    EXPECT_EQ(swd::generate_egib_boundary_point_id(*point, Value()), "PUNKT_123456789_abcdef");
    auto around = object("EGB_DzialkaEwidencyjna", "D1");
    around->coordinates = square(0, 0, 10);
    around->set_field("numer_dzialki", Value("111111_1.0001.1"));
    register_export({around});
    // Once a parcel encloses the point, its precinct prefix replaces the PUNKT_ form, while the
    // same 16 characters still close the identifier.
    EXPECT_EQ(swd::generate_egib_boundary_point_id(*point, Value()),
              "D.111111_1.0001.123456789_abcdef");
}

} // namespace
} // namespace schema_writer_test

namespace schema_writer_test {
namespace {

using shipped_teryt_table = RelationsTest;

TEST_F(shipped_teryt_table, the_table_installed_with_the_module_covers_the_example_precincts) {
    // Makes the path lead to the installed table and not to a folder set by another test.
    kal::fs::clear_module_dir(sw::MODULE_NAME);
    ASSERT_TRUE(std::filesystem::exists(swd::teryt_table_path())) << swd::teryt_table_path();
    const auto& rows = swd::load_teryt_obreb_rows();
    ASSERT_FALSE(rows.empty());
    bool example_precinct = false;
    for (const auto& row : rows) {
        const kal::Value* full = row.find("Pelny_TERYT");
        // Ends the test when a row lacks the full code, since the next lines read through the
        // pointer.
        ASSERT_NE(full, nullptr);
        EXPECT_TRUE(swd::EGIB_OBREB_RE().match(full->as_str())) << full->as_str();
        example_precinct = example_precinct || full->as_str() == "061304_5.0012";
    }
    EXPECT_TRUE(example_precinct);
}

} // namespace
} // namespace schema_writer_test
