#pragma once

// Private to drawing_loader (its sources and tests): the reading of a
// document part by part, on this thread or in stretches on several, into
// the rows of the register passes (document_parts.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/core/console.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"
#include "sketchboard/drawing_loader/detail/packed_text.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/source_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// What the parts of one stretch of the document gave, kept until every
/// stretch is read and then taken in document order.
struct PartsResult {
    /// Per table pass (egib, bdot500, gesut, prpog), per row.
    std::array<std::vector<RowSink>, TABLE_PASSES> rows;
    std::vector<SourceFeature> features;
    std::vector<GMLObjectPtr> awaiting_building;
    std::size_t control_points_read = 0;
    /// The console lines of its readers, each with its kind.
    console::CapturedLines console_text;
    /// Whether the EPSG search ended in this stretch, and the code found.
    bool epsg_ended = false;
    std::optional<int> epsg_code;
    /// The source-text stretches of the parts that hold presentations.
    std::vector<std::pair<std::size_t, std::size_t>> presentation_spans;
    /// What the root told: where its start tag ends and its end tag.
    std::size_t start_tag_end = 0;
    std::string end_tag;
    /// Per table pass: whether the root is one of its elements (told only by
    /// the stretch that holds the document's start).
    std::array<bool, TABLE_PASSES> root_rows{};
    /// The streamed tree's root, holding the parts with presentations, when
    /// the reader kept them all (see PartsReader).
    std::optional<xml::Element> kept_root;
};

/// Reads the parts of one stretch of the document into a PartsResult: the
/// register tables read every element of each part into their rows, the
/// features the snapshot passes need are taken, the EPSG code is looked for
/// and the parts with presentations are noted.  Its readers work on an
/// importer of its own (with the settings of the import), so that stretches
/// can be read side by side.
///
/// The parts with presentations stay in the streamed tree while their
/// stretches come to at most `keep_bytes` of text together and, once a
/// megabyte of a text of `text_size` bytes is read, while the share of it
/// they take would not come to more than `keep_bytes` of the whole text.
/// Otherwise they are freed, and none is kept after: a keeping that ends
/// early costs little, while one that fails late has held a large tree to
/// no use.  A tree that kept them all is the result's `kept_root`: the tree
/// a parse of the root's tags around their stretches gives, with no second
/// parse.
class PartsReader final : public xml::StreamHandler {
public:
    /// `text_shift` turns an offset of the stream into one of the source
    /// text; `reads_root` says whether the root is the document's first word
    /// on the EPSG code (the first stretch).
    PartsReader(const RORIZUImporter& settings, std::size_t text_shift, bool reads_root,
                std::size_t keep_bytes = 0, std::size_t text_size = 0);

    void root(const xml::Element& root, std::size_t start_tag_end,
              const std::string& end_tag) override;
    void child(const xml::Element& part, std::size_t begin, std::size_t end) override;
    ChildFate child_fate() override { return m_fate; }
    /// The whole source text the offsets of the stream point into, which
    /// the features' texts may then stand in (see share_source_text()).
    /// With `packing` (the same text), each block the reading has passed is
    /// packed as the next part comes (see PackedText::pack_below()).
    void share_text(std::shared_ptr<const PackedText> text, PackedText* packing = nullptr) {
        m_text = std::move(text);
        m_packing = packing;
    }

    /// The result; the reader's own importer hands over its scratch too.
    PartsResult take();

private:
    RORIZUImporter m_worker;
    std::array<const ReaderPassTable*, TABLE_PASSES> m_tables{};
    std::size_t m_text_shift;
    bool m_reads_root;
    std::size_t m_keep_bytes;
    std::size_t m_text_size;
    std::size_t m_kept_bytes = 0;
    /// The root while the parts with presentations are being kept.
    std::optional<xml::Element> m_kept_root;
    ChildFate m_fate = ChildFate::freed;
    PartsResult m_result;
    /// The source text the features' texts stand in, the namespace
    /// declarations the last of them took from its scope, and where in the
    /// text the next feature is looked for.
    std::shared_ptr<const PackedText> m_text;
    PackedText* m_packing = nullptr;
    std::shared_ptr<const std::string> m_declarations;
    std::size_t m_cursor = 0;

    void share_source_text(SourceFeature& feature, std::size_t part_end);
};

/// One import's reading of the document: part by part on this thread, or,
/// for a large text, in stretches on several threads, the results taken in
/// document order.  Then the passes that need the whole document.
class DocumentParts {
public:
    explicit DocumentParts(RORIZUImporter& importer);

    /// Reads the cleaned source text; the text may go once this returns.
    void read_text(const std::string& text, const std::string& url);
    /// As above; the features' texts may stand in the text, which they then
    /// keep alive, packed once read when it is at least
    /// PackedText::threshold() long.
    void read_shared_text(std::string text, const std::string& url);
    /// Reads a tree that is there as a whole (the presentation pass then reads it).
    void feed_tree(const xml::Element& root);

    /// The four register passes in their order, from the rows read: each
    /// table's rows enter `objects` and `errors`, then its `finish` runs; a
    /// pass registered as a function runs over presentation_tree().  The
    /// contour precision follows the EGiB pass.
    void run_register_passes();
    /// The tree the presentation pass reads: the whole tree, or one made of
    /// the parts that hold presentations.
    xml::Element presentation_tree();
    /// The same presentations as trees of about presentation_batch_bytes()
    /// of text each, made and freed one at a time, each batch's text freed
    /// as its tree is made (the whole tree when there is one).
    void each_presentation_tree(const TreeVisitor& visit);
    /// Drops that tree.
    void drop_presentation_tree() noexcept;
    /// Whether the parts with presentations stayed in the tree of the
    /// streamed reading, rather than being kept as text to parse again.
    bool presentations_kept() const noexcept { return m_kept_root.has_value(); }
    /// The features of the document, in document order.
    const std::vector<SourceFeature>& features() const noexcept { return m_features; }
    std::vector<SourceFeature>& features() noexcept { return m_features; }

    /// Texts at least this long are read on several threads, in stretches
    /// of at least min_stretch_bytes().
    static std::size_t& parallel_threshold() noexcept;
    static std::size_t& min_stretch_bytes() noexcept;
    /// each_presentation_tree() makes trees of about this much text.
    static std::size_t& presentation_batch_bytes() noexcept;
    /// A reading on one thread keeps the parts with presentations in its
    /// tree while they come to at most this much text together.
    static std::size_t& kept_presentation_bytes() noexcept;

private:
    void take_results(std::vector<PartsResult>& results);
    void parts_on_this_thread(const std::string& text, const std::string& url);
    void read_in_stretches(const std::string& text, const std::string& url);
    /// Reads the root element, whole, into the rows of the tables that the
    /// parts told take it, ahead of what the parts gave.
    void read_root_rows(const xml::Element& root);
    /// The parts with presentations as text, in batches between the root's
    /// start tag and end tag.
    void keep_presentation_text(const std::string& text, std::size_t header_size,
                                const std::string& footer, const std::vector<PartsResult>& results);

    RORIZUImporter& m_importer;
    /// The text being read, when its features may stand in it; kept until
    /// the presentations are read, as their batches may stand in it too.
    std::shared_ptr<PackedText> m_shared_text;
    std::array<std::vector<RowSink>, TABLE_PASSES> m_rows;
    std::array<bool, TABLE_PASSES> m_root_rows{};
    std::vector<SourceFeature> m_features;
    std::optional<xml::Element> m_whole_root;
    /// The presentation parts as text until their trees are asked for, in
    /// document order: documents of the root's start tag (the first
    /// m_presentation_header bytes of each), whole parts of at least
    /// presentation_batch_bytes() together (the last batch may hold less)
    /// and the root's end tag (m_presentation_footer).
    struct PresentationBatch {
        /// The document, or nothing while it stands in m_shared_text as the
        /// root's start tag, the parts at `spans` and the root's end tag.
        std::string text;
        std::vector<std::pair<std::size_t, std::size_t>> spans;
    };
    std::vector<PresentationBatch> m_presentation_batches;
    std::string m_presentation_start_tag;
    /// Appends the batch's parts, without the root's tags.
    void append_parts(const PresentationBatch& batch, std::string& out) const;
    std::size_t parts_size(const PresentationBatch& batch) const noexcept;
    /// The bytes [offset, offset + size) of `text`, wherever they are now.
    std::string text_of(const std::string& text, std::size_t offset, std::size_t size) const;
    /// A batch's document, taken from it.
    std::string take_batch_text(PresentationBatch& batch) const;
    /// Whether `text` is the shared text, which the features may stand in.
    bool shares(const std::string& text) const noexcept {
        return m_shared_text && m_shared_text->whole().data() == text.data();
    }
    std::size_t m_presentation_header = 0;
    std::string m_presentation_footer;
    std::string m_url;
    std::optional<xml::Document> m_presentation_doc;
    /// The streamed tree's root with the parts with presentations, when the
    /// one-thread reading kept them (instead of m_presentation_batches),
    /// and the text before the root's first part with the root's end tag,
    /// which is parsed before the tree is handed out.
    std::optional<xml::Element> m_kept_root;
    std::string m_kept_prolog;
};

} // namespace kal::sketchboard::drawing_loader::detail
