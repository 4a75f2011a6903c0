#pragma once

// Stand-in of the host's module `sketchboard.aerial_line_arrangement`: the
// span layout of an overhead line (`OverheadSpanLayout`), which names the
// overhead line type of an axis and lays span symbols along it between its
// poles.
//
// This stand-in's choices (the host owns the real rules):
// - The source line type is the axis's own line type when that (trimmed,
//   upper case) is one of OVERHEAD_NATIVE_LINETYPES; else, for an SUEP or
//   SUTP axis whose attribute `przebieg` is "n", "LINIA_NAPOWIETRZNA_NN" for
//   a telecommunication line or a low-voltage one (`typPrzewodu`, else
//   `typ_przewodu`, "n" or "niskie") and "LINIA_NAPOWIETRZNA" for the classes
//   "s", "w", "ww" and their words; an empty text otherwise (no overhead line,
//   or a voltage class that names none).
// - The layout answers the mode "compact" and no shapes unless the module's
//   switch `full_span_symbol` is on.  With it on, the axis (its vertices, a
//   closed one back to its first) is cut at its ends and at the stations of
//   the poles standing within OVERHEAD_POLE_TOLERANCE of it, and every span
//   longer than OVERHEAD_STATION_TOLERANCE gets one "span_symbol" shape at
//   its middle, pointing along the axis there, 1.5 long at 1:500, on the
//   axis's layer and colour, line weight 18; mode "full_span_symbol".
// - The pole entities are only read: the caller hands the same entities to
//   every layout while its objects stay unchanged.
// - The switch `answer_without_pair` makes `build_axis_shapes` answer no
//   pair at all, as a faulty host would.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/sheet_items/sheet_items.hpp"
#include "host/stock_glyphs/stock_glyphs.hpp"

namespace kal::host::aerial_line_arrangement {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.aerial_line_arrangement";

/// The layout mode of full span symbols.
inline constexpr const char* FULL_SPAN_SYMBOL = "full_span_symbol";
/// The layout mode of the compact fallback.
inline constexpr const char* COMPACT = "compact";

using Shapes = std::vector<stock_glyphs::BuiltinShape>;
/// What `build_axis_shapes` answers: the pair (shapes, layout mode), or
/// nothing when the layout answered something that is no pair.
using AxisShapes = std::optional<std::pair<Shapes, std::string>>;

/// The switches of the stand-in.
struct Settings {
    bool full_span_symbol = false;
    bool answer_without_pair = false;
};

/// `OverheadSpanLayout`: one layout at a drawing scale.
class OverheadSpanLayout {
public:
    explicit OverheadSpanLayout(int drawing_scale, Settings settings = {});
    virtual ~OverheadSpanLayout() = default;
    OverheadSpanLayout(const OverheadSpanLayout&) = default;
    OverheadSpanLayout& operator=(const OverheadSpanLayout&) = default;
    OverheadSpanLayout(OverheadSpanLayout&&) = default;
    OverheadSpanLayout& operator=(OverheadSpanLayout&&) = default;

    /// `_overhead_source_linetype`: the axis's overhead line type, or "".
    virtual std::string _overhead_source_linetype(const sheet_items::DxfEntity& axis) const;
    /// `build_axis_shapes`: the span shapes of the axis between the poles
    /// (POINT entities) and the layout mode.
    virtual AxisShapes build_axis_shapes(const sheet_items::DxfEntity& axis,
                                         const std::vector<sheet_items::EntityPtr>& poles) const;

    int drawing_scale() const { return m_drawing_scale; }

private:
    int m_drawing_scale;
    Settings m_settings;
};

/// The module object registered under MODULE_NAME.  The switches are read
/// when a layout is made; a test may reset the factory to reproduce a host
/// that lacks the name.
struct Api {
    Settings settings;
    std::function<std::shared_ptr<aerial_line_arrangement::OverheadSpanLayout>(int)>
        OverheadSpanLayout;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::aerial_line_arrangement
