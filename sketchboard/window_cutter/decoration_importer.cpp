// The binding of feature_bridge's decoration operations.

#include "sketchboard/window_cutter/decoration_importer.hpp"

#include <string>
#include <utility>

#include "common/core/errors.hpp"
#include "common/core/log.hpp"
#include "sketchboard/feature_bridge/detail/bands.hpp"
#include "sketchboard/feature_bridge/feature_bridge.hpp"

namespace kal::sketchboard::window_cutter {

namespace {

using kal::host::sheet_items::EntityPtr;
namespace fb = kal::sketchboard::feature_bridge;

// The function-local static starts at zero and is shared by make_decoration_importer, which raises
// it, and decoration_importer_binds, which reads it.
std::size_t& binds() {
    static std::size_t count = 0;
    return count;
}

// Forwards each operation to one GmlFileImporter kept for the object's whole life, so the refusal
// count is read from the same importer that ran the generators.
class BridgeImporter final : public DecorationImporter {
public:
    explicit BridgeImporter(int drawing_scale) : m_importer(drawing_scale) {}

    std::vector<EntityPtr> enrich_sketched_entity(const EntityPtr& entity) override {
        return m_importer.enrich_sketched_entity(entity);
    }
    std::vector<EntityPtr>
    generate_sukl_decoration(const XYList& points, const std::string& layer, int color_aci,
                             bool open_ends,
                             const std::optional<std::vector<double>>& bulges) override {
        // Absent bulges are passed as an empty vector, so the generator cannot tell "none given"
        // from an empty list.
        return fb::detail::generate_sukl_decoration(m_importer, points, layer, color_aci, open_ends,
                                                    bulges.value_or(std::vector<double>{}));
    }
    std::vector<EntityPtr>
    generate_band_decorations(const std::string& gml_code, const XYList& dxf_points,
                              const std::string& layer, int color_aci, bool is_closed,
                              bool open_ends,
                              const std::optional<std::vector<double>>& bulges) override {
        return fb::detail::generate_band_decorations(m_importer, gml_code, dxf_points, layer,
                                                     color_aci, is_closed, open_ends,
                                                     bulges.value_or(std::vector<double>{}));
    }

    // The value is a running total: a caller that reads 2 before an entity's calls and 3 after
    // them knows one run was refused for that entity.
    std::size_t refused_mark_runs() const override { return m_importer.refused_mark_runs(); }

private:
    fb::GmlFileImporter m_importer;
};

} // namespace

std::unique_ptr<DecorationImporter> make_decoration_importer(int drawing_scale) {
    // Raised before the load is tried, so an attempt that ends in an ImportError is counted too.
    ++binds();
    try {
        fb::ensure_loaded();
    } catch (const kal::ImportError& error) {
        // Only ImportError is reworded here; any other exception from loading passes through as it
        // is.
        throw kal::ImportError(
            std::string("Nie można użyć generatora dekoracji modułu feature_bridge (") +
            error.what() + ")");
    }
    // Built outside the try block, so an error from the constructor does not get the binding
    // message.
    return std::make_unique<BridgeImporter>(drawing_scale);
}

std::size_t decoration_importer_binds() { return binds(); }

// Only logs and checks no count itself, so the caller decides when the limit was met. The local id
// and its leading blank are left out together when the id is empty.
void warn_marks_over_limit(const kal::host::sheet_items::DxfEntity& entity) {
    kal::log::logger(MODULE_NAME)
        .warning("Dekoracje encji " + entity.gml_code +
                 (entity.gml_local_id.empty() ? "" : " " + entity.gml_local_id) +
                 " pominiete: generator zrobilby wiecej niz " +
                 std::to_string(fb::GmlFileImporter::MAX_MARKS_PER_ENTITY) + " znakow (" +
                 fb::GmlFileImporter::DECORATION_MARKS_OVER_LIMIT + ")");
}

} // namespace kal::sketchboard::window_cutter
