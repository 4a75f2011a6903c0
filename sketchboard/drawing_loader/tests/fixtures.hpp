#pragma once

// Shared set-up of the reader's tests: the host stand-ins the module binds,
// small GML wrappers and a scoped replacement of a reader pass.

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "common/core/plugin.hpp"
#include "common/xml/xml.hpp"
#include "host/coordinate_rounding/coordinate_rounding.hpp"
#include "host/graphic_annotations/graphic_annotations.hpp"
#include "host/guarded_markup/guarded_markup.hpp"
#include "host/register_features/register_features.hpp"
#include "sketchboard/drawing_loader/detail/document_parts.hpp"
#include "sketchboard/drawing_loader/detail/packed_text.hpp"
#include "sketchboard/drawing_loader/detail/reader_passes.hpp"
#include "sketchboard/drawing_loader/drawing_loader.hpp"

namespace kal::sketchboard::drawing_loader::testing {

class StandinTest : public ::testing::Test {
protected:
    void SetUp() override {
        plugin::Registry::instance().reset_for_tests();
        // Each test binds the stand-ins it registers.
        drawing_loader::reset_for_tests();
        host::register_features::register_standin();
        host::coordinate_rounding::register_standin();
        host::graphic_annotations::register_standin();
    }
    void TearDown() override {
        plugin::Registry::instance().reset_for_tests();
        drawing_loader::reset_for_tests();
    }
};

/// The namespace declarations of a register file.
inline constexpr std::string_view kDeclarations =
    R"(xmlns:gml="http://www.opengis.net/gml/3.2" xmlns:xlink="http://www.w3.org/1999/xlink" )"
    R"(xmlns:egb="ewidencjaGruntowIBudynkow:1.0" xmlns:ges="geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0" )"
    R"(xmlns:ot="bazaDanychObiektowTopograficznych500:1.0" )"
    R"(xmlns:os="urn:gugik:specyfikacje:gmlas:osnowaGeodezyjna:1.0")";

/// A feature collection around `body`.
inline std::string collection(std::string_view body) {
    return "<gml:FeatureCollection " + std::string(kDeclarations) + ">" + std::string(body) +
           "</gml:FeatureCollection>";
}

/// An element holding `body`, with every register prefix declared.
inline xml::Element element(std::string_view body) {
    const std::string text =
        "<gml:holder " + std::string(kDeclarations) + ">" + std::string(body) + "</gml:holder>";
    auto document = xml::parse(text, host::guarded_markup::safe_xml_parser());
    const xml::Element root = document.root();
    return root.element_children().at(0);
}

/// A file in the test's temporary folder holding `bytes`.
inline std::string write_temp_file(const std::string& name, std::string_view bytes) {
    const auto dir = std::filesystem::temp_directory_path() / "kal_drawing_loader_tests";
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

/// Replaces a reader pass for the life of the object (the registered pass,
/// if any, comes back afterwards).
class ScopedPass {
public:
    ScopedPass(detail::ReaderPass pass, detail::ReaderPassFn fn)
        : m_pass(pass), m_previous(detail::registered_entry(pass)) {
        detail::ReaderPassRegistration(pass, fn);
    }
    ~ScopedPass() { detail::ReaderPassRegistration(m_pass, m_previous); }
    ScopedPass(const ScopedPass&) = delete;
    ScopedPass& operator=(const ScopedPass&) = delete;
    ScopedPass(ScopedPass&&) = delete;
    ScopedPass& operator=(ScopedPass&&) = delete;

private:
    detail::ReaderPass m_pass;
    detail::RegisteredPass m_previous;
};

/// Sets the reading in stretches for the scope: every text, one part per stretch.
class EveryPartAStretch {
public:
    EveryPartAStretch()
        : m_threshold(detail::DocumentParts::parallel_threshold()),
          m_stretch(detail::DocumentParts::min_stretch_bytes()) {
        detail::DocumentParts::parallel_threshold() = 0;
        detail::DocumentParts::min_stretch_bytes() = 1;
    }
    ~EveryPartAStretch() {
        detail::DocumentParts::parallel_threshold() = m_threshold;
        detail::DocumentParts::min_stretch_bytes() = m_stretch;
    }
    EveryPartAStretch(const EveryPartAStretch&) = delete;
    EveryPartAStretch& operator=(const EveryPartAStretch&) = delete;
    EveryPartAStretch(EveryPartAStretch&&) = delete;
    EveryPartAStretch& operator=(EveryPartAStretch&&) = delete;

private:
    std::size_t m_threshold;
    std::size_t m_stretch;
};

/// Packs every shared text for the scope, in blocks of `block` bytes (one
/// page or more), so that small files pack as county files do.
class EveryTextPacked {
public:
    explicit EveryTextPacked(std::size_t block = 1)
        : m_threshold(detail::PackedText::threshold()), m_block(detail::PackedText::block_bytes()) {
        detail::PackedText::threshold() = 0;
        detail::PackedText::block_bytes() = block;
    }
    ~EveryTextPacked() {
        detail::PackedText::threshold() = m_threshold;
        detail::PackedText::block_bytes() = m_block;
    }
    EveryTextPacked(const EveryTextPacked&) = delete;
    EveryTextPacked& operator=(const EveryTextPacked&) = delete;
    EveryTextPacked(EveryTextPacked&&) = delete;
    EveryTextPacked& operator=(EveryTextPacked&&) = delete;

private:
    std::size_t m_threshold;
    std::size_t m_block;
};

} // namespace kal::sketchboard::drawing_loader::testing
