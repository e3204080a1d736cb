#pragma once
// The headless backend: draws nothing and counts what would have been drawn.
#include <cstdint>

#include "engine/render/Renderer.h"

namespace engine::render {

struct DrawCounts {
    std::size_t cameras = 0;
    std::size_t meshes = 0;
    std::size_t sprites = 0;
    std::size_t labels = 0;
};

class NullRenderer : public Renderer {
public:
    void BeginFrame(const FrameInfo& frame) override;
    void Draw(const DrawList& list) override;
    void EndFrame() override;

    std::uint64_t framesRendered() const { return frames_; }
    std::uint64_t lastFrame() const { return lastFrame_; }
    // The counts of the last frame drawn, and the sums over every frame.
    const DrawCounts& last() const { return last_; }
    const DrawCounts& total() const { return total_; }

private:
    std::uint64_t frames_ = 0;
    std::uint64_t lastFrame_ = 0;
    bool inFrame_ = false;
    DrawCounts last_;
    DrawCounts total_;
};

// Installs a NullRenderer backend (see InstallRenderer) and returns it.
NullRenderer& InstallNullRenderer(Engine& engine);

}  // namespace engine::render
