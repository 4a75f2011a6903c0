#pragma once

// Stand-in of the host's module `sketchboard.dash_offsets`: the linetype
// phase of a drawn line (the distance into the dash pattern at its first
// point) and the clip context that travels with a cut piece of a line.
//
// This stand-in keeps them in the entity's `gml_attributes` under
// LINETYPE_CLIP_CONTEXT_KEY, a map with "phase", "source_length",
// "fragment_length", "source_closed" and "tolerance" (its own choice; the
// host owns the real store).  The getters return what a setter stored.

#include <functional>
#include <memory>
#include <optional>

#include "host/sheet_items/sheet_items.hpp"

namespace kal::host::dash_offsets {

/// The name under which deliverables find this module.
inline constexpr const char* MODULE_NAME = "sketchboard.dash_offsets";

/// The attribute key of the stored phase and clip context (internal).
inline constexpr const char* LINETYPE_CLIP_CONTEXT_KEY = "_linetype_clip_context";

/// A source length not above this counts as missing.
inline constexpr double MIN_SOURCE_LENGTH = 1e-06;

/// The clip context of a cut piece (the by-name arguments of
/// `set_linetype_clip_context`).
struct ClipContext {
    double phase = 0.0;
    std::optional<double> source_length;
    std::optional<double> fragment_length;
    bool source_closed = false;
    std::optional<double> tolerance;
};

/// `get_linetype_phase`: the stored phase, or nothing.
std::optional<double> get_linetype_phase(const sheet_items::DxfEntity& entity);
/// `get_linetype_source_length`: the stored source length when it is above
/// MIN_SOURCE_LENGTH, else nothing.
std::optional<double> get_linetype_source_length(const sheet_items::DxfEntity& entity);
/// `is_linetype_source_closed`: whether the stored source was closed (false when nothing is
/// stored).
bool is_linetype_source_closed(const sheet_items::DxfEntity& entity);
/// `set_linetype_clip_context`: stores the whole context, replacing an earlier one.
void set_linetype_clip_context(sheet_items::DxfEntity& entity, const ClipContext& context);
/// `set_linetype_phase`: stores the phase, keeping the rest of the context.
void set_linetype_phase(sheet_items::DxfEntity& entity, double phase);

/// The module object registered under MODULE_NAME; a test may blank a member
/// to reproduce a host that lacks the name.
struct Api {
    std::function<std::optional<double>(const sheet_items::DxfEntity&)> get_linetype_phase =
        dash_offsets::get_linetype_phase;
    std::function<std::optional<double>(const sheet_items::DxfEntity&)> get_linetype_source_length =
        dash_offsets::get_linetype_source_length;
    std::function<bool(const sheet_items::DxfEntity&)> is_linetype_source_closed =
        dash_offsets::is_linetype_source_closed;
    std::function<void(sheet_items::DxfEntity&, const ClipContext&)> set_linetype_clip_context =
        dash_offsets::set_linetype_clip_context;
    std::function<void(sheet_items::DxfEntity&, double)> set_linetype_phase =
        dash_offsets::set_linetype_phase;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Api> register_standin();

} // namespace kal::host::dash_offsets
