#pragma once

// Reading a coordinate list back for the tests: the blocks of its body in
// order, the texts and properties of paragraphs and runs, the cells of its
// tables, read from the saved package by the hardened parser.

#include <cstddef>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/xml/xml.hpp"
#include "dossier_core/docx/docx.hpp"

namespace coordinate_list_fixture {

namespace docx = kal::dossier_core::docx;

/// One block of the body: a paragraph or a table.
struct Block {
    bool table = false;
    kal::xml::Element element;
};

inline std::vector<Block> blocks(const docx::Document& doc) {
    std::vector<Block> out;
    for (const kal::xml::Element& child : doc.body().element_children()) {
        if (child.is(docx::W_NS, "p")) {
            out.push_back(Block{false, child});
        } else if (child.is(docx::W_NS, "tbl")) {
            out.push_back(Block{true, child});
        }
    }
    return out;
}

/// A w: attribute of the first w:`local` child of `parent`, when there is one.
inline std::optional<std::string> w_attr(const kal::xml::Element& parent, const char* local,
                                         const char* attr) {
    const std::optional<kal::xml::Element> child = docx::w_child(parent, local);
    if (!child) {
        return std::nullopt;
    }
    return child->get(docx::qn(std::string("w:") + attr));
}

/// What a paragraph shows: its alignment, its runs and their properties.
struct ParagraphView {
    std::optional<std::string> alignment;
    std::optional<std::string> space_before;
    std::optional<std::string> space_after;
    bool keep_with_next = false;
    bool has_properties = false;
    struct RunView {
        std::string text;
        bool bold = false;
        std::optional<std::string> color;
        std::optional<std::string> size;
    };
    std::vector<RunView> runs;
    std::string text() const {
        std::string out;
        for (const RunView& run : runs) {
            out += run.text;
        }
        return out;
    }
};

inline ParagraphView view(const kal::xml::Element& p) {
    ParagraphView out;
    if (const std::optional<kal::xml::Element> ppr = docx::w_child(p, "pPr")) {
        out.has_properties = true;
        out.alignment = w_attr(*ppr, "jc", "val");
        out.space_before = w_attr(*ppr, "spacing", "before");
        out.space_after = w_attr(*ppr, "spacing", "after");
        out.keep_with_next = docx::w_child(*ppr, "keepNext").has_value();
    }
    for (const docx::Run& run : docx::Paragraph(p).runs()) {
        ParagraphView::RunView r;
        r.text = run.text();
        if (const std::optional<kal::xml::Element> rpr = docx::w_child(run.element(), "rPr")) {
            r.bold = docx::w_child(*rpr, "b").has_value();
            r.color = w_attr(*rpr, "color", "val");
            r.size = w_attr(*rpr, "sz", "val");
        }
        out.runs.push_back(r);
    }
    return out;
}

/// The texts of a table's cells, row by row.
inline std::vector<std::vector<std::string>> cells(const kal::xml::Element& tbl) {
    std::vector<std::vector<std::string>> out;
    for (const docx::Row& row : docx::Table(tbl).rows()) {
        std::vector<std::string> texts;
        for (const docx::Cell& cell : row.cells_in_order()) {
            texts.push_back(cell.text());
        }
        out.push_back(texts);
    }
    return out;
}

/// Whether every run of a row is bold (`true`) or none is (`false`).
inline bool row_all_bold(const kal::xml::Element& tbl, std::size_t row, bool bold) {
    const docx::Row r = docx::Table(tbl).rows().at(row);
    for (const docx::Cell& cell : r.cells_in_order()) {
        for (const docx::Paragraph& p : cell.paragraphs()) {
            for (const ParagraphView::RunView& run : view(p.element()).runs) {
                if (run.bold != bold) {
                    return false;
                }
            }
        }
    }
    return true;
}

/// Today's date as the documents print it.
inline std::string today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%d.%m.%Y", &local);
    return buffer;
}

/// Whether the block is a paragraph without properties and without runs.
inline bool is_empty_paragraph(const Block& block) {
    return !block.table && view(block.element).runs.empty() && !view(block.element).has_properties;
}

} // namespace coordinate_list_fixture
