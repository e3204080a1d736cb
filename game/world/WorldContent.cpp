/*
 * Turns the world's XML texts into plain structs and then judges them. ParseWorldContent asks a
 * reader for each text and hands it to the parser of its type; a parser drops a record it can't
 * read, appends a ContentIssue and goes on, so one run lists many faults and callers must look at
 * the issues, not just at the result. ValidateWorldContent is the second pass over the finished
 * set and compares the files with each other and with the animal table. Stage texts alone go
 * through a cache shared by all threads.
 */
#include "game/world/WorldContent.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <set>

#include "common/Sheet.h"
#include "common/Tables.h"

namespace game {

std::string ContentIssue::Describe() const {
    if (line > 0) return file + ":" + std::to_string(line) + ": error: " + message;
    return file + ": error: " + message;
}

// Takes #rrggbb or #rrggbbaa and nothing else. The digit pairs start at 1, 3, 5 and 7; in
// "#ff8000" the pair "80" gives 8 * 16 + 0 = 128, so the result is 255, 128, 0 with alpha 255.
std::optional<Rgba> ParseColor(std::string_view text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') return std::nullopt;
    auto hex = [&](std::size_t at) -> int {
        int v = 0;
        for (std::size_t i = at; i < at + 2; ++i) {
            const char c = text[i];
            v *= 16;
            if (c >= '0' && c <= '9') {
                v += c - '0';
            } else if (c >= 'a' && c <= 'f') {
                v += c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                v += c - 'A' + 10;
            } else {
                // Two valid digits give 0 to 255, so -1 is free to mark a bad one and a single
                // test below covers all channels.
                return -1;
            }
        }
        return v;
    };
    Rgba out;
    const int r = hex(1), g = hex(3), b = hex(5);
    const int a = text.size() == 9 ? hex(7) : 255;
    if (r < 0 || g < 0 || b < 0 || a < 0) return std::nullopt;
    out.r = static_cast<std::uint8_t>(r);
    out.g = static_cast<std::uint8_t>(g);
    out.b = static_cast<std::uint8_t>(b);
    out.a = static_cast<std::uint8_t>(a);
    return out;
}

std::string AnimalsPath() { return std::string(kWorldDir) + "/Animals.xml"; }
std::string GroupsPath() { return std::string(kWorldDir) + "/Groups.xml"; }
std::string ThemePath(int theme) { return std::string(kWorldDir) + "/Theme_" + std::to_string(theme) + ".xml"; }
std::string StagePath(int theme) { return std::string(kWorldDir) + "/Stage_" + std::to_string(theme) + ".xml"; }

// Names in the form ParseWorldContent asks its reader for, without the kWorldDir prefix that the
// path functions above add.
std::vector<std::string> WorldContentFileNames() {
    std::vector<std::string> names = {"Animals.xml", "Groups.xml"};
    for (int t = 1; t <= 4; ++t) names.push_back("Theme_" + std::to_string(t) + ".xml");
    for (int t = 1; t <= 4; ++t) names.push_back("Stage_" + std::to_string(t) + ".xml");
    return names;
}

std::string_view ElementKindName(ElementKind kind) {
    switch (kind) {
        case ElementKind::Wall: return "Wall";
        case ElementKind::Hole: return "Hole";
        case ElementKind::Zone: return "Zone";
        case ElementKind::Spring: return "Spring";
        case ElementKind::Coin: return "Coin";
        case ElementKind::Bush: return "Bush";
        case ElementKind::Wind: return "Wind";
        case ElementKind::Prop: return "Prop";
    }
    return "?";
}

// The pattern indices that may be laid on a piece, both ends included. Pieces 1 to 3 share one
// band, and the bands together run from 0 to 21. An unknown piece gives {0, 0}, whose first index
// equals that of pieces 1 to 3, so callers must check the piece number themselves, as CheckTheme
// does.
PatternBand PatternBandForPiece(int pieceNumber) {
    switch (pieceNumber) {
        case 1:
        case 2:
        case 3: return {0, 15};
        case 4: return {16, 17};
        case 5: return {18, 19};
        case 6: return {20, 21};
        default: return {0, 0};
    }
}

// The first match wins, and the pointer goes into the vector: it holds only while the vector is
// not changed. Null when the number is absent. The three finders below work alike.
const PieceDef* ThemeDef::FindPiece(int number) const {
    for (const auto& p : pieces) {
        if (p.number == number) return &p;
    }
    return nullptr;
}

const PatternDef* ThemeDef::FindPattern(int index) const {
    for (const auto& p : patterns) {
        if (p.index == index) return &p;
    }
    return nullptr;
}

const AnimalLook* WorldContentSet::FindAnimal(int number) const {
    for (const auto& a : animals) {
        if (a.number == number) return &a;
    }
    return nullptr;
}

const GroupTemplateDef* WorldContentSet::FindGroup(int number) const {
    for (const auto& g : groups) {
        if (g.number == number) return &g;
    }
    return nullptr;
}

namespace {

// ------------------------------------------------------------------------------------------ reading

// One XML document with a way to tell the line of a node.
struct Doc {
    // Nodes are handles into this document, so a Doc must outlive every node and AttrReader made
    // from it.
    pugi::xml_document doc;
    std::string text;      // what was parsed
    std::vector<std::size_t> newlines;  // offsets of the line ends in `text`, in order
    int lineOffset = 0;    // lines dropped in front of `text` (trimmed white space)
    std::string file;
    std::vector<ContentIssue>* issues = nullptr;

    int Line(const pugi::xml_node& n) const { return LineAt(static_cast<std::ptrdiff_t>(n.offset_debug())); }
    int LineAt(std::ptrdiff_t offset) const {
        // The parser gives a negative offset when it can't tell the position; the first line is
        // reported then.
        if (offset < 0) return lineOffset + 1;
        // The line ends before the offset (a search, not a count: a file has many nodes).
        const auto at = static_cast<std::size_t>(std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text.size())));
        const auto before = std::lower_bound(newlines.begin(), newlines.end(), at) - newlines.begin();
        return lineOffset + 1 + static_cast<int>(before);
    }
    void Issue(const pugi::xml_node& n, std::string message) const {
        issues->push_back({file, n ? Line(n) : 0, std::move(message)});
    }
};

// Parses text into d and tells whether there is a root element to read. The file name and the
// issue list are set before anything can fail, since Issue needs both; d keeps a pointer to the
// caller's list, which must live as long as d.
bool Load(Doc& d, std::string_view text, std::string_view file, std::vector<ContentIssue>& issues, bool trim) {
    d.file = std::string(file);
    d.issues = &issues;
    std::string_view body = text;
    // A UTF-8 byte order mark is cut off first, so that it does not stand in front of the white
    // space to trim and stop the trimming at once.
    if (body.size() >= 3 && static_cast<unsigned char>(body[0]) == 0xEF && static_cast<unsigned char>(body[1]) == 0xBB &&
        static_cast<unsigned char>(body[2]) == 0xBF) {
        body.remove_prefix(3);
    }
    if (trim) {
        std::size_t first = 0;
        while (first < body.size() && std::strchr(" \t\r\n", body[first]) != nullptr) ++first;
        d.lineOffset = static_cast<int>(std::count(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(first), '\n'));
        body.remove_prefix(first);
        while (!body.empty() && std::strchr(" \t\r\n", body.back()) != nullptr) body.remove_suffix(1);
    }
    d.text = std::string(body);
    d.newlines.clear();
    // Collected from the same text that is parsed below, because the parser's offsets are measured
    // in it.
    for (std::size_t i = d.text.find('\n'); i != std::string::npos; i = d.text.find('\n', i + 1)) d.newlines.push_back(i);
    const pugi::xml_parse_result r = d.doc.load_buffer(d.text.data(), d.text.size(), pugi::parse_default);
    if (!r) {
        issues.push_back({d.file, d.LineAt(r.offset), std::string("XML does not parse: ") + r.description()});
        return false;
    }
    if (!d.doc.document_element()) {
        issues.push_back({d.file, 0, "the document has no root element"});
        return false;
    }
    return true;
}

// Accepts a number only if it fills the whole string, so "1.5m", " 2" and "" fail. from_chars does
// not depend on the locale, but it does read "inf" and "nan", which the finite test turns away.
std::optional<float> ParseFloat(std::string_view s) {
    if (s.empty()) return std::nullopt;
    float v = 0.0f;
    const char* b = s.data();
    const char* e = s.data() + s.size();
    if (*b == '+') return std::nullopt;
    auto [p, ec] = std::from_chars(b, e, v);
    if (ec != std::errc() || p != e || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<bool> ParseBool(std::string_view s) {
    auto lower = [](std::string_view x) {
        std::string o(x);
        // tolower needs a value in the range of unsigned char; a plain char above 127 may be
        // negative.
        for (char& c : o) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return o;
    };
    const std::string l = lower(s);
    if (l == "true") return true;
    if (l == "false") return false;
    return std::nullopt;
}

// Attribute readers that report a missing or malformed value and leave `ok` false.
struct AttrReader {
    const Doc& d;
    const pugi::xml_node& n;
    // Once false it stays false: the readers go on with fallbacks so that every fault of the
    // element is reported, and the caller drops the record at the end by this flag.
    bool ok = true;

    // A missing attribute is a fault only when required. One that is present but empty comes back
    // as an empty view, not as missing. The view points into the document and holds only as long
    // as the Doc does.
    std::optional<std::string_view> Raw(const char* name, bool required) {
        pugi::xml_attribute a = n.attribute(name);
        if (!a) {
            if (required) {
                d.Issue(n, std::string("<") + n.name() + "> has no attribute " + name);
                ok = false;
            }
            return std::nullopt;
        }
        return std::string_view(a.value());
    }
    int Int(const char* name, int fallback, bool required = true) {
        auto raw = Raw(name, required);
        if (!raw) return fallback;
        auto v = common::ParseInt32(*raw);
        if (!v) {
            d.Issue(n, std::string("attribute ") + name + " is not an integer: \"" + std::string(*raw) + "\"");
            ok = false;
            // A malformed value gives the fallback too, even for an optional attribute; only ok
            // tells it from a real value.
            return fallback;
        }
        return *v;
    }
    float Float(const char* name, float fallback, bool required = true) {
        auto raw = Raw(name, required);
        if (!raw) return fallback;
        auto v = ParseFloat(*raw);
        if (!v) {
            d.Issue(n, std::string("attribute ") + name + " is not a number: \"" + std::string(*raw) + "\"");
            ok = false;
            return fallback;
        }
        return *v;
    }
    bool Bool(const char* name, bool fallback, bool required = true) {
        auto raw = Raw(name, required);
        if (!raw) return fallback;
        auto v = ParseBool(*raw);
        if (!v) {
            d.Issue(n, std::string("attribute ") + name + " is not true or false: \"" + std::string(*raw) + "\"");
            ok = false;
            return fallback;
        }
        return *v;
    }
    Rgba Color(const char* name, Rgba fallback) {
        auto raw = Raw(name, false);
        if (!raw) return fallback;
        auto v = ParseColor(*raw);
        if (!v) {
            d.Issue(n, std::string("attribute ") + name + " is not a colour #rrggbb: \"" + std::string(*raw) + "\"");
            ok = false;
            return fallback;
        }
        return *v;
    }
    std::string Text(const char* name, std::string fallback, bool required = false) {
        auto raw = Raw(name, required);
        return raw ? std::string(*raw) : fallback;
    }
    // Reports attributes outside the list (a misspelt attribute would otherwise be ignored).
    void Only(std::initializer_list<const char*> allowed) {
        for (pugi::xml_attribute a : n.attributes()) {
            const bool known = std::any_of(allowed.begin(), allowed.end(),
                                           [&](const char* k) { return std::strcmp(k, a.name()) == 0; });
            if (!known) {
                d.Issue(n, std::string("<") + n.name() + "> has an unknown attribute " + a.name());
                ok = false;
            }
        }
    }
};

bool IsElement(const pugi::xml_node& n) { return n.type() == pugi::node_element; }

// --------------------------------------------------------------------------------------- stages

std::optional<StageKind> ReadStageKind(const Doc& d, const pugi::xml_node& n, bool withWeights) {
    // Every attribute read here is required, and one bad value loses the whole kind. Attributes
    // beyond these are not reported, unlike in the elements that go through Only.
    AttrReader a{d, n};
    StageKind k;
    k.line = d.Line(n);
    k.Number = a.Int("Number", 0);
    k.Can_Appear = a.Int("Can_Appear", 0);
    k.Pattern = a.Int("Pattern", -1);
    k.speed = a.Float("speed", 0.0f);
    k.Limit_Count = a.Int("Limit_Count", 0);
    k.isDanger = a.Bool("isDanger", false);
    k.isObs = a.Bool("isObs", false);
    // Group members have no weights of their own and keep the default ones.
    if (withWeights) {
        for (int b = 0; b < kDistanceBands; ++b) {
            // Band 0 reads Distance_500, band 1 Distance_1000, and so on in steps of 500.
            const std::string name = "Distance_" + std::to_string(500 * (b + 1));
            k.Distance[static_cast<std::size_t>(b)] = a.Int(name.c_str(), 0);
        }
    }
    if (!a.ok) return std::nullopt;
    return k;
}

// Depth-first in document order, and it goes on below a match too. The lists are thus found at any
// depth, under a root element of any name.
void CollectByName(const pugi::xml_node& n, const char* name, std::vector<pugi::xml_node>& out) {
    for (pugi::xml_node c : n.children()) {
        if (!IsElement(c)) continue;
        if (std::strcmp(c.name(), name) == 0) out.push_back(c);
        CollectByName(c, name, out);
    }
}

}  // namespace

namespace {

StageDescription ParseStageDescriptionOnce(std::string_view text, std::string_view file,
                                           std::vector<ContentIssue>& issues) {
    StageDescription out;
    Doc d;
    if (!Load(d, text, file, issues, true)) return out;
    std::vector<pugi::xml_node> lists;
    CollectByName(d.doc, "NPCList", lists);
    for (const auto& list : lists) {
        for (pugi::xml_node c : list.children()) {
            if (!IsElement(c)) continue;
            // The element's name does not matter here, just its attributes. A kind that can't be
            // read is left out alone; the others of the list stay.
            if (auto k = ReadStageKind(d, c, true)) out.kinds.push_back(*k);
        }
    }
    std::vector<pugi::xml_node> groupLists;
    CollectByName(d.doc, "GroupList", groupLists);
    for (const auto& list : groupLists) {
        for (pugi::xml_node g : list.children()) {
            if (!IsElement(g)) continue;
            AttrReader a{d, g};
            StageGroup group;
            group.line = d.Line(g);
            group.GroupName = a.Int("GroupName", 0);
            // Without a number the group is dropped at once, its members unread and unreported.
            if (!a.ok) continue;
            bool membersOk = true;
            for (pugi::xml_node m : g.children()) {
                if (!IsElement(m)) continue;
                if (auto k = ReadStageKind(d, m, false)) {
                    group.members.push_back(*k);
                } else {
                    // The loop goes on after a bad member so that the faults of the later ones are
                    // reported as well.
                    membersOk = false;
                }
            }
            // A group with a bad member would hand records to the wrong children: leave it out.
            if (membersOk) out.groups.push_back(std::move(group));
        }
    }
    return out;
}

}  // namespace

StageDescription ParseStageDescription(std::string_view text, std::string_view file,
                                       std::vector<ContentIssue>& issues) {
    // The spawner reads its stage's description each time the theme changes, and every game of the
    // process (a verifier starts one per replay) reads the same few texts: the last few answers
    // are kept, with the issues they gave.
    struct Parsed {
        // Text and file name together are the key: the same text under another name would
        // otherwise bring issues that point to the wrong file.
        std::string text;
        std::string file;
        StageDescription description;
        std::vector<ContentIssue> issues;
    };
    constexpr std::size_t kKept = 8;
    static std::mutex mutex;
    static std::vector<std::shared_ptr<const Parsed>> kept;  // the latest first
    std::shared_ptr<const Parsed> found;
    {
        // The lock covers the list, not the parsing. Two threads that miss the same text both
        // parse it and both insert it, which costs a slot and gives equal answers.
        std::lock_guard lock(mutex);
        for (std::size_t i = 0; i < kept.size(); ++i) {
            if (kept[i]->text != text || kept[i]->file != file) continue;
            // The share is taken before the erase, and it keeps the answer alive after the lock is
            // released, even if another thread pushes it off the end.
            found = kept[i];
            kept.erase(kept.begin() + static_cast<std::ptrdiff_t>(i));
            kept.insert(kept.begin(), found);
            break;
        }
    }
    if (found == nullptr) {
        auto parsed = std::make_shared<Parsed>();
        parsed->text = std::string(text);
        parsed->file = std::string(file);
        parsed->description = ParseStageDescriptionOnce(text, file, parsed->issues);
        found = parsed;
        std::lock_guard lock(mutex);
        kept.insert(kept.begin(), found);
        // Hits move to the front, so the entry dropped is the one unused for longest; a ninth
        // different text pushes one out.
        if (kept.size() > kKept) kept.pop_back();
    }
    // Repeated on a hit as well, so a caller gets the same issues from a kept answer as from a
    // fresh one. The description goes out as a copy, which the caller may change without touching
    // the cache.
    issues.insert(issues.end(), found->issues.begin(), found->issues.end());
    return found->description;
}

// ------------------------------------------------------------------------------------ animals, groups

std::vector<AnimalLook> ParseAnimals(std::string_view text, std::string_view file, std::vector<ContentIssue>& issues) {
    // A document that does not load or has another root gives an empty list; an animal with any
    // fault is left out while the rest are still read.
    std::vector<AnimalLook> out;
    Doc d;
    if (!Load(d, text, file, issues, false)) return out;
    pugi::xml_node root = d.doc.document_element();
    if (std::strcmp(root.name(), "Animals") != 0) {
        d.Issue(root, "the root element must be <Animals>");
        return out;
    }
    for (pugi::xml_node n : root.children()) {
        if (!IsElement(n)) continue;
        if (std::strcmp(n.name(), "Animal") != 0) {
            d.Issue(n, std::string("unknown element <") + n.name() + "> in <Animals>");
            continue;
        }
        AttrReader a{d, n};
        a.Only({"Number", "name", "shape", "w", "h", "l", "ride", "body", "accent", "sensor", "wallSensor"});
        AnimalLook look;
        look.line = d.Line(n);
        look.number = a.Int("Number", 0);
        look.shape = a.Text("shape", "box");
        look.w = a.Float("w", 1.0f);
        look.h = a.Float("h", 1.0f);
        look.l = a.Float("l", 2.0f);
        // h has to be read before this line, as the default depends on it: h 1.2 gives ride 1.3.
        look.ride = a.Float("ride", look.h + 0.1f, false);
        look.body = a.Color("body", Rgba{});
        look.accent = a.Color("accent", Rgba{40, 40, 40, 255});
        look.sensorAhead = a.Float("sensor", 4.0f, false);
        look.wallSensorAhead = a.Float("wallSensor", 8.0f, false);
        if (a.ok) out.push_back(look);
    }
    return out;
}

std::vector<GroupTemplateDef> ParseGroups(std::string_view text, std::string_view file,
                                          std::vector<ContentIssue>& issues) {
    std::vector<GroupTemplateDef> out;
    Doc d;
    if (!Load(d, text, file, issues, false)) return out;
    pugi::xml_node root = d.doc.document_element();
    if (std::strcmp(root.name(), "Groups") != 0) {
        d.Issue(root, "the root element must be <Groups>");
        return out;
    }
    for (pugi::xml_node n : root.children()) {
        if (!IsElement(n)) continue;
        if (std::strcmp(n.name(), "Group") != 0) {
            d.Issue(n, std::string("unknown element <") + n.name() + "> in <Groups>");
            continue;
        }
        AttrReader a{d, n};
        a.Only({"GroupName", "theme", "name"});
        GroupTemplateDef g;
        g.line = d.Line(n);
        g.number = a.Int("GroupName", 0);
        g.theme = a.Int("theme", 0);
        g.name = a.Text("name", "");
        for (pugi::xml_node m : n.children()) {
            if (!IsElement(m)) continue;
            if (std::strcmp(m.name(), "Member") != 0) {
                d.Issue(m, std::string("unknown element <") + m.name() + "> in <Group>");
                // One bad member spoils the group, because a stage's members are matched to the
                // template's by position; the loop goes on to report the rest.
                a.ok = false;
                continue;
            }
            AttrReader ma{d, m};
            ma.Only({"Number", "x", "z"});
            GroupMemberLook member;
            member.line = d.Line(m);
            member.number = ma.Int("Number", 0);
            member.x = ma.Float("x", 0.0f);
            member.z = ma.Float("z", 0.0f);
            if (ma.ok) {
                g.members.push_back(member);
            } else {
                a.ok = false;
            }
        }
        if (a.ok) out.push_back(std::move(g));
    }
    return out;
}

// ------------------------------------------------------------------------------------------ themes

namespace {

struct KindInfo {
    const char* element;
    ElementKind kind;
    const char* defaultTag;   // "" = none
    Vec3f defaultSize;
    float defaultY;           // NaN: half the height (stands on the ground)
};

// A marker, not a height: ReadElement compares with == and puts half of the element's height in
// its place, so a Wall with h 4 gets its centre at y 2.
constexpr float kOnGround = -1e30f;

// Defaults per element name. y is the centre: a Hole 1 high at -0.4 reaches from -0.9 to 0.1. Wall
// and Zone have no default tag, and since TagFitsKind refuses an empty one for them, they must
// name theirs.
const KindInfo kKinds[] = {
    {"Wall", ElementKind::Wall, "", {2.0f, 4.0f, 2.0f}, kOnGround},
    {"Hole", ElementKind::Hole, "S_Hole", {6.0f, 1.0f, 6.0f}, -0.4f},
    {"Zone", ElementKind::Zone, "", {4.0f, 3.0f, 4.0f}, kOnGround},
    {"Spring", ElementKind::Spring, "GoldSpring", {2.4f, 0.6f, 2.4f}, kOnGround},
    {"Coin", ElementKind::Coin, "Coin", {1.2f, 1.2f, 1.2f}, 2.5f},
    {"Bush", ElementKind::Bush, "", {3.0f, 2.0f, 3.0f}, 0.0f},
    {"Wind", ElementKind::Wind, "WindEffect", {36.0f, 8.0f, 10.0f}, kOnGround},
    {"Prop", ElementKind::Prop, "", {1.0f, 1.0f, 1.0f}, kOnGround},
};

// Used when color is not given. Alpha 0 leaves zones and the _NPC walls undrawn to the eye; the
// Wall branch depends on the tag, so ReadElement has to read the tag before the colour.
Rgba DefaultColor(ElementKind k, const std::string& tag) {
    switch (k) {
        case ElementKind::Hole: return {20, 16, 12, 255};
        case ElementKind::Spring: return {240, 196, 40, 255};
        case ElementKind::Coin: return {255, 214, 0, 255};
        case ElementKind::Bush: return {60, 130, 50, 255};
        case ElementKind::Wind: return {200, 230, 255, 70};
        case ElementKind::Zone: return {255, 255, 255, 0};
        case ElementKind::Wall:
            if (tag.find("_NPC") != std::string::npos) return {255, 255, 255, 0};  // unseen by the rider
            if (tag == "Wall_Player") return {150, 90, 200, 255};
            return {120, 110, 100, 255};
        case ElementKind::Prop: return {140, 140, 140, 255};
    }
    return {};
}

std::optional<ElementDef> ReadElement(const Doc& d, const pugi::xml_node& n) {
    const KindInfo* info = nullptr;
    for (const auto& k : kKinds) {
        if (std::strcmp(k.element, n.name()) == 0) info = &k;
    }
    if (info == nullptr) {
        d.Issue(n, std::string("unknown element <") + n.name() + ">");
        return std::nullopt;
    }
    AttrReader a{d, n};
    ElementDef e;
    e.kind = info->kind;
    e.line = d.Line(n);
    // The sizes below are read for every kind, but these lists make a w on a Coin or an h on a
    // Hole an unknown attribute, so such a size can only be the one from the table.
    switch (info->kind) {
        case ElementKind::Coin: a.Only({"tag", "name", "x", "y", "z", "count", "dx", "dz"}); break;
        case ElementKind::Bush: a.Only({"tag", "name", "x", "z", "w", "h", "d"}); break;
        case ElementKind::Spring: a.Only({"tag", "name", "x", "z"}); break;
        case ElementKind::Hole: a.Only({"tag", "name", "x", "z", "w", "d", "color"}); break;
        default: a.Only({"tag", "name", "shape", "x", "y", "z", "w", "h", "d", "color"}); break;
    }
    e.tag = a.Text("tag", info->defaultTag);
    e.name = a.Text("name", "");
    e.shape = a.Text("shape", "box");
    e.size.x = a.Float("w", info->defaultSize.x, false);
    e.size.y = a.Float("h", info->defaultSize.y, false);
    e.size.z = a.Float("d", info->defaultSize.z, false);
    e.pos.x = a.Float("x", 0.0f);
    e.pos.z = a.Float("z", 0.0f);
    // The height must be known by now. A Wall given h 6 gets 3 as its default y; a Spring, which
    // can't set h, stands at 0.3.
    const float y = info->defaultY == kOnGround ? e.size.y * 0.5f : info->defaultY;
    e.pos.y = a.Float("y", y, false);
    e.color = a.Color("color", DefaultColor(e.kind, e.tag));
    if (e.kind == ElementKind::Coin) {
        // A row of coins starts at x, z and moves by the step: count 5 with the default dz of 2
        // ends 8 further on.
        e.count = a.Int("count", 1, false);
        e.step.x = a.Float("dx", 0.0f, false);
        e.step.z = a.Float("dz", 2.0f, false);
    }
    if (e.kind == ElementKind::Bush) {
        for (pugi::xml_node r : n.children()) {
            if (!IsElement(r)) continue;
            if (std::strcmp(r.name(), "Row") != 0) {
                d.Issue(r, std::string("unknown element <") + r.name() + "> in <Bush>");
                a.ok = false;
                continue;
            }
            AttrReader ra{d, r};
            ra.Only({"z"});
            ElementDef::BushRow row;
            row.z = ra.Float("z", 0.0f);
            std::string_view list = r.child_value();
            std::size_t i = 0;
            // Splits the row's text at white space: "-3 0 3.5" gives three values. The two inner
            // loops find one word from i to j; at trailing white space both reach the end and the
            // word is empty, hence the j > i test.
            while (i < list.size()) {
                while (i < list.size() && std::strchr(" \t\r\n", list[i]) != nullptr) ++i;
                std::size_t j = i;
                while (j < list.size() && std::strchr(" \t\r\n", list[j]) == nullptr) ++j;
                if (j > i) {
                    auto v = ParseFloat(list.substr(i, j - i));
                    if (!v) {
                        d.Issue(r, "a bush x is not a number: \"" + std::string(list.substr(i, j - i)) + "\"");
                        // The remaining numbers are still checked; then the row is dropped and,
                        // with it, the whole bush.
                        ra.ok = false;
                    } else {
                        row.xs.push_back(*v);
                    }
                }
                i = j;
            }
            if (ra.ok) {
                e.rows.push_back(std::move(row));
            } else {
                a.ok = false;
            }
        }
    }
    if (!a.ok) return std::nullopt;
    return e;
}

void ReadElements(const Doc& d, const pugi::xml_node& parent, std::vector<ElementDef>& out,
                  std::initializer_list<const char*> skip = {}) {
    for (pugi::xml_node c : parent.children()) {
        if (!IsElement(c)) continue;
        // skip names children that the caller reads itself, such as a piece's Start, which would
        // be reported here as unknown.
        const bool skipped =
            std::any_of(skip.begin(), skip.end(), [&](const char* s) { return std::strcmp(s, c.name()) == 0; });
        if (skipped) continue;
        if (auto e = ReadElement(d, c)) out.push_back(std::move(*e));
    }
}

// Commas and white space both separate, and several in a row count as one: "1, 2,,3" gives 1, 2,
// 3. A word that isn't an integer is reported and left out, so the entries after it move up one
// place.
std::vector<int> ParseIntList(const Doc& d, const pugi::xml_node& n, bool& ok) {
    std::vector<int> out;
    std::string_view list = n.child_value();
    std::size_t i = 0;
    while (i < list.size()) {
        while (i < list.size() && std::strchr(" \t\r\n,", list[i]) != nullptr) ++i;
        std::size_t j = i;
        while (j < list.size() && std::strchr(" \t\r\n,", list[j]) == nullptr) ++j;
        if (j > i) {
            auto v = common::ParseInt32(list.substr(i, j - i));
            if (!v) {
                d.Issue(n, "not an integer: \"" + std::string(list.substr(i, j - i)) + "\"");
                ok = false;
            } else {
                out.push_back(*v);
            }
        }
        i = j;
    }
    return out;
}

}  // namespace

// Returns a theme in any case, possibly with defaults or without the parts that failed; the issues
// are the only sign of that.
ThemeDef ParseTheme(std::string_view text, std::string_view file, std::vector<ContentIssue>& issues) {
    ThemeDef t;
    Doc d;
    if (!Load(d, text, file, issues, false)) return t;
    pugi::xml_node root = d.doc.document_element();
    if (std::strcmp(root.name(), "Theme") != 0) {
        d.Issue(root, "the root element must be <Theme>");
        return t;
    }
    AttrReader a{d, root};
    a.Only({"id", "name", "ground", "edge"});
    t.line = d.Line(root);
    t.id = a.Int("id", 0);
    t.name = a.Text("name", "");
    t.ground = a.Color("ground", Rgba{180, 170, 120, 255});
    t.edge = a.Color("edge", Rgba{110, 100, 80, 255});
    std::vector<common::ThemeRecordProblem> recordProblems;
    // The record's problems refer to nodes of this document, so they are turned into issues here,
    // while d is alive and can tell their lines.
    t.record = common::ReadThemeRecord(root, recordProblems);
    for (const auto& p : recordProblems) d.Issue(p.node, p.message);
    for (pugi::xml_node n : root.children()) {
        if (!IsElement(n)) continue;
        const std::string_view name = n.name();
        if (name == "TerrainPattern") {
            bool ok = true;
            t.terrainPattern = ParseIntList(d, n, ok);
            t.terrainPatternLine = d.Line(n);
        } else if (name == "StartLine") {
            ReadElements(d, n, t.startLine);
        } else if (name == "Slide") {
            ReadElements(d, n, t.slide);
        } else if (name == "Run" || name == "Look") {
            // The theme record's parts, read above.
        } else if (name == "Lava") {
            t.hasLava = true;
            ReadElements(d, n, t.lava);
        } else if (name == "Piece") {
            AttrReader pa{d, n};
            pa.Only({"number", "name"});
            PieceDef p;
            p.line = d.Line(n);
            p.number = pa.Int("number", 0);
            p.name = pa.Text("name", "");
            // NaN marks a piece without a Start, which CheckTheme reports. If there are several,
            // the last one counts.
            p.startZ = std::numeric_limits<float>::quiet_NaN();
            for (pugi::xml_node s : n.children("Start")) {
                AttrReader sa{d, s};
                sa.Only({"z"});
                p.startZ = sa.Float("z", 0.0f);
            }
            ReadElements(d, n, p.elements, {"Start"});
            if (pa.ok) t.pieces.push_back(std::move(p));
        } else if (name == "Pattern") {
            AttrReader pa{d, n};
            pa.Only({"index", "piece", "name"});
            PatternDef p;
            p.line = d.Line(n);
            p.index = pa.Int("index", -1);
            p.name = pa.Text("name", "");
            const std::string pieces = pa.Text("piece", "", true);
            // For "1-3" the dash is at 1, with "1" in front and "3" behind. For "4" there is no
            // dash, substr takes the whole text, and the end equals the start.
            const auto dash = pieces.find('-');
            auto from = common::ParseInt32(std::string_view(pieces).substr(0, dash));
            auto to = dash == std::string::npos ? from : common::ParseInt32(std::string_view(pieces).substr(dash + 1));
            // An empty text is passed over here, as a missing attribute has already been reported
            // by Text.
            if (!pieces.empty() && (!from || !to)) {
                d.Issue(n, "attribute piece must be a piece number or a range like 1-3: \"" + pieces + "\"");
                pa.ok = false;
            } else if (from && to) {
                p.pieceFrom = *from;
                p.pieceTo = *to;
            }
            ReadElements(d, n, p.elements);
            if (pa.ok) t.patterns.push_back(std::move(p));
        } else {
            d.Issue(n, std::string("unknown element <") + n.name() + "> in <Theme>");
        }
    }
    return t;
}

// A missing file becomes an issue and leaves its slot at the defaults; the others are still read.
// Theme and stage t go to index t - 1. Each text is judged by itself here, so ValidateWorldContent
// has to follow for what the files say about each other.
WorldContentSet ParseWorldContent(const ContentReader& read, std::vector<ContentIssue>& issues) {
    WorldContentSet set;
    auto get = [&](const std::string& name) -> std::optional<std::string> {
        auto text = read(name);
        if (!text) issues.push_back({name, 0, "the file is missing"});
        return text;
    };
    set.animalsFile = "Animals.xml";
    set.groupsFile = "Groups.xml";
    if (auto text = get(set.animalsFile)) set.animals = ParseAnimals(*text, set.animalsFile, issues);
    if (auto text = get(set.groupsFile)) set.groups = ParseGroups(*text, set.groupsFile, issues);
    for (int t = 1; t <= common::kThemeCount; ++t) {
        const auto i = static_cast<std::size_t>(t - 1);
        set.themeFiles[i] = "Theme_" + std::to_string(t) + ".xml";
        set.stageFiles[i] = "Stage_" + std::to_string(t) + ".xml";
        if (auto text = get(set.themeFiles[i])) set.themes[i] = ParseTheme(*text, set.themeFiles[i], issues);
        if (auto text = get(set.stageFiles[i])) {
            // The raw text is kept beside the parsed form, also when parsing gave issues.
            set.stageTexts[i] = *text;
            set.stages[i] = ParseStageDescription(*text, set.stageFiles[i], issues);
        }
    }
    return set;
}

// ---------------------------------------------------------------------------------------- checking

namespace {

// Tags that something in the game reacts to, by the element that may carry them.
const std::set<std::string, std::less<>> kWallTags = {"S_Wall",      "M_Wall",      "Wall_Player", "S_Wall_NPC",
                                                      "M_Wall_NPC",  "SL_Wall_NPC", "SR_Wall_NPC", "Wall"};
const std::set<std::string, std::less<>> kZoneTags = {"NPC_Start", "NPC_StartSpawn", "Startline_ChangeVectorZone",
                                                      "Terrain"};
// Zone tags that CheckElements accepts on the start line alone.
const std::set<std::string, std::less<>> kStartAreaTags = {"NPC_Start", "NPC_StartSpawn",
                                                           "Startline_ChangeVectorZone"};

// An empty tag fits just Bush and Prop. A new tag needs a place both here and in IsWorldTag, which
// CheckElements asks first.
bool TagFitsKind(ElementKind k, const std::string& tag) {
    switch (k) {
        case ElementKind::Wall: return kWallTags.count(tag) > 0;
        case ElementKind::Zone: return kZoneTags.count(tag) > 0;
        case ElementKind::Hole: return tag == "S_Hole";
        case ElementKind::Spring: return tag == "GoldSpring";
        case ElementKind::Coin: return tag == "Coin";
        case ElementKind::Wind: return tag == "WindEffect";
        case ElementKind::Bush:
        case ElementKind::Prop: return tag.empty();
    }
    return false;
}

// The tags IsPassable treats as solid for the rider. The _NPC walls are absent, so a row full of
// them still counts as open.
bool Blocks(const ElementDef& e) {
    return e.tag == "S_Wall" || e.tag == "M_Wall" || e.tag == "Wall_Player" || e.tag == "S_Hole";
}

struct Checker {
    std::vector<ContentIssue>& out;
    void Add(const std::string& file, int line, std::string message) { out.push_back({file, line, std::move(message)}); }
};

// The z and x extent an element covers (a coin row covers all its coins, a bush strip its rows).
void Extent(const ElementDef& e, float& minX, float& maxX, float& minZ, float& maxZ) {
    minX = e.pos.x - e.size.x * 0.5f;
    maxX = e.pos.x + e.size.x * 0.5f;
    minZ = e.pos.z - e.size.z * 0.5f;
    maxZ = e.pos.z + e.size.z * 0.5f;
    // The row is straight, so its first and last coin bound it, whichever way the step points.
    // Coins 1.2 deep from z 10 with count 5 and dz 2: the last is at 18 and the extent runs from
    // 9.4 to 18.6.
    if (e.kind == ElementKind::Coin && e.count > 1) {
        const float lx = e.pos.x + e.step.x * static_cast<float>(e.count - 1);
        const float lz = e.pos.z + e.step.z * static_cast<float>(e.count - 1);
        minX = std::min(minX, lx - e.size.x * 0.5f);
        maxX = std::max(maxX, lx + e.size.x * 0.5f);
        minZ = std::min(minZ, lz - e.size.z * 0.5f);
        maxZ = std::max(maxZ, lz + e.size.z * 0.5f);
    }
    // Row positions are relative to the bush: z 10 with a row at 5 puts that row at 15. The box at
    // the bush's own position stays in the extent as well.
    if (e.kind == ElementKind::Bush) {
        for (const auto& r : e.rows) {
            for (float x : r.xs) {
                minX = std::min(minX, e.pos.x + x - e.size.x * 0.5f);
                maxX = std::max(maxX, e.pos.x + x + e.size.x * 0.5f);
            }
            minZ = std::min(minZ, e.pos.z + r.z - e.size.z * 0.5f);
            maxZ = std::max(maxZ, e.pos.z + r.z + e.size.z * 0.5f);
        }
    }
}

struct Bounds2 {
    float minX, maxX, minZ, maxZ;
};

// The issues of one element add up, except that an unknown tag is not also reported as unfit and a
// size of 0 or less ends the checks. startArea lets the start line's own tags through; limits are
// in the same coordinates as the elements.
void CheckElements(Checker& c, const std::string& file, const std::vector<ElementDef>& elements, const char* where,
                   bool startArea, const Bounds2& limits) {
    for (const auto& e : elements) {
        const std::string what = std::string("<") + std::string(ElementKindName(e.kind)) + "> in " + where;
        if (!e.tag.empty() && !IsWorldTag(e.tag)) {
            c.Add(file, e.line, what + ": tag \"" + e.tag + "\": nothing in the world reacts to it");
        } else if (!TagFitsKind(e.kind, e.tag)) {
            c.Add(file, e.line,
                  what + ": tag \"" + e.tag + "\" does not fit a " + std::string(ElementKindName(e.kind)));
        }
        if (!startArea && kStartAreaTags.count(e.tag) > 0) {
            c.Add(file, e.line, what + ": tag \"" + e.tag + "\" belongs to the start line only");
        }
        if (e.size.x <= 0.0f || e.size.y <= 0.0f || e.size.z <= 0.0f) {
            c.Add(file, e.line, what + ": sizes must be above 0");
            // Without a valid size there is no extent to compare.
            continue;
        }
        if (e.kind == ElementKind::Coin && (e.count < 1 || e.count > 20)) {
            c.Add(file, e.line, what + ": count must be 1 to 20");
        }
        if (e.kind == ElementKind::Bush) {
            if (e.rows.size() != 3) c.Add(file, e.line, what + ": a bush strip has exactly three <Row>s");
            for (const auto& r : e.rows) {
                if (r.xs.size() < 3) c.Add(file, e.line, what + ": every bush row has at least three variants");
            }
        }
        float minX, maxX, minZ, maxZ;
        Extent(e, minX, maxX, minZ, maxZ);
        // The small margin absorbs float rounding, so an element that touches the edge passes:
        // centre 70 with depth 4 ends at 72 and fits a limit of 72, centre 71 does not.
        if (minX < limits.minX - 1e-4f || maxX > limits.maxX + 1e-4f || minZ < limits.minZ - 1e-4f ||
            maxZ > limits.maxZ + 1e-4f) {
            char buf[160];
            std::snprintf(buf, sizeof buf, ": reaches outside x %.1f..%.1f, z %.1f..%.1f", limits.minX, limits.maxX,
                          limits.minZ, limits.maxZ);
            c.Add(file, e.line, what + buf);
        }
    }
}

// Compares one stage with the animal table, the looks and the group templates. The kinds have to
// come first, as the group pass looks its members up in seen, which the kinds fill.
void CheckStage(Checker& c, const WorldContentSet& set, int theme, const std::vector<common::AnimalDef>& animals) {
    const auto i = static_cast<std::size_t>(theme - 1);
    const std::string& file = set.stageFiles[i];
    const StageDescription& s = set.stages[i];
    auto table = [&](int number) -> const common::AnimalDef* {
        for (const auto& a : animals) {
            if (a.id == number) return &a;
        }
        return nullptr;
    };
    if (s.kinds.size() < 5 || s.kinds.size() > 8) {
        c.Add(file, 0, "a stage lists 5 to 8 animal kinds, this one " + std::to_string(s.kinds.size()));
    }
    int dangerous = 0;
    std::set<int> seen;
    std::array<int, kDistanceBands> sums{};
    // Shared by kinds and group members; the weights are left to the kinds loop because members
    // have none. A number missing from the table ends the checks, as theme and danger then have
    // nothing to be compared with.
    auto checkKind = [&](const StageKind& k, const char* what) {
        const common::AnimalDef* def = table(k.Number);
        if (def == nullptr) {
            c.Add(file, k.line, std::string(what) + " " + std::to_string(k.Number) + " is not in NPCList");
            return;
        }
        if (def->theme != theme) {
            c.Add(file, k.line,
                  std::string(what) + " " + std::to_string(k.Number) + " belongs to theme " + std::to_string(def->theme));
        }
        if (def->danger != k.isDanger) {
            c.Add(file, k.line,
                  std::string(what) + " " + std::to_string(k.Number) + ": isDanger must be " +
                      (def->danger ? "true" : "false") + " as in NPCList");
        }
        if (set.FindAnimal(k.Number) == nullptr) {
            c.Add(file, k.line, std::string(what) + " " + std::to_string(k.Number) + " has no look in Animals.xml");
        }
        if (k.Limit_Count < 1 || k.Limit_Count > 20) {
            c.Add(file, k.line, "Limit_Count must be 1 to 20 (the pool holds 20 of each kind)");
        }
        // Animals slower than the slowest rider (0.25 per step), also at the top speed-up (x 2).
        if (!(k.speed >= 0.03f && k.speed <= 0.2f)) {
            c.Add(file, k.line, "speed must be 0.03 to 0.2 per physics step so that the rider can reach the animal");
        }
        // 0 is refused: -1 is the one value outside the move types that may stand here.
        if (!(k.Pattern == -1 || (k.Pattern >= 1 && k.Pattern <= 11))) {
            c.Add(file, k.line, "Pattern must be -1 or a move type 1 to 11");
        }
        if (k.Can_Appear < 0) c.Add(file, k.line, "Can_Appear must not be negative");
    };
    for (const auto& k : s.kinds) {
        checkKind(k, "animal");
        if (!seen.insert(k.Number).second) c.Add(file, k.line, "animal " + std::to_string(k.Number) + " is listed twice");
        if (k.isDanger) ++dangerous;
        for (int b = 0; b < kDistanceBands; ++b) {
            const int w = k.Distance[static_cast<std::size_t>(b)];
            if (w < 0) c.Add(file, k.line, "spawn weights must not be negative");
            sums[static_cast<std::size_t>(b)] += w;
        }
    }
    // Faults of the stage as a whole are reported at its first kind.
    const int stageLine = s.kinds.empty() ? 0 : s.kinds.front().line;
    if (dangerous != 1) {
        c.Add(file, stageLine, "a stage has exactly one dangerous kind, this one " + std::to_string(dangerous));
    }
    for (int b = 0; b < kDistanceBands; ++b) {
        // NPC_Pick compares a draw of 0 to 99 with running totals, so weights that add up to 80
        // would leave the draws 81 to 99 without a kind. A stage without kinds is passed over,
        // since its size was reported above.
        if (!s.kinds.empty() && sums[static_cast<std::size_t>(b)] != 100) {
            c.Add(file, stageLine,
                  "the weights of Distance_" + std::to_string(500 * (b + 1)) + " add up to " +
                      std::to_string(sums[static_cast<std::size_t>(b)]) + ", not 100");
        }
    }
    if (s.groups.empty()) c.Add(file, stageLine, "a stage has at least one group");
    for (const auto& g : s.groups) {
        const GroupTemplateDef* tmpl = set.FindGroup(g.GroupName);
        if (tmpl == nullptr) {
            c.Add(file, g.line, "group " + std::to_string(g.GroupName) + " has no template in Groups.xml");
            continue;
        }
        if (tmpl->theme != theme) {
            c.Add(file, g.line, "group " + std::to_string(g.GroupName) + " belongs to theme " + std::to_string(tmpl->theme));
        }
        if (g.members.size() != tmpl->members.size()) {
            c.Add(file, g.line,
                  "group " + std::to_string(g.GroupName) + " lists " + std::to_string(g.members.size()) +
                      " members, its template has " + std::to_string(tmpl->members.size()));
            // Past this point members are compared by index, and a longer list would read beyond
            // the end of the template's.
            continue;
        }
        for (std::size_t m = 0; m < g.members.size(); ++m) {
            const StageKind& k = g.members[m];
            checkKind(k, "member");
            if (k.Number != tmpl->members[m].number) {
                c.Add(file, k.line,
                      "member " + std::to_string(m + 1) + " is " + std::to_string(k.Number) + ", the template's is " +
                          std::to_string(tmpl->members[m].number));
            }
            if (k.isDanger) c.Add(file, k.line, "a group has no dangerous members");
            if (seen.count(k.Number) == 0) {
                c.Add(file, k.line, "member " + std::to_string(k.Number) + " is not one of the stage's kinds");
            }
        }
    }
}

// Faults in one part do not stop the others, so a theme that failed to parse yields a long list:
// every piece and every pattern is reported missing.
void CheckTheme(Checker& c, const WorldContentSet& set, int theme) {
    const auto i = static_cast<std::size_t>(theme - 1);
    const ThemeDef& t = set.themes[i];
    const std::string& file = set.themeFiles[i];
    if (t.id != theme) c.Add(file, t.line, "the theme id must be " + std::to_string(theme));
    // Pieces.
    std::set<int> numbers;
    for (const auto& p : t.pieces) {
        if (p.number < 1 || p.number > kPieceCount) {
            c.Add(file, p.line, "piece number must be 1 to 6");
            // Such a piece is not entered in numbers, so it can't hide that a valid number is
            // missing.
            continue;
        }
        if (!numbers.insert(p.number).second) c.Add(file, p.line, "piece " + std::to_string(p.number) + " is given twice");
        if (std::isnan(p.startZ)) {
            c.Add(file, p.line, "piece " + std::to_string(p.number) + " has no \"Start\"");
        } else if (p.startZ < 0.0f || p.startZ > kPieceLength) {
            c.Add(file, p.line, "piece " + std::to_string(p.number) + ": Start z must be 0 to 72");
        }
        CheckElements(c, file, p.elements, ("piece " + std::to_string(p.number)).c_str(), false,
                      {-45.0f, 45.0f, 0.0f, kPieceLength});
        float where = 0.0f;
        // The bare piece is tested here; with a pattern on top it is tested again below.
        if (!IsPassable(p, nullptr, &where)) {
            char buf[96];
            std::snprintf(buf, sizeof buf, " is shut at z %.1f: no way through for the rider", where);
            c.Add(file, p.line, "piece " + std::to_string(p.number) + buf);
        }
    }
    for (int n = 1; n <= kPieceCount; ++n) {
        if (numbers.count(n) == 0) c.Add(file, t.line, "piece " + std::to_string(n) + " is missing");
    }
    // Terrain sequence.
    const auto& seq = t.terrainPattern;
    if (seq.size() < 3) c.Add(file, t.terrainPatternLine, "the terrain sequence has at least three entries");
    std::set<int> used;
    for (int v : seq) {
        if (v < 1 || v > kPieceCount) {
            c.Add(file, t.terrainPatternLine, "terrain sequence entry " + std::to_string(v) + " is not a piece 1 to 6");
        }
        used.insert(v);
    }
    for (int n = 1; n <= kPieceCount; ++n) {
        if (!seq.empty() && used.count(n) == 0) {
            c.Add(file, t.terrainPatternLine, "the terrain sequence never lays piece " + std::to_string(n));
        }
    }
    // Only two copies of a piece exist: it may not lie on the strip three times.
    if (seq.size() >= 3) {
        // The indices wrap, so the end of the sequence is judged together with its start: in 1, 2,
        // 3, 1, 1 the places 4, 5 and 1 all hold piece 1 and are reported. With fewer than three
        // entries the wrap would compare an entry with itself.
        for (std::size_t k = 0; k < seq.size(); ++k) {
            const int a = seq[k], b = seq[(k + 1) % seq.size()], cc = seq[(k + 2) % seq.size()];
            if (a == b && b == cc) {
                c.Add(file, t.terrainPatternLine,
                      "the terrain sequence lays piece " + std::to_string(a) + " three times running");
                break;
            }
        }
    }
    // Patterns.
    std::set<int> indices;
    for (const auto& p : t.patterns) {
        const std::string label = "pattern " + std::to_string(p.index);
        if (p.index < 0 || p.index >= kPatternCount) {
            c.Add(file, p.line, label + ": the index is outside 0 to 21");
            continue;
        }
        if (!indices.insert(p.index).second) c.Add(file, p.line, label + " is given twice");
        const PatternBand from = PatternBandForPiece(p.pieceFrom);
        const PatternBand to = PatternBandForPiece(p.pieceTo);
        // Equal first indices mean one band: 1-3 passes (0 and 0), 3-4 does not (0 and 16). The
        // range tests are needed beside it because a piece outside 1 to 6 also gives 0.
        if (p.pieceFrom < 1 || p.pieceTo > kPieceCount || p.pieceFrom > p.pieceTo || from.first != to.first) {
            c.Add(file, p.line, label + ": piece must be 1-3, 4, 5 or 6");
        } else if (p.index < from.first || p.index > from.last) {
            c.Add(file, p.line,
                  label + ": outside the band " + std::to_string(from.first) + "-" + std::to_string(from.last) +
                      " of the pieces it is laid on");
        }
        CheckElements(c, file, p.elements, label.c_str(), false, {-21.0f, 21.0f, 0.0f, kPieceLength});
        // A pattern for pieces 1-3 is tried on each of the three, since a way through may be open
        // on one and shut on another. A piece that doesn't exist is passed over; its absence is
        // reported above.
        for (int n = p.pieceFrom; n <= p.pieceTo; ++n) {
            const PieceDef* piece = t.FindPiece(n);
            float where = 0.0f;
            if (piece != nullptr && !IsPassable(*piece, &p, &where)) {
                char buf[112];
                std::snprintf(buf, sizeof buf, " over piece %d is shut at z %.1f: no way through for the rider", n,
                              where);
                c.Add(file, p.line, label + buf);
            }
        }
    }
    for (int k = 0; k < kPatternCount; ++k) {
        if (indices.count(k) == 0) c.Add(file, t.line, "pattern " + std::to_string(k) + " is missing");
    }
    // Start line, slide, lava.
    CheckElements(c, file, t.startLine, "the start line", true, {-45.0f, 45.0f, -60.0f, 144.0f});
    bool spawnArea = false, steerZone = false;
    for (const auto& e : t.startLine) {
        spawnArea = spawnArea || e.tag == "NPC_StartSpawn";
        steerZone = steerZone || e.tag == "Startline_ChangeVectorZone";
    }
    if (!spawnArea) c.Add(file, t.line, "the start line has no NPC_StartSpawn zone");
    if (!steerZone) c.Add(file, t.line, "the start line has no Startline_ChangeVectorZone");
    // A slide's parts are checked by kind alone, not by tag, size or extent.
    for (const auto& e : t.slide) {
        if (e.kind != ElementKind::Prop) c.Add(file, e.line, "a slide is made of <Prop>s only");
    }
    CheckElements(c, file, t.lava, "the lava floor", false, {-200.0f, 200.0f, -1000.0f, 1.0e6f});
    if (theme == 4) {
        bool floor = false;
        for (const auto& e : t.lava) floor = floor || e.tag == "Terrain";
        if (!floor) c.Add(file, t.line, "the Volcano theme needs a <Lava> floor with a Terrain zone");
    } else if (t.hasLava) {
        c.Add(file, t.line, "only the Volcano theme has a lava floor");
    }
}

}  // namespace

// The set is built once, on the first call; std::less<> lets it be searched with a string_view
// without making a string. An empty tag is not in it.
bool IsWorldTag(std::string_view tag) {
    static const std::set<std::string, std::less<>> all = {
        "S_Wall",     "M_Wall",       "S_Hole",     "S_Wall_NPC",   "M_Wall_NPC",     "SL_Wall_NPC",
        "SR_Wall_NPC", "Wall_Player", "Wall",       "Terrain",      "GoldSpring",     "Coin",
        "WindEffect", "NPC_Start",    "NPC_StartSpawn", "Startline_ChangeVectorZone"};
    return all.count(tag) > 0;
}

// Moves a front of reachable cells over the strip, row by row from z 0 to the end of the piece,
// and fails at the first row where nothing is left. The rider goes forward only and at most one
// unit sideways per unit forward, so a way that needs a step back counts as shut. pattern may be
// null; where may be too, and is written on failure only.
bool IsPassable(const PieceDef& piece, const PatternDef* pattern, float* where) {
    constexpr float kCell = 0.25f;
    constexpr float kRow = 0.5f;
    constexpr float kHalfRider = 0.6f;
    constexpr int kCells = static_cast<int>(2.0f * kStripHalfWidth / kCell) + 1;
    constexpr int kReach = static_cast<int>(kRow / kCell);  // one unit sideways per unit forward
    std::vector<Bounds2> blocks;
    auto collect = [&](const std::vector<ElementDef>& list) {
        for (const auto& e : list) {
            if (!Blocks(e)) continue;
            // Blocks grow by the rider's half width so that the rider can be treated as a point: a
            // gap of 1 between two walls closes, a gap of 2 leaves 0.8. Nothing is added along z.
            blocks.push_back({e.pos.x - e.size.x * 0.5f - kHalfRider, e.pos.x + e.size.x * 0.5f + kHalfRider,
                              e.pos.z - e.size.z * 0.5f, e.pos.z + e.size.z * 0.5f});
        }
    };
    collect(piece.elements);
    if (pattern != nullptr) collect(pattern->elements);
    // All cells start as reachable: the rider may come in at any x.
    std::vector<char> reach(kCells, 1), next(kCells, 0), free(kCells, 0);
    auto cellX = [](int i) { return -kStripHalfWidth + kCell * static_cast<float>(i); };
    // The small extra keeps the last row in, should the sum of the steps be rounded.
    for (float z = 0.0f; z <= kPieceLength + 1e-3f; z += kRow) {
        bool any = false;
        std::fill(free.begin(), free.end(), char{1});
        // Each block across this row shuts the cells whose centre lies within it; only the cells
        // near its span are compared (one cell of margin each side keeps the comparison exact).
        for (const auto& b : blocks) {
            if (!(z >= b.minZ && z <= b.maxZ)) continue;
            // Kept as floats until they are clamped, as turning a float beyond the int range into
            // an int is undefined. The test below drops blocks that lie wholly beside the strip.
            const float first = std::floor((b.minX + kStripHalfWidth) / kCell) - 1.0f;
            const float last = std::ceil((b.maxX + kStripHalfWidth) / kCell) + 1.0f;
            if (!(last >= 0.0f) || !(first <= static_cast<float>(kCells - 1))) continue;
            const int from = first < 0.0f ? 0 : static_cast<int>(first);
            const int to = last > static_cast<float>(kCells - 1) ? kCells - 1 : static_cast<int>(last);
            for (int i = from; i <= to; ++i) {
                const float x = cellX(i);
                if (x >= b.minX && x <= b.maxX) free[static_cast<std::size_t>(i)] = 0;
            }
        }
        for (int i = 0; i < kCells; ++i) {
            char r = 0;
            // kReach is 0.5 / 0.25 = 2, so a cell can be entered from straight behind or from up
            // to two cells to either side: cell 10 looks at 8 to 12 and stops at the first
            // reachable one.
            for (int k = std::max(0, i - kReach); k <= std::min(kCells - 1, i + kReach) && !r; ++k) {
                r = reach[static_cast<std::size_t>(k)];
            }
            next[static_cast<std::size_t>(i)] = static_cast<char>(r && free[static_cast<std::size_t>(i)]);
            any = any || next[static_cast<std::size_t>(i)];
        }
        if (!any) {
            if (where != nullptr) *where = z;
            return false;
        }
        // Each cell of next is written in every row, so the old row can be reused without
        // clearing.
        reach.swap(next);
    }
    return true;
}

// Works on whatever was parsed, and a record that the parser dropped can show up here again as
// missing. One parse fault may thus bring several issues, and the parser's own names the cause.
std::vector<ContentIssue> ValidateWorldContent(const WorldContentSet& content,
                                               const std::vector<common::AnimalDef>& animals) {
    std::vector<ContentIssue> out;
    Checker c{out};
    // Animal looks.
    std::set<int> looks;
    for (const auto& a : content.animals) {
        bool known = false;
        for (const auto& def : animals) known = known || def.id == a.number;
        if (!known) c.Add(content.animalsFile, a.line, "animal " + std::to_string(a.number) + " is not in NPCList");
        if (!looks.insert(a.number).second) {
            c.Add(content.animalsFile, a.line, "animal " + std::to_string(a.number) + " is given twice");
        }
        // Written as a negated in-range test, so that a NaN would be reported too.
        if (!(a.w > 0.2f && a.w <= 6.0f && a.h > 0.2f && a.h <= 6.0f && a.l > 0.2f && a.l <= 8.0f)) {
            c.Add(content.animalsFile, a.line, "sizes must be above 0.2 and at most 6 (w, h) and 8 (l)");
        }
        if (!(a.ride > 0.3f && a.ride <= a.h + 1.0f)) {
            c.Add(content.animalsFile, a.line, "ride must be above 0.3 and at most h + 1");
        }
        if (!(a.sensorAhead >= 0.0f && a.sensorAhead <= 20.0f && a.wallSensorAhead > 0.0f && a.wallSensorAhead <= 30.0f)) {
            c.Add(content.animalsFile, a.line, "sensor reaches must be 0 to 20 (sensor) and above 0 to 30 (wallSensor)");
        }
    }
    for (const auto& def : animals) {
        if (looks.count(def.id) == 0) {
            c.Add(content.animalsFile, 0, "animal " + std::to_string(def.id) + " of NPCList has no look");
        }
    }
    // Group templates.
    std::set<int> groups;
    for (const auto& g : content.groups) {
        if (!groups.insert(g.number).second) {
            c.Add(content.groupsFile, g.line, "group " + std::to_string(g.number) + " is given twice");
        }
        for (const auto& def : animals) {
            if (def.id == g.number) {
                c.Add(content.groupsFile, g.line,
                      "group " + std::to_string(g.number) + " has the number of an animal (both are templates NPC_<n>)");
            }
        }
        if (g.number < 1 || g.number >= 100000) c.Add(content.groupsFile, g.line, "group numbers are 1 to 99999");
        if (g.theme < 1 || g.theme > 4) c.Add(content.groupsFile, g.line, "a group's theme is 1 to 4");
        if (g.members.size() < 2) c.Add(content.groupsFile, g.line, "a group has at least two members");
        for (const auto& m : g.members) {
            const common::AnimalDef* def = nullptr;
            for (const auto& a : animals) {
                if (a.id == m.number) def = &a;
            }
            if (def == nullptr) {
                c.Add(content.groupsFile, m.line, "member " + std::to_string(m.number) + " is not in NPCList");
            } else {
                if (def->theme != g.theme) {
                    c.Add(content.groupsFile, m.line, "member " + std::to_string(m.number) + " is of another theme");
                }
                if (def->danger) c.Add(content.groupsFile, m.line, "a group has no dangerous members");
            }
            if (std::abs(m.x) > 12.0f || std::abs(m.z) > 10.0f) {
                c.Add(content.groupsFile, m.line, "a member stands within 12 across and 10 along of its group");
            }
        }
    }
    // Themes are numbered from 1 and stored from 0. The 4 here and in WorldContentFileNames must
    // agree with common::kThemeCount, which bounds the loop that parses them.
    for (int t = 1; t <= 4; ++t) {
        CheckStage(c, content, t, animals);
        CheckTheme(c, content, t);
    }
    return out;
}

}  // namespace game
