// Reading the document part by part.  A register file of a hundred megabytes
// would take several times its size as a whole tree, so the parse hands over
// each child of the root as soon as it is complete and frees it afterwards.
// Everything the passes need of a part is taken while it is there: the
// register tables read its elements into their rows, the snapshot passes get
// its features, and a part with presentations is copied into a small tree of
// its own, since presentations can only be applied once every owner is read.

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/xml/xml.hpp"
#include "sketchboard/drawing_loader/internal.hpp"

namespace kal::sketchboard::drawing_loader::detail {

namespace {

constexpr ReaderPass kTableOrder[] = {ReaderPass::egib, ReaderPass::bdot500, ReaderPass::gesut,
                                      ReaderPass::prpog};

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

/// Appends the rows in their order to `objects` and `errors`, then finishes.
void close_table(RORIZUImporter& importer, const ReaderPassTable& table, std::vector<RowSink>& rows) {
    for (RowSink& sink : rows) {
        importer.objects.insert(importer.objects.end(), std::make_move_iterator(sink.objects.begin()),
                                std::make_move_iterator(sink.objects.end()));
        importer.errors.insert(importer.errors.end(), std::make_move_iterator(sink.errors.begin()),
                               std::make_move_iterator(sink.errors.end()));
    }
    rows = std::vector<RowSink>();
    if (table.finish != nullptr) {
        table.finish(importer);
    }
}

} // namespace

void run_table_over_tree(RORIZUImporter& importer, const ReaderPassTable& table,
                         const xml::Element& root) {
    std::vector<RowSink> rows(table.rows);
    root.each_element_child([&](const xml::Element& part) {
        walk_subtree(part, [&](const xml::Element& node) {
            read_into_row(importer, table, rows, node);
            return true;
        });
        return true;
    });
    close_table(importer, table, rows);
}

DocumentParts::DocumentParts(RORIZUImporter& importer) : m_importer(importer) {
    for (std::size_t i = 0; i < kTablePasses; ++i) {
        m_tables[i] = registered_entry(kTableOrder[i]).table;
        if (m_tables[i] != nullptr) {
            m_rows[i].resize(m_tables[i]->rows);
        }
    }
}

void DocumentParts::root(const xml::Element& root) {
    m_epsg_done = detect_epsg_below(m_importer, root);
    if (!m_whole_root) {
        m_kept.emplace(xml::Document::create(root.tag(), root.declarations()));
    }
}

void DocumentParts::child(const xml::Element& part) {
    if (!m_epsg_done) {
        m_epsg_done = detect_epsg_below(m_importer, part);
    }
    bool has_presentation = false;
    walk_subtree(part, [&](const xml::Element& node) {
        for (std::size_t i = 0; i < kTablePasses; ++i) {
            if (m_tables[i] != nullptr) {
                read_into_row(m_importer, *m_tables[i], m_rows[i], node);
            }
        }
        collect_member_features(node, m_features);
        if (!has_presentation && node.local_name_view() == "PrezentacjaGraficzna") {
            has_presentation = true;
        }
        return true;
    });
    if (has_presentation && m_kept) {
        xml::import_copy(m_kept->root(), part);
    }
}

void DocumentParts::feed_tree(const xml::Element& root) {
    m_whole_root = root;
    this->root(root);
    root.each_element_child([this](const xml::Element& part) {
        child(part);
        return true;
    });
}

void DocumentParts::run_register_passes() {
    for (std::size_t i = 0; i < kTablePasses; ++i) {
        if (m_tables[i] != nullptr) {
            close_table(m_importer, *m_tables[i], m_rows[i]);
        } else if (const ReaderPassFn fn = registered_entry(kTableOrder[i]).fn) {
            fn(m_importer, presentation_tree());
        }
        if (kTableOrder[i] == ReaderPass::egib) {
            capture_egib_contour_lexical_precision(m_importer, m_features);
        }
    }
}

xml::Element DocumentParts::presentation_tree() const {
    if (m_whole_root) {
        return *m_whole_root;
    }
    if (!m_kept) {
        throw ValueError("Dokument nie ma elementu glownego");
    }
    return m_kept->root();
}

void DocumentParts::drop_presentation_tree() noexcept { m_kept.reset(); }

} // namespace kal::sketchboard::drawing_loader::detail
