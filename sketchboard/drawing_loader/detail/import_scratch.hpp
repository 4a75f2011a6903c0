#pragma once

// Private to drawing_loader (its sources and tests): the working state of
// one import (RORIZUImporter::scratch()).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <cstddef>
#include <optional>
#include <vector>

#include "sketchboard/drawing_loader/detail/source_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// Per-import working state; dropped when import_file returns.
struct ImportScratch {
    /// The features of a whole tree read by the tree-wide snapshot calls.
    std::optional<std::vector<SourceFeature>> tree_features;
    /// Attached objects whose nearest building is looked up once every
    /// building of the document has been read.
    std::vector<GMLObjectPtr> awaiting_building;
    /// Control points read so far (for the pass's closing line).
    std::size_t control_points_read = 0;
};

} // namespace kal::sketchboard::drawing_loader::detail
