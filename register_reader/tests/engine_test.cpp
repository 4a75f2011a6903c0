#include <gtest/gtest.h>

#include <unistd.h>

#include "common/value/json.hpp"
#include "register_reader/internal.hpp"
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
        {"a\x01" "b\x1f" "c\td\ne\rf", "abc\td\ne\rf"},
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
        {"ok\xff\xfe" "ok", "okok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detail::clean_register_text_for_tests(c.input), c.expected) << c.input;
    }
}

TEST(RegisterLoad, MissingFileEndsAtOnce) {
    ensure_standins();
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
  <egb:A xmlns:g="http://www.opengis.net/gml/3.2" g:id="X">1)" "\xff" R"(</egb:A>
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
    EXPECT_EQ(meta.keys(), (std::vector<std::string>{"path", "sha256", "bytes", "file_modified_at", "loaded_at"}));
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
    Parsed parsed(R"(<r xmlns:gml="http://www.opengis.net/gml"><a gml:id="Z"/></r>)");
    EXPECT_EQ(parsed.engine.ns_map.at("gml"), "http://www.opengis.net/gml");
    EXPECT_TRUE(parsed.engine.id_map.contains("Z"));
}

TEST(RegisterLoad, ExternalEntitiesStayOffWhateverTheSettings) {
    const std::string secret = write_file("TAJNE", ".txt");
    Parsed parsed("<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + secret +
                  "\">]><r><a id=\"A\">&x;</a></r>");
    ASSERT_TRUE(parsed.engine.root);
    EXPECT_FALSE(contains(parsed.engine.root->full_text(), "TAJNE"));
}

TEST(RegisterLoad, UnparsableFileIsACriticalFailure) {
    Parsed parsed("this is not xml");
    EXPECT_EQ(parsed.parcels.size(), 0U);
    EXPECT_TRUE(contains(parsed.output, "Krytyczny błąd parsowania: ")) << parsed.output;
    EXPECT_EQ(parsed.engine.source_metadata.size(), 5U);
}

TEST(RegisterLookups, NamesTextsAndDictionary) {
    EXPECT_EQ(GMLParserEngine::_strip_ns("{urn:x}EGB_DzialkaEwidencyjna"), "EGB_DzialkaEwidencyjna");
    EXPECT_EQ(GMLParserEngine::_strip_ns("bare"), "bare");
    const auto document = xml::parse(
        "<r><b> </b><idDzialki>  7 </idDzialki><x><b>B</b></x><a>A</a><k>12</k><k> 12 </k><k/><z><k>9</k></z></r>",
        xml::ParserConfig{});
    const auto r = document.root();
    EXPECT_EQ(GMLParserEngine::_get_text(r, {"IDDZIALKI"}), "7");
    EXPECT_EQ(GMLParserEngine::_get_text(r, {"a", "b"}), "B");
    EXPECT_EQ(GMLParserEngine::_get_text(r, {"r"}), "7 BA12 12 9");
    EXPECT_FALSE(GMLParserEngine::_get_text(r, {"none"}));
    EXPECT_EQ(GMLParserEngine::_get_direct_child_values(r, {"K"}), std::vector<std::string>{"12"});

    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string("1"), "prawo"), "Własność");
    EXPECT_EQ(GMLParserEngine::_resolve_dictionary(std::string(" 2 "), "WLADANIE"), "Trwały zarząd");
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
        {Value::list(), "EPSG:2177", "[EPSG] OSTRZEŻENIE: Brak współrzędnych - fallback na EPSG:2177\n"},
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
