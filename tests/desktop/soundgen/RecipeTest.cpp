/*
 * Checks the recipe parser and the note-name conversion on short inline texts, then runs the
 * parser over the sound files in the source tree. Texts meant to be good go through ParseOk, which
 * turns every reported error into a test failure; the tests of faulty text call ParseRecipes
 * directly and look at the error list it fills. The last test reads the sound directory at run
 * time and compares the recipe names found there with the names in clips.list, so it depends on
 * that tree being in place.
 */
#include "apps/soundgen/Recipe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace soundgen {
namespace {

// ADD_FAILURE marks the test failed but does not stop it, so the recipes still come back after an
// error. Callers must assert the count before they index the result.
std::vector<Recipe> ParseOk(std::string_view text) {
    std::vector<RecipeError> errors;
    auto recipes = ParseRecipes(text, "test.sounds", errors);
    for (const auto& e : errors) ADD_FAILURE() << e.ToString();
    return recipes;
}

TEST(Recipe, ReadsBlocksTonesAndTracks) {
    const auto recipes = ParseOk(R"(
# comment
sound Beep
  length 0.5
  tone wave=square freq=300:600 len=0.1 vol=0.4 attack=0.01 release=0.2 duty=0.25 lowpass=3000
end
music Song
  tempo 90
  bars 2
  loop
  peak 0.5
  track wave=triangle octave=-1 notes="C4 E4:0.5 | r:0.5 C4+E4+G4:2" vibrato=5:0.5
end
)");
    ASSERT_EQ(recipes.size(), 2u);
    const Recipe& beep = recipes[0];
    EXPECT_EQ(beep.name, "Beep");
    EXPECT_EQ(beep.kind, RecipeKind::Sound);
    EXPECT_DOUBLE_EQ(beep.Duration(), 0.5);
    ASSERT_EQ(beep.tones.size(), 1u);
    const Tone& t = beep.tones[0];
    EXPECT_EQ(t.voice.wave, Wave::Square);
    EXPECT_DOUBLE_EQ(t.freqFrom, 300.0);
    EXPECT_DOUBLE_EQ(t.freqTo, 600.0);
    EXPECT_DOUBLE_EQ(t.length, 0.1);
    EXPECT_DOUBLE_EQ(t.voice.volume, 0.4);
    EXPECT_DOUBLE_EQ(t.voice.env.release, 0.2);
    EXPECT_DOUBLE_EQ(t.voice.duty, 0.25);
    EXPECT_DOUBLE_EQ(t.voice.lowpass, 3000.0);
    EXPECT_EQ(t.line, 5);

    const Recipe& song = recipes[1];
    EXPECT_EQ(song.kind, RecipeKind::Music);
    EXPECT_TRUE(song.loop);
    EXPECT_DOUBLE_EQ(song.peak, 0.5);
    // Eight beats at 90 a minute last 5.33 s. The bars set the length here, since the track's own
    // notes fill only 4 beats.
    EXPECT_DOUBLE_EQ(song.Duration(), 2 * 4 * 60.0 / 90.0);  // two bars of four beats
    ASSERT_EQ(song.tracks.size(), 1u);
    const Track& tr = song.tracks[0];
    // The "|" between the notes is only a separator: five tokens give four notes.
    ASSERT_EQ(tr.notes.size(), 4u);
    EXPECT_NEAR(tr.notes[0].freqs.at(0), 130.81, 0.01);  // C4 an octave down
    EXPECT_DOUBLE_EQ(tr.notes[1].beats, 0.5);
    EXPECT_TRUE(tr.notes[2].freqs.empty());
    EXPECT_EQ(tr.notes[3].freqs.size(), 3u);
    // 1 + 0.5 + 0.5 + 2: a note without ":" lasts one beat, a rest counts like a note, and a chord
    // counts its beats once.
    EXPECT_DOUBLE_EQ(tr.Beats(), 4.0);
    EXPECT_DOUBLE_EQ(tr.voice.vibratoRate, 5.0);
}

TEST(Recipe, DurationWithoutLengthIsTheEndOfTheLastVoice) {
    const auto recipes = ParseOk(R"(
sound A
  tone freq=440 start=0.2 len=0.3 release=0.1
  tempo 60
  track notes="C4 C4" release=0.25
end
)");
    ASSERT_EQ(recipes.size(), 1u);
    // tone ends at 0.6, the track at 2 beats of 1 s + 0.25 s release
    EXPECT_DOUBLE_EQ(recipes[0].Duration(), 2.25);
}

// One faulty text, with the 1-based line that its first error must name.
struct BadCase {
    const char* text;
    int line;
    const char* message;  // part of the message
};

TEST(Recipe, ReportsEachFaultWithItsLine) {
    // The expected line is where the fault shows. A block that never ends is reported at its
    // opening line (1), a block opened inside another at the inner header (3), and a repeated name
    // at the header of the second recipe (4).
    const BadCase cases[] = {
        {"sound A\n tone len=0.1 wave=organ\nend\n", 2, "wave: 'organ'"},
        {"sound A\n tone freq=440\nend\n", 2, "needs len="},
        {"sound A\n tone len=0.1 colour=red\nend\n", 2, "unknown key 'colour'"},
        {"sound A\n tone len=0.1 vol=9\nend\n", 2, "vol: '9' is not a number in 0..4"},
        {"sound A\n tone len=0.1 len=0.2\nend\n", 2, "'len' given twice"},
        {"sound A\n tone len=0.1 freq=-5\nend\n", 2, "freq: '-5'"},
        {"sound A\n track notes=\"C4 H4\"\nend\n", 2, "note 'H4'"},
        {"sound A\n track notes=\"C4:0\"\nend\n", 2, "note 'C4:0'"},
        {"sound A\n track vol=0.3\nend\n", 2, "needs notes="},
        {"sound A\n tone len=0.1 notes=\"C4\"\nend\n", 2, "unknown key 'notes'"},
        {"sound A\n tone len=\"0.1\nend\n", 2, "unterminated quote"},
        {"tone len=0.1\n", 1, "outside a sound or music block"},
        {"sound A\n tone len=0.1\n", 1, "has no 'end'"},
        {"sound A\nend\n", 1, "has no tone or track"},
        {"sound A\n tone len=0.1\nsound B\n", 3, "missing 'end'"},
        {"sound A B\n", 1, "expected 'sound NAME'"},
        {"sound A-1\n", 1, "not a clip name"},
        {"sound A\n tempo fast\n tone len=1\nend\n", 2, "tempo: 'fast'"},
        {"sound A\n volume 3\n tone len=1\nend\n", 2, "unknown line 'volume'"},
        {"sound A\n tone len=1\nend\nsound A\n tone len=1\nend\n", 4, "a second recipe for 'A'"},
    };
    for (const BadCase& c : cases) {
        std::vector<RecipeError> errors;
        ParseRecipes(c.text, "bad.sounds", errors);
        // Fatal, because the lines below read errors[0]. Only that first error is compared, so a
        // text may yield more without failing.
        ASSERT_FALSE(errors.empty()) << c.text;
        EXPECT_EQ(errors[0].line, c.line) << c.text;
        EXPECT_NE(errors[0].message.find(c.message), std::string::npos) << c.text << " -> " << errors[0].message;
        // rfind with position 0 can match only at the very start, so this tests for the prefix
        // "file:line: error: ".
        EXPECT_EQ(errors[0].ToString().rfind("bad.sounds:" + std::to_string(c.line) + ": error: ", 0), 0u);
    }
}

TEST(Recipe, KeepsParsingAfterAFaultSoEveryFaultIsReported) {
    std::vector<RecipeError> errors;
    auto recipes = ParseRecipes("sound A\n tone len=x\n tone len=0.1\n tone wave=buzz len=1\nend\nsound B\n tone len=1\nend\n",
                                "f", errors);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].line, 2);
    EXPECT_EQ(errors[1].line, 4);
    ASSERT_EQ(recipes.size(), 2u);
    EXPECT_EQ(recipes[0].tones.size(), 1u);
}

TEST(NoteFrequency, NamesToHertz) {
    // The octave number goes with the letter and not with the sounding pitch: Cb4 is the same tone
    // as B3, a semitone under C4.
    const std::pair<const char*, double> good[] = {
        {"A4", 440.0}, {"A5", 880.0}, {"A3", 220.0}, {"C4", 261.6256}, {"C#4", 277.1826},
        {"Db4", 277.1826}, {"B3", 246.9417}, {"Cb4", 246.9417}, {"C-1", 8.1758}, {"G9", 12543.854}};
    for (auto [name, hz] : good) {
        auto f = NoteFrequency(name);
        ASSERT_TRUE(f.has_value()) << name;
        // The tolerance is relative, because the table runs from 8 Hz to 12.5 kHz: it allows
        // 0.0044 Hz at A4 and 0.125 Hz at G9.
        EXPECT_NEAR(*f, hz, hz * 1e-5) << name;
    }
    // Refused here are a missing letter or octave, a letter outside A to G, lower case, a second
    // octave digit and a double sharp.
    for (const char* bad : {"", "A", "H4", "a4", "A#", "A44", "C##4", "Ax4", "4"}) {
        EXPECT_FALSE(NoteFrequency(bad).has_value()) << bad;
    }
}

// The recipes the game ships: every clip the game plays has one and nothing else does.
TEST(ShippedRecipes, CoverExactlyTheClipList) {
    const std::filesystem::path dir = std::filesystem::path(HERDHOP_SOURCE_DIR) / "content" / "sounds";
    std::set<std::string> listed;
    {
        std::ifstream in(dir / "clips.list");
        ASSERT_TRUE(in) << "clips.list missing";
        std::string line;
        while (std::getline(in, line)) {
            // Lines go in exactly as read, so a trailing space in clips.list would make a
            // different name and fail the final comparison.
            if (!line.empty() && line[0] != '#') listed.insert(line);
        }
    }
    // A fixed count, to be changed together with clips.list whenever a clip is added or dropped.
    EXPECT_EQ(listed.size(), 26u);  // 22 effect sounds and four theme tracks
    std::set<std::string> recipes;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().extension() != ".sounds") continue;
        std::ifstream in(entry.path());
        std::stringstream ss;
        ss << in.rdbuf();
        std::vector<RecipeError> errors;
        for (const Recipe& r : ParseRecipes(ss.str(), entry.path().string(), errors)) {
            // insert gives false for a name already present. This catches a clip defined in two
            // files, which no single ParseRecipes call can see.
            EXPECT_TRUE(recipes.insert(r.name).second) << r.name;
            const bool isTheme = r.name.rfind("Theme_", 0) == 0;
            // WindRoad is the one recipe that loops without being a theme, so it is Sound by kind
            // and still has "loop".
            EXPECT_EQ(r.loop, isTheme || r.name == "WindRoad") << r.name;
            EXPECT_EQ(r.kind == RecipeKind::Music, isTheme) << r.name;
        }
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();
    }
    // Equal sets cover both directions: a listed clip without a recipe fails, and so does a recipe
    // that is not listed.
    EXPECT_EQ(recipes, listed);
}

}  // namespace
}  // namespace soundgen
