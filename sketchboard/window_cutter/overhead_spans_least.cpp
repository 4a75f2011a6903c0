// Span records of overhead lines: none yet (every line is cut without pole
// stations until the span records are built).

#include "sketchboard/window_cutter/clipping.hpp"

namespace kal::sketchboard::window_cutter {

OverheadSpanContexts build_overhead_span_clip_contexts(const std::vector<EntityPtr>&) { return {}; }

void attach_overhead_span_clip_context(const Entity&, Entity&, const OverheadSpanContexts&) {}

} // namespace kal::sketchboard::window_cutter
