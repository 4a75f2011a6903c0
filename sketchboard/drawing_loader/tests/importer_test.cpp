/*
 * Drives RORIZUImporter::import_file from end to end and checks what it returns and what it leaves
 * on the reader: errors, source program, EPSG code, unread features and the presentation list. The
 * tests cover the binding of host modules, unreadable paths and XML, text encodings, bad
 * coordinates, refused document types and failures inside a register pass. Most write a small GML
 * file with collection() and document_feature(); the last one reads the sample register files and
 * compares the records with a separate count of their features. Some replace a register pass
 * through ScopedPass, whose effect lasts as long as that object.
 */
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/tests/failing_allocations.hpp"
#include "common/xml/xml.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/snapshots.hpp"
#include "sketchboard/drawing_loader/detail/source_text.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"
#include "sketchboard/drawing_loader/tests/fixtures.hpp"

namespace kal::sketchboard::drawing_loader {
namespace {

using testing::collection;
using testing::write_temp_file;

class importer : public testing::StandinTest {};

// The title goes into the markup without escaping. Tests use this to place raw bytes, character
// references and entities in the text, so a literal & or < has to be escaped by the caller.
std::string document_feature(const std::string& id, const std::string& title) {
    return "<gml:featureMember><egb:EGB_Dokument gml:id=\"" + id + "\"><egb:tytul>" + title +
           "</egb:tytul></egb:EGB_Dokument></gml:featureMember>";
}

// The importer keeps the feature's source text under _raw_feature_xml. Checking that text shows
// how the bytes were decoded, without a reader for this class between.
std::string raw_xml(const GMLObject& obj) { return obj.attributes["_raw_feature_xml"].as_str(); }

TEST_F(importer, the_host_modules_are_bound_once_not_at_every_import) {
    const auto path = write_temp_file("bound-once.gml", collection(document_feature("D1", "x")));
    RORIZUImporter reader;
    EXPECT_EQ(reader.import_file(path).size(), 1u);
    // Bound by the first import: a module that goes afterwards is not looked up again.
    auto& registry = plugin::Registry::instance();
    registry.remove(host::register_features::MODULE_NAME);
    registry.remove(host::coordinate_rounding::MODULE_NAME);
    ObjectList again;
    EXPECT_NO_THROW(again = reader.import_file(path));
    EXPECT_EQ(again.size(), 1u);
    EXPECT_TRUE(reader.errors.empty());
}

// The title has 4 << 20 = 4,194,304 characters and the limit is set to 1 << 20 = 1,048,576. The
// error must leave import_file as a MemoryError and not end up in reader.errors, because it says
// nothing about the file's content.
TEST_F(importer, memory_that_runs_out_is_named_so_never_an_import_error_of_the_file) {
    const auto path = write_temp_file(
        "pamiec.gml", collection(document_feature("D1", std::string(std::size_t{4} << 20, 'x'))));
    RORIZUImporter reader;
    std::string message;
    {
        // The guard has a scope of its own. The file is written before it and the message is
        // checked after it, so just the import runs while allocations can fail.
        const xml::testing::FailingAllocations failing(std::size_t{1} << 20);
        try {
            reader.import_file(path);
        } catch (const MemoryError& refused) {
            message = refused.what();
        }
    }
    EXPECT_EQ(message, "brak pamięci przy odczycie pliku " + path);
    EXPECT_TRUE(reader.errors.empty());
}

TEST_F(importer, a_load_that_finds_a_module_missing_binds_nothing_and_is_tried_again) {
    auto& registry = plugin::Registry::instance();
    registry.remove(host::coordinate_rounding::MODULE_NAME);
    try {
        load();
        ADD_FAILURE() << "loaded without the precision policy";
    } catch (const ImportError& error) {
        EXPECT_STREQ(error.what(), "No module named 'sketchboard.coordinate_rounding'");
    }
    RORIZUImporter reader;
    // The path does not exist, yet the missing module is what gets reported: binding comes before
    // the file is opened, and it throws instead of adding to errors. The failed load() above must
    // not have counted as done, or this call would go on with a module missing.
    EXPECT_THROW(reader.import_file("/nonexistent/brak.gml"), ImportError);
    host::coordinate_rounding::register_standin();
    EXPECT_NO_THROW(load());
    const auto path = write_temp_file("bound-late.gml", collection(document_feature("D1", "x")));
    EXPECT_EQ(reader.import_file(path).size(), 1u);
}

// After a failed import the reader is still in a defined state: the program is Unknown, the code
// is 0, and presentation_objects points to an empty list, not to null.
TEST_F(importer, a_missing_file_ends_as_one_import_error) {
    RORIZUImporter reader;
    const auto result = reader.import_file("/nonexistent/brak.gml");
    EXPECT_TRUE(result.empty());
    ASSERT_EQ(reader.errors.size(), 1u);
    EXPECT_EQ(reader.errors[0], "Blad importu: Nie znaleziono pliku: '/nonexistent/brak.gml'");
    EXPECT_EQ(reader.source_program, "Unknown");
    EXPECT_EQ(reader.epsg_code, 0);
    ASSERT_TRUE(reader.presentation_objects);
    EXPECT_TRUE(reader.presentation_objects->empty());
}

TEST_F(importer, a_file_that_cannot_be_read_is_named_in_polish_with_its_position_once) {
    // A file cut off in the middle of a text, as a broken download leaves it.
    const std::string whole = collection(
        "<gml:featureMember>\n<egb:EGB_Dokument gml:id=\"D1\">\n<egb:tytul>ab</egb:tytul>");
    // The text is cut right before the closing tag. The third line then holds the 11 characters of
    // the opening tag and ab, 13 in all, so the error is reported at column 14, where the text
    // stops.
    const std::string cut = write_temp_file("cut.gml", whole.substr(0, whole.find("</egb:tytul>")));
    // The wrong closing tag is 18 characters long and starts its line, so column 19 is the place
    // just behind it. The message also gives the line where the open element began.
    const std::string mismatched = write_temp_file(
        "mismatched.gml", collection("<gml:featureMember>\n<egb:EGB_Dokument gml:id=\"D1\">\n"
                                     "</egb:EGB_Budynek></gml:featureMember>"));
    const std::string folder = std::filesystem::path(cut).parent_path().string();
    const struct {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/nonexistent/brak.gml", "Nie znaleziono pliku: '/nonexistent/brak.gml'"},
        {folder, "Sciezka wskazuje katalog, a nie plik: '" + folder + "'"},
        {cut, "Dokument XML kończy się przed zamknięciem elementu <tytul> otwartego w wierszu 3 "
              "(plik " +
                  cut + ", wiersz 3, kolumna 14)"},
        {mismatched, "Znacznik zamykający </EGB_Budynek> nie pasuje do elementu "
                     "<EGB_Dokument> otwartego w wierszu 2 (plik " +
                         mismatched + ", wiersz 3, kolumna 19)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        RORIZUImporter reader;
        console::ConsoleCapture capture;
        EXPECT_TRUE(reader.import_file(c.path).empty());
        // Both comparisons take the whole content, so the same problem reported twice, or a second
        // line on the console, would fail the test.
        EXPECT_EQ(reader.errors, std::vector<std::string>{"Blad importu: " + c.expected});
        EXPECT_EQ(capture.text(), "[ROR IZU] Blad importu: " + c.expected + "\n");
    }
}

// One sound building and three features with a bad number, each in another register, are read from
// one file. The bad ones cost just themselves: B-1 is still read, and the errors come in the order
// EGiB, BDOT500, GESUT, as the three features stand in the file.
TEST_F(importer, a_feature_with_a_coordinate_that_is_not_a_number_is_not_read_and_is_named) {
    const std::string bad_building =
        R"(<egb:EGB_Budynek gml:id="B-2"><egb:geometria><gml:Polygon gml:id="P2"><gml:exterior><gml:LinearRing>)"
        R"(<gml:posList>10 10 10 20 2O 20 10 10</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>)"
        R"(</egb:geometria></egb:EGB_Budynek>)";
    const std::string bad_point =
        R"(<ot:OT_ZagospodarowanieTerenu gml:id="Z-1"><ot:rodzaj>l</ot:rodzaj><ot:geometria>)"
        R"(<gml:Point gml:id="P4"><gml:pos>5 x</gml:pos></gml:Point></ot:geometria></ot:OT_ZagospodarowanieTerenu>)";
    const std::string bad_conduit =
        R"(<ges:GES_PrzewodWodociagowy gml:id="R-1"><ges:geometria><gml:LineString gml:id="L1">)"
        R"(<gml:pos>0 0</gml:pos><gml:pos>1 ;1</gml:pos></gml:LineString></ges:geometria></ges:GES_PrzewodWodociagowy>)";
    const std::string path = write_temp_file(
        "bad-coordinates.gml",
        collection(
            R"(<gml:featureMember><egb:EGB_Budynek gml:id="B-1"><egb:geometria><gml:Polygon gml:id="P1">)"
            R"(<gml:exterior><gml:LinearRing><gml:posList>0 0 0 1 1 1 0 0</gml:posList></gml:LinearRing>)"
            R"(</gml:exterior></gml:Polygon></egb:geometria></egb:EGB_Budynek></gml:featureMember>)"
            "<gml:featureMember>" +
            bad_building + "</gml:featureMember><gml:featureMember>" + bad_point +
            "</gml:featureMember><gml:featureMember>" + bad_conduit + "</gml:featureMember>"));
    RORIZUImporter reader;
    const auto records = reader.import_file(path);
    std::vector<std::string> read;
    for (const auto& obj : records) {
        // The suffix marks a record passed through unread, so a bad feature that came back in that
        // form would show up in the comparison as well.
        read.push_back(obj->gml_id +
                       (obj->attributes.contains("_raw_passthrough") ? " (bez zmian)" : ""));
    }
    EXPECT_EQ(read, std::vector<std::string>{"B-1"});
    EXPECT_EQ(
        reader.errors,
        (std::vector<std::string>{
            "Blad importu budynku: obiekt gml:id B-2 nie zostal wczytany: wspolrzedna '2O' nie "
            "jest liczba (wspolrzedne: '... 10 10 20 2O 20 10 10')",
            "Blad importu zagospodarowania terenu: obiekt gml:id Z-1 nie zostal wczytany: "
            "wspolrzedna 'x' nie jest liczba (wspolrzedne: '5 x')",
            "Blad importu przewodu: obiekt gml:id R-1 nie zostal wczytany: wspolrzedna ';1' nie "
            "jest liczba (wspolrzedne: '1 ;1')"}));
    // Their source texts stay with the reader, for the export to pass them on unchanged.
    std::vector<std::string> kept;
    // A feature that was not read still has to survive an export, so its text is checked down to
    // the faulty number, which must not be repaired or dropped.
    for (const auto& feature : reader.unmodeled_source_features) {
        kept.push_back(feature.gml_id);
        EXPECT_FALSE(feature.ended);
        EXPECT_NE(feature.xml.find(feature.gml_id == "B-2"   ? "2O 20 10 10"
                                   : feature.gml_id == "Z-1" ? "<gml:pos>5 x</gml:pos>"
                                                             : "<gml:pos>1 ;1</gml:pos>"),
                  std::string::npos)
            << feature.xml;
    }
    EXPECT_EQ(kept, (std::vector<std::string>{"B-2", "Z-1", "R-1"}));
}

// The title is written as two joined literals because a hex escape takes in as many hex digits as
// follow. Directly after \xf3 the letter d would become part of the number.
TEST_F(importer, a_windows_1250_file_keeps_its_polish_letters_whatever_it_declares) {
    // "Łódź" in Windows-1250.  The declaration names the code page; after the
    // fall-back the text is UTF-8, and it must be parsed as UTF-8.
    const std::string bytes = "<?xml version=\"1.0\" encoding=\"windows-1250\"?>" +
                              collection(document_feature("D1", "\xa3\xf3"
                                                                "d\x9f"));
    const auto path = write_temp_file("cp1250.gml", bytes);
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(raw_xml(*result[0]).find("<egb:tytul>Łódź</egb:tytul>"), std::string::npos)
        << raw_xml(*result[0]);
}

// The pair D3 AF alone would pass as UTF-8, but B3 in the second word cannot begin a character
// there. The fall-back must therefore decode the whole text in one code page; doing it piece by
// piece would damage the first word.
TEST_F(importer, a_windows_1250_file_keeps_its_capitals_that_look_like_utf8) {
    // "PODRÓŻNA" in Windows-1250: Ó Ż are D3 AF, a valid UTF-8 pair.
    const auto path = write_temp_file(
        "cp1250_capitals.gml", collection(document_feature("D1", "PODR\xD3\xAFNA \xB3\xB9ka")));
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(raw_xml(*result[0]).find("<egb:tytul>PODRÓŻNA łąka</egb:tytul>"), std::string::npos)
        << raw_xml(*result[0]);
}

// The first title is sound UTF-8 and the second has a lone F3, which announces a four-byte
// character that 6C cannot continue. The importer must not fall back to Windows-1250 here, since
// that would garble the first title without a word.
TEST_F(importer, a_file_of_utf8_and_windows_1250_mixed_is_refused_naming_the_first_bad_byte) {
    // "Łąka" in UTF-8 in the first feature, "Wólka" in Windows-1250 in the second.
    const std::string text = collection(document_feature("D1", "\xC5\x81\xC4\x85ka") + "\n" +
                                        document_feature("D2", "W\xF3lka"));
    const auto path = write_temp_file("utf8_and_windows_1250.gml", text);
    std::string expected;
    // The expected message is taken from the parser itself, and the importer has to pass it on
    // unchanged. The check after it pins the parts that matter and leaves the column open.
    try {
        (void)xml::parse(text, host::guarded_markup::safe_xml_parser(), path);
    } catch (const XmlSyntaxError& refused) {
        expected = refused.what();
    }
    ASSERT_NE(expected.find("Dokument nie jest poprawnym tekstem UTF-8 (bajty 0xF3 0x6C 0x6B "
                            "0x61) (plik " +
                            path + ", wiersz 2, kolumna "),
              std::string::npos)
        << expected;
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(reader.errors, std::vector<std::string>{"Blad importu: " + expected});
}

// The byte 01 and the references to 1F, FFFF and D800 stand for characters that XML does not
// allow, and they are dropped. The reference to 41 is allowed and becomes A, so abcdeA remains.
TEST_F(importer, control_bytes_and_forbidden_references_do_not_stop_the_import) {
    const std::string bytes =
        collection(document_feature("D1", "a\x01"
                                          "b&#x1F;c&#xFFFF;d&#xD800;e&#x41;"));
    const auto path = write_temp_file("refs.gml", bytes);
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(raw_xml(*result[0]).find("<egb:tytul>abcdeA</egb:tytul>"), std::string::npos)
        << raw_xml(*result[0]);
}

// The line break between the word wersja and the number must not hide the version. Of the three
// srsName values the first has a form that gives no code, the second gives 2177, and the search
// stops there, so the later 2178 changes nothing. The extra namespace declaration is enough to
// report the old schema, although no element uses it.
TEST_F(importer, program_system_and_schema_are_reported_and_summarised) {
    const std::string bytes =
        "<?xml version=\"1.0\"?><!--Utworzono w: C-GEO  wersja:\n8.18.3.12-->"
        "<gml:FeatureCollection " +
        std::string(testing::kDeclarations) +
        " xmlns:old=\"urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:1.0\">"
        "<gml:boundedBy><gml:Envelope srsName=\"urn:ogc:def:crs:EPSG:6.3:2178\"/></gml:boundedBy>"
        "<gml:boundedBy><gml:Envelope srsName=\"EPSG:2177\"/></gml:boundedBy>" +
        document_feature("D1", "x") + "<x srsName=\"EPSG:2178\"/></gml:FeatureCollection>";
    const auto path = write_temp_file("program.gml", bytes);
    RORIZUImporter reader;
    console::ConsoleCapture capture;
    reader.import_file(path);
    EXPECT_EQ(reader.source_program, "C-GEO");
    EXPECT_EQ(reader.source_version, "8.18.3.12");
    EXPECT_EQ(reader.epsg_code, 2177);
    EXPECT_TRUE(reader.unsupported_schema.starts_with("EGiB 1.0 (")) << reader.unsupported_schema;
    EXPECT_NE(capture.text().find("[ROR IZU] Zaimportowano 1 obiektow z " + path +
                                  " (program: C-GEO 8.18.3.12, EPSG:2177)\n"),
              std::string::npos)
        << capture.text();
}

TEST_F(importer, signatures_and_srs_names_follow_their_tables) {
    struct Program {
        std::string header;
        const char* program;
        const char* version;
    };
    // With two signatures in one header TurboEWID wins although ZurovIDE comes first in the text,
    // so the order of the table decides. Names are matched with their letter case, a version has
    // to begin where it is expected, so x2023 gives nothing, and a signature behind 2000 spaces
    // lies beyond the part that is searched.
    const Program programs[] = {
        {"TurboEWID v 1.2.3", "TurboEWID", "1.2.3"},
        {"ZurovIDE v 9.5 (Build 1234)", "ZurovIDE", "9.5 (Build 1234)"},
        {"ZurovIDE v 9.5", "ZurovIDE", "9.5"},
        {"ZurovIDE v 1 TurboEWID v 2", "TurboEWID", "2"},
        {"turboewid v 1.2", "Unknown", ""},
        {"C-GEO wersja:7.1", "C-GEO", "7.1"},
        {"Mikromap GML 2023", "Mikromap", "2023"},
        {"Mikromap GML x2023", "Unknown", ""},
        {"GEO-INFO Mapa 24.1", "GEO-INFO", "24.1"},
        {std::string(2000, ' ') + "TurboEWID v 1", "Unknown", ""},
    };
    // Detection writes its result onto the reader, so a new one is made for each case; a leftover
    // program name could otherwise hide a miss.
    for (const auto& p : programs) {
        SCOPED_TRACE(p.header.substr(0, 40));
        RORIZUImporter reader;
        detail::detect_source_program(reader, p.header);
        EXPECT_EQ(reader.source_program, p.program);
        EXPECT_EQ(reader.source_version, p.version);
    }

    struct Srs {
        const char* name;
        int code;
    };
    // The code has to stand at the end of the name, so a trailing space gives 0, though a single
    // line break there is tolerated. The letter case of EPSG does not matter. The form with 6.3
    // before the number is not recognised and gives 0 too.
    const Srs names[] = {
        {"urn:ogc:def:crs:EPSG::2178", 2178},
        {"EPSG:2180", 2180},
        {"epsg:2176", 2176},
        {"http://www.opengis.net/def/crs/EPSG/0/2177", 2177},
        {"urn:ogc:def:crs:EPSG:6.3:2178", 0},
        {"EPSG:2180 ", 0},
        {"EPSG:2180\n", 2180},
    };
    for (const auto& s : names) {
        SCOPED_TRACE(s.name);
        RORIZUImporter reader;
        auto root = xml::Document::create("root");
        root.root().set("srsName", s.name);
        detail::detect_epsg(reader, root.root());
        EXPECT_EQ(reader.epsg_code, s.code);
    }
}

TEST_F(importer, a_source_store_is_read_instead_of_the_file) {
    // The two halves of the store serve different steps: original_bytes is searched for the
    // program's signature, and interpretation_root supplies the features. They need not agree, and
    // here the bytes are no XML at all.
    struct Store : SourceStore {
        std::string original_bytes() const override { return "TurboEWID v 3.0"; }
        xml::Element interpretation_root() const override {
            return xml::parse(collection(document_feature("S1", "x")),
                              host::guarded_markup::safe_xml_parser())
                .root();
        }
    };
    RORIZUImporter reader;
    console::ConsoleCapture capture;
    // The path leads nowhere, so the import would fail if it were opened; it still appears in the
    // summary. No coordinate system is named, so the summary ends after the program, without an
    // EPSG part.
    const auto result = reader.import_file("/nonexistent/store.gml", std::make_shared<Store>());
    EXPECT_TRUE(reader.errors.empty());
    EXPECT_EQ(result.size(), 1u);
    EXPECT_EQ(reader.source_program, "TurboEWID");
    EXPECT_TRUE(reader.unsupported_schema.empty());
    EXPECT_NE(capture.text().find("z /nonexistent/store.gml (program: TurboEWID 3.0)"),
              std::string::npos);
}

TEST_F(importer, a_second_import_leaves_the_first_lists_alone) {
    const auto first_path = write_temp_file("first.gml", collection(document_feature("A", "x")));
    const auto second_path = write_temp_file(
        "second.gml", collection(document_feature("B", "y") + document_feature("C", "z")));
    RORIZUImporter reader;
    const auto first = reader.import_file(first_path);
    // The presentation list is copied before the second import, because the reader's pointer will
    // then lead to that import's list. The reader's own objects are replaced and not added to: two
    // records, not three.
    const auto first_presentations = *reader.presentation_objects;
    const auto second = reader.import_file(second_path);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0]->gml_id, "A");
    EXPECT_EQ(first_presentations.size(), 1u);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(reader.objects.size(), 2u);
}

// Takes the place of a register reader and ignores the XML. The two points share position and
// parent key, one having a top height and the other a bottom height, which makes them a pair to
// merge. The conduit has nothing to merge with.
void colocated_points_pass(RORIZUImporter& reader, const xml::Element&) {
    const auto make = [&reader](const char* id, const char* height) {
        auto point = GMLObject::make("GES_Rzedna");
        point->gml_id = id;
        point->coordinates = {{10.0, 20.0}};
        point->set_field(height, Value(100.0));
        point->attributes.set("_presentation_parent_keys", Value::list({Value("P")}));
        reader.objects.push_back(point);
    };
    make("TOP", "rzedna_gory");
    make("BOTTOM", "rzedna_dolu");
    reader.objects.push_back(GMLObject::make("GES_PrzewodGazowy"));
}

TEST_F(importer, the_merge_changes_only_copies_in_the_presentation_list) {
    const testing::ScopedPass pass(detail::ReaderPass::gesut, &colocated_points_pass);
    const auto path = write_temp_file("merge.gml", collection(""));
    RORIZUImporter reader;
    const auto result = reader.import_file(path);
    ASSERT_EQ(result.size(), 3u);
    ASSERT_TRUE(reader.presentation_objects);
    const auto& drawn = *reader.presentation_objects;
    // The three records become two to draw: the merged point and the conduit. The point is a new
    // object, because it takes on the other one's bottom height, while the untouched conduit is
    // shared with the result.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_NE(drawn[0], result[0]);
    EXPECT_EQ(drawn[1], result[2]);
    EXPECT_EQ(drawn[0]->get_field("rzedna_dolu"), Value(100.0));
    EXPECT_EQ(result[0]->get_field("rzedna_dolu"), Value());
    // Changing the drawn point shows that it shares no state with the record, which is what an
    // export would write.
    drawn[0]->gml_id = "CHANGED";
    EXPECT_EQ(result[0]->gml_id, "TOP");
}

// The record is appended before the exception, so the test can tell whether work done up to that
// moment is kept.
void failing_pass(RORIZUImporter& reader, const xml::Element&) {
    reader.objects.push_back(GMLObject::make("OT_Budowle"));
    throw ValueError("zepsuty odczyt");
}

TEST_F(importer, a_failure_escaping_a_pass_keeps_the_records_read_so_far) {
    const testing::ScopedPass pass(detail::ReaderPass::bdot500, &failing_pass);
    const auto path = write_temp_file("failing.gml", collection(document_feature("D1", "x")));
    RORIZUImporter reader;
    console::ConsoleCapture capture;
    const auto result = reader.import_file(path);
    ASSERT_EQ(reader.errors.size(), 1u);
    EXPECT_EQ(reader.errors[0], "Blad importu: zepsuty odczyt");
    EXPECT_EQ(result.size(), 1u);
    EXPECT_NE(capture.text().find("[ROR IZU] Blad importu: zepsuty odczyt\n"), std::string::npos);
}

TEST_F(importer, hostile_documents_are_refused_without_reading_anything_outside_the_file) {
    // The file really exists at the path that the entity names, so a parser that followed the
    // entity would succeed and bring its text into the title.
    const std::string entity_file = write_temp_file("secret.txt", "TAJNE-DANE-SPOZA-PLIKU");
    const std::string external =
        "<?xml version=\"1.0\"?><!DOCTYPE gml:FeatureCollection [<!ENTITY xxe SYSTEM \"file://" +
        entity_file + "\">]>" + collection(document_feature("D1", "&xxe;"));
    // The entity a has 10 characters and each later one repeats the one before ten times, so g has
    // 10,000,000, and the ten uses in the title would make 100,000,000.
    const std::string bomb =
        "<?xml version=\"1.0\"?><!DOCTYPE gml:FeatureCollection [<!ENTITY a \"aaaaaaaaaa\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c "
        "\"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e "
        "\"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
        "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g "
        "\"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">]>" +
        collection(document_feature("D1", "&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;"));
    // The document type follows a comment here, so looking just behind the XML declaration would
    // miss it. The parser must refuse it without asking for the address.
    const std::string network = "<?xml version=\"1.0\"?>\n<!-- C-GEO -->\n<!DOCTYPE "
                                "gml:FeatureCollection SYSTEM \"http://192.0.2.1/evil.dtd\">" +
                                collection(document_feature("D1", "x"));
    for (const auto& [name, text] : std::map<std::string, std::string>{
             {"external", external}, {"bomb", bomb}, {"network", network}}) {
        SCOPED_TRACE(name);
        const auto path = write_temp_file(name + ".gml", text);
        RORIZUImporter reader;
        const auto result = reader.import_file(path);
        EXPECT_TRUE(result.empty());
        ASSERT_EQ(reader.errors.size(), 1u);
        // The same message for the three files shows that the declaration itself is refused,
        // before its entities or its external part play a role.
        EXPECT_EQ(reader.errors[0], "Blad importu: " + std::string(xml::DOCUMENT_TYPE_REFUSED));
    }
}

// --- the sample register files ---------------------------------------------------

struct SampleCounts {
    // Counted from the XML, without the importer.
    std::map<std::string, int> features;
    // Counted from what import_file returns.
    std::map<std::string, int> records;
};

// The element names of the register classes the readers model.
std::set<std::string> modelled_types() {
    std::set<std::string> types;
    for (const auto* info : host::register_features::all_classes()) {
        // A class without a namespace or an element name has no feature of its own to look for in
        // a file. GES_Przewod and GES_Urzadzenie are left out by name, so features under those two
        // names are not counted.
        if (info->namespace_ && !info->object_type.empty() && info->name != "GES_Przewod" &&
            info->name != "GES_Urzadzenie") {
            types.insert(info->object_type);
        }
    }
    return types;
}

// Reads the file twice, once as plain XML and once through the importer, so that the two counts do
// not depend on each other. The reader comes from the caller, who checks its errors and EPSG code
// afterwards.
SampleCounts count_sample(const std::string& path, RORIZUImporter& reader) {
    static const std::set<std::string> modelled = modelled_types();
    SampleCounts counts;
    const auto document = xml::parse_file(path, host::guarded_markup::safe_xml_parser());
    for (const auto& member :
         document.root().findall(".//gml:featureMember/*", namespaces_nsmap())) {
        const std::string type = member.local_name();
        if (modelled.count(type) == 0) {
            continue;
        }
        // Superseded EGiB versions are skipped without a record.
        if (type.starts_with("EGB_") &&
            !detail::get_text(member, ".//egb:koniecWersjaObiekt").empty() &&
            detail::get_text(member, ".//egb:koniecObiekt").empty()) {
            continue;
        }
        // A parcel whose version has ended but whose object goes on does not get this far. If the
        // object has ended too, it does count and must have a record.
        ++counts.features[type];
    }
    for (const auto& obj : reader.import_file(path)) {
        // Features passed through as raw text are no proof that a reader handled them, so they do
        // not count as records.
        if (!obj->attributes.contains("_raw_passthrough")) {
            ++counts.records[obj->object_type];
        }
    }
    return counts;
}

TEST_F(importer, the_sample_files_read_without_errors_into_one_record_per_feature) {
    struct Sample {
        const char* file;
        detail::ReaderPass pass;
        const char* prefix;
        // The files' own counts, superseded EGiB versions (18 parcels) left out.
        std::map<std::string, int> pinned;
    };
    // The pinned numbers guard the comparison itself: if both counts lost the same features they
    // would still agree with each other. They add up to 181 features for EGiB, 204 for GESUT and
    // 182 for BDOT500.
    const Sample samples[] = {
        {"dane-EGiB.gml",
         detail::ReaderPass::egib,
         "EGB_",
         {{"EGB_Budynek", 51},
          {"EGB_DzialkaEwidencyjna", 29},
          {"EGB_KonturKlasyfikacyjny", 7},
          {"EGB_KonturUzytkuGruntowego", 14},
          {"EGB_PunktGraniczny", 80}}},
        {"dane-GESUT.gml",
         detail::ReaderPass::gesut,
         "GES_",
         {{"GES_InneUrzadzeniaTowarzyszace", 18},
          {"GES_PrzewodCieplowniczy", 2},
          {"GES_PrzewodElektroenergetyczny", 19},
          {"GES_PrzewodKanalizacyjny", 12},
          {"GES_PrzewodTelekomunikacyjny", 29},
          {"GES_PrzewodWodociagowy", 23},
          {"GES_Rzedna", 34},
          {"GES_UrzadzeniaSiecElektroenergetyczna", 23},
          {"GES_UrzadzeniaSiecKanalizacyjna", 17},
          {"GES_UrzadzeniaSiecTelekomunikacyjna", 1},
          {"GES_UrzadzeniaSiecWodociagowa", 26}}},
        {"dane-BDOT500.gml",
         detail::ReaderPass::bdot500,
         "OT_",
         {{"OT_Budowle", 12},
          {"OT_Komunikacja", 21},
          {"OT_Ogrodzenia", 53},
          {"OT_Rzedna", 71},
          {"OT_Skarpa", 1},
          {"OT_ZagospodarowanieTerenu", 24}}},
    };
    int compared = 0;
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.file);
        const std::string path = std::string(KAL_SAMPLES_DIR) + "/" + sample.file;
        RORIZUImporter reader;
        const SampleCounts counts = count_sample(path, reader);
        EXPECT_TRUE(reader.errors.empty()) << reader.errors.front();
        EXPECT_NE(reader.epsg_code, 0);
        if (detail::registered_pass(sample.pass) == nullptr) {
            continue; // that register's readers are not part of this build yet
        }
        for (const auto& [type, count] : counts.features) {
            if (!type.starts_with(sample.prefix)) {
                continue;
            }
            SCOPED_TRACE(type);
            // A type without any record counts as zero, so a reader that lost a whole class is
            // reported with that class and its number.
            const auto it = counts.records.find(type);
            EXPECT_EQ(it == counts.records.end() ? 0 : it->second, count);
        }
        EXPECT_EQ(counts.features, sample.pinned);
        ++compared;
    }
    // Skipping makes it visible that nothing was compared; a plain pass would look as if the
    // samples had been checked.
    if (compared == 0) {
        GTEST_SKIP() << "no register reader is registered in this build";
    }
}

} // namespace
} // namespace kal::sketchboard::drawing_loader
