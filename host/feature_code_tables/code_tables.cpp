// The object-code tables of the stand-in: one row per code, with its class,
// register and geometry kind.

#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "host/feature_code_tables/feature_code_tables.hpp"

namespace kal::host::feature_code_tables {

namespace {

struct CodeRow {
    const char* code;
    const char* object_type;
    const char* baza;
    const char* geometry;
};

// clang-format off
constexpr CodeRow kRows[] = {
    // EGiB
    {"EGJE", "EGB_JednostkaEwidencyjna", "EGIB", "polygon"},
    {"EGOB", "EGB_ObrebEwidencyjny", "EGIB", "polygon"},
    {"EGDE", "EGB_DzialkaEwidencyjna", "EGIB", "polygon"},
    {"EGPG", "EGB_PunktGraniczny", "EGIB", "point"},
    {"EGBU", "EGB_Budynek", "EGIB", "polygon"},
    {"EGBL", "EGB_BlokBudynku", "EGIB", "polygon"},
    {"EGBO", "EGB_ObiektTrwaleZwiazanyZBudynkiem", "EGIB", "polygon"},
    {"EGBS", "EGB_ObiektTrwaleZwiazanyZBudynkiem", "EGIB", "polygon"},
    {"EGUG", "EGB_KonturUzytkuGruntowego", "EGIB", "polygon"},
    {"EGKK", "EGB_KonturKlasyfikacyjny", "EGIB", "polygon"},
    {"EGAD", "EGB_AdresNieruchomosci", "EGIB", "point"},
    // BDOT500
    {"OTBU", "OT_BudynekNiewykazanyWEGIB", "BDOT500", "polygon"},
    {"OTBS", "OT_ObiektTrwaleZwiazanyZBudynkami", "BDOT500", "polygon"},
    {"OTBT", "OT_ObiektTrwaleZwiazanyZBudynkami", "BDOT500", "polygon"},
    {"OTKJ", "OT_Komunikacja", "BDOT500", "line"},
    {"OTKC", "OT_Komunikacja", "BDOT500", "line"},
    {"OTKU", "OT_Komunikacja", "BDOT500", "line"},
    {"OTKS", "OT_Komunikacja", "BDOT500", "polygon"},
    {"OTOG", "OT_Ogrodzenia", "BDOT500", "line"},
    // The fence kinds the drawing import codes by rodzajOgrodzenia.
    {"OTOO", "OT_Ogrodzenia", "BDOT500", "line"},
    {"OTOB", "OT_Ogrodzenia", "BDOT500", "line"},
    {"OTOF", "OT_Ogrodzenia", "BDOT500", "line"},
    {"OTRZ", "OT_Rzedna", "BDOT500", "point"},
    {"OTRK", "OT_Skarpa", "BDOT500", "polygon"},
    {"OTRU", "OT_Skarpa", "BDOT500", "polygon"},
    {"OTWG", "OT_Wody", "BDOT500", "polygon"},
    {"OTWW", "OT_Wody", "BDOT500", "polygon"},
    {"OTZT", "OT_ZagospodarowanieTerenu", "BDOT500", "polygon"},
    {"OTWO", "OT_Wody", "BDOT500", "polygon"},
    // GESUT
    {"SUWO", "GES_PrzewodWodociagowy", "GESUT", "line"},
    {"SUKA", "GES_PrzewodKanalizacyjny", "GESUT", "line"},
    {"SUEE", "GES_PrzewodElektroenergetyczny", "GESUT", "line"},
    {"SUTE", "GES_PrzewodTelekomunikacyjny", "GESUT", "line"},
    {"SUCI", "GES_PrzewodCieplowniczy", "GESUT", "line"},
    {"SUGA", "GES_PrzewodGazowy", "GESUT", "line"},
    {"SUSP", "GES_PrzewodSpecjalny", "GESUT", "line"},
    {"SUIN", "GES_PrzewodNiezidentyfikowany", "GESUT", "line"},
    // The pipe codes the drawing import gives by network kind.
    {"SUWP", "GES_PrzewodWodociagowy", "GESUT", "line"},
    {"SUKP", "GES_PrzewodKanalizacyjny", "GESUT", "line"},
    {"SUEP", "GES_PrzewodElektroenergetyczny", "GESUT", "line"},
    {"SUGP", "GES_PrzewodGazowy", "GESUT", "line"},
    {"SUCP", "GES_PrzewodCieplowniczy", "GESUT", "line"},
    {"SUTP", "GES_PrzewodTelekomunikacyjny", "GESUT", "line"},
    {"SUNP", "GES_PrzewodNiezidentyfikowany", "GESUT", "line"},
    {"SUUW", "GES_UrzadzeniaSiecWodociagowa", "GESUT", "point"},
    {"SUUK", "GES_UrzadzeniaSiecKanalizacyjna", "GESUT", "point"},
    {"SUUE", "GES_UrzadzeniaSiecElektroenergetyczna", "GESUT", "point"},
    {"SUUT", "GES_UrzadzeniaSiecTelekomunikacyjna", "GESUT", "point"},
    {"SUUC", "GES_UrzadzeniaSiecCieplownicza", "GESUT", "point"},
    {"SUUG", "GES_UrzadzeniaSiecGazowa", "GESUT", "point"},
    {"SUUS", "GES_UrzadzeniaSiecSpecjalna", "GESUT", "point"},
    {"SUIU", "GES_InneUrzadzeniaTowarzyszace", "GESUT", "point"},
    {"SUUI", "GES_UrzadzenieNiezidentyfikowane", "GESUT", "point"},
    {"SURZ", "GES_Rzedna", "GESUT", "point"},
    // control points
    {"OSPO", "OS_PunktOsnowy", "PRPOG", "point"},
};

// The codes the drawing import gives by a kind letter: the family's prefix
// followed by one kind of the register's list of kinds for the class; the
// code the import falls back on without a kind is among them.  A family
// whose class may hold any geometry has its codes in MULTI_GEOMETRY_CODES.
struct CodeFamily {
    const char* prefix;
    const char* kinds; // upper-case kind letters
    const char* object_type;
    const char* baza;
    const char* geometry;
    bool any_geometry;
};

constexpr CodeFamily kFamilies[] = {
    // EGiB: the unnumbered codes of the import, then blocks and attached objects.
    {"EGOE", "", "EGB_ObrebEwidencyjny", "EGIB", "polygon", false},
    {"EGB_ADRES", "", "EGB_AdresNieruchomosci", "EGIB", "point", false},
    {"EGB", "NPLAZY", "EGB_BlokBudynku", "EGIB", "polygon", false},
    {"EGB", "TWISROJD", "EGB_ObiektTrwaleZwiazanyZBudynkiem", "EGIB", "polygon", true},
    // BDOT500
    {"OTB", "UB", "OT_BudynekNiewykazanyWEGIB", "BDOT500", "polygon", false}, // by status
    {"OTB", "NPLAZY", "OT_BlokBudynku", "BDOT500", "polygon", false},
    {"OTB", "TWISROJD", "OT_ObiektTrwaleZwiazanyZBudynkami", "BDOT500", "polygon", true},
    {"OTD", "IKOCZSWBAMFTPRND", "OT_Budowle", "BDOT500", "polygon", true},
    {"OTO", "OBF", "OT_Ogrodzenia", "BDOT500", "line", false},
    {"OTK", "JKCGURSMZWEBYTNALI", "OT_Komunikacja", "BDOT500", "polygon", true},
    {"OTZ", "LZKCTGI", "OT_ZagospodarowanieTerenu", "BDOT500", "point", true},
    {"OTS", "IBPZW", "OT_SportIRekreacja", "BDOT500", "polygon", true},
    {"OTW", "IPSWMJLGZTO", "OT_Wody", "BDOT500", "polygon", true},
    {"OTR", "KU", "OT_Skarpa", "BDOT500", "polygon", false},
    {"OTR", "NS", "OT_Rzedna", "BDOT500", "point", false},
    // GESUT devices: the network prefix of the class, then the device kind ("U" without one).
    {"SUW", "UWRHDSG", "GES_UrzadzeniaSiecWodociagowa", "GESUT", "point", true},
    {"SUK", "UWSKLMDEN", "GES_UrzadzeniaSiecKanalizacyjna", "GESUT", "point", true},
    {"SUE", "USTOMAL", "GES_UrzadzeniaSiecElektroenergetyczna", "GESUT", "point", true},
    {"SUG", "UWSNV", "GES_UrzadzeniaSiecGazowa", "GESUT", "point", true},
    {"SUC", "UW", "GES_UrzadzeniaSiecCieplownicza", "GESUT", "point", true},
    {"SUT", "USWK", "GES_UrzadzeniaSiecTelekomunikacyjna", "GESUT", "point", true},
    {"SUS", "U", "GES_UrzadzeniaTechniczneSieciSpecjalnej", "GESUT", "point", true},
    {"SUN", "U", "GES_UrzadzenieNiezidentyfikowane", "GESUT", "point", true},
    {"SUL", "ULO", "GES_UrzadzeniaTowarzyszczaceLiniowe", "GESUT", "point", true},
    {"SUP", "UKWPYNB", "GES_InneUrzadzeniaTowarzyszace", "GESUT", "point", true},
    // Control points: the kind of network, then the class of the point.
    {"OSP", "FBP", "OS_PunktOsnowyPoziomej", "PRPOG", "point", false},
    {"OSH", "FBH", "OS_PunktOsnowyWysokosciowej", "PRPOG", "point", false},
    {"OSG", "FB", "OS_PunktOsnowyGrawimetrycznej", "PRPOG", "point", false},
    {"OSM", "FB", "OS_PunktOsnowyMagnetycznej", "PRPOG", "point", false},
};
// clang-format on

/// Every code of a family: the prefix alone when it has no kinds.
template <class Visit> void for_each_code(const CodeFamily& family, Visit visit) {
    const std::string_view kinds = family.kinds;
    if (kinds.empty()) {
        visit(std::string(family.prefix));
        return;
    }
    for (const char kind : kinds) {
        visit(std::string(family.prefix) + kind);
    }
}

template <class Pick> std::unordered_map<std::string, std::string> column(Pick pick) {
    std::unordered_map<std::string, std::string> out;
    for (const auto& row : kRows) {
        out.emplace(row.code, pick(row));
    }
    for (const auto& family : kFamilies) {
        const CodeRow row{nullptr, family.object_type, family.baza, family.geometry};
        for_each_code(family, [&](std::string code) { out.emplace(std::move(code), pick(row)); });
    }
    return out;
}

} // namespace

const std::unordered_map<std::string, std::string>& CODE_TO_OBJECT_TYPE() {
    static const auto table = column([](const CodeRow& row) { return row.object_type; });
    return table;
}

const std::unordered_map<std::string, std::string>& CODE_TO_BAZA() {
    static const auto table = column([](const CodeRow& row) { return row.baza; });
    return table;
}

const std::unordered_map<std::string, std::string>& CODE_TO_GEOMETRY() {
    static const auto table = column([](const CodeRow& row) { return row.geometry; });
    return table;
}

const std::unordered_set<std::string>& MULTI_GEOMETRY_CODES() {
    // Land development and fences may be drawn as outlines or as lines;
    // every class whose register geometry is of any kind likewise.
    static const std::unordered_set<std::string> codes = [] {
        std::unordered_set<std::string> out = {"OTZT", "OTOG", "OTOO", "OTOB", "OTOF"};
        for (const auto& family : kFamilies) {
            if (family.any_geometry) {
                for_each_code(family, [&](std::string code) { out.insert(std::move(code)); });
            }
        }
        return out;
    }();
    return codes;
}

} // namespace kal::host::feature_code_tables
