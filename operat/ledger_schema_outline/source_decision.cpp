// The decision that chooses the base GML file of the differential export.

#include "operat/ledger_schema_outline/source_decision.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/issued_extracts/issued_extracts.hpp"
#include "operat/ledger_schema_outline/answer_sources.hpp"
#include "operat/ledger_schema_outline/detail/internal.hpp"
#include "operat/ledger_schema_outline/ledger_schema_outline.hpp"
#include "operat/ledger_schema_outline/source_scan.hpp"

namespace kal::operat::ledger_schema_outline {

namespace {

namespace ie = kal::host::issued_extracts;

// The opening part of the question. decyzja_zrodla appends the recommendation, the report
// descriptions and the two texts below straight after it, which is why those begin with a blank.
constexpr const char* kQuestion =
    "Ktory plik GML jest bazowym zbiorem danych z zasobu dla eksportu roznicowego? "
    "Opcje od najnowszego wydania.";
// Added once after each described report whose rebase flag is set, so a question with several
// registers can hold it more than once.
constexpr const char* kRebaseWarning =
    " Eksport od nowszego wydania zostanie zablokowany (source_newer_than_bg), dopoki edycje BG "
    "nie zostana przeniesione na to wydanie (rebase).";
constexpr const char* kPerBaseHint =
    " Plik mozna wskazac osobno dla kazdej bazy: EGIB=<plik>; BDOT500=<plik>; GESUT=<plik> "
    "(sciezki z opcji; wersje i migawki kazdej bazy liczone od jej pliku).";

/// The modification time in local time, to the minute.
std::string local_minute(std::int64_t mtime_ns) {
    // Division truncates toward zero, so a time before 1970 with a fraction needs one step down:
    // -1 ns gives 0 seconds with remainder -1 and must become second -1.
    std::int64_t seconds = mtime_ns / 1'000'000'000;
    if (mtime_ns % 1'000'000'000 < 0) {
        --seconds;
    }
    const auto when = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&when, &local);
    // The format gives 16 characters for a four-digit year. strftime returns the length without
    // the terminator, and 0 if the text did not fit, which would make an empty string.
    char text[32];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, length);
}

/// The digest of the candidate's whole content, read once in blocks; a file
/// version whose registers are not remembered yet is scanned in the same
/// pass and remembered, so bazy_w_gml does not read it again.
std::string digest_and_scan(const std::string& path, const kal::fs::FileStat& stat) {
    const detail::BazyCacheKey key = detail::bazy_cache_key(path, stat);
    // Only regular files take part in the register cache; another kind of path is neither looked
    // up nor stored.
    const bool scanned = stat.regular && detail::cached_bazy(key).has_value();
    kal::hash::Sha256Stream digest;
    detail::RegisterScan scan;
    // The callback returns true even once every register is found, since a false would stop the
    // reading and leave the digest of a mere beginning of the file.
    detail::read_blocks(path, [&](std::string_view block) {
        digest.update(block);
        if (!scanned) {
            scan.feed(block);
        }
        return true;
    });
    // Reached only when the whole read succeeded. Stored entries are not changed later, so the
    // registers of a read that broke off must not get in.
    if (stat.regular && !scanned) {
        detail::store_bazy(key, scan.registers());
    }
    return digest.hex();
}

} // namespace

std::vector<std::string> kandydaci_zrodla(const std::string& bg_path, const Value& metadata,
                                          const Value& project_folder) {
    const auto extracts = kal::plugin::require_module<ie::Api>(ie::MODULE_NAME);
    // A null folder becomes an empty text here, because its Python text would be "None".
    const std::string folder =
        project_folder.is_none() ? std::string() : kal::py::py_str(project_folder);
    return extracts->kandydaci(bg_path, metadata, folder);
}

std::vector<std::string> pliki_zrodla(const Value& answer) {
    Value zrodla;
    try {
        zrodla = zrodla_z_odpowiedzi(answer);
    } catch (const kal::ValueError&) {
        // An answer whose sources do not read names no files.
        return {};
    }
    // An empty map means a plain answer such as "C:\zasob\a.gml", taken whole as one file.
    if (zrodla.empty()) {
        std::string text = kal::py::trimmed_text(answer);
        if (text.empty()) {
            return {};
        }
        return {std::move(text)};
    }
    std::vector<std::string> files;
    // Walking the canonical order instead of the map makes "GESUT=b.gml; EGIB=a.gml" give a.gml,
    // then b.gml.
    for (const std::string& baza : BASE_ORDER()) {
        const Value* file = zrodla.find(baza);
        if (file == nullptr || !kal::py::truthy(*file)) {
            continue;
        }
        const std::string text = kal::py::py_str(*file);
        // Files are compared as exact texts: "EGIB=x.gml; GESUT=x.gml" gives one file, while a.gml
        // and A.gml stay two.
        if (std::find(files.begin(), files.end(), text) == files.end()) {
            files.push_back(text);
        }
    }
    return files;
}

Value decyzja_zrodla(const std::vector<std::string>& candidates, const Value& zalecenie) {
    // Bound on every call, before anything else, whether or not a
    // description is asked for.
    const auto extracts = kal::plugin::require_module<ie::Api>(ie::MODULE_NAME);

    Value options = Value::list();
    // The value of each option pushed so far, kept in step with `options` so that is_option can
    // look values up.
    std::vector<std::string> values;
    // Maps a content digest to the option number, counted from 1, of the first candidate that has
    // it.
    std::map<std::string, std::size_t> first_of_digest;
    // Holds each distinct register list once, so more than one entry means that the candidates
    // differ in the registers they hold.
    std::set<std::vector<std::string>> register_lists;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::string& candidate = candidates[i];
        const std::size_t number = i + 1;
        const kal::fs::FileStat stat = kal::fs::file_stat(candidate);
        // Must come before bazy_w_gml, which then finds the registers of a regular file remembered
        // instead of reading it a second time.
        const std::string digest = digest_and_scan(candidate, stat);
        const std::vector<std::string> registers = bazy_w_gml(candidate);
        register_lists.insert(registers);
        // The parenthesis stays open until the option is pushed, so that the note on equal content
        // can still go inside. The size is rounded down: 2047 bytes show as 1 kB.
        std::string label =
            candidate + " (" + std::to_string(stat.size / 1024) + " kB, " +
            local_minute(stat.mtime_ns) + ", bazy: " +
            (registers.empty() ? std::string("brak") : kal::text::join(registers, ", "));
        // emplace keeps the first number: when options 1, 3 and 4 have equal content, both 3 and 4
        // refer to 1.
        const auto [first, is_new] = first_of_digest.emplace(digest, number);
        if (!is_new) {
            label += ", tresc identyczna jak opcja " + std::to_string(first->second);
        }
        options.push_back(Value::list({Value(candidate), Value(label + ")")}));
        values.push_back(candidate);
    }

    const Value rec = kal::py::truthy(zalecenie) ? zalecenie : Value::map();
    const Value recommended = rec.get_or("recommended");
    const Value per_baza_value = rec.get_or("per_baza");
    const Value per_baza = kal::py::truthy(per_baza_value) ? per_baza_value : Value::map();

    auto is_option = [&values](const std::string& value) {
        return std::find(values.begin(), values.end(), value) != values.end();
    };
    // The recommendation comes first, so when both answers are the same text the option carries
    // the recommended label and the second is dropped as a duplicate.
    const std::pair<Value, const char*> per_register[] = {
        {recommended, "Osobny plik dla baz (zalecane): "},
        {rec.get_or("najnowsze_per_baza"), "Najnowsze wydanie kazdej bazy: "}};
    for (const auto& [value, prefix] : per_register) {
        // A plain file is skipped here, as only answers that name registers become extra options.
        if (!kal::py::truthy(value) || !czy_per_baza(value)) {
            continue;
        }
        const std::string text = kal::py::py_str(value);
        if (!is_option(text)) {
            options.push_back(Value::list({value, Value(prefix + text)}));
            values.push_back(text);
        }
    }

    std::string extra;
    if (kal::py::truthy(recommended)) {
        const Value powod = rec.get_or("powod");
        // Without a reason the parentheses would stay empty: they are left out.
        extra = " Zalecany: " + kal::py::py_str(recommended) +
                (kal::py::truthy(powod) ? " (" + kal::py::py_str(powod) + ")." : std::string("."));
        struct Report {
            std::string prefix;
            Value raport;
            Value rebase;
        };
        // A report of the recommendation as a whole takes precedence; the per-register ones,
        // prefixed for example "EGIB: ", are used only without it.
        std::vector<Report> reports;
        if (kal::py::truthy(rec.get_or("raport"))) {
            reports.push_back({"", rec.get_or("raport"), rec.get_or("rebase_potrzebny")});
        } else if (per_baza.is_map()) {
            for (const auto& [baza, record] : per_baza.as_map()) {
                const Value raport = record.is_map() ? record.get_or("raport") : Value();
                if (kal::py::truthy(raport)) {
                    reports.push_back({baza + ": ", raport, record.get_or("rebase_potrzebny")});
                }
            }
        }
        for (const Report& report : reports) {
            const std::string description = extracts->opis_raportu(report.raport);
            // A report without a description is left out together with its rebase warning.
            if (description.empty()) {
                continue;
            }
            extra += " " + report.prefix + "Nowsze wydanie: " + description;
            if (kal::py::truthy(report.rebase)) {
                extra += kRebaseWarning;
            }
        }
    }
    if (register_lists.size() > 1) {
        extra += kPerBaseHint;
    }

    // The recommendation is preselected only if it is one of the options, including a per-register
    // one added above. Otherwise the choice stays null, though the question still mentions the
    // recommendation.
    const Value chosen =
        recommended.is_str() && is_option(recommended.as_str()) ? recommended : Value();
    Value decision = detail::bound().decision(
        SOURCE_DECISION, STEP, "gml", std::string(kQuestion) + extra, options, chosen, "choice");
    // Lists plain files only; sprawdz_zrodlo_per_baza checks the files of a per-register answer
    // against this list, so the per-register options must stay out of it.
    Value pliki = Value::list();
    for (const std::string& candidate : candidates) {
        pliki.push_back(Value(candidate));
    }
    decision.set("pliki", std::move(pliki));
    return decision;
}

} // namespace kal::operat::ledger_schema_outline
