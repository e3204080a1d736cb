/*
 * Builds the templates behind the lobby's character and effect lists and clones them into those
 * lists. A character entry starts from the model RiderTemplates supplies and gets its touch box,
 * drag handle and EntryTurn after cloning; an effect entry is a plain clone of the template
 * LoadEffect assembles once per model name. EntryTurn rewrites its entry's scale and rotation in
 * each Update, so a pose or size set from outside does not last.
 */
#include "game/lobby/LobbyTemplates.h"

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/DrawList.h"
#include "engine/render/MeshRenderer.h"
#include "engine/ui/Atlas.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/SpriteAnimation.h"
#include "engine/ui/TouchArea.h"
#include "engine/ui/UiInput.h"
#include "game/data/Tail_Info.h"
#include "game/rider/RiderTemplates.h"

namespace game {

// The right factor of a quaternion product applies first: the model turns 155 degrees about its
// upright axis, then tips 14 degrees about the parent's sideways axis. Swapped, the tip would lean
// along the turned model instead.
const glm::quat LobbyTemplates::kEntryPose =
    glm::angleAxis(glm::radians(-14.0f), glm::vec3(1.0f, 0.0f, 0.0f)) *
    glm::angleAxis(glm::radians(155.0f), glm::vec3(0.0f, 1.0f, 0.0f));

void EntryTurn::Update() {
    const float dt = static_cast<float>(engine().time().unscaledDeltaTime);
    engine::Transform& t = transform();
    // Read at the first Update, so a scale the list gives a new entry before then becomes its
    // base. Read again later, it would already contain grow_ and the entry would keep growing.
    if (baseScale_ <= 0.0f) baseScale_ = t.localScale().x;
    // The share of the remaining way to cover in this frame, independent of the frame rate: about
    // 0.125 at 60 frames per second.
    const float ease = 1.0f - std::exp(-8.0f * dt);
    if (centred) {
        yaw_ = std::fmod(yaw_ + kDegreesPerSecond * dt, 360.0f);
    } else {
        // Back to the pose the short way round.
        const float back = yaw_ > 180.0f ? yaw_ - 360.0f : yaw_;
        // A yaw of 300 counts as -60, shrinks to -52.5 at an ease of 0.125 and is stored as 307.5,
        // so yaw_ stays in the range the short-way test expects.
        yaw_ = back * (1.0f - ease);
        if (yaw_ < 0.0f) yaw_ += 360.0f;
    }
    grow_ += ((centred ? kPreviewGrowth : 1.0f) - grow_) * ease;
    t.SetLocalScale(glm::vec3(baseScale_ * grow_));
    // The yaw applies before the pose, so the model spins about its own tipped axis.
    t.SetLocalRotation(LobbyTemplates::kEntryPose * glm::angleAxis(glm::radians(yaw_), glm::vec3(0.0f, 1.0f, 0.0f)));
}

namespace {

char Digit(int v) { return static_cast<char>('0' + v); }

// Writes only the last two digits, so i must lie in 0 to 99: 7 gives "image0007".
std::string FrameName(int i) {
    std::string s = "image0000";
    s[8] = Digit(i % 10);
    s[7] = Digit((i / 10) % 10);
    return s;
}

}  // namespace

// Three bytes of the name's hash become red, green and blue, so a name keeps its tint throughout a
// run. A byte of 0 gives 0.45 and 255 gives 1.0, which keeps every tint fairly bright.
engine::ui::Color LobbyTemplates::EffectTint(const Tail_Info& tail) {
    const std::size_t h = std::hash<std::string>{}(tail.Tail_Modelname);
    auto channel = [h](int shift) { return 0.45f + 0.55f * static_cast<float>((h >> shift) & 0xFF) / 255.0f; };
    return engine::ui::Color(channel(0), channel(8), channel(16), 1.0f);
}

LobbyTemplates& LobbyTemplates::Of(engine::Engine& engine) {
    if (LobbyTemplates* set = engine.TryService<LobbyTemplates>()) return *set;
    return engine.AddService(std::make_unique<LobbyTemplates>(engine));
}

engine::Object* LobbyTemplates::CharacterEntry(std::string_view modelName, int characterId, engine::Object& parent) {
    const engine::Object* model = RiderTemplates::Of(engine_).LoadModel(modelName, characterId);
    engine::Object* entry = engine_.Instantiate(*model, &parent);
    entry->SetName(std::string(modelName) + "(Clone)");
    // The run's collider has no place in a list.
    if (auto* box = entry->GetComponent<engine::BoxCollider>()) box->SetEnabled(false);
    entry->SetLayerRecursively(engine::ui::kUiLayer);
    // Turned to the player, a little to one side, and tipped forward so its top shows.
    entry->transform().SetLocalRotation(kEntryPose);
    entry->AddComponent<EntryTurn>();
    auto* area = entry->AddComponent<engine::ui::TouchArea>();
    // The model stands on its origin, so the box is centred at half its height, 0.95, to reach
    // from the feet to the top.
    area->center = {0.0f, kEntryHeight * 0.5f, 0.0f};
    area->size = {kEntryWidth, kEntryHeight, 0.0f};
    entry->AddComponent<engine::ui::DragScrollView>();
    return entry;
}

// The cache key is the model name alone: tails that share a model name share the template, icon
// and atlas choice of whichever was loaded first.
const engine::Object* LobbyTemplates::LoadEffect(const Tail_Info& tail) {
    const std::string key = std::string(kEffectFolder) + tail.Tail_Modelname;
    if (auto it = templates_.find(key); it != templates_.end()) return it->second;
    if (tail.Atlas_name != Tail_Info::kNoAtlas) {
        if (auto* atlases = engine_.TryService<engine::ui::AtlasRegistry>()) {
            const std::string atlas = std::string(kEffectAtlasFolder) + tail.Atlas_name;
            // Effects with different models may name the same atlas; it is registered once.
            if (!atlases->Has(atlas)) {
                std::vector<std::string> frames;
                for (int i = 0; i < kEffectFrames; ++i) frames.push_back(FrameName(i));
                atlases->Register(atlas, std::move(frames));
            }
        }
    }
    engine::Object* root = engine_.CreateTemplate(tail.Tail_Modelname);
    root->SetLayer(engine::ui::kUiLayer);
    // The icon: the effect's own picture; an atlas icon animates while its entry is centred.
    auto* icon = root->AddComponent<engine::ui::Sprite>();
    icon->atlas(std::string(kEffectFolder.substr(0, kEffectFolder.size() - 1)));
    icon->spriteName("image0000");
    icon->color(EffectTint(tail));
    icon->width = 150.0f;
    icon->height = 150.0f;
    icon->depth = 2;
    auto* anim = root->AddComponent<engine::ui::SpriteAnimation>();
    anim->framesPerSecond = 12;
    anim->Pause();
    auto* area = root->AddComponent<engine::ui::TouchArea>();
    area->size = {190.0f, 190.0f, 0.0f};
    root->AddComponent<engine::ui::DragScrollView>();

    engine::Object* frame = root->CreateChild("Frame");
    frame->SetLayer(engine::ui::kUiLayer);
    auto* f = frame->AddComponent<engine::ui::Sprite>();
    f->spriteName("popup_button");
    f->width = 180.0f;
    f->height = 180.0f;
    f->depth = 1;

    engine::Object* lock = root->CreateChild("Lock");
    lock->SetLayer(engine::ui::kUiLayer);
    lock->transform().SetLocalPosition({55.0f, -55.0f, 0.0f});
    auto* l = lock->AddComponent<engine::ui::Sprite>();
    l->spriteName("character_lock");
    l->width = 56.0f;
    l->height = 56.0f;
    l->depth = engine::render::kUiModelDepth + 1;  // over the tail's model
    lock->SetActive(false);

    // An effect without an icon atlas shows its tail's model instead of the icon (the
    // entry's third child: the frame and the lock come first).
    if (tail.Atlas_name == Tail_Info::kNoAtlas) {
        // Only switched off, so the sprite component is still there for code that looks it up on
        // an entry.
        icon->SetEnabled(false);
        engine::Object* model = root->CreateChild("Tail_Model");
        model->SetLayer(engine::ui::kUiLayer);
        model->transform().SetLocalScale(glm::vec3(130.0f));
        model->transform().SetLocalRotation(kEntryPose);
        auto* mesh = model->AddComponent<engine::render::MeshRenderer>();
        mesh->kind = engine::render::PrimitiveKind::Sphere;
        mesh->meshName = tail.Tail_Modelname;
        mesh->color = engine::ui::Color::White();
        mesh->size = glm::vec3(1.0f);
    }

    // The map holds a plain pointer for lookup; the object itself was created by the engine.
    templates_[key] = root;
    return root;
}

engine::Object* LobbyTemplates::EffectEntry(const Tail_Info& tail, engine::Object& parent) {
    engine::Object* entry = engine_.Instantiate(*LoadEffect(tail), &parent);
    entry->SetName(tail.Tail_Modelname + "(Clone)");
    return entry;
}

}  // namespace game
