/*
 * Reads recipe text line by line into Recipe values, noting faults with file and line instead of
 * stopping. ParseRecipes hands the text to a Parser, whose Parse loop splits a line into words,
 * keeps at most one open block and moves it to the result at 'end'. Tone and track lines go
 * through ReadVoice, which fills the shared voice settings and hands the line's own keys back as
 * raw text for ParseTone or ParseTrack to check. Recipes are returned even when errors were added,
 * so a caller has to look at the error list as well.
 */
#include "apps/soundgen/Recipe.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

namespace soundgen {

namespace {

// Counting '\r' as a space lets files with CRLF line ends parse like plain ones, since Parse cuts
// lines at '\n' only.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Splits a line into words; a double-quoted part (key="a b c") stays one word, without quotes.
bool SplitWords(std::string_view line, std::vector<std::string>& words, std::string& error) {
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsSpace(line[i])) ++i;
        // A '#' opens a comment only where a word would begin, so the one in F#3 stays part of the
        // note.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsSpace(line[i]))) {
            // A quote may open in the middle of a word: notes="C4 E4" becomes the single word
            // notes=C4 E4. A bare "" still yields an empty word.
            if (line[i] == '"') {
                quoted = !quoted;
            } else {
                word += line[i];
            }
            ++i;
        }
        if (quoted) {
            error = "unterminated quote";
            return false;
        }
        words.push_back(std::move(word));
    }
    return true;
}

// Accepts a string only if the whole of it is one finite number: from_chars ignores the locale and
// takes no leading space or '+', the p != end test turns down leftovers as in 3x, and isfinite
// turns down inf and nan, which from_chars would read.
std::optional<double> ParseNumber(std::string_view s) {
    if (s.empty()) return std::nullopt;
    double v = 0.0;
    const char* end = s.data() + s.size();
    auto [p, ec] = std::from_chars(s.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Reads A:B, or a lone A as both halves: 300:620 gives (300, 620) and 440 gives (440, 440), which
// for a freq means no sweep. An empty half, as in 300:, fails the pair. Ranges are left to the
// caller.
std::optional<std::pair<double, double>> ParsePair(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) {
        auto v = ParseNumber(s);
        if (!v) return std::nullopt;
        return std::pair{*v, *v};
    }
    auto a = ParseNumber(s.substr(0, colon));
    auto b = ParseNumber(s.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    return std::pair{*a, *b};
}

std::optional<Wave> ParseWave(std::string_view s) {
    static const std::map<std::string_view, Wave> waves = {
        {"sine", Wave::Sine}, {"square", Wave::Square}, {"saw", Wave::Saw},
        {"triangle", Wave::Triangle}, {"noise", Wave::Noise}};
    auto it = waves.find(s);
    if (it == waves.end()) return std::nullopt;
    return it->second;
}

// FNV-1a over the bytes, with wrapping 32-bit arithmetic. Unlike std::hash its result is fixed by
// the algorithm, so a clip name gives the same default seed on every run and platform.
std::uint32_t Hash(std::string_view s) {
    std::uint32_t h = 2166136261u;
    for (char c : s) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// Keeps references to the caller's file name and error list, so both must outlive it.
class Parser {
public:
    Parser(const std::string& file, std::vector<RecipeError>& errors) : file_(file), errors_(errors) {}

    void Error(int line, std::string message) { errors_.push_back({file_, line, std::move(message)}); }

    // Reads the key=value pairs of a tone or track line into `voice` and the line's own fields.
    // Returns false when a fault was reported.
    bool ReadVoice(int line, const std::vector<std::string>& words, bool isTrack, VoiceParams& voice,
                   std::map<std::string, std::string>& own) {
        bool ok = true;
        std::set<std::string> seen;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const std::string& w = words[i];
            const auto eq = w.find('=');
            if (eq == std::string::npos || eq == 0) {
                Error(line, "expected key=value, found '" + w + "'");
                ok = false;
                continue;
            }
            const std::string key = w.substr(0, eq);
            const std::string value = w.substr(eq + 1);
            // The key is recorded before its value is checked, so a second vol= is refused even
            // when the first one was faulty.
            if (!seen.insert(key).second) {
                Error(line, "'" + key + "' given twice");
                ok = false;
                continue;
            }
            // Both limits are included, and out is written only on success, so a refused value
            // leaves the previous setting in place.
            auto number = [&](double lo, double hi, double& out) {
                auto v = ParseNumber(value);
                if (!v || *v < lo || *v > hi) {
                    Error(line, key + ": '" + value + "' is not a number in " + Range(lo, hi));
                    ok = false;
                    return;
                }
                out = *v;
            };
            if (key == "wave") {
                auto wv = ParseWave(value);
                if (!wv) {
                    Error(line, "wave: '" + value + "' is not one of sine, square, saw, triangle, noise");
                    ok = false;
                } else {
                    voice.wave = *wv;
                }
            } else if (key == "vol") {
                number(0.0, 4.0, voice.volume);
            } else if (key == "attack") {
                number(0.0, 60.0, voice.env.attack);
            } else if (key == "decay") {
                number(0.0, 60.0, voice.env.decay);
            } else if (key == "sustain") {
                number(0.0, 1.0, voice.env.sustain);
            } else if (key == "release") {
                number(0.0, 60.0, voice.env.release);
            } else if (key == "duty") {
                number(0.01, 0.99, voice.duty);
            } else if (key == "lowpass") {
                number(0.0, 20000.0, voice.lowpass);
            } else if (key == "highpass") {
                number(0.0, 20000.0, voice.highpass);
            } else if (key == "seed") {
                // A double holds every whole number up to 4294967295 exactly, and the upper limit
                // keeps the cast in range for a 32-bit unsigned. A fraction is dropped, 7.9 giving
                // 7. The start value of s keeps the cast defined when number() fails.
                double s = 1.0;
                number(0.0, 4294967295.0, s);
                voice.seed = static_cast<unsigned>(s);
            } else if (key == "vibrato" || key == "tremolo") {
                // Without a colon ParsePair uses the number twice, so vibrato=5 means 5 Hz and 5
                // semitones.
                auto p = ParsePair(value);
                if (!p || p->first < 0.0 || p->second < 0.0 || p->first > 100.0 || p->second > 24.0) {
                    Error(line, key + ": '" + value + "' is not RATE:DEPTH");
                    ok = false;
                } else if (key == "vibrato") {
                    voice.vibratoRate = p->first;
                    voice.vibratoSemitones = p->second;
                } else {
                    voice.tremoloRate = p->first;
                    // Depth above 1 is cut to 1 rather than refused, because AddNote scales by 1
                    // minus up to the full depth and the gain would turn negative beyond that.
                    voice.tremoloDepth = std::min(p->second, 1.0);
                }
            } else if (key == "harmonics") {
                voice.harmonics.clear();
                std::string_view rest = value;
                // Cuts one amplitude off the front per turn. For 1,0.5 the first turn pushes 1 and
                // leaves 0.5; the second finds no comma, so substr takes the rest and the loop
                // ends. An empty value leaves the list empty, which means the plain wave.
                while (!rest.empty()) {
                    const auto comma = rest.find(',');
                    auto v = ParseNumber(rest.substr(0, comma));
                    if (!v || *v < 0.0 || *v > 4.0) {
                        Error(line, "harmonics: '" + value + "' is not a list of amplitudes");
                        ok = false;
                        break;
                    }
                    voice.harmonics.push_back(*v);
                    if (comma == std::string_view::npos) break;
                    rest.remove_prefix(comma + 1);
                }
            } else if (key == "freq" && !isTrack) {
                own[key] = value;
            } else if ((key == "start" || key == "len") && !isTrack) {
                own[key] = value;
            } else if ((key == "notes" || key == "octave" || key == "start") && isTrack) {
                own[key] = value;
            } else {
                Error(line, "unknown key '" + key + "' on a " + std::string(isTrack ? "track" : "tone") + " line");
                ok = false;
            }
        }
        return ok;
    }

    // Formats limits for messages: to_string gives 0.010000 and 4.000000, which are trimmed to
    // 0.01 and 4. The zeros of 20000 survive because the trim stops at the decimal point.
    static std::string Range(double lo, double hi) {
        auto f = [](double v) {
            std::string s = std::to_string(v);
            s.erase(s.find_last_not_of('0') + 1);
            if (!s.empty() && s.back() == '.') s.pop_back();
            return s;
        };
        return f(lo) + ".." + f(hi);
    }

    void ParseTone(int line, const std::vector<std::string>& words, Recipe& r) {
        Tone t;
        t.line = line;
        // Set before ReadVoice so that a seed= key overrides it. Name plus line number gives each
        // voice of a clip its own noise, but moving an unseeded line within the file changes that
        // noise.
        t.voice.seed = Hash(r.name) + static_cast<unsigned>(line);
        std::map<std::string, std::string> own;
        if (!ReadVoice(line, words, false, t.voice, own)) return;
        if (auto it = own.find("freq"); it != own.end()) {
            auto p = ParsePair(it->second);
            // Zero is ruled out because the sweep in AddNote divides by the start frequency and
            // raises the ratio to a power.
            if (!p || p->first <= 0.0 || p->second <= 0.0 || p->first > 20000.0 || p->second > 20000.0) {
                Error(line, "freq: '" + it->second + "' is not a frequency (Hz) or FROM:TO");
                return;
            }
            t.freqFrom = p->first;
            t.freqTo = p->second;
        }
        if (auto it = own.find("start"); it != own.end()) {
            auto v = ParseNumber(it->second);
            if (!v || *v < 0.0 || *v > 600.0) {
                Error(line, "start: '" + it->second + "' is not a time in seconds");
                return;
            }
            t.start = *v;
        }
        auto it = own.find("len");
        if (it == own.end()) {
            Error(line, "a tone needs len=SECONDS");
            return;
        }
        auto v = ParseNumber(it->second);
        if (!v || *v <= 0.0 || *v > 600.0) {
            Error(line, "len: '" + it->second + "' is not a time in seconds");
            return;
        }
        t.length = *v;
        r.tones.push_back(std::move(t));
    }

    // Works like ParseTone, then cuts the notes text into tokens and each token into beats and
    // chord pitches. The track joins r only when every token was valid; a fault returns early and
    // leaves r unchanged.
    void ParseTrack(int line, const std::vector<std::string>& words, Recipe& r) {
        Track t;
        t.line = line;
        t.voice.seed = Hash(r.name) + static_cast<unsigned>(line);
        std::map<std::string, std::string> own;
        if (!ReadVoice(line, words, true, t.voice, own)) return;
        int octave = 0;
        if (auto it = own.find("octave"); it != own.end()) {
            auto v = ParseNumber(it->second);
            if (!v || *v != std::floor(*v) || std::abs(*v) > 4.0) {
                Error(line, "octave: '" + it->second + "' is not a whole shift of -4..4");
                return;
            }
            octave = static_cast<int>(*v);
        }
        if (auto it = own.find("start"); it != own.end()) {
            auto v = ParseNumber(it->second);
            if (!v || *v < 0.0 || *v > 600.0) {
                Error(line, "start: '" + it->second + "' is not a time in seconds");
                return;
            }
            t.start = *v;
        }
        auto it = own.find("notes");
        if (it == own.end()) {
            Error(line, "a track needs notes=\"...\"");
            return;
        }
        std::vector<std::string> tokens;
        std::string ignored;
        // The outer split already removed the quotes, so no unterminated quote can turn up here
        // and the result needs no check. A token that begins with '#' ends the list, as in any
        // other line.
        SplitWords(it->second, tokens, ignored);
        // One octave doubles the frequency: octave=1 plays A4 at 880 Hz and octave=-1 at 220 Hz.
        const double shift = std::pow(2.0, octave);
        for (const std::string& tok : tokens) {
            if (tok == "|") continue;
            Note n;
            std::string_view pitch = tok;
            if (const auto colon = pitch.find(':'); colon != std::string_view::npos) {
                auto beats = ParseNumber(pitch.substr(colon + 1));
                // Beats above zero also make time move forward with every note while Render
                // repeats a track.
                if (!beats || *beats <= 0.0 || *beats > 64.0) {
                    Error(line, "note '" + tok + "': the beats after ':' must be a number in (0, 64]");
                    return;
                }
                n.beats = *beats;
                pitch = pitch.substr(0, colon);
            }
            if (pitch != "r") {
                while (!pitch.empty()) {
                    const auto plus = pitch.find('+');
                    auto f = NoteFrequency(pitch.substr(0, plus));
                    if (!f) {
                        Error(line, "note '" + tok + "' is not a pitch such as C4, F#3 or Bb5 (or r for a rest)");
                        return;
                    }
                    n.freqs.push_back(*f * shift);
                    if (plus == std::string_view::npos) break;
                    pitch.remove_prefix(plus + 1);
                }
            }
            t.notes.push_back(std::move(n));
        }
        if (t.notes.empty()) {
            Error(line, "a track needs at least one note");
            return;
        }
        r.tracks.push_back(std::move(t));
    }

    // current is empty between blocks, set by a sound or music line, and moved out by 'end'. A
    // header found inside an open block is reported and does not close it, so the lines after it
    // still go to the earlier block.
    std::vector<Recipe> Parse(std::string_view text) {
        std::vector<Recipe> out;
        std::optional<Recipe> current;
        std::set<std::string> names;
        int lineNo = 0;
        std::size_t pos = 0;
        // The <= lets a last line without '\n' be read; pos then becomes size + 1 and the loop
        // ends. Text that ends in '\n' yields one more empty line, which is skipped.
        while (pos <= text.size()) {
            const auto nl = text.find('\n', pos);
            std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
            ++lineNo;
            std::vector<std::string> words;
            std::string err;
            if (!SplitWords(line, words, err)) {
                Error(lineNo, err);
                continue;
            }
            if (words.empty()) continue;
            const std::string& head = words[0];
            if (head == "sound" || head == "music") {
                if (current) {
                    Error(lineNo, "'" + head + "' inside the block of '" + current->name + "' (missing 'end')");
                    continue;
                }
                if (words.size() != 2) {
                    Error(lineNo, "expected '" + head + " NAME'");
                    continue;
                }
                const std::string& name = words[1];
                const bool nameOk = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
                });
                if (!nameOk) {
                    Error(lineNo, "'" + name + "' is not a clip name (letters, digits and '_')");
                    continue;
                }
                // A repeated name is reported but the block is opened all the same, so that its
                // lines are checked instead of each being reported as outside a block.
                if (!names.insert(name).second) Error(lineNo, "a second recipe for '" + name + "'");
                current.emplace();
                current->name = name;
                current->kind = head == "music" ? RecipeKind::Music : RecipeKind::Sound;
                current->file = file_;
                current->line = lineNo;
                if (current->kind == RecipeKind::Music) current->peak = 0.7;
                continue;
            }
            if (!current) {
                Error(lineNo, "'" + head + "' outside a sound or music block");
                continue;
            }
            Recipe& r = *current;
            auto oneNumber = [&](double lo, double hi) -> std::optional<double> {
                if (words.size() != 2) {
                    Error(lineNo, "expected '" + head + " NUMBER'");
                    return std::nullopt;
                }
                auto v = ParseNumber(words[1]);
                if (!v || *v < lo || *v > hi) {
                    Error(lineNo, head + ": '" + words[1] + "' is not a number in " + Range(lo, hi));
                    return std::nullopt;
                }
                return v;
            };
            if (head == "end") {
                if (words.size() != 1) Error(lineNo, "nothing may follow 'end'");
                // Has to run before the move below empties r; it points at the line that opened
                // the block.
                if (r.tones.empty() && r.tracks.empty()) Error(r.line, "'" + r.name + "' has no tone or track");
                out.push_back(std::move(r));
                current.reset();
            } else if (head == "tempo") {
                if (auto v = oneNumber(20.0, 1200.0)) r.tempo = *v;
            } else if (head == "length") {
                if (auto v = oneNumber(0.001, 600.0)) r.length = *v;
            } else if (head == "bars") {
                // Uses the tempo known at this point: bars 8 gives 8 * 4 * 0.5 = 16 s at 120 beats
                // per minute, and a tempo line further down does not change it. bars and length
                // set the same field, so the later one counts.
                if (auto v = oneNumber(0.25, 256.0)) r.length = *v * 4.0 * r.SecondsPerBeat();
            } else if (head == "peak") {
                if (auto v = oneNumber(0.01, 1.0)) r.peak = *v;
            } else if (head == "loop") {
                if (words.size() != 1) Error(lineNo, "nothing may follow 'loop'");
                r.loop = true;
            } else if (head == "tone") {
                ParseTone(lineNo, words, r);
            } else if (head == "track") {
                ParseTrack(lineNo, words, r);
            } else {
                Error(lineNo, "unknown line '" + head + "' (expected tempo, length, bars, peak, loop, tone, track or end)");
            }
        }
        // Only 'end' moves a block to out, so an unclosed one is reported and left out of the
        // result.
        if (current) Error(current->line, "the block of '" + current->name + "' has no 'end'");
        return out;
    }

private:
    const std::string& file_;
    std::vector<RecipeError>& errors_;
};

}  // namespace

double Track::Beats() const {
    double b = 0.0;
    for (const Note& n : notes) b += n.beats;
    return b;
}

// A given length wins even if voices run past it. Otherwise the latest end counts: a tone with
// start 0.1, len 0.14 and release 0.1 ends at 0.34 s, and a track of 4 beats at tempo 120 with
// release 0.05 ends at 2.05 s.
double Recipe::Duration() const {
    if (length) return *length;
    double end = 0.0;
    for (const Tone& t : tones) end = std::max(end, t.start + t.length + t.voice.env.release);
    for (const Track& t : tracks) end = std::max(end, t.start + t.Beats() * SecondsPerBeat() + t.voice.env.release);
    return end;
}

std::string RecipeError::ToString() const {
    return file + ":" + std::to_string(line) + ": error: " + message;
}

std::vector<Recipe> ParseRecipes(std::string_view text, const std::string& file, std::vector<RecipeError>& errors) {
    Parser p(file, errors);
    return p.Parse(text);
}

// Works in semitones on the MIDI scale: Bb3 is 11 - 1 = 10 within octave 3, so (3 + 1) * 12 + 10 =
// 58, and 440 * 2^((58 - 69) / 12) is about 233.1 Hz. Accidentals may cross the octave: Cb4 gives
// 59, the same as B3. Only capital letters A to G are taken.
std::optional<double> NoteFrequency(std::string_view name) {
    if (name.size() < 2 || name.size() > 4) return std::nullopt;
    static constexpr int kSemis[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    const char letter = name[0];
    if (letter < 'A' || letter > 'G') return std::nullopt;
    int semi = kSemis[letter - 'A'];
    std::size_t i = 1;
    if (name[i] == '#') {
        ++semi;
        ++i;
    } else if (name[i] == 'b') {
        --semi;
        ++i;
    }
    if (i >= name.size()) return std::nullopt;
    int octave = 0;
    bool negative = false;
    if (name[i] == '-') {
        negative = true;
        ++i;
    }
    // Exactly one digit must be left. The length test comes first, so C- fails without reading
    // beyond the name.
    if (i + 1 != name.size() || name[i] < '0' || name[i] > '9') return std::nullopt;
    octave = (name[i] - '0') * (negative ? -1 : 1);
    // MIDI number: C4 = 60, A4 = 69.
    const int midi = (octave + 1) * 12 + semi;
    return 440.0 * std::pow(2.0, (midi - 69) / 12.0);
}

}  // namespace soundgen
