#pragma once
// Sound data: a clip is a named length of sound, optionally with PCM samples (the generated
// sounds carry them so a real mixer can play them; a clip without samples still plays, in
// silence, for its length). The clip library holds the clips by name.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Log;

enum class SampleFormat : std::uint8_t { None, Float32, Int16 };

struct AudioClip {
    std::string name;
    double length = 0.0;  // seconds; derived from the samples when there are any
    int sampleRate = 0;   // frames per second; 0 without samples
    int channels = 0;     // 1 mono, 2 stereo (interleaved); 0 without samples
    std::vector<float> floatSamples;          // -1..1
    std::vector<std::int16_t> int16Samples;   // full int16 range

    // A clip with no samples that lasts `seconds`.
    static AudioClip Silent(std::string name, double seconds);
    static AudioClip FromFloat(std::string name, int sampleRate, int channels, std::vector<float> samples);
    static AudioClip FromInt16(std::string name, int sampleRate, int channels, std::vector<std::int16_t> samples);

    SampleFormat format() const;
    std::size_t frameCount() const;  // sample frames (samples / channels)
    // One sample as -1..1; 0 outside the data or without samples.
    float Sample(std::size_t frame, int channel) const;
    // Empty when the clip is usable, else what is wrong with it.
    std::string Validate() const;
};

class ClipLibrary {
public:
    explicit ClipLibrary(Log& log) : log_(log) {}

    // Adds the clip, replacing one of the same name. An invalid clip is refused with an error
    // line and nullptr.
    std::shared_ptr<const AudioClip> Register(AudioClip clip);
    // The clip of that name; nullptr and a warning line "Audio clip not found: '<name>'" when unknown.
    std::shared_ptr<const AudioClip> Find(std::string_view name) const;
    bool Has(std::string_view name) const;
    std::size_t size() const { return clips_.size(); }
    std::vector<std::string> Names() const;  // sorted

private:
    Log& log_;
    std::map<std::string, std::shared_ptr<const AudioClip>, std::less<>> clips_;
};

}  // namespace engine
