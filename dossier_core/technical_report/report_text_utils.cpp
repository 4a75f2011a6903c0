// The report's text functions: boundary-point lines, tolerant numbers, the
// normalised description of works and its sentence kinds, the warning list.

#include "dossier_core/technical_report/report_text_utils.hpp"

#include <cmath>

#include "common/core/errors.hpp"
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/technical_report/detail/internal.hpp"

namespace kal::dossier_core::detail {

namespace {

/// "%.2f" of the value with a decimal comma.
std::string fixed_comma(double value) { return text::replace_all(py::fixed(value, 2), ".", ","); }

} // namespace

std::vector<std::string>& ostrzezenia_sprawozdania() {
    return module_state().ostrzezenia_sprawozdania;
}

std::string sprawozdanie_pg_display_id(const Value& pg_id) {
    // Anchored at the start and applied once: "pg 12" gives "12", while "PG PG5" gives "PG5".
    static const re::Regex prefix(R"(^PG\s*)", re::Flags::IgnoreCase);
    const std::string full = text::py_strip(py::text_or_empty(pg_id));
    if (full.empty()) {
        return "?";
    }
    // The prefix is looked for only after the cut at the last full stop: "123456_7.0001.PG 12"
    // gives "PG 12" and then "12". For "12." the cut leaves nothing, so the whole "12." is shown.
    const std::size_t dot = full.rfind('.');
    const std::string last = text::py_strip(dot == std::string::npos ? full : full.substr(dot + 1));
    std::string shown = text::py_strip(prefix.sub(last, "", 1));
    return shown.empty() ? full : shown;
}

double sprawozdanie_float(const Value& value) {
    if (value.is_none()) {
        return 0.0;
    }
    // A float is handed back as it is, without the way through text, so a NaN or an infinity
    // passes through too.
    if (value.is_float()) {
        return value.as_float();
    }
    try {
        // "1,5" reads as 1.5. A thousands separator is not understood: "1.234,5" turns into
        // "1.234.5", which does not parse and gives 0.0.
        return py::py_float(text::replace_all(py::py_str(value), ",", "."));
    } catch (const Error&) {
        // A text that is no number counts as 0.
        return 0.0;
    }
}

std::string format_sprawozdanie_pomiar_pg_line(const Value& pk) {
    // For a record that is no map every field counts as absent, and the line becomes "  ?--- ? :
    // dX=0,00 dY=0,00 dL=0,00" instead of an error.
    const auto field = [&pk](std::string_view key) {
        return pk.is_map() ? pk.get_or(key) : Value();
    };
    const Value nr = field("pikieta_nr");
    const std::string pikieta = py::truthy(nr) ? py::py_str(nr) : std::string("?");
    const std::string punkt = sprawozdanie_pg_display_id(field("pg_id"));
    const std::string operat = py::trimmed_text(field("pg_operat"));
    const std::string suffix = operat.empty() ? std::string() : " (" + operat + ")";
    const double dy = sprawozdanie_float(field("dy"));
    const double dx = sprawozdanie_float(field("dx"));
    const Value dl_value = field("dl");
    // With no `dl`, dy = 0.03 and dx = 0.04 give 0,05. A `dl` that is present but unreadable is
    // not worked out again; it prints as 0,00.
    const double dl =
        py::is_null_or_empty_text(dl_value) ? std::hypot(dy, dx) : sprawozdanie_float(dl_value);
    return "  " + pikieta + "--- " + punkt + " : dX=" + fixed_comma(dy) + " dY=" + fixed_comma(dx) +
           " dL=" + fixed_comma(dl) + suffix;
}

std::string normalizuj_tekst_sprawozdania(const Value& text) {
    std::string out = text::lower(py::text_or_empty(text));
    // "ł" has no Unicode decomposition, so NFKD followed by the removal of combining marks would
    // leave it in place, whereas "ó" becomes "o" that way. Lower-casing comes first so that "Ł" is
    // caught here too.
    out = text::replace_all(out, "ł", "l");
    out = text::replace_all(out, "§", " par. ");
    out = text::strip_combining(text::nfkd(out));
    out = text::replace_all(out, "\u2013", "-");
    out = text::replace_all(out, "\u2014", "-");
    // Last, because the replacement of "§" adds blanks of its own: "Żółte  §31 – A" ends as "zolte
    // par. 31 - a". Sentence patterns meet only this form, so they have to be written without
    // capitals or Polish diacritics.
    return text::collapse_ws(out);
}

bool opis_zawiera_zdanie(const Value& opis_prac, std::string_view rodzaj) {
    // An empty description answers before the kind is looked up.
    const std::string text = normalizuj_tekst_sprawozdania(opis_prac);
    if (text.empty()) {
        return false;
    }
    // The recogniser returns false for a kind it does not know, which would look the same as a
    // missing sentence. Checking the table first turns a misspelt kind into an error.
    bool known = false;
    for (const WzorceZdania& entry : WZORCE_ZDAN_SPRAWOZDANIA) {
        known = known || entry.rodzaj == rodzaj;
    }
    if (!known) {
        throw KeyError(py::py_repr_text(rodzaj));
    }
    return opis_znormalizowany_zawiera_zdanie(text, rodzaj);
}

} // namespace kal::dossier_core::detail
