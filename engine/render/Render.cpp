/*
 * Builds each frame's draw list from the scene and passes it to the installed backend.
 * GatherDrawList walks the active objects once, parents first, keeping a stack of what each
 * ancestor hands down: placement, alpha, panel depth and clip. It then sorts widgets and cameras
 * into drawing order. RenderSystem::Render wraps this in the backend's BeginFrame, Draw and
 * EndFrame, and the NullRenderer backend relies on that order to add a frame's counts to its
 * totals once.
 */
#include <algorithm>

#include <glm/common.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/render/NullRenderer.h"
#include "engine/render/Renderer.h"
#include "engine/ui/Kinds.h"
#include "engine/ui/ScrollView.h"

namespace engine::render {

namespace {

// What an object hands down to its children while the tree is walked once, in the order
// Engine::VisitActive visits it (depth first, parents before children).
struct Inherited {
    // Whose entry this is; the walk compares it with an object's parent to find the right
    // ancestor.
    const Object* object = nullptr;
    // World placement, composed as Transform does it.
    glm::vec3 position{0.0f};
    glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 scale{1.0f};
    // Canvas placement of the children's parent space (a scroll view's offset included).
    ui::CanvasTransform canvas;
    float canvasScaleZ = 1.0f;  // the canvas transform's scale along z, for models on the UI layer
    float alpha = 1.0f;
    int panelDepth = 0;
    std::optional<ui::CanvasRect> clip;
};

struct RenderKindTag {};
constexpr std::uint32_t kMesh = 1u << 0;
constexpr std::uint32_t kCamera = 1u << 1;

// The result is a set of bits. A component that is neither mesh nor camera gives 0, and the walk
// passes over it.
std::uint32_t RenderKindOf(const Component& c) {
    return ui::CachedKind<RenderKindTag>(c, [](const Component& comp) {
        std::uint32_t k = 0;
        if (dynamic_cast<const MeshRenderer*>(&comp) != nullptr) k |= kMesh;
        if (dynamic_cast<const Camera*>(&comp) != nullptr) k |= kCamera;
        return k;
    });
}

// Touching edges count as overlap: spans 0..10 and 10..20 meet at 10, so an item lying right on
// the clip's border is kept.
bool Overlaps(const ui::CanvasRect& a, const ui::CanvasRect& b) {
    const glm::vec2 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y;
}

// translate(position) * rotate(rotation) * scale(scale), built column by column.
glm::mat4 Matrix(const Inherited& s) {
    const glm::mat3 r = glm::mat3_cast(s.rotation);
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(r[0] * s.scale.x, 0.0f);
    m[1] = glm::vec4(r[1] * s.scale.y, 0.0f);
    m[2] = glm::vec4(r[2] * s.scale.z, 0.0f);
    m[3] = glm::vec4(s.position, 1.0f);
    return m;
}

}  // namespace

std::size_t DrawList::CountUi(UiItemKind kind) const {
    return static_cast<std::size_t>(
        std::count_if(ui.begin(), ui.end(), [kind](const UiItem& i) { return i.kind == kind; }));
}

void GatherDrawList(const Engine& engine, DrawList& list) {
    list.Clear();
    list.frame = engine.time().frameCount;
    // Holds the path from the root to the object last visited. Entries that are not the next
    // object's parent are popped first: after A and its child B, visiting A's second child C drops
    // B and leaves A on top.
    std::vector<Inherited> stack;
    std::vector<const ui::Widget*> widgets;
    engine.VisitActive([&](Object& o) {
        while (!stack.empty() && stack.back().object != o.parent()) stack.pop_back();
        static const Inherited kRoot;
        // Stays valid until this object's own entry is pushed, at the end.
        const Inherited& parent = stack.empty() || o.parent() == nullptr ? kRoot : stack.back();

        // Copies everything from the parent, so panel depth and clip carry down until a panel or
        // scroll view replaces them.
        Inherited self = parent;
        self.object = &o;
        const Transform& t = o.transform();
        // The parent's scale applies first, then its rotation, then its position: with a parent at
        // x 10, scale 2 and no rotation, a local x of 3 lands at 16.
        self.position = parent.position + parent.rotation * (parent.scale * t.localPosition());
        self.rotation = parent.rotation * t.localRotation();
        self.scale = parent.scale * t.localScale();
        // Canvas placement uses only x and y and leaves rotation out; widget rectangles stay
        // aligned to the axes.
        self.canvas.position = parent.canvas.position + parent.canvas.scale * glm::vec2(t.localPosition());
        self.canvas.scale = parent.canvas.scale * glm::vec2(t.localScale());
        self.canvasScaleZ = parent.canvasScaleZ * t.localScale().z;
        // Kept before a scroll offset is added below, so that the offset moves the children but
        // not this object's own widgets.
        const ui::CanvasTransform own = self.canvas;

        // One pass over the components: panels and the first widget set what the children
        // inherit; meshes and cameras are listed now, widgets once the alpha is known.
        const ui::Widget* firstWidget = nullptr;
        bool panelSeen = false;
        widgets.clear();
        const ui::ScrollView* scroll = nullptr;
        const MeshRenderer* uiMesh = nullptr;
        for (const auto& c : o.components()) {
            const Component* comp = c.get();
            const std::uint32_t uiKind = ui::KindOf(*comp);
            // Noted ahead of the enabled check, since a disabled scroll view still shifts its
            // content. The first one on the object counts.
            if ((uiKind & ui::kScrollView) != 0 && scroll == nullptr) scroll = static_cast<const ui::ScrollView*>(comp);
            if (!comp->isActiveAndEnabled()) continue;
            if ((uiKind & ui::kWidget) != 0) {
                const auto* w = static_cast<const ui::Widget*>(comp);
                if (firstWidget == nullptr) firstWidget = w;
                widgets.push_back(w);
                continue;
            }
            if ((uiKind & ui::kPanel) != 0) {
                const auto* p = static_cast<const ui::Panel*>(comp);
                // Alphas of several panels multiply, so two at 0.5 give 0.25, but the depth comes
                // from the first enabled panel alone.
                self.alpha *= p->alpha();
                if (!panelSeen) self.panelDepth = p->depth;
                panelSeen = true;
                continue;
            }
            if (uiKind != 0) continue;
            const std::uint32_t renderKind = RenderKindOf(*comp);
            // A mesh on the UI layer waits until the loop ends, because a panel later in the
            // component list can still change the alpha. Only the first such mesh is used.
            if ((renderKind & kMesh) != 0 && o.layer() == ui::kUiLayer) {
                if (uiMesh == nullptr) uiMesh = static_cast<const MeshRenderer*>(comp);
            } else if ((renderKind & kMesh) != 0) {
                list.meshes.push_back({&o, static_cast<const MeshRenderer*>(comp), Matrix(self), o.layer()});
            } else if ((renderKind & kCamera) != 0) {
                list.cameras.push_back({&o, static_cast<const Camera*>(comp), Matrix(self)});
            }
        }
        // A scroll view moves what is under it and bounds what is seen of it (enabled or not:
        // the offset is where its content is).
        if (const ui::ScrollView* sv = scroll) {
            // The offset is in the view's local units: at a canvas scale of 2, an offset of 30
            // moves the children by 60.
            self.canvas.position += self.canvas.scale * sv->offset();
            if (sv->viewSize.x > 0.0f && sv->viewSize.y > 0.0f) {
                // A mirrored object has a negative scale, and abs keeps the size positive for the
                // overlap test. Without a positive view size the inherited clip stays.
                self.clip = ui::CanvasRect{own.position, glm::abs(own.scale * sv->viewSize)};
            }
        }

        for (const ui::Widget* w : widgets) {
            // self.alpha holds the ancestors and this object's panels, but not yet its first
            // widget, which would otherwise count twice. A panel at 0.5 with a widget at 0.5 draws
            // at 0.25.
            const float alpha = self.alpha * w->alpha();
            // Written as a negation so that a NaN alpha is dropped as well.
            if (!(alpha > 0.0f)) continue;
            UiItem item;
            const std::uint32_t k = ui::KindOf(*w);
            if ((k & ui::kSprite) != 0) {
                const auto* sp = static_cast<const ui::Sprite*>(w);
                if (sp->type == ui::SpriteType::Filled && !(sp->fillAmount() > 0.0f)) continue;
                item.kind = UiItemKind::Sprite;
                item.sprite = sp;
            } else if ((k & ui::kLabel) != 0) {
                const auto* l = static_cast<const ui::Label*>(w);
                if (l->text().empty()) continue;
                item.kind = UiItemKind::Label;
                item.label = l;
            } else {
                continue;
            }
            item.object = &o;
            item.rect = {own.position, glm::abs(own.scale * glm::vec2(w->width, w->height))};
            item.color = w->color().WithAlpha(alpha);
            item.panelDepth = self.panelDepth;
            item.depth = w->depth;
            // The parent's clip, not self.clip: a scroll view bounds its children, not the widgets
            // on its own object.
            item.clip = parent.clip;
            if (item.clip && !Overlaps(item.rect, *item.clip)) continue;
            list.ui.push_back(item);
        }
        if (uiMesh != nullptr && self.alpha > 0.0f) {
            UiItem item;
            item.kind = UiItemKind::Model;
            item.object = &o;
            item.mesh = uiMesh;
            const glm::mat3 r = glm::mat3_cast(self.rotation);
            const glm::vec3 size = glm::vec3(own.scale, self.canvasScaleZ) * uiMesh->size;
            // Each rotation axis is stretched by the size along it. With canvas scale 2 and mesh
            // width 1.5 the first column has length 3, so -0.5..0.5 spans 3 canvas units.
            item.canvasModel = glm::mat4(glm::vec4(r[0] * size.x, 0.0f), glm::vec4(r[1] * size.y, 0.0f),
                                         glm::vec4(r[2] * size.z, 0.0f), glm::vec4(own.position, 0.0f, 1.0f));
            // The rectangle leaves rotation out, so the clip test below works on the unrotated
            // size.
            item.rect = {own.position, glm::abs(own.scale * glm::vec2(uiMesh->size.x, uiMesh->size.y))};
            item.color = uiMesh->color.WithAlpha(uiMesh->color.a * self.alpha);
            item.panelDepth = self.panelDepth;
            item.depth = kUiModelDepth;
            item.clip = parent.clip;
            if (!item.clip || Overlaps(item.rect, *item.clip)) list.ui.push_back(item);
        }
        // Only now, after this object's own items are listed, does its first widget dim what the
        // children inherit.
        if (firstWidget != nullptr) self.alpha *= firstWidget->alpha();
        stack.push_back(std::move(self));
        return true;
    });
    // Items were added in hierarchy order and the sort is stable, so ties keep that order. Panel
    // depth decides first: depth 100 in panel 0 comes before depth 0 in panel 1.
    std::stable_sort(list.ui.begin(), list.ui.end(), [](const UiItem& a, const UiItem& b) {
        if (a.panelDepth != b.panelDepth) return a.panelDepth < b.panelDepth;
        return a.depth < b.depth;
    });
    std::stable_sort(list.cameras.begin(), list.cameras.end(),
                     [](const CameraItem& a, const CameraItem& b) { return a.camera->depth < b.camera->depth; });
}

// ---------------------------------------------------------------- RenderSystem

void RenderSystem::Render(Engine& engine) {
    // Leaves before BeginFrame, so a backend does not see a frame begun without its end.
    if (!enabled || !backend_) return;
    const Time& t = engine.time();
    backend_->BeginFrame({t.frameCount, t.time, t.unscaledTime});
    // Gathered right before Draw, because the list's pointers lead into the live scene.
    GatherDrawList(engine, list_);
    backend_->Draw(list_);
    backend_->EndFrame();
}

// A second call swaps the backend inside the existing system, so the engine does not get two
// systems drawing each frame. On the first call the service owns the system, and AddSystem is
// given a plain pointer to it.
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

// Adds to the counts, so several Draw calls within one frame sum up. Model items on the UI layer
// are not counted.
void NullRenderer::Draw(const DrawList& list) {
    last_.cameras += list.cameras.size();
    last_.meshes += list.meshes.size();
    last_.sprites += list.CountUi(UiItemKind::Sprite);
    last_.labels += list.CountUi(UiItemKind::Label);
}

void NullRenderer::EndFrame() {
    // An EndFrame without a BeginFrame, or a second one, changes nothing, so no frame enters the
    // totals twice.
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
    // Taken before the move: ownership passes on but the object stays at its address. The
    // reference holds only as long as this backend stays installed.
    NullRenderer& ref = *backend;
    InstallRenderer(engine, std::move(backend));
    return ref;
}

}  // namespace engine::render
