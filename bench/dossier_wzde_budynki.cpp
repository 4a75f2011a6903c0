// The building change list of one building of a project seeded from a
// large register file with 10,000 surveyed points, against register_reader's
// parse_gml of the same file in the same run, for the documentation
// benchmark.
//
//   bench_dossier_wzde_budynki <register.gml> <points.txt> <template.docx> <work dir>
//
// Times parse_gml of the file (the reference), then seeds a project database
// in the work folder as `kalviron project init --gml FILE --txt-teren
// POINTS` fills the columns the list reads (the extract's parcels and
// buildings as the stored GML data and as `Dzialka` and `Budynek` rows, the
// parcels of each building by their database ids, the surveyed points; the
// boundary points, which the list does not read, are left out), and times
// generuj_wzde_budynki of the first building (kind "baza").  Prints the
// times and the rows that matter; exit 1 when the list takes more than 0.25
// times the parse, or when it lacks the building's parcel or its outline.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/dossier_bench.hpp"
#include "common/core/console.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "dossier_core/dossier_core.hpp"
#include "host/admin_boundary_checks/admin_boundary_checks.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/database/database.hpp"
#include "host/ellipsoid_area/ellipsoid_area.hpp"
#include "host/landuse_ordering/landuse_ordering.hpp"
#include "host/ledger_timeline_reader/ledger_timeline_reader.hpp"
#include "host/shape_builders/shape_builders.hpp"
#include "host/sheet_index/sheet_index.hpp"
#include "host/teryt/teryt.hpp"
#include "point_list_reader/point_list_reader.hpp"
#include "register_reader/register_reader.hpp"

namespace {

namespace db = kal::host::database;
namespace docx = kal::dossier_core::docx;
using kal::Value;

/// The text of a cell, a line break as "\n".
std::string cell_text(const docx::Cell& cell) {
    // Text is gathered from w:t nodes, with a newline for each w:br, and other nodes add nothing.
    // A cell without either gives an empty string, which is what the outline test at the end of
    // main relies on.
    std::string text;
    cell.element().walk([&text](const kal::xml::Element& node) {
        if (node.is(docx::W_NS, "t")) {
            text += node.text_or_empty();
        } else if (node.is(docx::W_NS, "br")) {
            text += "\n";
        }
        return true;
    });
    return text;
}

} // namespace

// The exit code carries the result: 2 for a wrong argument count, 1 when the file has no buildings
// or a final check fails, 0 otherwise.
int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "uzycie: bench_dossier_wzde_budynki <plik.gml> <punkty.txt> <szablon.docx> "
                     "<katalog roboczy>\n";
        return 2;
    }
    const std::filesystem::path work = argv[4];
    kal::bench::register_dossier_standins((work / "projekt.sqlite").string());
    // Creates the work folder too when it is missing, since the missing parents are made along
    // with it. The template copy below needs this path to exist.
    std::filesystem::create_directories(work / "szablony" / "operat");
    // Drops the database file of an earlier run, so that its rows do not mix with the ones seeded
    // below. A missing file is no error here.
    std::filesystem::remove(work / "projekt.sqlite");
    // The template may have any name on the command line but is stored under a fixed one. Without
    // overwrite_existing a second run in the same work folder would throw, because the target is
    // already there.
    std::filesystem::copy_file(argv[3], work / "szablony" / "operat" / "wzde_budynku_NOWY.docx",
                               std::filesystem::copy_options::overwrite_existing);
    // Points the dossier_core module at the work folder, under which the template was just copied.
    // It has to happen before the list is generated.
    kal::fs::set_module_dir(kal::dossier_core::MODULE_NAME, work);

    Value extract;
    auto start = std::chrono::steady_clock::now();
    {
        // The mute lives only as long as this block, so the results printed at the end are not
        // silenced.
        kal::console::ConsoleMute quiet;
        extract = kal::register_reader::parse_gml(argv[1]);
    }
    // Taken before the second parse, so the reference covers one plain parse_gml call only.
    const double parse_s = kal::bench::seconds_since(start);

    Value full;
    {
        kal::console::ConsoleMute quiet;
        // This second parse, with the extra flag set, supplies all the register data seeded below.
        // It is not timed; the plain extract is kept just for the reference and the printed
        // counts.
        full = kal::register_reader::parse_gml(argv[1], true);
    }
    const Value surveyed = kal::point_list_reader::parse_txt_punkty(argv[2]).first;

    std::int64_t projekt_id = 0;
    std::int64_t budynek_id = 0;
    std::size_t buildings = 0;
    {
        // The session lives in this block and is gone before the timed call. Only the two ids and
        // the building count are carried out of it.
        auto api = kal::plugin::Registry::instance().find<db::Api>(db::MODULE_NAME);
        db::DbSession session(api->engine);
        auto projekt = std::make_shared<db::Projekt>();
        projekt->set("nazwa_pracy", Value("Inwentaryzacja budynku"));
        projekt->set("zgl_jednostka", Value("Przykładowo"));
        projekt->set("zgl_obreb", Value("Obręb Drugi"));
        projekt->set("zgl_id_obreb", Value("061304_5.0012"));
        projekt->set("epsg_kod", full.get_or("epsg_kod"));
        // The same parcels are stored here as the cached state and below as the new state, so the
        // two states do not differ.
        projekt->set("gml_cache_json", Value(kal::json::dumps(full["parcels"])));
        // Stored as an absolute path, so it still names the file if it is read from another
        // current folder.
        projekt->set("gml_stan_nowy_path", Value(std::filesystem::absolute(argv[1]).string()));
        projekt->set("gml_stan_nowy_data", Value(kal::json::dumps(full["parcels"])));
        projekt->set("gml_stan_nowy_buildings", Value(kal::json::dumps(full["buildings"])));
        projekt->set("txt_wspolrzedne_terenowe_json", Value(kal::json::dumps(surveyed)));
        session.add(projekt);
        // The flush gives the project its id before the commit; every parcel and building row
        // below refers to it.
        session.flush();
        projekt_id = *projekt->id();
        std::map<std::string, std::int64_t> parcel_ids;
        for (const Value& parcel : full["parcels"].elements()) {
            auto dzialka = std::make_shared<db::Dzialka>();
            dzialka->set("projekt_id", Value(projekt_id));
            dzialka->set("numer_dzialki", parcel.get_or("nr"));
            dzialka->set("identyfikator_pelny", parcel.get_or("id_full"));
            dzialka->set("powierzchnia", parcel.get_or("pow"));
            dzialka->set("geometria_json", Value(kal::json::dumps(parcel.get_or("geometry"))));
            dzialka->set("punkty_graniczne_json",
                         Value(kal::json::dumps(parcel.get_or("_points", Value::list()))));
            session.add(dzialka);
            // Flushed for each parcel because its database id is needed at once for the map that
            // the buildings use.
            session.flush();
            const Value gml_id = parcel.get_or("gml_id");
            if (gml_id.is_str()) {
                // A parcel without a text gml_id still gets its row but cannot be linked to a
                // building. If a gml_id occurs twice, emplace keeps the first parcel's id.
                parcel_ids.emplace(gml_id.as_str(), *dzialka->id());
            }
        }
        std::vector<std::shared_ptr<db::Budynek>> rows;
        for (const Value& building : full["buildings"].elements()) {
            auto budynek = std::make_shared<db::Budynek>();
            budynek->set("projekt_id", Value(projekt_id));
            budynek->set("identyfikator_budynku", building.get_or("id"));
            const auto area = kal::py::float_or_none(building.get_or("powierzchnia"));
            // An area that does not convert to a number is stored as a null value, not as zero.
            budynek->set("powierzchnia_zabudowy", area ? Value(*area) : Value());
            budynek->set("liczba_kondygnacji_nadziemnych",
                         building.get_or("kondygnacje_nadziemne"));
            budynek->set("liczba_kondygnacji_podziemnych",
                         building.get_or("kondygnacje_podziemne"));
            budynek->set("rodzaj_budynku", building.get_or("rodzaj"));
            budynek->set("adres_json",
                         Value(kal::json::dumps(building.get_or("adres", Value::map()))));
            Value ids = Value::list();
            for (const Value& gml_id :
                 building.get_or("dzialki_gml_ids", Value::list()).elements()) {
                // Turns the building's GML references into database ids, which is why the parcels
                // are inserted first. References to unknown parcels are skipped: with only "A"
                // mapped, to 7, the references "A" and "B" give [7]. The count test keeps at()
                // from throwing.
                if (gml_id.is_str() && parcel_ids.count(gml_id.as_str()) != 0) {
                    ids.push_back(Value(parcel_ids.at(gml_id.as_str())));
                }
            }
            budynek->set("dzialki_ids_json", Value(kal::json::dumps(ids)));
            budynek->set("geometria_json",
                         Value(kal::json::dumps(building.get_or("geometria", Value::list()))));
            session.add(budynek);
            rows.push_back(budynek);
        }
        session.commit();
        // Must precede front(), which is undefined on an empty vector.
        if (rows.empty()) {
            std::cerr << "plik nie ma budynkow\n";
            return 1;
        }
        buildings = rows.size();
        // The building measured is the first one in the file's order.
        budynek_id = *rows.front()->id();
    }

    std::string document;
    start = std::chrono::steady_clock::now();
    {
        kal::console::ConsoleMute quiet;
        document = kal::dossier_core::generuj_wzde_budynki(
            Value(projekt_id), Value::map({{"typ", "baza"}, {"id", Value(budynek_id)}}));
    }
    const double list_s = kal::bench::seconds_since(start);

    // Opening and reading the document comes after the clock is stopped, so it does not count
    // towards the list's time.
    const auto rows = docx::Document::open(document, "wykaz").tables().front().rows();
    std::vector<std::string> parcels(2);
    std::string contour;
    // The fixed indices below, up to rows[12], are valid only for a table of 13 rows. With any
    // other count the texts stay empty, the summary is still printed and the final check fails.
    if (rows.size() == 13) {
        parcels = {cell_text(rows[5].cell_at(2)), cell_text(rows[5].cell_at(3))};
        contour = cell_text(rows[12].cell_at(3));
    }
    // A parse time of zero gives a ratio of 0 instead of a division by zero. For example, 0.5 s
    // against a parse of 4 s gives 0.125, within the limit, while 1.2 s gives 0.3 and fails.
    const double ratio = parse_s > 0 ? list_s / parse_s : 0.0;
    std::cout << "budynki w pliku: " << extract["buildings"].size()
              << ", dzialki: " << extract["parcels"].size() << ", budynki projektu: " << buildings
              << "\n"
              << "parse_gml:            " << kal::py::fixed(parse_s, 2) << " s\n"
              << "generuj_wzde_budynki: " << kal::py::fixed(list_s, 3) << " s (" << rows.size()
              << " wierszy tabeli, dzialki " << parcels[0] << " / " << parcels[1] << ", kontur "
              << contour << ", " << document.size() / 1024 << " KiB)\n"
              << "razem: " << kal::py::fixed(ratio, 3) << " x parse_gml (limit 0.25)\n";
    // Evaluated after the summary is printed, so the figures are visible on failure too. A "-" in
    // either parcel cell counts as a missing parcel, and an empty contour text as a missing
    // outline.
    return ratio <= 0.25 && rows.size() == 13 && parcels[0] != "-" && parcels[1] != "-" &&
                   !contour.empty()
               ? 0
               : 1;
}
