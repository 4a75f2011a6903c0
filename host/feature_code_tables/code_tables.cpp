// The object-code tables of the stand-in: one row per code, with its class,
// register and geometry kind.

#include <string>
#include <unordered_map>
#include <unordered_set>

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
    {"OTBU", "OT_Budowle", "BDOT500", "polygon"},
    {"OTBS", "OT_Budowle", "BDOT500", "polygon"},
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
    {"OTWG", "OT_Skarpa", "BDOT500", "polygon"},
    {"OTWW", "OT_Skarpa", "BDOT500", "polygon"},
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
// clang-format on

template <class Pick> std::unordered_map<std::string, std::string> column(Pick pick) {
    std::unordered_map<std::string, std::string> out;
    for (const auto& row : kRows) {
        out.emplace(row.code, pick(row));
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
    // Land development and fences may be drawn as outlines or as lines.
    static const std::unordered_set<std::string> codes = {"OTZT", "OTOG", "OTOO", "OTOB", "OTOF"};
    return codes;
}

} // namespace kal::host::feature_code_tables
