/*
 * Collects one sample per frame and turns them into a text table at the end. Report copies the
 * samples left after the warm-up, then sorts each figure separately, so the columns of one row may
 * come from different frames. The closing line instead describes one real frame.
 */
#include "apps/herdhop/desktop/FrameStats.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace desktop {

std::string FrameStats::Report(std::size_t warmup) const {
    if (samples_.empty()) return "stats: no frames\n";
    // Warm-up is skipped only if more frames remain than are dropped. With warmup 30, 60 frames
    // are all kept, while 61 leave 31. This also keeps `s` from being empty, which the divisions
    // and the dereference of `busiest` rely on.
    const std::size_t from = samples_.size() > warmup * 2 ? warmup : 0;
    const std::vector<FrameSample> s(samples_.begin() + static_cast<std::ptrdiff_t>(from), samples_.end());
    std::string out;
    char line[256];
    std::snprintf(line, sizeof line, "stats: %zu frames (first %zu skipped)\n", s.size(), from);
    out += line;
    out += "stats:                    mean    median     p95       max\n";
    auto row = [&](const char* name, const std::function<double(const FrameSample&)>& get) {
        std::vector<double> v;
        v.reserve(s.size());
        double sum = 0;
        for (const auto& x : s) {
            v.push_back(get(x));
            sum += v.back();
        }
        std::sort(v.begin(), v.end());
        // Takes the sorted value at index p * size, without interpolation: 31 samples give index
        // 15 for the median and 29 for p95. The min holds the index inside the vector.
        auto pct = [&](double p) { return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))]; };
        std::snprintf(line, sizeof line, "stats: %-16s %9.3f %9.3f %9.3f %9.3f\n", name, sum / static_cast<double>(v.size()),
                      pct(0.5), pct(0.95), v.back());
        out += line;
    };
    row("frame ms", [](const FrameSample& x) { return x.frameMs; });
    row("simulation ms", [](const FrameSample& x) { return x.simMs; });
    row("gather ms", [](const FrameSample& x) { return x.gatherMs; });
    row("3D submit ms", [](const FrameSample& x) { return x.sceneMs; });
    row(" of it: prepare", [](const FrameSample& x) { return x.scenePrepareMs; });
    row("UI submit ms", [](const FrameSample& x) { return x.uiMs; });
    row("present ms", [](const FrameSample& x) { return x.presentMs; });
    row("draw calls", [](const FrameSample& x) { return x.drawCalls; });
    row("triangles", [](const FrameSample& x) { return static_cast<double>(x.triangles); });
    row("meshes", [](const FrameSample& x) { return static_cast<double>(x.meshes); });
    row("sprites", [](const FrameSample& x) { return static_cast<double>(x.sprites); });
    row("labels", [](const FrameSample& x) { return static_cast<double>(x.labels); });
    // Busiest goes by meshes, sprites and labels added together; on a tie the earliest frame wins.
    const auto busiest = std::max_element(s.begin(), s.end(), [](const FrameSample& a, const FrameSample& b) {
        return a.meshes + a.sprites + a.labels < b.meshes + b.sprites + b.labels;
    });
    std::snprintf(line, sizeof line,
                  "stats: busiest frame: %zu meshes, %zu sprites, %zu labels; sim %.3f ms, gather %.3f ms, "
                  "3D %.3f ms, UI %.3f ms, %d draw calls\n",
                  busiest->meshes, busiest->sprites, busiest->labels, busiest->simMs, busiest->gatherMs, busiest->sceneMs,
                  busiest->uiMs, busiest->drawCalls);
    out += line;
    return out;
}

}  // namespace desktop
