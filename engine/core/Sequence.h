#pragma once
// Timed sequences as C++20 coroutines. A sequence belongs to the behaviour that started it;
// the engine resumes it when what it waits for has happened:
//   co_await NextFrame();             after the next frame's Update
//   co_await NextPhysicsStep();       after the next physics step
//   co_await WaitForSeconds(s);       game time; at the first frame whose time >= start + s
//   co_await WaitForSecondsRealtime(s);
//   co_await WaitUntil(pred);         checked once a frame after Update
//   co_await OtherSequence();         runs it as a child, resumes when it has finished
// Every wait lasts at least one frame (or one physics step).
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine {

class Behaviour;
class Engine;
struct SequenceState;

enum class WaitKind : std::uint8_t { None, NextFrame, NextPhysicsStep, Seconds, SecondsRealtime, Until, Child };

class Sequence {
public:
    struct promise_type {
        SequenceState* state = nullptr;

        Sequence get_return_object() {
            return Sequence(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept;
        void return_void() noexcept {}
        void unhandled_exception() noexcept;
    };
    using Handle = std::coroutine_handle<promise_type>;

    Sequence() = default;
    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& o) noexcept : handle_(o.handle_) { o.handle_ = {}; }
    Sequence& operator=(Sequence&& o) noexcept;
    Sequence(const Sequence&) = delete;
    Sequence& operator=(const Sequence&) = delete;
    ~Sequence();

    bool valid() const { return static_cast<bool>(handle_); }
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    // Awaiting a sequence inside another runs it as a child of the awaiting one.
    struct ChildAwaiter {
        Handle child;
        std::shared_ptr<SequenceState> childState;
        bool await_ready() const noexcept { return !child; }
        bool await_suspend(Handle parent);
        void await_resume() const noexcept {}
    };
    ChildAwaiter operator co_await() && { return ChildAwaiter{Release(), nullptr}; }

private:
    Handle handle_;
};

// What a suspended sequence waits for.
struct WaitAwaiter {
    WaitKind kind;
    double seconds = 0.0;
    std::function<bool()> predicate;

    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h);
    void await_resume() const noexcept {}
};

inline WaitAwaiter NextFrame() { return {WaitKind::NextFrame, 0.0, {}}; }
inline WaitAwaiter NextPhysicsStep() { return {WaitKind::NextPhysicsStep, 0.0, {}}; }
inline WaitAwaiter WaitForSeconds(double s) { return {WaitKind::Seconds, s, {}}; }
inline WaitAwaiter WaitForSecondsRealtime(double s) { return {WaitKind::SecondsRealtime, s, {}}; }
inline WaitAwaiter WaitUntil(std::function<bool()> pred) { return {WaitKind::Until, 0.0, std::move(pred)}; }
inline WaitAwaiter WaitWhile(std::function<bool()> pred) {
    return {WaitKind::Until, 0.0, [p = std::move(pred)] { return !p(); }};
}

// The engine's record of one running sequence.
struct SequenceState {
    // What the engine looks at for every sequence several times a frame comes first, together.
    WaitKind wait = WaitKind::None;
    bool running = false;
    bool done = false;
    bool stopped = false;
    bool finalized = false;
    bool isInvoke = false;
    std::uint64_t waitFrame = 0;
    std::uint64_t waitStep = 0;
    double until = 0.0;
    Sequence::Handle handle;
    Engine* engine = nullptr;
    Behaviour* owner = nullptr;

    // The place of this record in its engine's list of sequences (kept by the engine).
    std::uint32_t slot = 0;

    std::shared_ptr<struct Liveness> ownerAlive;
    std::string name;
    std::function<bool()> predicate;
    std::shared_ptr<SequenceState> child;
    std::weak_ptr<SequenceState> parent;
    std::weak_ptr<SequenceState> self;
};

// A weak reference to a started sequence.
class SequenceRef {
public:
    SequenceRef() = default;
    explicit SequenceRef(std::weak_ptr<SequenceState> s) : state_(std::move(s)) {}
    bool running() const;
    void Stop();

private:
    std::weak_ptr<SequenceState> state_;
};

}  // namespace engine
