#pragma once

// The docx document model of the documentation: a package read from its
// bytes, its main part (word/document.xml) parsed by the hardened parser and
// open for change, every other part carried over unchanged, and the package
// written back to memory.  It offers the sections, the tables of the body
// with their properties, grid and rows, the cells of a row in document order
// and by grid position, and raw WordprocessingML elements created at the place
// the schema gives them among their siblings.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"

namespace kal::dossier_core::docx {

/// The WordprocessingML main namespace (prefix w).
inline constexpr const char* W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

/// The Clark name of a qualified name with the prefix "w" ("w:tcW" gives
/// "{W_NS}tcW").  ValueError for another prefix or no prefix.
std::string qn(std::string_view prefixed_name);

/// The child element of `parent` with the local name `local` in the w
/// namespace, when it has one.
std::optional<xml::Element> w_child(const xml::Element& parent, std::string_view local);

/// The children of `parent` in the w namespace with the local name `local`.
std::vector<xml::Element> w_children(const xml::Element& parent, std::string_view local);

/// The child w:`local` of `parent`, created when missing.  A new element
/// goes before the first child that may not precede it: `predecessors` are
/// the local names (w namespace) the schema places before it in `parent`.
/// Every other child (another name, another namespace, a comment) follows it.
xml::Element get_or_add_child(const xml::Element& parent, std::string_view local,
                              const std::vector<std::string_view>& predecessors);

/// What the schema places before a child of w:tcPr, w:tblPr, w:pPr and w:sectPr.
std::vector<std::string_view> tc_pr_predecessors(std::string_view local);
std::vector<std::string_view> tbl_pr_predecessors(std::string_view local);
std::vector<std::string_view> p_pr_predecessors(std::string_view local);
std::vector<std::string_view> sect_pr_predecessors(std::string_view local);

enum class Orientation { portrait, landscape };

/// A length in millimetres as whole twentieths of a point, rounded to the
/// nearest (210 mm gives 11906, 297 mm gives 16838).
long mm_to_twips(double millimetres);

/// The text of a run element: each w:t gives its text, w:tab a tab, w:cr
/// and a line break w:br a line feed; a page or column break (w:br of
/// w:type "page" or "column") and every other child give nothing.
std::string run_text(const xml::Element& r);

/// Appends `text` to a run element: each stretch of ordinary characters as
/// one w:t (with xml:space "preserve" when it begins or ends with white
/// space), each tab as w:tab, each line feed or carriage return as w:br.
void append_run_text(const xml::Element& r, std::string_view text);

/// One run: its w:r.
class Run {
public:
    explicit Run(xml::Element r) : m_r(std::move(r)) {}
    const xml::Element& element() const { return m_r; }
    std::string text() const { return run_text(m_r); }
    /// Removes every child but w:rPr, then appends the text as
    /// append_run_text() does; the empty text leaves the properties alone.
    void set_text(std::string_view text) const;

    bool operator==(const Run& other) const { return m_r == other.m_r; }

private:
    xml::Element m_r;
};

/// One paragraph: its w:p.
class Paragraph {
public:
    explicit Paragraph(xml::Element p) : m_p(std::move(p)) {}
    const xml::Element& element() const { return m_p; }
    /// The direct w:r children in order (not the runs of hyperlinks, fields,
    /// insertions, smart tags or content controls).
    std::vector<Run> runs() const;
    /// The texts of the runs joined without separator.
    std::string text() const;
    /// Appends a new w:r without properties holding `text`.
    Run add_run(std::string_view text) const;

private:
    xml::Element m_p;
};

/// One section: its w:sectPr.
class Section {
public:
    explicit Section(xml::Element sect_pr) : m_sect_pr(std::move(sect_pr)) {}
    const xml::Element& element() const { return m_sect_pr; }
    /// The page size element w:pgSz, created at its schema place when missing.
    xml::Element page_size() const;
    /// Landscape sets w:orient of the page size to "landscape"; portrait
    /// removes w:orient (portrait is the default).  Width and height stay.
    void set_orientation(Orientation orientation) const;
    /// Sets w:w and w:h of the page size, in twips.
    void set_page_width(long twips) const;
    void set_page_height(long twips) const;
    /// The same, given in millimetres (rounded to the nearest twip).
    void set_page_width_mm(double millimetres) const;
    void set_page_height_mm(double millimetres) const;

private:
    xml::Element m_sect_pr;
};

/// One table cell: its w:tc.
class Cell {
public:
    explicit Cell(xml::Element tc) : m_tc(std::move(tc)) {}
    const xml::Element& element() const { return m_tc; }
    /// The cell properties w:tcPr, created as the first child when missing.
    xml::Element properties() const;
    /// The whole number in w:val of w:gridSpan; 1 without w:gridSpan.
    /// ValueError for a w:gridSpan without w:val or with a w:val that is
    /// not a whole number.
    long grid_span() const;
    /// Whether the cell continues a vertical merge (w:vMerge without w:val,
    /// or with w:val "continue").
    bool continues_vertical_merge() const;
    /// The direct w:p children in order.
    std::vector<Paragraph> paragraphs() const;
    /// The texts of the paragraphs joined with line feeds.
    std::string text() const;
    /// Removes every child but w:tcPr and appends one w:p without properties
    /// holding one run without properties with the text.
    void set_text(std::string_view text) const;

    bool operator==(const Cell& other) const { return m_tc == other.m_tc; }

private:
    xml::Element m_tc;
};

/// One table row: its w:tr.  Grid positions count from the row's first
/// cell; columns the row leaves out before it (w:gridBefore) are not counted.
class Row {
public:
    explicit Row(xml::Element tr) : m_tr(std::move(tr)) {}
    const xml::Element& element() const { return m_tr; }
    /// The w:tc children in document order.
    std::vector<Cell> cells_in_order() const;
    /// One cell per grid position: a cell spanning several grid columns
    /// stands at each of them, and a cell that continues a vertical merge
    /// stands for the cell in the same column of the table grid (w:gridBefore
    /// of each row counted) in the rows above where the merge starts (itself
    /// when no row above has a cell there).
    /// ValueError as Cell::grid_span().
    std::vector<Cell> grid_cells() const;
    /// The cell at one grid position; IndexError when the row has fewer.
    Cell cell_at(std::size_t grid_column) const;

private:
    xml::Element m_tr;
};

/// One table: its w:tbl.
class Table {
public:
    explicit Table(xml::Element tbl) : m_tbl(std::move(tbl)) {}
    const xml::Element& element() const { return m_tbl; }
    /// The table properties w:tblPr, created as the first child when missing.
    xml::Element properties() const;
    /// The grid w:tblGrid, created right after w:tblPr when missing.
    xml::Element grid() const;
    /// The w:gridCol elements of the grid, in order.
    std::vector<xml::Element> grid_columns() const;
    /// The w:tr children in document order.
    std::vector<Row> rows() const;
    /// Fixed layout (w:tblLayout w:type "fixed") or autofit ("autofit").
    void set_autofit(bool autofit) const;
    /// Appends a row after the last one: one cell per w:gridCol, each with a
    /// w:tcW of type "dxa" equal to its column's width and one empty w:p.
    Row add_row() const;

private:
    xml::Element m_tbl;
};

/// A docx package with its main document part open for change.
class Document {
public:
    /// Reads a package from its bytes; `name` names it in messages.  Throws
    /// ValueError (Polish) when the bytes are no zip package or lack the main
    /// document part, XmlSyntaxError when that part is not well-formed XML.
    static Document open(std::string bytes, const std::string& name = {});

    /// The root w:document and its w:body (ValueError when it has none).
    xml::Element element() const { return m_xml.root(); }
    xml::Element body() const;
    /// Every section in document order: the w:sectPr of the paragraphs that
    /// end a section, then the body's own last w:sectPr.
    std::vector<Section> sections() const;
    /// The paragraphs of the body (not those in tables, content controls or
    /// text boxes), in order.
    std::vector<Paragraph> paragraphs() const;
    /// The tables of the body (not those nested in cells), in order.
    std::vector<Table> tables() const;

    /// The name of the main part inside the package ("word/document.xml").
    const std::string& main_part_name() const { return m_main_part; }
    /// The package as bytes: the main part written from the tree, every
    /// other part as it was read.
    std::string save() const;

private:
    Document(zip::Archive package, std::string main_part, xml::Document xml)
        : m_package(std::move(package)), m_main_part(std::move(main_part)), m_xml(std::move(xml)) {}

    zip::Archive m_package;
    std::string m_main_part;
    xml::Document m_xml;
};

} // namespace kal::dossier_core::docx
