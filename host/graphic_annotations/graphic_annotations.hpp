#pragma once

// Stand-in of the host's graphic-annotation service
// `sketchboard.graphic_annotations`: it reads the graphic presentations
// (`PrezentacjaGraficzna` with their `Etykieta` labels) of a register file
// onto the records they present, and puts one label on a record.
//
// Reference values of this stand-in (the reader's Parts fix only the
// "labels" list of a presentation map and the "text" of a label map):
// - a presentation map holds "gml_id", "kod_obiektu" (trimmed text, "" when
//   absent), "kat_obrotu" (number or none), "labels" and "diagnosticCodes"
//   (always an empty list: the stand-in judges no presentation);
// - a label map holds "text" (the trimmed `tekst`, else the presentation's
//   gml:name, else ""), "position" and "reference_position" (pairs read at
//   full precision, or none), "rotation" (the label's `katObrotu` negated,
//   as the drawing turns it; none when absent), "justification" and
//   "reference_code" (integers or none) and "scale" (number or none);
// - presentations of every namespace are listed in `presentations`; for
//   presentations of the GESUT and BDOT500 namespaces, which the reader's own
//   presentation pass does not read, the owner also receives the presentation
//   fields ("gml_pg_code" of the first presentation with a code,
//   "symbol_rotation", "source_pg_has_etykieta" and the label fields of the
//   last label, as apply_label sets them).

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "common/value/value.hpp"
#include "common/xml/element.hpp"
#include "host/register_features/register_features.hpp"

namespace kal::host::graphic_annotations {

inline constexpr const char* MODULE_NAME = "sketchboard.graphic_annotations";

using register_features::Coordinate;
using register_features::GMLObject;
using register_features::GMLObjectPtr;

/// The reader's point reading: the point of a gml:Point below `elem`, read
/// with `decimals` (none: as written) for `obj` (may be null).
using PointReader = std::function<std::optional<Coordinate>(
    const xml::Element& elem, std::optional<int> decimals, GMLObject* obj)>;

/// Reads every presentation of the document onto its owner record (the
/// record whose gml_id its `obiektPrzedstawiany` names, "#" removed; of two
/// records with one gml_id the later wins).  Presentations of unknown owners
/// are skipped.  Failures of the tree access propagate.
void read_presentations(const xml::Element& root, const std::vector<GMLObjectPtr>& objects,
                        const PointReader& parse_point);

/// read_presentations() of several trees, one after another, onto the same
/// records.  The list of records must outlive the reading, and the records
/// keep their gml_id while it lives.
class TreeReading {
public:
    virtual ~TreeReading() = default;
    TreeReading() = default;
    TreeReading(const TreeReading&) = delete;
    TreeReading& operator=(const TreeReading&) = delete;
    TreeReading(TreeReading&&) = delete;
    TreeReading& operator=(TreeReading&&) = delete;

    /// Reads the presentations of one tree onto the records, as
    /// read_presentations() reads them.
    virtual void read(const xml::Element& root) = 0;
};

/// The stand-in's reading of several trees: the table of owners is made
/// once, here, and serves every tree.
std::unique_ptr<TreeReading> read_presentation_trees(const std::vector<GMLObjectPtr>& objects,
                                                     const PointReader& parse_point);

/// Puts the label (text and placement) on the record: the fields
/// "label_text", "label_position", "label_reference_position",
/// "label_rotation", "label_justification", "label_scale" and
/// "label_reference_code" from the label map's values that are not none;
/// all but "label_text" also in `attributes`.
void apply_label(GMLObject& record, const Value& label);

/// The record's label variants: the record itself, then one copy per further
/// label of its presentations, carrying that label.
std::vector<GMLObjectPtr> label_variants(const GMLObjectPtr& obj);

/// The module object registered under MODULE_NAME.
struct Module {
    virtual ~Module() = default;
    virtual void read_presentations(const xml::Element& root,
                                    const std::vector<GMLObjectPtr>& objects,
                                    const PointReader& parse_point) const;
    /// A reading of several trees onto `objects`.  This one hands each tree
    /// to read_presentations(), so that a module replacing that alone reads
    /// every tree its own way; the stand-in of register_standin() reads them
    /// as read_presentation_trees() does.
    virtual std::unique_ptr<TreeReading> read_trees(const std::vector<GMLObjectPtr>& objects,
                                                    const PointReader& parse_point) const;
    virtual void apply_label(GMLObject& record, const Value& label) const;
    virtual std::vector<GMLObjectPtr> label_variants(const GMLObjectPtr& obj) const;
};

/// Registers (or replaces) the stand-in under MODULE_NAME and returns it.
std::shared_ptr<Module> register_standin();

} // namespace kal::host::graphic_annotations
