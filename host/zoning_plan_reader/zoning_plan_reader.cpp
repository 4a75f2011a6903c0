#include "host/zoning_plan_reader/zoning_plan_reader.hpp"

#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/xml/element.hpp"
#include "common/xml/xml.hpp"

namespace kal::host::zoning_plan_reader {

namespace {

constexpr const char* kGmlNamespace = "http://www.opengis.net/gml/3.2";

/// Raised by the handler once the root is read, to end the parse there.
class RootRead : public kal::Error {
public:
    RootRead() : kal::Error("root read") {}
};

class RootHandler : public xml::StreamHandler {
public:
    bool planning = false;

    void root(const xml::Element& root, std::size_t /*start_tag_end*/,
              const std::string& /*end_tag*/) override {
        if (is_planning_namespace(root.namespace_uri_view())) {
            planning = true;
        } else if (root.is(kGmlNamespace, "FeatureCollection")) {
            for (const auto& [prefix, uri] : root.nsmap()) {
                planning = planning || is_planning_namespace(uri);
            }
        }
        throw RootRead();
    }
    void child(const xml::Element& /*child*/, std::size_t /*begin*/, std::size_t /*end*/) override {
    }
};

/// Whether the text holds the root's start tag: the answer, or nothing when
/// the text ends before the root was read.
std::optional<bool> planning_root(std::string_view bytes) {
    RootHandler handler;
    try {
        xml::parse_streamed(bytes, xml::ParserConfig{}, handler);
    } catch (const RootRead&) {
        return handler.planning;
    } catch (const kal::XmlSyntaxError&) {
        return std::nullopt;
    } catch (const kal::ValueError&) {
        return std::nullopt;
    }
    return false;
}

} // namespace

bool is_planning_namespace(std::string_view uri) {
    std::string lower(uri);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return lower.find("zagospodarowanieprzestrzenne") != std::string::npos &&
           lower.find("/app") != std::string::npos;
}

bool MPZPRegisterReader::is_mpzp_gml(const std::string& path) {
    // The root's start tag stands near the beginning: read a first stretch,
    // and the whole file only when the tag runs past it.
    constexpr std::streamsize kFirstStretch = 64 * 1024;
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::string bytes(static_cast<std::size_t>(kFirstStretch), '\0');
    file.read(bytes.data(), kFirstStretch);
    bytes.resize(static_cast<std::size_t>(file.gcount()));
    if (const auto answer = planning_root(bytes)) {
        return *answer;
    }
    if (file.eof()) {
        return false;
    }
    bytes.append(
        std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()));
    return planning_root(bytes).value_or(false);
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::zoning_plan_reader
