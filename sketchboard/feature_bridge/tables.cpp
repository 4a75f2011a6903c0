// The fixed cartographic values of the import: area labels of utility
// objects, colour translation, symbol fills, the code sets of true-width
// conduits, linear decorations and bands, and the sport-symbol geometry.

#include <cmath>
#include <numbers>
#include <string_view>

#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

// Each row starts with the code that gesut_polygon_label() searches for. The codes are distinct,
// so the order of the rows does not affect the lookup.
const std::vector<PolygonLabel> GESUT_POLYGON_LABELS_500 = {
    {"SUWR", "H", 0.75},  {"SUKN", "P", 0.75}, {"SUKD", "SC", 0.75}, {"SUKM", "kl", 0.75},
    {"SUKS", "k", 0.75},  {"SUES", "e", 0.75}, {"SUGS", "g", 0.75},  {"SUGN", "G", 0.75},
    {"SUGV", "zg", 0.75}, {"SUEA", "T", 0.75}, {"SUPB", "BP", 1.0},  {"SUKK", "k", 0.75},
    {"SUTW", "WT", 1.25},
};

// Compares the whole code exactly and returns a pointer into the table, which callers must not
// free. An unknown code gives null.
const PolygonLabel* gesut_polygon_label(std::string_view code) {
    for (const PolygonLabel& row : GESUT_POLYGON_LABELS_500) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

// Each code here also has a row in GESUT_POLYGON_LABELS_500; SUWR, SUGV and SUTW have a row there
// but are left out of this set.
const CodeSet GESUT_SKETCHED_AUTO_LABEL_CODES = {"SUKN", "SUKD", "SUKM", "SUKS", "SUKK",
                                                 "SUES", "SUEA", "SUGS", "SUGN", "SUPB"};

// Several colours share an index, such as (0, 0, 255) and (65, 105, 225) with 5, so the table
// cannot be read backwards to one colour.
const std::vector<std::pair<Rgb, int>> GmlFileImporter::RGB_TO_ACI = {
    {{0, 0, 0}, 7},      {{0, 0, 255}, 5},     {{128, 51, 0}, 34},    {{255, 0, 0}, 1},
    {{255, 191, 0}, 40}, {{191, 191, 0}, 40},  {{210, 0, 210}, 6},    {{255, 145, 0}, 30},
    {{0, 128, 0}, 94},   {{34, 139, 34}, 94},  {{255, 192, 203}, 23}, {{180, 180, 180}, 9},
    {{65, 105, 225}, 5}, {{128, 128, 128}, 8}, {{36, 188, 36}, 3},
};

// Code, block names and grid spacing. The order of the names matters: the first one opens the
// first row, so OTZZ begins with its B block.
const std::vector<FillSymbol> GmlFileImporter::FILL_SYMBOL_MAP = {
    {"OTZZ", {"OTZZ_B", "OTZZ_A"}, 5.0},
    {"OTZK", {"OTZK_A", "OTZK_B"}, 3.0},
    {"OTZC", {"OTZC_S"}, 4.0},
    {"OTZT", {"OTZT_S"}, 2.5},
};

const CodeSet GmlFileImporter::GESUT_DIMENSION_EDGE_CODES = {"SUWP", "SUKP", "SUGP", "SUCP",
                                                             "SUSP", "SUNP", "SULL", "SULO"};
const CodeSet GmlFileImporter::BDOT_LINEAR_DECORATION_CODES = {"OTOO", "OTOB", "OTOF", "OTKZ",
                                                               "OTKB", "OTKL", "OTKT", "OTSW"};
const CodeSet GmlFileImporter::BDOT_BAND_CODES = {"OTDN", "OTKR", "OTWM", "OTKY"};

const std::vector<Offset> GmlFileImporter::OTSP_SYMBOL_OFFSETS = {
    {0.0, 0.5}, {1.0, -0.25}, {-1.0, -0.25}, {2.0, 0.5}, {-2.0, 0.5}};
const std::vector<Offset> GmlFileImporter::OTSZ_SYMBOL_OFFSETS = {
    {0.0, -0.75}, {-1.0, 0.0}, {1.0, 0.0}};

// The tick reaches 0.3 across the line with a length of 0.4; the quotient is
// taken in double precision on purpose.
const double GmlFileImporter::OTSW_TICK_TURN_DEG =
    180.0 + std::asin(0.3 / 0.4) * 180.0 / std::numbers::pi;

// Only an exact colour matches; there is no search for the nearest. Null means no entry, which
// leaves the choice of a fallback to the caller.
const int* GmlFileImporter::rgb_to_aci_entry(const Rgb& rgb) {
    for (const auto& [key, aci] : RGB_TO_ACI) {
        if (key == rgb) {
            return &aci;
        }
    }
    return nullptr;
}

// Null tells callers that the code has no symbol fill, as for OTDK.
const FillSymbol* GmlFileImporter::fill_symbol(std::string_view code) {
    for (const FillSymbol& row : FILL_SYMBOL_MAP) {
        if (row.code == code) {
            return &row;
        }
    }
    return nullptr;
}

} // namespace kal::sketchboard::feature_bridge
