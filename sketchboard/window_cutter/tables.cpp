// The fixed tables of window_cutter.

#include "sketchboard/window_cutter/tables.hpp"

#include <map>
#include <string>

namespace kal::sketchboard::window_cutter {

// Built on the first call and kept until the program exits, so callers may hold the reference; C++
// makes that first initialisation safe across threads. Lookups compare exactly, so a layer such as
// " Zakres " matches only after the caller has trimmed and lower-cased it.
const CodeSet& TECHNICAL_EXTENT_LAYERS() {
    static const CodeSet set{"zakres", "zakres- zakres"};
    return set;
}

const CodeSet& REGENERABLE_CLIPPED_SURFACE_DECORATION_CODES() {
    static const CodeSet set{"EGBT", "EGBW", "EGBI", "OTBT", "OTBW", "OTBI", "OTBB", "OTDK"};
    return set;
}

// Each code here also stands in LINE_CODES, so a band code is labelled along its line too.
const CodeSet& BAND_CODES() {
    static const CodeSet set{"OTDN", "OTKR", "OTWM", "OTKY", "SUKL"};
    return set;
}

const CodeSet& LINE_CODES() {
    static const CodeSet set{"SUEP", "SUKP", "SUGP", "SUTP", "SUWP", "SUCP", "SUZP", "SUSP",
                             "SUES", "SUKS", "SUGS", "SUTS", "SUWS", "SUCS", "SUZS", "SUSS",
                             "SUEN", "SUKN", "SUGN", "SUTN", "SUWN", "SUCN", "SUZN", "SUSN",
                             "OTOO", "OTKR", "OTWM", "OTKY", "OTDN", "SUKL"};
    return set;
}

const CodeSet& NO_LABEL_CODES() {
    static const CodeSet set{"OTKS", "OTOO", "OTRK", "OTRU"};
    return set;
}

// Because the set iterates in sorted order, surface_label_code tries EGBU first. The order cannot
// change its answer, since it compares the whole layer name with each code.
const CodeSet& SURFACE_LABEL_CODES() {
    static const CodeSet set{"EGDE", "EGUG", "EGKK", "EGBU", "OTBU"};
    return set;
}

// These are the SURFACE_LABEL_CODES without OTBU.
const CodeSet& EGIB_SURFACE_CODES() {
    static const CodeSet set{"EGDE", "EGUG", "EGKK", "EGBU"};
    return set;
}

const CodeSet& MOVABLE_LINE_CODES() {
    static const CodeSet set{"OTKR", "OTKJ", "OTKU", "OTKC", "OTWM", "OTKY", "OTDN"};
    return set;
}

const CodeSet& POINT_CODES() {
    static const CodeSet set{"EGPG", "OTDF", "OTRN", "OTRS", "OTBR", "OTBD"};
    return set;
}

const std::map<char, int>& GESUT_ACI_COLORS() {
    static const std::map<char, int> map{{'w', 5},  {'k', 34}, {'e', 1}, {'g', 40}, {'c', 6},
                                         {'t', 30}, {'s', 7},  {'x', 7}, {'i', 8}};
    return map;
}

// Uses find because the map is const and operator[] would insert. An upper-case 'W' misses the 'w'
// entry and gets 7, which is also the colour of 's' and 'x', so 7 does not prove a miss.
int gesut_aci_color(char letter) {
    const auto& map = GESUT_ACI_COLORS();
    const auto found = map.find(letter);
    return found == map.end() ? 7 : found->second;
}

// The transparent comparator lets find take a string literal without building a std::string. Texts
// are not unique: OTBR and OTKA both give "rmp".
const std::map<std::string, std::string, std::less<>>& STATIC_LABELS_MAP() {
    static const std::map<std::string, std::string, std::less<>> map{
        {"OTBR", "rmp"}, {"OTBD", "n"},    {"OTDC", "cis"}, {"OTDZ", "poz"}, {"OTDS", "sk"},
        {"OTDW", "wid"}, {"OTDB", "zb"},   {"OTDM", "sm"},  {"OTDR", "zab"}, {"OTDI", "ib"},
        {"OTZI", "it."}, {"OTSB", "bas."}, {"OTKN", "per"}, {"OTKA", "rmp"}, {"OTKG", "r"},
        {"OTKI", "ok"},  {"OTWJ", "jaz"},  {"OTWL", "sl"},  {"OTWO", "molo"}};
    return map;
}

} // namespace kal::sketchboard::window_cutter
