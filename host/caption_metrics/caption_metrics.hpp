#pragma once

// Stand-in of the host's text layout `sketchboard.caption_metrics`, headless:
// every character advances by ADVANCE text heights, so the inked extent of a
// text at unit height runs from 0 to the number of characters (code points)
// times ADVANCE, and from the baseline 0 to the cap height 1.  A host without
// the module is reproduced by not registering it (or removing it); callers
// then fall back to their own estimate.

#include <functional>
#include <memory>
#include <string>

#include "common/value/value.hpp"
#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::caption_metrics {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.caption_metrics";

/// The advance of one character in text heights.
inline constexpr double ADVANCE = 0.6;

/// `shape_text`: the ink box of `text` at text height 1: a map of "inkBounds",
/// the list [left, bottom, right, top].
Value shape_text(const std::string& text);

/// `text_reference_bar`: the bar under a TEXT entity, `gap` below its
/// baseline, as a list of two (x, y) points.  The text is taken centred on
/// its insertion point along its direction, ADVANCE text heights per code
/// point wide, and vertically centred on the insertion point.
Value text_reference_bar(const kal::host::sheet_items::DxfEntity& text, double gap);

/// The module object registered under MODULE_NAME; a test may blank the
/// member to reproduce a host that lacks the name.
struct Api {
    std::function<Value(const std::string&)> shape_text = caption_metrics::shape_text;
    std::function<Value(const kal::host::sheet_items::DxfEntity&, double)> text_reference_bar =
        caption_metrics::text_reference_bar;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

/// Removes the module, as on a host without it.
void register_unavailable();

/// How the failing variant fails.
enum class Failure {
    /// kal::ImportError from both operations.
    Import,
    /// kal::OsError.
    Os,
    /// kal::ValueError.
    Value,
    /// kal::TypeError (a kind the callers do not fall back on).
    Type,
    /// `text_reference_bar` answers three points; `shape_text` works.
    ThreePoints,
};

/// Registers a variant whose operations fail in the given way.
std::shared_ptr<Api> register_failing(Failure failure);

} // namespace kal::host::caption_metrics
