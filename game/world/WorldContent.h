#pragma once
// The world's content as data: animal looks, group templates, the stage descriptions and, per theme,
// the terrain pieces, the terrain sequence, the obstacle patterns, the start line, the slide and the
// lava floor. Parsed from the XML sources under content/world (packaged as World/<file>) and checked
// here, so that the content tool refuses bad content at build time and the game reads the same
// format. No engine types: the tool links only the common library.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/Tables.h"
#include "common/ThemeRecord.h"

namespace common {
struct AnimalDef;
}

namespace game {

// A fault in a content file: the file, the 1-based line (0: the file as a whole) and what is wrong.
struct ContentIssue {
    std::string file;
    int line = 0;
    std::string message;

    // "file:line: error: message" ("file: error: message" without a line)
    std::string Describe() const;
};

struct Vec3f {
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Rgba {
    std::uint8_t r = 255, g = 255, b = 255, a = 255;
};
// "#rrggbb" or "#rrggbbaa".
std::optional<Rgba> ParseColor(std::string_view text);

// Packaged paths of the world's content.
inline constexpr std::string_view kWorldDir = "World";
std::string AnimalsPath();            // "World/Animals.xml"
std::string GroupsPath();             // "World/Groups.xml"
std::string ThemePath(int theme);     // "World/Theme_<t>.xml"
std::string StagePath(int theme);     // "World/Stage_<t>.xml"
// The file names above without the folder, in a fixed order (animals, groups, themes, stages).
std::vector<std::string> WorldContentFileNames();

// ---------------------------------------------------------------------------------------------------
// Animals and groups
// ---------------------------------------------------------------------------------------------------

// How an animal kind looks and how big it is (world units: w across x, h up y, l along z). The
// template of the kind is built from it.
struct AnimalLook {
    int number = 0;
    std::string shape;          // a hint for the renderer: "horse", "pig", "elephant", ...
    float w = 1.0f, h = 1.0f, l = 2.0f;
    float ride = 1.1f;          // height of "RidePos" above the animal's root
    Rgba body, accent;
    float sensorAhead = 4.0f;   // how far the neighbour sensor reaches beyond the body
    float wallSensorAhead = 8.0f;  // how far the wall sensor reaches ahead of the body
    int line = 0;
};

struct GroupMemberLook {
    int number = 0;             // the member's animal kind
    float x = 0.0f, z = 0.0f;   // place in the group
    int line = 0;
};

// A group template "NPC_<number>": members laid out around the group's origin.
struct GroupTemplateDef {
    int number = 0;
    int theme = 0;
    std::string name;
    std::vector<GroupMemberLook> members;
    int line = 0;
};

// ---------------------------------------------------------------------------------------------------
// Stage descriptions
// ---------------------------------------------------------------------------------------------------

inline constexpr int kDistanceBands = 20;  // weights for 500, 1000, ... 10000

struct StageKind {
    int Number = 0;
    int Can_Appear = 0;
    int Pattern = -1;
    float speed = 0.0f;
    int Limit_Count = 0;
    bool isDanger = false;
    bool isObs = false;
    std::array<int, kDistanceBands> Distance{};  // kinds only; members carry none
    int line = 0;
};

struct StageGroup {
    int GroupName = 0;
    std::vector<StageKind> members;
    int line = 0;
};

struct StageDescription {
    std::vector<StageKind> kinds;
    std::vector<StageGroup> groups;
};

// Reads a stage description: the text is trimmed, every element named NPCList anywhere in the
// document gives one kind per child element, every element named GroupList one group per child.
// A kind or member with a missing or malformed attribute is reported and left out; a document that
// does not parse gives an empty description and one issue.
StageDescription ParseStageDescription(std::string_view text, std::string_view file,
                                       std::vector<ContentIssue>& issues);

// ---------------------------------------------------------------------------------------------------
// Themes: pieces, patterns, start line, slide, lava
// ---------------------------------------------------------------------------------------------------

enum class ElementKind { Wall, Hole, Zone, Spring, Coin, Bush, Wind, Prop };
std::string_view ElementKindName(ElementKind kind);

// One placed thing. Positions are local to the piece, pattern or start line (x across the strip,
// z along it, y up); sizes are full edge lengths.
struct ElementDef {
    ElementKind kind = ElementKind::Prop;
    std::string tag;            // the tag its object carries ("" for none)
    std::string name;           // object name (defaults by kind)
    std::string shape = "box";  // look of props and walls
    Vec3f pos;
    Vec3f size{1.0f, 1.0f, 1.0f};
    Rgba color;
    // Coins: a row of `count` coins `step` apart.
    int count = 1;
    Vec3f step;
    // Bush strips: per row the z offset and the x of each bush variant (one is shown per row).
    struct BushRow {
        float z = 0.0f;
        std::vector<float> xs;
    };
    std::vector<BushRow> rows;
    int line = 0;
};

struct PieceDef {
    int number = 0;             // 1..6
    std::string name;
    float startZ = 0.0f;        // the "Start" child's local z
    std::vector<ElementDef> elements;
    int line = 0;
};

struct PatternDef {
    int index = 0;
    int pieceFrom = 1, pieceTo = 3;  // the pieces it is laid over
    std::string name;
    std::vector<ElementDef> elements;
    int line = 0;
};

struct ThemeDef {
    int id = 0;
    std::string name;
    common::ThemeRecord record;  // the theme's record besides its world (see common/ThemeRecord.h)
    Rgba ground, edge;
    std::vector<int> terrainPattern;
    int terrainPatternLine = 0;
    std::vector<PieceDef> pieces;       // in file order
    std::vector<PatternDef> patterns;   // in file order
    std::vector<ElementDef> startLine;
    std::vector<ElementDef> slide;
    std::vector<ElementDef> lava;
    bool hasLava = false;
    int line = 0;

    const PieceDef* FindPiece(int number) const;
    const PatternDef* FindPattern(int index) const;
};

// The obstacle pattern band the cycler draws from for a piece index b (0..5): [first, last].
struct PatternBand {
    int first = 0, last = 0;
};
PatternBand PatternBandForPiece(int pieceNumber);
inline constexpr int kPatternCount = 22;
inline constexpr int kPieceCount = 6;
inline constexpr float kPieceLength = 72.0f;
inline constexpr float kStripHalfWidth = 18.0f;  // the rider's sideways limit

// ---------------------------------------------------------------------------------------------------
// Whole content
// ---------------------------------------------------------------------------------------------------

struct WorldContentSet {
    std::vector<AnimalLook> animals;
    std::vector<GroupTemplateDef> groups;
    std::array<ThemeDef, common::kThemeCount> themes;  // theme t at index t - 1
    std::array<std::string, common::kThemeCount> stageTexts;  // the stage descriptions as packaged (theme t at t - 1)
    std::array<StageDescription, common::kThemeCount> stages;  // parsed
    std::array<std::string, common::kThemeCount> stageFiles;  // names used in issues
    std::string animalsFile, groupsFile;
    std::array<std::string, common::kThemeCount> themeFiles;

    const AnimalLook* FindAnimal(int number) const;
    const GroupTemplateDef* FindGroup(int number) const;
};

// The text of one content file by its name without the folder ("Animals.xml", "Theme_1.xml", ...);
// nullopt when missing.
using ContentReader = std::function<std::optional<std::string>(const std::string& name)>;

// Parses the files (names as in WorldContentFileNames) read through `read`. Parse faults and missing
// files go to `issues`; what could be read is kept.
WorldContentSet ParseWorldContent(const ContentReader& read, std::vector<ContentIssue>& issues);

// Parsers of single files (used by ParseWorldContent and by tests).
std::vector<AnimalLook> ParseAnimals(std::string_view text, std::string_view file, std::vector<ContentIssue>& issues);
std::vector<GroupTemplateDef> ParseGroups(std::string_view text, std::string_view file,
                                          std::vector<ContentIssue>& issues);
ThemeDef ParseTheme(std::string_view text, std::string_view file, std::vector<ContentIssue>& issues);

// The build-time checks over the whole content against the animal table: every animal number known
// and in the right theme, one dangerous kind per stage, weights adding up to 100, limits and speeds in
// range, groups that match their templates, six pieces each with a "Start", a terrain sequence of at
// least three entries that uses every piece (piece 4 included) and never lays one piece three times
// running, the 22 obstacle patterns each in the band of its pieces, tags that something reacts to,
// everything inside the strip, and every pattern passable over each piece it is laid on.
std::vector<ContentIssue> ValidateWorldContent(const WorldContentSet& content,
                                               const std::vector<common::AnimalDef>& animals);

// Tags that world content may carry, and whether one is known.
bool IsWorldTag(std::string_view tag);

// The passability check on its own: whether a rider 1.2 wide can steer through the blocking
// elements (side and middle walls, walls only the rider hits, holes) of the piece and the pattern,
// moving at most one unit sideways per unit forward. On failure `where` gets the z where it is shut.
bool IsPassable(const PieceDef& piece, const PatternDef* pattern, float* where = nullptr);

}  // namespace game
