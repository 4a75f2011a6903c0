// The engine: the load phase (read, clean, parse, index), the lookups that
// ignore namespaces and letter case, and the parse driver.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <new>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "common/core/console.hpp"
#include "common/core/error_kinds.hpp"
#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/sys/clock.hpp"
#include "common/sys/fs.hpp"
#include "common/sys/hash.hpp"
#include "common/text/decoding.hpp"
#include "common/text/text.hpp"
#include "common/text/utf8.hpp"
#include "common/value/numbers.hpp"
#include "common/xml/element.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "register_reader/detail/internal.hpp"
#include "register_reader/register_reader.hpp"

namespace kal::register_reader {

namespace detail {

namespace {

bool ascii_only(std::string_view text) {
    for (const unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

char ascii_lower_char(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string lower_name(std::string_view local) {
    return ascii_only(local) ? text::ascii_lower(local) : text::lower(local);
}

bool name_is(const xml::Element& element, std::string_view lower) {
    const std::string_view local = element.local_name_view();
    if (!ascii_only(local)) {
        return lower_name(local) == lower;
    }
    if (local.size() != lower.size()) {
        return false;
    }
    for (std::size_t i = 0; i < local.size(); ++i) {
        if (ascii_lower_char(local[i]) != lower[i]) {
            return false;
        }
    }
    return true;
}

bool name_has(const xml::Element& element, std::string_view lower) {
    const std::string_view local = element.local_name_view();
    if (!ascii_only(local)) {
        return lower_name(local).find(lower) != std::string::npos;
    }
    if (lower.size() > local.size()) {
        return false;
    }
    for (std::size_t start = 0; start + lower.size() <= local.size(); ++start) {
        std::size_t i = 0;
        while (i < lower.size() && ascii_lower_char(local[start + i]) == lower[i]) {
            ++i;
        }
        if (i == lower.size()) {
            return true;
        }
    }
    return false;
}

std::string without_hashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '#') {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<double> number_of(const Value& value) {
    try {
        if (value.is_str()) {
            return py::py_float(value.as_str());
        }
        if (value.is_number()) {
            return value.as_float();
        }
    } catch (const std::exception&) {
        // A value that is no number gives none.
    }
    return std::nullopt;
}

std::string fixed(double value, int decimals) { return py::fixed(value, decimals); }

std::string shortest(double value) { return py::py_repr_float(value); }

Value pair_value(std::string first, std::string second) {
    return Value::tuple({Value(std::move(first)), Value(std::move(second))});
}

} // namespace detail

using namespace detail;

void IdMap::insert_or_replace(const std::string& key, const xml::Element& element) {
    const auto found = m_index.find(std::string_view(key));
    if (found != m_index.end()) {
        m_entries[*found].second = element;
        return;
    }
    m_entries.emplace_back(key, element);
    try {
        m_index.insert(m_entries.size() - 1);
    } catch (...) {
        m_entries.pop_back();
        throw;
    }
}

const xml::Element* IdMap::find(std::string_view key) const {
    const auto found = m_index.find(key);
    return found == m_index.end() ? nullptr : &m_entries[*found].second;
}

GMLParserEngine::GMLParserEngine(std::string path) : filepath(std::move(path)) {}

std::string GMLParserEngine::gml_uri() const {
    const auto found = ns_map.find("gml");
    return found == ns_map.end() || found->second.empty() ? std::string(kGmlNamespace)
                                                          : found->second;
}

std::string GMLParserEngine::xlink_uri() const {
    const auto found = ns_map.find("xlink");
    return found == ns_map.end() || found->second.empty() ? std::string(kXlinkNamespace)
                                                          : found->second;
}

std::optional<std::string> GMLParserEngine::reference(const xml::Element& element) const {
    return element.get("{" + xlink_uri() + "}href");
}

std::string GMLParserEngine::gml_id_of(const xml::Element& element) const {
    return element.get("{" + gml_uri() + "}id").value_or("");
}

std::string GMLParserEngine::_strip_ns(std::string_view tag) {
    return xml::local_name_after_brace(tag);
}

bool GMLParserEngine::_name_has(const xml::Element& element, std::string_view lower) {
    return name_has(element, lower);
}

std::optional<std::string>
GMLParserEngine::_get_text(const xml::Element& node,
                           std::initializer_list<std::string_view> names) {
    std::optional<std::string> found;
    node.walk([&](const xml::Element& element) {
        for (const auto name : names) {
            if (name_is(element, lower_name(name))) {
                std::string value = text::py_strip(element.full_text());
                if (!value.empty()) {
                    found = std::move(value);
                    return false;
                }
                break;
            }
        }
        return true;
    });
    return found;
}

std::vector<std::string>
GMLParserEngine::_get_direct_child_values(const xml::Element& node,
                                          std::initializer_list<std::string_view> names) {
    std::vector<std::string> values;
    node.each_element_child([&](const xml::Element& child) {
        for (const auto name : names) {
            if (name_is(child, lower_name(name))) {
                std::string value = text::py_strip(child.full_text());
                if (!value.empty() &&
                    std::find(values.begin(), values.end(), value) == values.end()) {
                    values.push_back(std::move(value));
                }
                break;
            }
        }
        return true;
    });
    return values;
}

std::string GMLParserEngine::_resolve_dictionary(const std::optional<std::string>& raw,
                                                 std::string_view dict_type) {
    if (!raw || raw->empty()) {
        return "";
    }
    const std::string code = text::py_strip(*raw);
    static const std::vector<
        std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
        labels = {
            {"PRAWO", {{"1", "Własność"}, {"2", "Władanie samoistne"}}},
            {"WLADANIE",
             {{"1", "Użytkowanie wieczyste"},
              {"2", "Trwały zarząd"},
              {"3", "Zarząd"},
              {"4", "Użytkowanie"},
              {"5", "Inny rodzaj władania"},
              {"6", "Wykonywanie prawa własności SP i innych praw rzeczowych"},
              {"7", "Gospodarowanie zasobem nieruchomości SP/JST"},
              {"8", "Gospodarowanie gruntem SP pokrytym wodami"},
              {"9", "Wykonywanie zadań zarządcy dróg publicznych"}}},
        };
    const std::string type = text::upper(dict_type);
    for (const auto& [name, table] : labels) {
        if (name != type) {
            continue;
        }
        for (const auto& [key, label] : table) {
            if (key == code) {
                return label;
            }
        }
    }
    return code;
}

void GMLParserEngine::_index_objects() {
    const std::string id_name = "{" + gml_uri() + "}id";
    root->walk([&](const xml::Element& element) {
        auto id = element.get(id_name);
        if (!id || id->empty()) {
            id = element.get("id");
        }
        if (id && !id->empty()) {
            id_map.insert_or_replace(*id, element);
        }
        return true;
    });
}

namespace {

bool removed_control(std::uint32_t cp) {
    return cp <= 0x08 || cp == 0x0B || cp == 0x0C || (cp >= 0x0E && cp <= 0x1F);
}

bool hex_digit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::uint32_t hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}

/// Removes the control characters an XML document may not hold and the
/// whole numeric references to them ("&#10;" or "&#x201E;" stay as they are)
/// from text[0, size) in place, the kept bytes moved to the front; `kept` is
/// their count.  Unless `final`, the text goes on past `size`: the removal
/// stops before a reference that may run past it and returns its place
/// (`size` otherwise), the bytes from there on left as they were.
std::size_t remove_controls(char* text, std::size_t size, std::size_t& kept, bool final) {
    std::size_t out = 0;
    for (std::size_t i = 0; i < size;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 && removed_control(c)) {
            ++i;
            continue;
        }
        if (c == '&' && !final && i + 2 >= size) {
            kept = out;
            return i;
        }
        if (c == '&' && i + 2 < size && text[i + 1] == '#') {
            std::size_t j = i + 2;
            const bool hex = j < size && text[j] == 'x';
            j += hex ? 1 : 0;
            const std::size_t digits_start = j;
            std::uint32_t value = 0;
            while (j < size && (hex ? hex_digit(text[j]) : (text[j] >= '0' && text[j] <= '9'))) {
                if (value < 0x1000000) {
                    value = value * (hex ? 16 : 10) +
                            (hex ? hex_value(text[j]) : static_cast<std::uint32_t>(text[j] - '0'));
                }
                ++j;
            }
            if (!final && j >= size) {
                kept = out;
                return i;
            }
            if (j > digits_start && removed_control(value)) {
                if (j < size && text[j] == ';') {
                    ++j;
                }
                i = j;
                continue;
            }
        }
        text[out++] = text[i++];
    }
    kept = out;
    return size;
}

/// The text of the bytes by the one decoding of register files
/// (xml::decode_register_bytes: a mix of two encodings is refused), without
/// the control characters an XML document may not hold and without the
/// numeric references to them.  Valid UTF-8 (what a register file holds) is
/// cleaned where it stands, so that the file's bytes are held once.
std::string clean_register_text(std::string bytes, const std::string& path = {}) {
    std::string text = xml::decode_register_bytes(std::move(bytes), path);
    std::size_t kept = 0;
    remove_controls(text.data(), text.size(), kept, true);
    text.resize(kept);
    return text;
}

/// A register file read as clean_register_text() gives it, a block at a
/// time: the bytes are hashed and checked as they come, and only valid UTF-8
/// is served (cleaned as it stands, decoding nothing); at the first byte
/// that is not, or when the file fails, the stream ends early and says so,
/// and the whole file must be read by clean_register_text() instead.
class CleanedRegisterStream : public std::streambuf {
public:
    CleanedRegisterStream(std::istream& file, std::size_t block, bool digest = true)
        : m_file(file), m_block(block), m_digest_on(digest) {}

    /// Whether what was served is not the file's cleaned text (a byte that
    /// is not UTF-8, or a failed read).
    bool abandoned() const { return m_abandoned; }
    /// Whether the whole file has been read.
    bool finished() const { return m_finished; }
    std::size_t file_bytes() const { return m_total; }
    /// The digest of the file's bytes, once finished (when digesting).
    std::string sha256_hex() { return m_digest.hex(); }

protected:
    int_type underflow() override {
        while (!m_finished && !m_abandoned) {
            if (fill()) {
                return traits_type::to_int_type(m_served[0]);
            }
        }
        return traits_type::eof();
    }

private:
    /// Reads the next block; true when it gave bytes to serve.
    bool fill() {
        const std::size_t carried = m_pending.size();
        m_pending.resize(carried + m_block);
        m_file.read(m_pending.data() + carried, static_cast<std::streamsize>(m_block));
        const auto count = static_cast<std::size_t>(m_file.gcount());
        m_pending.resize(carried + count);
        if (m_file.bad()) {
            m_abandoned = true;
            return false;
        }
        if (m_digest_on) {
            m_digest.update(std::string_view(m_pending).substr(carried));
        }
        m_total += count;
        const bool final = count < m_block;
        // A sequence cut by the block's end is checked with the next block.
        const std::size_t whole = final ? m_pending.size() : whole_sequences_end(m_pending);
        if (!utf8::is_valid(std::string_view(m_pending).substr(m_checked, whole - m_checked))) {
            m_abandoned = true;
            return false;
        }
        m_checked = whole;
        std::size_t kept = 0;
        const std::size_t stop = remove_controls(m_pending.data(), whole, kept, final);
        m_served.assign(m_pending.data(), kept);
        m_pending.erase(0, stop);
        m_checked -= stop;
        m_finished = final;
        setg(m_served.data(), m_served.data(), m_served.data() + m_served.size());
        return kept > 0;
    }

    /// The end of the whole UTF-8 sequences of `bytes`: before a lead byte
    /// among the last three whose sequence the bytes do not hold whole.
    static std::size_t whole_sequences_end(std::string_view bytes) {
        const std::size_t size = bytes.size();
        for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
            const auto byte = static_cast<unsigned char>(bytes[size - back]);
            if (byte < 0x80) {
                return size;
            }
            if (byte >= 0xC0) {
                const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                return back < length ? size - back : size;
            }
        }
        return size;
    }

    std::istream& m_file;
    std::size_t m_block;
    bool m_digest_on;
    std::string m_pending;
    std::size_t m_checked = 0;
    std::string m_served;
    hash::Sha256Stream m_digest;
    std::size_t m_total = 0;
    bool m_finished = false;
    bool m_abandoned = false;
};

/// The digest by which the feature filter knows an identifier (FNV-1a, 64
/// bits): two identifiers with one digest only keep a feature that the
/// reader could do without.
std::uint64_t identifier_digest(std::string_view identifier) {
    std::uint64_t digest = 14695981039346656037ULL;
    for (const char c : identifier) {
        digest = (digest ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    return digest;
}

/// Visits every attribute of the subtree whose local name is "id" or "href",
/// in any namespace or none, with the element that holds it: every
/// identifier the reader indexes and every reference it follows are among
/// them.
template <class Visit> void each_identifier_attribute(const xml::Element& subtree, Visit&& visit) {
    subtree.walk([&](const xml::Element& element) {
        for (const auto& [name, value] : element.attributes()) {
            const std::string local = xml::local_name_after_brace(name);
            if (local == "id") {
                visit(element, false, value);
            } else if (local == "href") {
                visit(element, true, value);
            }
        }
        return true;
    });
}

/// Whether the reader may follow a reference held by `element` in a feature
/// (`holds_share`: one with a share in it).  It never follows one of a
/// parcel's boundary points (punktGranicyDzialki: the parcels find their
/// points by coordinates, and no lookup takes an element of that name), save
/// inside a share, whose every reference the owners' pass follows.
bool followed_reference(const xml::Element& element, bool holds_share) {
    return holds_share || !name_has(element, "punktgranicy");
}

/// Whether an element is one the reader's passes over the whole tree pick
/// by name, boundary points aside (they are read as the file streams):
/// buildings, land-use rows and contours, shares, parcels (the history
/// extractor's too).
bool picked_by_name(const xml::Element& element) {
    return name_is(element, "egb_budynek") || name_has(element, "klasouzytek") ||
           name_has(element, "kontur") || name_has(element, "udzial") ||
           (name_has(element, "dzialka") && name_has(element, "ewidencyjna"));
}

/// The first reading of the feature filter: of each root child (by its
/// place among them) whether an element in it is picked by name, the
/// digests of its identifiers and of those named by the references in it
/// that the reader may follow (the "#" dropped, as the reader looks them
/// up), each child freed once read.  The reader reaches a child that is
/// picked by name, one that a followed reference of a child it reaches
/// names, and one holding an identifier given more than once (the index
/// keeps the last element under it, in the place of the first).
class ReferenceScan : public xml::StreamHandler {
public:
    void root(const xml::Element& /*root*/, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {}
    void child(const xml::Element& child, std::size_t /*begin*/, std::size_t /*end*/) override {
        const std::size_t at = m_picked.size();
        bool holds_share = false;
        bool picked = false;
        child.walk([&](const xml::Element& element) {
            holds_share = holds_share || name_has(element, "udzial");
            picked = picked || picked_by_name(element);
            return true;
        });
        m_picked.push_back(picked);
        each_identifier_attribute(
            child, [&](const xml::Element& element, bool reference, const std::string& value) {
                if (!reference) {
                    m_identifiers.emplace_back(identifier_digest(value), at);
                } else if (followed_reference(element, holds_share)) {
                    m_references.emplace_back(at, identifier_digest(without_hashes(value)));
                }
            });
    }

    /// Of each root child, whether the reader reaches it.
    std::vector<bool> reached() {
        std::vector<bool> reached = std::move(m_picked);
        std::sort(m_identifiers.begin(), m_identifiers.end());
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < reached.size(); ++i) {
            if (reached[i]) {
                pending.push_back(i);
            }
        }
        const auto reach = [&](std::size_t child) {
            if (!reached[child]) {
                reached[child] = true;
                pending.push_back(child);
            }
        };
        for (std::size_t i = 1; i < m_identifiers.size(); ++i) {
            if (m_identifiers[i].first == m_identifiers[i - 1].first) {
                reach(m_identifiers[i - 1].second);
                reach(m_identifiers[i].second);
            }
        }
        // The references in order of their children, each child's at one place.
        std::sort(m_references.begin(), m_references.end());
        while (!pending.empty()) {
            const std::size_t child = pending.back();
            pending.pop_back();
            auto from = std::lower_bound(m_references.begin(), m_references.end(),
                                         std::pair<std::size_t, std::uint64_t>(child, 0));
            for (; from != m_references.end() && from->first == child; ++from) {
                auto target =
                    std::lower_bound(m_identifiers.begin(), m_identifiers.end(),
                                     std::pair<std::uint64_t, std::size_t>(from->second, 0));
                for (; target != m_identifiers.end() && target->first == from->second; ++target) {
                    reach(target->second);
                }
            }
        }
        m_identifiers = {};
        m_references = {};
        return reached;
    }

private:
    std::vector<bool> m_picked;
    /// (identifier digest, child).
    std::vector<std::pair<std::uint64_t, std::size_t>> m_identifiers;
    /// (child, digest of the identifier the reference names).
    std::vector<std::pair<std::size_t, std::uint64_t>> m_references;
};

/// The second reading: the tree of the root children the reader reaches
/// (ReferenceScan::reached), the others freed as soon as they are read; no
/// pass of the reader looks at anything else, so the records are those of
/// the whole tree.  The boundary points, which only their own pass reads,
/// go to `on_point` in the order of the file, from every child.
class FeatureFilter : public xml::StreamHandler {
public:
    FeatureFilter(std::vector<bool> reached, std::function<void(const xml::Element&)> on_root,
                  std::function<void(const xml::Element&)> on_point)
        : m_reached(std::move(reached)), m_on_root(std::move(on_root)),
          m_on_point(std::move(on_point)) {}

    void root(const xml::Element& root, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {
        m_root = root;
        m_on_root(root);
    }
    void child(const xml::Element& child, std::size_t /*begin*/, std::size_t /*end*/) override {
        child.walk([this](const xml::Element& element) {
            if (name_has(element, "punktgraniczny")) {
                m_on_point(element);
            }
            return true;
        });
        m_keep = m_children < m_reached.size() && m_reached[m_children];
        ++m_children;
    }
    ChildFate child_fate() override { return m_keep ? ChildFate::kept : ChildFate::freed; }

    /// The root; nothing when the file did not give the children the first
    /// reading gave (it changed in between).
    std::optional<xml::Element> take_root() {
        if (m_children != m_reached.size()) {
            return std::nullopt;
        }
        return std::move(m_root);
    }

private:
    std::vector<bool> m_reached;
    std::function<void(const xml::Element&)> m_on_root;
    std::function<void(const xml::Element&)> m_on_point;
    std::optional<xml::Element> m_root;
    std::size_t m_children = 0;
    bool m_keep = false;
};

/// Why a register file that is not well-formed XML is not read, in Polish:
/// the file, the line and column of the first fault, the parser's own words
/// after them.
std::string syntax_failure_reason(const std::string& path, const XmlSyntaxError& failure) {
    std::string reason = "plik „" + path + "” nie jest poprawnym dokumentem XML";
    if (failure.line() > 0) {
        reason += ": błąd w wierszu " + std::to_string(failure.line());
        if (failure.column() > 0) {
            reason += ", kolumnie " + std::to_string(failure.column());
        }
    }
    reason += "; nie odczytano żadnych danych (" + std::string(failure.what()) + ")";
    return reason;
}

/// The text of a register file read whole, as clean_register_text() gives
/// it; a file of two encodings mixed is refused as its parse refuses a
/// byte that is not UTF-8.
std::string whole_register_text(std::string bytes, const std::string& path) {
    try {
        return clean_register_text(std::move(bytes), path);
    } catch (const XmlSyntaxError& failure) {
        throw XmlSyntaxError(syntax_failure_reason(path, failure), failure.line());
    }
}

/// Refuses a register file whose prolog declares a document type, before
/// any parse of it.
void refuse_document_type(const std::string& path) {
    if (const auto line = xml::file_document_type_line(path)) {
        throw XmlSyntaxError(std::string(xml::DOCUMENT_TYPE_REFUSED), *line);
    }
}

std::string local_iso(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    DateTime value(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec, 0, static_cast<int>(local.tm_gmtoff / 60));
    return value.isoformat();
}

std::string now_iso() {
    DateTime now = clock::now();
    now.microsecond = 0;
    return now.isoformat();
}

} // namespace

std::string detail::clean_register_text_for_tests(std::string_view bytes) {
    return clean_register_text(std::string(bytes));
}

std::optional<std::string> detail::streamed_register_text_for_tests(std::string_view bytes,
                                                                    std::size_t block) {
    std::istringstream file{std::string(bytes)};
    CleanedRegisterStream cleaned(file, block);
    std::string out;
    for (int c = cleaned.sbumpc(); c != std::char_traits<char>::eof(); c = cleaned.sbumpc()) {
        out.push_back(static_cast<char>(c));
    }
    if (cleaned.abandoned() || !cleaned.finished()) {
        return std::nullopt;
    }
    return out;
}

namespace {

/// The parser settings of a register file.  It comes from outside: no size
/// limit, as the reader needs it; entities, DTDs and the network stay off.
/// No recovery: a document that is not well-formed (cut short, a tag left
/// open) would give a part of the register as if it were the whole, so it
/// fails the read instead.
xml::ParserConfig register_parser_config() {
    return host::guarded_markup::safe_xml_parser(/*huge_tree=*/true, /*remove_blank_text=*/true,
                                                 /*recover=*/false);
}

/// The file opened to be parsed as it is read; nothing when it is beyond
/// what the parser takes or cannot be opened (it is then read whole).
std::optional<std::ifstream> open_for_streaming(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(fs::Path(path), error);
    if (error || size > static_cast<std::uintmax_t>(INT_MAX)) {
        return std::nullopt;
    }
    std::ifstream file(fs::Path(path), std::ios::binary);
    if (!file.is_open()) {
        return std::nullopt;
    }
    return file;
}

constexpr std::size_t kStreamBlock = std::size_t{1} << 20;

/// The register file's tree of the features the reader can reach, read in
/// two passes of CleanedRegisterStream (the references first, then the
/// features reached), with the size and digest of its bytes; nothing when the
/// file must be read whole instead (it is not all UTF-8, a read failed, or
/// the parse refused it: the whole reading gives the refusal as it always
/// has).
struct FilteredTree {
    xml::Element root;
    std::size_t bytes = 0;
    std::string sha256;
};

/// One pass of `handler` over the cleaned text of the file, giving the
/// size and digest of the file's bytes in `bytes` and `sha256`; false when
/// the file must be read whole instead.
bool filter_pass(const std::string& path, const xml::ParserConfig& config,
                 xml::StreamHandler& handler, std::size_t& bytes, std::string& sha256) {
    std::optional<std::ifstream> file = open_for_streaming(path);
    if (!file) {
        return false;
    }
    CleanedRegisterStream cleaned(*file, kStreamBlock);
    std::istream in(&cleaned);
    try {
        xml::parse_streamed(in, config, handler, path);
    } catch (const std::exception&) {
        return false;
    }
    // The parse read to the end; whatever it left is read now, so that the
    // digest is the file's and no text went unparsed.
    if (in.rdbuf()->sgetc() != std::char_traits<char>::eof() || cleaned.abandoned() ||
        !cleaned.finished()) {
        return false;
    }
    bytes = cleaned.file_bytes();
    sha256 = cleaned.sha256_hex();
    return true;
}

/// The tree of FeatureFilter, which gives the root and the boundary points
/// to `on_root` and `on_point` as it reads them.
std::optional<FilteredTree>
filtered_register_tree(const std::string& path, const xml::ParserConfig& config,
                       std::function<void(const xml::Element&)> on_root,
                       std::function<void(const xml::Element&)> on_point) {
    // Both readings are digested: the second keeps the children by their
    // places in the first, so a file that changed in between is read whole.
    std::size_t first_bytes = 0;
    std::string first_sha256;
    ReferenceScan scan;
    if (!filter_pass(path, config, scan, first_bytes, first_sha256)) {
        return std::nullopt;
    }
    std::size_t bytes = 0;
    std::string sha256;
    FeatureFilter filter(scan.reached(), std::move(on_root), std::move(on_point));
    if (!filter_pass(path, config, filter, bytes, sha256)) {
        return std::nullopt;
    }
    std::optional<xml::Element> root = filter.take_root();
    if (!root || bytes != first_bytes || sha256 != first_sha256) {
        return std::nullopt;
    }
    return FilteredTree{std::move(*root), bytes, std::move(sha256)};
}

} // namespace

void stream_register_file(const std::string& path, xml::StreamHandler& handler,
                          const std::function<void()>& restart) {
    // The two ways of reading of the load phase, below.
    refuse_document_type(path);
    const auto config = register_parser_config();
    if (std::optional<std::ifstream> file = open_for_streaming(path)) {
        CleanedRegisterStream cleaned(*file, kStreamBlock, /*digest=*/false);
        std::istream in(&cleaned);
        bool whole = false;
        try {
            xml::parse_streamed(in, config, handler, path);
            whole = in.rdbuf()->sgetc() == std::char_traits<char>::eof() && !cleaned.abandoned() &&
                    cleaned.finished();
        } catch (const std::exception&) {
            // Read whole below, which gives the refusal as the load phase does.
        }
        if (whole) {
            return;
        }
        restart();
    }
    const std::string cleaned = whole_register_text(fs::read_file_bytes(path), path);
    try {
        xml::parse_streamed(std::string_view(cleaned), config, handler, path);
    } catch (const XmlSyntaxError& failure) {
        throw XmlSyntaxError(syntax_failure_reason(path, failure), failure.line());
    }
}

void GMLParserEngine::set_namespaces(const xml::Element& root_element) {
    ns_map.clear();
    for (const auto& [prefix, uri] : root_element.declarations()) {
        if (!prefix.empty()) {
            ns_map.emplace(prefix, uri);
        }
    }
    if (!ns_map.count("xlink")) {
        ns_map["xlink"] = std::string(kXlinkNamespace);
    }
    if (!ns_map.count("gml")) {
        ns_map["gml"] = std::string(kGmlNamespace);
    }
}

void GMLParserEngine::load_phase() {
    refuse_document_type(filepath);
    // The reader never asks an element's line, so no table of them is kept.
    auto config = register_parser_config();
    config.element_lines = false;
    // A file of valid UTF-8 (what a register file holds) is parsed as it is
    // read, so that its text never stands whole beside the tree, and only the
    // features the reader reaches are kept (FeatureFilter), the boundary
    // points read on the way; any other file (and one beyond what the parser
    // takes) is read whole, decoded and cleaned first.
    std::string points;
    std::optional<FilteredTree> streamed = filtered_register_tree(
        filepath, config,
        [this](const xml::Element& streamed_root) { set_namespaces(streamed_root); },
        [this, &points](const xml::Element& point) {
            if (std::optional<BorderPoint> found = _border_point(point)) {
                found->append_to(points);
            }
        });
    m_streamed_points.reset();
    std::string cleaned;
    std::string sha256;
    std::size_t bytes = 0;
    if (streamed) {
        sha256 = std::move(streamed->sha256);
        bytes = streamed->bytes;
    } else {
        std::string whole = fs::read_file_bytes(filepath);
        sha256 = hash::sha256_hex(whole);
        bytes = whole.size();
        cleaned = whole_register_text(std::move(whole), filepath);
    }
    const fs::Path absolute = std::filesystem::absolute(fs::Path(filepath)).lexically_normal();
    struct stat info {};
    std::string modified;
    if (::stat(filepath.c_str(), &info) == 0) {
        modified = local_iso(info.st_mtime);
    }
    Value metadata = Value::map();
    metadata.set("path", absolute.string());
    metadata.set("sha256", sha256);
    metadata.set("bytes", static_cast<std::int64_t>(bytes));
    metadata.set("file_modified_at", modified);
    metadata.set("loaded_at", now_iso());
    source_metadata = metadata;

    if (streamed) {
        root = std::move(streamed->root);
        streamed.reset();
        m_streamed_points = std::move(points);
    } else {
        points = {};
        try {
            m_document = std::make_shared<xml::Document>(xml::parse(cleaned, config, filepath));
        } catch (const XmlSyntaxError& failure) {
            throw XmlSyntaxError(syntax_failure_reason(filepath, failure), failure.line());
        }
        cleaned = std::string();
        root = m_document->root();
    }
    set_namespaces(*root);
    _index_objects();
    ledger_timeline_reader_extractor = bindings().ledger_timeline_reader->make_extractor(
        *root, id_map.entries(), ns_map, source_metadata);
}

Value GMLParserEngine::parse(bool use_kontury) {
    (void)bindings();
    std::error_code error;
    if (!std::filesystem::exists(fs::Path(filepath), error)) {
        read_status = std::string(kReadMissing);
        return Value::list();
    }
    try {
        load_phase();
        _parse_border_points();
        _map_land_use_reverse();
        _build_reverse_share_map();
        _collect_data(use_kontury);
        _parse_kontury_geometrie();
        read_status = std::string(kReadOk);
        read_error.clear();
        return parcel_data;
    } catch (const std::bad_alloc&) {
        // Memory that ran out is no fault of the file: it ends the call.
        throw MemoryError(out_of_memory_text(filepath));
    } catch (const MemoryError&) {
        throw MemoryError(out_of_memory_text(filepath));
    } catch (const std::exception& failure) {
        read_status = std::string(kReadFailed);
        read_error = failure.what();
        console::warning(std::string("Krytyczny błąd parsowania: ") + failure.what());
        std::cerr << "register_reader: " << error_kind_name(failure) << ": " << failure.what()
                  << "\n";
        return Value::list();
    }
}

} // namespace kal::register_reader
