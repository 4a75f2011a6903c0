// The list of coordinates of the detail points surveyed in the field: the
// repeated records of one point merged, then one row per point in the frame
// of the coordinate lists, the height and code columns only when needed.

#include <algorithm>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/json.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "dossier_core/coordinate_lists/coordinate_lists.hpp"
#include "dossier_core/detail/host_bindings.hpp"
#include "dossier_core/preparation/project_record.hpp"
#include "point_list_reader/point_list_reader.hpp"

namespace kal::dossier_core {

namespace db = kal::host::database;

namespace {

/// The point's number: `id`, else `numer`, else nothing.
const Value* point_number(const Value& pkt) {
    // Presence decides here, not content: an `id` that is there but null or empty still wins over
    // a filled `numer`.
    if (const Value* id = pkt.find("id")) {
        return id;
    }
    return pkt.find("numer");
}

/// The point's height: `h`, else `z`, else nothing.
const Value* point_height(const Value& pkt) {
    // Same rule as for the number: an empty `h` hides a filled `z`. The merge relies on this order
    // when it writes a found height into `h`.
    if (const Value* h = pkt.find("h")) {
        return h;
    }
    return pkt.find("z");
}

// A missing member and an empty one both give the empty key, so the merge treats them alike.
std::string key_of(const Value* value) {
    return value == nullptr ? std::string() : detail::wartosc_wykazu_do_klucza(*value);
}

// Identity of a surveyed point: its number plus both coordinates in normalised text form. Height
// is left out on purpose of the key, because a record without height may still belong to one that
// has it; the merge settles heights among the candidates of one key.
struct GroupKey {
    std::string nr;
    std::string x;
    std::string y;

    bool operator==(const GroupKey& other) const = default;
};

struct GroupKeyHash {
    std::size_t operator()(const GroupKey& key) const {
        const std::hash<std::string> hash;
        std::size_t h = hash(key.nr);
        // Each step mixes in the hash so far, so the order of the fields counts and swapped x and
        // y do not simply cancel out. A collision costs only time, since equality compares all
        // three strings.
        h ^= hash(key.x) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        h ^= hash(key.y) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

/// The codes of `kod` (already cleaned), sorted by their upper-case form,
/// equal forms keeping their order.
std::string sorted_codes(const std::string& kod) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // Empty pieces are dropped. For "a,,B" the pieces found are "a" at 0, nothing at 2 and "B" at
    // 3, then start becomes 5 and the loop ends.
    while (start <= kod.size()) {
        // Clamping to the size matters: without it a last piece with no comma would give npos, and
        // npos + 1 wraps to 0 and starts the scan again without end.
        const std::size_t comma = std::min(kod.find(',', start), kod.size());
        if (comma > start) {
            parts.push_back(kod.substr(start, comma - start));
        }
        start = comma + 1;
    }
    std::vector<std::pair<std::string, std::string>> keyed;
    keyed.reserve(parts.size());
    for (std::string& part : parts) {
        // The upper-case key is built before the move takes effect, because std::move is only a
        // cast and the string is emptied inside emplace_back.
        keyed.emplace_back(text::upper(part), std::move(part));
    }
    // Only the upper-case keys are compared, so "b,A,a" comes out as "A,a,b": A and a tie and stay
    // in their given order. Repeated codes are not removed here.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string out;
    for (const auto& [upper, part] : keyed) {
        out += (out.empty() ? "" : ",") + part;
    }
    return out;
}

/// Whether a merged point has a height worth a column.
bool has_real_height(const Value& pkt) {
    const Value* height = point_height(pkt);
    // A numeric zero is falsy and stops here; zeros stored as text are truthy and need the text
    // comparison below.
    if (height == nullptr || !py::truthy(*height)) {
        return false;
    }
    const std::string stripped = text::py_strip(py::py_str(*height));
    return !stripped.empty() && stripped != "0" && stripped != "0.00";
}

/// The list repr of the column titles, as the console line gives it.
std::string titles_repr(const std::vector<std::string>& kolumny) {
    Value list = Value::list();
    for (const std::string& kolumna : kolumny) {
        list.push_back(Value(kolumna));
    }
    return py::py_repr(list);
}

/// The point list of the call: the host's, else the project's stored one.
Value source_points(const db::Projekt& projekt, const Value& punkty_terenowe) {
    // Only null falls back to the stored list. An empty list given by the host is kept, so the
    // caller reports that there are no points instead of silently using the project's data.
    if (!punkty_terenowe.is_none()) {
        return punkty_terenowe;
    }
    const Value stored = RecordRef(projekt).get_or("txt_wspolrzedne_terenowe_json");
    if (!py::truthy(stored)) {
        throw ValueError("Brak wgranych współrzędnych terenowych (TXT)!\n"
                         "Użyj przycisku 'Wgraj współrzędne terenowe (txt)'");
    }
    // A stored value that is already structured needs no parsing; the caller checks that it is a
    // list.
    if (!stored.is_str()) {
        return stored;
    }
    Value parsed;
    try {
        parsed =
            json_column_text(RecordRef(projekt), "txt_wspolrzedne_terenowe_json", stored.as_str());
    } catch (const kal::Error& error) {
        // Parsing faults are rethrown as ValueError, the same type as the other complaints about
        // the input data, with the parser's message kept.
        throw ValueError(std::string("Błąd parsowania danych terenowych: ") + error.what());
    }
    // Null and the other empty values read as no points, told by the caller.
    if (py::truthy(parsed) && !parsed.is_sequence()) {
        throw ValueError(opis_kolumny(RecordRef(projekt), "txt_wspolrzedne_terenowe_json") +
                         " ma wartość złego rodzaju: oczekiwano listy punktów, jest " +
                         rodzaj_wartosci(parsed));
    }
    return parsed;
}

} // namespace

namespace detail {

std::string formatuj_wsp_wykazu(const Value& value, int precision) {
    // The probe only answers whether the value reads as a number, with a comma accepted as decimal
    // sign ("12,50" is tested as "12.50"). The formatter below receives the value itself, not the
    // probe.
    std::string probe = text::py_strip(py::py_str(value));
    std::replace(probe.begin(), probe.end(), ',', '.');
    try {
        (void)py::py_float(probe);
    } catch (const ValueError&) {
        throw ValueError("Wartość współrzędnej nie jest liczbą: " + py::py_repr(value));
    }
    return bound().coordinate_rounding->format_coordinate(value, precision);
}

// Builds the text by which numbers, coordinates and heights are compared while merging. Numeric
// values go through the same rounding as the printed ones, to precision 2, so differences finer
// than that do not keep two records apart.
std::string wartosc_wykazu_do_klucza(const Value& value) {
    // Numeric 0 is falsy and so gives the empty key, like null or empty text, while the text "0"
    // goes on to be formatted.
    if (!py::truthy(value)) {
        return {};
    }
    std::string tekst = text::py_strip(py::py_str(value));
    // With the comma replaced, "100,5" and "100.5" reach the formatter as the same text and share
    // one key.
    std::replace(tekst.begin(), tekst.end(), ',', '.');
    if (tekst.empty()) {
        return tekst;
    }
    try {
        (void)py::py_float(tekst);
    } catch (const ValueError&) {
        // A value that is no number is its own key, as given.
        return tekst;
    }
    try {
        return bound().coordinate_rounding->format_coordinate(Value(tekst), 2);
    } catch (const TypeError&) {
        // A value the rounding refuses is its own key, as given.
        return tekst;
    } catch (const ValueError&) {
        return tekst;
    }
}

// Merges in a single pass in input order. A merged record keeps the place, number and coordinates
// of its first occurrence; later records add only a height it lacks and their codes. The result
// therefore depends on the order of the input, and the input itself is not changed.
Value scal_punkty_wykazu_szczegolow(const Value& punkty_terenowe) {
    Value wynik = Value::list();
    if (!py::truthy(punkty_terenowe)) {
        return wynik;
    }
    if (!punkty_terenowe.is_sequence()) {
        throw ValueError("Dane terenowe nie są listą punktów (" +
                         py::rodzaj_wartosci(punkty_terenowe) + ")");
    }
    // Holds positions in the result rather than pointers, since the list grows during the loop and
    // growth may move its elements.
    std::unordered_map<GroupKey, std::vector<std::size_t>, GroupKeyHash> grupy;
    ValueList& entries = wynik.mutable_elements();
    for (const Value& rekord : punkty_terenowe.elements()) {
        // A falsy record, such as null, becomes an empty map and is still listed as a row; only a
        // non-empty value that is no map is refused.
        Value copy = Value::map();
        if (py::truthy(rekord)) {
            if (!rekord.is_map()) {
                throw ValueError("Punkt terenowy nie jest rekordem: " + py::py_repr(rekord));
            }
            copy = rekord;
        }
        // Cleaned before any decision, so records that are never merged carry a cleaned code as
        // well.
        copy.set("kod", Value(point_list_reader::oczysc_kod_punktu(copy.get_or("kod", Value("")))));

        const Value* number = point_number(copy);
        const std::string nr = number == nullptr || !py::truthy(*number)
                                   ? std::string()
                                   : text::py_strip(py::py_str(*number));
        GroupKey key{nr, key_of(copy.find("x")), key_of(copy.find("y"))};
        const Value* height = point_height(copy);
        const Value h_value = height == nullptr ? Value("") : *height;
        const std::string h_key = key_of(height);

        // Without a number or either coordinate there is nothing reliable to match on, so such a
        // record always stays a row of its own and is not entered in the groups.
        if (key.nr.empty() || key.x.empty() || key.y.empty()) {
            entries.push_back(std::move(copy));
            continue;
        }
        const auto found = grupy.find(key);
        std::optional<std::size_t> merge_idx;
        if (found != grupy.end()) {
            const std::vector<std::size_t>& candidates = found->second;
            // An equal height wins at once; otherwise the record may fill a candidate that has
            // none. Example with one number and position: a record without height, then one with
            // 101.20, become one row; a third with 102.00 finds neither an equal nor an empty
            // height and starts a second row.
            if (!h_key.empty()) {
                std::vector<std::size_t> empty_h;
                for (const std::size_t candidate : candidates) {
                    const std::string candidate_key = key_of(point_height(entries[candidate]));
                    if (candidate_key == h_key) {
                        merge_idx = candidate;
                        break;
                    }
                    if (candidate_key.empty()) {
                        empty_h.push_back(candidate);
                    }
                }
                // With two or more candidates lacking a height there is no telling which one this
                // height belongs to, so the record stays separate.
                if (!merge_idx && empty_h.size() == 1) {
                    merge_idx = empty_h.front();
                }
            } else if (candidates.size() == 1) {
                // A record without height joins only when its group has a single candidate. If the
                // group already holds heights 101.20 and 102.00, it could belong to either and
                // becomes a new row.
                merge_idx = candidates.front();
            }
        }
        if (!merge_idx) {
            // The index is taken before the push below, so it is the position the record is about
            // to get. The key is moved from here and must not be read afterwards.
            grupy[std::move(key)].push_back(entries.size());
            entries.push_back(std::move(copy));
            continue;
        }
        Value& existing = entries[*merge_idx];
        // A height already present is never overwritten. The new one goes into `h` even if it came
        // from `z`, because `h` is what point_height reads first.
        if (key_of(point_height(existing)).empty() && !h_key.empty()) {
            existing.set("h", h_value);
        }
        const std::string existing_kod = py::text_or_empty(existing.get_or("kod", Value("")));
        const std::string own_kod = py::text_or_empty(copy.get_or("kod", Value("")));
        std::string joined = existing_kod;
        if (!own_kod.empty()) {
            joined += (joined.empty() ? "" : ",") + own_kod;
        }
        // The joined text is cleaned again because the two parts were cleaned separately, then
        // sorted so that the order of the records does not decide the order of codes: sorted_codes
        // turns "b,A" into "A,b".
        existing.set("kod",
                     Value(sorted_codes(point_list_reader::oczysc_kod_punktu(Value(joined)))));
    }
    return wynik;
}

std::string tekst_komorki_wykazu(const Value* value) {
    // Only a missing or null value leaves the cell empty; a numeric 0 is printed, unlike in tests
    // by truthiness.
    return value == nullptr || value->is_none() ? std::string() : py::py_str(*value);
}

std::string wspolrzedna_komorki_wykazu(const Value* value) {
    // An absent coordinate leaves its cell empty rather than printing 0.00
    // as if it were one.
    if (value == nullptr || value->is_none()) {
        return {};
    }
    try {
        return formatuj_wsp_wykazu(*value);
    } catch (const std::exception&) {
        // A value that cannot be formatted as a coordinate is shown as it is stored.
        return py::py_str(*value);
    }
}

} // namespace detail

std::string generuj_wykaz_wspolrzednych_szczegolow(const Value& projekt_id,
                                                   const Value& punkty_terenowe) {
    // Declared before the project record, so it is destroyed after it and stays open for as long
    // as the record is read.
    db::DbSession session(detail::bound().database->engine);
    const std::shared_ptr<db::Projekt> projekt = pobierz_dane_projektu(projekt_id, session);
    const Value punkty = source_points(*projekt, punkty_terenowe);
    if (!py::truthy(punkty)) {
        throw ValueError("Brak punktów terenowych do wyeksportowania!");
    }
    if (!punkty.is_sequence()) {
        throw ValueError("Dane terenowe nie są listą punktów (" + py::rodzaj_wartosci(punkty) +
                         ")");
    }
    // Counted before merging, so the progress line can show how many records went in against how
    // many points came out.
    const std::size_t liczba_punktow_wejsciowych = punkty.size();
    const Value scalone = detail::scal_punkty_wykazu_szczegolow(punkty);
    console::progress("[WYKAZ SZCZEGOLOW] Generowanie wykazu dla " +
                      std::to_string(scalone.size()) + " punktow po scaleniu " +
                      std::to_string(liczba_punktow_wejsciowych) + " rekordow");

    // The table needs its columns before its first row, so all points are scanned first. One point
    // with a real height or a code is enough to give the column to every row.
    bool ma_h = false;
    bool ma_kod = false;
    for (const Value& pkt : scalone.elements()) {
        if (!ma_h && has_real_height(pkt)) {
            ma_h = true;
        }
        if (!ma_kod &&
            !text::py_strip(point_list_reader::oczysc_kod_punktu(pkt.get_or("kod"))).empty()) {
            ma_kod = true;
        }
        if (ma_h && ma_kod) {
            break;
        }
    }
    // The order and number of titles must match the cells pushed for each row below; both depend
    // on the same two flags.
    std::vector<std::string> kolumny = {"Nr", "X [m]", "Y [m]"};
    if (ma_h) {
        kolumny.emplace_back("H [m]");
    }
    if (ma_kod) {
        kolumny.emplace_back("KOD");
    }
    console::progress("[WYKAZ SZCZEGÓŁÓW] Wykryte kolumny: " + titles_repr(kolumny));

    const RecordRef projekt_ref(*projekt);
    const docx::Document doc = nowy_dokument_wykazu();
    rozpocznij_ramke_wykazu(doc, projekt_ref, WYKAZ_SZCZEGOLOW_TITLE);
    dodaj_pusty_akapit_wykazu(doc);
    const docx::Table tabela = dodaj_tabele_wykazu(doc, kolumny);
    std::vector<std::string> komorki;
    for (const Value& pkt : scalone.elements()) {
        komorki.clear();
        komorki.push_back(detail::tekst_komorki_wykazu(point_number(pkt)));
        komorki.push_back(detail::wspolrzedna_komorki_wykazu(pkt.find("x")));
        komorki.push_back(detail::wspolrzedna_komorki_wykazu(pkt.find("y")));
        if (ma_h) {
            const Value* height = point_height(pkt);
            // A falsy height gives an empty cell instead of a printed zero. The cell is still
            // pushed, otherwise the code would slide into the height column.
            komorki.push_back(height == nullptr || !py::truthy(*height)
                                  ? std::string()
                                  : detail::wspolrzedna_komorki_wykazu(height));
        }
        if (ma_kod) {
            komorki.push_back(point_list_reader::oczysc_kod_punktu(pkt.get_or("kod")));
        }
        dodaj_wiersz_wykazu(tabela, komorki);
    }
    // The frame is closed only after the last row, and the document is saved after that, so the
    // saved bytes hold both parts of the frame.
    zakoncz_ramke_wykazu(doc, projekt_ref);
    std::string bytes = doc.save();
    console::progress("[WYKAZ SZCZEGÓŁÓW] Wygenerowano dokument z " +
                      std::to_string(scalone.size()) + " punktami");
    return bytes;
}

} // namespace kal::dossier_core
