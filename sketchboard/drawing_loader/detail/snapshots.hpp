#pragma once

// Private to drawing_loader (its sources and tests): the detection of the
// source program and EPSG code, the snapshots of modelled features and the
// passthrough of unmodelled ones (detection.cpp, snapshots.cpp).

#if !defined(KAL_INSIDE_DRAWING_LOADER)
#error "for kal_drawing_loader and its tests only (docs/layout.md)"
#endif

#include <string>
#include <string_view>
#include <vector>

#include "common/xml/element.hpp"
#include "sketchboard/drawing_loader/detail/source_features.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::detail {

/// `detect_source_program` on the raw bytes.
void detect_source_program(RORIZUImporter& importer, std::string_view content);
/// `detect_epsg` on the root element.
void detect_epsg(RORIZUImporter& importer, const xml::Element& root);
/// `capture_egib_contour_lexical_precision`, from the features read.
void capture_egib_contour_lexical_precision(RORIZUImporter& importer,
                                            const std::vector<SourceFeature>& features);
/// The same over a whole tree (the features of every child of `root`).
void capture_egib_contour_lexical_precision(RORIZUImporter& importer, const xml::Element& root);
/// `find_first_text_by_local_name`: elem itself included.
std::string find_first_text_by_local_name(const xml::Element& elem, std::string_view name);
/// The first non-empty "lokalnyId" text of the element or below it.
std::string find_first_local_id(const xml::Element& elem);
/// `capture_modeled_source_snapshots` (calls the unmodelled-feature memory).
/// The features a record claims are marked claimed and keep no texts.
void capture_modeled_source_snapshots(RORIZUImporter& importer,
                                      std::vector<SourceFeature>& features);
/// `append_unmodeled_feature_passthrough`; a claimed feature has a record
/// by its gml:id or lokalnyId, so it never passes through.
void append_unmodeled_feature_passthrough(RORIZUImporter& importer,
                                          const std::vector<SourceFeature>& features);
/// The two over a whole tree; the features of `root` are read once per
/// import and kept for the second call.
void capture_modeled_source_snapshots(RORIZUImporter& importer, const xml::Element& root);
void append_unmodeled_feature_passthrough(RORIZUImporter& importer, const xml::Element& root);
/// `detect_epsg` on one element and what lies below it: true when the
/// search is over (a code was found there, or the walk failed).
bool detect_epsg_below(RORIZUImporter& importer, const xml::Element& elem);

} // namespace kal::sketchboard::drawing_loader::detail
