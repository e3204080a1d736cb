#pragma once
// Per-frame timings of the desktop loop, summarised at exit (--stats): CPU milliseconds of the
// simulation (the engine's frame without its render step), of gathering the draw list, of
// submitting the 3D and UI passes, of presenting (swap, which waits for the display), and the
// draw calls, triangles and items of each frame.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

struct FrameSample {
    double frameMs = 0;     // the whole frame, wall clock, present included
    double simMs = 0;
    double gatherMs = 0;
    double sceneMs = 0;
    double scenePrepareMs = 0;
    double uiMs = 0;
    double presentMs = 0;
    int drawCalls = 0;
    std::size_t triangles = 0;
    std::size_t meshes = 0;
    std::size_t sprites = 0;
    std::size_t labels = 0;
};

class FrameStats {
public:
    void Add(const FrameSample& s) { samples_.push_back(s); }
    std::size_t count() const { return samples_.size(); }
    // A table of mean, median, 95th percentile and maximum of each figure, skipping the first
    // `warmup` frames (start-up and first glyphs), plus the frame with the most meshes.
    std::string Report(std::size_t warmup = 30) const;

private:
    std::vector<FrameSample> samples_;
};

}  // namespace desktop
