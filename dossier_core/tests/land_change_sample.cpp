// Writes the workbooks of three hand-made land-change groups into a folder
// (wykaz_<n>.xlsx, in group order) for the reading check.
//
//   land_change_sample OUT_DIR

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/core/console.hpp"
#include "common/value/value.hpp"
#include "dossier_core/change_lists/detail/internal.hpp"
#include "dossier_core/tests/host_fixture.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;

Value row(const char* ofu, const char* ozu, const char* ozk, const Value& area) {
    return Value::map({{"ofu", ofu}, {"ozu", ozu}, {"ozk", ozk}, {"area", area}});
}

Value old_parcel(const char* nr, const char* id, const Value& pow, const Value& ku) {
    return Value::map({{"nr", nr}, {"id_pelny", id}, {"pow", pow}, {"ku", ku}});
}

Value new_parcel(const char* nr, const char* id, const Value& pow, const Value& ku) {
    return Value::map({{"nr", nr}, {"id_full", id}, {"pow", pow}, {"klasouzytki", ku}});
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "land_change_sample OUT_DIR\n";
        return 2;
    }
    host_fixture::load_with_standard_hosts();
    std::vector<dc::detail::LandChangeGroup> grupy(3);
    // One old parcel of three land uses, two new ones of one and four.
    grupy[0].nr_kw = Value("KW/0001/2");
    grupy[0].jrg = Value("G.17");
    grupy[0].label = "dzialka 12";
    grupy[0].stare = {old_parcel(
        "12", "141201_1.0001.12", Value("0,5000"),
        Value::list({row("R", "R", "IVa", Value("0,25")), row("Ls", "Ls", "V", Value(0.25)),
                     row("B", "", "", Value("brak"))}))};
    grupy[0].nastepcy = {
        new_parcel("12/1", "141201_1.0001.12/1", Value(0.1),
                   Value::list({row("R", "R", "IVa", Value("0.1"))})),
        new_parcel(
            "12/2", "141201_1.0001.12/2", Value("0.4"),
            Value::list({row("R", "R", "IVa", Value("0.15")), row("Ls", "Ls", "V", Value("0.25")),
                         row("dr", "", "", Value("0.00005")), row("W", "", "", Value(12.34567))}))};
    // One row on each side; the old parcel has no land use left.
    grupy[1].label = "dzialka 9";
    grupy[1].stare = {old_parcel("9", "", Value("0.0100"), Value::list())};
    grupy[1].nastepcy = {new_parcel("9/1", "141201_1.0001.9/1", Value(""), Value::list())};
    // The general group: two old parcels, one new; no readable area.
    grupy[2].stare = {old_parcel("3", "141201_1.0001.3", Value("x"),
                                 Value::list({row("R", "R", "V", Value("x"))})),
                      old_parcel("4", "141201_1.0001.4", Value("0.2"), Value::list())};
    grupy[2].nastepcy = {new_parcel("5", "141201_1.0001.5", Value("0.3"), Value::list())};

    kal::console::ConsoleCapture quiet;
    const auto wyniki = dc::detail::land_change_workbooks(grupy);
    std::filesystem::create_directories(argv[1]);
    for (std::size_t i = 0; i < wyniki.size(); ++i) {
        const auto path =
            std::filesystem::path(argv[1]) / ("wykaz_" + std::to_string(i + 1) + ".xlsx");
        std::ofstream(path, std::ios::binary) << wyniki[i].second;
        std::cout << wyniki[i].first << "\n";
    }
    return 0;
}
