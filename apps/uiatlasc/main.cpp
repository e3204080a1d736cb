// herdhop-uiatlasc: rasterises the UI's vector sources (content/ui/*.svg, one picture per sprite
// name, named like the sprite) with librsvg into one texture atlas for the renderer:
//   UI/skin.bin  "HHSK", u32 width, u32 height, then the RGBA pixels (straight alpha), zlib-compressed
//   UI/skin.tsv  name, x, y, width, height (atlas pixels), the nine-slice margins left, top, right,
//                bottom (atlas pixels), and the canvas units one atlas pixel stands for
// A source's width and height are its size in canvas units; it is drawn at --scale pixels per
// unit (default 2, crisp up to a 2560-pixel-high window; the renderer mipmaps it for smaller
// ones). An optional root attribute data-slice="L T R B" (canvas units) marks the borders that
// keep their size when the sprite stretches.
//
//   herdhop-uiatlasc --out build/package content/ui
//
// Exit status: 0 done, 1 bad content (file:line: error: message), 2 bad arguments.
#include <librsvg/rsvg.h>
#include <zlib.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/Files.h"

namespace fs = std::filesystem;

namespace {

constexpr float kDefaultMaxPixels = 640.0f;

struct Picture {
    std::string name;
    fs::path file;
    int width = 0, height = 0;  // pixels
    float slice[4] = {0, 0, 0, 0};  // canvas units, then pixels once rasterised
    float unitsPerPixel = 1.0f;
    std::vector<std::uint8_t> rgba;
    int x = 0, y = 0;
};

int LineOf(const std::string& text, std::size_t pos) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(pos, text.size())), '\n'));
}

bool Rasterise(Picture& p, float scale, std::vector<std::string>& errors) {
    std::ifstream in(p.file, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    auto fail = [&](int line, const std::string& why) {
        errors.push_back(p.file.string() + ":" + std::to_string(line) + ": error: " + why);
        return false;
    };
    if (text.empty()) return fail(1, "empty or unreadable");
    GError* err = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(text.data()), text.size(), &err);
    if (h == nullptr) {
        // librsvg's messages carry the line ("... line 3 ..."); keep them whole.
        std::string why = err != nullptr ? err->message : "not an SVG picture";
        int line = 1;
        std::smatch m;
        if (std::regex_search(why, m, std::regex("line ([0-9]+)"))) line = std::stoi(m[1]);
        if (err != nullptr) g_error_free(err);
        return fail(line, why);
    }
    gdouble w = 0, hgt = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h, &w, &hgt) || !(w >= 1.0) || !(hgt >= 1.0) || w > 2048 || hgt > 2048) {
        g_object_unref(h);
        return fail(LineOf(text, text.find("<svg")), "the root needs a width and a height of 1..2048 canvas units");
    }
    std::smatch m;
    if (std::regex_search(text, m, std::regex("data-slice=\"([^\"]*)\""))) {
        std::istringstream nums(m[1].str());
        int n = 0;
        for (float v; n < 4 && nums >> v; ++n) p.slice[n] = v;
        const int line = LineOf(text, static_cast<std::size_t>(m.position(0)));
        if (n != 4 || p.slice[0] < 0 || p.slice[1] < 0 || p.slice[2] < 0 || p.slice[3] < 0 ||
            p.slice[0] + p.slice[2] >= static_cast<float>(w) || p.slice[1] + p.slice[3] >= static_cast<float>(hgt)) {
            g_object_unref(h);
            return fail(line, "data-slice is four margins L T R B that leave a middle inside the picture");
        }
    }
    // Big pictures are capped (data-max="PIXELS" on the root, else kDefaultMaxPixels on the longer
    // side) so that the whole skin fits one texture.
    float maxPixels = kDefaultMaxPixels;
    if (std::regex_search(text, m, std::regex("data-max=\"([0-9]+)\""))) maxPixels = std::stof(m[1].str());
    scale = std::min(scale, maxPixels / static_cast<float>(std::max(w, hgt)));
    p.unitsPerPixel = 1.0f / scale;
    for (float& margin : p.slice) margin *= scale;
    p.width = static_cast<int>(std::ceil(w * scale));
    p.height = static_cast<int>(std::ceil(hgt * scale));
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.width, p.height);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, scale, scale);
    const RsvgRectangle viewport{0, 0, w, hgt};
    const bool ok = rsvg_handle_render_document(h, cr, &viewport, &err) != 0;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    if (ok) {
        const int stride = cairo_image_surface_get_stride(surface);
        const unsigned char* data = cairo_image_surface_get_data(surface);
        p.rgba.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 4);
        for (int y = 0; y < p.height; ++y) {
            for (int x = 0; x < p.width; ++x) {
                std::uint32_t px = 0;
                std::memcpy(&px, data + y * stride + x * 4, 4);  // premultiplied ARGB in a native word
                const std::uint32_t a = px >> 24;
                std::uint8_t* out = &p.rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x)) * 4];
                for (int c = 0; c < 3; ++c) {
                    const std::uint32_t v = (px >> (16 - 8 * c)) & 0xFF;
                    out[c] = static_cast<std::uint8_t>(a == 0 ? 0 : std::min<std::uint32_t>(255, (v * 255 + a / 2) / a));
                }
                out[3] = static_cast<std::uint8_t>(a);
            }
        }
    }
    cairo_surface_destroy(surface);
    g_object_unref(h);
    if (!ok) {
        const std::string why = err != nullptr ? err->message : "cannot be drawn";
        if (err != nullptr) g_error_free(err);
        return fail(1, why);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Rasterises the UI's SVG sources into the skin atlas UI/skin.bin and UI/skin.tsv"};
    std::string outDir, sourceDir;
    float scale = 2.0f;
    app.add_option("--out", outDir, "the package folder (UI/ is written inside)")->required();
    app.add_option("--scale", scale, "atlas pixels per canvas unit")->check(CLI::Range(0.25f, 4.0f));
    app.add_option("source", sourceDir, "the folder of the SVG sources")->required();
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }
    if (!fs::is_directory(sourceDir)) {
        std::cerr << "herdhop-uiatlasc: not a folder: " << sourceDir << "\n";
        return 2;
    }
    std::vector<Picture> pictures;
    for (const auto& e : fs::directory_iterator(sourceDir)) {
        if (e.is_regular_file() && e.path().extension() == ".svg") {
            Picture p;
            p.name = e.path().stem().string();
            p.file = e.path();
            pictures.push_back(std::move(p));
        }
    }
    std::sort(pictures.begin(), pictures.end(), [](const Picture& a, const Picture& b) { return a.name < b.name; });
    std::vector<std::string> errors;
    for (Picture& p : pictures) Rasterise(p, scale, errors);
    for (const auto& e : errors) std::cerr << e << "\n";
    if (!errors.empty()) return 1;
    if (pictures.empty()) {
        std::cerr << "herdhop-uiatlasc: no *.svg files in " << sourceDir << "\n";
        return 1;
    }
    // Skyline packing, tallest first: each picture goes where its top ends lowest, 2 pixels from
    // its neighbours so that they never bleed into each other.
    constexpr int kWidth = 4096, kGap = 2;
    std::vector<Picture*> order;
    for (Picture& p : pictures) order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const Picture* a, const Picture* b) { return a->height > b->height; });
    std::vector<int> sky(kWidth, 0);  // the lowest free row of every column
    int used = 0;
    for (Picture* p : order) {
        const int w = p->width + kGap, h = p->height + kGap;
        if (w > kWidth) {
            std::cerr << p->file.string() << ":1: error: wider than the atlas at this scale\n";
            return 1;
        }
        int bestX = 0, bestY = 1 << 30;
        for (int x = 0; x + w <= kWidth; x += 4) {
            const int y = *std::max_element(sky.begin() + x, sky.begin() + x + w);
            if (y < bestY) {
                bestY = y;
                bestX = x;
            }
        }
        p->x = bestX + kGap;
        p->y = bestY + kGap;
        std::fill(sky.begin() + bestX, sky.begin() + bestX + w, bestY + h);
        used = std::max(used, bestY + h);
    }
    const int y = used, shelf = 0;
    int height = 1;
    while (height < y + shelf + kGap) height *= 2;
    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(kWidth) * static_cast<std::size_t>(height) * 4, 0);
    std::ostringstream index;
    index << "# name\tx\ty\twidth\theight\tleft\ttop\tright\tbottom\tunits_per_pixel\n";
    for (const Picture& p : pictures) {
        for (int row = 0; row < p.height; ++row) {
            std::memcpy(&atlas[(static_cast<std::size_t>(p.y + row) * kWidth + static_cast<std::size_t>(p.x)) * 4],
                        &p.rgba[static_cast<std::size_t>(row) * static_cast<std::size_t>(p.width) * 4],
                        static_cast<std::size_t>(p.width) * 4);
        }
        index << p.name << '\t' << p.x << '\t' << p.y << '\t' << p.width << '\t' << p.height;
        for (float margin : p.slice) index << '\t' << std::lround(margin);
        index << '\t' << p.unitsPerPixel << '\n';
    }
    uLongf packed = compressBound(static_cast<uLong>(atlas.size()));
    std::string bin = "HHSK";
    for (std::uint32_t v : {static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(height)}) {
        for (int i = 0; i < 4; ++i) bin.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
    const std::size_t at = bin.size();
    bin.resize(at + packed);
    if (compress2(reinterpret_cast<Bytef*>(bin.data() + at), &packed, atlas.data(), static_cast<uLong>(atlas.size()), 6) != Z_OK) {
        std::cerr << "herdhop-uiatlasc: cannot compress the atlas\n";
        return 1;
    }
    bin.resize(at + packed);
    const fs::path ui = fs::path(outDir) / "UI";
    std::error_code ec;
    fs::create_directories(ui, ec);
    std::string error;
    if (!common::WriteFileAtomically(ui / "skin.bin", bin, error) || !common::WriteFileAtomically(ui / "skin.tsv", index.str(), error)) {
        std::cerr << "herdhop-uiatlasc: " << error << "\n";
        return 1;
    }
    std::cout << "herdhop-uiatlasc: " << pictures.size() << " sprites in a " << kWidth << " x " << height << " atlas\n";
    return 0;
}
