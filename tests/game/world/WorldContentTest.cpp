// The world content format and its build-time checks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "common/Sheet.h"
#include "common/Tables.h"
#include "tests/game/world/WorldFixture.h"

namespace game::world_test {
namespace {

using ::testing::IsEmpty;

// Reads the animal table from the source tree, under the path HERDHOP_SOURCE_DIR gives at compile
// time. Check hands the result to ValidateWorldContent, which needs it for the rules that tie the
// numbers in the stage, group and look files to NPCList.
std::vector<common::AnimalDef> SourceAnimals() {
    const auto table = common::ReadTsvFile((std::filesystem::path(HERDHOP_SOURCE_DIR) / "content/sheets/NPCList.tsv").string());
    return common::LoadNPCList(common::SheetFromTsv(table, "NPCList"));
}

// Gives a fresh copy of the content texts, keyed by file name, so a test can edit or erase an
// entry without touching the disk or another test's input. An unreadable file fails the calling
// test but still gets an entry with an empty text, so the run goes on.
std::map<std::string, std::string> SourceFiles() {
    std::map<std::string, std::string> files;
    for (const auto& name : WorldContentFileNames()) {
        auto text = ReadContentFile(ContentDir() / name);
        EXPECT_TRUE(text.has_value()) << name;
        files[name] = text.value_or("");
    }
    return files;
}

// Checks texts held in memory in two passes and returns one list: first what parsing found, then
// what ValidateWorldContent finds in the parsed set. The second pass runs even after parse errors,
// so one broken file can yield several issues; callers should search the list rather than expect
// their issue to be first or alone.
std::vector<ContentIssue> Check(const std::map<std::string, std::string>& files) {
    std::vector<ContentIssue> issues;
    const WorldContentSet set = ParseWorldContent(
        [&](const std::string& name) -> std::optional<std::string> {
            // A name that is not in the map must come back as nullopt and not as an empty text.
            // That is how the MissingFile case, which erases Stage_3.xml, reaches the message
            // about a missing file instead of one about its XML.
            auto it = files.find(name);
            if (it == files.end()) return std::nullopt;
            return it->second;
        },
        issues);
    for (const auto& i : ValidateWorldContent(set, SourceAnimals())) issues.push_back(i);
    return issues;
}

TEST(WorldContent, TheShippedContentPassesEveryCheck) {
    const auto issues = Check(SourceFiles());
    // Adding one failure per issue prints its full description, so a content author sees all the
    // faults of a run at once.
    for (const auto& i : issues) ADD_FAILURE() << i.Describe();
    EXPECT_THAT(issues, IsEmpty());
}

TEST(WorldContent, TheShippedContentHasWhatTheGameNeeds) {
    const WorldContentSet& c = SourceContent();
    for (int t = 1; t <= 4; ++t) {
        const ThemeDef& theme = c.themes[static_cast<std::size_t>(t - 1)];
        EXPECT_EQ(theme.pieces.size(), 6u);
        EXPECT_EQ(theme.patterns.size(), 22u);
        // Piece 4 must be in the laying order: pattern 16 goes with it, while the band 0 to 15 is
        // for pieces 1 to 3. The content check holds the same rule, which the
        // SequenceWithoutPiece4 case below breaks on purpose.
        EXPECT_NE(std::find(theme.terrainPattern.begin(), theme.terrainPattern.end(), 4), theme.terrainPattern.end());
        const StageDescription& stage = c.stages[static_cast<std::size_t>(t - 1)];
        EXPECT_GE(stage.kinds.size(), 5u);
        EXPECT_LE(stage.kinds.size(), 8u);
        EXPECT_GE(stage.groups.size(), 1u);
        // The hazards and pickups of the strip are all there somewhere in the theme.
        std::set<std::string> tags;
        std::set<ElementKind> kinds;
        // Pieces and patterns are gathered into the same sets, so a hazard may sit in either. Sets
        // drop repeats, which is why the counts below are compared with 1 however many coins a
        // theme holds.
        auto collect = [&](const std::vector<ElementDef>& list) {
            for (const auto& e : list) {
                tags.insert(e.tag);
                kinds.insert(e.kind);
            }
        };
        for (const auto& p : theme.pieces) collect(p.elements);
        for (const auto& p : theme.patterns) collect(p.elements);
        for (const char* tag : {"S_Wall", "M_Wall", "Wall_Player", "S_Hole", "GoldSpring", "Coin", "WindEffect",
                                "SL_Wall_NPC", "SR_Wall_NPC", "M_Wall_NPC", "S_Wall_NPC", "Wall", "Terrain"}) {
            EXPECT_EQ(tags.count(tag), 1u) << "theme " << t << " has no " << tag;
        }
        EXPECT_EQ(kinds.count(ElementKind::Bush), 1u) << "theme " << t << " has no bush strip";
    }
}

TEST(WorldContent, EachThemeFileHoldsTheThemesRecord) {
    const WorldContentSet& c = SourceContent();
    // Both arrays run parallel to the themes and hold four entries, so a larger kThemeCount needs
    // them extended first. The paces are also written into the edits further down: the 8 of theme
    // 1 and the 10 of theme 4 are the texts that NoEaglePace and EaglePaceNotANumber search for,
    // so a changed pace has to be changed there too.
    const char* names[] = {"Savanna", "Jungle", "Glacier", "Volcano"};
    const int eaglePace[] = {8, 11, 12, 10};
    for (int t = 1; t <= common::kThemeCount; ++t) {
        const common::ThemeRecord& r = c.themes[static_cast<std::size_t>(t - 1)].record;
        const auto i = static_cast<std::size_t>(t - 1);
        EXPECT_EQ(r.id, t);
        EXPECT_EQ(r.name, names[i]);
        EXPECT_EQ(r.music, "Theme_" + std::to_string(t));
        EXPECT_EQ(r.birdSpawnNeedCount, eaglePace[i]);
        EXPECT_EQ(r.deathSlideSound, "DeathSlide_" + std::to_string(t) + "T");
        EXPECT_FALSE(r.eatSound.empty());
        EXPECT_LT(r.look.fogStart, r.look.fogEnd);
    }
}

// One deliberate fault: a text edit in one content file and the message it has to cause. Set
// hasLine to false where the issue has no place in a file to point at, as when the file is gone or
// when an animal has no entry in Animals.xml at all.
struct Mutation {
    const char* name;
    const char* file;
    std::string from;  // first occurrence replaced ("" = the file is removed)
    std::string to;
    const char* expected;  // part of the issue's message
    bool hasLine = true;
};

class BrokenContent : public ::testing::TestWithParam<Mutation> {};

// Applies one edit to otherwise good content and passes when an issue names the edited file and
// contains the expected text. Further issues are tolerated, because a single edit can break more
// than one rule.
TEST_P(BrokenContent, FailsNamingTheFile) {
    const Mutation& m = GetParam();
    auto files = SourceFiles();
    if (m.from.empty()) {
        files.erase(m.file);
    } else {
        std::string& text = files.at(m.file);
        const auto at = text.find(m.from);
        // Guards against a stale case: if the content was reworded and the searched text is gone,
        // the files would stay unbroken, and the failure at the end would hide the cause. The edit
        // then has to be brought in line with the new content.
        ASSERT_NE(at, std::string::npos) << "the mutation does not apply: " << m.from;
        text.replace(at, m.from.size(), m.to);
    }
    const auto issues = Check(files);
    bool found = false;
    for (const auto& i : issues) {
        if (i.file == m.file && i.message.find(m.expected) != std::string::npos) {
            found = true;
            if (m.hasLine) {
                EXPECT_GT(i.line, 0) << i.Describe();
            }
            // Calling rfind with position 0 can match only at the very start, so this asks that
            // the description begins with the file name and a colon, the form that leads a reader
            // straight to the place.
            EXPECT_EQ(i.Describe().rfind(std::string(m.file) + ":", 0), 0u);
        }
    }
    // The lambda that joins the issues runs only when the expectation fails, since gtest evaluates
    // streamed text just for a failure.
    EXPECT_TRUE(found) << "expected \"" << m.expected << "\" in " << m.file << "; got:\n" << [&] {
        std::string all;
        for (const auto& i : issues) all += i.Describe() + "\n";
        return all;
    }();
}

// Centred on x 0 and 40 wide, this wall reaches from -20 to 20 and so covers the whole width from
// -18 to 18 that the passability tests below close off. It fills z 39 to 41.
const std::string kFullWall = "<Wall tag=\"M_Wall\" x=\"0\" z=\"40\" w=\"40\" d=\"2\"/>\n    ";

// Each edit is kept small so that it trips the rule it is named after. SequenceTooShort keeps a 4
// in its two entries, so piece 4 is not what it lacks, and SequenceWithoutPiece4 leaves 13 of 15
// entries, well above the minimum of three. In WeightsNotAHundred, 22 becomes 23 and the sum goes
// from 100 to 101. The edits quote the content files literally, down to spaces and line breaks.
// Case names become test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenContent,
    ::testing::Values(
        Mutation{"PieceWithoutStart", "Theme_1.xml", "<Start z=\"0\"/>", "", "piece 1 has no \"Start\""},
        Mutation{"PatternOutsideItsBand", "Theme_2.xml", "<Pattern index=\"16\" piece=\"4\"", "<Pattern index=\"16\" piece=\"1-3\"",
                 "outside the band 0-15"},
        Mutation{"PatternIndexTooHigh", "Theme_2.xml", "<Pattern index=\"21\"", "<Pattern index=\"22\"", "outside 0 to 21"},
        Mutation{"TagNobodyReactsTo", "Theme_3.xml", "tag=\"M_Wall\"", "tag=\"Fence\"", "nothing in the world reacts to it"},
        Mutation{"TagOfAnotherElement", "Theme_1.xml", "<Hole ", "<Hole tag=\"Coin\" ", "does not fit a Hole"},
        Mutation{"StartAreaTagOnTheStrip", "Theme_1.xml", "tag=\"M_Wall\"", "tag=\"NPC_StartSpawn\"", "start line only"},
        Mutation{"AnimalMissingFromNPCList", "Stage_4.xml", "Number=\"403\"", "Number=\"499\"", "499 is not in NPCList"},
        Mutation{"AnimalOfAnotherTheme", "Stage_1.xml", "Number=\"104\"", "Number=\"204\"", "belongs to theme 2"},
        Mutation{"WeightsNotAHundred", "Stage_2.xml", "Distance_500=\"22\"", "Distance_500=\"23\"", "add up to 101"},
        Mutation{"TwoDangerousKinds", "Stage_3.xml", "isDanger=\"false\"", "isDanger=\"true\"", "exactly one dangerous kind"},
        Mutation{"TooFast", "Stage_1.xml", "speed=\"0.12\"", "speed=\"0.5\"", "speed must be"},
        Mutation{"LimitAboveThePool", "Stage_1.xml", "Limit_Count=\"8\"", "Limit_Count=\"21\"", "Limit_Count must be 1 to 20"},
        Mutation{"SequenceWithoutPiece4", "Theme_4.xml", "<TerrainPattern>1 2 4 3 1 5 2 6 3 4 1 5 2 6 3</TerrainPattern>",
                 "<TerrainPattern>1 2 3 1 5 2 6 3 1 5 2 6 3</TerrainPattern>", "never lays piece 4"},
        Mutation{"SequenceTooShort", "Theme_4.xml", "<TerrainPattern>1 2 4 3 1 5 2 6 3 4 1 5 2 6 3</TerrainPattern>",
                 "<TerrainPattern>4 1</TerrainPattern>", "at least three entries"},
        Mutation{"OnePieceThreeTimesRunning", "Theme_1.xml", "<TerrainPattern>1 2 3 4",
                 "<TerrainPattern>1 1 1 2 3 4", "three times running"},
        Mutation{"PatternWithNoWayThrough", "Theme_1.xml", "<Pattern index=\"4\" piece=\"1-3\" name=\"Side walls\">\n    ",
                 "<Pattern index=\"4\" piece=\"1-3\" name=\"Side walls\">\n    " + kFullWall, "no way through"},
        Mutation{"GroupMemberCount", "Stage_1.xml",
                 "<Member Number=\"101\" Can_Appear=\"1\" Pattern=\"-1\" speed=\"0.12\" Limit_Count=\"8\" isDanger=\"false\" isObs=\"false\"/>",
                 "", "members, its template has"},
        Mutation{"LavaOutsideTheVolcano", "Theme_1.xml", "<StartLine>",
                 "<Lava><Zone tag=\"Terrain\" x=\"0\" z=\"10\" w=\"4\" d=\"4\"/></Lava>\n  <StartLine>", "only the Volcano theme"},
        Mutation{"VolcanoWithoutLava", "Theme_4.xml", "tag=\"Terrain\" name=\"Lava\"", "tag=\"Wall\" name=\"Lava\"", "needs a <Lava> floor"},
        Mutation{"XmlThatDoesNotParse", "Animals.xml", "</Animals>", "</Animls>", "XML does not parse"},
        Mutation{"GroupMemberNotInNPCList", "Groups.xml", "<Member Number=\"101\"", "<Member Number=\"777\"",
                 "member 777 is not in NPCList"},
        Mutation{"OutsideTheStrip", "Theme_2.xml", "<Coin x=\"0\"", "<Coin x=\"30\"", "reaches outside"},
        Mutation{"UnknownAttribute", "Theme_1.xml", "<Hole x=", "<Hole wx=\"1\" x=", "unknown attribute wx"},
        Mutation{"MissingFile", "Stage_3.xml", "", "", "the file is missing", false},
        Mutation{"ThemeWithoutRun", "Theme_2.xml", "<Run ", "<Walk ", "has no <Run>"},
        Mutation{"ThemeWithoutLook", "Theme_3.xml", "<Look ", "<Seen ", "has no <Look>"},
        Mutation{"NoEaglePace", "Theme_1.xml", "birdSpawnNeedCount=\"8\"", "birdSpawnNeedCount=\"0\"",
                 "birdSpawnNeedCount must be 1 or more"},
        Mutation{"EaglePaceNotANumber", "Theme_4.xml", "birdSpawnNeedCount=\"10\"", "birdSpawnNeedCount=\"ten\"",
                 "birdSpawnNeedCount is not an integer"},
        Mutation{"RunWithoutMusic", "Theme_1.xml", "music=\"Theme_1\" ", "", "<Run> has no attribute music"},
        Mutation{"ColourOutOfRange", "Theme_2.xml", "lightColor=\"0.92 1 0.82\"", "lightColor=\"0.92 2 0.82\"",
                 "lightColor must be three numbers from 0 to 1"},
        Mutation{"TwoNumbersForThree", "Theme_3.xml", "sky=\"0.8 0.9 0.99\"", "sky=\"0.8 0.9\"",
                 "sky must be three numbers"},
        Mutation{"FogEndsBeforeItStarts", "Theme_4.xml", "fogEnd=\"85\"", "fogEnd=\"15\"",
                 "fogEnd must be greater than fogStart"},
        Mutation{"UnknownRecordAttribute", "Theme_1.xml", "<Run ", "<Run tempo=\"3\" ", "<Run> has an unknown attribute tempo"},
        Mutation{"AnimalWithoutALook", "Animals.xml", "<Animal Number=\"106\"", "<Animal Number=\"107\"",
                 "106 of NPCList has no look", false}),
    [](const auto& tpi) { return std::string(tpi.param.name); });

TEST(StageDescription, ReadsEveryNPCListInDocumentOrderAfterTrimming) {
    const std::string k = " Can_Appear=\"1\" Pattern=\"-1\" speed=\"0.1\" Limit_Count=\"3\" isDanger=\"false\" isObs=\"false\"";
    std::string weights;
    // Weight b stands under the distance 500 * b, so Distance_500 is 1 and Distance_10000 is 20.
    // They land in Distance[0] and Distance[19], which the checks below read back. Their sum is
    // 210; the rule that weights make a hundred is not what this test is about.
    for (int b = 1; b <= 20; ++b) weights += " Distance_" + std::to_string(500 * b) + "=\"" + std::to_string(b) + "\"";
    // The two lists sit at different depths and their entries have different element names, yet
    // both are read. Numbers 2 and 1 come in that order to tell document order from sorting. The
    // group member has no weights and is still accepted, unlike an entry of an NPCList.
    const std::string text = "\n\n   <Root>\n<A><NPCList><NPC Number=\"2\"" + k + weights + "/></NPCList></A>\n" +
                             "<NPCList><X Number=\"1\"" + k + weights + "/>\n<Y Number=\"3\"" + k + " isObs2=\"x\"/></NPCList>\n" +
                             "<GroupList><G GroupName=\"9\"><M Number=\"2\"" + k + "/></G></GroupList></Root>\n  \t";
    std::vector<ContentIssue> issues;
    const StageDescription s = ParseStageDescription(text, "Stage", issues);
    ASSERT_EQ(s.kinds.size(), 2u);
    EXPECT_EQ(s.kinds[0].Number, 2);
    EXPECT_EQ(s.kinds[1].Number, 1);
    EXPECT_EQ(s.kinds[0].Distance[0], 1);
    EXPECT_EQ(s.kinds[0].Distance[19], 20);
    EXPECT_FLOAT_EQ(s.kinds[0].speed, 0.1f);
    ASSERT_EQ(s.groups.size(), 1u);
    EXPECT_EQ(s.groups[0].GroupName, 9);
    ASSERT_EQ(s.groups[0].members.size(), 1u);
    // Y lacks its weights: left out, reported on its line (line 5 of the untrimmed text).
    ASSERT_FALSE(issues.empty());
    EXPECT_EQ(issues[0].line, 6);
    EXPECT_NE(issues[0].message.find("Distance_500"), std::string::npos);
}

// Covers text that is no XML, elements left open, and well-formed XML whose only kind has a Number
// that is not numeric. The caller gets a usable empty stage plus an issue in each case.
TEST(StageDescription, BadInputGivesAnEmptyStageAndAnIssue) {
    for (const std::string text : {"", "not xml", "<Stage><NPCList>", "<Stage><NPCList><NPC Number=\"x\"/></NPCList></Stage>"}) {
        std::vector<ContentIssue> issues;
        const StageDescription s = ParseStageDescription(text, "Stage", issues);
        EXPECT_TRUE(s.kinds.empty()) << text;
        EXPECT_FALSE(issues.empty()) << text;
    }
}

// One unreadable speed drops the whole group rather than just the member, so that a group never
// comes out smaller than it was written. The drop is reported once, for the attribute, with no
// second issue for the group.
TEST(StageDescription, AGroupWithABadMemberIsLeftOut) {
    std::vector<ContentIssue> issues;
    const StageDescription s = ParseStageDescription(
        "<S><GroupList><G GroupName=\"5\"><M Number=\"1\" Can_Appear=\"1\" Pattern=\"-1\" speed=\"fast\" "
        "Limit_Count=\"1\" isDanger=\"false\" isObs=\"false\"/></G></GroupList></S>",
        "Stage", issues);
    EXPECT_TRUE(s.groups.empty());
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_NE(issues[0].message.find("speed"), std::string::npos);
}

TEST(StageDescription, ASecondReadOfTheSameTextGivesTheSameStageAndIssuesAgain) {
    // The spawner reads its stage's text again at every theme change; answers are kept per text
    // and file name, and each read must still report the text's issues to its caller.
    const std::string text =
        "<S><NPCList><NPC Number=\"4\" Can_Appear=\"1\" Pattern=\"2\" speed=\"0.5\" Limit_Count=\"2\" "
        "isDanger=\"true\" isObs=\"false\"/></NPCList></S>";
    std::vector<ContentIssue> first;
    const StageDescription a = ParseStageDescription(text, "StageA", first);
    ASSERT_FALSE(first.empty()) << "the kind lacks its weights";
    for (int again = 0; again < 3; ++again) {
        // Starting with an issue already in the list shows that a read appends: the old entry
        // stays at index 0 and the text's own issues follow from index 1, which explains the shift
        // by one in the comparison below.
        std::vector<ContentIssue> issues = {ContentIssue{"earlier", 1, "kept"}};
        const StageDescription b = ParseStageDescription(text, "StageA", issues);
        EXPECT_EQ(b.kinds.size(), a.kinds.size());
        EXPECT_EQ(b.groups.size(), a.groups.size());
        ASSERT_EQ(issues.size(), first.size() + 1) << "read " << again;
        EXPECT_EQ(issues[0].message, "kept") << "the caller's issues stay first";
        for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(issues[i + 1].Describe(), first[i].Describe());
    }
    std::vector<ContentIssue> other;
    // Same text, different name. An answer looked up by text alone would bring back issues that
    // still name StageA, so the file name has to be part of what identifies a kept answer.
    ParseStageDescription(text, "StageB", other);
    ASSERT_EQ(other.size(), first.size());
    EXPECT_EQ(other[0].file, "StageB") << "another file's read names its own file";
    std::vector<ContentIssue> edited;
    // This text has no NPCList at all and still gives no issue, so a stage without kinds is
    // acceptable to the parser.
    const StageDescription c = ParseStageDescription(
        "<S><GroupList><G GroupName=\"5\"><M Number=\"1\" Can_Appear=\"1\" Pattern=\"-1\" speed=\"1\" "
        "Limit_Count=\"1\" isDanger=\"false\" isObs=\"false\"/></G></GroupList></S>",
        "StageA", edited);
    EXPECT_TRUE(edited.empty()) << "another text under the same name is read afresh";
    EXPECT_EQ(c.groups.size(), 1u);
    EXPECT_TRUE(c.kinds.empty());
}

PieceDef PieceWith(std::vector<ElementDef> elements) {
    PieceDef p;
    p.number = 1;
    p.startZ = 0.0f;
    p.elements = std::move(elements);
    return p;
}

// Takes the edges of a box and turns them into the centre and size an element stores: x from -18
// to 14 becomes centre -2 and width 32. Height is fixed at 4 around y 2, so the box stands on the
// ground at y 0. Only the tag S_Hole makes a Hole; any other tag makes a Wall.
ElementDef Block(const char* tag, float x0, float x1, float z0, float z1) {
    ElementDef e;
    e.kind = std::string(tag) == "S_Hole" ? ElementKind::Hole : ElementKind::Wall;
    e.tag = tag;
    e.pos = {(x0 + x1) * 0.5f, 2.0f, (z0 + z1) * 0.5f};
    e.size = {x1 - x0, 4.0f, z1 - z0};
    return e;
}

TEST(Passability, ARiderNeedsAWayAtEveryStepAndTimeToSteer) {
    float where = 0.0f;
    EXPECT_TRUE(IsPassable(PieceWith({}), nullptr));
    // A wall from edge to edge stops the rider, and the place where the way ends is returned
    // through the last argument, accurate to about half a unit.
    EXPECT_FALSE(IsPassable(PieceWith({Block("M_Wall", -18, 18, 30, 31)}), nullptr, &where));
    EXPECT_NEAR(where, 30.0f, 0.51f);
    EXPECT_TRUE(IsPassable(PieceWith({Block("M_Wall", -18, 14, 30, 31)}), nullptr)) << "a gap of 4 at the side";
    EXPECT_FALSE(IsPassable(PieceWith({Block("M_Wall", -18, 17.5f, 30, 31)}), nullptr)) << "narrower than the rider";
    EXPECT_TRUE(IsPassable(PieceWith({Block("S_Wall_NPC", -18, 18, 30, 31)}), nullptr)) << "walls only animals see";
    EXPECT_FALSE(IsPassable(PieceWith({Block("S_Hole", -18, 18, 30, 40)}), nullptr));
    // Gaps on opposite sides: fine far apart, shut when there is no room to steer from one to the other.
    EXPECT_TRUE(IsPassable(PieceWith({Block("S_Wall", -18, 10, 10, 11), Block("S_Wall", -10, 18, 50, 51)}), nullptr));
    // The openings are x 10 to 18 and then -18 to -10, at least 20 units apart sideways. With 39
    // units between the walls, as above, the rider can cross over; with only 3, from z 11 to 14,
    // it cannot.
    EXPECT_FALSE(IsPassable(PieceWith({Block("S_Wall", -18, 10, 10, 11), Block("S_Wall", -10, 18, 14, 15)}), nullptr));
    // A pattern counts together with its piece.
    PatternDef pattern;
    // Leaves an opening 4 wide, from -18 to -14, which is enough by itself. In the second check
    // the piece's own wall covers -18 to -13 at the same z, so neither part is closed alone but
    // the two together are.
    pattern.elements = {Block("M_Wall", -14, 18, 30, 31)};
    EXPECT_TRUE(IsPassable(PieceWith({}), &pattern));
    EXPECT_FALSE(IsPassable(PieceWith({Block("S_Wall", -18, -13, 29, 32)}), &pattern));
}

TEST(WorldContent, Colours) {
    // Six digits give red, green and blue, so 80 is the green part here; with eight digits the
    // last two are alpha. The leading hash is required, and four or nine digits or a letter beyond
    // f are refused.
    EXPECT_EQ(ParseColor("#ff8000")->g, 0x80);
    EXPECT_EQ(ParseColor("#FF800040")->a, 0x40);
    for (const char* bad : {"ff8000", "#ff80", "#gg8000", "#ff8000400", ""}) EXPECT_FALSE(ParseColor(bad)) << bad;
}

}  // namespace
}  // namespace game::world_test
