// The import driver: reading and cleaning a register file, the parse through
// the hardened parser, the passes in their fixed order, the split into the
// export list and the presentation list, and the failure rule (a failure of
// the import is an `errors` entry, never an exception for the caller).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "common/core/console.hpp"
#include "common/core/errors.hpp"
#include "common/core/memory_error.hpp"
#include "common/xml/prolog.hpp"
#include "common/xml/xml.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "sketchboard/drawing_loader/detail/bindings.hpp"
#include "sketchboard/drawing_loader/detail/document_parts.hpp"
#include "sketchboard/drawing_loader/detail/gesut_links.hpp"
#include "sketchboard/drawing_loader/detail/import_scratch.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/detail/snapshots.hpp"
#include "sketchboard/drawing_loader/detail/source_text.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader {

namespace {

std::string read_file_bytes(const std::string& path) {
    std::error_code code;
    const auto status = std::filesystem::status(path, code);
    if (status.type() == std::filesystem::file_type::not_found) {
        throw FileNotFoundError("Nie znaleziono pliku: '" + path + "'");
    }
    if (status.type() == std::filesystem::file_type::directory) {
        throw OsError("Sciezka wskazuje katalog, a nie plik: '" + path + "'");
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw OsError("Nie mozna otworzyc pliku: '" + path + "'");
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        throw OsError("Nie mozna odczytac pliku: '" + path + "'");
    }
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0, std::ios::beg);
    if (size > 0 && !in.read(bytes.data(), size)) {
        throw OsError("Nie mozna odczytac pliku: '" + path + "'");
    }
    return bytes;
}

// The pass reads the presentations tree by tree when it can, so that their
// whole tree is never there at once.
void run_presentation_pass(RORIZUImporter& importer, detail::DocumentParts& parts) {
    const auto pass = detail::ReaderPass::prezentacja_graficzna;
    if (const auto trees = detail::registered_entry(pass).trees) {
        trees(importer,
              [&parts](const detail::TreeVisitor& visit) { parts.each_presentation_tree(visit); });
    } else if (const auto fn = detail::registered_pass(pass)) {
        fn(importer, parts.presentation_tree());
    }
}

void run_list_pass(detail::ListPass pass, RORIZUImporter& importer) {
    if (const auto fn = detail::registered_pass(pass)) {
        fn(importer);
    }
}

// Clears the per-import state on every way out of import_file, so that the
// parsed document is never kept beyond the call.
class ScratchReset {
public:
    explicit ScratchReset(std::unique_ptr<detail::ImportScratch>& scratch) : m_scratch(scratch) {
        m_scratch = std::make_unique<detail::ImportScratch>();
    }
    ~ScratchReset() { m_scratch.reset(); }
    ScratchReset(const ScratchReset&) = delete;
    ScratchReset& operator=(const ScratchReset&) = delete;
    ScratchReset(ScratchReset&&) = delete;
    ScratchReset& operator=(ScratchReset&&) = delete;

private:
    std::unique_ptr<detail::ImportScratch>& m_scratch;
};

} // namespace

RORIZUImporter::RORIZUImporter() = default;
RORIZUImporter::~RORIZUImporter() = default;
RORIZUImporter::RORIZUImporter(RORIZUImporter&&) noexcept = default;
RORIZUImporter& RORIZUImporter::operator=(RORIZUImporter&&) noexcept = default;

detail::ImportScratch& RORIZUImporter::scratch() {
    if (!m_scratch) {
        m_scratch = std::make_unique<detail::ImportScratch>();
    }
    return *m_scratch;
}

ObjectList RORIZUImporter::import_file(const std::string& file_path,
                                       std::shared_ptr<const SourceStore> source_store_arg) {
    load();
    objects = ObjectList();
    errors = std::vector<std::string>();
    presentation_objects = ObjectList();
    orphan_presentations = std::vector<OrphanPresentation>();
    unmodeled_source_features = std::vector<UnmodeledSourceFeature>();
    source_program = std::string(PROGRAM_UNKNOWN);
    source_version.clear();
    unsupported_schema.clear();
    epsg_code = 0;
    source_store.reset();

    const ScratchReset scratch_reset(m_scratch);
    const auto fail = [this](const std::string& message) {
        errors.push_back("Blad importu: " + message);
        console::warning("[ROR IZU] Blad importu: " + message);
    };
    try {
        source_store = std::move(source_store_arg);
        std::optional<detail::DocumentParts> parts;
        parts.emplace(*this);
        if (source_store) {
            detail::detect_source_program(*this, source_store->original_bytes());
            // The store keeps its own tree alive.
            parts->feed_tree(source_store->interpretation_root());
        } else {
            std::string bytes = read_file_bytes(file_path);
            detail::detect_source_program(*this, bytes);
            std::string text = xml::decode_register_bytes(std::move(bytes), file_path);
            detail::delete_invalid_control_bytes(text);
            text = detail::remove_invalid_char_refs(std::move(text));
            text = detail::normalize_application_namespace_case(std::move(text));
            unsupported_schema = detail::detect_unsupported_schema(text);
            if (xml::document_type_line(text)) {
                throw ValueError(std::string(xml::DOCUMENT_TYPE_REFUSED));
            }
            // The text is UTF-8 now whatever its declaration names, and the
            // hardened parser reads it as UTF-8 without consulting the
            // declaration.
            parts->read_shared_text(std::move(text), file_path);
        }

        parts->run_register_passes();
        run_presentation_pass(*this, *parts);
        parts->drop_presentation_tree();
        run_list_pass(detail::ListPass::fill_rodzaj_from_pg_code, *this);
        detail::link_gesut_wlaz_parents(*this);
        detail::link_gesut_rzedne(*this);
        detail::capture_modeled_source_snapshots(*this, parts->features());
        detail::append_unmodeled_feature_passthrough(*this, parts->features());
        // The features' texts now live in the records; the rest goes before the merge.
        parts.reset();

        // The merge works on copies of the elevation points, so that the
        // export list keeps every point exactly as read.
        ObjectList export_list = objects;
        ObjectList working;
        working.reserve(export_list.size());
        for (const auto& obj : export_list) {
            working.push_back(detail::is_rzedna(*obj) ? obj->clone_deep() : obj);
        }
        objects = std::move(working);
        detail::merge_colocated_gesut_rzedne(*this);
        presentation_objects = std::move(objects);
        objects = std::move(export_list);

        const std::string epsg =
            epsg_code != 0 ? ", EPSG:" + std::to_string(epsg_code) : std::string();
        console::progress("[ROR IZU] Zaimportowano " + std::to_string(objects.size()) +
                          " obiektow z " + file_path + " (program: " + source_program + " " +
                          source_version + epsg + ")");
    } catch (const std::bad_alloc&) {
        // Memory that ran out is no fault of the file: it ends the read.
        throw MemoryError(out_of_memory_text(file_path));
    } catch (const MemoryError&) {
        throw MemoryError(out_of_memory_text(file_path));
    } catch (const Error& error) {
        fail(error.what());
    } catch (const std::exception& error) {
        fail(error.what());
    }
    return objects;
}

ObjectList import_gml_for_cad(const std::string& file_path) {
    RORIZUImporter importer;
    return importer.import_file(file_path);
}

} // namespace kal::sketchboard::drawing_loader
