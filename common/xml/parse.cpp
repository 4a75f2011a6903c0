#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <libxml/SAX2.h>
#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/xml/detail/internal.hpp"
#include "common/xml/xml.hpp"

namespace kal::xml {

namespace detail {

namespace {

// Loads on this thread are refused while a guarded parse runs.  The loader
// is process-wide in libxml2, so other users (schema includes) keep the
// previous loader outside our parses.
thread_local int t_guarded_parses = 0;
xmlExternalEntityLoader g_previous_loader = nullptr;

xmlParserInputPtr refusing_loader(const char* url, const char* id,
                                  xmlParserCtxtPtr context) noexcept {
    if (t_guarded_parses > 0 || g_previous_loader == nullptr) {
        return nullptr;
    }
    return g_previous_loader(url, id, context);
}

} // namespace

ErrorCapture::ErrorCapture(void* context, xmlStructuredErrorFunc handler) noexcept
    : m_previous_handler(xmlStructuredError), m_previous_context(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(context, handler);
}

ErrorCapture::~ErrorCapture() { xmlSetStructuredErrorFunc(m_previous_context, m_previous_handler); }

void ignore_error(void* /*context*/, xmlErrorPtr /*error*/) noexcept {}

namespace {

/// The largest line number and column libxml2 counts.
constexpr auto kMostCounted = static_cast<std::uint64_t>(INT_MAX);

bool too_many_lines(std::uint64_t last_line) noexcept { return last_line > kMostCounted; }

/// The column after the last byte of a line is its length plus one.
bool too_long_line(std::uint64_t line_bytes) noexcept { return line_bytes >= kMostCounted; }

} // namespace

std::string count_refusal(std::uint64_t last_line, std::uint64_t line_bytes) {
    if (too_many_lines(last_line)) {
        return "Dokument XML ma zbyt wiele wierszy (numer wiersza ponad " +
               std::to_string(kMostCounted) + ")";
    }
    if (too_long_line(line_bytes)) {
        return "Wiersz dokumentu XML jest zbyt długi (ponad " + std::to_string(kMostCounted - 1) +
               " bajtów)";
    }
    return {};
}

bool LineCount::add(const char* bytes, std::size_t size) noexcept {
    const char* const end = bytes + size;
    const char* line_start = bytes;
    for (const char* at = bytes; at < end; ++at) {
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (at == nullptr) {
            break;
        }
        ++m_line;
        line_start = at + 1;
    }
    m_line_bytes =
        line_start == bytes ? m_line_bytes + size : static_cast<std::uint64_t>(end - line_start);
    return !too_many_lines(m_line) && !too_long_line(m_line_bytes);
}

void ensure_initialised() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        g_previous_loader = xmlGetExternalEntityLoader();
        xmlSetExternalEntityLoader(refusing_loader);
    });
}

} // namespace detail

namespace {

/// One error report of libxml2, as far as the message needs it.
struct ReportedError {
    int code = 0;
    std::string message;
    std::string file;
    long line = 0;
    int column = 0;
    /// The report's own details: names (str1, str2) and a number (int1),
    /// whose meaning depends on the code.
    std::string first_name;
    std::string second_name;
    int number = 0;
};

/// What the noexcept callbacks record during one parse.
struct ParseState {
    bool failed = false;
    bool out_of_memory = false;
    /// The document's name for the messages (a path, or empty).
    std::string url;
    std::optional<ReportedError> first;
    /// The first report that an element is left unclosed at the end of the
    /// data, when it comes after the first error.
    std::optional<ReportedError> unfinished;
    std::vector<std::pair<const xmlNode*, long>> big_lines;
    /// ParserConfig::element_lines.
    bool element_lines = true;
    /// The line of the first element deeper than detail::MAX_ELEMENT_DEPTH (0: none).
    long too_deep_line = 0;
};

std::string without_line_breaks(const char* text) {
    std::string cleaned = text != nullptr ? text : "";
    for (char& c : cleaned) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    while (!cleaned.empty() && cleaned.back() == ' ') {
        cleaned.pop_back();
    }
    return cleaned;
}

ReportedError reported(const xmlError* error) {
    ReportedError entry;
    entry.code = error->code;
    entry.message = without_line_breaks(error->message);
    entry.file = error->file != nullptr ? error->file : "";
    entry.line = error->line;
    entry.column = error->int2;
    entry.first_name = without_line_breaks(error->str1);
    entry.second_name = without_line_breaks(error->str2);
    entry.number = error->int1;
    return entry;
}

void record_error(ParseState& state, const xmlError* error) noexcept {
    if (error == nullptr || error->level < XML_ERR_ERROR) {
        return;
    }
    // An entity that may be declared in the external subset, which is never
    // read: the reference stays in the tree and the document is well-formed.
    // (Undeclared entities without such a subset are fatal and cut the tree
    // short, so they fail the parse.)
    if (error->code == XML_WAR_UNDECLARED_ENTITY) {
        return;
    }
    state.failed = true;
    if (state.first && (state.unfinished || error->code != XML_ERR_TAG_NOT_FINISHED)) {
        return;
    }
    try {
        if (!state.first) {
            state.first = reported(error);
        } else {
            state.unfinished = reported(error);
        }
    } catch (const std::exception&) {
        state.out_of_memory = true;
    }
}

/// The parser context's handler; libxml2 passes the context as user data.
void record_context_error(void* context, xmlErrorPtr error) noexcept {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (parser != nullptr && parser->_private != nullptr) {
        record_error(*static_cast<ParseState*>(parser->_private), error);
    }
}

/// Reports that reach libxml2's global channel during the parse.
void record_global_error(void* state, xmlErrorPtr error) noexcept {
    if (state != nullptr) {
        record_error(*static_cast<ParseState*>(state), error);
    }
}

/// Whether the element whose start tag is being read lies deeper than
/// detail::MAX_ELEMENT_DEPTH; if so the parse is stopped and the refusal recorded.
/// libxml2 pushes an element's name after its start-tag handler, so the
/// names on its stack are the element's ancestors.
bool stopped_too_deep(void* context) noexcept {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (parser->nameNr < detail::MAX_ELEMENT_DEPTH) {
        return false;
    }
    if (parser->_private != nullptr) {
        auto& state = *static_cast<ParseState*>(parser->_private);
        if (state.too_deep_line == 0) {
            state.too_deep_line = parser->input != nullptr ? parser->input->line : 1;
        }
    }
    xmlStopParser(parser);
    return true;
}

/// Builds the element as libxml2 does, then keeps the exact start-tag line
/// where the node's own field saturates at 65535.
void start_element_with_line(void* context, const xmlChar* local_name, const xmlChar* prefix,
                             const xmlChar* uri, int namespace_count, const xmlChar** namespaces,
                             int attribute_count, int defaulted_count,
                             const xmlChar** attributes) noexcept {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (stopped_too_deep(context)) {
        return;
    }
    const xmlNode* before = parser->node;
    xmlSAX2StartElementNs(context, local_name, prefix, uri, namespace_count, namespaces,
                          attribute_count, defaulted_count, attributes);
    const xmlNode* created = parser->node;
    if (created == nullptr || created == before || created->line != 65535 ||
        parser->input == nullptr || parser->_private == nullptr) {
        return;
    }
    auto& state = *static_cast<ParseState*>(parser->_private);
    if (!state.element_lines) {
        return;
    }
    try {
        state.big_lines.emplace_back(created, static_cast<long>(parser->input->line));
    } catch (const std::exception&) {
        state.out_of_memory = true;
    }
}

struct ParserContextDeleter {
    void operator()(xmlParserCtxt* context) const noexcept { xmlFreeParserCtxt(context); }
};

struct DocDeleter {
    void operator()(xmlDoc* doc) const noexcept { xmlFreeDoc(doc); }
};

class GuardedParse {
public:
    GuardedParse() noexcept { ++detail::t_guarded_parses; }
    ~GuardedParse() { --detail::t_guarded_parses; }
    GuardedParse(const GuardedParse&) = delete;
    GuardedParse& operator=(const GuardedParse&) = delete;
    GuardedParse(GuardedParse&&) = delete;
    GuardedParse& operator=(GuardedParse&&) = delete;
};

int parser_options(const ParserConfig& config) noexcept {
    // Never NOENT, DTDLOAD, DTDATTR, DTDVALID or XINCLUDE.  libxml2 2.9 has
    // no NO_XXE; the refusing entity loader stands in for it.
    // COMPACT keeps a text of up to 15 bytes inside its node instead of a
    // block of its own (the parse of a register file makes millions of them);
    // libxml2's tree calls all know that storage, and nothing here writes a
    // node's content but through them.
    int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOCDATA | XML_PARSE_COMPACT;
    if (config.recover) {
        options |= XML_PARSE_RECOVER;
    }
    if (config.remove_blank_text) {
        options |= XML_PARSE_NOBLANKS;
    }
    if (config.huge_tree) {
        options |= XML_PARSE_HUGE;
    }
    return options;
}

/// " otwartego w wierszu N" for a report that gives the start-tag line.
std::string opened_at(int line) {
    return line > 0 ? " otwartego w wierszu " + std::to_string(line) : std::string();
}

/// The Polish sentence of a report, chosen by its code; a code outside the
/// table gets the general sentence (`generic` set).  The library's own words
/// are never part of the sentence.
std::string sentence_of(const ReportedError& error, bool& generic) {
    generic = false;
    const std::string& name = error.first_name;
    switch (error.code) {
    case XML_ERR_TAG_NOT_FINISHED:
        return "Dokument XML kończy się przed zamknięciem elementu <" + name + ">" +
               opened_at(error.number);
    case XML_ERR_TAG_NAME_MISMATCH:
        return "Znacznik zamykający </" + error.second_name + "> nie pasuje do elementu <" + name +
               ">" + opened_at(error.number);
    case XML_ERR_GT_REQUIRED:
        return name.empty() ? std::string("Znacznik nie jest zamknięty znakiem '>'")
                            : "Znacznik elementu <" + name + "> nie jest zamknięty znakiem '>'";
    case XML_ERR_DOCUMENT_START:
    case XML_ERR_DOCUMENT_EMPTY:
        return "Dokument XML jest pusty albo nie zaczyna się od znacznika";
    case XML_ERR_DOCUMENT_END:
        return "Po zamknięciu elementu głównego dokument XML ma dalszą treść";
    case XML_ERR_NAME_REQUIRED:
        return "Brak poprawnej nazwy elementu, atrybutu albo encji (znaki < i & zapisuje się w "
               "tekście jako &lt; i &amp;)";
    case XML_ERR_ENTITYREF_SEMICOL_MISSING:
        return "Odwołanie do encji nie kończy się średnikiem (znak & zapisuje się w tekście jako "
               "&amp;)";
    case XML_ERR_UNDECLARED_ENTITY:
        return "Dokument odwołuje się do niezdefiniowanej encji &" + name + ";";
    case XML_ERR_ENTITY_LOOP:
        return "Encje dokumentu odwołują się do siebie w pętli";
    case XML_ERR_LT_IN_ATTRIBUTE:
        return "Znak < w wartości atrybutu (zapisuje się go jako &lt;)";
    case XML_ERR_ATTRIBUTE_NOT_STARTED:
    case XML_ERR_ATTRIBUTE_NOT_FINISHED:
    case XML_ERR_ATTRIBUTE_WITHOUT_VALUE:
        return "Wartość atrybutu nie jest ujęta w cudzysłowy";
    case XML_ERR_ATTRIBUTE_REDEFINED:
        return "Atrybut " + name + " występuje w elemencie więcej niż raz";
    case XML_ERR_COMMENT_NOT_FINISHED:
        return "Komentarz nie jest zamknięty (brak -->)";
    case XML_ERR_CDATA_NOT_FINISHED:
        return "Sekcja CDATA nie jest zamknięta (brak ]]>)";
    case XML_ERR_PI_NOT_FINISHED:
        return "Instrukcja przetwarzania nie jest zamknięta (brak ?>)";
    case XML_ERR_RESERVED_XML_NAME:
        return "Deklaracja XML (<?xml ...?>) może stać tylko na samym początku dokumentu";
    case XML_NS_ERR_UNDEFINED_NAMESPACE:
        return "Przedrostek przestrzeni nazw " + name + ": nie jest zadeklarowany (" + name + ":" +
               error.second_name + ")";
    case XML_ERR_INVALID_CHAR:
        if (error.message.rfind("Input is not proper UTF-8", 0) == 0) {
            const std::string bytes = name.rfind("Bytes: ", 0) == 0 ? name.substr(7) : name;
            return "Dokument nie jest poprawnym tekstem UTF-8" +
                   (bytes.empty() ? std::string() : " (bajty " + bytes + ")");
        }
        return "Dokument zawiera znak niedozwolony w XML" +
               (error.number > 0 ? " (kod " + std::to_string(error.number) + ")" : std::string());
    case XML_ERR_INVALID_CHARREF:
        return "Odwołanie do znaku niedozwolonego w XML" +
               (error.number > 0 ? " (&#" + std::to_string(error.number) + ";)" : std::string());
    case XML_ERR_INVALID_ENCODING:
        return "Dokument nie jest poprawnym tekstem UTF-8";
    case XML_ERR_UNKNOWN_ENCODING:
    case XML_ERR_UNSUPPORTED_ENCODING:
        return "Nieobsługiwane kodowanie znaków" + (name.empty() ? std::string() : " " + name);
    default:
        generic = true;
        return "Dokument XML jest nieprawidłowy (błąd libxml2 nr " + std::to_string(error.code) +
               ")";
    }
}

/// The position of a report: "plik F, wiersz L, kolumna C", each part only
/// when known.
std::string position_of(const std::string& file, long line, int column) {
    std::string position = file.empty() ? std::string() : "plik " + file;
    if (line > 0) {
        position += (position.empty() ? "" : ", ") + std::string("wiersz ") + std::to_string(line);
        if (column > 0) {
            position += ", kolumna " + std::to_string(column);
        }
    }
    return position;
}

[[noreturn]] void throw_syntax_error(const ParseState& state) {
    if (state.too_deep_line > 0) {
        throw XmlSyntaxError("Elementy dokumentu XML są zagnieżdżone głębiej niż " +
                                 std::to_string(detail::MAX_ELEMENT_DEPTH) +
                                 " poziomów, granica parsera (" +
                                 position_of(state.url, state.too_deep_line, 0) + ")",
                             state.too_deep_line);
    }
    if (!state.first) {
        const std::string position = position_of(state.url, 0, 0);
        throw XmlSyntaxError("Nieprawidłowy dokument XML" +
                                 (position.empty() ? std::string() : " (" + position + ")"),
                             0);
    }
    // An error where the data ends inside an element is that element left
    // open (a cut-off file), unless it already names an unclosed comment,
    // CDATA section or instruction.
    const ReportedError* error = &*state.first;
    if (state.unfinished && state.unfinished->line == error->line &&
        state.unfinished->column == error->column && error->code != XML_ERR_COMMENT_NOT_FINISHED &&
        error->code != XML_ERR_CDATA_NOT_FINISHED && error->code != XML_ERR_PI_NOT_FINISHED) {
        error = &*state.unfinished;
    }
    if (error->code == XML_ERR_NO_MEMORY) {
        // libxml2 tells a text node past its limit as a failed allocation;
        // any other such report is memory that ran out, not a fault of the file.
        if (error->message.find("huge text node") != std::string::npos) {
            const std::string position =
                position_of(state.url.empty() ? error->file : state.url, error->line, 0);
            throw XmlSyntaxError("Tekst jednego elementu dokumentu XML przekracza " +
                                     std::to_string(XML_MAX_TEXT_LENGTH) +
                                     " bajtów, granicę parsera dla tego odczytu" +
                                     (position.empty() ? std::string() : " (" + position + ")"),
                                 error->line);
        }
        throw MemoryError(out_of_memory_text(state.url.empty() ? error->file : state.url));
    }
    bool generic = false;
    std::string message = sentence_of(*error, generic);
    std::string details =
        position_of(state.url.empty() ? error->file : state.url, error->line, error->column);
    if (generic && !error->message.empty()) {
        details += (details.empty() ? "" : "; ") + std::string("libxml2: ") + error->message;
    }
    if (!details.empty()) {
        message += " (" + details + ")";
    }
    throw XmlSyntaxError(message, error->line, error->column);
}

} // namespace

namespace {

/// What the parser reads: bytes in memory, or a file stream.  libxml2 pulls
/// them piece by piece, so that it never holds a copy of the whole input
/// beside the caller's (a register file is hundreds of megabytes).
struct InputSource {
    const char* data = nullptr;
    std::size_t left = 0;
    std::istream* stream = nullptr;
    std::size_t total = 0;
    bool read_failed = false;
    /// The lines served, and whether they passed what libxml2 counts.
    detail::LineCount lines;
    bool beyond_counts = false;
};

/// A UTF-8 byte-order mark.  Read with the encoding named, as parse() reads,
/// libxml2 takes the mark for text before the root and refuses the document,
/// so the mark is left out of what it is served; the streamed parse skips it
/// itself.  The parser's lines and columns never count it.
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

void skip_bom(InputSource& source) noexcept {
    source.data += kUtf8Bom.size();
    source.left -= kUtf8Bom.size();
    source.total += kUtf8Bom.size();
}

int read_source(void* context, char* buffer, int length) noexcept {
    auto& source = *static_cast<InputSource*>(context);
    if (length <= 0) {
        return 0;
    }
    std::size_t count = 0;
    const bool first = source.total == 0;
    if (source.stream == nullptr) {
        if (first && std::string_view(source.data, source.left).starts_with(kUtf8Bom)) {
            skip_bom(source);
        }
        count = std::min(source.left, static_cast<std::size_t>(length));
        std::memcpy(buffer, source.data, count);
        source.data += count;
        source.left -= count;
    } else {
        try {
            source.stream->read(buffer, length);
            count = static_cast<std::size_t>(source.stream->gcount());
            if (source.stream->bad()) {
                source.read_failed = true;
                return -1;
            }
        } catch (const std::exception&) {
            source.read_failed = true;
            return -1;
        }
        if (first && std::string_view(buffer, count).starts_with(kUtf8Bom)) {
            std::memmove(buffer, buffer + kUtf8Bom.size(), count - kUtf8Bom.size());
            count -= kUtf8Bom.size();
            source.total += kUtf8Bom.size();
        }
    }
    source.total += count;
    if (!source.lines.add(buffer, count)) {
        source.beyond_counts = true;
        return -1;
    }
    return static_cast<int>(count);
}

Document parse_source(InputSource& source, const ParserConfig& config, const std::string& url) {
    detail::ensure_initialised();
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        throw std::bad_alloc();
    }
    ParseState state;
    state.url = url;
    state.element_lines = config.element_lines;
    context->_private = &state;
    context->sax->serror = record_context_error;
    context->sax->startElementNs = start_element_with_line;

    std::unique_ptr<xmlDoc, DocDeleter> doc;
    {
        const GuardedParse guard;
        const detail::ErrorCapture capture(&state, record_global_error);
        // The same reading as a document in memory (xmlCtxtReadMemory), the
        // bytes decoded as UTF-8 whatever a declaration names: libxml2 takes
        // UTF-8 for no conversion at all, which a declaration would switch
        // to its own encoding but for XML_PARSE_IGNORE_ENC.
        doc.reset(xmlCtxtReadIO(context.get(), read_source, nullptr, &source,
                                url.empty() ? nullptr : url.c_str(), "UTF-8",
                                parser_options(config) | XML_PARSE_IGNORE_ENC));
    }
    if (state.out_of_memory) {
        throw MemoryError(out_of_memory_text(url));
    }
    if (state.too_deep_line > 0) {
        throw_syntax_error(state);
    }
    if (source.beyond_counts) {
        throw ValueError(source.lines.refusal());
    }
    if (source.read_failed) {
        throw OsError("Nie można odczytać pliku: " + url);
    }
    const bool broken = state.failed || context->wellFormed == 0;
    if (!doc || xmlDocGetRootElement(doc.get()) == nullptr) {
        throw_syntax_error(state);
    }
    // On bytes that are not UTF-8 libxml2 goes on reading them undecoded as
    // Latin-1, leaving a tree of mixed encodings; recovery must not keep it.
    if (context->charset != XML_CHAR_ENCODING_UTF8) {
        throw_syntax_error(state);
    }
    if (broken && !config.recover) {
        throw_syntax_error(state);
    }
    auto data = std::make_shared<detail::DocumentData>(doc.get());
    doc.release();
    data->recovered = broken;
    data->parsed_bytes = source.total;
    data->big_lines = std::move(state.big_lines);
    // The records come in parse order, and the nodes of a large file are
    // mostly allocated in that order too: often they are sorted already.
    const auto by_node = [](const std::pair<const xmlNode*, long>& a,
                            const std::pair<const xmlNode*, long>& b) {
        return std::less<const xmlNode*>()(a.first, b.first);
    };
    if (!std::is_sorted(data->big_lines.begin(), data->big_lines.end(), by_node)) {
        std::stable_sort(data->big_lines.begin(), data->big_lines.end(), by_node);
    }
    return detail::Access::document(std::move(data));
}

} // namespace

Document parse(std::string_view bytes, const ParserConfig& config, const std::string& url) {
    InputSource source;
    source.data = bytes.data();
    source.left = bytes.size();
    return parse_source(source, config, url);
}

namespace {

/// Serves a sequence of text pieces to libxml2 as one input, without
/// copying them into one block first.
struct PieceSource {
    const std::vector<std::string_view>* pieces = nullptr;
    std::size_t piece = 0;
    std::size_t offset = 0;
    /// The lines served; when they pass what libxml2 counts, the read stops
    /// and `error` is thrown after the parse.
    detail::LineCount lines;
    std::exception_ptr error;
};

int read_pieces(void* context, char* buffer, int length) noexcept {
    auto& source = *static_cast<PieceSource*>(context);
    int written = 0;
    while (written < length && source.piece < source.pieces->size()) {
        const std::string_view piece = (*source.pieces)[source.piece];
        const std::size_t left = piece.size() - source.offset;
        if (left == 0) {
            ++source.piece;
            source.offset = 0;
            continue;
        }
        const std::size_t take = std::min(left, static_cast<std::size_t>(length - written));
        std::memcpy(buffer + written, piece.data() + source.offset, take);
        source.offset += take;
        written += static_cast<int>(take);
    }
    if (!source.lines.add(buffer, static_cast<std::size_t>(written))) {
        source.error = std::make_exception_ptr(ValueError(source.lines.refusal()));
        return -1;
    }
    return written;
}

int close_pieces(void* /*context*/) noexcept { return 0; }

std::size_t total_size(const std::vector<std::string_view>& pieces) noexcept {
    std::size_t size = 0;
    for (const auto piece : pieces) {
        size += piece.size();
    }
    return size;
}

/// The offset just past the start tag the parser is reading: element
/// callbacks come while it stands on the closing ">" or "/>".
std::size_t start_tag_end(const xmlParserCtxtPtr parser, std::size_t offset) noexcept {
    const xmlParserInputPtr input = parser->input;
    if (input == nullptr || input->cur == nullptr || input->end == nullptr) {
        return offset;
    }
    if (input->cur < input->end && *input->cur == '>') {
        return offset + 1;
    }
    if (input->end - input->cur >= 2 && input->cur[0] == '/' && input->cur[1] == '>') {
        return offset + 2;
    }
    return offset;
}

/// The byte offset of the parser's position in the whole input.  The input
/// is UTF-8 read as UTF-8, so the decoded buffer and the bytes agree.
std::size_t input_offset(const xmlParserCtxtPtr parser) noexcept {
    const xmlParserInputPtr input = parser->input;
    if (input == nullptr || input->base == nullptr || input->cur == nullptr) {
        return 0;
    }
    return static_cast<std::size_t>(input->consumed) +
           static_cast<std::size_t>(input->cur - input->base);
}

std::string qualified_name(const xmlChar* prefix, const xmlChar* local_name) {
    std::string name;
    if (prefix != nullptr) {
        name = detail::to_string(prefix) + ":";
    }
    return name + detail::to_string(local_name);
}

/// Sets the hardened options, the document's name and its first line on a
/// new context; an input read through callbacks goes through the UTF-8
/// handler as parse() reads.
void configure_context(xmlParserCtxtPtr context, bool through_callbacks, const ParserConfig& config,
                       const std::string& url, long first_line) {
    xmlCtxtUseOptions(context, parser_options(config) | XML_PARSE_IGNORE_ENC);
    if (context->input != nullptr) {
        if (!url.empty() && context->input->filename == nullptr) {
            context->input->filename =
                reinterpret_cast<const char*>(xmlStrdup(detail::xml_chars(url)));
        }
        context->input->line = static_cast<int>(std::max(1L, first_line));
    }
    // The bytes are UTF-8 whatever a declaration names (XML_PARSE_IGNORE_ENC).
    // One piece in memory is read as it stands, without the handler's copy of all of it.
    if (through_callbacks) {
        if (xmlCharEncodingHandlerPtr utf8 = xmlFindCharEncodingHandler("UTF-8")) {
            xmlSwitchToEncoding(context, utf8);
        }
    }
}

/// A context reading the pieces with the hardened options, `sax` (null: the
/// tree builder) and UTF-8 forced as in parse().  The pieces, one or several,
/// are served through callbacks as parse() serves its bytes: libxml2 then
/// holds only the stretch it is reading, never a copy of the whole input, and
/// applies the limits parse() applies.
std::unique_ptr<xmlParserCtxt, ParserContextDeleter>
piece_context(PieceSource& source, xmlSAXHandler* sax, const ParserConfig& config,
              const std::string& url, long first_line) {
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlCreateIOParserCtxt(
        sax, nullptr, read_pieces, close_pieces, &source, XML_CHAR_ENCODING_NONE));
    if (!context) {
        throw std::bad_alloc();
    }
    configure_context(context.get(), true, config, url, first_line);
    return context;
}

/// Serves a stream to libxml2 a block at a time.  A failure of the stream,
/// or lines past what libxml2 counts, stops the read; the error is thrown
/// after the parse.
struct StreamSource {
    std::istream* in = nullptr;
    std::size_t read = 0;
    std::exception_ptr error;
    detail::LineCount lines;
};

int read_stream(void* context, char* buffer, int length) noexcept {
    auto& source = *static_cast<StreamSource*>(context);
    try {
        source.in->read(buffer, length);
        const auto got = static_cast<std::size_t>(source.in->gcount());
        if (source.in->bad()) {
            throw OsError("Nie można odczytać dokumentu XML");
        }
        source.read += got;
        if (!source.lines.add(buffer, got)) {
            throw ValueError(source.lines.refusal());
        }
        return static_cast<int>(got);
    } catch (const std::exception&) {
        source.error = std::current_exception();
        return -1;
    }
}

/// The state of one streamed parse; the parser context's `_private` points
/// at its ParseState base, so the shared callbacks work unchanged.
struct StreamState : ParseState {
    StreamHandler* handler = nullptr;
    std::shared_ptr<detail::DocumentData> data;
    int depth = 0;
    /// The child of the root being read, and where its line records begin.
    xmlNode* child = nullptr;
    std::size_t child_lines = 0;
    /// Where the text of the next child of the root begins.
    std::size_t next_begin = 0;
    /// The last child of the root the handler kept (null: none), and the
    /// line records below the kept children.
    xmlNode* kept_last = nullptr;
    std::vector<std::pair<const xmlNode*, long>> kept_lines;
    std::exception_ptr handler_error;
};

StreamState& stream_state(xmlParserCtxtPtr parser) noexcept {
    return *static_cast<StreamState*>(static_cast<ParseState*>(parser->_private));
}

/// Runs a handler call; its exception stops the parse and is rethrown later.
template <class Call>
void call_handler(xmlParserCtxtPtr parser, StreamState& state, Call&& call) noexcept {
    if (state.handler_error) {
        return;
    }
    try {
        call();
    } catch (const std::exception&) {
        // Carried across libxml2's C frames and rethrown as it was.
        state.handler_error = std::current_exception();
        xmlStopParser(parser);
    }
}

/// The first node of the root after those the handler kept.
xmlNode* first_unkept(const StreamState& state, xmlNode* root) noexcept {
    return state.kept_last != nullptr ? state.kept_last->next : root->children;
}

/// Frees the nodes of the root from `first` to `last` (both included; null:
/// to the end).
void free_nodes(xmlNode* first, const xmlNode* last) noexcept {
    while (first != nullptr) {
        xmlNode* next = first->next;
        const bool at_last = first == last;
        xmlUnlinkNode(first);
        xmlFreeNode(first);
        if (at_last) {
            break;
        }
        first = next;
    }
}

/// Hands the finished child to the handler with its line records, then
/// frees it and every node of the root before it back to the last child
/// kept, unless the handler keeps it.
void hand_over_child(xmlParserCtxtPtr parser, StreamState& state, xmlNode* root, xmlNode* child,
                     std::size_t end) noexcept {
    auto fate = StreamHandler::ChildFate::freed;
    if (child != nullptr && child->type == XML_ELEMENT_NODE && state.data) {
        const std::size_t begin = std::min(state.next_begin, end);
        call_handler(parser, state, [&] {
            auto& lines = state.data->big_lines;
            lines.assign(state.big_lines.begin() + static_cast<std::ptrdiff_t>(std::min(
                                                       state.child_lines, state.big_lines.size())),
                         state.big_lines.end());
            std::sort(lines.begin(), lines.end(),
                      [](const std::pair<const xmlNode*, long>& a,
                         const std::pair<const xmlNode*, long>& b) {
                          return std::less<const xmlNode*>()(a.first, b.first);
                      });
            state.handler->child(detail::Access::element(child, state.data), begin, end);
            fate = state.handler->child_fate();
            if (fate == StreamHandler::ChildFate::kept) {
                state.kept_lines.insert(state.kept_lines.end(), lines.begin(), lines.end());
            }
        });
        if (state.handler_error) {
            fate = StreamHandler::ChildFate::freed;
        }
        state.data->big_lines.clear();
    }
    state.next_begin = std::max(state.next_begin, end);
    state.big_lines.resize(std::min(state.child_lines, state.big_lines.size()));
    if (fate == StreamHandler::ChildFate::kept) {
        state.kept_last = child;
        return;
    }
    if (fate == StreamHandler::ChildFate::freed_with_kept) {
        state.kept_last = nullptr;
        state.kept_lines = {};
    }
    free_nodes(first_unkept(state, root), child);
}

void stream_start_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                          const xmlChar* uri, int namespace_count, const xmlChar** namespaces,
                          int attribute_count, int defaulted_count,
                          const xmlChar** attributes) noexcept {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    StreamState& state = stream_state(parser);
    if (state.depth == 1) {
        state.child_lines = state.big_lines.size();
    }
    start_element_with_line(context, local_name, prefix, uri, namespace_count, namespaces,
                            attribute_count, defaulted_count, attributes);
    ++state.depth;
    if (state.depth == 1 && parser->node != nullptr && parser->myDoc != nullptr) {
        try {
            state.data = std::make_shared<detail::DocumentData>(parser->myDoc);
        } catch (const std::exception&) {
            state.out_of_memory = true;
            xmlStopParser(parser);
            return;
        }
        xmlNode* root = parser->node;
        state.next_begin = start_tag_end(parser, input_offset(parser));
        call_handler(parser, state, [&] {
            state.handler->root(detail::Access::element(root, state.data), state.next_begin,
                                "</" + qualified_name(prefix, local_name) + ">");
        });
    } else if (state.depth == 2) {
        state.child = parser->node;
    }
}

void stream_end_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                        const xmlChar* uri) noexcept {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    StreamState& state = stream_state(parser);
    xmlSAX2EndElementNs(context, local_name, prefix, uri);
    if (state.depth == 2 && parser->node != nullptr) {
        hand_over_child(parser, state, parser->node, state.child, input_offset(parser));
        state.child = nullptr;
    }
    --state.depth;
}

/// The state of an outline scan.
struct OutlineState : ParseState {
    DocumentOutline outline;
    int depth = 0;
};

OutlineState& outline_state(void* context) noexcept {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    return *static_cast<OutlineState*>(static_cast<ParseState*>(parser->_private));
}

void outline_start_element(void* context, const xmlChar* local_name, const xmlChar* prefix,
                           const xmlChar* /*uri*/, int /*namespace_count*/,
                           const xmlChar** /*namespaces*/, int /*attribute_count*/,
                           int /*defaulted_count*/, const xmlChar** /*attributes*/) noexcept {
    OutlineState& state = outline_state(context);
    if (stopped_too_deep(context)) {
        return;
    }
    ++state.depth;
    if (state.depth == 1) {
        try {
            const auto parser = static_cast<xmlParserCtxtPtr>(context);
            state.outline.header_size = start_tag_end(parser, input_offset(parser));
            state.outline.footer = "</" + qualified_name(prefix, local_name) + ">";
        } catch (const std::exception&) {
            state.out_of_memory = true;
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        }
    }
}

void outline_end_element(void* context, const xmlChar* /*local_name*/, const xmlChar* /*prefix*/,
                         const xmlChar* /*uri*/) noexcept {
    OutlineState& state = outline_state(context);
    if (state.depth == 2) {
        try {
            state.outline.child_ends.push_back(
                input_offset(static_cast<xmlParserCtxtPtr>(context)));
        } catch (const std::exception&) {
            state.out_of_memory = true;
            xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
        }
    }
    --state.depth;
}

// Content handlers that take nothing.  libxml2 gathers a comment's or a
// text's characters only for a handler that wants them, and its messages
// quote what it gathered, so the outline offers them all to report a fault
// in the very words of a parse that builds the tree.
void ignore_characters(void* /*context*/, const xmlChar* /*text*/, int /*length*/) noexcept {}
void ignore_comment(void* /*context*/, const xmlChar* /*text*/) noexcept {}
void ignore_instruction(void* /*context*/, const xmlChar* /*target*/,
                        const xmlChar* /*data*/) noexcept {}
void ignore_reference(void* /*context*/, const xmlChar* /*name*/) noexcept {}

} // namespace

void parse_streamed(std::string_view bytes, const ParserConfig& config, StreamHandler& handler,
                    const std::string& url) {
    parse_streamed(StreamInput{{bytes}, 1}, config, handler, url);
}

namespace {

/// Runs a streamed parse on a new context; `input_size` tells where the
/// input ends once it has been read (`source_error`, when set, is the
/// failure of the input itself).
void run_streamed(xmlParserCtxtPtr context, const ParserConfig& config, StreamHandler& handler,
                  const std::string& url, const std::function<std::size_t()>& input_size,
                  const std::exception_ptr* source_error) {
    StreamState state;
    state.url = url;
    state.element_lines = config.element_lines;
    state.handler = &handler;
    context->_private = static_cast<ParseState*>(&state);
    context->sax->serror = record_context_error;
    context->sax->startElementNs = stream_start_element;
    context->sax->endElementNs = stream_end_element;
    {
        const GuardedParse guard;
        const detail::ErrorCapture capture(&state, record_global_error);
        xmlParseDocument(context);
    }
    // The document belongs to the stream's own data from here on, whatever
    // the outcome: libxml2 leaves it to the caller.
    xmlDoc* doc = context->myDoc;
    context->myDoc = nullptr;
    if (!state.data && doc != nullptr) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (state.handler_error) {
        std::rethrow_exception(state.handler_error);
    }
    if (source_error != nullptr && *source_error) {
        std::rethrow_exception(*source_error);
    }
    if (state.out_of_memory) {
        throw MemoryError(out_of_memory_text(url));
    }
    if (state.too_deep_line > 0) {
        throw_syntax_error(state);
    }
    const bool broken = state.failed || context->wellFormed == 0;
    xmlNode* root = doc != nullptr && state.data ? xmlDocGetRootElement(doc) : nullptr;
    if (root == nullptr || context->charset != XML_CHAR_ENCODING_UTF8) {
        throw_syntax_error(state);
    }
    if (broken && !config.recover) {
        throw_syntax_error(state);
    }
    // A recovered tree may end inside children of the root; they are handed
    // over as they stand.
    state.child_lines = 0;
    const std::size_t size = input_size();
    while (true) {
        xmlNode* first = first_unkept(state, root);
        while (first != nullptr && first->type != XML_ELEMENT_NODE) {
            first = first->next;
        }
        if (first == nullptr) {
            break;
        }
        hand_over_child(context, state, root, first, size);
        if (state.handler_error) {
            std::rethrow_exception(state.handler_error);
        }
    }
    if (state.kept_last != nullptr) {
        free_nodes(state.kept_last->next, nullptr);
        std::sort(
            state.kept_lines.begin(), state.kept_lines.end(),
            [](const std::pair<const xmlNode*, long>& a, const std::pair<const xmlNode*, long>& b) {
                return std::less<const xmlNode*>()(a.first, b.first);
            });
        state.data->big_lines = std::move(state.kept_lines);
    }
}

} // namespace

void parse_streamed(const StreamInput& input, const ParserConfig& config, StreamHandler& handler,
                    const std::string& url) {
    detail::ensure_initialised();
    const std::size_t size = total_size(input.pieces);
    // A first line already past what libxml2 counts is refused before any read.
    if (const std::string refusal = detail::LineCount(input.first_line).refusal();
        !refusal.empty()) {
        throw ValueError(refusal);
    }
    if (size == 0) {
        // Nothing to read; the whole parse gives the same refusal.
        (void)parse(std::string_view(""), config, url);
        return;
    }
    PieceSource source;
    source.pieces = &input.pieces;
    source.lines = detail::LineCount(input.first_line);
    auto context = piece_context(source, nullptr, config, url, input.first_line);
    run_streamed(
        context.get(), config, handler, url, [size] { return size; }, &source.error);
}

void parse_streamed(std::istream& in, const ParserConfig& config, StreamHandler& handler,
                    const std::string& url) {
    detail::ensure_initialised();
    if (in.peek() == std::istream::traits_type::eof()) {
        if (in.bad()) {
            throw OsError("Nie można odczytać dokumentu XML");
        }
        // Nothing to read; the whole parse gives the same refusal.
        (void)parse(std::string_view(""), config, url);
        return;
    }
    StreamSource source;
    source.in = &in;
    std::unique_ptr<xmlParserCtxt, ParserContextDeleter> context(xmlCreateIOParserCtxt(
        nullptr, nullptr, read_stream, close_pieces, &source, XML_CHAR_ENCODING_NONE));
    if (!context) {
        throw std::bad_alloc();
    }
    configure_context(context.get(), true, config, url, 1);
    run_streamed(
        context.get(), config, handler, url, [&source] { return source.read; }, &source.error);
}

DocumentOutline outline_document(std::string_view bytes, const ParserConfig& config,
                                 const std::string& url) {
    detail::ensure_initialised();
    if (bytes.empty()) {
        (void)parse(bytes, config, url);
        return {};
    }
    const std::vector<std::string_view> pieces{bytes};
    PieceSource source;
    source.pieces = &pieces;
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = outline_start_element;
    sax.endElementNs = outline_end_element;
    sax.characters = ignore_characters;
    sax.ignorableWhitespace = ignore_characters;
    sax.cdataBlock = ignore_characters;
    sax.comment = ignore_comment;
    sax.processingInstruction = ignore_instruction;
    sax.reference = ignore_reference;
    sax.serror = record_context_error;
    OutlineState state;
    state.url = url;
    auto context = piece_context(source, &sax, config, url, 1);
    context->_private = static_cast<ParseState*>(&state);
    {
        const GuardedParse guard;
        const detail::ErrorCapture capture(&state, record_global_error);
        xmlParseDocument(context.get());
    }
    if (source.error) {
        std::rethrow_exception(source.error);
    }
    if (state.out_of_memory) {
        throw MemoryError(out_of_memory_text(url));
    }
    if (state.too_deep_line > 0) {
        throw_syntax_error(state);
    }
    const bool broken = state.failed || context->wellFormed == 0;
    if (state.outline.footer.empty() || context->charset != XML_CHAR_ENCODING_UTF8 || broken) {
        throw_syntax_error(state);
    }
    return std::move(state.outline);
}

Document parse_file(const std::string& path, const ParserConfig& config) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        throw FileNotFoundError("Nie znaleziono pliku: " + path);
    }
    std::ifstream in;
    if (!std::filesystem::is_directory(path, error)) {
        in.open(path, std::ios::binary);
    }
    if (!in.is_open()) {
        throw OsError("Nie można otworzyć pliku: " + path);
    }
    // The parser pulls the file piece by piece: the whole text is never
    // held in memory beside the tree.
    return parse(in, config, path);
}

Document parse(std::istream& in, const ParserConfig& config, const std::string& url) {
    InputSource source;
    source.stream = &in;
    return parse_source(source, config, url);
}

} // namespace kal::xml
