#include "host/sheet_reader/sheet_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <dl_creationadapter.h>
#include <dl_dxf.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "common/core/errors.hpp"
#include "common/core/plugin.hpp"
#include "common/value/json.hpp"
#include "sketchboard/delta_publisher/shared_with_sheet_reader.hpp"

namespace kal::host::sheet_reader {

namespace {

namespace si = kal::host::sheet_items;

constexpr double k_degrees_per_radian = 180.0 / 3.14159265358979323846;
constexpr int k_colour_by_layer = 256;

// Collects the entities dxflib reports.  Callbacks only record: nothing here
// throws through dxflib's frames.
class Collector final : public DL_CreationAdapter {
public:
    std::vector<si::EntityPtr> entities;

    void addLayer(const DL_LayerData& data) override {
        // A negative layer colour marks a layer switched off; its colour is the magnitude.
        m_layer_colours[data.name] = std::abs(getAttributes().getColor());
    }
    void addBlock(const DL_BlockData&) override { m_in_block = true; }
    void endBlock() override { m_in_block = false; }

    void addLine(const DL_LineData& d) override {
        if (auto* e = start("LINE")) {
            e->points = {{d.x1, d.y1}, {d.x2, d.y2}};
        }
    }
    void addPolyline(const DL_PolylineData& d) override {
        m_polyline = start("LWPOLYLINE");
        if (m_polyline != nullptr) {
            m_polyline->is_closed = (d.flags & 1) != 0;
        }
    }
    void addVertex(const DL_VertexData& d) override {
        if (m_polyline != nullptr) {
            m_polyline->points.emplace_back(d.x, d.y);
            m_polyline->bulges.push_back(std::isfinite(d.bulge) ? d.bulge : 0.0);
        }
    }
    void addArc(const DL_ArcData& d) override {
        if (auto* e = start("ARC")) {
            e->points = {{d.cx, d.cy}};
            e->radius = d.radius;
            e->start_angle = d.angle1;
            e->end_angle = d.angle2;
        }
    }
    void addCircle(const DL_CircleData& d) override {
        if (auto* e = start("CIRCLE")) {
            e->points = {{d.cx, d.cy}};
            e->radius = d.radius;
        }
    }
    void addEllipse(const DL_EllipseData& d) override {
        if (auto* e = start("ELLIPSE")) {
            e->points = {{d.cx, d.cy}};
            e->ellipse_center = {d.cx, d.cy};
            e->ellipse_major_axis = {d.mx, d.my};
            e->ellipse_ratio = d.ratio;
            e->ellipse_start_param = d.angle1;
            e->ellipse_end_param = d.angle2;
        }
    }
    void addPoint(const DL_PointData& d) override {
        if (auto* e = start("POINT")) {
            e->points = {{d.x, d.y}};
        }
    }
    void addText(const DL_TextData& d) override {
        if (auto* e = start("TEXT")) {
            e->points = {{d.ipx, d.ipy}};
            e->text_content = d.text;
            e->text_height = d.height;
            // dxflib gives the text angle in radians.
            e->text_rotation = d.angle * k_degrees_per_radian;
            e->text_style_name = d.style;
        }
    }
    void addMText(const DL_MTextData& d) override {
        if (auto* e = start("MTEXT")) {
            e->points = {{d.ipx, d.ipy}};
            e->text_content = d.text;
            e->text_height = d.height;
            e->text_rotation = d.angle * k_degrees_per_radian;
            e->text_style_name = d.style;
        }
    }
    void addInsert(const DL_InsertData& d) override {
        if (auto* e = start("INSERT")) {
            e->points = {{d.ipx, d.ipy}};
            e->block_name = d.name;
            e->block_scale_x = d.sx;
            e->block_scale_y = d.sy;
            e->block_rotation = d.angle;
        }
    }

private:
    si::DxfEntity* start(const char* type) {
        m_polyline = nullptr;
        if (m_in_block) {
            return nullptr;
        }
        auto entity = si::make_entity();
        entity->entity_type = type;
        const std::string layer = getAttributes().getLayer();
        entity->layer = layer.empty() ? "0" : layer;
        int colour = getAttributes().getColor();
        if (colour == k_colour_by_layer || colour < 0) {
            const auto it = m_layer_colours.find(entity->layer);
            colour = it != m_layer_colours.end() ? it->second : 7;
        }
        entity->color = colour;
        entities.push_back(entity);
        return entity.get();
    }

    std::map<std::string, int> m_layer_colours;
    si::DxfEntity* m_polyline = nullptr;
    bool m_in_block = false;
};

std::string trimmed(std::string s) {
    s.erase(0, s.find_first_not_of(" \t\r"));
    s.erase(s.find_last_not_of(" \t\r") + 1);
    return s;
}

bool looks_like_entity_file(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n\xEF\xBB\xBF");
    return first != std::string::npos && text[first] == '{';
}

// A DXF drawing is a sequence of group-code lines; its first group opens a section.
bool looks_like_dxf(const std::string& text) {
    std::istringstream lines(text);
    std::string code;
    std::string value;
    while (std::getline(lines, code)) {
        if (code.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        if (!std::getline(lines, value)) {
            return false;
        }
        return trimmed(code) == "0" && trimmed(value) == "SECTION";
    }
    return false;
}

// dxflib reads each line into a buffer of DL_DXF_MAXLINE characters; a
// longer line stops its stream without an end of file, and dxflib then reads
// nothing more and never ends.  No group of a drawing is that long, so a
// file with such a line is refused before dxflib sees it.
void check_line_lengths(const std::string& text, const std::string& path) {
    constexpr std::size_t longest = DL_DXF_MAXLINE - 1;
    std::size_t line = 1;
    std::size_t start = 0;
    while (start <= text.size()) {
        const auto end = std::min(text.find('\n', start), text.size());
        if (end - start > longest) {
            throw kal::ValueError("Plik DXF jest uszkodzony (wiersz " + std::to_string(line) +
                                  " ma " + std::to_string(end - start) + " znaków, więcej niż " +
                                  std::to_string(longest) + "): " + path);
        }
        start = end + 1;
        ++line;
    }
}

// dxflib sizes its vertex, knot and edge arrays by the counts a drawing
// declares for these entities before it has read a single vertex, so a
// count larger than the file could hold would make it allocate without
// bound.  Every vertex takes at least one group (two lines), so no honest
// count exceeds the number of lines; a drawing declaring more is refused.
void check_declared_counts(const std::string& text, const std::string& path) {
    static const std::set<std::string, std::less<>> counted{"LWPOLYLINE", "SPLINE", "LEADER",
                                                            "HATCH"};
    std::size_t lines = 0;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    std::istringstream in(text);
    std::string code_line;
    std::string value_line;
    std::string entity;
    while (std::getline(in, code_line) && std::getline(in, value_line)) {
        const std::string code = trimmed(code_line);
        const std::string value = trimmed(value_line);
        if (code == "0") {
            entity = value;
            continue;
        }
        if (counted.find(entity) == counted.end() || code.size() != 2 ||
            (code[0] != '7' && code[0] != '9')) {
            continue;
        }
        long long count = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), count);
        if (error == std::errc() && end == value.data() + value.size() &&
            count > static_cast<long long>(lines)) {
            throw kal::ValueError("Plik DXF jest uszkodzony (" + entity + " deklaruje " + value +
                                  " elementów, więcej niż mieści plik): " + path);
        }
    }
}

} // namespace

std::vector<si::EntityPtr> DxfImporter::import_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw kal::FileNotFoundError("Nie można otworzyć pliku: " + path);
    }
    std::stringstream buffer;
    buffer << file.rdbuf();
    const std::string text = buffer.str();
    if (looks_like_entity_file(text)) {
        return kal::sketchboard::delta_publisher::entities_from_json(kal::json::parse(text));
    }
    if (!looks_like_dxf(text)) {
        throw kal::ValueError("Plik nie jest rysunkiem DXF ani plikiem encji: " + path);
    }
    check_line_lengths(text, path);
    check_declared_counts(text, path);
    Collector collector;
    std::istringstream stream(text);
    DL_Dxf dxf;
    if (!dxf.in(stream, &collector)) {
        throw kal::ValueError("Nie można odczytać rysunku DXF: " + path);
    }
    return std::move(collector.entities);
}

std::shared_ptr<Api> register_standin() {
    auto api = std::make_shared<Api>();
    kal::plugin::Registry::instance().provide<Api>(MODULE_NAME, api);
    return api;
}

} // namespace kal::host::sheet_reader
