// The land-change list, second half: one xlsx workbook per group, one
// landscape A4 sheet of the old state (columns C to F) beside the new state
// (G to J).  libxlsxwriter writes to a file only, and its parts through
// scratch files, so each workbook is written into a hidden folder of the
// call's own in the system's temporary folder (never beside a file of the
// user's), read back, and the folder removed.  The folder is locked while
// the call writes in it; a folder of this writer whose lock is free was left
// by a run killed midway, and the next call removes it.
//
// libxlsxwriter writes each part of the package (its XML) into a scratch
// file with stdio and never looks at the stream's error: a part that met a
// failing device or a full disk goes into the package cut short, with a CRC
// of what it holds.  So the finished package is read back before it is
// handed on: the parts written, each one read whole (its CRC checked) and
// parsed; a package that fails is a failed write.

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

#include <xlsxwriter.h>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/sys/fs.hpp"
#include "common/value/numbers.hpp"
#include "common/value/py.hpp"
#include "common/xml/xml.hpp"
#include "common/zip/zip.hpp"
#include "dossier_core/change_lists/detail/internal.hpp"
#include "dossier_core/landuse/landuse_texts.hpp"
#include "host/guarded_markup/guarded_markup.hpp"

namespace kal::dossier_core::detail {

namespace {

constexpr const char* SHEET_NAME = "Wykaz zmian gruntowych";
constexpr int DATA_START = 6; // the first data row, 1-based
constexpr int COLUMN_COUNT = 10;
constexpr double COLUMN_WIDTHS[COLUMN_COUNT] = {8, 6, 22, 13, 13, 13, 22, 13, 13, 13};
constexpr std::uint8_t PAPER_A4 = 9;

enum class Align { none, center, vertical, title };

/// The style of one cell: font, alignment, border.  An empty font name keeps
/// the default font.
struct Style {
    const char* font = "";
    double size = 0;
    bool bold = false;
    bool red = false;
    Align align = Align::none;
    bool border = true;
};

// The styles of the sheet: the combinations of font, alignment and border
// that its cells carry.
enum StyleId {
    TITLE,
    HDR_VERT,
    HDR,
    SECTION,
    DATA_SM_VERT,
    DATA,
    DATA_RED,
    CELL,
    RAZEM,
    RAZEM_RED,
    BORDER,
    STYLE_COUNT
};

const Style& style_of(StyleId id) {
    static const Style styles[STYLE_COUNT] = {
        {"Arial", 24, true, false, Align::title, false},             // TITLE
        {"Arial", 9, true, false, Align::vertical, true},            // HDR_VERT
        {"Arial", 9, true, false, Align::center, true},              // HDR
        {"Arial", 10, true, false, Align::center, true},             // SECTION
        {"Times New Roman", 9, false, false, Align::vertical, true}, // DATA_SM_VERT
        {"Times New Roman", 11, false, false, Align::center, true},  // DATA
        {"Times New Roman", 11, false, true, Align::center, true},   // DATA_RED
        {"", 0, false, false, Align::center, true},                  // CELL
        {"Times New Roman", 11, true, false, Align::center, true},   // RAZEM
        {"Times New Roman", 11, true, true, Align::center, true},    // RAZEM_RED
        {"", 0, false, false, Align::none, true},                    // BORDER
    };
    return styles[id];
}

struct Cell {
    std::string text;
    StyleId style = CELL;
};

struct Merge {
    int first_row, first_col, last_row, last_col; // 1-based rows, 0-based columns
    std::string text;
    StyleId style;
};

/// What one sheet holds: its cells by (row, column), its merged ranges and
/// its row heights.
struct SheetPlan {
    std::map<std::pair<int, int>, Cell> cells;
    std::vector<Merge> merges;
    std::map<int, double> heights;

    void cell(int row, int col, std::string text, StyleId style) {
        cells[{row, col}] = Cell{std::move(text), style};
    }
    /// A range merged when it spans more than one cell, else one cell.
    void block(int first_row, int col, int last_row, std::string text, StyleId style) {
        if (last_row > first_row) {
            merges.push_back(Merge{first_row, col, last_row, col, std::move(text), style});
        } else {
            cell(first_row, col, std::move(text), style);
        }
    }
};

std::string text_of(const Value& value) { return py::text_or_empty(value); }

std::size_t rows_of(const Value& parcel, const char* key) {
    const Value* rows = parcel.find(key);
    const std::size_t count = rows != nullptr && rows->is_sequence() ? rows->size() : 0;
    return count < 1 ? 1 : count;
}

double land_use_sum(const std::vector<Value>& parcels, const char* key) {
    double sum = 0.0;
    for (const Value& parcel : parcels) {
        const Value* rows = parcel.find(key);
        if (rows == nullptr || !rows->is_sequence()) {
            continue;
        }
        for (const Value& row : *rows) {
            sum += safe_float(row.is_map() ? row.get_or("area", Value("")) : Value(""));
        }
    }
    return sum;
}

/// One side of the data rows: a block per parcel from DATA_START.
void plan_side(SheetPlan& plan, const std::vector<Value>& parcels, int first_col,
               const char* id_key, const char* rows_key, StyleId style) {
    int row = DATA_START;
    for (const Value& parcel : parcels) {
        const int start = row;
        const int end = start + static_cast<int>(rows_of(parcel, rows_key)) - 1;
        plan.block(start, first_col, end,
                   text_of(parcel.get_or("nr")) + "\n" + text_of(parcel.get_or(id_key)), style);
        plan.block(start, first_col + 1, end, fmt_pow_4(parcel.get_or("pow")), style);
        const Value* rows = parcel.find(rows_key);
        if (rows != nullptr && rows->is_sequence()) {
            int i = 0;
            for (const Value& ku : *rows) {
                plan.cell(start + i, first_col + 2, text_of(formatuj_klasouzytek(ku)), style);
                plan.cell(start + i, first_col + 3,
                          fmt_pow_4(ku.is_map() ? ku.get_or("area", Value("")) : Value("")), style);
                ++i;
            }
        }
        row = end + 1;
    }
}

/// Column A (land register number) or B (register unit) of the data rows:
/// the group's value over every row while all its old parcels share it (a
/// parcel that does not carry its own value shares the group's); otherwise
/// each old parcel's own value beside its rows (the last one down to the
/// last data row), so no parcel stands under another's register.
void plan_register_column(SheetPlan& plan, const std::vector<Value>& stare, int col,
                          const char* key, const Value& group_value, int last_data) {
    const std::string shared = text_of(group_value);
    const auto own = [&shared, key](const Value& parcel) {
        const Value* value = parcel.find(key);
        return value != nullptr ? text_of(*value) : shared;
    };
    bool same = true;
    for (const Value& parcel : stare) {
        same = same && own(parcel) == shared;
    }
    if (same) {
        plan.block(DATA_START, col, last_data, shared, DATA_SM_VERT);
        return;
    }
    int row = DATA_START;
    for (std::size_t i = 0; i < stare.size(); ++i) {
        const int end =
            i + 1 == stare.size() ? last_data : row + static_cast<int>(rows_of(stare[i], "ku")) - 1;
        plan.block(row, col, end, own(stare[i]), DATA_SM_VERT);
        row = end + 1;
    }
}

SheetPlan plan_sheet(const LandChangeGroup& group) {
    SheetPlan plan;
    plan.heights = {{1, 40}, {2, 10}, {3, 25}, {4, 22}, {5, 22}};
    plan.merges.push_back(Merge{1, 0, 1, 9, "WYKAZ ZMIAN GRUNTOWYCH", TITLE});
    plan.merges.push_back(Merge{3, 0, 5, 0, "Nr\nKW", HDR_VERT});
    plan.merges.push_back(Merge{3, 1, 5, 1, "Nr\nj.rej.", HDR_VERT});
    plan.merges.push_back(Merge{3, 2, 3, 5, "S T A N   D O T Y C H C Z A S O W Y", SECTION});
    plan.merges.push_back(Merge{3, 6, 3, 9, "S T A N   N O W Y", SECTION});
    for (const int col : {2, 6}) {
        plan.cell(4, col, "Nr dzialki ewid.", HDR);
        plan.cell(4, col + 1, "Powierzchnia", HDR);
        plan.cell(4, col + 2, "Uzytek", HDR);
        plan.cell(4, col + 3, "Powierzchnia", HDR);
        plan.cell(5, col, "ID dzialki ewid.", HDR);
        plan.cell(5, col + 1, "[ha]", HDR);
        plan.cell(5, col + 2, "Klasa", HDR);
        plan.cell(5, col + 3, "[ha]", HDR);
    }

    std::size_t wiersze_stare = 0;
    for (const Value& parcel : group.stare) {
        wiersze_stare += rows_of(parcel, "ku");
    }
    std::size_t wiersze_nowe = 0;
    for (const Value& parcel : group.nastepcy) {
        wiersze_nowe += rows_of(parcel, "klasouzytki");
    }
    const int max_wierszy =
        static_cast<int>(wiersze_stare > wiersze_nowe ? wiersze_stare : wiersze_nowe);
    const int last_data = DATA_START + max_wierszy - 1;
    for (int row = DATA_START; row <= last_data; ++row) {
        plan.heights[row] = 50;
        for (int col = 0; col < COLUMN_COUNT; ++col) {
            plan.cell(row, col, "", CELL);
        }
    }
    plan_register_column(plan, group.stare, 0, "nr_kw", group.nr_kw, last_data);
    plan_register_column(plan, group.stare, 1, "jrg", group.jrg, last_data);
    plan_side(plan, group.stare, 2, "id_pelny", "ku", DATA);
    plan_side(plan, group.nastepcy, 6, "id_full", "klasouzytki", DATA_RED);

    const int razem_row = DATA_START + max_wierszy;
    plan.heights[razem_row] = 30;
    for (int col = 0; col < COLUMN_COUNT; ++col) {
        plan.cell(razem_row, col, "", BORDER);
    }
    plan.cell(razem_row, 4, "Razem", RAZEM);
    plan.cell(razem_row, 5, fmt_pow_4(Value(land_use_sum(group.stare, "ku"))), RAZEM);
    plan.cell(razem_row, 8, "Razem", RAZEM);
    plan.cell(razem_row, 9, fmt_pow_4(Value(land_use_sum(group.nastepcy, "klasouzytki"))),
              RAZEM_RED);
    return plan;
}

lxw_format* make_format(lxw_workbook* workbook, const Style& style) {
    lxw_format* format = workbook_add_format(workbook);
    if (*style.font != '\0') {
        format_set_font_name(format, style.font);
        format_set_font_size(format, style.size);
    }
    if (style.bold) {
        format_set_bold(format);
    }
    if (style.red) {
        format_set_font_color(format, 0xFF0000);
    }
    if (style.align != Align::none) {
        format_set_align(format, LXW_ALIGN_CENTER);
        format_set_align(format, LXW_ALIGN_VERTICAL_CENTER);
        if (style.align != Align::title) {
            format_set_text_wrap(format);
        }
        if (style.align == Align::vertical) {
            format_set_rotation(format, 90);
        }
    }
    if (style.border) {
        format_set_border(format, LXW_BORDER_THIN);
    }
    return format;
}

/// Throws OsError for a failed call of the writer: what it was doing, the
/// system's reason in Polish where the failure was one of a file (`os_error`,
/// the errno the call left; 0 for none), then the library's own text.
void check(lxw_error error, const char* what, int os_error = 0) {
    if (error != LXW_NO_ERROR) {
        const bool of_file =
            error == LXW_ERROR_CREATING_XLSX_FILE || error == LXW_ERROR_CREATING_TMPFILE ||
            error == LXW_ERROR_READING_TMPFILE || error == LXW_ERROR_ZIP_FILE_OPERATION ||
            error == LXW_ERROR_ZIP_FILE_ADD || error == LXW_ERROR_ZIP_CLOSE;
        std::string text =
            std::string("Nie zapisano skoroszytu wykazu zmian gruntowych (") + what + ")";
        if (of_file && os_error != 0) {
            text += ": " + kal::fs::os_error_reason(os_error);
        }
        throw OsError(text + " (" + lxw_strerror(error) + ")");
    }
}

struct WorkbookFree {
    void operator()(lxw_workbook* workbook) const { lxw_workbook_free(workbook); }
};

/// The cells `plan` writes, by reference ("C7"), each with its text (""
/// for a blank one): its cells, then each merged range, its first cell with
/// the range's text and the rest blank.
std::map<std::string, std::string> planned_cells(const SheetPlan& plan) {
    const auto ref = [](int row, int col) {
        return std::string(1, static_cast<char>('A' + col)) + std::to_string(row);
    };
    std::map<std::string, std::string> cells;
    for (const auto& [at, cell] : plan.cells) {
        cells[ref(at.first, at.second)] = cell.text;
    }
    for (const Merge& merge : plan.merges) {
        for (int row = merge.first_row; row <= merge.last_row; ++row) {
            for (int col = merge.first_col; col <= merge.last_col; ++col) {
                cells[ref(row, col)] =
                    row == merge.first_row && col == merge.first_col ? merge.text : "";
            }
        }
    }
    return cells;
}

/// The bytes of the workbook of `plan`, written into `folder` as `name` and
/// removed from there once read.
std::string write_workbook(const SheetPlan& plan, const std::filesystem::path& folder,
                           const std::string& name) {
    const std::string path = (folder / name).string();
    std::string tmpdir = folder.string();
    lxw_workbook_options options{};
    options.constant_memory = LXW_FALSE;
    options.tmpdir = tmpdir.data();
    options.use_zip64 = LXW_FALSE;
    std::unique_ptr<lxw_workbook, WorkbookFree> workbook(workbook_new_opt(path.c_str(), &options));
    if (!workbook) {
        throw OsError("Nie utworzono skoroszytu wykazu zmian gruntowych w " + folder.string());
    }
    lxw_worksheet* sheet = workbook_add_worksheet(workbook.get(), SHEET_NAME);
    if (sheet == nullptr) {
        throw OsError("Nie utworzono arkusza wykazu zmian gruntowych");
    }
    lxw_format* formats[STYLE_COUNT];
    for (int id = 0; id < STYLE_COUNT; ++id) {
        formats[id] = make_format(workbook.get(), style_of(static_cast<StyleId>(id)));
    }
    worksheet_set_landscape(sheet);
    worksheet_set_paper(sheet, PAPER_A4);
    worksheet_fit_to_pages(sheet, 1, 1);
    for (int col = 0; col < COLUMN_COUNT; ++col) {
        check(worksheet_set_column(sheet, static_cast<lxw_col_t>(col), static_cast<lxw_col_t>(col),
                                   COLUMN_WIDTHS[col], nullptr),
              "szerokosc kolumny");
    }
    for (const auto& [row, height] : plan.heights) {
        check(worksheet_set_row(sheet, static_cast<lxw_row_t>(row - 1), height, nullptr),
              "wysokosc wiersza");
    }
    for (const auto& [at, cell] : plan.cells) {
        const auto row = static_cast<lxw_row_t>(at.first - 1);
        const auto col = static_cast<lxw_col_t>(at.second);
        check(cell.text.empty()
                  ? worksheet_write_blank(sheet, row, col, formats[cell.style])
                  : worksheet_write_string(sheet, row, col, cell.text.c_str(), formats[cell.style]),
              "komorka");
    }
    for (const Merge& merge : plan.merges) {
        check(worksheet_merge_range(sheet, static_cast<lxw_row_t>(merge.first_row - 1),
                                    static_cast<lxw_col_t>(merge.first_col),
                                    static_cast<lxw_row_t>(merge.last_row - 1),
                                    static_cast<lxw_col_t>(merge.last_col), merge.text.c_str(),
                                    formats[merge.style]),
              "scalenie komorek");
    }
    errno = 0;
    const lxw_error closed = workbook_close(workbook.release());
    const int os_error = errno;
    std::string bytes = closed == LXW_NO_ERROR ? kal::fs::read_file_bytes(path) : std::string();
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    check(closed, "zapis pliku", os_error);
    check_workbook_package(bytes, planned_cells(plan), os_error);
    return bytes;
}

constexpr const char* kScratchPrefix = ".kal_wykaz_";

/// Removes the scratch folders of this writer in `tmp` that no call holds:
/// each was left by a run killed midway.  A folder another user owns, or
/// one whose lock cannot be had (held, or a file system without locks), is
/// left alone.  Never throws.
void remove_abandoned_scratch(const std::filesystem::path& tmp) noexcept {
    std::error_code error;
    for (std::filesystem::directory_iterator it(tmp, error), end; !error && it != end;
         it.increment(error)) {
        const std::filesystem::path folder = it->path();
        struct stat status {};
        if (!folder.filename().string().starts_with(kScratchPrefix) ||
            ::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) ||
            status.st_uid != ::geteuid()) {
            continue;
        }
        try {
            const kal::fs::FolderLock lock = kal::fs::lock_folder(folder, 0);
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        } catch (const kal::Error&) {
            // In use by another call, or not to be locked: it stays.
        }
    }
}

} // namespace

const std::vector<std::string>& workbook_package_parts() {
    static const std::vector<std::string> parts = {
        "[Content_Types].xml",      "_rels/.rels",         "docProps/app.xml",
        "docProps/core.xml",        "xl/workbook.xml",     "xl/_rels/workbook.xml.rels",
        "xl/worksheets/sheet1.xml", "xl/theme/theme1.xml", "xl/styles.xml",
        "xl/sharedStrings.xml",
    };
    return parts;
}

std::map<std::string, std::string> workbook_cells(const kal::zip::Archive& package) {
    const auto parsed = [&](const char* part) {
        return kal::xml::parse(package.read(part), kal::host::guarded_markup::safe_xml_parser(),
                               part);
    };
    std::vector<std::string> strings;
    if (package.contains("xl/sharedStrings.xml")) {
        for (const kal::xml::Element& item :
             parsed("xl/sharedStrings.xml").root().element_children()) {
            if (item.local_name_view() == "si") {
                strings.push_back(item.full_text());
            }
        }
    }
    std::map<std::string, std::string> cells;
    for (const kal::xml::Element& cell :
         parsed("xl/worksheets/sheet1.xml").root().iter_descendants()) {
        if (cell.local_name_view() != "c") {
            continue;
        }
        std::string text;
        if (cell.get("t") == std::optional<std::string>("s")) {
            std::string index;
            for (const kal::xml::Element& value : cell.element_children()) {
                if (value.local_name_view() == "v") {
                    index = value.text_or_empty();
                }
            }
            const std::size_t at = index.find_first_not_of("0123456789") == std::string::npos &&
                                           !index.empty() && index.size() < 10
                                       ? std::stoul(index)
                                       : strings.size();
            if (at >= strings.size()) {
                throw ValueError("Komórka arkusza odsyła do tekstu „" + index +
                                 "”, którego skoroszyt nie ma");
            }
            text = strings[at];
        }
        cells[cell.get("r").value_or("")] = text;
    }
    return cells;
}

void check_workbook_package(const std::string& bytes,
                            const std::map<std::string, std::string>& cells, int os_error) {
    const std::string failed = "Nie zapisano skoroszytu wykazu zmian gruntowych: ";
    // libxlsxwriter reports no error of its scratch files; the errno a
    // failed write left is the cause when nothing after it replaced it.
    const bool write_error = os_error == EIO || os_error == ENOSPC || os_error == EDQUOT ||
                             os_error == EFBIG || os_error == EROFS;
    const std::string cause =
        " (zapis plików tymczasowych biblioteki libxlsxwriter nie powiódł się" +
        (write_error ? ": " + kal::fs::os_error_reason(os_error) : std::string()) + ")";
    std::optional<kal::zip::Archive> package;
    try {
        package.emplace(kal::zip::Archive::from_bytes(bytes, "skoroszytu"));
    } catch (const kal::Error& error) {
        throw OsError(failed + "zapisany plik nie jest poprawnym archiwum ZIP" + cause + " (" +
                      error.what() + ")");
    }
    const std::vector<std::string> names = package->names();
    for (const std::string& part : workbook_package_parts()) {
        if (!package->contains(part)) {
            throw OsError(failed + "w zapisanym pliku brak części „" + part + "”" + cause);
        }
    }
    for (const std::string& part : names) {
        if (std::find(workbook_package_parts().begin(), workbook_package_parts().end(), part) ==
            workbook_package_parts().end()) {
            throw OsError(failed + "zapisany plik ma nieoczekiwaną część „" + part + "”" + cause);
        }
        try {
            kal::xml::parse(package->read(part), kal::host::guarded_markup::safe_xml_parser(),
                            part);
        } catch (const kal::Error& error) {
            throw OsError(failed + "część „" + part + "” zapisanego pliku jest uszkodzona" + cause +
                          " (" + error.what() + ")");
        }
    }
    std::map<std::string, std::string> written;
    try {
        written = workbook_cells(*package);
    } catch (const kal::Error& error) {
        throw OsError(failed + "arkusz zapisanego pliku jest uszkodzony" + cause + " (" +
                      error.what() + ")");
    }
    if (written != cells) {
        throw OsError(failed + "komórki arkusza w zapisanym pliku różnią się od zapisywanych" +
                      cause);
    }
}

std::string fmt_pow_4(const Value& val) {
    if (val.is_none() || (val.is_str() && val.as_str().empty())) {
        return "";
    }
    if ((val.is_int() || val.is_float() || val.is_bool()) && !py::truthy(val)) {
        return "";
    }
    const std::string own = py::py_str(val);
    std::string text = own;
    for (char& c : text) {
        if (c == ',') {
            c = '.';
        }
    }
    double v = 0.0;
    try {
        v = py::py_float(text);
    } catch (const kal::Error&) {
        // A value that is no number is written as it is given.
        return own;
    }
    if (v < NEGLIGIBLE_LAND_USE_AREA) {
        return "";
    }
    std::string out = py::fixed(v, 4);
    for (char& c : out) {
        if (c == '.') {
            c = ',';
        }
    }
    return out;
}

std::vector<LandChangeWorkbook> land_change_workbooks(const std::vector<LandChangeGroup>& grupy) {
    std::vector<LandChangeWorkbook> wyniki;
    std::error_code error;
    const std::filesystem::path tmp = std::filesystem::temp_directory_path(error);
    if (error) {
        throw OsError("Brak folderu tymczasowego do zapisu skoroszytu wykazu zmian gruntowych (" +
                      error.message() + ")");
    }
    remove_abandoned_scratch(tmp);
    // One exclusive folder for the call, locked while it writes there and
    // removed on every path before the lock goes.  Another call's clean-up
    // may take a folder between its making and its lock: then a new one.
    kal::fs::FolderLock lock;
    std::optional<kal::fs::TempDir> folder;
    constexpr int kAttempts = 3;
    for (int attempt = 0; !folder; ++attempt) {
        if (attempt == kAttempts) {
            throw OsError(
                "Nie utworzono folderu tymczasowego skoroszytu wykazu zmian gruntowych w " +
                tmp.string() + ": inny program usuwał go kolejno " + std::to_string(kAttempts) +
                " razy");
        }
        kal::fs::TempDir made =
            kal::fs::make_temp_dir_beside(tmp / "wykaz_zmian_gruntowych", kScratchPrefix);
        try {
            lock = kal::fs::lock_folder(made.path(), 1000);
        } catch (const kal::FileNotFoundError&) {
            continue;
        } catch (const kal::OsError&) {
            // No locks there: the folder is written unlocked, and no call's
            // clean-up can lock it to remove it either.
        }
        if (std::filesystem::is_directory(made.path(), error)) {
            folder.emplace(std::move(made));
        }
    }
    for (const LandChangeGroup& group : grupy) {
        const SheetPlan plan = plan_sheet(group);
        const std::size_t number = wyniki.size() + 1;
        std::string bytes;
        try {
            bytes =
                write_workbook(plan, folder->path(), "wykaz_" + std::to_string(number) + ".xlsx");
        } catch (const OsError& failure) {
            throw LandChangeWorkbookError(number, failure.what());
        }
        console::progress("[WYKAZ v5] Dokument '" + group.label +
                          "': " + std::to_string(bytes.size()) + " bajtow");
        wyniki.emplace_back(group.label, std::move(bytes));
    }
    return wyniki;
}

} // namespace kal::dossier_core::detail
