// The docx document model over libzip and the hardened XML parse.

#include "dossier_core/docx/docx.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "common/core/errors.hpp"
#include "common/text/text.hpp"
#include "common/value/numbers.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::dossier_core::docx {

namespace {

// Used when the package has no _rels/.rels, or when no relationship there gives a usable target.
constexpr const char* kDefaultMainPart = "word/document.xml";
constexpr const char* kOfficeDocumentRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
constexpr const char* kPackageRelationshipsNs =
    "http://schemas.openxmlformats.org/package/2006/relationships";

// Child order of the property elements, as the WordprocessingML schema gives it.
constexpr std::array<std::string_view, 18> kTcPrOrder = {
    "cnfStyle", "tcW",     "gridSpan", "hMerge",        "vMerge",    "tcBorders",
    "shd",      "noWrap",  "tcMar",    "textDirection", "tcFitText", "vAlign",
    "hideMark", "headers", "cellIns",  "cellDel",       "cellMerge", "tcPrChange"};
// The position in these arrays is what counts: before_in() returns everything ahead of a name, so
// a misplaced entry would put new elements in the wrong order among their siblings.
constexpr std::array<std::string_view, 18> kTblPrOrder = {"tblStyle",
                                                          "tblpPr",
                                                          "tblOverlap",
                                                          "bidiVisual",
                                                          "tblStyleRowBandSize",
                                                          "tblStyleColBandSize",
                                                          "tblW",
                                                          "jc",
                                                          "tblCellSpacing",
                                                          "tblInd",
                                                          "tblBorders",
                                                          "shd",
                                                          "tblLayout",
                                                          "tblCellMar",
                                                          "tblLook",
                                                          "tblCaption",
                                                          "tblDescription",
                                                          "tblPrChange"};
constexpr std::array<std::string_view, 22> kSectPrOrder = {
    "headerReference", "footerReference", "footnotePr",      "endnotePr",   "type",          "pgSz",
    "pgMar",           "paperSrc",        "pgBorders",       "lnNumType",   "pgNumType",     "cols",
    "formProt",        "vAlign",          "noEndnote",       "titlePg",     "textDirection", "bidi",
    "rtlGutter",       "docGrid",         "printerSettings", "sectPrChange"};

constexpr std::array<std::string_view, 36> kPPrOrder = {"pStyle",
                                                        "keepNext",
                                                        "keepLines",
                                                        "pageBreakBefore",
                                                        "framePr",
                                                        "widowControl",
                                                        "numPr",
                                                        "suppressLineNumbers",
                                                        "pBdr",
                                                        "shd",
                                                        "tabs",
                                                        "suppressAutoHyphens",
                                                        "kinsoku",
                                                        "wordWrap",
                                                        "overflowPunct",
                                                        "topLinePunct",
                                                        "autoSpaceDE",
                                                        "autoSpaceDN",
                                                        "bidi",
                                                        "adjustRightInd",
                                                        "snapToGrid",
                                                        "spacing",
                                                        "ind",
                                                        "contextualSpacing",
                                                        "mirrorIndents",
                                                        "suppressOverlap",
                                                        "jc",
                                                        "textDirection",
                                                        "textAlignment",
                                                        "textboxTightWrap",
                                                        "outlineLvl",
                                                        "divId",
                                                        "cnfStyle",
                                                        "rPr",
                                                        "sectPr",
                                                        "pPrChange"};

// Returns the part of the order list that stands ahead of the name: for "gridSpan" in kTcPrOrder
// that is "cnfStyle" and "tcW". The first name of a list gives an empty vector, so its element
// goes to the very front. The views point at string literals and stay valid after the call.
template <std::size_t N>
std::vector<std::string_view> before_in(const std::array<std::string_view, N>& order,
                                        std::string_view local) {
    const auto it = std::find(order.begin(), order.end(), local);
    // An unknown name is refused, since without a place in the list there is no telling where the
    // element belongs.
    if (it == order.end()) {
        throw ValueError("Element w:" + std::string(local) +
                         " nie należy do tego elementu właściwości");
    }
    return std::vector<std::string_view>(order.begin(), it);
}

bool is_w(const xml::Element& node, std::string_view local) { return node.is(W_NS, local); }

std::string attribute_w(std::string_view local) {
    return "{" + std::string(W_NS) + "}" + std::string(local);
}

/// Where the package's relationships point the main document, else the usual name.
std::string main_part_of(const zip::Archive& package, const std::string& name) {
    if (!package.contains("_rels/.rels")) {
        return kDefaultMainPart;
    }
    const xml::Document rels =
        xml::parse(package.read("_rels/.rels"), host::guarded_markup::safe_xml_parser(),
                   name + "!_rels/.rels");
    // The first relationship of the right type with a non-empty target wins; one whose target is
    // missing, empty or made of slashes alone is passed over and the search goes on.
    for (const xml::Element& relationship : rels.root().element_children()) {
        if (relationship.is(kPackageRelationshipsNs, "Relationship") &&
            relationship.get("Type").value_or("") == kOfficeDocumentRelationship) {
            std::string target = relationship.get("Target").value_or("");
            // A target may be written from the package root, while zip entry names carry no
            // leading slash: "/word/document.xml" becomes "word/document.xml", which contains()
            // can then find.
            while (!target.empty() && target.front() == '/') {
                target.erase(0, 1);
            }
            if (!target.empty()) {
                return target;
            }
        }
    }
    return kDefaultMainPart;
}

/// The w:tc at a grid position of a row, counted from its first cell.
std::optional<xml::Element> tc_at(const xml::Element& tr, std::size_t grid_column) {
    // Here column is the grid position where the current cell begins. With spans 2 and 1,
    // positions 0 and 1 give the first cell, position 2 the second, and position 3 gives nothing.
    std::size_t column = 0;
    for (const xml::Element& tc : w_children(tr, "tc")) {
        const long span = Cell(tc).grid_span();
        if (span > 0 && grid_column < column + static_cast<std::size_t>(span)) {
            return grid_column >= column ? std::optional<xml::Element>(tc) : std::nullopt;
        }
        // A zero or negative span takes up no column, the same count as in Row::grid_cells(), so
        // both agree on where the later cells begin.
        column += span > 0 ? static_cast<std::size_t>(span) : 0;
    }
    return std::nullopt;
}

/// The w:tr before `tr` among the rows of its table.
std::optional<xml::Element> row_above(const xml::Element& tr) {
    // Siblings that are not rows, such as w:tblPr, w:tblGrid or comments, are stepped over. The
    // top row yields nothing, which ends the climb in merge_start().
    for (std::optional<xml::Element> node = tr.previous_sibling(); node;
         node = node->previous_sibling()) {
        if (is_w(*node, "tr")) {
            return node;
        }
    }
    return std::nullopt;
}

/// The grid columns a row leaves out before its first cell (w:gridBefore).
std::size_t grid_before(const xml::Element& tr) {
    const std::optional<xml::Element> tr_pr = w_child(tr, "trPr");
    const std::optional<xml::Element> before = tr_pr ? w_child(*tr_pr, "gridBefore") : std::nullopt;
    // A missing w:trPr, w:gridBefore or w:val, and also a negative number, all count as no column
    // left out.
    if (!before) {
        return 0;
    }
    const std::optional<std::string> value = before->get(attribute_w("val"));
    try {
        const long columns = value ? static_cast<long>(kal::py::py_int(*value)) : 0;
        return columns > 0 ? static_cast<std::size_t>(columns) : 0;
    } catch (const Error& error) {
        throw ValueError(
            "Wiersz tabeli ma w:gridBefore o wartości, która nie jest liczbą całkowitą: " +
            value.value_or("") + " (" + error.what() + ")");
    }
}

/// The cell where the vertical merge through (tr, grid_column) starts; the
/// rows above are matched by the column of the table grid, so a row that
/// leaves out grid columns before its cells is met at the right cell.
xml::Element merge_start(const xml::Element& tr, std::size_t grid_column, const xml::Element& tc) {
    xml::Element current = tc;
    // Positions within a row start at its first cell, so they are turned into table columns before
    // rows are compared. With w:gridBefore 1, the row's position 0 is table column 1; in a row
    // above that leaves out nothing, this is position 1.
    const std::size_t table_column = grid_before(tr) + grid_column;
    std::optional<xml::Element> above = row_above(tr);
    // The climb goes row by row while the cell found still continues a merge. It ends at a cell
    // that does not, whether that cell has w:vMerge "restart" or no w:vMerge, or at the top row.
    while (Cell(current).continues_vertical_merge() && above) {
        const std::size_t skipped = grid_before(*above);
        // The comparison guards an unsigned subtraction: for table column 1 and a row above that
        // leaves out 2 columns, 1 - 2 would wrap to a huge position instead of meaning that no
        // cell is there.
        const std::optional<xml::Element> candidate =
            table_column >= skipped ? tc_at(*above, table_column - skipped) : std::nullopt;
        // With no cell in that column above, the last cell reached stands as the start, possibly
        // the one the search began with.
        if (!candidate) {
            break;
        }
        current = *candidate;
        above = row_above(*above);
    }
    return current;
}

} // namespace

std::string qn(std::string_view prefixed_name) {
    // The size test refuses a bare "w:", which has the right prefix but no local name after it.
    if (prefixed_name.substr(0, 2) != "w:" || prefixed_name.size() == 2) {
        throw ValueError("Nieznana nazwa WordprocessingML: " + std::string(prefixed_name));
    }
    return attribute_w(prefixed_name.substr(2));
}

std::optional<xml::Element> w_child(const xml::Element& parent, std::string_view local) {
    return parent.first_child(W_NS, local);
}

std::vector<xml::Element> w_children(const xml::Element& parent, std::string_view local) {
    std::vector<xml::Element> out;
    parent.each_element_child([&](const xml::Element& child) {
        if (is_w(child, local)) {
            out.push_back(child);
        }
        return true;
    });
    return out;
}

xml::Element get_or_add_child(const xml::Element& parent, std::string_view local,
                              const std::vector<std::string_view>& predecessors) {
    // An existing child is returned wherever it stands; the predecessors matter only for placing a
    // new one.
    if (std::optional<xml::Element> existing = w_child(parent, local)) {
        return *existing;
    }
    // Taken before the new element is made, so its size is the old number of children. Comments
    // and text are in the list too, because the index given to insert() counts all nodes.
    const std::vector<xml::Element> children = parent.children();
    std::size_t index = 0;
    // Steps over the leading children that may precede the new one and stops at the first that may
    // not. Adding w:gridSpan to a w:tcPr holding w:tcW and w:vAlign passes w:tcW, stops at
    // w:vAlign and leaves index 1, between the two.
    while (index < children.size()) {
        const xml::Element& child = children[index];
        const bool may_precede = child.is_element() && child.namespace_uri_view() == W_NS &&
                                 std::find(predecessors.begin(), predecessors.end(),
                                           child.local_name_view()) != predecessors.end();
        if (!may_precede) {
            break;
        }
        ++index;
    }
    // make_child() appends at the end. If every old child may come first, that is already the
    // right place; otherwise the element is put at the index found, and the element insert()
    // returns is the one to use.
    const xml::Element created = xml::make_child(parent, attribute_w(local));
    if (index == children.size()) {
        return created;
    }
    return xml::insert(parent, index, created);
}

// This and the three functions below throw ValueError for a name that is not in their list, so a
// mistyped name fails before any element is created.
std::vector<std::string_view> tc_pr_predecessors(std::string_view local) {
    return before_in(kTcPrOrder, local);
}

std::vector<std::string_view> tbl_pr_predecessors(std::string_view local) {
    return before_in(kTblPrOrder, local);
}

std::vector<std::string_view> p_pr_predecessors(std::string_view local) {
    return before_in(kPPrOrder, local);
}

std::vector<std::string_view> sect_pr_predecessors(std::string_view local) {
    return before_in(kSectPrOrder, local);
}

// --- lengths, runs and paragraphs -----------------------------------------------

long mm_to_twips(double millimetres) {
    // 1440 twips to the inch of 25.4 mm.
    return std::lround(millimetres * 1440.0 / 25.4);
}

std::string run_text(const xml::Element& r) {
    std::string out;
    r.each_element_child([&](const xml::Element& child) {
        if (is_w(child, "t")) {
            out += child.text_or_empty();
        } else if (is_w(child, "tab")) {
            out += '\t';
        } else if (is_w(child, "cr")) {
            out += '\n';
        } else if (is_w(child, "br")) {
            // A line break reads as a line feed; a page or column break as nothing.
            const std::string type = child.get(attribute_w("type")).value_or("textWrapping");
            // A w:br without w:type is an ordinary line break, hence the default above. Other
            // break types are left out of the text, so they do not survive when a caller reads the
            // text and writes it back with Run::set_text().
            if (type == "textWrapping") {
                out += '\n';
            }
        }
        return true;
    });
    return out;
}

// Characters gather in a stretch that is written out at each tab or line end. "A\tB\n" becomes w:t
// "A", w:tab, w:t "B", w:br. The pair "\r\n" gives two breaks. Going byte by byte does not split
// UTF-8 characters, since bytes of multi-byte characters never equal a tab, line feed or carriage
// return.
void append_run_text(const xml::Element& r, std::string_view text) {
    std::string stretch;
    const auto flush = [&]() {
        // Two separators in a row, or one at the very start, leave nothing gathered; returning
        // here avoids an empty w:t between them.
        if (stretch.empty()) {
            return;
        }
        const xml::Element t = xml::make_child(r, attribute_w("t"));
        t.set_text(stretch);
        // Without the attribute, Word drops white space at the ends of a w:t, and words split over
        // neighbouring runs would be joined together.
        if (text::py_strip(stretch) != stretch) {
            t.set("{http://www.w3.org/XML/1998/namespace}space", "preserve");
        }
        stretch.clear();
    };
    for (const char c : text) {
        if (c == '\t') {
            flush();
            xml::make_child(r, attribute_w("tab"));
        } else if (c == '\n' || c == '\r') {
            flush();
            xml::make_child(r, attribute_w("br"));
        } else {
            stretch += c;
        }
    }
    // Writes what follows the last separator; a text without tabs or line ends is written entirely
    // by this call.
    flush();
}

// Pictures and breaks in the run are removed along with its text. Keeping w:rPr in place also
// keeps it first in the run, as the schema requires.
void Run::set_text(std::string_view text) const {
    for (const xml::Element& child : m_r.children()) {
        if (!is_w(child, "rPr")) {
            xml::remove(child);
        }
    }
    append_run_text(m_r, text);
}

// The runs refer to the paragraph's own nodes, so changing a run changes the document that save()
// writes.
std::vector<Run> Paragraph::runs() const {
    std::vector<Run> out;
    for (const xml::Element& r : w_children(m_p, "r")) {
        out.emplace_back(r);
    }
    return out;
}

std::string Paragraph::text() const {
    std::string out;
    for (const Run& run : runs()) {
        out += run.text();
    }
    return out;
}

// The new w:r goes after all present children of the paragraph. Having no w:rPr, it takes its look
// from the paragraph's style and not from the run before it.
Run Paragraph::add_run(std::string_view text) const {
    const Run run(xml::make_child(m_p, attribute_w("r")));
    append_run_text(run.element(), text);
    return run;
}

// --- sections ---------------------------------------------------------------

xml::Element Section::page_size() const {
    // A missing w:pgSz is placed after any header and footer references, note properties and
    // w:type, the names ahead of it in kSectPrOrder. The setters below go through here, so each of
    // them may create the element.
    return get_or_add_child(m_sect_pr, "pgSz", sect_pr_predecessors("pgSz"));
}

void Section::set_orientation(Orientation orientation) const {
    if (orientation == Orientation::landscape) {
        page_size().set(attribute_w("orient"), "landscape");
    } else {
        page_size().remove_attribute(attribute_w("orient"));
    }
}

void Section::set_page_width_mm(double millimetres) const {
    set_page_width(mm_to_twips(millimetres));
}

void Section::set_page_height_mm(double millimetres) const {
    set_page_height(mm_to_twips(millimetres));
}

void Section::set_page_width(long twips) const {
    page_size().set(attribute_w("w"), std::to_string(twips));
}

void Section::set_page_height(long twips) const {
    page_size().set(attribute_w("h"), std::to_string(twips));
}

// --- cells and rows -----------------------------------------------------------

xml::Element Cell::properties() const { return get_or_add_child(m_tc, "tcPr", {}); }

long Cell::grid_span() const {
    // Looked up with w_child() and not with properties(), so that asking for the span does not add
    // an empty w:tcPr to the cell.
    const std::optional<xml::Element> tc_pr = w_child(m_tc, "tcPr");
    if (!tc_pr) {
        return 1;
    }
    const std::optional<xml::Element> span = w_child(*tc_pr, "gridSpan");
    if (!span) {
        return 1;
    }
    const std::optional<std::string> value = span->get(attribute_w("val"));
    if (!value) {
        throw ValueError("Komórka tabeli ma element w:gridSpan bez atrybutu w:val");
    }
    try {
        // The number is passed on as written, without a lower limit; code that adds up spans has
        // to deal with zero and negative values itself, as tc_at() and grid_cells() do.
        return static_cast<long>(kal::py::py_int(*value));
    } catch (const Error& error) {
        throw ValueError(
            "Komórka tabeli ma w:gridSpan o wartości, która nie jest liczbą całkowitą: " + *value +
            " (" + error.what() + ")");
    }
}

bool Cell::continues_vertical_merge() const {
    const std::optional<xml::Element> tc_pr = w_child(m_tc, "tcPr");
    if (!tc_pr) {
        return false;
    }
    const std::optional<xml::Element> merge = w_child(*tc_pr, "vMerge");
    if (!merge) {
        return false;
    }
    // In WordprocessingML a w:vMerge without a value means "continue", so the missing attribute
    // must not be read as the start of a merge. Only "restart" marks a start, and it gives false
    // here.
    const std::string value = merge->get(attribute_w("val")).value_or("continue");
    return value == "continue";
}

std::vector<Paragraph> Cell::paragraphs() const {
    std::vector<Paragraph> out;
    for (const xml::Element& p : w_children(m_tc, "p")) {
        out.emplace_back(p);
    }
    return out;
}

std::string Cell::text() const {
    std::string out;
    // The flag, and not a test for empty output, decides on the separator, so empty paragraphs
    // still count: an empty one followed by "A" gives "\nA".
    bool first = true;
    for (const Paragraph& paragraph : paragraphs()) {
        if (!first) {
            out += '\n';
        }
        first = false;
        out += paragraph.text();
    }
    return out;
}

// Nested tables in the cell are removed too. A w:p is made even for an empty text, because a table
// cell must hold at least one paragraph. Line feeds in the text become w:br inside that one
// paragraph, not further paragraphs.
void Cell::set_text(std::string_view text) const {
    for (const xml::Element& child : m_tc.children()) {
        if (!is_w(child, "tcPr")) {
            xml::remove(child);
        }
    }
    Paragraph(xml::make_child(m_tc, attribute_w("p"))).add_run(text);
}

std::vector<Cell> Row::cells_in_order() const {
    std::vector<Cell> out;
    for (const xml::Element& tc : w_children(m_tr, "tc")) {
        out.emplace_back(tc);
    }
    return out;
}

// Cells with spans 2 and 1 give three entries: the first cell twice, then the second. The index in
// the result is therefore the grid position, and the same cell can occur more than once, so a
// change made through one entry shows in the others.
std::vector<Cell> Row::grid_cells() const {
    std::vector<Cell> out;
    std::size_t column = 0;
    for (const xml::Element& tc : w_children(m_tr, "tc")) {
        const long span = Cell(tc).grid_span();
        // Must run before column moves on, since it needs the position where this cell begins. One
        // lookup serves the whole span: all positions of a wide merged cell stand for the cell
        // found above its first column.
        const xml::Element standing = merge_start(m_tr, column, tc);
        for (long i = 0; i < span; ++i) {
            out.emplace_back(standing);
        }
        column += span > 0 ? static_cast<std::size_t>(span) : 0;
    }
    return out;
}

// The whole row is resolved anew on each call, including the climb through merged rows; to visit
// many positions, call grid_cells() once and index the result. For a row of three positions, 0 to
// 2 are valid.
Cell Row::cell_at(std::size_t grid_column) const {
    std::vector<Cell> cells = grid_cells();
    if (grid_column >= cells.size()) {
        throw IndexError("Wiersz tabeli ma " + std::to_string(cells.size()) +
                         " pozycji siatki; brak kolumny " + std::to_string(grid_column));
    }
    return cells[grid_column];
}

// --- tables -------------------------------------------------------------------

xml::Element Table::properties() const { return get_or_add_child(m_tbl, "tblPr", {}); }

// With w:tblPr as the sole permitted predecessor, a new grid lands ahead of the rows, or at the
// very front if the table has no properties.
xml::Element Table::grid() const { return get_or_add_child(m_tbl, "tblGrid", {"tblPr"}); }

// Not a pure read: grid() adds an empty w:tblGrid to a table that lacks one, and the result is
// then empty.
std::vector<xml::Element> Table::grid_columns() const { return w_children(grid(), "gridCol"); }

std::vector<Row> Table::rows() const {
    std::vector<Row> out;
    for (const xml::Element& tr : w_children(m_tbl, "tr")) {
        out.emplace_back(tr);
    }
    return out;
}

void Table::set_autofit(bool autofit) const {
    const xml::Element pr = properties();
    // Among the properties a new w:tblLayout goes after names such as w:tblW, w:tblBorders and
    // w:shd, and before w:tblCellMar and w:tblLook. An existing one just gets its w:type
    // overwritten.
    get_or_add_child(pr, "tblLayout", tbl_pr_predecessors("tblLayout"))
        .set(attribute_w("type"), autofit ? "autofit" : "fixed");
}

Row Table::add_row() const {
    // Read before the row is made, so that a grid created by this call already stands ahead of it.
    // The number of w:gridCol elements sets the number of cells; spans and merges in earlier rows
    // play no part.
    const std::vector<xml::Element> columns = grid_columns();
    const xml::Element tr = xml::make_child(m_tbl, attribute_w("tr"));
    for (const xml::Element& column : columns) {
        const xml::Element tc = xml::make_child(tr, attribute_w("tc"));
        // Made before the paragraph because w:tcPr has to be the first child of a cell, and
        // make_child() appends in call order.
        const xml::Element tc_pr = xml::make_child(tc, attribute_w("tcPr"));
        const xml::Element width = xml::make_child(tc_pr, attribute_w("tcW"));
        // A grid column without a width gives the cell "0". The value is copied as text, without
        // conversion, since w:gridCol widths are in twips, the unit that "dxa" names.
        width.set(attribute_w("w"), column.get(attribute_w("w")).value_or("0"));
        width.set(attribute_w("type"), "dxa");
        // A cell without a paragraph is not valid in WordprocessingML, so even an empty cell gets
        // one.
        xml::make_child(tc, attribute_w("p"));
    }
    return Row(tr);
}

// --- documents ------------------------------------------------------------------

Document Document::open(std::string bytes, const std::string& name) {
    zip::Archive package = zip::Archive::from_bytes(std::move(bytes), name);
    std::string main_part = main_part_of(package, name);
    // The relationship may name a part that the package does not hold, so the name is checked
    // before it is read.
    if (!package.contains(main_part)) {
        throw ValueError("Plik " + (name.empty() ? std::string("(w pamięci)") : name) +
                         " nie jest dokumentem docx: brak części " + main_part);
    }
    xml::Document tree = xml::parse(
        package.read(main_part), host::guarded_markup::safe_xml_parser(), name + "!" + main_part);
    // Well-formed XML is not enough: the root must be w:document in exactly this namespace. Files
    // in the Strict variant of Office Open XML use another namespace and are refused here.
    if (!tree.root().is(W_NS, "document")) {
        throw ValueError("Część " + main_part + " pliku " + name +
                         " nie jest dokumentem WordprocessingML");
    }
    return Document(std::move(package), std::move(main_part), std::move(tree));
}

xml::Element Document::body() const {
    std::optional<xml::Element> found = w_child(m_xml.root(), "body");
    if (!found) {
        throw ValueError("Dokument docx nie ma elementu w:body");
    }
    return *found;
}

// A w:sectPr inside a paragraph's properties closes the section which that paragraph ends, while
// the last section has its own directly under w:body. A document with one section break thus gives
// two entries, the break's first.
std::vector<Section> Document::sections() const {
    std::vector<Section> out;
    body().each_element_child([&](const xml::Element& child) {
        if (is_w(child, "p")) {
            if (const std::optional<xml::Element> ppr = w_child(child, "pPr")) {
                if (const std::optional<xml::Element> sect = w_child(*ppr, "sectPr")) {
                    out.emplace_back(*sect);
                }
            }
        } else if (is_w(child, "sectPr")) {
            out.emplace_back(child);
        }
        return true;
    });
    return out;
}

std::vector<Paragraph> Document::paragraphs() const {
    std::vector<Paragraph> out;
    for (const xml::Element& p : w_children(body(), "p")) {
        out.emplace_back(p);
    }
    return out;
}

std::vector<Table> Document::tables() const {
    std::vector<Table> out;
    for (const xml::Element& tbl : w_children(body(), "tbl")) {
        out.emplace_back(tbl);
    }
    return out;
}

std::string Document::save() const {
    // The tree is written as it stands, without re-indentation, so that the
    // text of runs and the layout of the part stay as the template had them.
    std::string part = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // Only the root element is serialised, so the XML declaration is written by hand above.
    part += xml::serialize_element(m_xml.root(), false);
    // The main part is replaced in a copy, so the stored package stays as it was read. save() can
    // be called again after further changes, and each call writes the tree as it is at that
    // moment.
    zip::Archive package = m_package;
    package.put(m_main_part, std::move(part));
    return package.save();
}

} // namespace kal::dossier_core::docx
