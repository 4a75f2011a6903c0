// The answers of the export step that the planner checks here: subset and
// text answers, and the base GML files named per register.

#include "operat/ledger_schema_outline/answer_sources.hpp"

#include <algorithm>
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
#include "common/text/re.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "host/identifier_realms/identifier_realms.hpp"
#include "operat/ledger_schema_outline/source_scan.hpp"

namespace kal::operat::ledger_schema_outline {

namespace {

// Shared by the error for an entry without "=" and the one for an answer that names no source at
// all, so both show the user the same pattern.
constexpr const char* kPerBaseFormat = "EGIB=<plik>; BDOT500=<plik>; GESUT=<plik>.";

// One cache for the whole process, created on first use. Entries stay until reset_bazy_cache; a
// changed file gets a new key and its old entry is left behind.
std::map<detail::BazyCacheKey, std::vector<std::string>>& bazy_cache() {
    static std::map<detail::BazyCacheKey, std::vector<std::string>> cache;
    return cache;
}

bool is_text(const Value& value, std::string_view text) {
    return value.is_str() && value.as_str() == text;
}

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

/// A path as Windows reads it: a slash and a backslash are one separator;
/// the anchor is the drive ("C:"), the share of a network path (two
/// separators, a server and a share) and the root separator; the components
/// leave out empty and "." ones.
struct WindowsPath {
    // Ends in a separator except for a bare drive, so "C:a" and "C:\a" keep different anchors. It
    // is empty for a relative path.
    std::string anchor;
    // A ".." is kept as a component and not resolved against the one before it.
    std::vector<std::string> parts;
};

WindowsPath windows_path(std::string_view raw) {
    const std::string path = kal::text::replace_all(raw, "/", "\\");
    WindowsPath read;
    std::size_t rest = 0;
    // Position of the separator after the server name. In "\\srv\share\a.gml" it is 5; the
    // condition below then demands a server and a share that are both non-empty, and anything else
    // falls through to the rooted or drive form.
    const std::size_t share =
        path.size() > 2 && path.compare(0, 2, "\\\\") == 0 ? path.find('\\', 2) : std::string::npos;
    if (share != std::string::npos && share > 2 && share + 1 < path.size() &&
        path[share + 1] != '\\') {
        // A network share (server and share) and its root.
        const std::size_t end = path.find('\\', share + 1);
        // With no further separator, substr takes the whole path, so "\\srv\share" and
        // "\\srv\share\" get the same anchor and no components.
        read.anchor = path.substr(0, end) + "\\";
        rest = end == std::string::npos ? path.size() : end + 1;
    } else if (!path.empty() && path.front() == '\\') {
        // Further leading separators turn into empty components, which the loop below drops.
        read.anchor = "\\";
        rest = 1;
    } else if (path.size() >= 2 && path[1] == ':' && is_ascii_letter(path[0])) {
        // "C:\a" is rooted and takes three characters as its anchor; "C:a" is relative to the
        // drive's current directory and takes two.
        const bool rooted = path.size() > 2 && path[2] == '\\';
        read.anchor = path.substr(0, rooted ? 3 : 2);
        rest = rooted ? 3 : 2;
    }
    for (std::string part : kal::text::py_split(std::string_view(path).substr(rest), "\\")) {
        if (!part.empty() && part != ".") {
            read.parts.push_back(std::move(part));
        }
    }
    return read;
}

/// The path's text as Windows normalises it ("." for nothing).
std::string windows_normal_form(std::string_view path) {
    const WindowsPath read = windows_path(path);
    // The anchor already carries its separator where one belongs, so the components follow
    // directly: "C:/x//./y" becomes "C:\x\y".
    const std::string text = read.anchor + kal::text::join(read.parts, "\\");
    return text.empty() ? "." : text;
}

/// The last component of a path by the Windows rules; none for a bare
/// drive, root or share.
std::string last_component(const std::string& path) {
    const WindowsPath read = windows_path(path);
    return read.parts.empty() ? std::string() : read.parts.back();
}

} // namespace

// Sets the order in which odpowiedz_per_baza writes its entries. A register missing here would be
// dropped from the written answer.
const std::vector<std::string>& BASE_ORDER() {
    static const std::vector<std::string> order = {"EGIB", "BDOT500", "GESUT"};
    return order;
}

// Aliases are in upper case because tokens are upper-cased before the comparison. The full names
// map to themselves, so one search covers both, and each right-hand name has to occur in
// BASE_ORDER.
const std::vector<std::pair<std::string, std::string>>& BASE_ALIASES() {
    static const std::vector<std::pair<std::string, std::string>> aliases = {
        {"EGIB", "EGIB"},  {"EGB", "EGIB"},    {"BDOT500", "BDOT500"}, {"BDOT", "BDOT500"},
        {"OT", "BDOT500"}, {"GESUT", "GESUT"}, {"GES", "GESUT"}};
    return aliases;
}

// Returns the answer in the form to be stored, or throws ValueError with a message for the user.
// The text is trimmed first, so an answer of blanks counts as empty.
Value sprawdz_odpowiedz_gml(const Value& decision, const Value& answer) {
    const Value& kind = decision["kind"];
    std::string text = kal::py::trimmed_text(answer);
    if (is_text(kind, "subset")) {
        if (text.empty()) {
            throw kal::ValueError("Podaj zadne/domyslne/wszystkie albo liste numerow dzialek.");
        }
        return Value(std::move(text));
    }
    if (is_text(kind, "text")) {
        const Value& id = decision["id"];
        constexpr std::string_view kNamespace = "gml_przestrzen_nazw:";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test.
        if (id.is_str() && id.as_str().rfind(kNamespace, 0) == 0) {
            namespace ir = kal::host::identifier_realms;
            // Looked up only for namespace questions, so other answers do not depend on that
            // module being present.
            const auto realms = kal::plugin::require_module<ir::Api>(ir::MODULE_NAME);
            const std::string& did = id.as_str();
            // The register is what follows the first ":" of the id.
            const std::string baza = did.substr(did.find(':') + 1);
            // An empty text is passed on too: what it means for a namespace is up to the
            // validator, not to the emptiness rule below.
            return Value(realms->validate_iip_namespace(baza, text));
        }
        if (text.empty()) {
            throw kal::ValueError("Odpowiedz nie moze byc pusta.");
        }
        return Value(std::move(text));
    }
    throw kal::ValueError("Nieobslugiwany typ decyzji: " + kal::py::py_str(kind));
}

// Names the registers found in a file, from the cache when path, size and modification time are
// unchanged. An empty list stands both for a file without any register and for one that could not
// be read, but only the former is cached, so a failed read is tried again.
std::vector<std::string> bazy_w_gml(const std::string& path) {
    detail::BazyCacheKey key;
    detail::RegisterScan scan;
    try {
        const kal::fs::FileStat stat = kal::fs::file_stat(path);
        if (!stat.regular) {
            return {};
        }
        // The key comes from the state before reading.
        key = detail::bazy_cache_key(path, stat);
        if (std::optional<std::vector<std::string>> hit = detail::cached_bazy(key)) {
            return *hit;
        }
        // Block by block, so memory does not grow with the file.  The file
        // is read to its end even once every register is found: a read
        // failing later still means the file could not be read.
        detail::read_blocks(path, [&scan](std::string_view block) {
            scan.feed(block);
            return true;
        });
    } catch (const kal::OsError&) {
        // Also a read failing midway: what was read proves nothing.
        return {};
    }
    const std::vector<std::string> registers = scan.registers();
    detail::store_bazy(key, registers);
    return registers;
}

// Turns "EGIB, GES=a.gml; OT=b.gml" into a map with EGIB and GESUT on a.gml and BDOT500 on b.gml.
// An answer that does not match kHead gives an empty map, meaning it is not of this form; past
// that point faults throw ValueError.
Value zrodla_z_odpowiedzi(const Value& answer) {
    static const kal::re::Regex kHead("[A-Za-z0-9 ,+]+=");
    static const kal::re::Regex kEntries("[;\n]+");
    static const kal::re::Regex kNames("[,+ ]+");
    const std::string text = kal::py::trimmed_text(answer);
    Value zrodla = Value::map();
    if (!kHead.match(text)) {
        return zrodla;
    }
    for (const std::string& raw : kEntries.split(text)) {
        const std::string part = kal::text::py_strip(raw);
        // A closing ";" or a blank line leaves an empty entry, which is no error.
        if (part.empty()) {
            continue;
        }
        // Splits at the first "=" only, so the file name may contain others.
        const std::size_t eq = part.find('=');
        if (eq == std::string::npos) {
            throw kal::ValueError("Brak '=' w '" + part + "'. Format: " + kPerBaseFormat);
        }
        const std::string names = kal::text::py_strip(part.substr(0, eq));
        // Quotes of a pasted path go: double ones first, then single ones.
        const std::string file = kal::text::py_strip(kal::text::py_strip(
            kal::text::py_strip(kal::text::py_strip(part.substr(eq + 1)), "\""), "'"));
        if (file.empty()) {
            throw kal::ValueError("Brak pliku dla " + names + ".");
        }
        for (const std::string& token : kNames.split(names)) {
            if (token.empty()) {
                continue;
            }
            const std::string wanted = kal::text::upper(token);
            const std::string* baza = nullptr;
            for (const auto& [alias, canonical] : BASE_ALIASES()) {
                if (alias == wanted) {
                    baza = &canonical;
                    break;
                }
            }
            if (baza == nullptr) {
                throw kal::ValueError("Nieznana baza '" + token +
                                      "'. Dozwolone: EGIB, BDOT500, GESUT.");
            }
            // Naming a register twice is allowed if the files differ at most in letter case; the
            // later spelling is kept. "EGIB=a.gml; EGB=b.gml" is refused, because both names mean
            // EGIB.
            if (const Value* earlier = zrodla.find(*baza);
                earlier != nullptr &&
                kal::text::lower(earlier->as_str()) != kal::text::lower(file)) {
                throw kal::ValueError("Baza " + *baza + " wskazana dwa razy z roznymi plikami.");
            }
            zrodla.set(*baza, Value(file));
        }
    }
    return zrodla;
}

// Writes the map back as an answer. If all entries share one file, the bare path is returned
// without register names; otherwise the result reads like "EGIB=a.gml; GESUT=b.gml". An empty map
// gives an empty text.
std::string odpowiedz_per_baza(const Value& zrodla) {
    std::vector<std::pair<std::string, std::string>> entries;
    std::set<std::string> files;
    for (const std::string& baza : BASE_ORDER()) {
        const Value* file = zrodla.find(baza);
        if (file != nullptr && kal::py::truthy(*file)) {
            entries.emplace_back(baza, kal::py::py_str(*file));
            // Files are compared as exact texts, so callers wanting the short form must pass one
            // spelling per file.
            files.insert(entries.back().second);
        }
    }
    if (files.size() == 1) {
        return *files.begin();
    }
    std::vector<std::string> written;
    for (const auto& [baza, file] : entries) {
        written.push_back(baza + "=" + file);
    }
    return kal::text::join(written, "; ");
}

bool czy_per_baza(const Value& answer) {
    try {
        return !zrodla_z_odpowiedzi(answer).empty();
    } catch (const kal::ValueError&) {
        // An answer whose sources do not read is not one per base.
        return false;
    }
}

// Accepts a per-register answer only if each file is among the question's candidates and really
// holds that register. The files are read through bazy_w_gml, so an unreadable one is refused like
// one without the register.
Value sprawdz_zrodlo_per_baza(const Value& decision, const Value& answer) {
    const Value zrodla = zrodla_z_odpowiedzi(answer);
    if (zrodla.empty()) {
        throw kal::ValueError(std::string("Format: ") + kPerBaseFormat);
    }
    std::vector<Value> candidates;
    // The "pliki" list comes first; the options are used only when it is missing or empty. Options
    // that are themselves per-register answers are skipped, since they combine files and are not
    // one.
    if (const Value* pliki = decision.find("pliki"); pliki != nullptr && kal::py::truthy(*pliki)) {
        candidates.assign(pliki->begin(), pliki->end());
    } else if (const Value* options = decision.find("options");
               options != nullptr && !options->is_none()) {
        for (const Value& option : *options) {
            const Value& value = option["value"];
            if (!czy_per_baza(value)) {
                candidates.push_back(value);
            }
        }
    }
    // Maps the comparison key to the candidate's own spelling, so the user's spelling may differ
    // from it. Of candidates with the same key, the last one counts.
    std::map<std::string, std::string> known;
    for (const Value& candidate : candidates) {
        known[detail::path_key(candidate)] = kal::py::py_str(candidate);
    }
    Value normalised = Value::map();
    for (const std::string& baza : zrodla.keys()) {
        const std::string& file = zrodla[baza].as_str();
        const auto real = known.find(detail::path_key(Value(file)));
        if (real == known.end()) {
            throw kal::ValueError(baza + ": plik " + file +
                                  " nie jest na liscie kandydatow - wybierz plik z opcji pytania.");
        }
        const std::vector<std::string> held = bazy_w_gml(real->second);
        if (std::find(held.begin(), held.end(), baza) == held.end()) {
            throw kal::ValueError(baza + ": plik " + last_component(real->second) +
                                  " nie ma obiektow tej bazy.");
        }
        // Stores the candidate's spelling, not the user's. Two spellings of one file thus become
        // the same text, and odpowiedz_per_baza can shorten them to a bare path.
        normalised.set(baza, Value(real->second));
    }
    return Value(odpowiedz_per_baza(normalised));
}

namespace detail {

// For comparing paths only; files are opened by their original text.
std::string path_key(const Value& path) { return kal::fs::windows_path_key(kal::py::py_str(path)); }

BazyCacheKey bazy_cache_key(const std::string& path, const kal::fs::FileStat& stat) {
    BazyCacheKey key;
    // Spellings of one path (doubled separators, "." components) share one
    // key, as their normal form does.
    key.path = path_key(Value(windows_normal_form(path)));
    key.size = stat.size;
    key.mtime_ns = stat.mtime_ns;
    return key;
}

// An empty optional means "not looked at yet", while a cached empty list means that the file holds
// no register. The list is returned as a copy, so callers cannot alter the cache.
std::optional<std::vector<std::string>> cached_bazy(const BazyCacheKey& key) {
    const auto& cache = bazy_cache();
    if (const auto hit = cache.find(key); hit != cache.end()) {
        return hit->second;
    }
    return std::nullopt;
}

// emplace leaves an existing entry as it is, so the first result for a key stays.
void store_bazy(const BazyCacheKey& key, const std::vector<std::string>& registers) {
    bazy_cache().emplace(key, registers);
}

std::size_t bazy_cache_size() { return bazy_cache().size(); }

void reset_bazy_cache() { bazy_cache().clear(); }

} // namespace detail

} // namespace kal::operat::ledger_schema_outline
