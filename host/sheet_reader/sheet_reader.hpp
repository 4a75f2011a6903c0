#pragma once

// Stand-in of the host's module `sketchboard.sheet_reader`: the reader of a
// drawing file into drawing entities.
//
// A file whose first non-blank character is "{" is read as an entity file
// (the project's JSON form of drawing entities, see the README); any other
// file as a DXF drawing through dxflib.  Of a DXF drawing this stand-in keeps
// LINE, LWPOLYLINE and POLYLINE (with bulges and the closed flag), ARC,
// CIRCLE, ELLIPSE, POINT, TEXT, MTEXT and INSERT from the entities section,
// in file order, with their layer and colour (a colour "by layer" takes the
// layer's colour, 7 when the layer is not defined); everything else is
// skipped, and so are the entities of block definitions.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::sheet_reader {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.sheet_reader";

/// A reader of drawing files.
class Importer {
public:
    Importer() = default;
    virtual ~Importer() = default;
    Importer(const Importer&) = delete;
    Importer& operator=(const Importer&) = delete;
    Importer(Importer&&) = delete;
    Importer& operator=(Importer&&) = delete;

    /// The entities of the file.  kal::FileNotFoundError for a file that
    /// cannot be opened; kal::ValueError for a file that is neither a DXF
    /// drawing nor an entity file (JSON errors as kal::JsonDecodeError, a
    /// malformed entity as delta_publisher's EntityFileError).
    virtual std::vector<sheet_items::EntityPtr> import_file(const std::string& path) = 0;
};

/// `DxfImporter`: this stand-in's reader (see the header comment).
class DxfImporter final : public Importer {
public:
    std::vector<sheet_items::EntityPtr> import_file(const std::string& path) override;
};

/// The module object registered under MODULE_NAME; `DxfImporter` makes a
/// new reader.  A test may blank it to reproduce a host that lacks the name.
struct Api {
    std::function<std::unique_ptr<Importer>()> DxfImporter = [] {
        return std::make_unique<sheet_reader::DxfImporter>();
    };
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::sheet_reader
