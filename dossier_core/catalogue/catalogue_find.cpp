// Finding a document's file by its name: folded names, the words each
// document type carries, the folders each type lives in, the test whether a
// file belongs to another document, and the scored search of the candidate
// folders.

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <system_error>
#include <unordered_map>

#include <unicode/uchar.h>

#include "common/core/console.hpp"
#include "common/sys/fs.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/py.hpp"
#include "dossier_core/document_types.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/store/store.hpp"

namespace kal::dossier_core::detail {

namespace {

namespace stdfs = std::filesystem;

// Turns a document row into at most one path on disk. Names are first folded to lower-case words
// without diacritics, so that a stored name and a file stem compare as plain substrings. The row's
// type then selects the folders and the words a file must carry. Files that pass are scored by
// similarity, shared words, folder and modification time, and a path comes back only when exactly
// one reaches the threshold. Folder listings are cached in an object the candidates point into, so
// it has to outlive them. The type tests also serve alone, on a path that is already recorded.
std::string lowered_type(const Value& typ_dokumentu) {
    return text::lower(py::text_or_empty(typ_dokumentu));
}

// A substring test, not a whole-word one: "operat" is also found in "operaty 2024".
bool has(const std::string& haystack, std::string_view needle) {
    return haystack.find(needle) != std::string::npos;
}

// True for an empty list, so a caller for whom "no words" means something else has to test for
// that first.
bool has_all(const std::string& haystack, const std::vector<std::string>& needles) {
    return std::all_of(needles.begin(), needles.end(),
                       [&](const std::string& n) { return has(haystack, n); });
}

/// The Polish letters and what they fold to.
std::string fold_polish(std::string_view text) {
    // Works by code point, since these letters take two bytes each in UTF-8. The letter ł needs
    // this step most: it has no Unicode decomposition, so the nfkd and strip_combining calls in
    // normalizuj_nazwe_pliku_operatu would leave it in place. Both cases fold to the lower-case
    // letter: "Żółć" becomes "zolc".
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(text, pos);
        char folded = 0;
        switch (cp) {
        case U'ą':
        case U'Ą':
            folded = 'a';
            break;
        case U'ć':
        case U'Ć':
            folded = 'c';
            break;
        case U'ę':
        case U'Ę':
            folded = 'e';
            break;
        case U'ł':
        case U'Ł':
            folded = 'l';
            break;
        case U'ń':
        case U'Ń':
            folded = 'n';
            break;
        case U'ó':
        case U'Ó':
            folded = 'o';
            break;
        case U'ś':
        case U'Ś':
            folded = 's';
            break;
        case U'ź':
        case U'Ź':
        case U'ż':
        case U'Ż':
            folded = 'z';
            break;
        default:
            break;
        }
        if (folded != 0) {
            out.push_back(folded);
        } else {
            // Other characters keep their original bytes, so the text is not re-encoded on the
            // way.
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

// Tests the Unicode general category (L or N), so letters of other alphabets count too. The
// underscore is punctuation in this scheme and therefore separates words.
bool letter_or_number(char32_t cp) {
    return (U_GET_GC_MASK(static_cast<UChar32>(cp)) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

// The matcher compares by position, so it needs one element per character; in bytes a letter such
// as ł would count twice and skew the ratio.
std::u32string code_points(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (pos < text.size()) {
        out.push_back(utf8::next(text, pos));
    }
    return out;
}

/// The stem of a path's name: the name without the extension path_suffix gives.
std::string stem_of(const stdfs::path& path) {
    const std::string name = path.filename().string();
    const std::string suffix = path_suffix(path);
    // Cuts by length only, which relies on path_suffix giving the literal tail of the name in its
    // own case.
    return name.substr(0, name.size() - suffix.size());
}

/// `text` without its last `count` code points.
std::string drop_code_points(const std::string& text, std::size_t count) {
    std::size_t end = text.size();
    while (count > 0 && end > 0) {
        --end;
        // Bytes of the form 10xxxxxx continue a UTF-8 sequence, so the loop steps back to the lead
        // byte and a character is not cut in half.
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
            --end;
        }
        --count;
    }
    return text.substr(0, end);
}

/// `nazwa` without its extension `extension` when it ends with it (compared lower-cased).
std::string name_without_extension(const std::string& nazwa, const std::string& extension) {
    if (extension.empty()) {
        return nazwa;
    }
    // Only the name is lowered here; `extension` has to arrive in lower case or it will not match.
    const std::string lowered = text::lower(nazwa);
    if (lowered.size() >= extension.size() &&
        lowered.compare(lowered.size() - extension.size(), extension.size(), extension) == 0) {
        // The cut is made on the original name and counted in code points, because lower-casing
        // may change the number of bytes. "Mapa.PDF" with ".pdf" loses four code points and gives
        // "Mapa".
        return drop_code_points(nazwa, text::code_point_len(extension));
    }
    return nazwa;
}

// One document type with the words that mark its files. The two views do not own their text, so
// what they point to has to live as long as the static table in type_tokens().
struct TypeTokens {
    std::string_view typ;
    // Holds at least one word, since type_tokens() skips rows without any; has_all over it is
    // therefore not true by default.
    std::vector<std::string> tokens;
    // Empty for a type that is not a change list; otherwise the word that, next to "wzde", marks
    // the short form of such a file's name.
    std::string_view change_list_word;
};

/// The types whose file names carry words, in the order of the table of
/// document types.
const std::vector<TypeTokens>& type_tokens() {
    // Built on the first call and kept until the program ends, so references to its entries can be
    // handed out.
    static const std::vector<TypeTokens> table = [] {
        std::vector<TypeTokens> rows;
        for (const DocumentTypeRow& row : document_types()) {
            if (!row.file_words.empty()) {
                rows.push_back(
                    {row.typ,
                     std::vector<std::string>(row.file_words.begin(), row.file_words.end()),
                     row.change_list_word});
            }
        }
        return rows;
    }();
    return table;
}

// Words that tell similar documents apart in znajdz_plik_dokumentu_operatu: if the expected name
// has one, a file gains 0.3 for having it too and loses 0.4 for lacking it. They must be written
// in folded form, without diacritics, to match.
constexpr std::string_view kSpecialWords[] = {"przegladowy",  "graniczny", "gruntowych", "egib",
                                              "sprawozdanie", "okladka",   "porownania"};

/// The words of a normalised name.
std::vector<std::string> words_of(const std::string& normalised) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < normalised.size()) {
        // With no further space, find gives npos and min turns it into the end of the text, so the
        // last word is taken as well.
        const std::size_t end = std::min(normalised.find(' ', start), normalised.size());
        if (end > start) {
            words.push_back(normalised.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

// Decides by type in three ways: change lists by their own words, operat_pdf by exclusion and then
// by name, the rest by the words of the table. The stem must already be folded, because the words
// compared with it are.
bool fits_type(const db::Row& dokument, const std::string& folded_stem) {
    const std::string typ = lowered_type(dokument.get_or("typ_dokumentu"));
    const std::string& f = folded_stem;
    // Either the long form ("wykaz", "zmian" and the type's word) or the short one ("wzde" and
    // that word) is enough. The type's table tokens are not consulted on this path.
    if (const std::string_view word = change_list_word(typ); !word.empty()) {
        return (has(f, "wykaz") && has(f, "zmian") && has(f, word)) ||
               (has(f, "wzde") && has(f, word));
    }
    if (typ == "operat_pdf") {
        // Exclusions come before the test for "operat" below, so a file carrying another type's
        // excluding word is refused even if its name also says "operat".
        for (const DocumentTypeRow& row : document_types()) {
            if (!row.operat_pdf_exclusion.empty() && has(f, row.operat_pdf_exclusion)) {
                return false;
            }
        }
        const std::string nazwa = py::text_or_empty(dokument.get_or("nazwa"));
        std::string extension =
            normalize_document_extension(Value(path_suffix(stdfs::path(nazwa))), Value(""));
        if (!contains(KNOWN_DOCUMENT_EXTENSIONS, extension)) {
            // A tail that is not a known document extension belongs to the name: in "Etap 1.2" the
            // ".2" stays and gives the word "2".
            extension.clear();
        }
        const std::vector<std::string> name_words = words_of(
            normalizuj_nazwe_pliku_operatu(Value(name_without_extension(nazwa, extension))));
        if (has(f, "operat")) {
            return true;
        }
        // Without this guard a name that folds to nothing would let has_all accept every file.
        if (!name_words.empty() && has_all(f, name_words)) {
            return true;
        }
        const std::vector<std::string> file_words = words_of(f);
        // The reverse direction: a shorter file name fits if it has at least two words and each is
        // a whole word of the document's name. For "Dokumentacja gminy Nowa" the stem "gminy nowa"
        // passes, while "gminy" alone is too little evidence.
        return file_words.size() >= 2 &&
               std::all_of(file_words.begin(), file_words.end(), [&](const std::string& w) {
                   return std::find(name_words.begin(), name_words.end(), w) != name_words.end();
               });
    }
    const std::vector<std::string>& tokens = tokeny_typu_dokumentu_operatu(Value(typ));
    // A type without words in the table sets no condition, so any file fits it.
    return tokens.empty() || has_all(f, tokens);
}

// Tells a file of another type from one that merely has an unusual name. Fitting the own type wins
// over words of other types, and a stem that carries no type's words gives false, so a recorded
// file with a free name is kept.
bool is_other_document(const db::Row& dokument, const std::string& folded_stem) {
    if (fits_type(dokument, folded_stem)) {
        return false;
    }
    const std::string typ = lowered_type(dokument.get_or("typ_dokumentu"));
    for (const TypeTokens& other : type_tokens()) {
        if (typ == other.typ) {
            continue;
        }
        if (has_all(folded_stem, other.tokens)) {
            return true;
        }
        // Change lists are also known by their short form, which the tokens alone may not cover.
        if (!other.change_list_word.empty() && has(folded_stem, "wzde") &&
            has(folded_stem, other.change_list_word)) {
            return true;
        }
    }
    return false;
}

/// Seconds since the epoch of a date-time; a naive one counts as local time.
std::optional<double> epoch_seconds(const DateTime& at) {
    std::tm fields{};
    // std::tm counts years from 1900 and months from 0.
    fields.tm_year = at.year - 1900;
    fields.tm_mon = at.month - 1;
    fields.tm_mday = at.day;
    fields.tm_hour = at.hour;
    fields.tm_min = at.minute;
    fields.tm_sec = at.second;
    std::time_t seconds = 0;
    if (at.utc_offset_minutes) {
        seconds = timegm(&fields);
        // timegm read the fields as UTC, so the offset is taken off: 12:00 at +60 minutes becomes
        // 11:00 UTC.
        seconds -= static_cast<std::time_t>(*at.utc_offset_minutes) * 60;
    } else {
        // A negative value lets mktime work out whether daylight saving time applied at that date.
        fields.tm_isdst = -1;
        seconds = std::mktime(&fields);
        if (seconds == static_cast<std::time_t>(-1)) {
            return std::nullopt;
        }
    }
    return static_cast<double>(seconds) + at.microsecond / 1e6;
}

// --- the gestalt matcher ---------------------------------------------------

struct Block {
    std::size_t i = 0;
    std::size_t j = 0;
    std::size_t size = 0;
};

// Counts the characters two texts share, by taking the longest common block and repeating on what
// lies left and right of it. It keeps references to both texts, so they have to outlive it. The
// second text is the indexed one, and swapping the two may change the result.
class Matcher {
public:
    Matcher(const std::u32string& a, const std::u32string& b) : m_a(a), m_b(b) {
        for (std::size_t j = 0; j < b.size(); ++j) {
            // Positions are added in ascending order; longest_match relies on that to stop at the
            // first one past its range.
            m_b2j[b[j]].push_back(j);
        }
        if (b.size() >= 200) {
            // In a long second text, characters that occur too often are dropped from the index,
            // as they would start too many trivial blocks. With 200 characters the limit is 3, so
            // one that occurs four times goes.
            const std::size_t popular = b.size() / 100 + 1;
            for (auto it = m_b2j.begin(); it != m_b2j.end();) {
                it = it->second.size() > popular ? m_b2j.erase(it) : std::next(it);
            }
        }
        // One slot more than b has characters, because the slot for position j is j + 1.
        m_len.assign(b.size() + 1, 0);
        m_new_len.assign(b.size() + 1, 0);
    }

    std::size_t matching_characters() {
        std::size_t matches = 0;
        // Ranges still to be compared, half open, as {a from, a to, b from, b to}. Used as a stack
        // instead of recursion; the order does not affect the sum.
        std::vector<std::array<std::size_t, 4>> queue = {{0, m_a.size(), 0, m_b.size()}};
        while (!queue.empty()) {
            // A copy, so the values stay valid after pop_back.
            const auto [alo, ahi, blo, bhi] = queue.back();
            queue.pop_back();
            const Block block = longest_match(alo, ahi, blo, bhi);
            if (block.size == 0) {
                continue;
            }
            matches += block.size;
            // Only pushed when both sides have characters left. For "abxcd" and "abcd" the first
            // block is "ab", nothing lies to its left, and the right side "xcd" against "cd" adds
            // 2, for 4 in all.
            if (alo < block.i && blo < block.j) {
                queue.push_back({alo, block.i, blo, block.j});
            }
            if (block.i + block.size < ahi && block.j + block.size < bhi) {
                queue.push_back({block.i + block.size, ahi, block.j + block.size, bhi});
            }
        }
        return matches;
    }

private:
    /// The longest block of a[alo:ahi] and b[blo:bhi] (earliest in a, then in
    /// b), among characters that are not popular, then extended over equal
    /// neighbours of any kind.
    Block longest_match(std::size_t alo, std::size_t ahi, std::size_t blo, std::size_t bhi) {
        // With no indexed match this stays at the start of both ranges with size 0, and the
        // extension below can still grow it there over popular characters.
        Block best{alo, blo, 0};
        // m_len[j + 1] holds the length of the block ending at a[i - 1], b[j].
        for (std::size_t i = alo; i < ahi; ++i) {
            m_new_touched.clear();
            const auto found = m_b2j.find(m_a[i]);
            if (found != m_b2j.end()) {
                for (const std::size_t j : found->second) {
                    if (j < blo) {
                        continue;
                    }
                    if (j >= bhi) {
                        break;
                    }
                    // Extends the block that ended one character earlier in both texts. For j = 0
                    // it reads slot 0, which is not written and so stays zero.
                    const std::size_t k = m_len[j] + 1;
                    m_new_len[j + 1] = k;
                    m_new_touched.push_back(j + 1);
                    // Strictly greater, so the earliest of equally long blocks is kept. The start
                    // follows from the end: i = 3, j = 5, k = 2 gives a block from 2 and 4.
                    if (k > best.size) {
                        best = {i + 1 - k, j + 1 - k, k};
                    }
                }
            }
            // Only the slots written are cleared, not the whole row. After the swap the spare row
            // is zero again, as the next round needs.
            for (const std::size_t index : m_touched) {
                m_len[index] = 0;
            }
            std::swap(m_len, m_new_len);
            std::swap(m_touched, m_new_touched);
        }
        // The rows are shared by successive calls, so the last one has to be cleared or its
        // lengths would leak into the next range.
        for (const std::size_t index : m_touched) {
            m_len[index] = 0;
        }
        m_touched.clear();
        // Popular characters are not in the index and break blocks apart; here they are joined on
        // if they match, without leaving the given ranges.
        while (best.i > alo && best.j > blo && m_a[best.i - 1] == m_b[best.j - 1]) {
            --best.i;
            --best.j;
            ++best.size;
        }
        while (best.i + best.size < ahi && best.j + best.size < bhi &&
               m_a[best.i + best.size] == m_b[best.j + best.size]) {
            ++best.size;
        }
        return best;
    }

    const std::u32string& m_a;
    const std::u32string& m_b;
    // Character of b to its ascending positions, without the popular ones.
    std::unordered_map<char32_t, std::vector<std::size_t>> m_b2j;
    std::vector<std::size_t> m_len;
    std::vector<std::size_t> m_new_len;
    // Slots of m_len that are not zero; swapped together with the rows.
    std::vector<std::size_t> m_touched;
    std::vector<std::size_t> m_new_touched;
};

} // namespace

std::string normalizuj_nazwe_pliku_operatu(const Value& value) {
    if (value.is_none() || (value.is_str() && value.as_str().empty())) {
        return {};
    }
    const std::string source = value.is_str() ? value.as_str() : py::py_str(value);
    // Polish letters go first, then other accented letters are split by nfkd and lose their marks.
    // "Mapa_Porównania-2" ends as "mapa porownania 2".
    const std::string decomposed =
        text::strip_combining(text::nfkd(text::lower(fold_polish(source))));
    std::string out;
    std::string word;
    std::size_t pos = 0;
    // Puts a space only between words, so separators in a row or at either end leave no trace in
    // the result.
    auto close_word = [&] {
        if (!word.empty()) {
            if (!out.empty()) {
                out.push_back(' ');
            }
            out += word;
            word.clear();
        }
    };
    while (pos < decomposed.size()) {
        const std::size_t start = pos;
        const char32_t cp = utf8::next(decomposed, pos);
        if (letter_or_number(cp)) {
            word.append(decomposed, start, pos - start);
        } else {
            close_word();
        }
    }
    close_word();
    return out;
}

// Returns a reference to static data, valid beyond the call even when the argument is a temporary.
// An empty list means the type has no words, or is not in the table.
const std::vector<std::string>& tokeny_typu_dokumentu_operatu(const Value& typ_dokumentu) {
    static const std::vector<std::string> none;
    const std::string typ = lowered_type(typ_dokumentu);
    for (const TypeTokens& entry : type_tokens()) {
        if (typ == entry.typ) {
            return entry.tokens;
        }
    }
    return none;
}

// Gives the folders in order of preference, limited to those that exist. An unreadable folder
// counts as missing, since exists reports its error in `error` and returns false.
std::vector<stdfs::path> foldery_kandydatow_dokumentu_operatu(const stdfs::path& projekt_folder,
                                                              const Value& typ_dokumentu) {
    const std::string typ = lowered_type(typ_dokumentu);
    const stdfs::path& p = projekt_folder;
    // A type with a folder of its own is looked for there, then in the
    // project's folder.
    const std::string own_folder = subfolder_dokumentu_operatu(typ_dokumentu);
    std::vector<stdfs::path> row;
    if (typ == "zewnetrzny") {
        row = {p / "OPERAT" / "importowane", p / "OPERAT", p / "OPERAT" / "wygenerowane", p};
    } else if (own_folder != "OPERAT/wygenerowane") {
        row = {p / own_folder, p};
    } else {
        row = {p / "OPERAT" / "wygenerowane", p / "OPERAT", p};
    }
    std::vector<stdfs::path> out;
    for (const stdfs::path& folder : row) {
        if (std::find(out.begin(), out.end(), folder) != out.end()) {
            continue;
        }
        std::error_code error;
        if (stdfs::exists(folder, error)) {
            out.push_back(folder);
        }
    }
    return out;
}

// Folding happens here, so callers pass the plain path; the extension plays no part in the test.
bool plik_pasuje_do_typu_dokumentu_operatu(const db::Row& dokument, const stdfs::path& path) {
    return fits_type(dokument, normalizuj_nazwe_pliku_operatu(Value(stem_of(path))));
}

bool plik_jest_innym_dokumentem_operatu(const db::Row& dokument, const stdfs::path& path) {
    return is_other_document(dokument, normalizuj_nazwe_pliku_operatu(Value(stem_of(path))));
}

// Twice the shared characters over the length of both texts, from 0 to 1. "mapa" and "mapy" share
// 3 of 4 each: 6 / 8 = 0.75.
double gestalt_ratio(std::string_view a, std::string_view b) {
    const std::u32string left = code_points(a);
    const std::u32string right = code_points(b);
    const std::size_t total = left.size() + right.size();
    // Two empty texts count as equal, which also avoids dividing by zero.
    if (total == 0) {
        return 1.0;
    }
    Matcher matcher(left, right);
    return 2.0 * static_cast<double>(matcher.matching_characters()) / static_cast<double>(total);
}

// Reads a folder once and answers later calls from memory. Null means the folder could not be
// listed, an empty list that it has no regular files. A failure is remembered too, so it is not
// tried again with the same object.
const std::vector<ListedFile>* FolderListings::files(const stdfs::path& folder) {
    // The resolved path is the key, so different spellings of one folder share a listing; the
    // entries keep the spelling of the first call.
    const std::string key = fs::resolved_path(folder).string();
    for (Listing& listing : m_folders) {
        if (listing.key == key) {
            return listing.files ? &*listing.files : nullptr;
        }
    }
    std::optional<std::vector<ListedFile>> entries;
    try {
        std::vector<ListedFile> found;
        std::error_code error;
        for (auto it = stdfs::directory_iterator(folder, error);
             !error && it != stdfs::directory_iterator(); it.increment(error)) {
            std::error_code type_error;
            if (!it->is_regular_file(type_error)) {
                continue;
            }
            const stdfs::path& path = it->path();
            found.push_back({path,
                             text::lower(path_suffix(path)),
                             normalizuj_nazwe_pliku_operatu(Value(stem_of(path))),
                             {},
                             false});
        }
        // An error halfway ends the loop as well, and the partial list is then dropped instead of
        // passing for a complete one.
        if (!error) {
            entries = std::move(found);
        }
    } catch (const std::exception&) {
        // A folder that cannot be listed has no listing: no file is found in it.
        entries.reset();
    }
    m_folders.push_back({key, folder, std::move(entries)});
    return m_folders.back().files ? &*m_folders.back().files : nullptr;
}

// Keeps a cached listing in step with a file just written. A folder not listed yet needs nothing,
// as its first reading will see the file. Appending may move the entries, so pointers taken from
// the listing earlier must not be used afterwards.
void FolderListings::note_written(const stdfs::path& file) {
    const std::string key = fs::resolved_path(file.parent_path()).string();
    for (Listing& listing : m_folders) {
        if (listing.key != key || !listing.files) {
            continue;
        }
        const stdfs::path name = file.filename();
        for (const ListedFile& entry : *listing.files) {
            // An overwritten file is already listed; a second entry would make it compete with
            // itself and turn a clear match into an ambiguous one.
            if (entry.path.filename() == name) {
                return;
            }
        }
        std::error_code error;
        if (stdfs::is_regular_file(file, error)) {
            const stdfs::path path = listing.folder / name;
            listing.files->push_back({path,
                                      text::lower(path_suffix(path)),
                                      normalizuj_nazwe_pliku_operatu(Value(stem_of(path))),
                                      {},
                                      false});
        }
        return;
    }
}

// Filters without scoring: right folder, right extension, and the words of the type. The result
// holds pointers into `listings`, which must live and stay unchanged while it is used.
SearchCandidates candidate_files_for_document(const db::Row& dokument,
                                              const stdfs::path& projekt_folder,
                                              FolderListings& listings) {
    const Value typ_value = dokument.get_or("typ_dokumentu");
    const std::string nazwa = py::text_or_empty(dokument.get_or("nazwa"));
    std::string expected_extension = normalize_document_extension(
        dokument.get_or("rozszerzenie"), Value(path_suffix(stdfs::path(nazwa))));
    const std::string exact_type = typ_value.is_str() ? typ_value.as_str() : std::string();
    // Reached when neither the row nor its name gives an extension. If it is still empty
    // afterwards, files of any extension pass.
    if (expected_extension.empty() && is_pdf_content_document_type(exact_type)) {
        expected_extension = ".pdf";
    }
    SearchCandidates out;
    out.expected_name =
        normalizuj_nazwe_pliku_operatu(Value(name_without_extension(nazwa, expected_extension)));
    const std::string typ = lowered_type(typ_value);
    const std::vector<std::string>& tokens = tokeny_typu_dokumentu_operatu(Value(typ));
    for (const stdfs::path& folder :
         foldery_kandydatow_dokumentu_operatu(projekt_folder, Value(typ))) {
        const std::vector<ListedFile>* files = listings.files(folder);
        if (files == nullptr) {
            continue;
        }
        const std::string folder_name = folder.filename().string();
        for (const ListedFile& file : *files) {
            if (!expected_extension.empty() && file.extension != expected_extension) {
                continue;
            }
            if (!tokens.empty() && !has_all(file.folded_stem, tokens)) {
                continue;
            }
            out.files.push_back({&file, folder_name});
        }
    }
    return out;
}

// Scores each candidate on its own and demands a single strong one. Two files at 0.3 or more give
// nothing, even if one scores far higher, so a wrong file is not picked by a small margin.
std::optional<stdfs::path> znajdz_plik_dokumentu_operatu(const db::Row& dokument,
                                                         const stdfs::path& projekt_folder,
                                                         FolderListings* listings,
                                                         const RecordedFiles* recorded) {
    // Declared before the candidates, which may point into it, and so destroyed after them.
    FolderListings own;
    FolderListings& used = listings != nullptr ? *listings : own;
    const SearchCandidates candidates =
        candidate_files_for_document(dokument, projekt_folder, used);
    const std::string& expected = candidates.expected_name;
    const bool with_tokens =
        !tokeny_typu_dokumentu_operatu(dokument.get_or("typ_dokumentu")).empty();
    const Value created = dokument.get_or("data_utworzenia");
    std::optional<double> created_seconds;
    if (created.is_datetime()) {
        created_seconds = epoch_seconds(created.as_datetime());
    }
    std::vector<const ListedFile*> strong;
    const Value dokument_id = dokument.get_or("id");
    for (const SearchCandidate& candidate : candidates.files) {
        // Another document's file is never this one's, however well it scores.
        if (recorded != nullptr && recorded->recorded_by_other(candidate.file->path, dokument_id)) {
            continue;
        }
        const std::string& f = candidate.file->folded_stem;
        double score = gestalt_ratio(expected, f);
        if (!expected.empty() && has(f, expected)) {
            score += 0.35;
        }
        if (with_tokens) {
            // Candidates of such a type already passed the word test, so each gets this. It alone
            // exceeds the threshold of 0.3, so a lone file with the type's words is found even if
            // its name is otherwise unlike.
            score += 0.35;
        }
        for (std::string_view word : kSpecialWords) {
            if (has(expected, word)) {
                if (has(f, word)) {
                    score += 0.3;
                } else {
                    // This more than cancels the 0.35 for the type's words, leaving the decision
                    // to the similarity and the smaller bonuses.
                    score -= 0.4;
                }
            }
        }
        if (text::lower(candidate.folder_name) == "wygenerowane") {
            score += 0.05;
        }
        if (created_seconds) {
            const ListedFile& file = *candidate.file;
            // The time is kept in the listing entry, and a failed reading is marked as well, so it
            // is attempted once per entry.
            if (!file.mtime_read) {
                file.mtime_read = true;
                try {
                    file.mtime_ns = fs::mtime_ns(file.path);
                } catch (const std::exception&) {
                    // No time bonus for a file whose time cannot be read.
                }
            }
            if (file.mtime_ns) {
                const double modified = static_cast<double>(*file.mtime_ns) / 1e9;
                const double delta = std::fabs(modified - *created_seconds);
                // Falls evenly from 0.2 at the same moment to 0 at an hour: 1800 seconds apart
                // gives 0.2 - 0.1 = 0.1. Beyond an hour nothing is taken away.
                score += std::max(0.0, 0.2 - std::min(delta, 3600.0) / 18000.0);
            }
        }
        if (score >= 0.3) {
            strong.push_back(candidate.file);
        }
    }
    if (strong.size() == 1) {
        return strong.front()->path;
    }
    if (strong.size() > 1) {
        console::warning("[OPERAT] Pomijam odzyskiwanie sciezki dokumentu " +
                         (dokument_id.is_none() ? std::string("?") : py::py_str(dokument_id)) +
                         ": niejednoznaczni kandydaci (" + std::to_string(strong.size()) + ")");
    }
    return std::nullopt;
}

} // namespace kal::dossier_core::detail
