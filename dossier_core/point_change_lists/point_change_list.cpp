// The boundary-point change list of one parcel: the template checked, the
// parcel chosen, its two point lists gathered, the template opened with the
// parcel's placeholders and its points table laid out, then the pairing and
// the document.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/py.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/docx/document_fill.hpp"
#include "dossier_core/docx/docx.hpp"
#include "dossier_core/docx/placeholders.hpp"
#include "dossier_core/parcels/parcels.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/preparation/location.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "dossier_core/technical_report/report_database.hpp"

namespace kal::dossier_core {

namespace db = kal::host::database;

WzdePointsDocument generuj_wzde_punktow(const Value& projekt_id, const Value& lista_id_dzialek,
                                        const GenerujWzdePunktowOptions& options) {
    const std::filesystem::path szablon_path = detail::wzde_points_template_path();
    // Nothing is written while the list is made: the placeholders of the
    // project and of the parcel read the project's parcel columns once.
    const detail::ProjectParcelReadScope parcel_reads;
    db::DbSession session(detail::bound().database->engine);
    // Without the heavy columns: a point source reads its own when it is
    // asked, and a list made from ready events reads none.  Within the
    // lists of several parcels, the row their call keeps.
    std::shared_ptr<db::Projekt> projekt = detail::scoped_project_row(projekt_id);
    if (!projekt) {
        projekt = wymagany_projekt_bez_ciezkich_kolumn(session, projekt_id);
    }
    const PlaceholderMap zmienne = mapuj_zmienne_projektu(RecordRef(*projekt));

    const bool gotowe = !options.wydarzenia_gotowe.is_none();
    std::vector<Value> ids;
    for (const Value& id : lista_id_dzialek.elements()) {
        ids.push_back(id);
    }
    const std::vector<std::shared_ptr<db::Dzialka>> dzialki =
        session.query<db::Dzialka>()
            .filter(db::col("projekt_id") == projekt_id)
            .filter(db::in_(db::col("id"), ids))
            .all();
    if (dzialki.empty()) {
        throw ValueError("Nie wybrano żadnych działek");
    }
    if (dzialki.size() > 1 && !gotowe) {
        throw ValueError("WZDE punktów można generować tylko dla JEDNEJ działki naraz "
                         "(użyj generuj_wzde_punktow_multi dla wielu)");
    }
    const db::Dzialka& dzialka = *dzialki.front();
    const std::string numer_dzialki = py::py_str(RecordRef(dzialka).get_or("numer_dzialki"));
    // A parcel that a merge or a division took out of the new state has its
    // points elsewhere: only division mode follows it there.
    if (!gotowe && !options.tryb_podzialu && options.zrodlo_danych == "gml") {
        const std::vector<std::string> onto =
            detail::ParcelsMovedByMapping(RecordRef(*projekt))
                .onto(detail::parcel_row_full_id(dzialka),
                      py::trimmed_text(RecordRef(dzialka).get_or("numer_dzialki")));
        if (!onto.empty()) {
            throw ValueError(detail::moved_parcel_refusal(numer_dzialki, onto));
        }
    }

    Value punkty_dzialki_bazowe = detail::wzde_base_points(session, projekt_id, dzialka);
    Value punkty_nowe_lista = Value::list();
    if (gotowe && !options.punkty_nowe_gotowe.is_none()) {
        console::progress("[WZDE PUNKTY] Tryb multi-parcel: używam gotowych wydarzeń (" +
                          std::to_string(options.wydarzenia_gotowe.size()) + " zdarzeń)");
        punkty_nowe_lista = options.punkty_nowe_gotowe;
    }
    Value zapisy_txt;
    if (!gotowe) {
        punkty_nowe_lista = detail::wzde_source_points(*projekt, dzialka, options.zrodlo_danych,
                                                       options.tryb_podzialu, &zapisy_txt);
    }

    const docx::Document doc =
        docx::Document::open(kal::fs::read_file_bytes(szablon_path), szablon_path.string());
    const Value zmienne_dzialki =
        detail::mapuj_zmienne_wzde_punktow(RecordRef(*projekt), RecordRef(dzialka), zmienne);
    zastap_zmienne_w_docx(doc, zmienne_dzialki);
    const std::vector<docx::Table> tables = doc.tables();
    if (tables.size() < 2) {
        throw ValueError("Szablon nie zawiera wystarczającej liczby tabel");
    }
    const docx::Table& table = tables.back();
    detail::configure_wzde_points_document(doc, table);
    if (gotowe) {
        console::progress(
            "[WZDE PUNKTY] Multi-parcel: " + std::to_string(options.wydarzenia_gotowe.size()) +
            " wydarzeń gotowych dla działki " + numer_dzialki);
    }

    const detail::WzdePairingInput input{RecordRef(dzialka),
                                         options.zrodlo_danych,
                                         options.tryb_podzialu,
                                         options.wydarzenia_gotowe,
                                         options.generuj_mimo_brakow,
                                         std::move(zapisy_txt),
                                         RecordRef(*projekt).get_or("numer_zgloszenia"),
                                         options.pary_automatyczne};
    const WzdePointsPairing pairing = detail::pair_wzde_points(
        input, std::move(punkty_dzialki_bazowe), std::move(punkty_nowe_lista));
    auto [bytes, metadata] = zapisz_wzde_punktow(
        doc, table, pairing.wszystkie_punkty, pairing.wydarzenia, pairing.punkty_dzialki_bazowe,
        pairing.punkty_nowe_lista, RecordRef(dzialka), Value(options.zrodlo_danych));
    return WzdePointsDocument{std::move(bytes), std::move(metadata)};
}

} // namespace kal::dossier_core
