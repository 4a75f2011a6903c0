#pragma once

// Private to drawing_loader (its sources and tests): the features of a
// document as the snapshot, passthrough and contour passes keep them, and
// the pieces of the source text their texts stand in (source_pieces.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// One feature of the document as the snapshot, passthrough and contour
/// passes need it, read while its part of the tree was there: the features
/// are the one child of every `gml:featureMember` that has exactly one child
/// node, and every element child of a `gml:featureMembers` container, in
/// document order.
struct SourceFeature {
    /// Its texts, in the order set_texts() takes them.
    enum Text : std::size_t {
        kObjectType,
        kGmlId,
        kLocalId,
        kVersion,
        kTarget,
        kNamespace,
        kStart,
        kVersionStart,
        kTexts
    };

    /// Whether it stands in the plural `gml:featureMembers` container.
    bool plural = false;
    bool presentation = false;
    /// Of the other features: whether any "koniecObiekt"/"koniecWersjaObiekt"
    /// text is set and whether a "geometria" element is there.
    bool ended = false;
    bool has_geometry = false;
    /// Whether a record took the feature's text: its own texts are then
    /// dropped, as no pass after the snapshots reads them.
    bool claimed() const noexcept { return m_claimed; }
    void mark_claimed() noexcept {
        m_claimed = true;
        m_block.reset();
    }

private:
    // Beside the flags, where it takes no room of its own.
    /// The register plus one; 0: none.
    std::uint8_t m_register = 0;
    bool m_claimed = false;

public:
    /// Of an EGiB contour (single or plural member): the decimals its geometry was
    /// written with (nullopt without an `egb:geometria`), or the failure of
    /// that reading, raised when a record takes it.
    std::optional<int> contour_decimals;
    std::exception_ptr contour_failure;
    /// The register of the feature's own namespace.
    std::optional<GMLNamespace> register_() const noexcept {
        return m_register == 0
                   ? std::nullopt
                   : std::optional<GMLNamespace>(static_cast<GMLNamespace>(m_register - 1));
    }
    void set_register(std::optional<GMLNamespace> ns) noexcept {
        m_register = ns ? static_cast<std::uint8_t>(static_cast<int>(*ns) + 1) : 0;
    }
    /// The local name of the feature element.
    std::string_view object_type() const noexcept { return text(kObjectType); }
    std::string_view gml_id() const noexcept { return text(kGmlId); }
    /// find_first_local_id() and the first "wersjaId" text.
    std::string_view local_id() const noexcept { return text(kLocalId); }
    std::string_view version() const noexcept { return text(kVersion); }
    /// The serialised feature with its tail.
    Value xml;
    /// A presentation's target (leading "#" removed).
    std::string_view target() const noexcept { return text(kTarget); }
    /// Of the other features: the first texts of the life-cycle names the
    /// passthrough record takes.
    std::string_view przestrzen_nazw() const noexcept { return text(kNamespace); }
    std::string_view start_obiekt() const noexcept { return text(kStart); }
    std::string_view start_wersja_obiekt() const noexcept { return text(kVersionStart); }
    /// The hrefs of the direct `operatTechniczny2` children, in order.
    std::vector<std::string_view> operat_refs() const;
    /// Sets every text and href at once.  A county file has millions of
    /// features, so each keeps them in one block of its own, sized to them.
    void set_texts(const std::array<std::string_view, kTexts>& texts,
                   const std::vector<std::string>& operat_refs = {});

private:
    /// The block: the length of every text, the number of hrefs and the
    /// length of each, then the texts and the hrefs; `visit` is given the
    /// texts' lengths, where they begin, the number of hrefs and where
    /// their lengths begin.
    template <class Visit> void read_block(Visit&& visit) const;
    std::string_view text(Text which) const noexcept;
    std::unique_ptr<char[]> m_block;
};

/// XML's white space.
inline bool is_xml_space(char byte) noexcept {
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

/// A feature's text as its tree writes it, laid out in `source`, the bytes
/// it was read from (see written_text_pieces()).
struct TextPieces {
    /// In order: stretches of `source`, namespace declarations and single spaces.
    std::vector<std::string_view> pieces;
    /// How many bytes of `source` the pieces take, from its start.
    std::size_t source_used = 0;
};

/// The pieces `written` is made of, when it is `source` (from its start)
/// with no other changes than those the writing makes in start tags: the
/// namespace declarations of the element's scope put in, white space
/// before an attribute made one space, and white space before `>` or `/>`
/// left out.  The declarations are taken from `declarations` when it holds
/// the same; otherwise it is given the ones `written` holds.  Nothing for
/// any other text, or for one that would take too many pieces.  Every piece
/// begins and ends on a code point, and the pieces joined are `written`.
std::optional<TextPieces> written_text_pieces(std::string_view written, std::string_view source,
                                              std::shared_ptr<const std::string>& declarations);

/// Appends the features of one part of the document (`part` itself and
/// everything below it) to `out`.
void collect_source_features(const xml::Element& part, std::vector<SourceFeature>& out);
/// Whether the element is a feature member or a members container, and the
/// features it adds to `out` when it is.
bool collect_member_features(const xml::Element& elem, std::vector<SourceFeature>& out);

} // namespace kal::sketchboard::drawing_loader::detail
