#pragma once

// Included by delta_publisher's tests, bench/ and tools/cmd_delta.cpp; no source of the module.
//
// All of the module's own names: the base and every stage header.  The
// module's sources include the headers they use; tests and benchmarks that
// reach into the module include this one.

#if !defined(KAL_INSIDE_DELTA_PUBLISHER) && !defined(KAL_INSIDE_DELTA_PUBLISHER_TESTS) &&          \
    !defined(KAL_INSIDE_TOOLS) && !defined(KAL_INSIDE_BENCH)
#error                                                                                             \
    "for kal_delta_publisher and its tests, the tests that use its fixtures, tools/ and bench/ only (docs/layout.md)"
#endif

#include "sketchboard/delta_publisher/change_analysis/detail/change_analysis.hpp"
#include "sketchboard/delta_publisher/clusters/detail/clusters.hpp"
#include "sketchboard/delta_publisher/derived_versions/detail/derived_versions.hpp"
#include "sketchboard/delta_publisher/detail/module_base.hpp"
#include "sketchboard/delta_publisher/file_writer/detail/file_writer.hpp"
#include "sketchboard/delta_publisher/inheritance/detail/inheritance.hpp"
#include "sketchboard/delta_publisher/label_matching/detail/label_matching.hpp"
#include "sketchboard/delta_publisher/object_builder/detail/object_builder.hpp"
#include "sketchboard/delta_publisher/selection/detail/selection.hpp"
