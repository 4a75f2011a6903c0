#include <algorithm>
#include <optional>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/memory_error.hpp"
#include "common/sys/hash.hpp"
#include "common/text/decoding.hpp"
#include "common/value/json.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/tests/failing_allocations.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/tests/fixtures.hpp"

namespace kal::register_reader {
namespace {

using namespace testing;

TEST(RegisterLoad, ControlCharactersAndTheirWholeReferencesAreRemoved) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a\x01"
         "b\x1f"
         "c\td\ne\rf",
         "abc\td\ne\rf"},
        {"&#x1;x", "x"},
        {"&#x1<", "<"},
        {"&#0;&#8;&#11;&#31;&#x1F;&#x0b;", ""},
        // whole references to other characters stay as written
        {"&#10;", "&#10;"},
        {"&#322;", "&#322;"},
        {"&#x201E;", "&#x201E;"},
        {"&#x10;", ""},
        {"&#32;&#x20;&#9;&#13;", "&#32;&#x20;&#9;&#13;"},
        {"&#;&#x;", "&#;&#x;"},
        // bytes that are not UTF-8 are Windows-1250: none is dropped
        {"ok\xff\xfe"
         "ok",
         "ok\u02D9\u0163ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::clean_register_text_for_tests(c.input), c.expected) << c.input;
    }
}

// A file of valid UTF-8 is cleaned block by block as it is read: whatever
// the block size, the text is that of the whole file cleaned at once, with
// references, control bytes and multi-byte letters cut by a block's end;
// bytes that are not UTF-8 leave the file to the whole reading.
TEST(RegisterLoad, StreamedTextIsTheWholeCleanedText) {
    const std::vector<std::string> valid = {
        "",
        "a\x01"
        "b\x1f"
        "c\td\ne\rf",
        "<E>caf&#322; &#x1;</E>",
        "&#x1;x&#x1<&#0;&#8;&#11;&#31;&#x1F;&#x0b;",
        "&#10;&#x201E;&#x10;&#32;&#x20;&#9;&#13;&#;&#x;",
        "z&#31",
        "z&#x1",
        "z&#",
        "z&",
        "&#00000000000000000000031;tail",
        "\xEF\xBB\xBF<r>\xC5\x81\xC4\x85ka \xF0\x9F\x98\x80 \xEF\xBF\xBD\x02</r>",
        "\xC5\x82&#x1;\xE2\x80\x9E&#1;\xC5\x82",
    };
    for (const std::string& text : valid) {
        // Valid UTF-8 is read undecoded: the decoding would change nothing.
        EXPECT_EQ(text::decode_utf8_lossy(text, text::DecodeErrors::Drop), text);
        const std::string whole = detail::clean_register_text_for_tests(text);
        for (std::size_t block = 1; block <= text.size() + 1; ++block) {
            EXPECT_EQ(detail::streamed_register_text_for_tests(text, block),
                      std::optional<std::string>(whole))
                << text << " / " << block;
        }
    }
    const std::vector<std::string> invalid = {
        "ok\xff", "\xC5", "ab\xE2\x80", "\xED\xA0\x80", "\xC0\x80", "a\x80z", "\xF4\x90\x80\x80",
    };
    for (const std::string& text : invalid) {
        for (std::size_t block = 1; block <= text.size() + 1; ++block) {
            EXPECT_EQ(detail::streamed_register_text_for_tests(text, block), std::nullopt)
                << text << " / " << block;
        }
    }
}

// The load phase reads a file of valid UTF-8 as it parses it and any other
// whole: both give the digest and size of the file's own bytes and the same
// cleaned tree, also for a file of several blocks.
TEST(RegisterLoad, MetadataOfReadAndStreamedFilesIsTheFiles) {
    // No Polish letter in UTF-8 beside the byte that is not: a file of two
    // encodings mixed is refused (AFileOfTwoEncodingsMixedIsRefused).
    std::string filler;
    while (filler.size() < (std::size_t{1} << 21)) {
        filler += "<p>Caf\xC3\xA9&#x1; &#322;\x01</p>\n";
    }
    // With a byte that is not UTF-8 the file is wholly Windows-1250 (é in
    // UTF-8 is no Polish letter, so the bytes are no mix): read whole.
    for (const std::string& tail : {std::string(), std::string("<q>\xff</q>")}) {
        const auto as_read = [&tail](const std::string& utf8) {
            return tail.empty() ? utf8 : text::decode_cp1250(utf8, text::DecodeErrors::Replace);
        };
        // Inside a land-use contour, which the reader keeps in its tree.
        const std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r><Kontur>" +
                                 filler + tail +
                                 "<E>caf&#322; &#x1;\xE2\x80\x9E</E></Kontur></r>\n";
        Parsed parsed(text);
        ASSERT_TRUE(parsed.engine.root) << parsed.output;
        const Value& meta = parsed.engine.source_metadata;
        EXPECT_EQ(meta["sha256"], Value(hash::sha256_hex(text)));
        EXPECT_EQ(meta["bytes"], Value(static_cast<std::int64_t>(text.size())));
        std::string e_text;
        std::size_t paragraphs = 0;
        parsed.engine.root->walk([&](const xml::Element& el) {
            if (el.local_name() == "E") {
                e_text = el.full_text();
            }
            if (el.local_name() == "p") {
                ++paragraphs;
                EXPECT_EQ(el.full_text(), as_read("Caf\xC3\xA9") + " \xC5\x82") << paragraphs;
            }
            return true;
        });
        EXPECT_EQ(e_text, "caf\xC5\x82 " + as_read("\xE2\x80\x9E"));
        EXPECT_GT(paragraphs, 10000U);
    }
}

TEST(RegisterLoad, MissingFileEndsAtOnce) {
    ensure_standins();
    load_module(); // the warnings of a load without the geometry library are the load's, not the
                   // parse's
    GMLParserEngine engine("/nonexistent/kal/plik.gml");
    console::ConsoleCapture capture;
    EXPECT_EQ(engine.parse().size(), 0U);
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(engine.source_metadata.size(), 0U);
    EXPECT_FALSE(engine.root);
}

TEST(RegisterLoad, MetadataNamespacesAndIdentifierIndex) {
    const std::string text = R"(<?xml version="1.0" encoding="UTF-8"?>
<r xmlns="urn:default" xmlns:egb="urn:egb">
  <egb:A xmlns:g="http://www.opengis.net/gml/3.2" g:id="X">1)"
                             "\xff"
                             R"(</egb:A>
  <B id="Y"/>
  <C id="X">second</C>
  <D/>
  <E>caf&#322; &#x1;</E>
</r>)";
    Parsed parsed(text);
    EXPECT_EQ(parsed.engine.ns_map.at("gml"), "http://www.opengis.net/gml/3.2");
    EXPECT_EQ(parsed.engine.ns_map.at("xlink"), "http://www.w3.org/1999/xlink");
    EXPECT_EQ(parsed.engine.ns_map.at("egb"), "urn:egb");
    EXPECT_EQ(parsed.engine.ns_map.count(""), 0U);
    ASSERT_EQ(parsed.engine.id_map.size(), 2U);
    EXPECT_EQ(parsed.engine.id_map.entries()[0].first, "X");
    EXPECT_EQ(parsed.engine.id_map.entries()[0].second.local_name(), "C");
    EXPECT_EQ(parsed.engine.id_map.entries()[1].first, "Y");
    const Value& meta = parsed.engine.source_metadata;
    EXPECT_EQ(meta.keys(), (std::vector<std::string>{"path", "sha256", "bytes", "file_modified_at",
                                                     "loaded_at"}));
    EXPECT_EQ(meta["bytes"], Value(static_cast<std::int64_t>(text.size())));
    EXPECT_EQ(meta["sha256"].as_str().size(), 64U);
    EXPECT_EQ(meta["loaded_at"].as_str().size(), 25U) << meta["loaded_at"].as_str();
    // ł kept as its character; the control reference is gone
    std::string e_text;
    parsed.engine.root->walk([&](const xml::Element& el) {
        if (el.local_name() == "E") {
            e_text = el.full_text();
        }
        return true;
    });
    EXPECT_EQ(e_text, "caf\xC5\x82 ");
}

TEST(RegisterLoad, RootBindingOtherGmlKeepsIt) {
    Parsed parsed(
        R"(<r xmlns:gml="http://www.opengis.net/gml" xmlns:xlink="http://www.w3.org/1999/xlink">)"
        R"(<a gml:id="Z"/><Udzial><b xlink:href="#Z"/></Udzial></r>)");
    EXPECT_EQ(parsed.engine.ns_map.at("gml"), "http://www.opengis.net/gml");
    EXPECT_TRUE(parsed.engine.id_map.contains("Z"));
}

// A document type is refused before any parse, as every reader of register
// files refuses it: nothing it declares is read.
TEST(RegisterLoad, ADocumentTypeIsRefusedBeforeAnyParse) {
    const std::string secret = write_file("TAJNE", ".txt");
    Parsed parsed("<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret +
                  "\">]><r><a id=\"A\">&x;</a></r>");
    EXPECT_FALSE(parsed.engine.root);
    EXPECT_EQ(parsed.engine.read_status, "blad");
    EXPECT_EQ(parsed.engine.read_error, std::string(xml::DOCUMENT_TYPE_REFUSED));
    EXPECT_FALSE(contains(parsed.output, "TAJNE")) << parsed.output;
}

// A file of UTF-8 with bytes of Windows-1250 among them is refused as its
// parse refuses a byte that is not UTF-8, whatever its declaration names.
TEST(RegisterLoad, AFileOfTwoEncodingsMixedIsRefused) {
    for (const char* encoding : {"UTF-8", "windows-1250"}) {
        SCOPED_TRACE(encoding);
        std::string text = gml(parcel("D1", "146501_1.0001.1", square(0, 0, 10),
                                      "<egb:nazwaObrebu>\xC5\x81\xC4\x85ka</egb:nazwaObrebu>") +
                               "\n" +
                               parcel("D2", "146501_1.0001.2", square(10, 0, 10),
                                      "<egb:nazwaObrebu>W\xF3lka</egb:nazwaObrebu>"));
        text.replace(text.find("UTF-8"), 5, encoding);
        Parsed parsed(text);
        EXPECT_FALSE(parsed.engine.root);
        EXPECT_EQ(parsed.engine.read_status, "blad");
        const std::string path = parsed.engine.filepath;
        const long line =
            1 + static_cast<long>(std::count(
                    text.begin(), text.begin() + static_cast<std::ptrdiff_t>(text.find("W\xF3lka")),
                    '\n'));
        EXPECT_EQ(parsed.engine.read_error.rfind("plik „" + path +
                                                     "” nie jest poprawnym dokumentem XML: błąd w "
                                                     "wierszu " +
                                                     std::to_string(line) + ", kolumnie ",
                                                 0),
                  0U)
            << parsed.engine.read_error;
        EXPECT_TRUE(contains(parsed.engine.read_error, "; nie odczytano żadnych danych (Dokument "
                                                       "nie jest poprawnym tekstem UTF-8 (bajty "
                                                       "0xF3 0x6C 0x6B 0x61) (plik " +
                                                           path))
            << parsed.engine.read_error;
    }
}

TEST(RegisterLoad, UnparsableFileIsACriticalFailure) {
    Parsed parsed("this is not xml");
    EXPECT_EQ(parsed.parcels.size(), 0U);
    EXPECT_TRUE(contains(parsed.output, "Krytyczny błąd parsowania: ")) << parsed.output;
    EXPECT_EQ(parsed.engine.source_metadata.size(), 5U);
}

// The line and column where a text cut short ends: where the parser finds
// the document unfinished.
std::pair<long, long> end_position(const std::string& text) {
    const auto last_newline = text.rfind('\n');
    const long line = 1 + static_cast<long>(std::count(text.begin(), text.end(), '\n'));
    const long column =
        1 + static_cast<long>(last_newline == std::string::npos ? text.size()
                                                                : text.size() - last_newline - 1);
    return {line, column};
}

// A document that is not well-formed XML is not read at all: no part of a
// tree the parser could only guess is passed on, the message names the file
// and the place of the fault, and the read says it failed.
TEST(RegisterLoad, DocumentThatIsNotWellFormedFailsTheWholeRead) {
    const std::string whole =
        gml(member("<egb:EGB_PunktGraniczny "
                   "gml:id=\"P\"><egb:idPunktu>A.1</egb:idPunktu><gml:pos>1 2</gml:pos>"
                   "</egb:EGB_PunktGraniczny>") +
            "\n" + parcel("D1", "A.B.1", square(0, 0, 10)) + "\n" +
            member("<egb:EGB_Budynek gml:id=\"B\"><gml:posList>0 0 1 0 1 1 0 "
                   "0</gml:posList></egb:EGB_Budynek>"));
    const std::string cut = whole.substr(0, whole.find("<egb:EGB_Budynek") + 20);
    struct Case {
        std::string text;
        long line;
        long column;
    };
    const std::vector<Case> cases = {
        {cut, end_position(cut).first, end_position(cut).second}, // premature end
        {"<r>\n  <a>x</b>\n</r>\n", 2, 11},                       // mismatched end tag
        {"<r>\n  <a>x", 2, 7},                                    // tags left open
        {"", 1, 1},                                               // empty file
        {"this is not xml", 1, 1},                                // no markup
    };
    for (const auto& c : cases) {
        ensure_standins();
        load_module();
        const std::string path = write_file(c.text);
        GMLParserEngine engine(path);
        console::ConsoleCapture capture;
        Value parcels;
        EXPECT_NO_THROW(parcels = engine.parse()) << c.text;
        const std::string output = capture.text();
        const std::string expected = "Krytyczny błąd parsowania: plik „" + path +
                                     "” nie jest poprawnym dokumentem XML: błąd w wierszu " +
                                     std::to_string(c.line) + ", kolumnie " +
                                     std::to_string(c.column) + "; ";
        EXPECT_EQ(output.rfind(expected, 0), 0U) << output;
        EXPECT_EQ(parcels.size(), 0U);
        EXPECT_FALSE(engine.root) << c.text;
        EXPECT_TRUE(engine.id_map.empty());
        EXPECT_EQ(engine.punkty_data.size(), 0U) << c.text;
        EXPECT_TRUE(engine.border_points_map.empty());
        EXPECT_EQ(engine.buildings_data.size(), 0U);
        EXPECT_EQ(engine.parcel_data.size(), 0U);
        EXPECT_EQ(engine.source_metadata.size(), 5U);
        EXPECT_EQ(engine.read_status, "blad");
        EXPECT_EQ(output.rfind("Krytyczny błąd parsowania: " + engine.read_error + "\n", 0), 0U);

        console::ConsoleCapture quiet;
        const Value extract = parse_gml(path);
        EXPECT_EQ(extract["status_odczytu"], Value("blad"));
        EXPECT_EQ(extract["blad_odczytu"], Value(engine.read_error));
        for (const char* list : {"parcels", "buildings", "punkty_graniczne", "kontury_uzytkow",
                                 "kontury_klasyfikacyjne"}) {
            EXPECT_EQ(extract[list].size(), 0U) << list << " of " << c.text;
        }
    }
    // the whole document is read, and says so
    Parsed parsed(whole);
    EXPECT_EQ(parsed.engine.read_status, "ok");
    EXPECT_EQ(parsed.engine.punkty_data.size(), 1U);
    EXPECT_EQ(parsed.engine.buildings_data.size(), 1U);
    console::ConsoleCapture quiet;
    const Value extract = parse_gml(write_file(whole));
    EXPECT_EQ(extract["status_odczytu"], Value("ok"));
    EXPECT_TRUE(extract["blad_odczytu"].is_none());
}

// A file in Windows-1250 keeps its Polish letters whatever its declaration
// names (none is dropped): the one decoding of every register reader.
TEST(RegisterLoad, FileDeclaredInWindows1250KeepsPolishLetters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const std::string body = "<r>W\xF3lka \xA3\xB9ka</r>";
    const std::vector<Case> cases = {
        {"<?xml version=\"1.0\" encoding=\"windows-1250\"?>" + body,
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>Wólka Łąka</r>"},
        {"<?xml version='1.0' encoding = 'Windows-1250' standalone='no'?>\n" + body,
         "<?xml version='1.0' encoding = 'Windows-1250' standalone='no'?>\n<r>Wólka Łąka</r>"},
        {"<?xml version=\"1.0\" encoding=\"CP1250\"?>" + body,
         "<?xml version=\"1.0\" encoding=\"CP1250\"?><r>Wólka Łąka</r>"},
        // valid UTF-8 under the declaration stays UTF-8
        {"<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>Wólka</r>",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>Wólka</r>"},
        // an undefined byte, and a control byte still removed
        {"<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\x81\x01\xF3</r>",
         "<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>\uFFFDó</r>"},
        // declared UTF-8, or no declaration: the same letters
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><r>Wólka Łąka</r>"},
        {body, "<r>Wólka Łąka</r>"},
        {"<r a=\"encoding='windows-1250'\">W\xF3lka</r>",
         "<r a=\"encoding='windows-1250'\">Wólka</r>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::clean_register_text_for_tests(c.input), c.expected) << c.input;
    }

    std::string text = gml(parcel("D1", "146501_1.0001.1", square(0, 0, 10),
                                  "<egb:nazwaObrebu>W\xF3lka</egb:nazwaObrebu>"));
    // Declared in Windows-1250 (decoded once), and wrongly declared UTF-8.
    for (const bool declared : {true, false}) {
        SCOPED_TRACE(declared);
        std::string file = text;
        if (declared) {
            file.replace(file.find("UTF-8"), 5, "windows-1250");
        }
        Parsed parsed(file);
        EXPECT_EQ(parsed.engine.read_status, "ok") << parsed.output;
        ASSERT_TRUE(parsed.engine.root);
        EXPECT_EQ(GMLParserEngine::_get_text(*parsed.engine.root, {"nazwaObrebu"}),
                  std::optional<std::string>("Wólka"));
        EXPECT_EQ(parsed.engine.source_metadata["bytes"],
                  Value(static_cast<std::int64_t>(file.size())));
    }
}

// Memory that runs out while the file is read is no fault of the file: the
// read ends with the one sentence naming the file, not a read that failed.
TEST(RegisterLoad, MemoryThatRunsOutIsNamedSoNeverAFaultOfTheFile) {
    ensure_standins();
    const std::string path = write_file(gml(parcel(
        "D1", "146501_1.0001.1", square(0, 0, 10),
        "<egb:nazwaObrebu>" + std::string(std::size_t{4} << 20, 'x') + "</egb:nazwaObrebu>")));
    GMLParserEngine engine(path);
    std::string message;
    {
        const xml::testing::FailingAllocations failing(std::size_t{1} << 20);
        try {
            engine.parse();
        } catch (const MemoryError& refused) {
            message = refused.what();
        }
    }
    EXPECT_EQ(message, "brak pamięci przy odczycie pliku " + path);
    EXPECT_NE(engine.read_status, "blad");
}

/// A boundary point member at (x, y).
std::string boundary_point(const std::string& gml_id, const std::string& id, const std::string& x,
                           const std::string& y) {
    return "<egb:EGB_PunktGraniczny gml:id=\"" + gml_id + "\"><egb:idPunktu>" + id +
           "</egb:idPunktu><egb:geometria><gml:Point><gml:pos>" + x + " " + y +
           "</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>";
}

// A file of valid UTF-8 keeps in its tree only the features the reader can
// reach: those picked by name, those that a reference of a feature it
// reaches names (a registration unit, its precinct, the owner behind a
// share and the owner's address, none of them picked by name) and those
// holding an identifier given twice; not those named only by features it
// does not reach (a presentation, another feature).  Boundary points are
// read as the file streams, so a point is not kept that nothing reached
// names but a parcel's punktGranicyDzialki (which no pass follows; one in a
// share is followed by the owners' pass, so its point is kept).  The
// records are those of the whole tree, which a file that is not UTF-8 still
// gets: the points in the order of the file, the last at a vertex giving
// the parcel's point there.
TEST(RegisterLoad, TreeOfAFileKeepsWhatTheReaderReaches) {
    const std::string members =
        member(boundary_point("P7", "146501_1.0001.7", "0.000000", "0.000000")) +
        parcel("D1", "146501_1.0001.1", square(0, 0, 10),
               R"(<egb:JRG2 xlink:href="#J1"/><egb:lokalizacjaDzialki xlink:href="#O1"/>)"
               R"(<egb:punktGranicyDzialki xlink:href="#P7"/>)") +
        member(boundary_point("P9", "146501_1.0001.9", "10.000000", "0.000000")) +
        member(boundary_point("P8", "146501_1.0001.8", "10.000000", "0.000000")) +
        member(R"(<egb:EGB_JednostkaRejestrowaGruntow gml:id="J1">)"
               R"(<egb:idJednostkiRejestrowej>G.7</egb:idJednostkiRejestrowej>)"
               R"(</egb:EGB_JednostkaRejestrowaGruntow>)") +
        member(R"(<egb:EGB_UdzialWeWlasnosci gml:id="U1"><egb:rodzajPrawa>1</egb:rodzajPrawa>)"
               R"(<egb:przedmiotUdzialuWlasnosci xlink:href="#J1"/>)"
               R"(<egb:podmiotUdzialuWlasnosci xlink:href="#OS1"/>)"
               R"(<egb:punktGranicyDzialki xlink:href="#P9"/></egb:EGB_UdzialWeWlasnosci>)") +
        member(R"(<egb:EGB_OsobaFizyczna gml:id="OS1"><egb:pierwszeImie>Jan</egb:pierwszeImie>)"
               R"(<egb:pierwszyCzlonNazwiska>Kowal</egb:pierwszyCzlonNazwiska>)"
               R"(<egb:adresOsobyFizycznej xlink:href="#A1"/></egb:EGB_OsobaFizyczna>)") +
        member(R"(<egb:EGB_AdresZameldowania gml:id="A1"><egb:miejscowosc>Lipnik</egb:miejscowosc>)"
               R"(<egb:ulica>Lipowa</egb:ulica><egb:numerPorzadkowy>3</egb:numerPorzadkowy>)"
               R"(</egb:EGB_AdresZameldowania>)") +
        member(R"(<egb:EGB_ObrebEwidencyjny gml:id="O1"><egb:idObrebu>0001</egb:idObrebu>)"
               R"(<egb:nazwaWlasna>Wolka</egb:nazwaWlasna></egb:EGB_ObrebEwidencyjny>)") +
        member(R"(<egb:EGB_KonturUzytkuGruntowego gml:id="K1"><egb:OFU>R</egb:OFU>)" +
               polygon(square(0, 0, 5)) + "</egb:EGB_KonturUzytkuGruntowego>") +
        member(R"(<egb:EGB_KonturUzytkuGruntowego gml:id="K2"><egb:OFU>Ps</egb:OFU>)" +
               polygon(square(5, 0, 5)) + "</egb:EGB_KonturUzytkuGruntowego>") +
        member(
            R"(<egb:PrezentacjaGraficzna gml:id="P1"><egb:obiektPrzedstawiany xlink:href="#D1"/>)"
            R"(<egb:etykieta>1</egb:etykieta></egb:PrezentacjaGraficzna>)") +
        member(R"(<egb:Inny gml:id="I1"><egb:punkt xlink:href="#P8"/></egb:Inny>)") +
        member(R"(<egb:Inny gml:id="K2"><egb:opis>drugi pod K2</egb:opis>)" +
               boundary_point("P10", "146501_1.0001.10", "10.000000", "10.000000") + "</egb:Inny>");
    const std::string utf8 = gml(members);
    std::string other = utf8;
    other.replace(other.find("UTF-8"), 5, "windows-1250");
    other.insert(other.find("?>") + 2, "<!-- \xB9 -->");
    ensure_standins();
    Value filtered;
    Value whole;
    {
        console::ConsoleCapture capture;
        filtered = parse_gml(write_file(utf8));
        whole = parse_gml(write_file(other));
    }
    ASSERT_EQ(filtered["status_odczytu"], Value("ok"));
    ASSERT_EQ(whole["status_odczytu"], Value("ok"));
    const std::string records = dump(whole);
    EXPECT_TRUE(contains(records, "G.7")) << records;
    EXPECT_TRUE(contains(records, "Wolka [0001]")) << records;
    EXPECT_TRUE(contains(records, "KOWAL JAN")) << records;
    EXPECT_TRUE(contains(records, "Lipowa")) << records;
    ASSERT_EQ(whole["kontury_uzytkow"].size(), 1U) << records;
    ASSERT_EQ(whole["punkty_graniczne"].size(), 4U) << records;
    EXPECT_EQ(whole["punkty_graniczne"][1]["gml_id"], Value("P9"));
    EXPECT_EQ(whole["parcels"][0]["_points"][1]["full_id"], Value("146501_1.0001.8")) << records;
    EXPECT_EQ(dump(filtered), records);

    const Parsed streamed(utf8);
    const Parsed read_whole(other);
    for (const char* id : {"D1", "J1", "U1", "OS1", "A1", "O1", "K1", "K2", "P9", "P10"}) {
        EXPECT_TRUE(streamed.engine.id_map.contains(id)) << id;
    }
    for (const char* id : {"P1", "I1", "P7", "P8"}) {
        EXPECT_FALSE(streamed.engine.id_map.contains(id)) << id;
        EXPECT_TRUE(read_whole.engine.id_map.contains(id)) << id;
    }
    EXPECT_EQ(streamed.engine.source_metadata["bytes"],
              Value(static_cast<std::int64_t>(utf8.size())));
    EXPECT_EQ(streamed.engine.source_metadata["sha256"], Value(hash::sha256_hex(utf8)));
}

TEST(RegisterLookups, NamesTextsAndDictionary) {
    EXPECT_EQ(GMLParserEngine::_strip_ns("{urn:x}EGB_DzialkaEwidencyjna"),
              "EGB_DzialkaEwidencyjna");
    EXPECT_EQ(GMLParserEngine::_strip_ns("bare"), "bare");
    const auto document =
        xml::parse("<r><b> </b><idDzialki>  7 </idDzialki><x><b>B</b></x><a>A</a><k>12</k><k> 12 "
                   "</k><k/><z><k>9</k></z></r>",
                   xml::ParserConfig{});
    const auto r = document.root();
    EXPECT_EQ(GMLParserEngine::_get_text(r, {"IDDZIALKI"}), "7");
    EXPECT_EQ(GMLParserEngine::_get_text(r, {"a", "b"}), "B");
    EXPECT_EQ(GMLParserEngine::_get_text(r, {"r"}), "7 BA12 12 9");
    EXPECT_FALSE(GMLParserEngine::_get_text(r, {"none"}));
    EXPECT_EQ(GMLParserEngine::_get_direct_child_values(r, {"K"}), std::vector<std::string>{"12"});

    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string("1"), "prawo"), "Własność");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string(" 2 "), "WLADANIE"),
              "Trwały zarząd");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string("3"), "PRAWO"), "3");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string("10"), "WLADANIE"), "10");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string(" 1 "), "GRUPA"), "1");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string(""), "PRAWO"), "");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::nullopt, "PRAWO"), "");
}

TEST(RegisterEpsg, DetectionFromFirstVertex) {
    struct Case {
        Value coords;
        std::string code;
        std::string line;
    };
    auto pair = [](Value a, Value b) { return Value::tuple({std::move(a), std::move(b)}); };
    const std::vector<Case> cases = {
        {Value::list(), "EPSG:2177",
         "[EPSG] OSTRZEŻENIE: Brak współrzędnych - fallback na EPSG:2177\n"},
        {Value::list({Value::map({{"y", 7500000.0}})}), "EPSG:2178",
         "[EPSG] Wykryto układ: EPSG:2178 (pierwsza cyfra EASTING: 7)\n"},
        {Value::list({Value::map({{"y", "6500000.5"}})}), "EPSG:2177",
         "[EPSG] Wykryto układ: EPSG:2177 (pierwsza cyfra EASTING: 6)\n"},
        {Value::list({pair(5500000.0, 6500000.0)}), "EPSG:2177",
         "[EPSG] Wykryto układ: EPSG:2177 (pierwsza cyfra EASTING: 6)\n"},
        {Value::list({pair(7500000.0, 350000.0)}), "EPSG:2178",
         "[EPSG] Wykryto układ: EPSG:2178 (pierwsza cyfra EASTING: 7)\n"},
        {Value::list({pair("5724155.71", "8430735.81")}), "EPSG:2179",
         "[EPSG] Wykryto układ: EPSG:2179 (pierwsza cyfra EASTING: 8)\n"},
        {Value::list({pair(100.0, 200.0)}), "EPSG:2177",
         "[EPSG] OSTRZEŻENIE: Nie można wykryć strefy - fallback na EPSG:2177\n"},
        {Value::list({Value::map({{"x", 1.0}})}), "EPSG:2177",
         "[EPSG] OSTRZEŻENIE: Nie można wyciągnąć EASTING - fallback na EPSG:2177\n"},
        {Value::list({Value::list({Value(1.0)})}), "EPSG:2177",
         "[EPSG] OSTRZEŻENIE: Nie można wyciągnąć EASTING - fallback na EPSG:2177\n"},
    };
    for (const auto& c : cases) {
        console::ConsoleCapture capture;
        EXPECT_EQ(detect_epsg_from_coordinates(c.coords), c.code) << json::dumps(c.coords);
        EXPECT_EQ(capture.text(), c.line);
    }
    EXPECT_ANY_THROW(detect_epsg_from_coordinates(Value::list({Value::map({{"y", "abc"}})})));
    EXPECT_EQ(format_epsg_display("EPSG:2180"), "EPSG:2180 (PUWG 1992)");
    EXPECT_EQ(format_epsg_display("EPSG:2176"), "EPSG:2176 (PL-2000/strefa 5, 15°E)");
    EXPECT_EQ(format_epsg_display("EPSG:4326"), "EPSG:4326");
}

} // namespace
} // namespace kal::register_reader
