#pragma once
// Renderer backends. Each frame's render step gathers a DrawList and hands it to the backend
// between BeginFrame and EndFrame. Backends: NullRenderer (headless: counts), GL (desktop).
#include <cstdint>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/render/DrawList.h"

namespace engine::render {

struct FrameInfo {
    std::uint64_t frame = 0;
    double time = 0.0;
    double unscaledTime = 0.0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void BeginFrame(const FrameInfo& frame) = 0;
    virtual void Draw(const DrawList& list) = 0;
    virtual void EndFrame() = 0;
};

// The engine system that runs the backend in every frame's render step.
class RenderSystem : public EngineSystem {
public:
    explicit RenderSystem(std::unique_ptr<Renderer> backend) : backend_(std::move(backend)) {}

    // Off: the render step does nothing (no gathering either).
    bool enabled = true;

    Renderer& backend() { return *backend_; }
    void SetBackend(std::unique_ptr<Renderer> backend) { backend_ = std::move(backend); }
    // The list of the last frame rendered (its pointers are stale once that frame is over).
    const DrawList& lastList() const { return list_; }

    void Render(Engine& engine) override;

private:
    std::unique_ptr<Renderer> backend_;
    DrawList list_;
};

// Installs the render system with this backend on the engine, or replaces the backend of the
// one already installed.
RenderSystem& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> backend);

}  // namespace engine::render
