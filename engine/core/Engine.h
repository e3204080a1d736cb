#pragma once
// The running engine: scenes and their objects, the frame loop, the sequence scheduler,
// managers and the platform services. Each Engine is self-contained: its objects, services and
// managers belong to it alone. The one global is the per-thread pointer to the engine made current,
// which answers Engine::Current() (managers' Instance() goes through it).
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/Object.h"
#include "engine/core/Scene.h"
#include "engine/core/Sequence.h"
#include "engine/core/Time.h"

namespace engine {

// A part of the engine that takes part in the frame loop (physics, UI input, rendering).
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    // After every FixedUpdate of a physics step, before the sequences waiting for the step.
    virtual void PhysicsStep(Engine&) {}
    // Between the physics steps and Update: deliver queued input.
    virtual void DeliverInput(Engine&) {}
    // After every Update and the frame's sequences, before LateUpdate.
    virtual void AfterUpdate(Engine&) {}
    // After LateUpdate.
    virtual void Render(Engine&) {}
    // At the very end of the frame, after pending destroys.
    virtual void EndFrame(Engine&) {}
};

enum class LoadSceneMode { Single, Additive };

class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine made current last (the newest one by default); throws std::logic_error when there
    // is none.
    static Engine& Current();
    static Engine* CurrentOrNull();
    void MakeCurrent();

    Log& log() { return log_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    void SetTimeScale(double scale);
    void SetFixedDeltaTime(double seconds);

    // ---- frame loop ----
    // Runs one frame whose real duration is `realSeconds` (headless: exactly 1/60 s).
    void Frame(double realSeconds);
    void RunFrames(int count, double realSeconds = 1.0 / 60.0);
    // Called before each frame begins (the headless runner waits for HTTP transports here).
    void SetBeforeFrame(std::function<void()> fn) { beforeFrame_ = std::move(fn); }

    // ---- systems and services ----
    void AddSystem(EngineSystem* system);  // not owned
    void RemoveSystem(EngineSystem* system);

    template <class T>
    T& AddService(std::unique_ptr<T> service) {
        T& ref = *service;
        services_[std::type_index(typeid(T))] = std::shared_ptr<void>(service.release(), [](void* p) {
            delete static_cast<T*>(p);
        });
        servicesStamp_ = NewLookupStamp();
        return ref;
    }
    // Services are asked for many times a frame: each thread keeps, per type, the answer for the
    // table as it last saw it (the table's stamp changes with every change and is never reused, by
    // this engine or any other), so only a changed table is searched again.
    template <class T>
    T* TryService() const {
        struct Last {
            std::uint64_t stamp = 0;
            T* service = nullptr;
        };
        thread_local Last last;
        if (last.stamp == servicesStamp_) return last.service;
        auto it = services_.find(std::type_index(typeid(T)));
        T* found = it == services_.end() ? nullptr : static_cast<T*>(it->second.get());
        last = {servicesStamp_, found};
        return found;
    }
    // The service of that type; throws std::logic_error naming the type when none was added.
    template <class T>
    T& Service() const {
        T* s = TryService<T>();
        if (s == nullptr) MissingService(typeid(T).name());
        return *s;
    }

    // ---- objects ----
    // A new root object in the scene being built, else the active scene.
    Object* CreateObject(std::string name, Object* parent = nullptr);
    // A template that no Find sees and no frame updates; copied with Instantiate.
    Object* CreateTemplate(std::string name);
    // A deep copy with its components and children; parent null puts it at the root of the
    // parent's scene of the template, else the active scene.
    Object* Instantiate(const Object& original, Object* parent = nullptr);
    Object* Instantiate(const Object& original, const glm::vec3& position, const glm::quat& rotation,
                        Object* parent = nullptr);
    // Destroys at the end of this frame, or after `delaySeconds` of game time.
    void Destroy(Object* object, double delaySeconds = 0.0);
    void Destroy(Component* component);

    // The first active object of that name, depth first through the loaded scenes in load order,
    // then the scene that survives scene changes. The last few answers are kept: an answer stays
    // good until an object of that name becomes active (made, woken or renamed) or an active
    // object moves in the hierarchy, and a kept object is checked to be still alive, active and of
    // that name, so a kept answer is always the one a fresh search gives.
    Object* Find(std::string_view name) const;
    std::vector<Object*> FindGameObjectsWithTag(std::string_view tag) const;
    Object* FindWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType() const {
        T* found = nullptr;
        VisitActive([&](Object& o) {
            if (found == nullptr) found = o.GetComponent<T>();
            return found == nullptr;
        });
        return found;
    }
    // Visits the active objects of every loaded scene, depth first; stop by returning false.
    void VisitActive(const std::function<bool(Object&)>& visit) const;

    // ---- scenes ----
    using SceneBuilder = std::function<void(Scene&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    bool HasScene(std::string_view name) const;
    // Takes effect at the start of the next frame. Single unloads every other scene.
    void LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Done by the next frame.
    void UnloadSceneAsync(std::string_view name);
    bool IsSceneLoaded(std::string_view name) const;
    std::vector<std::string> LoadedSceneNames() const;
    Scene* GetScene(std::string_view name) const;
    Scene& ActiveScene();
    // Applies pending loads and unloads now (the frame loop does this at its start).
    void ApplySceneChanges();
    // Moves a root object (with its children) to the scene that survives scene changes.
    void DontDestroyOnLoad(Object* object);
    Scene& PersistentScene() { return *persistent_; }

    // ---- managers ----
    // The single instance of manager T: the one registered, else the first found in the
    // loaded scenes, else a new object named T::kObjectName that survives scene changes.
    template <class T>
    T& GetManager() {
        // As for services: the entry this thread saw last while the table is unchanged.
        LastManager& last = LastManagerOf<T>();
        if (last.stamp == managersStamp_) {
            if (Component* c = last.manager.get()) return static_cast<T&>(*c);
        }
        const std::type_index key(typeid(T));
        auto it = managers_.find(key);
        if (it != managers_.end()) {
            if (Component* c = it->second.get()) {
                last = {managersStamp_, it->second};
                return static_cast<T&>(*c);
            }
        }
        T* found = FindObjectOfType<T>();
        if (found == nullptr) {
            Object* o = CreateObject(T::kObjectName);
            DontDestroyOnLoad(o);
            found = o->AddComponent<T>();
        }
        managers_[key] = found->handle();
        managersStamp_ = NewLookupStamp();
        return *found;
    }
    template <class T>
    T* TryManager() {
        LastManager& last = LastManagerOf<T>();
        if (last.stamp == managersStamp_) return static_cast<T*>(last.manager.get());
        auto it = managers_.find(std::type_index(typeid(T)));
        if (it == managers_.end()) {
            last = {managersStamp_, Handle<Component>()};
            return nullptr;
        }
        last = {managersStamp_, it->second};
        return static_cast<T*>(it->second.get());
    }
    template <class T>
    void RegisterManager(T* instance) {
        managers_[std::type_index(typeid(T))] = instance->handle();
        managersStamp_ = NewLookupStamp();
    }

    // ---- sequences (used by Behaviour) ----
    SequenceRef StartSequence(Behaviour& owner, std::string name, Sequence sequence, bool isInvoke = false);
    void StopSequences(const Behaviour& owner, std::string_view name, bool invokes);
    void StopAllSequences(const Behaviour& owner, bool includeInvokes);
    void StopAllInvokes(const Behaviour& owner);
    bool IsSequenceRunning(const Behaviour& owner, std::string_view name, bool invokes) const;
    std::size_t RunningSequenceCount() const;
    // Resumes a suspended sequence (internal; public for the awaiters).
    void ResumeSequence(const std::shared_ptr<SequenceState>& state);
    void StopSequence(const std::shared_ptr<SequenceState>& state);
    void AdoptChild(const std::shared_ptr<SequenceState>& parent, const std::shared_ptr<SequenceState>& child);
    // A sequence began to wait (internal; called by its awaiter once the record holds the wait).
    void NoteWait(const SequenceState& s);
    // A sequence's record was finished with (internal).
    void NoteFinalized() { finalizedSequences_ = true; }

    // ---- lifecycle plumbing (used by Object and Component) ----
    void ActivateTree(Object& root);
    void DeactivateTree(Object& root);
    void ComponentAdded(Component& c);
    void ComponentEnabledChanged(Component& c);
    void BehaviourActivated(Behaviour& b);
    void BehaviourDeactivated(Behaviour& b);
    bool buildingScene() const { return building_ != nullptr; }
    // An object of this name became active in the hierarchy: a kept Find answer for the name may
    // no longer be the first.
    void NoteActiveName(std::string_view name) {
        if (foundCount_ != 0) ForgetFound(name);
    }
    // Active objects moved in the hierarchy or between scenes: no kept Find answer holds.
    void ForgetAllFound() { foundCount_ = 0; }

    std::size_t ObjectCount() const;

private:
    struct PendingLoad {
        std::string name;
        LoadSceneMode mode;
        bool unload;
    };
    struct DelayedDestroy {
        Handle<Object> object;
        double at;
    };

    [[noreturn]] void MissingService(const char* type) const;
    void RunFixedSteps();
    void RunUpdate();
    void RunLateUpdate();
    void RunPendingStarts();
    void ResumeWaiting(WaitKind phase);
    void CompactSequences();
    void ProcessDestroys();
    void DestroyNow(Object& object);
    void DestroyComponentNow(Component& c);
    void UnloadNow(Scene& scene);
    void CopyTree(const Object& from, Object& to, CloneMap& map, std::vector<Component*>& copies);
    void CopyWhole(const Object& original, Object& copy);
    Object& PlaceCopy(const Object& original, Object* parent, Scene* scene, bool& live);
    void ActivateComponent(Component& c);
    void ActivateComponentsOf(const std::vector<Handle<Object>>& objects);
    static bool& ActiveFlag(Object& o);
    void DeactivateComponent(Component& c);
    void CompactBehaviours();
    void ForgetFound(std::string_view name);

    Log log_;
    Time time_;
    double accumulator_ = 0.0;
    std::function<void()> beforeFrame_;
    std::vector<EngineSystem*> systems_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::unordered_map<std::type_index, Handle<Component>> managers_;
    // A value no table of any engine has had before (see TryService).
    static std::uint64_t NewLookupStamp();
    struct LastManager {
        std::uint64_t stamp = 0;
        Handle<Component> manager;
    };
    template <class T>
    static LastManager& LastManagerOf() {
        thread_local LastManager last;
        return last;
    }
    std::uint64_t servicesStamp_ = NewLookupStamp();
    std::uint64_t managersStamp_ = NewLookupStamp();

    std::map<std::string, SceneBuilder, std::less<>> builders_;
    std::vector<std::unique_ptr<Scene>> scenes_;  // loaded, in load order
    std::unique_ptr<Scene> persistent_;
    std::unique_ptr<Scene> templates_;
    Scene* building_ = nullptr;
    std::vector<PendingLoad> pendingScenes_;

    // Live behaviours that override FixedUpdate, Update or LateUpdate, each list in order of
    // activation (a behaviour overriding none of them is in none).
    std::vector<Behaviour*> fixedUpdates_;
    std::vector<Behaviour*> updates_;
    std::vector<Behaviour*> lateUpdates_;
    std::vector<Behaviour*> pendingStart_;
    bool activeDirty_ = false;

    std::vector<std::shared_ptr<SequenceState>> sequences_;
    // Beside each record of sequences_ (same place), a copy of what it waits for as its awaiter
    // left it: the once-a-frame look at the waits reads these, side by side in memory, and goes to a
    // record only when its copy says it may be due. Only an awaiter puts a record into a wait that
    // can come due, and it writes the copy too; a copy left behind when the record stopped waiting
    // only costs a look at the record.
    struct WaitMark {
        double until = 0.0;
        std::uint64_t frame = 0;
        WaitKind kind = WaitKind::None;
    };
    std::vector<WaitMark> waitMarks_;
    void AddSequence(std::shared_ptr<SequenceState> s);
    // The record runs, or waits for a child it resumes with: no look of the frame can find it due.
    void MarkNotWaiting(const SequenceState& s);
    // Whether a record was finished with since the list was last compacted.
    bool finalizedSequences_ = false;
    int resumeDepth_ = 0;
    // Whether a sequence may be waiting for the next physics step: false only when the last look
    // at every sequence after a step found none, and none began to wait since. Most steps have
    // none, so their look at the sequences is left out.
    bool physicsStepWaits_ = false;

    // Find's kept answers: the first foundCount_ entries, newest first; `object` empty when the
    // search found nothing.
    struct Found {
        std::string name;
        Handle<Object> object;
    };
    static constexpr std::size_t kKeptFinds = 8;
    mutable Found found_[kKeptFinds];
    mutable std::size_t foundCount_ = 0;

    std::vector<Handle<Object>> pendingDestroy_;
    std::vector<Handle<Component>> pendingComponentDestroy_;
    std::vector<DelayedDestroy> delayedDestroy_;
};

}  // namespace engine
