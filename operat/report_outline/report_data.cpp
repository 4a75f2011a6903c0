// The report data and the remarks of the answered report step.

#include "operat/report_outline/report_data.hpp"

#include <cmath>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "operat/report_outline/control_network.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_decisions.hpp"

namespace kal::operat::report_outline {

namespace {

/// The context's value under `key` when it is set, else `fallback`.
Value set_or(const Value& ctx, std::string_view key, Value fallback) {
    // A null, an empty list and a zero all count as not set and give the fallback.
    Value value = detail::context_value(ctx, key);
    return kal::py::truthy(value) ? value : fallback;
}

/// The stored answer of a decision; null when the plan lacks it.  A decision
/// that is there but not answered stops the caller.
Value answer_of(const Value& decisions, const std::string& id) {
    const Value* decision = decisions.is_none() ? nullptr : decisions.find(id);
    if (decision == nullptr || decision->is_none()) {
        return Value();
    }
    // The status decides, not the answer: a decision in another state throws even when it already
    // holds an answer.
    if (!(decision->get_or("status") == Value("answered"))) {
        throw kal::ValueError("Otwarta decyzja " + id);
    }
    return decision->get_or("answer");
}

/// A field of a control measurement as text: missing or null give "".
std::string field_text(const Value& record, std::string_view key) {
    const Value* value = record.find(key);
    return value == nullptr || value->is_none() ? std::string() : kal::py::py_str(*value);
}

/// The path of the control list of the configured folder, in the
/// platform's own notation.
std::string list_path() { return (std::filesystem::path(osnowa_dir()) / "WSP.txt").string(); }

// A point that is null or no map counts as lacking a height; a height of 0 is still a height.
bool lacks_height(const Value& point) {
    const Value* h = point.is_map() ? point.find("h") : nullptr;
    return h == nullptr || h->is_none();
}

// Turns a comma-separated answer into one name per line, dropping empty pieces: "A, , B" gives A
// and B on two lines. The word "brak" in any letter case stands for nobody and gives the empty
// text.
std::string inne_osoby(const std::string& text) {
    if (kal::text::lower(text) == "brak") {
        return "";
    }
    std::vector<std::string> names;
    for (const std::string& piece : kal::text::py_split(text, ",")) {
        std::string name = kal::text::py_strip(piece);
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    return kal::text::join(names, "\n");
}

} // namespace

// Looks first among the context's candidates and reads the list file only when the point is
// missing there or has no height. The result is a float or null, so a caller must be ready for
// null.
Value h_punktu_osnowy(const Value& ctx, const Value& nr) {
    Value point = znajdz_punkt_osnowy(set_or(ctx, "kandydaci_osnowy", Value::list()), nr);
    if (point.is_none() || lacks_height(point)) {
        Value listed = znajdz_punkt_osnowy(wczytaj_osnowe(list_path()), nr);
        // A point found in the list replaces the candidate whole, even if it has no height either;
        // the test below then gives null. When the list lacks it, the candidate stays.
        if (!listed.is_none()) {
            point = std::move(listed);
        }
    }
    if (!kal::py::truthy(point) || lacks_height(point)) {
        return Value();
    }
    const Value& h = point["h"];
    if (h.is_number()) {
        return Value(h.as_float());
    }
    if (h.is_str()) {
        try {
            return Value(kal::py::py_float(h.as_str()));
        } catch (const kal::ValueError&) {
            // A height that is no number gives none.
            return Value();
        }
    }
    return Value();
}

// Builds the map of report fields from the context and the stored answers. The kind of control
// measurement is chosen in a fixed order: an accepted measurement ("szczegol"), then the general
// sentence ("ogolne"), then a numbered control point ("osnowa"). The first two return early and
// leave `h_punktu_osnowy` out of the map.
Value dane_sprawozdania(const Value& ctx, const Value& decisions) {
    // Judged before any answer is read.
    std::vector<Value> accepted;
    // An entry that is no map makes pomiar_kontrolny_ok throw kal::TypeError, so a malformed list
    // fails before an open decision can. Incomplete measurements are passed over silently.
    for (const Value& pomiar : set_or(ctx, "pomiary_kontrolne", Value::list())) {
        if (pomiar_kontrolny_ok(pomiar)) {
            accepted.push_back(pomiar);
        }
    }

    Value data = Value::map();
    // The answers are read in the order of the fields, so the first open
    // decision met is the one the failure names.
    std::string data_pomiaru =
        kal::py::text_or_empty(answer_of(decisions, "spr_data_pomiaru_potwierdz"));
    // The confirmed date wins, then the separately typed one, then the context's. The second
    // decision is read only when the first gives no text, so it may still be open when the first
    // is answered.
    if (data_pomiaru.empty()) {
        data_pomiaru = kal::py::text_or_empty(answer_of(decisions, "spr_data_pomiaru"));
    }
    if (data_pomiaru.empty()) {
        data_pomiaru = detail::fmt_date(detail::context_value(ctx, "data_pomiaru"));
    }
    data.set("data_pomiaru", Value(data_pomiaru));
    data.set("inne_osoby",
             Value(inne_osoby(kal::py::text_or_empty(answer_of(decisions, "spr_inne_osoby")))));
    const std::string opis = kal::py::text_or_empty(answer_of(decisions, "spr_opis_prac"));
    const std::string opis_lower = kal::text::lower(opis);
    data.set("opis_prac", Value(opis_lower == "brak" ? std::string() : opis));
    // The phrase may stand anywhere in the text and in any letter case, while `opis_prac` above
    // keeps the letters as typed.
    data.set("pomin_liste_wykazow", Value(opis_lower.find("wykaz zmian") != std::string::npos));
    Value pliki = Value::list();
    for (const Value& plik : set_or(ctx, "pliki_bazy", Value::list())) {
        pliki.push_back(plik);
    }
    data.set("pliki_bazy", pliki);
    data.set("data_rozpoczecia",
             Value(kal::py::text_or_empty(detail::context_value(ctx, "data_rozpoczecia"))));
    data.set("pomiary_kontrolne_pg",
             pomiary_pg_z_odpowiedzi(ctx, answer_of(decisions, PG_DECISION)));
    // Only the exact answer "tak" gives true; a plan without this decision gives false.
    data.set("mdcp_granice_zgodne",
             Value(answer_of(decisions, "spr_mdcp_granice") == Value("tak")));
    const Value liczba = detail::context_value(ctx, "liczba_przedmiotowych");
    // An unset count and a count of 0 both become 1.
    data.set("liczba_przedmiotowych",
             kal::py::truthy(liczba) ? Value(kal::py::py_int(liczba)) : Value(1));
    const Value sprzet = detail::context_value(ctx, "sprzet");
    // The key is left out altogether when no equipment is set, so readers of the map must allow
    // for its absence.
    if (kal::py::truthy(sprzet)) {
        data.set("sprzet", sprzet);
    }

    // The last accepted measurement is the one reported, and the list handed on holds it alone.
    // `spr_osnowa` is not read on this path, so that decision may still be open without stopping
    // the report.
    if (!accepted.empty()) {
        const Value& last = accepted.back();
        data.set("typ_pomiaru", Value("szczegol"));
        data.set("nr_punktu_osnowy", Value(""));
        data.set("nr_punktu_kontrolnego", Value(kal::py::text_or_empty(last.get_or("pikieta_nr"))));
        // A code "EGBU" with the description "budynek" gives "EGBU (budynek)"; without a
        // description the brackets stay empty.
        data.set("rodzaj_szczegolu",
                 Value(field_text(last, "gml_kod") + " (" + field_text(last, "gml_opis") + ")"));
        data.set("pomiary_kontrolne", Value::list({last}));
        return data;
    }
    const Value osnowa = answer_of(decisions, "spr_osnowa");
    if (czy_zdanie_ogolne(osnowa)) {
        data.set("typ_pomiaru", Value("ogolne"));
        data.set("nr_punktu_osnowy", Value(""));
        data.set("nr_punktu_kontrolnego", Value(""));
        data.set("rodzaj_szczegolu", Value(""));
        data.set("pomiary_kontrolne", Value::list());
        return data;
    }
    const std::string nr = kal::py::text_or_empty(osnowa);
    data.set("typ_pomiaru", Value("osnowa"));
    data.set("nr_punktu_osnowy", Value(nr));
    data.set("nr_punktu_kontrolnego", Value(""));
    data.set("rodzaj_szczegolu", Value(""));
    data.set("pomiary_kontrolne", Value::list());
    // Looked up also for an empty number: no point carries one, so the
    // height is null.
    data.set("h_punktu_osnowy", h_punktu_osnowy(ctx, Value(nr)));
    return data;
}

// Collects remarks for the reader of the plan and, unlike the report data, does not stop at an
// open decision. An unset `spr_osnowa` answer and a point found among the context's candidates add
// no remark about the control point.
Value uwagi_sprawozdania(const Value& ctx, const Value& decisions) {
    Value remarks = Value::list();
    // The status is not tested: a remark can be shown before the answer is
    // final.
    const Value* decision = decisions.is_none() ? nullptr : decisions.find("spr_osnowa");
    const Value answer =
        decision == nullptr || decision->is_none() ? Value() : decision->get_or("answer");
    if (czy_zdanie_ogolne(answer)) {
        remarks.push_back(Value("Pomiar kontrolny: zdanie ogolne bez numeru punktu - wpisane na "
                                "potwierdzenie kierownika, ze kontrola byla i miescila sie w "
                                "normie."));
    } else if (kal::py::truthy(answer) &&
               znajdz_punkt_osnowy(set_or(ctx, "kandydaci_osnowy", Value::list()), answer)
                   .is_none()) {
        const std::string path = list_path();
        // The point is outside the candidates, so the whole list file is searched; what is found
        // there decides between a warning that nothing was checked and a remark with the details.
        const Value point = znajdz_punkt_osnowy(wczytaj_osnowe(path), answer);
        const std::string named = kal::py::py_str(answer);
        if (point.is_none()) {
            remarks.push_back(Value("Punkt osnowy " + named + " spoza listy " + path +
                                    " - agent nie sprawdzil wysokosci ani odleglosci 7 km."));
        } else {
            // The number as answered and the number as the list writes it are both shown, so the
            // reader can see which point was matched.
            std::vector<std::string> details = {"Punkt osnowy " + named + " = " +
                                                kal::py::py_str(point["nr"]) + " z " + path};
            const Value center = detail::context_value(ctx, "srodek_pracy");
            // Without a work centre the distance is left out, and the remark still names the
            // point.
            if (kal::py::truthy(center)) {
                // Both pairs are in metres and in the control list's axis order, so like positions
                // are subtracted without a swap. Differences of 3000 and 4000 give 5000 m, written
                // as 5.0 km.
                const double dx = point["x"].as_float() - center[0].as_float();
                const double dy = point["y"].as_float() - center[1].as_float();
                const double km = std::sqrt(dx * dx + dy * dy) / 1000.0;
                // The unrounded distance is compared: 6.96 km reads "7.0 km"
                // without the suffix, 7.0 km exactly gets it.
                details.push_back("odleglosc od pracy " +
                                  kal::py::py_repr_float(kal::py::py_round(km, 1)) + " km" +
                                  (km >= MAX_DISTANCE_KM ? " - wiecej niz 7 km" : ""));
            }
            if (lacks_height(point)) {
                details.emplace_back("brak wysokosci H w WSP.txt - pomiar kontrolny wymaga X, Y "
                                     "i H, sprawdz H w innym zrodle");
            }
            remarks.push_back(Value(kal::text::join(details, ", ") + "."));
        }
    }
    // Tested apart from the control point, so this remark can follow one of those above or stand
    // alone.
    if (!kal::py::truthy(detail::context_value(ctx, "pliki_bazy"))) {
        remarks.push_back(Value("Brak wyeksportowanego GML w planie - lista plikow w punkcie 8 "
                                "bedzie pusta."));
    }
    return remarks;
}

} // namespace kal::operat::report_outline
