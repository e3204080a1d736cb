// The rider's tuning file: the shipped one, and the faults a file can have.
#include "tests/game/rider/RiderFixture.h"
#include "engine/physics/Collider.h"
#include "game/data/RunTuning.h"
#include "game/rider/RiderTuning.h"

namespace game::rider_test {
namespace {

class TuningTest : public RiderTest {};

// The keys split between two targets: 25 of the 35 belong to RunTuning and the other 10 to Config.
// A row added to or dropped from the shipped file has to change the counts here as well.
TEST_F(TuningTest, ShippedFileIsCompleteAndApplied) {
    const auto text = ReadFile(std::filesystem::path(HERDHOP_SOURCE_DIR) / "content" / "rider" / "Tuning.tsv");
    ASSERT_TRUE(text);
    const TuningFile file = ParseTuning(*text);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(file.errors.empty()) << file.errors.front();
    // Every scene-set field of Config and every run tuning value, each with its reason.
    EXPECT_EQ(file.entries.size(), 35u);
    std::size_t runEntries = 0;
    for (const auto& e : file.entries) runEntries += RunTuning::Has(e.key) ? 1 : 0;
    EXPECT_EQ(runEntries, 25u);
    Load();
    Config& c = Config::ins();
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_MAX_HEIGHT_SPEED, 0.015f);
    EXPECT_FLOAT_EQ(c.PLAYER_MOVING_X_AXIS_SPEED, 0.02f);
    EXPECT_TRUE(c.USE_PLAYER_FAIL_COLLIDER);
    // The rider copied them at set-up.
    EXPECT_FLOAT_EQ(rider->jump_accell_slow.get(), 0.015f);
    EXPECT_FLOAT_EQ(move->b_xAxisMoveSpeed.get(), 0.02f);
    const RunTuning& run = RunTuning::Of(engine);
    EXPECT_FLOAT_EQ(rider->feverMoveSpeed.get(), run.FEVER_MOVE_SPEED);
    EXPECT_FLOAT_EQ(rider->speedIncValue.get(), run.SPEED_UP_STEP);
    // The probes the scene built have the file's sizes and places.
    const auto* landing = rider->successColliderObj->GetComponent<engine::BoxCollider>();
    // An ASSERT, because the next two lines dereference the collider.
    ASSERT_NE(landing, nullptr);
    EXPECT_EQ(landing->size(), glm::vec3(1.6f, 0.5f, 2.2f));
    EXPECT_EQ(landing->center(), glm::vec3(0.0f, 0.05f, 0.0f));
    EXPECT_EQ(run.PROBE_GROUND.center, glm::vec3(0.0f, -0.4f, 0.0f));
    EXPECT_FLOAT_EQ(run.PROBE_GLIDE_TARGET.radius, 6.0f);
}

TEST_F(TuningTest, ProbesReadASizeAndACentre) {
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    const std::string header = "key\tvalue\trationale\n";
    // The box row holds six numbers, size x y z and then centre x y z; the sphere row holds four,
    // the radius and then the centre. The double space and the 1e-1 are deliberate: runs of spaces
    // count as one separator, and exponents are read, so the centre comes out as (0, -0.25, 0.1).
    ASSERT_TRUE(ApplyTuning(ParseTuning(header + "PROBE_CRASH\t0.5  1 0.7 0 -0.25 1e-1\twhy\n"
                                                 "PROBE_GLIDE_TARGET\t4 0 -1 5\twhy\n"),
                            c, engine));
    const RunTuning& run = RunTuning::Of(engine);
    EXPECT_EQ(run.PROBE_CRASH.size, glm::vec3(0.5f, 1.0f, 0.7f));
    EXPECT_EQ(run.PROBE_CRASH.center, glm::vec3(0.0f, -0.25f, 0.1f));
    EXPECT_FLOAT_EQ(run.PROBE_GLIDE_TARGET.radius, 4.0f);
    EXPECT_EQ(run.PROBE_GLIDE_TARGET.center, glm::vec3(0.0f, -1.0f, 5.0f));

    const char* bad[] = {
        "PROBE_CRASH\t0.5 1 0.7 0 0\twhy\n",        // a number short
        "PROBE_CRASH\t0.5 1 0.7 0 0 0 0\twhy\n",    // a number over
        "PROBE_CRASH\t0.5 0 0.7 0 0 0\twhy\n",      // a flat box
        "PROBE_CRASH\t0.5 -1 0.7 0 0 0\twhy\n",     // a negative size
        "PROBE_CRASH\t0.5,1,0.7,0,0,0\twhy\n",      // not separated by spaces
        "PROBE_GLIDE_TARGET\t0 0 0 0\twhy\n",       // a sphere of no size
        "PROBE_GLIDE_TARGET\t6 0 -2\twhy\n",        // no centre's third number
    };
    // Each faulty row is applied on top of the good values set above, so finding 0.5, 1, 0.7 and 4
    // again shows that the row left nothing behind, not even the numbers that could be read before
    // the fault.
    for (const char* b : bad) {
        EXPECT_FALSE(ApplyTuning(ParseTuning(header + b), c, engine)) << b;
        EXPECT_TRUE(engine.log().Contains("probe: a")) << b;
        EXPECT_EQ(run.PROBE_CRASH.size, glm::vec3(0.5f, 1.0f, 0.7f)) << "all or nothing: " << b;
        EXPECT_FLOAT_EQ(run.PROBE_GLIDE_TARGET.radius, 4.0f) << b;
    }
}

TEST_F(TuningTest, RunTuningValuesComeFromTheFileAndAFaultyOneChangesNothing) {
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    const std::string header = "key\tvalue\trationale\n";
    // One file feeds both targets: the first two keys land in RunTuning, PLAYER_JUMP_HEIGHT in
    // Config.
    ASSERT_TRUE(ApplyTuning(ParseTuning(header + "SPEED_UP_MAX\t7\twhy\nSLOW_MOTION_START\t0.5\twhy\n"
                                                 "PLAYER_JUMP_HEIGHT\t0.6\twhy\n"),
                            c, engine));
    EXPECT_EQ(RunTuning::Of(engine).SPEED_UP_MAX, 7);
    EXPECT_FLOAT_EQ(RunTuning::Of(engine).SLOW_MOTION_START, 0.5f);
    EXPECT_FLOAT_EQ(RunTuning::Of(engine).FEVER_DRAIN, 0.006f) << "what the file leaves out keeps its value";
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_HEIGHT, 0.6f);

    // The rows cover a fraction for a whole-number key, a negative number, text for a number, and
    // a good row followed by an unknown key. In the last one SPEED_UP_MAX must stay at 7 and not
    // become 3, so the rows before a fault may not be applied ahead of the check of the whole
    // file.
    const struct {
        const char* text;
        const char* fault;
    } bad[] = {
        {"SPEED_UP_MAX\t2.5\twhy\n", "the value of SPEED_UP_MAX must be a whole number of 0 or more: 2.5"},
        {"FEVER_DRAIN\t-1\twhy\n", "the value of FEVER_DRAIN must be a number of 0 or more: -1"},
        {"FEVER_LENGTH\tsix\twhy\n", "the value of FEVER_LENGTH must be a number"},
        {"SPEED_UP_MAX\t3\twhy\nNOT_A_FIELD\t1\twhy\n", "unknown key NOT_A_FIELD"},
    };
    for (const auto& b : bad) {
        EXPECT_FALSE(ApplyTuning(ParseTuning(header + b.text), c, engine)) << b.text;
        EXPECT_TRUE(engine.log().Contains(b.fault)) << b.fault;
        EXPECT_EQ(RunTuning::Of(engine).SPEED_UP_MAX, 7) << "all or nothing: " << b.text;
        EXPECT_FLOAT_EQ(c.PLAYER_JUMP_HEIGHT, 0.6f) << b.text;
    }
}

// Here the text is a whole file with its own header, since the header itself is among the things
// that can be wrong.
struct BadCase {
    const char* text;
    const char* fault;  // part of the error line
};

class BadTuningTest : public RiderTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadTuningTest, FaultyFileChangesNothing) {
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    // Read after ApplySceneDefaults, so the comparison does not depend on what an earlier test
    // left in Config. The case files carry 0.9 or 0.8 for this key, so the test tells something
    // only while the default is neither of these.
    const float before = c.PLAYER_JUMP_HEIGHT;
    // Faults in the form of a row and keys that nobody knows must end alike: ApplyTuning returns
    // false, Config keeps its value and the log names the fault.
    const TuningFile file = ParseTuning(GetParam().text);
    EXPECT_FALSE(ApplyTuning(file, c, engine));
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_HEIGHT, before);
    EXPECT_TRUE(engine.log().Contains(GetParam().fault)) << GetParam().fault;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadTuningTest,
    ::testing::Values(
        BadCase{"key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\t0.9\n", "Rider/Tuning.tsv:2: expected 3 fields"},
        BadCase{"key\tvalue\n", "Rider/Tuning.tsv:1: the header"},
        BadCase{"# only a comment\n", "no header line"},
        BadCase{"key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\t0.9\twhy\nPLAYER_JUMP_HEIGHT\t0.8\twhy\n", "given twice"},
        BadCase{"key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\tabc\twhy\n", "Rider/Tuning.tsv:2: the value of PLAYER_JUMP_HEIGHT"},
        BadCase{"key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\t0.9\t\n", "a key, a value and a rationale"},
        BadCase{"key\tvalue\trationale\nPLAYER_JUMP_HEIGHT\t0.9\twhy\nNOT_A_FIELD\t1\twhy\n", "unknown key NOT_A_FIELD"},
        BadCase{"key\tvalue\trationale\nSOUND_ON\ttrue\twhy\n", "unknown key SOUND_ON"}));

TEST_F(TuningTest, MissingFileKeepsTheHouseValues) {
    engine::Engine bare;
    // The resources point at a folder that is expected not to exist, and they write to this
    // engine's own log, which is why the message is looked up in bare.log() and not in the
    // fixture's engine.
    bare.AddService(std::make_unique<engine::Resources>(
        bare.log(), std::filesystem::temp_directory_path() / "herdhop-rider-no-package"));
    bare.MakeCurrent();
    Config& c = Config::ins();
    c.ApplySceneDefaults();
    EXPECT_FALSE(ApplyPackagedTuning(bare, c));
    EXPECT_TRUE(bare.log().Contains("Rider/Tuning.tsv: not packaged"));
    // With no file to read, the scene defaults applied just before stay in force; the call reports
    // false but is no reason to stop.
    EXPECT_FLOAT_EQ(c.PLAYER_JUMP_MAX_HEIGHT_SPEED, Config::SceneValues::PLAYER_JUMP_MAX_HEIGHT_SPEED);
    // The fixture's engine must be current again before bare is destroyed at the end of this body.
    engine.MakeCurrent();
}

}  // namespace
}  // namespace game::rider_test
