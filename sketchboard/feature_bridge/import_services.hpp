#pragma once

// What the import driver of feature_bridge calls on others: the source store
// a host may hand over, the progress callback, and the three services the
// driver binds when an importer first needs them: the conversion of register
// objects into entities, the labels of an object's label variants and the
// planning-zone import.  Each service is an interface with a least
// implementation in this deliverable; the conversion, label and planning
// code that replaces one implements the same interface, and an importer can
// be handed other implementations through GmlFileImporter::bind_services.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/value/value.hpp"
#include "host/register_features/register_features.hpp"
#include "host/sheet_items/sheet_items.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::feature_bridge {

class GmlFileImporter;

/// The host's store of the source records of one register file: what the
/// register reader reads of it, and the records and document identity that
/// ownership tagging reads.
class ImportSourceStore : public kal::sketchboard::drawing_loader::SourceStore {
public:
    /// `records`: a sequence of record maps, each with `identity` (a map with
    /// `gmlId` and `key`) and `version` (a map with `state`).
    virtual kal::Value records() const = 0;
    /// `document_id`: the prefix of group identities; nothing when the store has none.
    virtual std::optional<std::string> document_id() const = 0;
};

/// Called with (percent, message); a percent of -1 means indeterminate.
using ProgressCallback = std::function<void(int, const std::string&)>;

/// The colour and width tables of sketchboard.register_palettes, as the
/// import hands them to the converters.
struct RegisterPalettes {
    kal::Value GESUT_COLORS;
    kal::Value BDOT500_COLORS;
    kal::Value EGIB_COLORS;
    kal::Value LINE_WIDTHS_MM;
};

using ServiceEntityList = std::vector<kal::host::sheet_items::EntityPtr>;
using ServiceObjectList = std::vector<kal::host::register_features::GMLObjectPtr>;

/// The conversion of register objects into drawing entities.
class FeatureConversion {
public:
    virtual ~FeatureConversion() = default;
    /// `_get_gml_code`: the object's four-letter drawing code; no effect on the object.
    virtual std::string _get_gml_code(GmlFileImporter& importer,
                                      const kal::host::register_features::GMLObject& obj) = 0;
    /// `_convert_object`: the entities drawn for one object (main entities,
    /// then decorations with `is_decoration` and `decoration_of`).  Failures reach the caller.
    virtual ServiceEntityList _convert_object(GmlFileImporter& importer,
                                              const kal::host::register_features::GMLObjectPtr& obj,
                                              const RegisterPalettes& palettes) = 0;
    /// `_resolve_address_refs`: the address fields of the entities that refer to an address object.
    virtual void _resolve_address_refs(GmlFileImporter& importer,
                                       const ServiceObjectList& gml_objects,
                                       const ServiceEntityList& entities) = 0;
    /// `_match_egde_vertices_to_egpg`: the boundary-point names of the parcel vertices.
    virtual void _match_egde_vertices_to_egpg(GmlFileImporter& importer,
                                              const ServiceObjectList& gml_objects,
                                              const ServiceEntityList& entities) = 0;
};

/// The labels of register objects.
class LabelGeneration {
public:
    virtual ~LabelGeneration() = default;
    /// `_generate_labels`: the label entities of one label variant of an object.
    virtual ServiceEntityList
    _generate_labels(GmlFileImporter& importer,
                     const kal::host::register_features::GMLObjectPtr& variant,
                     const RegisterPalettes& palettes) = 0;
};

/// The import of planning-zone files.
class PlanningImport {
public:
    virtual ~PlanningImport() = default;
    /// `_import_mpzp`: the entities of a planning-zone file; sets the
    /// importer's summary fields.  Failures reach the caller.
    virtual ServiceEntityList _import_mpzp(GmlFileImporter& importer, const std::string& path) = 0;
};

/// The services an importer calls; a null member is bound to the
/// deliverable's own implementation at first use.
struct ImportServices {
    std::shared_ptr<FeatureConversion> conversion;
    std::shared_ptr<LabelGeneration> labels;
    std::shared_ptr<PlanningImport> planning;
};

} // namespace kal::sketchboard::feature_bridge
