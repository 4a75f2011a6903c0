// The comparison-map requirement of the technical report.

#include "dossier_core/technical_report/report_checks.hpp"

#include <memory>
#include <string>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/technical_report/detail/internal.hpp"
#include "dossier_core/technical_report/report_database.hpp"
#include "host/job_kinds/job_kinds.hpp"

namespace kal::dossier_core {

namespace detail {

namespace {

namespace jk = kal::host::job_kinds;

/// `operat.job_kinds`, bound now: a missing module or name fails this call.
std::shared_ptr<const jk::Api> job_kinds() {
    auto api = kal::plugin::require_module<jk::Api>(jk::MODULE_NAME);
    // Both entries are checked before the table is handed out, so the caller can call them without
    // testing either one first.
    kal::plugin::require_function(api->detect_work_profile, "detect_work_profile", jk::MODULE_NAME);
    kal::plugin::require_function(api->normalize_goal, "normalize_goal", jk::MODULE_NAME);
    return api;
}

// True when one whole part of the profile key is "mdcp". An optional leading "combined:" is cut
// off and the rest split at "+", so "combined:mdcp+x" gives "mdcp" and "x" and matches, while
// "mdcp2" does not.
bool key_names_mdcp(const std::string& key) {
    std::string rest = key;
    static constexpr std::string_view COMBINED = "combined:";
    if (rest.rfind(COMBINED, 0) == 0) {
        rest.erase(0, COMBINED.size());
    }
    for (const std::string& part : text::py_split(rest, "+")) {
        if (part == "mdcp") {
            return true;
        }
    }
    return false;
}

} // namespace

bool sprawozdanie_cel_wymaga_mapy_porownania(const RecordRef& projekt) {
    const auto api = job_kinds();
    const Value cele[] = {projekt.get_or("zgl_cel"), projekt.get_or("zgl_cel2")};
    // The profile sees both goals together and unnormalised. A match here returns at once, so the
    // normalisation below, and any failure in it, is then never reached.
    if (key_names_mdcp(api->detect_work_profile(cele[0], cele[1]).key)) {
        return true;
    }
    // Every present goal is normalised before any of them is looked at, so
    // a goal that cannot be normalised fails the check whatever the other says.
    std::vector<std::string> goals;
    for (const Value& cel : cele) {
        if (py::truthy(cel)) {
            goals.push_back(api->normalize_goal(cel));
        }
    }
    for (const std::string& goal : goals) {
        // The short code must be the whole goal, while the two inflected phrases may stand
        // anywhere inside a longer one.
        if (goal == "mdcp" || goal.find("mapa do cp") != std::string::npos ||
            goal.find("mapy do cp") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A document counts by its type, compared in lower case, or by its category alone, so one of
// another type filed under category 5 is enough. An empty list gives false.
bool sprawozdanie_ma_mape_porownania(const std::vector<RecordRef>& dokumenty) {
    for (const RecordRef& dokument : dokumenty) {
        if (text::lower(py::text_or_empty(dokument.get_or("typ_dokumentu"))) == "mapa_porownania") {
            return true;
        }
        const Value kategoria = dokument.get_or("kategoria_operatu");
        // The kind is tested before the value: 5 and 5.0 both match, the text "5" does not.
        if ((kategoria.is_int() || kategoria.is_float()) && py::py_eq(kategoria, Value(5))) {
            return true;
        }
    }
    return false;
}

// The result tells whether a comparison map is present, not whether one is required. The check
// throws only when the goal requires a map, none is found and `bez_zmian` is false.
bool waliduj_mape_porownania_dla_sprawozdania(const RecordRef& projekt,
                                              const std::vector<RecordRef>& dokumenty,
                                              bool bez_zmian) {
    const bool ma_mape = sprawozdanie_ma_mape_porownania(dokumenty);
    // Worked out even when a map is present, so a missing job-kinds module or a goal that cannot
    // be normalised fails the check in either case.
    const bool wymaga = sprawozdanie_cel_wymaga_mapy_porownania(projekt);
    if (wymaga && !ma_mape && !bez_zmian) {
        throw BrakMapyPorownaniaDlaMdcpError(BRAK_MAPY_POROWNANIA_KOMUNIKAT);
    }
    return ma_mape;
}

docx::Run dodaj_run_8pt(const docx::Paragraph& paragraph, std::string_view text) {
    const xml::Element r = xml::make_child(paragraph.element(), docx::qn("w:r"));
    const xml::Element r_pr = xml::make_child(r, docx::qn("w:rPr"));
    // WordprocessingML gives font size in half-points, so 16 is 8 pt. The properties element is
    // added before the text because it has to come first in a run.
    xml::make_child(r_pr, docx::qn("w:sz")).set(docx::qn("w:val"), "16");
    docx::append_run_text(r, text);
    return docx::Run(r);
}

void dodaj_informacje_o_braku_mapy_porownania(const docx::Paragraph& paragraph, bool bez_zmian) {
    const xml::Element p_pr = docx::get_or_add_child(paragraph.element(), "pPr", {});
    // The predecessor list lets a new `jc` be placed in the order the schema sets for paragraph
    // properties.
    docx::get_or_add_child(p_pr, "jc", docx::p_pr_predecessors("jc"))
        .set(docx::qn("w:val"), "left");
    // The separator is added only after visible text; an empty or blank paragraph starts directly
    // with the sentence.
    if (!text::py_strip(paragraph.text()).empty()) {
        dodaj_run_8pt(paragraph, "\n\n");
    }
    dodaj_run_8pt(paragraph, bez_zmian ? SPRAWOZDANIE_MDCP_BEZ_ZMIAN_TEKST
                                       : SPRAWOZDANIE_BRAK_MAPY_POROWNANIA_TEKST);
}

} // namespace detail

bool waliduj_mape_porownania_przed_sprawozdaniem(const Value& projekt_id) {
    const auto session = otworz_sesje_bazy();
    const auto projekt = wymagany_projekt_bez_ciezkich_kolumn(*session, projekt_id);
    const std::vector<Value> pary = typy_i_kategorie_dokumentow(*session, projekt_id);
    const std::vector<RecordRef> dokumenty(pary.begin(), pary.end());
    // `bez_zmian` is fixed to false here, so a goal that requires the map throws whenever no
    // document supplies it.
    return detail::waliduj_mape_porownania_dla_sprawozdania(*projekt, dokumenty, false);
}

} // namespace kal::dossier_core
