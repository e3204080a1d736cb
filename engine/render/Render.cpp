#include <algorithm>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/NullRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/ui/ScrollView.h"

namespace engine::render {

namespace {

glm::mat4 WorldMatrix(const Object& o) {
    const Transform& t = o.transform();
    return glm::translate(glm::mat4(1.0f), t.position()) * glm::mat4_cast(t.rotation()) *
           glm::scale(glm::mat4(1.0f), t.lossyScale());
}

// The visible area of the innermost bounded scroll view above the object.
std::optional<ui::CanvasRect> ClipOf(const Object& o) {
    for (const Object* p = o.parent(); p != nullptr; p = p->parent()) {
        const auto* sv = p->GetComponent<ui::ScrollView>();
        if (sv != nullptr && sv->viewSize.x > 0.0f && sv->viewSize.y > 0.0f) {
            return ui::CanvasRectOf(*p, glm::vec2(0.0f), sv->viewSize);
        }
    }
    return std::nullopt;
}

bool Overlaps(const ui::CanvasRect& a, const ui::CanvasRect& b) {
    const glm::vec2 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y;
}

}  // namespace

std::size_t DrawList::CountUi(UiItemKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(ui.begin(), ui.end(), [kind](const UiItem& i) { return i.kind == kind; }));
}

void GatherDrawList(const Engine& engine, DrawList& list) {
    list.Clear();
    list.frame = engine.time().frameCount;
    engine.VisitActive([&](Object& o) {
        for (const auto& c : o.components()) {
            const Component* comp = c.get();
            if (!comp->isActiveAndEnabled()) continue;
            if (const auto* mr = dynamic_cast<const MeshRenderer*>(comp)) {
                list.meshes.push_back({&o, mr, WorldMatrix(o), o.layer()});
                continue;
            }
            if (const auto* cam = dynamic_cast<const Camera*>(comp)) {
                list.cameras.push_back({&o, cam, WorldMatrix(o)});
                continue;
            }
            const auto* w = dynamic_cast<const ui::Widget*>(comp);
            if (w == nullptr) continue;
            const float alpha = w->finalAlpha();
            if (!(alpha > 0.0f)) continue;
            UiItem item;
            if (const auto* s = dynamic_cast<const ui::Sprite*>(w)) {
                if (s->type == ui::SpriteType::Filled && !(s->fillAmount() > 0.0f)) continue;
                item.kind = UiItemKind::Sprite;
                item.sprite = s;
            } else if (const auto* l = dynamic_cast<const ui::Label*>(w)) {
                if (l->text().empty()) continue;
                item.kind = UiItemKind::Label;
                item.label = l;
            } else {
                continue;
            }
            item.object = &o;
            item.rect = w->rect();
            item.color = w->color().WithAlpha(alpha);
            item.panelDepth = ui::PanelDepthOf(o);
            item.depth = w->depth;
            item.clip = ClipOf(o);
            if (item.clip && !Overlaps(item.rect, *item.clip)) continue;
            list.ui.push_back(item);
        }
        return true;
    });
    std::stable_sort(list.ui.begin(), list.ui.end(), [](const UiItem& a, const UiItem& b) {
        if (a.panelDepth != b.panelDepth) return a.panelDepth < b.panelDepth;
        return a.depth < b.depth;
    });
    std::stable_sort(list.cameras.begin(), list.cameras.end(),
                     [](const CameraItem& a, const CameraItem& b) { return a.camera->depth < b.camera->depth; });
}

// ---------------------------------------------------------------- RenderSystem

void RenderSystem::Render(Engine& engine) {
    if (!enabled || !backend_) return;
    const Time& t = engine.time();
    backend_->BeginFrame({t.frameCount, t.time, t.unscaledTime});
    GatherDrawList(engine, list_);
    backend_->Draw(list_);
    backend_->EndFrame();
}

RenderSystem& InstallRenderer(Engine& engine, std::unique_ptr<Renderer> backend) {
    if (RenderSystem* existing = engine.TryService<RenderSystem>()) {
        existing->SetBackend(std::move(backend));
        return *existing;
    }
    RenderSystem& system = engine.AddService(std::make_unique<RenderSystem>(std::move(backend)));
    engine.AddSystem(&system);
    return system;
}

// ---------------------------------------------------------------- NullRenderer

void NullRenderer::BeginFrame(const FrameInfo& frame) {
    inFrame_ = true;
    lastFrame_ = frame.frame;
    last_ = {};
}

void NullRenderer::Draw(const DrawList& list) {
    last_.cameras += list.cameras.size();
    last_.meshes += list.meshes.size();
    last_.sprites += list.CountUi(UiItemKind::Sprite);
    last_.labels += list.CountUi(UiItemKind::Label);
}

void NullRenderer::EndFrame() {
    if (!inFrame_) return;
    inFrame_ = false;
    ++frames_;
    total_.cameras += last_.cameras;
    total_.meshes += last_.meshes;
    total_.sprites += last_.sprites;
    total_.labels += last_.labels;
}

NullRenderer& InstallNullRenderer(Engine& engine) {
    auto backend = std::make_unique<NullRenderer>();
    NullRenderer& ref = *backend;
    InstallRenderer(engine, std::move(backend));
    return ref;
}

}  // namespace engine::render
