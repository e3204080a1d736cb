/*
 * Feeds the page's audio output from the software mixer, one block at a time. Open() makes the
 * audio context and its processor node on the first call, builds a mixer at the context's rate and
 * stores the backend in g_active. From then on each audio callback goes through
 * herdhop_audio_mix() to Mix(), and the interleaved samples are split into the left and right
 * channels. Submit() changes the state of that same mixer, and drops events that come before a
 * successful Open().
 */
#include "engine/platform/web/WebAudioBackend.h"

#include <emscripten/emscripten.h>

#include "engine/audio/sdl/AudioMixer.h"

namespace {

engine::web::WebAudioBackend* g_active = nullptr;  // the backend the page's processor pulls from

}  // namespace

// The page's script processor calls this for every block (exported to JavaScript).
extern "C" EMSCRIPTEN_KEEPALIVE float* herdhop_audio_mix(int frames) {
    // The processor node stays connected after the backend is gone, so null is a normal answer
    // here: the page then writes silence.
    if (g_active == nullptr || frames <= 0) return nullptr;
    return g_active->Mix(static_cast<std::size_t>(frames));
}

// clang-format off
EM_JS(int, herdhop_audio_open, (), {
    const Ctx = window.AudioContext || window.webkitAudioContext;
    if (!Ctx) return 0;
    if (!Module.herdhopAudio) {
        const ctx = new Ctx({latencyHint: "interactive"});
        // 2048 frames a block is about 43 ms of sound at 48000 Hz, with no inputs and two outputs.
        const node = ctx.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (e) => {
            const out = e.outputBuffer;
            const n = out.length;
            const left = out.getChannelData(0);
            const right = out.getChannelData(1);
            const ptr = Module._herdhop_audio_mix(n);
            if (!ptr) { left.fill(0); right.fill(0); return; }
            const samples = HEAPF32.subarray(ptr >> 2, (ptr >> 2) + n * 2);
            for (let i = 0; i < n; ++i) { left[i] = samples[2 * i]; right[i] = samples[2 * i + 1]; }
        };
        node.connect(ctx.destination);
        Module.herdhopAudio = {ctx: ctx, node: node};
    }
    return Module.herdhopAudio.ctx.sampleRate | 0;
});

EM_JS(void, herdhop_audio_unlock, (), {
    const a = Module.herdhopAudio;
    if (a && a.ctx.state !== "running") a.ctx.resume().catch(() => {});
});
// clang-format on

namespace engine::web {

WebAudioBackend::WebAudioBackend() = default;

WebAudioBackend::~WebAudioBackend() {
    // Another backend may have been opened since, and its registration must stay.
    if (g_active == this) g_active = nullptr;
}

bool WebAudioBackend::Open() {
    const int rate = herdhop_audio_open();
    if (rate <= 0) return false;
    mixer_ = std::make_unique<audio::AudioMixer>(rate, 2);
    g_active = this;
    return true;
}

void WebAudioBackend::Unlock() { herdhop_audio_unlock(); }

int WebAudioBackend::sampleRate() const { return mixer_ ? mixer_->deviceRate() : 0; }

void WebAudioBackend::Submit(const AudioEvent& event) {
    if (mixer_) mixer_->Apply(event);
}

float* WebAudioBackend::Mix(std::size_t frames) {
    if (!mixer_) return nullptr;
    // Two floats a frame, left then right: 2048 frames take 4096 floats. The resize may move the
    // buffer, so a returned pointer holds only until the next call.
    buffer_.resize(frames * 2);
    mixer_->Mix(buffer_.data(), frames);
    return buffer_.data();
}

}  // namespace engine::web
