#include "common/xml/schema.hpp"

#include <climits>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <libxml/catalog.h>
#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>

#include "common/core/errors.hpp"
#include "common/xml/detail/internal.hpp"

namespace kal::xml {

namespace {

struct SchemaParserDeleter {
    void operator()(xmlSchemaParserCtxt* context) const noexcept {
        xmlSchemaFreeParserCtxt(context);
    }
};
struct SchemaDeleter {
    void operator()(xmlSchema* schema) const noexcept { xmlSchemaFree(schema); }
};
struct SchemaValidDeleter {
    void operator()(xmlSchemaValidCtxt* context) const noexcept { xmlSchemaFreeValidCtxt(context); }
};

std::string trimmed_message(const char* message) {
    std::string text = message == nullptr ? std::string() : std::string(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

/// What the compile callback records: libxml2's first complaint.
struct CompileState {
    std::string first_error;
};

void record_compile_error(void* context, xmlErrorPtr error) noexcept {
    auto* state = static_cast<CompileState*>(context);
    if (error == nullptr || error->level < XML_ERR_ERROR || !state->first_error.empty()) {
        return;
    }
    try {
        state->first_error = trimmed_message(error->message);
        if (error->file != nullptr && error->line > 0) {
            state->first_error +=
                " (" + std::string(error->file) + ", linia " + std::to_string(error->line) + ")";
        }
    } catch (const std::exception&) {
        state->first_error = "?";
    }
}

/// What the validation callback records, in report order.
struct ValidationState {
    const detail::DocumentData* document = nullptr;
    std::vector<SchemaFinding> findings;
    bool out_of_memory = false;
};

long line_of(const ValidationState& state, const xmlError& error) noexcept {
    const auto* node = static_cast<const xmlNode*>(error.node);
    if (node != nullptr && node->type == XML_ATTRIBUTE_NODE) {
        node = node->parent;
    }
    if (node == nullptr) {
        return error.line > 0 ? error.line : 0;
    }
    // libxml2 keeps 16 bits of an element's line; the parse recorded the rest.
    if (node->type == XML_ELEMENT_NODE && node->line == USHRT_MAX && state.document != nullptr) {
        if (const long big = state.document->big_line(node); big != 0) {
            return big;
        }
    }
    const long line = xmlGetLineNo(node);
    return line > 0 ? line : (error.line > 0 ? error.line : 0);
}

void record_validation_error(void* context, xmlErrorPtr error) noexcept {
    auto* state = static_cast<ValidationState*>(context);
    if (error == nullptr || error->level < XML_ERR_ERROR) {
        return;
    }
    try {
        state->findings.push_back(
            SchemaFinding{line_of(*state, *error), trimmed_message(error->message)});
    } catch (const std::exception&) {
        state->out_of_memory = true;
    }
}

/// Installs libxml2's loader that resolves through the catalogs and refuses
/// any location still on the network, for the life of the object.
class NoNetworkLoader {
public:
    NoNetworkLoader() noexcept : m_previous(xmlGetExternalEntityLoader()) {
        xmlSetExternalEntityLoader(xmlNoNetExternalEntityLoader);
    }
    ~NoNetworkLoader() { xmlSetExternalEntityLoader(m_previous); }
    NoNetworkLoader(const NoNetworkLoader&) = delete;
    NoNetworkLoader& operator=(const NoNetworkLoader&) = delete;

private:
    xmlExternalEntityLoader m_previous;
};

/// Takes the document's URL away for the life of the object.
class DocumentUrlHidden {
public:
    explicit DocumentUrlHidden(xmlDoc* doc) noexcept : m_doc(doc), m_url(doc->URL) {
        m_doc->URL = nullptr;
    }
    ~DocumentUrlHidden() { m_doc->URL = m_url; }
    DocumentUrlHidden(const DocumentUrlHidden&) = delete;
    DocumentUrlHidden& operator=(const DocumentUrlHidden&) = delete;

private:
    xmlDoc* m_doc;
    const xmlChar* m_url;
};

/// Keeps the document's name dictionary away from the validator for the life
/// of the object.  libxml2 copies every xs:ID value it files into that
/// dictionary, whose table stops growing at a fixed size, so that a county
/// file's hundreds of thousands of identifiers make each lookup walk a long
/// chain (and stay in the dictionary after the check).  Without it the values
/// are plain copies, freed with the ID table; the document frees either kind.
class DictionaryDetached {
public:
    explicit DictionaryDetached(xmlDoc* doc) noexcept : m_doc(doc), m_dict(doc->dict) {
        if (m_doc->ids == nullptr) {
            m_doc->dict = nullptr;
        }
    }
    ~DictionaryDetached() { m_doc->dict = m_dict; }
    DictionaryDetached(const DictionaryDetached&) = delete;
    DictionaryDetached& operator=(const DictionaryDetached&) = delete;

private:
    xmlDoc* m_doc;
    xmlDict* m_dict;
};

/// Takes nodes out of their tree for the life of the object and puts each
/// back where it stood: before the sibling that followed it, or last in its
/// parent.  Elements only, so no text node merges on the way back.
class NodesLeftOut {
public:
    NodesLeftOut(const detail::DocumentData& document, const std::vector<Element>& elements) {
        m_places.reserve(elements.size());
        for (const auto& element : elements) {
            xmlNode* node = detail::Access::node(element);
            if (detail::Access::data(element).get() != &document || node == nullptr ||
                node->type != XML_ELEMENT_NODE || node->parent == nullptr ||
                node->parent->type != XML_ELEMENT_NODE) {
                continue;
            }
            m_places.push_back(Place{node, node->parent, node->next});
            xmlUnlinkNode(node);
        }
    }
    ~NodesLeftOut() {
        for (auto place = m_places.rbegin(); place != m_places.rend(); ++place) {
            if (place->next != nullptr) {
                xmlAddPrevSibling(place->next, place->node);
            } else {
                xmlAddChild(place->parent, place->node);
            }
        }
    }
    NodesLeftOut(const NodesLeftOut&) = delete;
    NodesLeftOut& operator=(const NodesLeftOut&) = delete;

private:
    struct Place {
        xmlNode* node;
        xmlNode* parent;
        xmlNode* next;
    };
    std::vector<Place> m_places;
};

/// Undoes, for the life of the object, the ID registrations a check makes in
/// the document: libxml2 files every attribute of type xs:ID it validates in
/// the document's ID table (and marks it an ID), so that a second check of
/// the same tree would take those values for duplicates and a later reader
/// would meet a table the parse never made.  What the table held before
/// stays.
class IdsAddedUndone {
public:
    explicit IdsAddedUndone(xmlDoc* doc) : m_doc(doc) {
        if (m_doc->ids != nullptr) {
            xmlHashScan(static_cast<xmlHashTable*>(m_doc->ids), &IdsAddedUndone::note_before,
                        &m_before);
        }
    }
    ~IdsAddedUndone() {
        if (m_doc->ids == nullptr) {
            return;
        }
        std::vector<xmlAttr*> added;
        Scan scan{&m_before, &added};
        xmlHashScan(static_cast<xmlHashTable*>(m_doc->ids), &IdsAddedUndone::note_added, &scan);
        if (m_before.empty()) {
            xmlFreeIDTable(static_cast<xmlIDTable*>(m_doc->ids));
            m_doc->ids = nullptr;
        } else {
            for (xmlAttr* attribute : added) {
                xmlRemoveID(m_doc, attribute);
            }
        }
        for (xmlAttr* attribute : added) {
            attribute->atype = static_cast<xmlAttributeType>(0);
        }
    }
    IdsAddedUndone(const IdsAddedUndone&) = delete;
    IdsAddedUndone& operator=(const IdsAddedUndone&) = delete;

private:
    struct Scan {
        const std::set<const xmlAttr*>* before;
        std::vector<xmlAttr*>* added;
    };
    static void note_before(void* payload, void* data, const xmlChar*) noexcept {
        const auto* id = static_cast<const xmlID*>(payload);
        if (id->attr != nullptr) {
            try {
                static_cast<std::set<const xmlAttr*>*>(data)->insert(id->attr);
            } catch (const std::exception&) {
                // A libxml2 callback must not throw: out of memory leaves this ID unnoted.
            }
        }
    }
    static void note_added(void* payload, void* data, const xmlChar*) noexcept {
        const auto* id = static_cast<const xmlID*>(payload);
        auto* scan = static_cast<Scan*>(data);
        if (id->attr != nullptr && scan->before->count(id->attr) == 0) {
            try {
                scan->added->push_back(id->attr);
            } catch (const std::exception&) {
                // A libxml2 callback must not throw: out of memory leaves this ID unnoted.
            }
        }
    }

    xmlDoc* m_doc;
    std::set<const xmlAttr*> m_before;
};

void load_catalogs(const std::vector<std::string>& catalog_files) {
    static std::mutex mutex;
    static std::set<std::string> loaded;
    const std::lock_guard<std::mutex> lock(mutex);
    for (const auto& file : catalog_files) {
        if (file.empty() || loaded.count(file) != 0) {
            continue;
        }
        std::error_code error;
        if (!std::filesystem::is_regular_file(file, error)) {
            throw FileNotFoundError("Nie znaleziono katalogu XML: " + file);
        }
        if (xmlLoadCatalog(file.c_str()) != 0) {
            throw ValueError("Nie mozna wczytac katalogu XML: " + file);
        }
        loaded.insert(file);
    }
}

} // namespace

std::vector<SchemaFinding> validate_against_xsd(const Document& document,
                                                const std::string& xsd_path,
                                                const std::vector<std::string>& catalog_files,
                                                const std::vector<Element>& left_out) {
    detail::ensure_initialised();
    std::error_code fs_error;
    if (!std::filesystem::is_regular_file(xsd_path, fs_error)) {
        throw FileNotFoundError("Nie znaleziono pliku schematu XSD: " + xsd_path);
    }
    load_catalogs(catalog_files);

    CompileState compile_state;
    std::unique_ptr<xmlSchema, SchemaDeleter> schema;
    {
        const NoNetworkLoader no_network;
        const detail::ErrorCapture capture(&compile_state, record_compile_error);
        std::unique_ptr<xmlSchemaParserCtxt, SchemaParserDeleter> parser(
            xmlSchemaNewParserCtxt(xsd_path.c_str()));
        if (!parser) {
            throw std::bad_alloc();
        }
        xmlSchemaSetParserStructuredErrors(parser.get(), record_compile_error, &compile_state);
        schema.reset(xmlSchemaParse(parser.get()));
    }
    if (!schema) {
        throw ValueError("Nie mozna wczytac schematu XSD " + xsd_path + ": " +
                         (compile_state.first_error.empty() ? std::string("nieznany blad")
                                                            : compile_state.first_error));
    }

    const auto& data = detail::Access::data(document);
    if (!data || data->doc == nullptr) {
        throw ValueError("Brak dokumentu XML do sprawdzenia schematem XSD");
    }
    ValidationState state;
    state.document = data.get();
    std::unique_ptr<xmlSchemaValidCtxt, SchemaValidDeleter> validator(
        xmlSchemaNewValidCtxt(schema.get()));
    if (!validator) {
        throw std::bad_alloc();
    }
    xmlSchemaSetValidStructuredErrors(validator.get(), record_validation_error, &state);
    int result = 0;
    {
        // Without a document URL libxml2 skips its search for an enclosing
        // XInclude, which walks every preceding sibling for each error and
        // makes a file with many findings quadratic.  The findings carry
        // lines, not file names.
        const DocumentUrlHidden hidden(data->doc);
        // A check that leaves features out runs on a tree that its holder
        // reads again (and may check again for another register), so it
        // leaves the tree exactly as it was.
        std::optional<IdsAddedUndone> ids_undone;
        if (!left_out.empty()) {
            ids_undone.emplace(data->doc);
        }
        const NodesLeftOut leave_out(*data, left_out);
        const DictionaryDetached detached(data->doc);
        const NoNetworkLoader no_network;
        const detail::ErrorCapture capture(&state, record_validation_error);
        result = xmlSchemaValidateDoc(validator.get(), data->doc);
    }
    if (state.out_of_memory) {
        throw std::bad_alloc();
    }
    if (result < 0) {
        throw ValueError("Walidacja XSD nie powiodla sie (blad wewnetrzny libxml2)");
    }
    if (result > 0 && state.findings.empty()) {
        state.findings.push_back(SchemaFinding{0, "Dokument niezgodny ze schematem XSD"});
    }
    return std::move(state.findings);
}

} // namespace kal::xml
