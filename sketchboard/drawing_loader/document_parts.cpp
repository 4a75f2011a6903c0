// Reading the document part by part.  A register file of a hundred megabytes
// would take several times its size as a whole tree, so the parse hands over
// each child of the root as soon as it is complete and frees it afterwards.
// Everything the passes need of a part is taken while it is there: the
// register tables read its elements into their rows, the snapshot passes get
// its features, and the stretch of text of a part with presentations is
// noted, since presentations can only be applied once every owner is read.
// When those parts make one presentation tree, a reading on one thread
// keeps them in its tree instead, and they are not parsed a second time.
//
// When the caller allows more than one thread, a large text is first
// outlined (read without a tree, which also finds any fault the whole parse
// would) and then read in stretches of whole parts on several threads.  Each
// stretch keeps its records, messages and console lines apart, and the
// results are taken in document order, so the outcome is the one of a
// single reading.  Otherwise nothing but the caller's thread reads.

#include "sketchboard/drawing_loader/detail/document_parts.hpp"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/sys/threads.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/drawing_loader/detail/element_access.hpp"
#include "sketchboard/drawing_loader/detail/import_scratch.hpp"
#include "sketchboard/drawing_loader/detail/packed_text.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/snapshots.hpp"
#include "sketchboard/drawing_loader/detail/source_features.hpp"
#include "sketchboard/drawing_loader/detail/tables.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

constexpr ReaderPass kTableOrder[TABLE_PASSES] = {ReaderPass::egib, ReaderPass::bdot500,
                                                  ReaderPass::gesut, ReaderPass::prpog};

/// A reading that keeps the parts with presentations judges their share of
/// the text from this much text on (see PartsReader).
constexpr std::size_t kKeptShareAfterBytes = std::size_t{1} << 20;

/// More threads than this gain little: the passes after the reading stay
/// on one thread.
constexpr std::size_t kMaxThreads = 16;

/// The parser settings of a register file and of its parts: the hardened
/// parser without its size limits (a register file may hold a text node
/// past libxml2's 10 MB, such as a long coordinate list).
xml::ParserConfig register_file_parser() {
    return host::guarded_markup::safe_xml_parser(/*huge_tree=*/true, /*remove_blank_text=*/false,
                                                 /*recover=*/false);
}

/// The threads the importer's caller allows the reading, on this machine.
std::size_t reading_threads(const RORIZUImporter& importer) {
    return std::min(threads::usable_threads(importer.worker_threads), kMaxThreads);
}

/// While alive, `objects` and `errors` of the importer are those of the row.
class RowRedirect {
public:
    RowRedirect(RORIZUImporter& importer, RowSink& sink) : m_importer(importer), m_sink(sink) {
        std::swap(m_importer.objects, m_sink.objects);
        std::swap(m_importer.errors, m_sink.errors);
    }
    ~RowRedirect() {
        std::swap(m_importer.objects, m_sink.objects);
        std::swap(m_importer.errors, m_sink.errors);
    }
    RowRedirect(const RowRedirect&) = delete;
    RowRedirect& operator=(const RowRedirect&) = delete;
    RowRedirect(RowRedirect&&) = delete;
    RowRedirect& operator=(RowRedirect&&) = delete;

private:
    RORIZUImporter& m_importer;
    RowSink& m_sink;
};

/// Reads the element into its row when the table has one for it.
void read_into_row(RORIZUImporter& importer, const ReaderPassTable& table,
                   std::vector<RowSink>& rows, const xml::Element& elem) {
    const std::size_t row = table.row_of(elem);
    if (row == NO_ROW || row >= rows.size()) {
        return;
    }
    const RowRedirect redirect(importer, rows[row]);
    table.read(importer, elem, row);
}

/// read_into_row() of an element whose namespace is `uri`.
void read_into_row(RORIZUImporter& importer, const ReaderPassTable& table,
                   std::vector<RowSink>& rows, const xml::Element& elem, std::string_view uri) {
    if (!table.only_namespace.empty() && uri != table.only_namespace) {
        return;
    }
    read_into_row(importer, table, rows, elem);
}

template <class T> void append_moved(std::vector<T>& target, std::vector<T>& source) {
    if (target.empty()) {
        target = std::move(source);
    } else {
        target.insert(target.end(), std::make_move_iterator(source.begin()),
                      std::make_move_iterator(source.end()));
    }
    source = std::vector<T>();
}

/// Appends the rows in their order to `objects` and `errors`, then finishes.
void close_table(RORIZUImporter& importer, const ReaderPassTable& table,
                 std::vector<RowSink>& rows) {
    for (RowSink& sink : rows) {
        append_moved(importer.objects, sink.objects);
        append_moved(importer.errors, sink.errors);
    }
    rows = std::vector<RowSink>();
    if (table.finish != nullptr) {
        table.finish(importer);
    }
}

std::array<const ReaderPassTable*, TABLE_PASSES> registered_tables() {
    std::array<const ReaderPassTable*, TABLE_PASSES> tables{};
    for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
        tables[i] = registered_entry(kTableOrder[i]).table;
    }
    return tables;
}

/// The line number of every offset, counted once over the text.
class LineCounter {
public:
    explicit LineCounter(std::string_view text) : m_text(text) {}
    /// The line of `offset`; offsets must come in ascending order.
    long line_at(std::size_t offset) {
        offset = std::min(offset, m_text.size());
        m_line += static_cast<long>(
            std::count(m_text.begin() + static_cast<std::ptrdiff_t>(m_offset),
                       m_text.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
        m_offset = offset;
        return m_line;
    }

private:
    std::string_view m_text;
    std::size_t m_offset = 0;
    long m_line = 1;
};

struct Stretch {
    std::size_t begin = 0;
    std::size_t end = 0;
    long first_line = 1;
};

} // namespace

void run_table_over_tree(RORIZUImporter& importer, const ReaderPassTable& table,
                         const xml::Element& root) {
    std::vector<RowSink> rows(table.rows);
    if (table.reads_root) {
        read_into_row(importer, table, rows, root);
    }
    root.each_element_child([&](const xml::Element& part) {
        walk_subtree(part, [&](const xml::Element& node) {
            read_into_row(importer, table, rows, node);
            return true;
        });
        return true;
    });
    close_table(importer, table, rows);
}

// --- one stretch ------------------------------------------------------------------

PartsReader::PartsReader(const RORIZUImporter& settings, std::size_t text_shift, bool reads_root,
                         std::size_t keep_bytes, std::size_t text_size)
    : m_tables(registered_tables()), m_text_shift(text_shift), m_reads_root(reads_root),
      m_keep_bytes(keep_bytes), m_text_size(text_size) {
    m_worker.source_store = settings.source_store;
    m_worker.source_program = settings.source_program;
    m_worker.source_version = settings.source_version;
    for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
        if (m_tables[i] != nullptr) {
            m_result.rows[i].resize(m_tables[i]->rows);
        }
    }
}

void PartsReader::root(const xml::Element& root, std::size_t start_tag_end,
                       const std::string& end_tag) {
    m_result.start_tag_end = start_tag_end;
    m_result.end_tag = end_tag;
    if (m_keep_bytes > 0) {
        m_kept_root = root;
    }
    if (m_reads_root) {
        m_result.epsg_ended = detect_epsg_below(m_worker, root);
        // The root's children are not there yet: the driver reads it whole
        // once the parse is done.
        for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
            m_result.root_rows[i] = m_tables[i] != nullptr && m_tables[i]->reads_root &&
                                    m_tables[i]->row_of(root) != NO_ROW;
        }
    }
}

void PartsReader::child(const xml::Element& part, std::size_t begin, std::size_t end) {
    m_fate = ChildFate::freed;
    if (!m_result.epsg_ended) {
        m_result.epsg_ended = detect_epsg_below(m_worker, part);
    }
    bool has_presentation = false;
    m_cursor = begin + m_text_shift;
    if (m_packing != nullptr) {
        // Nothing before this part is read as it stands any more.
        m_packing->pack_below(m_cursor);
    }
    walk_subtree(part, [&](const xml::Element& node) {
        const std::string_view uri = node.namespace_uri_view();
        for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
            if (m_tables[i] != nullptr) {
                read_into_row(m_worker, *m_tables[i], m_result.rows[i], node, uri);
            }
        }
        // Only members of the GML namespace hold features.
        if (uri == GML_NS) {
            const std::size_t first = m_result.features.size();
            collect_member_features(node, m_result.features);
            if (m_text) {
                for (std::size_t i = first; i < m_result.features.size(); ++i) {
                    share_source_text(m_result.features[i], end + m_text_shift);
                }
            }
        }
        if (!has_presentation && node.local_name_view() == "PrezentacjaGraficzna") {
            has_presentation = true;
        }
        return true;
    });
    if (has_presentation) {
        m_result.presentation_spans.emplace_back(begin + m_text_shift, end + m_text_shift);
        if (m_kept_root) {
            m_kept_bytes += end - begin;
            // Their share of the text read so far, over the whole text.
            const bool share_fits =
                end < kKeptShareAfterBytes ||
                static_cast<double>(m_kept_bytes) * static_cast<double>(m_text_size) <=
                    static_cast<double>(m_keep_bytes) * static_cast<double>(end);
            if (m_kept_bytes <= m_keep_bytes && share_fits) {
                m_fate = ChildFate::kept;
            } else {
                m_fate = ChildFate::freed_with_kept;
                m_kept_root.reset();
            }
        }
    }
}

void PartsReader::share_source_text(SourceFeature& feature, std::size_t part_end) {
    const std::string& written = feature.xml.as_str();
    const std::string_view text(m_text->whole());
    if (written.size() < 2 || written[0] != '<' || part_end > text.size()) {
        return;
    }
    const std::size_t name_end = written.find_first_of(" \t\r\n/>", 1);
    if (name_end == std::string::npos) {
        return;
    }
    // The element's start tag from the cursor on.
    const std::string_view start_of_tag(written.data(), name_end);
    std::size_t pos = m_cursor;
    for (;; ++pos) {
        pos = text.find(start_of_tag, pos);
        if (pos == std::string_view::npos || pos + name_end >= part_end) {
            return;
        }
        const char after = text[pos + name_end];
        if (is_xml_space(after) || after == '/' || after == '>') {
            break;
        }
    }
    std::optional<TextPieces> pieces =
        written_text_pieces(written, text.substr(pos, part_end - pos), m_declarations);
    if (!pieces) {
        return;
    }
    feature.xml = Value::joined_text(std::move(pieces->pieces), m_text, m_declarations);
    m_cursor = pos + pieces->source_used;
}

PartsResult PartsReader::take() {
    if (m_result.epsg_ended && m_worker.epsg_code != 0) {
        m_result.epsg_code = m_worker.epsg_code;
    }
    ImportScratch& scratch = m_worker.scratch();
    m_result.awaiting_building = std::move(scratch.awaiting_building);
    m_result.control_points_read = scratch.control_points_read;
    if (m_kept_root && !m_result.presentation_spans.empty()) {
        m_result.kept_root = std::move(m_kept_root);
    }
    m_kept_root.reset();
    return std::move(m_result);
}

// --- the whole document --------------------------------------------------------------

std::size_t& DocumentParts::parallel_threshold() noexcept {
    static std::size_t threshold = std::size_t{8} << 20;
    return threshold;
}

std::size_t& DocumentParts::min_stretch_bytes() noexcept {
    // Long enough that the threads do not spend their time on the header
    // each stretch repeats.
    static std::size_t bytes = std::size_t{1} << 20;
    return bytes;
}

DocumentParts::DocumentParts(RORIZUImporter& importer) : m_importer(importer) {}

void DocumentParts::read_shared_text(std::string text, const std::string& url) {
    m_shared_text = std::make_shared<PackedText>(std::move(text));
    read_text(m_shared_text->whole(), url);
    // What the reading on this thread has not packed yet, or all of a
    // reading in stretches, whose threads have ended.
    m_shared_text->pack_all();
}

std::string DocumentParts::text_of(const std::string& text, std::size_t offset,
                                   std::size_t size) const {
    return shares(text) ? m_shared_text->substr(offset, size) : text.substr(offset, size);
}

void DocumentParts::read_text(const std::string& text, const std::string& url) {
    m_url = url;
    // Only the caller decides whether other threads may run the readers.
    if (reading_threads(m_importer) > 1 && text.size() >= parallel_threshold()) {
        read_in_stretches(text, url);
    } else {
        parts_on_this_thread(text, url);
    }
    if (std::find(m_root_rows.begin(), m_root_rows.end(), true) != m_root_rows.end()) {
        // A root that is a record of its own (a file of one control point)
        // is needed whole; such a file is small.
        const std::string packed =
            shares(text) && m_shared_text->packed() ? text_of(text, 0, text.size()) : std::string();
        const xml::Document whole =
            xml::parse(packed.empty() ? text : packed, register_file_parser(), url);
        read_root_rows(whole.root());
    }
}

void DocumentParts::read_root_rows(const xml::Element& root) {
    const auto tables = registered_tables();
    for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
        if (!m_root_rows[i] || tables[i] == nullptr) {
            continue;
        }
        std::vector<RowSink> first(tables[i]->rows);
        read_into_row(m_importer, *tables[i], first, root);
        if (m_rows[i].size() < first.size()) {
            m_rows[i].resize(first.size());
        }
        for (std::size_t row = 0; row < first.size(); ++row) {
            append_moved(first[row].objects, m_rows[i][row].objects);
            append_moved(first[row].errors, m_rows[i][row].errors);
            m_rows[i][row] = std::move(first[row]);
        }
    }
    m_root_rows = {};
}

void DocumentParts::parts_on_this_thread(const std::string& text, const std::string& url) {
    // The readers' lines wait until the whole file has parsed: a file that
    // turns out malformed prints only its failure.
    // The parts with presentations stay in the tree when they are few.
    PartsReader reader(m_importer, 0, true, kept_presentation_bytes(), text.size());
    if (shares(text)) {
        reader.share_text(m_shared_text, m_shared_text.get());
    }
    console::CapturedLines lines;
    {
        const console::ConsoleCapture capture;
        xml::parse_streamed(text, register_file_parser(), reader, url);
        lines = capture.lines();
    }
    std::vector<PartsResult> results;
    results.push_back(reader.take());
    results.front().console_text = std::move(lines);
    if (results.front().kept_root) {
        m_kept_root = std::move(results.front().kept_root);
        m_kept_prolog = text_of(text, 0, results.front().start_tag_end) + results.front().end_tag;
    } else {
        keep_presentation_text(text, results.front().start_tag_end, results.front().end_tag,
                               results);
    }
    take_results(results);
}

void DocumentParts::read_in_stretches(const std::string& text, const std::string& url) {
    const auto config = register_file_parser();
    // The outline refuses a faulty text as the whole parse would, before
    // any reader has run.
    const xml::DocumentOutline outline = xml::outline_document(text, config, url);
    if (outline.child_ends.empty()) {
        // Nothing to share out.
        parts_on_this_thread(text, url);
        return;
    }
    const std::string_view whole(text);
    const std::string_view header = whole.substr(0, outline.header_size);

    const std::size_t threads = reading_threads(m_importer);
    const std::size_t body = text.size() - outline.header_size;
    const std::size_t target = std::max(min_stretch_bytes(), body / (threads * 4));
    std::vector<Stretch> stretches;
    LineCounter lines(whole);
    const long header_breaks = lines.line_at(outline.header_size) - 1;
    std::size_t begin = outline.header_size;
    for (std::size_t i = 0; i < outline.child_ends.size(); ++i) {
        const std::size_t end = outline.child_ends[i];
        if (end - begin >= target || i + 1 == outline.child_ends.size()) {
            // The header's line breaks come first in the stretch's own text.
            stretches.push_back({begin, end, lines.line_at(begin) - header_breaks});
            begin = end;
        }
    }

    std::vector<PartsResult> results(stretches.size());
    std::vector<std::exception_ptr> failures(stretches.size());
    threads::parallel_for(stretches.size(), threads, [&](std::size_t i) {
        try {
            const Stretch& stretch = stretches[i];
            PartsReader reader(m_importer, stretch.begin - outline.header_size, i == 0);
            if (shares(text)) {
                reader.share_text(m_shared_text);
            }
            const xml::StreamInput input{
                {header, whole.substr(stretch.begin, stretch.end - stretch.begin), outline.footer},
                stretch.first_line};
            console::CapturedLines captured;
            {
                const console::ConsoleCapture capture;
                xml::parse_streamed(input, config, reader, url);
                captured = capture.lines();
            }
            results[i] = reader.take();
            results[i].console_text = std::move(captured);
        } catch (const std::exception&) {
            failures[i] = std::current_exception();
        }
    });
    for (const auto& failure : failures) {
        if (failure) {
            std::rethrow_exception(failure);
        }
    }
    keep_presentation_text(text, outline.header_size, outline.footer, results);
    take_results(results);
}

void DocumentParts::keep_presentation_text(const std::string& text, std::size_t header_size,
                                           const std::string& footer,
                                           const std::vector<PartsResult>& results) {
    const std::string header = text_of(text, 0, header_size);
    m_presentation_batches.clear();
    m_presentation_header = header.size();
    m_presentation_footer.clear();
    m_presentation_start_tag = std::string();
    if (header.ends_with("/>")) {
        // An empty root holds no parts.
        m_presentation_batches.push_back({header, {}});
        return;
    }
    m_presentation_footer = footer;
    // Within the shared text, which the features keep anyway, a batch is
    // where its parts stand until it is read.
    const bool stands_in_text = shares(text);
    if (stands_in_text) {
        m_presentation_start_tag = header;
    }
    // Each batch is a document of its own, sized once: the tree of one batch
    // at a time is all that is ever made of them.
    std::vector<std::pair<std::size_t, std::size_t>> batch;
    std::size_t batch_size = 0;
    const auto close_batch = [&] {
        PresentationBatch& made = m_presentation_batches.emplace_back();
        if (stands_in_text && !batch.empty()) {
            made.spans = std::move(batch);
        } else {
            std::string& doc = made.text;
            doc.reserve(header.size() + batch_size + footer.size());
            doc.append(header);
            for (const auto& [begin, end] : batch) {
                doc.append(text, begin, end - begin);
            }
            doc.append(footer);
        }
        batch = std::vector<std::pair<std::size_t, std::size_t>>();
        batch_size = 0;
    };
    for (const auto& result : results) {
        for (const auto& [begin, end] : result.presentation_spans) {
            batch.emplace_back(begin, end);
            batch_size += end - begin;
            if (batch_size >= presentation_batch_bytes()) {
                close_batch();
            }
        }
    }
    if (!batch.empty() || m_presentation_batches.empty()) {
        close_batch();
    }
}

void DocumentParts::take_results(std::vector<PartsResult>& results) {
    bool epsg_ended = false;
    ImportScratch& scratch = m_importer.scratch();
    for (PartsResult& result : results) {
        console::replay(result.console_text);
        if (!epsg_ended && result.epsg_ended) {
            epsg_ended = true;
            if (result.epsg_code) {
                m_importer.epsg_code = *result.epsg_code;
            }
        }
        for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
            if (m_rows[i].size() < result.rows[i].size()) {
                m_rows[i].resize(result.rows[i].size());
            }
            for (std::size_t row = 0; row < result.rows[i].size(); ++row) {
                append_moved(m_rows[i][row].objects, result.rows[i][row].objects);
                append_moved(m_rows[i][row].errors, result.rows[i][row].errors);
            }
        }
        append_moved(m_features, result.features);
        for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
            m_root_rows[i] = m_root_rows[i] || result.root_rows[i];
        }
        append_moved(scratch.awaiting_building, result.awaiting_building);
        scratch.control_points_read += result.control_points_read;
    }
    results.clear();
}

void DocumentParts::feed_tree(const xml::Element& root) {
    m_whole_root = root;
    PartsReader reader(m_importer, 0, true);
    reader.root(root, 0, std::string());
    root.each_element_child([&reader](const xml::Element& part) {
        reader.child(part, 0, 0);
        return true;
    });
    std::vector<PartsResult> results;
    results.push_back(reader.take());
    take_results(results);
    read_root_rows(root);
}

void DocumentParts::run_register_passes() {
    // The features grew by doubling while the whole text was held; with the
    // text gone they keep no spare room through the passes.
    m_features.shrink_to_fit();
    const auto tables = registered_tables();
    for (std::size_t i = 0; i < TABLE_PASSES; ++i) {
        if (tables[i] != nullptr) {
            m_rows[i].resize(tables[i]->rows);
            close_table(m_importer, *tables[i], m_rows[i]);
        } else if (const ReaderPassFn fn = registered_entry(kTableOrder[i]).fn) {
            fn(m_importer, presentation_tree());
        }
        if (kTableOrder[i] == ReaderPass::egib) {
            capture_egib_contour_lexical_precision(m_importer, m_features);
        }
    }
}

xml::Element DocumentParts::presentation_tree() {
    if (m_whole_root) {
        return *m_whole_root;
    }
    if (m_kept_root) {
        if (!m_kept_prolog.empty()) {
            // The tree's text is not parsed again, but its prolog is: one
            // that parse() refuses (a declared encoding it does not know)
            // fails here as the whole presentation text would.
            (void)xml::parse(m_kept_prolog, register_file_parser(), m_url);
            m_kept_prolog = std::string();
        }
        return *m_kept_root;
    }
    if (!m_presentation_doc) {
        // The parts were cut from a text that parsed, with the root's own
        // start and end tags around them.
        std::string whole;
        if (m_presentation_batches.size() == 1) {
            whole = take_batch_text(m_presentation_batches.front());
        } else if (!m_presentation_batches.empty()) {
            // Batches are all documents of their own or all where their
            // parts stand; either way their parts go between one pair of tags.
            const PresentationBatch& first = m_presentation_batches.front();
            const std::string_view start_tag =
                first.spans.empty() ? std::string_view(first.text).substr(0, m_presentation_header)
                                    : std::string_view(m_presentation_start_tag);
            std::size_t size = start_tag.size() + m_presentation_footer.size();
            for (const PresentationBatch& batch : m_presentation_batches) {
                size += parts_size(batch);
            }
            whole.reserve(size);
            whole.append(start_tag);
            for (const PresentationBatch& batch : m_presentation_batches) {
                append_parts(batch, whole);
            }
            whole.append(m_presentation_footer);
        }
        m_presentation_batches = std::vector<PresentationBatch>();
        m_presentation_doc.emplace(xml::parse(whole, register_file_parser(), m_url));
    }
    return m_presentation_doc->root();
}

std::size_t& DocumentParts::presentation_batch_bytes() noexcept {
    // A tree takes several times its text (a tree of 1 MB of text took
    // about 6 MB), and the pass runs when the records, the features and
    // the text are all there.  With the owners of the host service found
    // once for all the trees, a tree costs little beyond its text, so the
    // batches are small next to the records.
    static std::size_t bytes = std::size_t{1} << 18;
    return bytes;
}

std::size_t& DocumentParts::kept_presentation_bytes() noexcept {
    // Kept, they are not parsed a second time; more of them take less
    // memory as text beside the records, parsed a batch at a time.
    static std::size_t bytes = std::size_t{4} << 20;
    return bytes;
}

void DocumentParts::each_presentation_tree(const TreeVisitor& visit) {
    if (m_whole_root || m_kept_root || m_presentation_doc || m_presentation_batches.size() <= 1) {
        visit(presentation_tree());
        return;
    }
    // Every batch is whole parts between the root's own tags, as the whole
    // text is, so each parses as its stretch of the whole would.  Its text
    // goes once its tree is made.
    for (PresentationBatch& batch : m_presentation_batches) {
        const xml::Document doc = xml::parse(take_batch_text(batch), register_file_parser(), m_url);
        visit(doc.root());
    }
    m_presentation_batches = std::vector<PresentationBatch>();
}

std::size_t DocumentParts::parts_size(const PresentationBatch& batch) const noexcept {
    if (batch.spans.empty()) {
        return batch.text.size() - m_presentation_header - m_presentation_footer.size();
    }
    std::size_t size = 0;
    for (const auto& [begin, end] : batch.spans) {
        size += end - begin;
    }
    return size;
}

void DocumentParts::append_parts(const PresentationBatch& batch, std::string& out) const {
    if (batch.spans.empty()) {
        out.append(batch.text, m_presentation_header, parts_size(batch));
    }
    for (const auto& [begin, end] : batch.spans) {
        m_shared_text->append(out, begin, end - begin);
    }
}

std::string DocumentParts::take_batch_text(PresentationBatch& batch) const {
    if (batch.spans.empty()) {
        return std::exchange(batch.text, std::string());
    }
    std::string doc;
    doc.reserve(m_presentation_start_tag.size() + parts_size(batch) + m_presentation_footer.size());
    doc.append(m_presentation_start_tag);
    append_parts(batch, doc);
    doc.append(m_presentation_footer);
    batch.spans = std::vector<std::pair<std::size_t, std::size_t>>();
    return doc;
}

void DocumentParts::drop_presentation_tree() noexcept {
    m_kept_root.reset();
    m_kept_prolog = std::string();
    m_presentation_doc.reset();
    m_presentation_batches = std::vector<PresentationBatch>();
    m_presentation_start_tag = std::string();
    m_shared_text.reset();
}

} // namespace kal::sketchboard::drawing_loader::detail
