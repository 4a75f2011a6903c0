#pragma once

// Private to drawing_loader (its sources and tests): the reader passes, the
// registration of their tables and functions, and how the import driver runs
// them (importer.cpp, document_parts.cpp).
//
// How a register reader plugs in
// ------------------------------
// The import driver (importer.cpp) reads the document one top-level part at
// a time (each element child of the root, freed once read, so that the whole
// tree never stands in memory) and runs the passes in a fixed order.  Five of
// them are the register readers that live in their own files:
//
//   ReaderPass::egib                  EGiB dispatcher and class readers (egib_*.cpp)
//   ReaderPass::bdot500               BDOT500 dispatcher and readers (bdot500_*.cpp)
//   ReaderPass::gesut                 GESUT readers (gesut_*.cpp)
//   ReaderPass::prpog                 control points (control_points.cpp)
//   ReaderPass::prezentacja_graficzna the presentation pass (presentations.cpp)
//   ListPass::fill_rodzaj_from_pg_code  device kinds from presentation codes (presentations.cpp)
//
// The four register passes are tables (ReaderPassTable): which row (class)
// an element belongs to, the reader of one element, and what runs once the
// whole document was read.  The driver asks every table about every element
// of each part in one walk, and keeps the records and messages of each row
// apart, so that `objects` receives them pass by pass and row by row, each
// row in document order, exactly as if every pass had searched the whole
// tree class after class.  A reader therefore sees one element and must not
// depend on the records of other elements; what does (the attached-object
// reader's nearest building) waits for the table's `finish`.  A file
// registers its table once with a static registration object:
//
//     namespace {
//     const ReaderPassTable kTable{rows, &row_of, &read, &finish};
//     const ReaderPassRegistration registration(ReaderPass::egib, kTable);
//     } // namespace
//
// The presentation pass needs owners from every register, so it runs as a
// function over a tree that holds the parts with presentations, after the
// register passes.  A plain function may replace any pass (tests do); it
// runs at the pass's turn over that tree.  A pass that no file registers is
// a no-op, so the driver runs end to end with whichever readers exist; a
// second registration of the same pass replaces the first.
//
// Inside a pass, a reader appends the records it reads to `importer.objects`
// and guards each element with guard_feature() (or its own try block that
// catches kal::Error, then std::exception), which appends the class's message
// prefix and the failure's text to `importer.errors`.  A failure that escapes
// a pass ends the import as "Blad importu: " + message.
//
// The names the readers share are declared in the other headers of detail/;
// their original spellings begin with an underscore, which C++ reserves, so
// they are written without it.

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// The passes that register readers provide (see the comment at the top).
enum class ReaderPass { egib, bdot500, gesut, prpog, prezentacja_graficzna };
enum class ListPass { fill_rodzaj_from_pg_code };

using ReaderPassFn = void (*)(RORIZUImporter& importer, const xml::Element& root);
/// A sequence of trees: hands each to the visitor in turn, in document order.
using TreeVisitor = std::function<void(const xml::Element&)>;
using TreeSequence = std::function<void(const TreeVisitor&)>;
/// A pass that reads a document as a sequence of trees of its parts.
using TreesPassFn = void (*)(RORIZUImporter& importer, const TreeSequence& trees);
using ListPassFn = void (*)(RORIZUImporter& importer);

/// No row: the element is not one of the pass's.
inline constexpr std::size_t NO_ROW = static_cast<std::size_t>(-1);

/// A register pass read part by part (see the comment at the top).
struct ReaderPassTable {
    /// The number of rows.
    std::size_t rows = 0;
    /// The row of an element, or NO_ROW.
    std::size_t (*row_of)(const xml::Element& elem) = nullptr;
    /// Reads one element of a row.
    void (*read)(RORIZUImporter& importer, const xml::Element& elem, std::size_t row) = nullptr;
    /// Runs once the pass's records of the whole document are in `objects`; may be null.
    void (*finish)(RORIZUImporter& importer) = nullptr;
    /// Whether the document's root element can be one of the pass's
    /// elements too (the other passes look below the root only).  Its record
    /// comes first, before those of the parts.
    bool reads_root = false;
    /// When set, the namespace of every element the table has a row for:
    /// the reading of the parts passes the others by without asking row_of.
    std::string_view only_namespace{};
};

/// The row of `elem` in a table whose rows name their class by `local_name`,
/// for elements of the namespace `uri`; NO_ROW for any other element.
template <class Rows>
std::size_t row_by_local_name(const xml::Element& elem, std::string_view uri, const Rows& rows) {
    if (elem.namespace_uri_view() != uri) {
        return NO_ROW;
    }
    const std::string_view local = elem.local_name_view();
    for (std::size_t row = 0; row < std::size(rows); ++row) {
        if (rows[row].local_name == local) {
            return row;
        }
    }
    return NO_ROW;
}

/// What is registered for a pass: a table, a function, or neither.
struct RegisteredPass {
    const ReaderPassTable* table = nullptr;
    ReaderPassFn fn = nullptr;
    /// The same pass as `fn`, over a sequence of trees (optional).
    TreesPassFn trees = nullptr;
};

struct ReaderPassRegistration {
    ReaderPassRegistration(ReaderPass pass, ReaderPassFn fn);
    ReaderPassRegistration(ReaderPass pass, const ReaderPassTable& table);
    ReaderPassRegistration(ReaderPass pass, RegisteredPass entry);
};
struct ListPassRegistration {
    ListPassRegistration(ListPass pass, ListPassFn fn);
};

/// What is registered for the pass.
RegisteredPass registered_entry(ReaderPass pass);
/// The pass as one function over a whole tree (a table runs over the
/// element children of the root given, then finishes), or null.
ReaderPassFn registered_pass(ReaderPass pass);
ListPassFn registered_pass(ListPass pass);

/// Runs a table over the parts of a whole tree (every element child of
/// `root`) and then finishes it, as the driver does for one pass.
void run_table_over_tree(RORIZUImporter& importer, const ReaderPassTable& table,
                         const xml::Element& root);

/// The records and messages of one row of a table, kept apart until the
/// whole document was read.
struct RowSink {
    ObjectList objects;
    std::vector<std::string> errors;
};

inline constexpr std::size_t TABLE_PASSES = 4;

} // namespace kal::sketchboard::drawing_loader::detail
