// Writes the coordinate lists of a small hand-made project into OUTDIR: the
// detail-point list with heights and codes, the EGiB list from a stored
// change list with all three categories, and the EGiB list of a change list
// that lists nothing.  The read-back check opens them with python-docx and
// converts them with LibreOffice.
//
// Usage: coordinate_list_sample OUTDIR

#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/value/json.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/state.hpp"
#include "dossier_core/tests/host_fixture.hpp"
#include "host/database/database.hpp"

namespace {

using kal::Value;
namespace dc = kal::dossier_core;
namespace db = kal::host::database;

// Closes before testing the stream, because buffered bytes may fail to reach the disk only at that
// moment. A failure throws kal::OsError, so a truncated document does not pass for a finished one.
void write(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw kal::OsError("Nie można zapisać pliku " + path.string());
    }
}

// Coordinates stay text, so the generator receives the number of decimals and the decimal sign
// exactly as written below. The one `id` fills both `id` and `id_punktu`; `isd`, `stb` and `w_gml`
// are the same for all points of the sample.
Value point(const char* id, const char* nr, const char* x, const char* y, const char* spd) {
    return Value::map({{"id", Value(id)},
                       {"id_punktu", Value(id)},
                       {"nr_w_operacie", Value(nr)},
                       {"x", Value(x)},
                       {"y", Value(y)},
                       {"spd", Value(spd)},
                       {"isd", Value("3")},
                       {"stb", Value("2")},
                       {"w_gml", Value(true)}});
}

// Indexes point into `punkty_bazowe` and `punkty_nowe`. A negative one leaves its key out
// altogether: a deleted point has no `idx_now`, a new one no `idx_baz`.
Value event(const char* typ, int idx_baz, int idx_now) {
    Value out = Value::map({{"typ", Value(typ)}});
    if (idx_baz >= 0) {
        out.set("idx_baz", Value(idx_baz));
    }
    if (idx_now >= 0) {
        out.set("idx_now", Value(idx_now));
    }
    return out;
}

// Stores the change list the way the EGiB generator is asked for it, by document id: a
// `wzde_punkt` row whose metadata is JSON text. The id is read after the commit, once the row has
// one, and the session closes on return.
std::int64_t add_change_list(const std::shared_ptr<db::Engine>& engine, std::int64_t projekt_id,
                             const Value& meta) {
    db::DbSession session(engine);
    auto dokument = std::make_shared<db::OperatDokument>();
    dokument->set("projekt_id", Value(projekt_id));
    dokument->set("typ_dokumentu", Value("wzde_punkt"));
    dokument->set("nazwa", Value("WZDE punktów"));
    dokument->set("metadane_json", Value(kal::json::dumps(meta)));
    session.add(dokument);
    session.commit();
    return *dokument->id();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "użycie: " << argv[0] << " KATALOG_WYNIKOW\n";
        return 2;
    }
    try {
        const std::filesystem::path outdir = argv[1];
        const std::filesystem::path database = outdir / "projekt.sqlite";
        // A database left by an earlier run would bring its rows along; each run starts from a new
        // one.
        std::filesystem::remove(database);
        // The hosts and the project database are registered before the load, and the engine is
        // taken from the bindings only after it. Keep this order: the rows added below go through
        // that engine.
        host_fixture::register_standard_hosts();
        db::create_project_database(database.string());
        db::register_standin(database.string());
        dc::unload_for_tests();
        dc::load();
        const std::shared_ptr<db::Engine> engine = dc::detail::bound().database->engine;
        std::int64_t projekt_id = 0;
        {
            // The inner block ends the session before a generator runs; the project id is what is
            // kept of it.
            db::DbSession session(engine);
            auto projekt = std::make_shared<db::Projekt>();
            projekt->set("numer_zgloszenia", Value("GN.6640.15.2021"));
            projekt->set("zgl_kierownik", Value("Jan Kowalski"));
            projekt->set("kierownik_nr_upr", Value("12345"));
            projekt->set("zgl_wykonawca_nazwa", Value("Geodezja Sp. z o.o."));
            projekt->set("zgl_wykonawca_adres", Value("ul. Polna 1, 90-001 Łódź"));
            projekt->set("zgl_wykonawca_id", Value("7251234567"));
            session.add(projekt);
            session.commit();
            projekt_id = *projekt->id();
        }
        // Holds back what the generators print. It lives to the end of the try block, and its text
        // is not read.
        const kal::console::ConsoleCapture quiet;
        // A named object on purpose: a temporary would be gone at the end of this line, before the
        // first generator call.
        const dc::ustaw_date_dokumentu date(Value("05.06.2026"));

        // The number 101 appears twice, with coordinates 2 mm apart, once with a height and one
        // code, once without a height and with two codes. Point 102 has a decimal comma, an empty
        // height and no code.
        const Value szczegoly = Value::list({
            Value::map({{"id", Value("101")},
                        {"x", Value("5432100.123")},
                        {"y", Value("6543210.987")},
                        {"h", Value("101.234")},
                        {"kod", Value("SLUP")}}),
            Value::map({{"id", Value("101")},
                        {"x", Value("5432100.121")},
                        {"y", Value("6543210.989")},
                        {"kod", Value("ogr, SLUP")}}),
            Value::map({{"id", Value("102")},
                        {"x", Value("5432101,5")},
                        {"y", Value("6543211.25")},
                        {"h", Value("")}}),
        });
        write(outdir / "wykaz_szczegolow.docx",
              dc::generuj_wykaz_wspolrzednych_szczegolow(Value(projekt_id), szczegoly));

        // The four events: point 1 is unchanged; point 2 moves from (110.00, 200.00) to (110.25,
        // 200.10) and its `spd` from 1 to 2; point 3 exists only in the base list; point 9 only in
        // the new one. Point 9 also mixes three decimals with a decimal comma.
        const Value meta = Value::map({
            {"mapowanie_punktow", Value::list({event("match", 0, 0), event("modified", 1, 1),
                                               event("deleted", 2, -1), event("new", -1, 2)})},
            {"punkty_bazowe", Value::list({point("1", "1/1", "100.00", "200.00", "1"),
                                           point("2", "1/2", "110.00", "200.00", "1"),
                                           point("3", "1/3", "110.00", "210.00", "1")})},
            {"punkty_nowe", Value::list({point("1", "1/1", "100.00", "200.00", "1"),
                                         point("2", "1/2", "110.25", "200.10", "2"),
                                         point("9", "1/9", "105.005", "205,5", "1")})},
        });
        write(outdir / "wykaz_egib.docx",
              dc::generuj_wykaz_wspolrzednych_punktow_egib(
                  Value(projekt_id), Value(add_change_list(engine, projekt_id, meta))));

        // A deletion is the single event, and `punkty_nowe` is absent rather than empty, so the
        // generator has to cope with the missing key as well as with nothing to list.
        const Value nothing =
            Value::map({{"mapowanie_punktow", Value::list({event("deleted", 0, -1)})},
                        {"punkty_bazowe", Value::list({point("1", "1/1", "1", "2", "1")})}});
        write(outdir / "wykaz_egib_pusty.docx",
              dc::generuj_wykaz_wspolrzednych_punktow_egib(
                  Value(projekt_id), Value(add_change_list(engine, projekt_id, nothing))));
        dc::unload_for_tests();
    } catch (const kal::Error& error) {
        // Generator and write errors arrive here and give exit code 1, apart from the 2 of wrong
        // usage.
        std::cerr << error.what() << "\n";
        return 1;
    }
    return 0;
}
