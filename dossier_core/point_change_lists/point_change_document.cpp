// The document step of the boundary-point change list: rows of points in the
// points table, their texts and colours, and the metadata kept beside the
// document.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>

#include "common/core/console.hpp"
#include "common/text/text.hpp"
#include "common/value/py.hpp"
#include "dossier_core/point_change_lists/detail/internal.hpp"
#include "dossier_core/point_change_lists/point_attributes.hpp"
#include "dossier_core/point_change_lists/point_change_lists.hpp"
#include "dossier_core/point_matching/point_matching.hpp"
#include "dossier_core/preparation/preparation.hpp"
#include "dossier_core/preparation/records.hpp"
#include "dossier_core/technical_report/technical_report.hpp"

namespace kal::dossier_core {

namespace {

// A row holds the ordinal in column 0, the base state in columns 1 to 9 and the new state in
// columns 10 to 17. The texts, the field names and the colouring all rely on this numbering, so
// they must change together.
constexpr std::size_t kColumns = 18;
constexpr std::size_t kFirstNewColumn = 10;
constexpr const char* kNoValue = "-";
// Half-points: 8 pt.
constexpr const char* kRunSize = "16";
constexpr const char* kRed = "FF0000";

// What the schema places before w:color and w:sz in w:rPr.
const std::vector<std::string_view> kBeforeColor = {
    "rStyle", "rFonts",    "b",       "bCs",        "i",       "iCs",
    "caps",   "smallCaps", "strike",  "dstrike",    "outline", "shadow",
    "emboss", "imprint",   "noProof", "snapToGrid", "vanish",  "webHidden"};
// Works on a copy of the list for the colour, so size comes after everything that may precede
// colour and after colour itself. Keeping one list as the start of the other keeps the two orders
// consistent.
std::vector<std::string_view> before_size() {
    std::vector<std::string_view> names = kBeforeColor;
    names.insert(names.end(), {"color", "spacing", "w", "kern", "position"});
    return names;
}

// An empty record counts as no point here, so its side of the row shows dashes just as for null.
bool has_point(const Value& point) { return point.is_map() && !point.empty(); }

// An attribute as the record stores it: its text untrimmed, the empty text
// for null; other values in their plain printed form.
std::string stored_text(const Value& point, std::string_view key) {
    const Value* value = point.find(key);
    if (value == nullptr || value->is_none()) {
        return {};
    }
    return value->is_str() ? value->as_str() : py::py_str(*value);
}

std::string coordinate_text(const Value& point, std::string_view key) {
    const Value* value = point.find(key);
    return value == nullptr ? std::string()
                            : formatuj_wspolrzedna(*value, FormatujWspolrzednaOptions{2});
}

std::string shown_or_dash(const std::string& text) {
    return text.empty() ? std::string(kNoValue) : text;
}

// Column 10: the point number of the new state.
std::string new_point_number(const Value& bazowy, const Value& nowy, bool is_new) {
    Value number = Value(std::string());
    if (is_new) {
        // The first key that exists wins, whatever its value: a blank `nr_w_operacie` beside `nr`
        // "7" ends as a dash, not as 7.
        for (const char* key : {"nr_w_operacie", "nr", "id"}) {
            if (const Value* value = nowy.find(key)) {
                number = *value;
                break;
            }
        }
    } else if (has_point(bazowy)) {
        // A matched point keeps the number it had in the base state, so the reader sees the same
        // `id` on both sides of the row.
        number = bazowy.get_or("id", Value(std::string()));
    } else {
        // Reached when the row is not new but the base record has no content. Because the row
        // writer treats a null base as new, on that path this means an empty record.
        number = nowy.get_or("id_punktu", Value(std::string()));
    }
    return shown_or_dash(detail::wartosc_atrybutu_punktu(number));
}

/// The field each column of a row shows, as a dropped character names it.
constexpr std::array<const char*, kColumns> kColumnFields = {
    "Lp.",
    "full_id (stan dotychczasowy)",
    "id (stan dotychczasowy)",
    "nr_w_operacie (stan dotychczasowy)",
    "x (stan dotychczasowy)",
    "y (stan dotychczasowy)",
    "spd (stan dotychczasowy)",
    "isd (stan dotychczasowy)",
    "stb (stan dotychczasowy)",
    "operat (stan dotychczasowy)",
    "numer punktu (stan nowy)",
    "nr_w_operacie (stan nowy)",
    "x (stan nowy)",
    "y (stan nowy)",
    "spd (stan nowy)",
    "isd (stan nowy)",
    "stb (stan nowy)",
    "operat (stan nowy)",
};

/// The row's texts as the document holds them: a character that no document
/// may hold is dropped and told, naming the point (its number in the base
/// state, else in the new one, else the row's ordinal) and the field.
void as_document_texts(std::array<std::string, kColumns>& texts, std::int64_t lp) {
    // The ordinal names the row only until a usable point number is found in column 2 or, after
    // that, in column 10.
    std::string record = "wiersz " + std::to_string(lp);
    for (const std::size_t column : {std::size_t{2}, std::size_t{10}}) {
        // The number is cleaned before it goes into the record name, so the message about a
        // dropped character does not carry such a character itself.
        const std::string number = detail::bez_znakow_niedozwolonych(texts[column]);
        if (!text::py_strip(number).empty() && number != kNoValue) {
            record = "punkt " + number;
            break;
        }
    }
    for (std::size_t column = 0; column < kColumns; ++column) {
        texts[column] =
            tekst_do_dokumentu(texts[column], record + ", pole " + kColumnFields[column]);
    }
}

std::array<std::string, kColumns> row_texts(std::int64_t lp, const Value& bazowy, const Value& nowy,
                                            bool is_new) {
    std::array<std::string, kColumns> texts;
    // Starting from dashes means that a side without a point needs no code of its own: a new point
    // leaves columns 1 to 9 as dashes.
    texts.fill(kNoValue);
    texts[0] = std::to_string(lp);
    if (has_point(bazowy)) {
        texts[1] = stored_text(bazowy, "full_id");
        texts[2] = stored_text(bazowy, "id");
        texts[3] = stored_text(bazowy, "nr_w_operacie");
        texts[4] = coordinate_text(bazowy, "x");
        texts[5] = coordinate_text(bazowy, "y");
        const char* keys[] = {"spd", "isd", "stb", "operat"};
        for (std::size_t i = 0; i < 4; ++i) {
            texts[6 + i] =
                bazowy.contains(keys[i]) ? stored_text(bazowy, keys[i]) : std::string(kNoValue);
        }
    }
    if (has_point(nowy)) {
        // A point outside the GML shows dashes for its register attributes even when the record
        // holds values for them. Its number and coordinates are still shown, since they do not go
        // through `register_value`.
        const bool in_gml = detail::punkt_obecny_w_gml(nowy);
        const auto register_value = [&](std::string_view key) {
            return in_gml ? shown_or_dash(detail::wartosc_atrybutu_punktu(nowy.get_or(key)))
                          : std::string(kNoValue);
        };
        texts[10] = new_point_number(bazowy, nowy, is_new);
        // The choice depends on the key being there, as in the point comparison, so the column
        // shows the same value that was compared.
        texts[11] = register_value(nowy.contains("nr_w_operacie") ? "nr_w_operacie" : "nr");
        texts[12] = coordinate_text(nowy, "x");
        texts[13] = coordinate_text(nowy, "y");
        const char* keys[] = {"spd", "isd", "stb", "operat"};
        for (std::size_t i = 0; i < 4; ++i) {
            texts[14 + i] = register_value(keys[i]);
        }
    }
    // Turns texts that are blank after stripping into dashes, which the helpers for stored texts
    // and coordinates leave to this step. Column 0 is skipped because the ordinal is never blank.
    for (std::size_t column = 1; column < kColumns; ++column) {
        if (text::py_strip(texts[column]).empty()) {
            texts[column] = kNoValue;
        }
    }
    // Has to follow the dash step: the search for a point number recognises a missing one by the
    // dash.
    as_document_texts(texts, lp);
    return texts;
}

void set_run_format(const docx::Run& run, bool red) {
    const xml::Element r_pr = docx::get_or_add_child(run.element(), "rPr", {});
    // Colour and size each pass the names that must precede them, so either can be added to
    // properties that already hold the other and the schema order still holds.
    if (red) {
        docx::get_or_add_child(r_pr, "color", kBeforeColor).set(docx::qn("w:val"), kRed);
    }
    docx::get_or_add_child(r_pr, "sz", before_size()).set(docx::qn("w:val"), kRunSize);
}

// Anything that is not a sequence counts as 0, so null lists can be logged, and a count above 0
// shows that element 0 can be read.
std::size_t count_of(const Value& list) { return list.is_sequence() ? list.size() : 0; }

Value name_list(const std::vector<std::string>& names) {
    ValueList items;
    items.reserve(names.size());
    for (const std::string& name : names) {
        items.emplace_back(name);
    }
    return Value::list(std::move(items));
}

/// A new row of the points table laid out as a data row, with one empty
/// 8 pt run in each of its first 18 cells.  IndexError from the layout for
/// a row of fewer than 18 cells.
void lay_out_blank_row(const docx::Row& row) {
    // The layout comes first, then each cell is emptied, which leaves the runs that get the font
    // size. The size must be set here because later rows are copies of this one and their texts go
    // into these runs.
    detail::configure_wzde_points_data_row(row);
    const std::vector<docx::Cell> cells = row.cells_in_order();
    for (std::size_t column = 0; column < kColumns; ++column) {
        cells.at(column).set_text("");
        for (const docx::Paragraph& paragraph : cells[column].paragraphs()) {
            for (const docx::Run& run : paragraph.runs()) {
                set_run_format(run, false);
            }
        }
    }
}

/// The blank data row of a table whose grid has the 18 columns: a new row
/// has one cell per grid column and its layout depends on nothing else, so
/// it is laid out once per thread, in a table of its own.
const xml::Element& standard_blank_row() {
    // One copy per thread means that threads building documents at the same time do not share an
    // XML tree. The function-local static is built on the first call in each thread.
    thread_local const xml::Element blank = [] {
        const xml::Document scratch = xml::Document::create(docx::qn("w:tbl"), {{"w", docx::W_NS}});
        const docx::Table table(scratch.root());
        const xml::Element grid = table.grid();
        // The row takes its cells from the grid, so the 18 grid columns have to exist before the
        // row is added.
        for (std::size_t column = 0; column < kColumns; ++column) {
            xml::make_child(grid, docx::qn("w:gridCol"));
        }
        const docx::Row row = table.add_row();
        lay_out_blank_row(row);
        // The handle keeps the scratch tree alive.
        return row.element();
    }();
    return blank;
}

} // namespace

namespace detail {

const char* wzde_points_column_attribute(std::size_t column) {
    static constexpr const char* kAttributes[] = {"nr_w_operacie", "x",   "y",     "spd",
                                                  "isd",           "stb", "operat"};
    // Column 11 gives index 0, `nr_w_operacie`; column 14 gives index 3, `spd`; column 17 gives
    // index 6, `operat`. Column 10, the point number, has no attribute and gives null, as do the
    // base columns and anything from 18 up.
    return column > kFirstNewColumn && column < kColumns ? kAttributes[column - kFirstNewColumn - 1]
                                                         : nullptr;
}

WzdePointRowWriter::WzdePointRowWriter(docx::Table tabela) : m_table(std::move(tabela)) {}

docx::Row WzdePointRowWriter::append(std::int64_t lp, const Value& bazowy, const Value& nowy,
                                     bool is_new, bool modified,
                                     const std::vector<std::string>& zmienione_atrybuty) {
    // The first call makes the blank row and keeps it in `m_blank`; later calls copy it and skip
    // the layout work. A writer therefore belongs to one table, whose grid should not change
    // between calls.
    const docx::Row row =
        m_blank ? docx::Row(xml::import_copy(m_table.element(), *m_blank)) : first_row();
    // A null base makes the row new even when the caller passed `is_new` as false; an empty base
    // record does not. From here on the texts, the console line and the colours use this value
    // rather than the parameter.
    const bool new_row = is_new || bazowy.is_none();
    const std::string number = "  [PUNKT " + std::to_string(lp);
    if (new_row) {
        console::progress(number + "] NOWY - cala sekcja nowego stanu na czerwono");
    } else if (modified) {
        console::progress(number + "] ZMODYFIKOWANY - zmienione atrybuty: " +
                          py::py_str(name_list(zmienione_atrybuty)));
    } else {
        console::progress(number + "] DOPASOWANY - bez zmian kolorow");
    }

    const std::array<std::string, kColumns> texts = row_texts(lp, bazowy, nowy, new_row);
    const std::vector<xml::Element> cells = docx::w_children(row.element(), "tc");
    for (std::size_t column = 0; column < kColumns; ++column) {
        // The blank cell's one paragraph holds one run whose properties hold
        // only the size.
        const xml::Element run = *docx::w_child(*docx::w_child(cells.at(column), "p"), "r");
        const std::string& text = texts[column];
        const char* attribute = wzde_points_column_attribute(column);
        // A new row marks columns 10 to 17. A modified row marks only the columns whose attribute
        // is listed: with `x` and `y` changed, these are columns 12 and 13.
        const bool column_changed = (new_row && column >= kFirstNewColumn) ||
                                    (modified && attribute != nullptr &&
                                     std::find(zmienione_atrybuty.begin(), zmienione_atrybuty.end(),
                                               attribute) != zmienione_atrybuty.end());
        // Dashes stay in the default colour, so in a new row only real values turn red.
        if (column_changed && !text::py_strip(text).empty() && text != kNoValue) {
            // The size is already in the run properties, so colour has to be placed in front of
            // it; the list of preceding names takes care of that.
            docx::get_or_add_child(*docx::w_child(run, "rPr"), "color", kBeforeColor)
                .set(docx::qn("w:val"), kRed);
        }
        docx::append_run_text(run, text);
    }
    return row;
}

docx::Row WzdePointRowWriter::first_row() {
    // Only a grid of exactly 18 columns may use the shared blank row, because a row has one cell
    // per grid column. Another grid gets a row laid out in the table itself, and a grid of 17
    // columns fails in that layout.
    if (m_table.grid_columns().size() == kColumns) {
        m_blank = standard_blank_row();
        return docx::Row(xml::import_copy(m_table.element(), *m_blank));
    }
    const docx::Row row = m_table.add_row();
    lay_out_blank_row(row);
    // The copy is taken before the caller writes any text; taken later, every following row would
    // start with the texts of the first one.
    m_blank = xml::deep_copy(row.element());
    return row;
}

docx::Row append_wzde_point_row(const docx::Table& tabela, std::int64_t lp, const Value& bazowy,
                                const Value& nowy, bool is_new, bool modified,
                                const std::vector<std::string>& zmienione_atrybuty) {
    // The writer lives for this one call, so its blank row is not kept; for many rows in one table
    // a single writer saves repeated layout work.
    return WzdePointRowWriter(tabela).append(lp, bazowy, nowy, is_new, modified,
                                             zmienione_atrybuty);
}

} // namespace detail

Value wzde_points_metadata(const Value& wydarzenia, const Value& punkty_bazowe,
                           const Value& punkty_nowe, const RecordRef& dzialka,
                           const Value& zrodlo_danych) {
    return Value::map({{"mapowanie_punktow", wydarzenia},
                       {"punkty_bazowe", punkty_bazowe},
                       {"punkty_nowe", punkty_nowe},
                       {"dzialka_id", dzialka.get_or("id")},
                       {"dzialka_numer", dzialka.get_or("numer_dzialki")},
                       {"zrodlo_danych", zrodlo_danych}});
}

std::pair<std::string, Value>
zapisz_wzde_punktow(const docx::Document& doc, const docx::Table& tabela,
                    const std::vector<WzdePointRow>& wszystkie_punkty, const Value& wydarzenia,
                    const Value& punkty_bazowe, const Value& punkty_nowe, const RecordRef& dzialka,
                    const Value& zrodlo_danych) {
    // Numbering starts at 1 for each call, whatever rows the table already holds.
    std::int64_t lp = 1;
    detail::WzdePointRowWriter writer(tabela);
    for (const WzdePointRow& wiersz : wszystkie_punkty) {
        writer.append(lp, wiersz.bazowy, wiersz.nowy, wiersz.is_new, wiersz.modified,
                      wiersz.zmienione_atrybuty);
        ++lp;
    }
    // The last safety net: a character no document may hold that came in
    // by another road (a placeholder's value) is dropped.
    detail::usun_znaki_niedozwolone(doc);
    std::string output = doc.save();
    Value metadane =
        wzde_points_metadata(wydarzenia, punkty_bazowe, punkty_nowe, dzialka, zrodlo_danych);

    console::progress("\n[DEBUG METADANE] Przygotowane metadane mapowania:");
    console::progress("  - mapowanie_punktow: " + std::to_string(count_of(wydarzenia)) +
                      " zdarzen");
    console::progress("  - punkty_bazowe: " + std::to_string(count_of(punkty_bazowe)) + " punktow");
    console::progress("  - punkty_nowe: " + std::to_string(count_of(punkty_nowe)) + " punktow");
    console::progress("  - dzialka_id: " + py::py_str(metadane["dzialka_id"]) +
                      ", dzialka_numer: " + py::py_str(metadane["dzialka_numer"]));
    // The guard keeps `at(0)` from being called on an empty or null event list.
    if (count_of(wydarzenia) > 0) {
        console::progress("  - Pierwsze zdarzenie: " + py::py_str(wydarzenia.at(0)));
    }
    return {std::move(output), std::move(metadane)};
}

} // namespace kal::dossier_core
