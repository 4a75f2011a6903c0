// The decisions of the technical-report step and the readers of their answers.

#include "operat/report_outline/report_decisions.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/text/text.hpp"
#include "common/value/datetime.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "host/update_phrasing/update_phrasing.hpp"
#include "operat/report_outline/control_network.hpp"
#include "operat/report_outline/detail/internal.hpp"
#include "operat/report_outline/report_outline.hpp"

namespace kal::operat::report_outline {

namespace up = kal::host::update_phrasing;

namespace {

// Builds the questions of the report step from the context map and turns some of their answers
// back into report data. Questions pass through make, which calls the decision function bound when
// the module loads, with one step and subject for them all. The context is read through
// context_value and set_or, so a missing key, or a context that is no map, counts as not set. The
// readers of answers and proponuj_opis work from their arguments alone and keep no state between
// calls.
constexpr const char* SUBJECT = "sprawozdanie";

/// The context's value under `key` when it is set, else `fallback`.
Value set_or(const Value& ctx, std::string_view key, Value fallback) {
    // "Set" means truthy, not merely present: an empty list or text under the key also gives the
    // fallback. Callers pass an empty list or map as the fallback so that they can loop over or
    // query the result without a null check.
    Value value = detail::context_value(ctx, key);
    return kal::py::truthy(value) ? value : fallback;
}

/// A marking state's member; a state that is no map has none.
Value state_member(const Value& state, std::string_view key) {
    return state.is_map() ? state.get_or(key) : Value();
}

/// The count of a marking state as the questions show it.
std::string count_text(const Value& state) {
    // Only an absent or null count becomes "0"; any other value is printed in its own text form.
    const Value count = state_member(state, "wszystkie");
    return count.is_none() ? "0" : kal::py::py_str(count);
}

// An option is a pair: first the value that stands for the answer, then the label shown for it.
Value option(Value value, std::string label) {
    return Value::tuple({std::move(value), Value(std::move(label))});
}

Value make(const std::string& id, const std::string& question, const Value& options,
           const Value& recommended, const std::string& kind) {
    return detail::bound().decision(id, STEP, SUBJECT, question, options, recommended, kind);
}

// The options and the question's list of points come from one pass over the candidates, so both
// show the same points in the same order. The opening sentence then says why no recorded
// measurement could be used.
Value osnowa_decision(const Value& ctx) {
    const Value candidates = set_or(ctx, "kandydaci_osnowy", Value::list());
    Value options = Value::list();
    std::vector<std::string> lines;
    for (const Value& candidate : candidates) {
        // The lookups and the formatting fail for a candidate without a
        // number, a distance or a height that is a number.
        const Value& nr = candidate["nr"];
        // Distance takes one decimal and height two: number 501 at 3.24 km with height 215.5 reads
        // "501 (3.2 km, H=215.50)".
        std::string line = kal::py::py_str(nr) + " (" +
                           kal::py::fixed(candidate["odleglosc_km"].as_float(), 1) +
                           " km, H=" + kal::py::fixed(candidate["h"].as_float(), 2) + ")";
        // The answer value keeps the candidate's own number, while the label carries the formatted
        // text. The line is copied here first because the next statement moves it away.
        options.push_back(option(nr, line));
        lines.push_back(std::move(line));
    }
    // Added after the candidates whatever their count, so the option list is never empty.
    options.push_back(option(Value(ZDANIE_OGOLNE),
                             "Zdanie ogolne bez numeru punktu (praktyka powiatu krakowskiego)"));

    std::string question;
    const Value state = set_or(ctx, "pomiary_kontrolne_stan", Value::map());
    // The caller asks this question only when no record passed pomiar_kontrolny_ok, so a set list
    // here means that its records were all judged incomplete. This test comes before the marking
    // state: a record that reached the context matters more than unmarked ones.
    if (kal::py::truthy(detail::context_value(ctx, "pomiary_kontrolne"))) {
        question = "Zapisany w KALVIRON-CAD pomiar kontrolny nie ma wysokosci pikiety albo obiektu "
                   "z bazy, a szczegol I grupy musi miec X, Y i H. ";
    } else if (kal::py::truthy(state_member(state, "brak_oznaczen"))) {
        question = "W KALVIRON-CAD zapisano " + count_text(state) +
                   " pomiar(y) kontrolne szczegolow, ale zaden nie jest oznaczony 'W operacie' "
                   "(okno pomiarow kontrolnych CAD). Oznacz pomiar i przebuduj plan albo odpowiedz "
                   "tutaj. ";
    } else {
        question = "W KALVIRON-CAD nie zapisano pomiaru kontrolnego na szczegole I grupy. ";
    }
    question += "Na jakim punkcie osnowy (X, Y, H, blizej niz 7 km) wykonano pomiar kontrolny? ";
    if (!lines.empty()) {
        question += "Punkty z listy osnowy: " + kal::text::join(lines, ", ") + ". ";
    } else {
        question += "Na liscie osnowy nie ma punktu z wysokoscia blizej niz 7 km - podaj numer. ";
    }
    question += "Mozesz podac numer spoza listy. Odpowiedz 'ogolne' - zdanie ogolne bez numeru "
                "punktu (szczegol I grupy do 7 km, dx, dy <= 0,12 m, dh <= 0,09 m), tylko gdy "
                "kierownik potwierdzi, ze kontrola byla i miescila sie w normie.";
    // The first candidate is recommended, so the order in which the context lists them decides the
    // suggestion. Without candidates the recommendation is null.
    const Value recommended = candidates.empty() ? Value() : candidates[0]["nr"];
    return make("spr_osnowa", question, options, recommended, "text");
}

// The proposal is used twice, quoted in the question and passed as the recommended value, so that
// the answer 'zalecane' refers to the text the user has just read. Without a proposal the question
// asks for a text or 'brak' and recommends nothing.
Value opis_decision(const Value& ctx) {
    const Value proposal = detail::context_value(ctx, "opis_propozycja");
    const bool proposed = kal::py::truthy(proposal);
    std::string question = "Opis wykonanych czynnosci w punkcie 7 sprawozdania. ";
    if (proposed) {
        question += "Propozycja: \"" + kal::py::py_str(proposal) +
                    "\". Odpowiedz 'zalecane', zeby ja przyjac, albo podaj wlasny tekst. ";
    } else {
        question += "Podaj tekst albo 'brak'. ";
    }
    // Added with or without a proposal, so that the user does not repeat sentences which the
    // report adds by itself.
    question += "Program dopisze sam w punkcie 7: \"Pomiar wykonano w dniu ...\", technologie "
                "pomiaru (RTN), zdanie o pomiarze kontrolnym, liste wykazow zmian oraz - gdy w "
                "operacie nie ma mapy porownania - zdanie o par. 8 ust. 2. Nie powtarzaj tych zdan "
                "w opisie.";
    return make("spr_opis_prac", question, Value::list(), proposed ? proposal : Value(), "text");
}

/// The first of the record's lists that is set, or an empty list.
Value first_set_list(const Value& record, std::initializer_list<const char*> keys) {
    // The order of the keys is their priority. An empty list is passed over like a missing one,
    // and lists are never merged.
    for (const char* key : keys) {
        Value list = record.get_or(key);
        if (kal::py::truthy(list)) {
            return list;
        }
    }
    return Value::list();
}

/// Every run of white space as one blank, a run at either end included (it
/// stays one blank there, it is not removed).
std::string collapse_runs(const std::string& text) {
    const std::string inner = kal::text::collapse_ws(text);
    if (inner.empty()) {
        // Text made only of white space becomes one blank, while empty text stays empty.
        return text.empty() ? std::string() : std::string(" ");
    }
    // A change in length after stripping one side shows that white space stood there. For "  a
    // b" the inner text is "a b" and the result " a b".
    const bool leading = kal::text::py_lstrip(text).size() != text.size();
    const bool trailing = kal::text::py_rstrip(text).size() != text.size();
    return (leading ? " " : "") + inner + (trailing ? " " : "");
}

} // namespace

namespace detail {

Value context_value(const Value& ctx, std::string_view key) {
    return ctx.is_map() ? ctx.get_or(key) : Value();
}

// Dates and date-times share one written form, so the time of day is dropped.
std::string fmt_date(const Value& value) {
    if (value.is_date()) {
        const kal::Date& d = value.as_date();
        return detail::day_month_year(d.day, d.month, d.year);
    }
    if (value.is_datetime()) {
        const kal::DateTime& d = value.as_datetime();
        return detail::day_month_year(d.day, d.month, d.year);
    }
    return kal::py::text_or_empty(value);
}

} // namespace detail

std::string fmt_date(const Value& value) { return detail::fmt_date(value); }

// The last two questions have no condition, so a successful call returns at least two decisions.
// An error raised while one question is built ends the whole call.
Value decyzje_sprawozdania(const Value& ctx) {
    Value decisions = Value::list();
    if (!kal::py::truthy(detail::context_value(ctx, "data_pomiaru"))) {
        decisions.push_back(make("spr_data_pomiaru",
                                 "Projekt nie ma zapisanej daty pomiaru. Kiedy wykonano pomiar "
                                 "(dd.mm.rrrr)?",
                                 Value::list(), Value(), "date"));
    }
    // Every record is judged, as the report data judges them; one usable
    // record suppresses the control-point question.
    bool usable = false;
    for (const Value& pomiar : set_or(ctx, "pomiary_kontrolne", Value::list())) {
        // The call stands to the left of || so that it runs even after a usable record was found.
        // With the operands swapped, a null record behind a good one would no longer raise its
        // kal::TypeError.
        usable = pomiar_kontrolny_ok(pomiar) || usable;
    }
    if (!usable) {
        decisions.push_back(osnowa_decision(ctx));
    }
    const Value pg_state = set_or(ctx, "pomiary_kontrolne_pg_stan", Value::map());
    // Both conditions are needed: the state reports unmarked measurements, and the context holds
    // no marked ones that would already settle the matter.
    if (kal::py::truthy(state_member(pg_state, "brak_oznaczen")) &&
        !kal::py::truthy(detail::context_value(ctx, "pomiary_kontrolne_pg"))) {
        // The kind is "text" although two options are offered, because a list of pikieta numbers
        // is an answer too; pomiary_pg_z_odpowiedzi reads it.
        decisions.push_back(make(
            PG_DECISION,
            "W KALVIRON-CAD zapisano " + count_text(pg_state) +
                " pomiar(y) kontrolne punktow granicznych, ale zaden nie jest oznaczony 'W "
                "operacie'. Ktore pokazac w sprawozdaniu? Oznacz je w oknie pomiarow kontrolnych "
                "CAD i przebuduj plan albo odpowiedz: 'wszystkie', 'brak' albo numery pikiet po "
                "przecinku.",
            Value::list({option(Value("wszystkie"), "Wszystkie zapisane pomiary PG"),
                         option(Value("brak"), "Bez pomiarow PG w sprawozdaniu")}),
            Value(), "text"));
    }
    if (kal::py::truthy(detail::context_value(ctx, "mdcp"))) {
        decisions.push_back(make(
            "spr_mdcp_granice",
            "Mapa do celow projektowych: czy punkty graniczne dzialki przedmiotowej spelniaja "
            "standardy dokladnosciowe (porownanie zasobu z pomiarem kontrolnym: do 0,10-0,15 m "
            "zgodnosc, do 0,20 m decyduje kierownik)? 'tak' dopisze w pkt 8 zdanie o projektowaniu "
            "w odleglosci mniejszej niz 4,0 m od granic (par. 31 ust. 1 standardow).",
            Value::list({option(Value("tak"), "Tak - dopisz zdanie w pkt 8"),
                         option(Value("nie"), "Nie - bez zdania")}),
            Value(), "choice"));
    }
    decisions.push_back(make("spr_inne_osoby",
                             "Kto poza kierownikiem bral udzial w pracy (imiona i nazwiska, po "
                             "przecinku)? Odpowiedz 'brak', jesli nikt.",
                             Value::list(), Value("brak"), "text"));
    decisions.push_back(opis_decision(ctx));
    return decisions;
}

// Collects the new land-use codes of all proposed parcels first, then writes up to two sentences.
// With the default null `rejestr` the phrasing module is not looked up at all.
std::string proponuj_opis(const Value& analiza, const Value& rejestr) {
    Value codes = Value::list();
    const Value dzialki = set_or(analiza, "dzialki", Value::list());
    for (const Value& rec : dzialki) {
        if (!(rec.get_or("wzde") == Value("proponowane"))) {
            continue;
        }
        // Made anew for each parcel, since old codes are compared within one parcel only.
        Value old_codes = Value::set();
        // The register's codes come first; those from the geometry serve only when the register
        // list is empty or missing.
        for (const Value& row : first_set_list(rec, {"ku_rejestr_stare", "ku_geom_stare"})) {
            old_codes.add(row["ofu"]);
        }
        // A code is new on this parcel even when another parcel had it before.
        for (const Value& row :
             first_set_list(rec, {"ku_rejestr_nowe", "ku_roznicowo", "ku_geom_nowe"})) {
            const Value& code = row["ofu"];
            // If one parcel goes from R to R and B, and the next from B to B and R, the list
            // becomes B, R. It keeps the order of first appearance, and a code new on several
            // parcels is named once.
            if (!old_codes.includes(code) && !codes.includes(code)) {
                codes.push_back(code);
            }
        }
    }

    std::vector<std::string> sentences;
    if (kal::py::truthy(rejestr)) {
        const auto phrasing = kal::plugin::require_module<up::Api>(up::MODULE_NAME);
        kal::plugin::require_function(phrasing->zdanie_aktualizacji, "zdanie_aktualizacji",
                                      up::MODULE_NAME);
        std::string sentence = phrasing->zdanie_aktualizacji(rejestr);
        // An empty sentence is left out so that the joined text does not begin with a blank line.
        if (!sentence.empty()) {
            sentences.push_back(std::move(sentence));
        }
    }
    // A single code gets the singular wording and, when the table has it, its legal basis. A code
    // that is no text is accepted here: the number 7 gives "użytek 7." without a table lookup.
    if (codes.size() == 1) {
        const Value& code = codes[0];
        std::string sentence =
            "Na działkach przedmiotowych wydzielono użytek " + kal::py::py_str(code);
        std::string basis;
        if (code.is_str()) {
            // The loop does not stop at a match, so if a code stood in the table twice, the later
            // row would count.
            for (const auto& [ofu, text] : detail::OFU_LEGAL_BASIS()) {
                if (ofu == code.as_str()) {
                    basis = text;
                }
            }
        }
        // The legal basis ends with "r." of its own: no period follows it.
        sentence += basis.empty() ? std::string(".") : " " + basis;
        sentences.push_back(std::move(sentence));
    } else if (codes.size() > 1) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Joining needs texts, so unlike the single-code case a number is refused here. The
            // position counts from zero in the list of new codes: for "R" and 7 the error names
            // position 1.
            if (!codes[i].is_str()) {
                throw kal::TypeError("Pozycja " + std::to_string(i) +
                                     " listy kodów nie jest tekstem (jest: " +
                                     kal::py::rodzaj_wartosci(codes[i]) + ")");
            }
            texts.push_back(codes[i].as_str());
        }
        sentences.push_back("Na działkach przedmiotowych wydzielono użytki " +
                            kal::text::join(texts, ", ") + ".");
    }
    return kal::text::join(sentences, "\n");
}

Value pomiary_pg_z_odpowiedzi(const Value& ctx, const Value& answer) {
    // The records go into a new list, so the caller gets a list separate from the context's.
    Value marked = Value::list();
    for (const Value& record : set_or(ctx, "pomiary_kontrolne_pg", Value::list())) {
        marked.push_back(record);
    }
    // Measurements marked in the drawing always win over the answer.
    if (!marked.empty() || answer.is_none() || answer == Value("")) {
        return marked;
    }
    Value every = Value::list();
    for (const Value& record : set_or(ctx, "pomiary_kontrolne_pg_wszystkie", Value::list())) {
        // Entries that are no maps are dropped before `pikieta_nr` is read, so "wszystkie" returns
        // only maps as well.
        if (record.is_map()) {
            every.push_back(record);
        }
    }
    const std::string text = kal::py::py_str(answer);
    const std::string word = kal::text::lower(kal::text::py_strip(text));
    if (word == "wszystkie") {
        return every;
    }
    if (word == "brak") {
        return Value::list();
    }
    std::vector<std::string> wanted;
    // Semicolons become commas first, so one split handles both. "12; 14,,15" gives 12, 14 and 15;
    // since empty pieces are dropped, a stray comma cannot select a record with an empty number.
    for (const std::string& piece :
         kal::text::py_split(kal::text::replace_all(text, ";", ","), ",")) {
        std::string number = kal::text::py_strip(piece);
        if (!number.empty()) {
            wanted.push_back(std::move(number));
        }
    }
    Value chosen = Value::list();
    // The records drive the outer loop, so the result follows the saved order, not the answer's:
    // "14,12" over records 12 and 14 gives 12, 14. Two records with the same number are both
    // taken, and a number that no record carries adds nothing.
    for (const Value& record : every) {
        const std::string number = kal::py::trimmed_text(record.get_or("pikieta_nr"));
        for (const std::string& piece : wanted) {
            if (piece == number) {
                chosen.push_back(record);
                // Ends the search for this record, so a number typed twice does not add it twice.
                break;
            }
        }
    }
    return chosen;
}

bool czy_zdanie_ogolne(const Value& answer) {
    // The steps depend on their order. " Zdanie__ogólne " is trimmed and lowered to
    // "zdanie__ogólne", the underscores become two blanks, these collapse into one, and "ó" turns
    // into "o", which gives "zdanie ogolne". Collapsing before the replacement would leave both
    // blanks in place.
    std::string text = kal::text::lower(kal::text::py_strip(kal::py::text_or_empty(answer)));
    text = collapse_runs(kal::text::replace_all(text, "_", " "));
    text = kal::text::replace_all(text, "ó", "o");
    return text == ZDANIE_OGOLNE || text == "zdanie ogolne";
}

} // namespace kal::operat::report_outline
