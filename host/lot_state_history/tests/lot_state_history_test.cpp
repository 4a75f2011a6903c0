#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/lot_state_history/lot_state_history.hpp"
#include "host/shape_builders/shape_builders.hpp"

namespace {

namespace lsh = kal::host::lot_state_history;
using kal::Value;

std::string write(const std::string& name, const std::string& text) {
    const auto dir = std::filesystem::temp_directory_path() / "kal_lot_state_history_tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

std::string collection(const std::string& members) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<gml:FeatureCollection xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )"
           R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" gml:id="FC">)" +
           members + "</gml:FeatureCollection>";
}

const char* RING =
    "<egb:geometria><gml:Polygon><gml:exterior><gml:LinearRing><gml:posList>"
    "0 0 100 0 100 100 0 100 0 0</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon>"
    "</egb:geometria>";

std::string parcel(const std::string& gid, const std::string& id, const std::string& pow,
                   const std::string& extra) {
    return "<gml:featureMember><egb:EGB_DzialkaEwidencyjna gml:id=\"" + gid + "\"><egb:idDzialki>" +
           id + "</egb:idDzialki>" + RING + "<egb:poleEwidencyjne>" + pow +
           "</egb:poleEwidencyjne>" + extra + "</egb:EGB_DzialkaEwidencyjna></gml:featureMember>";
}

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
    kal::console::ConsoleCapture quiet;
    const Value states = lsh::read_parcel_attribute_states(write("states.gml", text));
    const Value& active = states["active"];
    const Value& historical = states["historical"];

    ASSERT_EQ(active.keys(), (std::vector<std::string>{"141201_1.0001.12", "141201_1.0001.13"}));
    const Value& p12 = active["141201_1.0001.12"];
    EXPECT_EQ(p12["nr"], Value("12"));
    EXPECT_EQ(p12["id_full"], Value("141201_1.0001.12"));
    EXPECT_EQ(p12["pow"], Value("0.5000"));
    EXPECT_EQ(p12["kw"], Value("KW/1"));
    EXPECT_EQ(p12["jrg_nr"], Value("G.17"));
    ASSERT_EQ(p12["klasouzytki"].size(), 2U);
    EXPECT_EQ(p12["klasouzytki"].at(1)["ofu"], Value("Ls"));
    EXPECT_EQ(p12["_points"].size(), 5U);
    EXPECT_EQ(active["141201_1.0001.13"]["pow"], Value("0.3333"));
    EXPECT_EQ(active["141201_1.0001.13"]["jrg_nr"], Value(""));
    EXPECT_EQ(active["141201_1.0001.13"]["kw"], Value(""));

    ASSERT_EQ(historical.keys(), (std::vector<std::string>{"141201_1.0001.13", "141201_1.0001.15",
                                                           "141201_1.0001.14"}));
    EXPECT_EQ(historical["141201_1.0001.15"]["pow"], Value("0.0151"));
    const Value& h13 = historical["141201_1.0001.13"];
    EXPECT_EQ(h13["pow"], Value("0.2222"));
    EXPECT_EQ(h13["nr"], Value("13"));
    EXPECT_EQ(h13["jrg_nr"], Value("G.17"));
    EXPECT_EQ(h13["kw"], Value(""));
    EXPECT_EQ(h13["_points"].size(), 5U);
    const Value& h14 = historical["141201_1.0001.14"];
    ASSERT_EQ(h14["klasouzytki"].size(), 1U);
    EXPECT_EQ(h14["klasouzytki"].at(0)["area"], Value("0.4000"));
    EXPECT_EQ(h14["jrg_nr"], Value(""));
}

TEST_F(lot_state_history, an_unreadable_file_raises_a_polish_sentence) {
    kal::console::ConsoleCapture quiet;
    const std::string missing =
        (std::filesystem::temp_directory_path() / "kal_lsh_brak.gml").string();
    std::filesystem::remove(missing);
    try {
        lsh::read_parcel_attribute_states(missing);
        FAIL() << "no error for a missing file";
    } catch (const kal::FileNotFoundError& e) {
        EXPECT_EQ(std::string(e.what()), "Brak pliku GML stanow dzialek: " + missing);
    }
    const std::string broken = write("broken.gml", collection("<gml:featureMember>"));
    try {
        lsh::read_parcel_attribute_states(broken);
        FAIL() << "no error for a broken file";
    } catch (const kal::ValueError& e) {
        EXPECT_EQ(std::string(e.what()).rfind(
                      "Nie odczytano stanow dzialek z pliku GML " + broken + " (", 0),
                  0U)
            << e.what();
    }
}

TEST_F(lot_state_history, registers_under_its_name) {
    lsh::register_standin();
    const auto api = kal::plugin::Registry::instance().find<lsh::Api>(lsh::MODULE_NAME);
    ASSERT_TRUE(api);
    EXPECT_TRUE(static_cast<bool>(api->read_parcel_attribute_states));
}

} // namespace
