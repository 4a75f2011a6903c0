/*
 * Tests the parcel states read from a register GML file, from small hand-written registers and
 * from the sample file. The text builders make feature members, which are wrapped into one
 * collection and written to a temporary file whose path goes to the reader. Results are held
 * against three measures: literal values, a plain walk over the sample's XML, and states rebuilt
 * from the whole-file parser's records and tree. The rebuilt states hold only a count of outline
 * points, so the reader's states are brought to that form before both are compared as JSON text.
 * Fixture files share one directory and are overwritten by name, so a path stands for the text
 * last written to it.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/lot_state_history/lot_state_history.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace lsh = kal::host::lot_state_history;
namespace rr = kal::register_reader;
using kal::Value;

// Binary mode keeps the bytes as given, which the Windows-1250 test needs. The stream is a
// temporary, closed at the end of its statement, so the file is complete before its path is
// returned. A name used again replaces the earlier text.
std::string write(const std::string& name, const std::string& text) {
    const auto dir = std::filesystem::temp_directory_path() / "kal_lot_state_history_tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

// Declares the gml, xlink and egb prefixes that the member builders use, so a member text is
// well-formed only inside this wrapper. The declared encoding is UTF-8; a test that writes other
// bytes has to replace that word itself.
std::string collection(const std::string& members) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="FC">)" +
           members + "</gml:FeatureCollection>";
}

// A closed square of 100 m by 100 m: the fifth vertex repeats the first, so "_points" has 5
// entries, and the area is 10000 square metres, or 1.0000 ha.
const char* RING =
    "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>"
    "0 0 100 0 100 100 0 100 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
    "</egb:geometria>";

// `gid` is the element's gml:id, the target of references, while `id` is the parcel identifier
// that the states are keyed by. Versions of one parcel share `id` and differ in `gid`. `extra`
// goes in unescaped after the area, as ready child elements such as land uses, ends, land-register
// numbers and unit references.
std::string parcel(const std::string& gid, const std::string& id, const std::string& pow,
                   const std::string& extra) {
    return "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"" + gid + "\"><egb:idDzialki>" +
           id + "</egb:idDzialki>" + RING + "<egb:poleEwidencyjne>" + pow +
           "</egb:poleEwidencyjne>" + extra + "</egb:EGB_DzialkaEwidencyjna></gml:featureMember>";
}

// A land-use row written inside the parcel itself. `ofu` fills both OFU and OZU; an empty `ozk`
// still gives an OZK element, but an empty one.
std::string land_use(const std::string& ofu, const std::string& ozk, const std::string& area) {
    return "<egb:klasouzytek><egb:EGB_Klasouzytek><egb:OFU>" + ofu + "</egb:OFU><egb:OZU>" + ofu +
           "</egb:OZU><egb:OZK>" + ozk + "</egb:OZK><egb:powierzchnia>" + area +
           "</egb:powierzchnia></egb:EGB_Klasouzytek></egb:klasouzytek>";
}

class lot_state_history : public ::testing::Test {
protected:
    void SetUp() override {
        kal::host::shape_builders::register_standin();
        kal::host::ledger_timeline_reader::register_standin();
    }
};

// Covers the choice among versions of one parcel, the order of both maps, and which land-use rows
// and land-register numbers are kept. The fixture lists version 13b (ended 2023) before 13a (ended
// 2020), so a reader that merely kept the last ended version would give 0.1111 and not 0.2222.
TEST_F(lot_state_history, splits_current_and_ended_versions_by_identifier) {
    const std::string unit = "<gml:featureMember><egb:EGB_JednostkaRejestrowaGruntow gml:id=\"J1\">"
                             "<egb:idJednostkiRejestrowej>G.17</egb:idJednostkiRejestrowej>"
                             "</egb:EGB_JednostkaRejestrowaGruntow></gml:featureMember>";
    const std::string text = collection(
        unit +
        // 12: current, with a land-register number and a unit.
        parcel("P12", "141201_1.0001.12", "0.5000",
               land_use("R", "IV", "0.3000") + land_use("Ls", "V", "0.2000") +
                   "<egb:numerKW>KW/1</egb:numerKW><egb:numerKW>KW/2</egb:numerKW>"
                   "<egb:JRG2 xlink:href=\"#J1\"/>") +
        // 13: two ended versions (the later end is listed first) and a current one.
        parcel("P13b", "141201_1.0001.13", "0.2222",
               land_use("R", "III", "0.2222") +
                   "<egb:koniecWersjaObiekt>2023-05-01T10:00:00</egb:koniecWersjaObiekt>"
                   "<egb:JRG2 xlink:href=\"J1\"/>") +
        parcel("P13a", "141201_1.0001.13", "0.1111",
               land_use("R", "III", "0.1111") +
                   "<egb:koniecWersjaObiekt>2020-01-01T10:00:00</egb:koniecWersjaObiekt>") +
        parcel("P13", "141201_1.0001.13", "0.3333", land_use("R", "III", "0.3333")) +
        // 15: two versions ended at the same moment: the later one in the file wins.
        parcel("P15a", "141201_1.0001.15", "0.0150",
               "<egb:koniecWersjaObiekt>2023-05-01T10:00:00</egb:koniecWersjaObiekt>") +
        parcel("P15b", "141201_1.0001.15", "0.0151",
               "<egb:koniecWersjaObiekt>2023-05-01T10:00:00</egb:koniecWersjaObiekt>") +
        // 14: the object itself ended (divided), with a negligible and a repeated row.
        parcel("P14", "141201_1.0001.14", "0.4000",
               land_use("B", "", "0.4000") + land_use("B", "", "0.4000") +
                   land_use("dr", "", "0.00009") +
                   "<egb:koniecObiekt>2024-01-01T00:00:00</egb:koniecObiekt>"));
    // Takes up the console output until the end of the scope, so the reader's messages do not mix
    // with the test log.
    kal::console::ConsoleCapture quiet;
    const Value states = lsh::read_parcel_attribute_states(write("states.gml", text));
    const Value& active = states["active"];
    const Value& historical = states["historical"];

    // Parcel 13 is in both maps: its element without an end is current, and its ended ones compete
    // for the historical place.
    ASSERT_EQ(active.keys(), (std::vector<std::string>{"141201_1.0001.12", "141201_1.0001.13"}));
    const Value& p12 = active["141201_1.0001.12"];
    EXPECT_EQ(p12["nr"], Value("12"));
    EXPECT_EQ(p12["id_full"], Value("141201_1.0001.12"));
    EXPECT_EQ(p12["pow"], Value("0.5000"));
    // Two numerKW elements are given and the first one counts.
    EXPECT_EQ(p12["kw"], Value("KW/1"));
    // The reference is "#J1" here and plain "J1" in the ended version of 13; both lead to the unit
    // with gml:id J1 and so to "G.17".
    EXPECT_EQ(p12["jrg_nr"], Value("G.17"));
    ASSERT_EQ(p12["klasouzytki"].size(), 2U);
    EXPECT_EQ(p12["klasouzytki"].at(1)["ofu"], Value("Ls"));
    EXPECT_EQ(p12["_points"].size(), 5U);
    EXPECT_EQ(active["141201_1.0001.13"]["pow"], Value("0.3333"));
    EXPECT_EQ(active["141201_1.0001.13"]["jrg_nr"], Value(""));
    EXPECT_EQ(active["141201_1.0001.13"]["kw"], Value(""));

    // The ended versions stand in the order in which their identifiers first come in the file, 13,
    // 15, 14, and not in the order of their numbers.
    ASSERT_EQ(historical.keys(), (std::vector<std::string>{"141201_1.0001.13", "141201_1.0001.15",
                                                           "141201_1.0001.14"}));
    // Both versions of 15 have the same end, so P15b with 0.0151 replaces P15a with 0.0150.
    EXPECT_EQ(historical["141201_1.0001.15"]["pow"], Value("0.0151"));
    const Value& h13 = historical["141201_1.0001.13"];
    EXPECT_EQ(h13["pow"], Value("0.2222"));
    EXPECT_EQ(h13["nr"], Value("13"));
    EXPECT_EQ(h13["jrg_nr"], Value("G.17"));
    EXPECT_EQ(h13["kw"], Value(""));
    EXPECT_EQ(h13["_points"].size(), 5U);
    const Value& h14 = historical["141201_1.0001.14"];
    // Three rows go in and one comes out: the second "B" row repeats the first, and the "dr" row's
    // 0.00009 is below the limit of 0.0001.
    ASSERT_EQ(h14["klasouzytki"].size(), 1U);
    EXPECT_EQ(h14["klasouzytki"].at(0)["area"], Value("0.4000"));
    EXPECT_EQ(h14["jrg_nr"], Value(""));
}

// The messages are checked as well as the types, hence try and catch instead of EXPECT_THROW. An
// exception of another type leaves the test body and fails it too.
TEST_F(lot_state_history, an_unreadable_file_raises_a_polish_sentence) {
    kal::console::ConsoleCapture quiet;
    const std::string missing =
        (std::filesystem::temp_directory_path() / "kal_lsh_brak.gml").string();
    // Clears away a file left under this name by anything else; removing one that is not there is
    // no error.
    std::filesystem::remove(missing);
    try {
        lsh::read_parcel_attribute_states(missing);
        FAIL() << "no error for a missing file";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Brak pliku GML stanow dzialek: " + missing);
    }
    // The feature member is opened and not closed, so the collection's end tag does not match and
    // the text is not well-formed XML.
    const std::string broken = write("broken.gml", collection("<gml:featureMember>"));
    try {
        lsh::read_parcel_attribute_states(broken);
        FAIL() << "no error for a broken file";
    } catch (const kal::ValueError& e) {
        // rfind with position 0 can match only at the start, so this asks for the prefix. What
        // follows the bracket is left open, and the whole message is printed on failure.
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Nie odczytano stanow dzialek z pliku GML " + broken + " (", 0),
                  0U)
            << e.what();
    }
}

// The lookup needs both the name and the type Api, as a deliverable's would. The function is
// tested for being set, since a std::function can be empty.
TEST_F(lot_state_history, registers_under_its_name) {
    lsh::register_standin();
    const auto api = kal::plugin::Registry::instance().find<lsh::Api>(lsh::MODULE_NAME);
    ASSERT_TRUE(api);
    EXPECT_TRUE(static_cast<bool>(api->read_parcel_attribute_states));
}

/// The states as the whole reader's records give them: the current
/// parcels of GMLParserEngine::parse, the ended versions from its tree (the
/// way the states were read before the file was streamed).  "_points" is
/// left as its count, the one thing the list reads of it.
Value states_from_whole_reading(const std::string& path) {
    rr::GMLParserEngine engine(path);
    // With use_kontury false the land uses come from the parcels' own descriptions, the same
    // source that the streamed states use.
    const Value records = engine.parse(/*use_kontury=*/false);
    Value active = Value::map();
    for (const Value& record : records.elements()) {
        Value state = Value::map();
        for (const char* key : {"nr", "id_full", "pow", "klasouzytki"}) {
            state.set(key, record[key]);
        }
        state.set("_points", static_cast<std::int64_t>(record["_points"].size()));
        state.set("kw", record["kw"]);
        // The records write "---" for a parcel without a unit number where the states have an
        // empty text, so it is translated before the comparison.
        const std::string jrg = record["jrg_nr"].as_str();
        state.set("jrg_nr", jrg == "---" ? std::string() : jrg);
        active.set(record["id_full"].as_str(), state);
    }
    // The end of the version now held in `historical`, by parcel identifier. It is updated
    // together with that map, and a later element is measured against it.
    std::map<std::string, std::string> latest_end;
    Value historical = Value::map();
    for (const auto& [gid, element] : engine.id_map.entries()) {
        // Both words must be in the element's name, so units, buildings and contours are passed
        // over.
        if (!rr::GMLParserEngine::_name_has(element, "dzialka") ||
            !rr::GMLParserEngine::_name_has(element, "ewidencyjna")) {
            continue;
        }
        // The end of the version goes first; the end of the object is looked up only when the
        // element has none. An element with neither is a current version and is skipped below.
        auto end =
            rr::GMLParserEngine::_get_text(element, {"koniecWersjaObiekt", "koniecWersjiObiektu"});
        if (!end) {
            end = rr::GMLParserEngine::_get_text(element, {"koniecObiekt"});
        }
        const std::string id =
            rr::GMLParserEngine::_get_text(element, {"idDzialki", "identyfikator"}).value_or("");
        // An identifier that ends in a dot has no parcel number after it, so it can give no "nr"
        // and is left out like an empty one.
        if (!end || id.empty() || id.back() == '.') {
            continue;
        }
        // The ends are compared as text, which follows time for timestamps of one form:
        // "2020-01-01T10:00:00" sorts before "2023-05-01T10:00:00". The comparison is strict, so
        // an equal end does not skip the element and the later one in the file replaces the
        // earlier.
        if (latest_end.count(id) != 0 && *end < latest_end[id]) {
            continue;
        }
        latest_end[id] = *end;
        Value rows = Value::list();
        // Rows count as the same when OFU, OZK and area agree as text. OZU is not part of the key,
        // so rows that differ only in it become one.
        std::set<std::tuple<std::string, std::string, std::string>> seen;
        for (const auto& row : engine._parse_klasouzytki_z_opisu(element, gid)) {
            const auto key =
                std::make_tuple(kal::py::py_str((*row)["ofu"]), kal::py::py_str((*row)["ozk"]),
                                kal::py::py_str((*row)["area"]));
            const auto area = kal::py::float_or_none((*row)["area"]);
            // A row is dropped only when its area is a number below 0.0001: 0.00009 goes, 0.0001
            // stays. An area that cannot be read as a number gives no value to compare, so its row
            // is kept.
            if (seen.insert(key).second && !(area && *area < 0.0001)) {
                rows.push_back(*row);
            }
        }
        const auto kw = rr::GMLParserEngine::_get_direct_child_values(element, {"numerKW"});
        std::string unit;
        // Looks at the whole subtree for a link on an element named after a unit, such as JRG2.
        // Each match overwrites `unit`, so with several links the last one visited decides.
        element.walk([&](const kal::xml::Element& node) {
            const auto href = node.get("{http://www.w3.org/1999/xlink}href");
            if (href && !href->empty() &&
                (rr::GMLParserEngine::_name_has(node, "jrg") ||
                 rr::GMLParserEngine::_name_has(node, "jednostka"))) {
                unit = *href;
                // Turns "#J1" into "J1", the form in which the id map holds its keys; a reference
                // without the sign stays as it is.
                unit.erase(std::remove(unit.begin(), unit.end(), '#'), unit.end());
            }
            return true;
        });
        // Null both when the parcel names no unit and when the name is not in the file; "jrg_nr"
        // is then an empty text.
        const kal::xml::Element* unit_element = unit.empty() ? nullptr : engine.id_map.find(unit);
        Value state = Value::map();
        // The part after the last dot: "141201_1.0001.13" gives "13". Without a dot, npos + 1
        // wraps to 0 and the whole identifier is taken.
        state.set("nr", id.substr(id.rfind('.') + 1));
        state.set("id_full", id);
        // An ended version without a recorded area keeps an empty text here; its outline is not
        // used to fill it in, unlike that of a current one.
        state.set("pow",
                  rr::GMLParserEngine::_get_text(element, {"poleEwidencyjne", "powierzchnia"})
                      .value_or(""));
        state.set("klasouzytki", rows);
        state.set(
            "_points",
            static_cast<std::int64_t>(
                rr::GMLParserEngine::_extract_geometry_structure(element)["exterior"].size()));
        state.set("kw", kw.empty() ? std::string() : kw.front());
        state.set("jrg_nr", unit_element == nullptr ? std::string()
                                                    : rr::GMLParserEngine::_get_text(
                                                          *unit_element, {"idJednostkiRejestrowej"})
                                                          .value_or(""));
        // Replaces the state of an earlier version with the same identifier, which the test of the
        // ends above has already ruled out.
        historical.set(id, state);
    }
    return Value::map({{"active", active}, {"historical", historical}});
}

/// The states with each "_points" as its count.
Value counted_points(Value states) {
    for (const char* part : {"active", "historical"}) {
        // Both parts have to be in the map, as the pointer is used without a test. Only the value
        // of "_points" is changed in the loop; no parcel is added or removed while the keys are
        // gone through.
        Value* map = states.find_mutable(part);
        for (const std::string& key : map->keys()) {
            Value* state = map->find_mutable(key);
            state->set("_points", static_cast<std::int64_t>((*state)["_points"].size()));
        }
    }
    return states;
}

// One key to a line, so a difference in order shows as a short list.
std::string key_order(const Value& map) {
    std::string out;
    for (const std::string& key : map.keys()) {
        out += key + "\n";
    }
    return out;
}

// The orders are compared on their own first, because a parcel in the wrong place is hard to find
// in the JSON text. That text then covers the contents of both maps.
void expect_same_as_whole_reading(const std::string& path) {
    const Value expected = states_from_whole_reading(path);
    const Value states = counted_points(lsh::read_parcel_attribute_states(path));
    EXPECT_EQ(key_order(states["active"]), key_order(expected["active"]));
    EXPECT_EQ(key_order(states["historical"]), key_order(expected["historical"]));
    EXPECT_EQ(kal::json::dumps(states), kal::json::dumps(expected));
}

/// The parcel number's digit groups, the order of the sample's numbers.
std::vector<long> number_groups(const std::string& nr) {
    std::vector<long> out;
    std::string digits;
    // The added "/" closes the last group of digits, which would otherwise be lost. "12/3" gives
    // {12, 3} and "12" gives {12}; as vectors {2} comes before {12} and {12} before {12, 3}, while
    // as text "12" would come before "2".
    for (const char c : nr + "/") {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (!digits.empty()) {
            out.push_back(std::stol(digits));
            digits.clear();
        }
    }
    return out;
}

// The expected values come straight from the XML by exact element names, without register_reader,
// so a mistake shared by both of its readings would still show here.
TEST_F(lot_state_history, the_sample_gives_its_parcels_as_a_plain_reading_of_the_file_does) {
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    // The file read here on its own: every parcel element, its identifier,
    // end, area, outline, land-use rows and land-register numbers.
    const kal::xml::Document document =
        kal::xml::parse_file(path, kal::host::guarded_markup::safe_xml_parser());
    const std::string egb = "ewidencjaGruntowIBudynkow:1.0";
    const std::string gml = "http://www.opengis.net/gml/3.2";
    // What the plain reading keeps of a parcel element. `rows` holds "OFU|OZK|area" texts in file
    // order, and `points` the number of vertices.
    struct Parcel {
        std::string pow;
        std::size_t points = 0;
        std::vector<std::string> rows;
        std::string kw;
    };
    std::map<std::string, Parcel> current;
    std::map<std::string, std::pair<std::string, Parcel>> ended; // id -> (end, parcel)
    std::size_t elements = 0;
    for (const auto& element : document.root().iter()) {
        if (!element.is(egb, "EGB_DzialkaEwidencyjna")) {
            continue;
        }
        ++elements;
        Parcel parcel;
        const std::string id = element.findtext("egb:idDzialki", {{"egb", egb}}).value_or("");
        parcel.pow = element.findtext("egb:poleEwidencyjne", {{"egb", egb}}).value_or("");
        const auto pos_list = element.find(".//gml:posList", {{"gml", gml}});
        ASSERT_TRUE(pos_list);
        // posList is a flat list of coordinates, two to a vertex: the ten numbers of a closed
        // square make 5 points.
        parcel.points = kal::text::py_split(pos_list->full_text()).size() / 2;
        for (const auto& row :
             element.findall("egb:klasouzytek/egb:EGB_Klasouzytek", {{"egb", egb}})) {
            parcel.rows.push_back(row.findtext("egb:OFU", {{"egb", egb}}).value_or("") + "|" +
                                  row.findtext("egb:OZK", {{"egb", egb}}).value_or("") + "|" +
                                  row.findtext("egb:powierzchnia", {{"egb", egb}}).value_or(""));
        }
        parcel.kw = element.findtext("egb:numerKW", {{"egb", egb}}).value_or("");
        // The same precedence as in the reader: the object's end counts only where the version has
        // none.
        auto end = element.findtext("egb:koniecWersjaObiekt", {{"egb", egb}});
        if (!end) {
            end = element.findtext("egb:koniecObiekt", {{"egb", egb}});
        }
        if (!end) {
            current[id] = parcel;
        } else if (ended.count(id) == 0 || ended[id].first <= *end) {
            ended[id] = {*end, parcel};
        }
    }
    // Pins the number of parcel elements in the sample. Without it, a wrong namespace or another
    // file could leave both maps empty and let the comparisons below pass with nothing compared.
    ASSERT_EQ(elements, 47U);

    kal::console::ConsoleCapture quiet;
    const Value states = lsh::read_parcel_attribute_states(path);
    // Compares one state with its plainly read parcel; the trace adds the identifier to a failure,
    // as the same lines run for all parcels.
    const auto check = [](const Value& state, const std::string& id, const Parcel& parcel) {
        SCOPED_TRACE(id);
        EXPECT_EQ(state["id_full"], Value(id));
        EXPECT_EQ(state["nr"], Value(id.substr(id.rfind('.') + 1)));
        EXPECT_EQ(state["pow"], Value(parcel.pow));
        EXPECT_EQ(state["_points"].size(), parcel.points);
        std::vector<std::string> rows;
        for (const Value& row : state["klasouzytki"].elements()) {
            rows.push_back(row["ofu"].as_str() + "|" + row["ozk"].as_str() + "|" +
                           row["area"].as_str());
        }
        // The plain rows are neither freed of repeats nor cut by size, so this equality also
        // relies on the sample having no such rows.
        EXPECT_EQ(rows, parcel.rows);
        EXPECT_EQ(state["kw"], Value(parcel.kw));
        EXPECT_EQ(state["jrg_nr"], Value(""));
    };
    const Value& active = states["active"];
    // Equal sizes, together with each key being found in `current`, mean that the two sets of
    // identifiers are the same.
    ASSERT_EQ(active.size(), current.size());
    std::vector<std::vector<long>> order;
    for (const std::string& id : active.keys()) {
        ASSERT_EQ(current.count(id), 1U) << id;
        check(active[id], id, current[id]);
        order.push_back(number_groups(active[id]["nr"].as_str()));
    }
    // The numbers must rise by their digit groups, so that 2 comes before 12.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    const Value& historical = states["historical"];
    ASSERT_EQ(historical.size(), ended.size());
    for (const auto& [id, version] : ended) {
        ASSERT_TRUE(historical.find(id) != nullptr) << id;
        check(historical[id], id, version.second);
    }
}

TEST_F(lot_state_history, the_sample_and_its_copies_read_as_the_whole_reader_reads_them) {
    kal::console::ConsoleCapture quiet;
    const std::string path = std::string(KAL_SAMPLES_DIR) + "/dane-EGiB.gml";
    expect_same_as_whole_reading(path);
    // Two copies of the features in one file: each identifier's later
    // element stands in its first element's place.
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses round the first iterator keep the line from being read as the
    // declaration of a function.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The tag is searched without its closing bracket, so it is found with attributes too.
    const std::size_t first = text.find("<gml:featureMember");
    const std::size_t last = text.rfind("</gml:FeatureCollection>");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(last, std::string::npos);
    // Everything up to the collection's end tag, then the features once more, then the end tag.
    // Each gml:id among the features is thereby given twice in a file that is still well-formed.
    std::string twice = text.substr(0, last) + text.substr(first, last - first) + text.substr(last);
    expect_same_as_whole_reading(write("twice.gml", twice));
}

const char* UNIT_J1 = "<gml:featureMember><egb:EGB_JednostkaRejestrowaGruntow gml:id=\"J1\">"
                      "<egb:idJednostkiRejestrowej>G.17</egb:idJednostkiRejestrowej>"
                      "</egb:EGB_JednostkaRejestrowaGruntow></gml:featureMember>";

// A land-use contour as a feature of its own. With `parcel_ref` it points to a parcel by gml:id;
// when that is empty the link is left out, and the contour reaches a parcel only if the parcel
// refers to it.
std::string contour(const std::string& gid, const std::string& ofu, const std::string& area,
                    const std::string& parcel_ref) {
    return "<gml:featureMember><egb:EGB_KonturUzytkuGruntowego gml:id=\"" + gid + "\"><egb:OFU>" +
           ofu + "</egb:OFU><egb:powierzchnia>" + area + "</egb:powierzchnia>" +
           (parcel_ref.empty() ? std::string()
                               : "<egb:dzialka xlink:href=\"#" + parcel_ref + "\"/>") +
           "</egb:EGB_KonturUzytkuGruntowego></gml:featureMember>";
}

// A parcel's land use that holds no row itself but points to a contour by gml:id. The target may
// come later in the file or not exist.
std::string held_by_reference(const std::string& target) {
    return "<egb:klasouzytek xlink:href=\"#" + target + "\"/>";
}

TEST_F(lot_state_history, fixtures_read_as_the_whole_reader_reads_them) {
    struct Case {
        const char* name;
        std::string members;
    };
    const std::string end = "<egb:koniecWersjaObiekt>2023-05-01T10:00:00</egb:koniecWersjaObiekt>";
    // The cases aim at what a feature-at-a-time reading can get wrong: a unit or contour that
    // comes after the parcel naming it (J1, K2), a target that is nowhere (KX, J9), and a gml:id
    // given again, even to another kind of element (P12 as a building). P8 has an empty
    // identifier, and P9 has neither area nor outline.
    const std::vector<Case> cases = {
        {"versions, an ended object and a unit after its parcels",
         parcel("P2", "141201_1.0001.2", "0.2000",
                land_use("R", "IV", "0.2000") + end + "<egb:JRG2 xlink:href=\"#J1\"/>") +
             parcel("P2b", "141201_1.0001.2", "0.2100",
                    land_use("R", "IV", "0.2100") + "<egb:JRG2 xlink:href=\"#J1\"/>") +
             parcel("P3", "141201_1.0001.3", "0.3000",
                    land_use("B", "", "0.3000") +
                        "<egb:koniecObiekt>2024-01-01T00:00:00</egb:koniecObiekt>") +
             UNIT_J1},
        {"land uses by reference, before and after the parcel, and filed by a contour",
         contour("K1", "Ls", "0.1000", "") + contour("K3", "dr", "0.0500", "P4") +
             parcel("P4", "141201_1.0001.4", "0.4000",
                    held_by_reference("K1") + held_by_reference("K2") + held_by_reference("KX") +
                        land_use("R", "III", "0.2500")) +
             parcel("P5", "141201_1.0001.5", "0.5000",
                    held_by_reference("K2") + end + land_use("N", "", "0.00001")) +
             contour("K2", "W", "0.0500", "") + contour("K4", "Ps", "0.0700", "P5")},
        {"attributes missing",
         parcel("P6", "141201_1.0001.6", "", "<egb:JRG2 xlink:href=\"#J9\"/>") +
             parcel("P7", "141201_1.0001.7", "0", end) +
             "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"P8\"><egb:idDzialki>"
             "</egb:idDzialki></egb:EGB_DzialkaEwidencyjna></gml:featureMember>"
             "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"P9\"><egb:idDzialki>"
             "141201_1.0001.9</egb:idDzialki></egb:EGB_DzialkaEwidencyjna></gml:featureMember>"},
        {"an identifier used twice: the later element decides in the earlier one's place",
         parcel("P10", "141201_1.0001.10", "0.1000", "") +
             parcel("P11", "141201_1.0001.11", "0.1100", "") +
             parcel("P10", "141201_1.0001.10", "0.1010", land_use("R", "V", "0.1010")) +
             parcel("P12", "141201_1.0001.12", "0.1200", "") +
             "<gml:featureMember><egb:EGB_Budynek gml:id=\"P12\"/></gml:featureMember>" + UNIT_J1 +
             "<gml:featureMember><egb:EGB_JednostkaRejestrowaGruntow gml:id=\"J1\"/>"
             "</gml:featureMember>" +
             parcel("P13", "141201_1.0001.13", "0.1300", "<egb:JRG2 xlink:href=\"J1\"/>")},
        {"a current parcel whose coordinates are no numbers is left out",
         parcel("P14", "141201_1.0001.14", "0.1400", "") +
             "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"P15\"><egb:idDzialki>"
             "141201_1.0001.15</egb:idDzialki><egb:geometria><gml:Polygon><gml:exterior>"
             "<gml:LinearRing><gml:posList>0 0 1,5 0 1 1 0 0</gml:posList></gml:LinearRing>"
             "</gml:exterior></gml:Polygon></egb:geometria></egb:EGB_DzialkaEwidencyjna>"
             "</gml:featureMember>"},
    };
    for (const Case& item : cases) {
        // The same file name serves all cases, so only this trace tells which one failed.
        SCOPED_TRACE(item.name);
        kal::console::ConsoleCapture quiet;
        expect_same_as_whole_reading(write("case.gml", collection(item.members)));
    }
}

// The same kinds of references as in the comparison above, but with the values written out, so a
// change that altered both readings alike would be noticed.
TEST_F(lot_state_history, references_and_missing_attributes_give_these_states) {
    const std::string end = "<egb:koniecWersjaObiekt>2023-05-01T10:00:00</egb:koniecWersjaObiekt>";
    const std::string text = collection(
        contour("K1", "Ls", "0.1000", "") + contour("K3", "dr", "0.0500", "P4") +
        parcel("P4", "141201_1.0001.4", "0.4000",
               held_by_reference("K1") + held_by_reference("K2") + held_by_reference("KX") +
                   land_use("R", "III", "0.2500") + "<egb:JRG2 xlink:href=\"#J1\"/>") +
        parcel("P5", "141201_1.0001.5", "0.5000", held_by_reference("K2") + end) +
        parcel("P6", "141201_1.0001.6", "", "<egb:JRG2 xlink:href=\"#J9\"/>") +
        contour("K2", "W", "0.0500", "") + UNIT_J1);
    kal::console::ConsoleCapture console;
    const Value states = lsh::read_parcel_attribute_states(write("references.gml", text));
    // Puts the rows into one text, such as "R=0.2500 ", so that a single comparison covers their
    // number, order and areas.
    const auto ofus = [](const Value& state) {
        std::string out;
        for (const Value& row : state["klasouzytki"].elements()) {
            out += row["ofu"].as_str() + "=" + row["area"].as_str() + " ";
        }
        return out;
    };
    const Value& p4 = states["active"]["141201_1.0001.4"];
    // Filed by the contour first, then the parcel's own in their order; the
    // holder pointing nowhere gives nothing.
    EXPECT_EQ(ofus(p4), "dr=0.0500 Ls=0.1000 W=0.0500 R=0.2500 ");
    EXPECT_EQ(p4["jrg_nr"], Value("G.17"));
    const Value& h5 = states["historical"]["141201_1.0001.5"];
    // K2 follows P5 in the file and is also held by P4: a reference forward is resolved, and one
    // contour can serve several parcels.
    EXPECT_EQ(ofus(h5), "W=0.0500 ");
    EXPECT_EQ(h5["kw"], Value(""));
    // No area in the register: the outline's, 100 m by 100 m.
    const Value& p6 = states["active"]["141201_1.0001.6"];
    EXPECT_EQ(p6["pow"], Value("1.0000"));
    EXPECT_EQ(p6["klasouzytki"].size(), 0U);
    EXPECT_EQ(p6["jrg_nr"], Value(""));
    // The message has to keep this wording, and it names the parcel by its number, not by its full
    // identifier.
    EXPECT_NE(console.text().find("[PARSER] Dzialka 6: poleEwidencyjne puste, obliczono z "
                                  "geometrii: 1.0000 ha"),
              std::string::npos);
}

// "1,5" with a comma is no number. In a current version this only leaves the parcel out, as the
// last comparison case shows; in an ended one it stops the whole reading, so no states are
// returned.
TEST_F(lot_state_history, an_ended_version_whose_coordinates_are_no_numbers_fails_the_read) {
    const std::string text = collection(
        "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"P1\"><egb:idDzialki>"
        "141201_1.0001.1</egb:idDzialki><egb:geometria><gml:Polygon><gml:exterior>"
        "<gml:LinearRing><gml:posList>0 0 1,5 0 1 1 0 0</gml:posList></gml:LinearRing>"
        "</gml:exterior></gml:Polygon></egb:geometria><egb:koniecObiekt>2024-01-01T00:00:00"
        "</egb:koniecObiekt></egb:EGB_DzialkaEwidencyjna></gml:featureMember>");
    kal::console::ConsoleCapture quiet;
    EXPECT_THROW(lsh::read_parcel_attribute_states(write("bad_ended.gml", text)),
                 rr::GeometryTextError);
}

TEST_F(lot_state_history, a_file_in_windows_1250_reads_as_its_utf8_copy) {
    // "Łąka" in Windows-1250 bytes: the streamed read gives way to the whole one.
    const std::string members =
        parcel("P1", "141201_1.0001.1", "0.1000", land_use("X", "", "0.1000")) +
        "<gml:featureMember><egb:EGB_Budynek gml:id=\"B1\"><egb:opis>\xA3\xB9ka</egb:opis>"
        "</egb:EGB_Budynek></gml:featureMember>" +
        parcel("P2", "141201_1.0001.2", "0.2000", land_use("R", "V", "0.2000"));
    std::string text = collection(members);
    // The first "UTF-8" in the text is the one in the XML declaration, so only the declared
    // encoding changes and the bytes stay.
    text.replace(text.find("UTF-8"), 5, "windows-1250");
    std::string utf8 = collection(members);
    utf8.replace(utf8.find("\xA3\xB9ka"), 3, "\xC5\x81\xC4\x85ka");
    kal::console::ConsoleCapture quiet;
    const Value states = lsh::read_parcel_attribute_states(write("cp1250.gml", text));
    // The text in question belongs to a building, which has no state, so the two files must give
    // the same result.
    EXPECT_EQ(kal::json::dumps(states),
              kal::json::dumps(lsh::read_parcel_attribute_states(write("utf8.gml", utf8))));
    // One parcel stands before the Windows-1250 bytes and one after them; two states show that
    // changing over in mid-file neither loses the first nor stops short of the second.
    EXPECT_EQ(states["active"].size(), 2U);
    expect_same_as_whole_reading(write("cp1250.gml", text));
}

} // namespace
