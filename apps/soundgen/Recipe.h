#pragma once
// Sound recipes: the human-editable sources of the game's generated sounds. A recipe file holds
// blocks, one per clip:
//
//   sound Jump                       # or: music Theme_1
//     tempo 120                      # beats per minute, for `track` lines (default 120)
//     length 0.4                     # seconds (default: the end of the last voice)
//     bars 8                         # length as 4-beat bars (music)
//     loop                           # a loop: tails past the end wrap to the start
//     peak 0.8                       # the loudest sample after normalising (0..1]
//     tone  wave=square freq=300:620 len=0.14 vol=0.4 attack=0.004 release=0.1
//     track wave=triangle vol=0.3 notes="C4 E4 G4:2 r | C5:0.5 ..."
//   end
//
// Voice parameters (key=value): wave sine|square|saw|triangle|noise, freq A or A:B (Hz, swept
// exponentially), start, len (seconds), vol, attack, decay, sustain (level), release, duty
// (square), vibrato RATE:SEMITONES, tremolo RATE:DEPTH, lowpass HZ, highpass HZ, harmonics
// "1,0.5,0.25" (sine partial amplitudes), octave (shifts notes), seed.
// A track plays its notes one after another: a note is a pitch (C4, F#3, Bb5) or a chord
// (C4+E4+G4), or `r` for a rest, with an optional ":beats" (default 1); `|` is ignored. A track
// shorter than the clip repeats. For noise voices the pitch sets how fast the noise changes.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace soundgen {

enum class Wave { Sine, Square, Saw, Triangle, Noise };

struct Envelope {
    double attack = 0.005;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.05;
};

// What every voice shares: the timbre and its modulation.
struct VoiceParams {
    Wave wave = Wave::Sine;
    double volume = 0.5;
    Envelope env;
    double duty = 0.5;
    double vibratoRate = 0.0;
    double vibratoSemitones = 0.0;
    double tremoloRate = 0.0;
    double tremoloDepth = 0.0;
    double lowpass = 0.0;   // Hz, 0 = off
    double highpass = 0.0;  // Hz, 0 = off
    std::vector<double> harmonics;  // sine partials; empty = the plain wave
    unsigned seed = 1;
};

// One sound event: a single note with a frequency sweep.
struct Tone {
    VoiceParams voice;
    double freqFrom = 440.0;
    double freqTo = 440.0;
    double start = 0.0;
    double length = 0.1;
    int line = 0;
};

struct Note {
    std::vector<double> freqs;  // empty: a rest
    double beats = 1.0;
};

// A sequence of notes on one voice.
struct Track {
    VoiceParams voice;
    std::vector<Note> notes;
    double start = 0.0;  // seconds
    int line = 0;
    double Beats() const;
};

enum class RecipeKind { Sound, Music };

struct Recipe {
    std::string name;
    RecipeKind kind = RecipeKind::Sound;
    double tempo = 120.0;
    std::optional<double> length;  // seconds
    bool loop = false;
    double peak = 0.8;
    std::vector<Tone> tones;
    std::vector<Track> tracks;
    std::string file;
    int line = 0;

    double SecondsPerBeat() const { return 60.0 / tempo; }
    // The clip's length: the given one, else the end of the last voice (release included).
    double Duration() const;
};

struct RecipeError {
    std::string file;
    int line = 0;
    std::string message;
    std::string ToString() const;
};

// Parses one recipe file. Every fault found is appended to `errors` (parsing goes on with the
// next line, so one run reports them all); the recipes read are returned.
std::vector<Recipe> ParseRecipes(std::string_view text, const std::string& file, std::vector<RecipeError>& errors);

// The frequency of a note name such as "A4" (440 Hz), "C#5" or "Bb3"; nullopt when malformed.
std::optional<double> NoteFrequency(std::string_view name);

}  // namespace soundgen
