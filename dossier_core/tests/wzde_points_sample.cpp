// Writes a boundary-point change list from the shipped template, with one row
// of each kind (matched, modified, deleted, new; a division point without a
// row), to OUT.docx and its metadata record to OUT.json: the document that
// the read-back check opens with python-docx and converts with LibreOffice.

#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/json.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/tests/host_fixture.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;

// The flag in_gml drives two fields: with true, id 1204 gives full_id "PL.PZGiK.994.1204" and
// w_gml true; with false, full_id is an empty text. Coordinates are passed as text, so their
// number of decimals may differ from point to point.
Value point(const char* id, const char* nr, const char* x, const char* y, bool in_gml) {
    return Value::map({{"full_id", in_gml ? std::string("PL.PZGiK.994.") + id : std::string()},
                       {"id", id},
                       {"id_punktu", id},
                       {"nr_w_operacie", nr},
                       {"x", x},
                       {"y", y},
                       {"spd", "1"},
                       {"isd", "3"},
                       {"stb", "2"},
                       {"operat", "P.2405.2019.112"},
                       {"w_gml", in_gml}});
}

void write(const std::string& path, const std::string& bytes) {
    // An existing file is replaced.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The stream is closed before it is tested, so that an error while flushing the last bytes is
    // noticed too.
    out.close();
    if (!out) {
        throw kal::OsError("Nie można zapisać pliku " + path);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "użycie: " << argv[0] << " SZABLON.docx WYNIK (bez rozszerzenia)\n";
        return 2;
    }
    try {
        host_fixture::load_with_standard_hosts();
        const auto doc =
            dc::docx::Document::open(kal::fs::read_file_bytes(argv[1]), "wzde_punkty.docx");
        // The list goes into the template's last table. The same document and table objects are
        // passed on to zapisz_wzde_punktow, so the set-up made here applies to what it fills.
        const auto table = doc.tables().back();
        dc::detail::configure_wzde_points_document(doc, table);

        // The fourth point repeats the first; no event or row refers to index 3.
        const Value base = Value::list({point("1204", "12", "5523411.204", "7502102.113", true),
                                        point("1205", "13", "5523431.87", "7502104.5", true),
                                        point("1206", "", "5523433.001", "7502120.339", true),
                                        point("1204", "12", "5523411.204", "7502102.113", true)});
        // This point carries its number under "nr" instead of "nr_w_operacie", so the other key is
        // exercised as well.
        Value numbered = point("N1", "", "5523420.456", "7502110.2", true);
        numbered.erase("nr_w_operacie");
        numbered.set("nr", "7");
        // Against its base point, both coordinates grow by 0.30 (5523431.87 to 5523432.17) and spd
        // goes from 1 to 5: exactly the attributes named in the modified event.
        Value moved = point("1205", "13", "5523432.17", "7502104.8", true);
        moved.set("spd", "5");
        const Value fresh =
            Value::list({point("1204", "12", "5523411.204", "7502102.113", true), moved, numbered,
                         point("N2", "", "5523421", "7502111", false)});
        // idx_baz counts in base and idx_now in fresh. A deleted point has just the first, a new
        // one just the second.
        const Value events = Value::list({
            Value::map({{"typ", "match"}, {"idx_baz", 0}, {"idx_now", 0}}),
            Value::map({{"typ", "modified"},
                        {"idx_baz", 1},
                        {"idx_now", 1},
                        {"zmienione_atrybuty", Value::list({"x", "y", "spd"})}}),
            Value::map({{"typ", "deleted"}, {"idx_baz", 2}}),
            Value::map({{"typ", "new"}, {"idx_now", 2}}),
            Value::map({{"typ", "new_podzialowy"}, {"idx_now", 3}}),
        });
        // The rows follow the first four events in order, and their points must agree with the
        // indices there. The fifth event, for fresh[3], has no row. An empty Value stands for the
        // missing side of a deleted or new point.
        const std::vector<dc::WzdePointRow> rows = {
            {base[0], fresh[0], false, {}, false, false},
            {base[1], fresh[1], true, {"x", "y", "spd"}, false, false},
            {base[2], Value(), false, {}, true, false},
            {Value(), fresh[2], false, {}, false, true},
        };
        const Value parcel = Value::map({{"id", 3}, {"numer_dzialki", "112/4"}});
        // Both results are ready before anything is written, so a failure here leaves no new
        // output files.
        const auto [bytes, metadata] =
            dc::zapisz_wzde_punktow(doc, table, rows, events, base, fresh, parcel, "gml");
        write(std::string(argv[2]) + ".docx", bytes);
        write(std::string(argv[2]) + ".json", kal::json::dumps(metadata));
    } catch (const kal::Error& error) {
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
