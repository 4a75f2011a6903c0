// The importer's construction and its drawing-scale conversions.

#include "common/value/value.hpp"
#include "sketchboard/feature_bridge/detail/bindings.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::feature_bridge {

// Sets up an importer and converts lengths given for 1:500 to its drawing scale. The constructors
// differ only in which defaults they fill in; construct does the work for all three. It stores the
// normalized scale, which the conversion methods read afresh on each call and pass to functions
// bound when the module loads.
GmlFileImporter::GmlFileImporter() { construct(default_drawing_scale(), ImporterOptions{}); }

GmlFileImporter::GmlFileImporter(long long scale, const ImporterOptions& options) {
    construct(scale, options);
}

GmlFileImporter::GmlFileImporter(const ImporterOptions& options) {
    construct(default_drawing_scale(), options);
}

void GmlFileImporter::construct(long long scale, const ImporterOptions& options) {
    // The normalized result is kept rather than the caller's number, so the conversions below work
    // from the same scale.
    drawing_scale = detail::bindings().normalize_drawing_scale(scale);
    mpzp_area_fill = options.mpzp_area_fill;
    require_etykieta_for_gesut_rzedna_labels = options.require_etykieta_for_gesut_rzedna_labels;
    include_historical = options.include_historical;
    imported_epsg = 0;
    _gml_objects.clear();
    _hidden_gesut_rzedna_labels = 0;
    last_import_errors.clear();
    reset_presentation_diagnostics();
    last_source_program.clear();
    last_source_version.clear();
    last_import_summary = kal::Value::map();
    detect_model_2015 = true;
    model_2015_entities.clear();
    model_2015_report.reset();
}

double GmlFileImporter::_scale_500(double value) const {
    return detail::bindings().scale_length_from_500(value, drawing_scale);
}

// Label lengths go through their own bound function, so this is not interchangeable with
// _scale_500.
double GmlFileImporter::_scale_label_500(double value) const {
    return detail::bindings().scale_label_length_from_500(value, drawing_scale);
}

double GmlFileImporter::_symbol_factor() const {
    return detail::bindings().symbol_scale_factor(drawing_scale);
}

} // namespace kal::sketchboard::feature_bridge
