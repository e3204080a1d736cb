/*
 * Turns the text of one voxel model into a Model and then into triangles. ParseModel feeds the
 * text line by line to a Parser, whose handlers fill the Model and add a Diagnostic for each
 * fault; drawing statements act on the part started last, so the order of lines matters. Finish
 * then makes the checks that need the whole file. BakeModel expects a Model that ParseModel
 * accepted: it records every occupied cell, groups the parts, finds the exposed faces of each
 * group, merges equal ones into quads and appends them to a ModelFile that many models share.
 */
#include "apps/modelc/ModelCompiler.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <set>
#include <sstream>
#include <unordered_set>

#include <glm/common.hpp>
#include <glm/vec3.hpp>

namespace modelc {

namespace {

using engine::render::ModelVertex;
using engine::render::PartMotion;

// Coordinates stay within this distance of the origin, so a typo cannot ask for a huge grid.
constexpr int kMaxCoordinate = 96;
// Limit for the whole model, summed over its parts; Room compares against it after a statement has
// changed the current part.
constexpr std::size_t kMaxVoxels = 400000;

// Splits on any run of whitespace, so a returned word is never empty and callers may read its
// first character without a check.
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Accepts only a string that is a number from end to end: "12x" stops at the x, so p differs from
// e and the result is false. An empty string fails too.
bool ToInt(const std::string& s, int& v) {
    const char* b = s.data();
    const char* e = b + s.size();
    // from_chars takes a minus sign but not a plus sign, so a leading plus is stepped over here.
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, v);
    return ec == std::errc() && p == e;
}

// stof throws on text that is no number or is out of range, and the catch turns that into false.
// It also accepts a numeric prefix and words such as "inf" and "nan", which the length and
// isfinite tests reject.
bool ToFloat(const std::string& s, float& v) {
    try {
        std::size_t used = 0;
        v = std::stof(s, &used);
        return used == s.size() && std::isfinite(v);
    } catch (...) {
        return false;
    }
}

// One to 64 characters. The lambda takes unsigned char because islower and isdigit are undefined
// for negative char values, which bytes outside ASCII can give.
bool ValidName(const std::string& s) {
    if (s.empty() || s.size() > 64) return false;
    return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::islower(c) || std::isdigit(c) || c == '_'; });
}

// Packs a cell into one integer for the hash sets. Adding 1024 makes small negative coordinates
// positive, so -1 becomes 1023; each axis keeps 17 bits and the shifts are 21 apart, so the fields
// cannot overlap. Cells stay distinct as long as each coordinate is at least -1024, with ample
// room above.
std::uint64_t Key(int x, int y, int z) {
    auto u = [](int v) { return static_cast<std::uint64_t>(static_cast<std::uint32_t>(v + 1024) & 0x1FFFFu); };
    return (u(x) << 42) | (u(y) << 21) | u(z);
}

// Holds the state for one source text: the palette, the current line and the part being drawn. A
// handler that finds a fault reports it and returns, so later lines are still checked.
class Parser {
public:
    Parser(const std::string& file, Model& model, std::vector<Diagnostic>& errors)
        : file_(file), model_(model), errors_(errors) {}

    // Strips the comment, checks that the model line came first and passes the words to the
    // handler for the first word.
    void Line(const std::string& raw, int lineNo) {
        line_ = lineNo;
        // "#" at the start of a word begins a comment, except for a colour's value ("color K #aabbcc").
        std::vector<std::string> w;
        for (const std::string& word : Words(raw)) {
            // True only for the third word of a color line, when two words have been kept already;
            // a fourth word beginning with # starts a comment again.
            const bool colourValue = w.size() == 2 && w[0] == "color";
            if (word[0] == '#' && !colourValue) break;
            w.push_back(word);
        }
        if (w.empty()) return;
        const std::string& k = w[0];
        if (model_.name.empty() && k != "model") {
            Error("the file must begin with \"model NAME\"");
            // A placeholder that makes the name non-empty, so this error appears once instead of
            // on every following line.
            model_.name = "?";
            return;
        }
        if (k == "model") return ModelLine(w);
        if (k == "color") return ColorLine(w);
        if (k == "alias") return AliasLine(w);
        if (k == "part") return PartLine(w);
        if (k == "box" || k == "paint" || k == "carve") return BoxLine(w);
        if (k == "ball") return BallLine(w);
        if (k == "stripes") return StripesLine(w);
        if (k == "mirror") return MirrorLine(w);
        Error("unknown statement \"" + k + "\" (model, alias, color, part, box, ball, paint, stripes, carve, mirror)");
    }

    // Runs after the last line, because a part may be filled or carved empty by any line up to the
    // next part. It moves line_ back to the line that each error is about.
    void Finish() {
        if (model_.name.empty()) {
            line_ = 1;
            Error("empty model file: it must begin with \"model NAME\"");
            return;
        }
        if (model_.parts.empty()) {
            line_ = modelLine_;
            Error("the model has no parts");
        }
        for (std::size_t i = 0; i < model_.parts.size(); ++i) {
            if (model_.parts[i].voxels.empty()) {
                // partLines_ has one entry for each entry of model_.parts, pushed in the same
                // handler, so the index i fits both.
                line_ = partLines_[i];
                Error("part \"" + model_.parts[i].name + "\" has no voxels");
            }
        }
    }

private:
    void Error(const std::string& message) { errors_.push_back({file_, line_, message}); }

    // Counts the keyword itself as a word, so "mirror x" has the count 2. Both limits are
    // inclusive.
    bool Count(const std::vector<std::string>& w, std::size_t min, std::size_t max, const char* usage) {
        if (w.size() < min || w.size() > max) {
            Error(std::string("expected \"") + usage + "\"");
            return false;
        }
        return true;
    }

    // Reads a whole-number coordinate, -96 and 96 included, and reports the fault itself so that
    // callers only pass on the false.
    bool Coord(const std::string& s, int& v) {
        if (!ToInt(s, v)) {
            Error("\"" + s + "\" is not a whole number");
            return false;
        }
        if (std::abs(v) > kMaxCoordinate) {
            Error("coordinate " + s + " is outside -" + std::to_string(kMaxCoordinate) + ".." +
                  std::to_string(kMaxCoordinate));
            return false;
        }
        return true;
    }

    // The counterpart of Coord for fractions, used for pivots, ball centres and radii; it has the
    // same limits.
    bool Number(const std::string& s, float& v) {
        if (!ToFloat(s, v) || std::abs(v) > static_cast<float>(kMaxCoordinate)) {
            Error("\"" + s + "\" is not a number within -" + std::to_string(kMaxCoordinate) + ".." +
                  std::to_string(kMaxCoordinate));
            return false;
        }
        return true;
    }

    // The palette is filled as lines are read, so a colour has to be declared above its first use.
    // Keys are case-sensitive: "a" and "A" are two colours.
    bool Colour(const std::string& s, std::uint32_t& c) {
        auto it = palette_.find(s);
        if (it == palette_.end()) {
            Error("colour \"" + s + "\" is not in the palette (declare it with \"color " + s + " RRGGBB\")");
            return false;
        }
        c = it->second;
        return true;
    }

    // The pointer leads into the parts vector and becomes invalid when PartLine adds another part,
    // so each handler asks for it anew and does not keep it.
    Part* Current(const std::string& what) {
        if (model_.parts.empty()) {
            Error("\"" + what + "\" before any part (start one with \"part NAME\")");
            return nullptr;
        }
        return &model_.parts.back();
    }

    // total_ covers the parts before the current one, which no statement can change any more;
    // adding the current size gives the model's total without counting all parts again. With
    // 300000 voxels in earlier parts, the current one may hold 100000.
    bool Room(Part& p) {
        if (total_ + p.voxels.size() > kMaxVoxels) {
            Error("the model has more than " + std::to_string(kMaxVoxels) + " voxels");
            return false;
        }
        return true;
    }

    void ModelLine(const std::vector<std::string>& w) {
        if (!model_.name.empty()) return Error("a second \"model\" line: one model per file");
        modelLine_ = line_;
        if (!Count(w, 2, 2, "model NAME")) {
            model_.name = "?";
            return;
        }
        if (!ValidName(w[1])) Error("model name \"" + w[1] + "\" must be lower-case letters, digits and _");
        // Stored even when the name is invalid, so that the lines after it are not told that the
        // model line is missing. The recorded error still makes ParseModel fail.
        model_.name = w[1];
    }

    void AliasLine(const std::vector<std::string>& w) {
        if (!Count(w, 2, 2, "alias NAME")) return;
        if (!ValidName(w[1])) return Error("alias \"" + w[1] + "\" must be lower-case letters, digits and _");
        // Catches repeats inside this model only; clashes between models are found by the program
        // that compiles them together.
        if (w[1] == model_.name || std::find(model_.aliases.begin(), model_.aliases.end(), w[1]) != model_.aliases.end()) {
            return Error("alias \"" + w[1] + "\" is given twice");
        }
        model_.aliases.push_back(w[1]);
    }

    void ColorLine(const std::vector<std::string>& w) {
        if (!Count(w, 3, 3, "color KEY RRGGBB")) return;
        if (w[1].size() != 1 || !std::isalnum(static_cast<unsigned char>(w[1][0]))) {
            return Error("a colour key is one letter or digit, not \"" + w[1] + "\"");
        }
        std::string hex = w[2];
        // The leading # is optional: "#ff8000" and "ff8000" both give 0xFF8000.
        if (!hex.empty() && hex[0] == '#') hex.erase(0, 1);
        if (hex.size() != 6 || !std::all_of(hex.begin(), hex.end(), [](unsigned char c) { return std::isxdigit(c); })) {
            return Error("\"" + w[2] + "\" is not a colour RRGGBB");
        }
        if (palette_.count(w[1]) != 0) return Error("colour \"" + w[1] + "\" is declared twice");
        // The test above leaves exactly six hex digits, so stoul cannot throw here and the value
        // fits in 24 bits.
        palette_[w[1]] = static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
    }

    // Apart from a line without a name, a faulty part line still adds its part, so the statements
    // below it have something to act on and do not raise errors of their own.
    void PartLine(const std::vector<std::string>& w) {
        if (w.size() < 2) return Error("expected \"part NAME [pivot X Y Z] [motion KIND]\"");
        Part p;
        p.name = w[1];
        if (!ValidName(p.name)) Error("part name \"" + p.name + "\" must be lower-case letters, digits and _");
        for (const Part& other : model_.parts) {
            if (other.name == p.name) Error("part \"" + p.name + "\" is defined twice");
        }
        for (std::size_t i = 2; i < w.size();) {
            if (w[i] == "pivot") {
                // The last of the three values sits at i + 3. In "part leg pivot 1 2 3" there are
                // 6 words and i is 2, so index 5 is just inside; with one value less the test
                // reports it.
                if (i + 3 >= w.size()) {
                    Error("\"pivot\" needs X Y Z");
                    break;
                }
                for (int a = 0; a < 3; ++a) Number(w[i + 1 + static_cast<std::size_t>(a)], p.pivot[a]);
                i += 4;
            } else if (w[i] == "motion" && i + 1 < w.size()) {
                const auto m = engine::render::PartMotionFromName(w[i + 1]);
                if (!m) {
                    Error("unknown motion \"" + w[i + 1] +
                          "\" (none, leg-a, leg-b, wing-l, wing-r, tail, head, arm-a, arm-b)");
                } else {
                    p.motion = *m;
                }
                i += 2;
            } else {
                Error("unexpected \"" + w[i] + "\" in a part line (pivot X Y Z, motion KIND)");
                break;
            }
        }
        // The pivot is baked into each vertex beside the motion, so a moving part has to name one
        // rather than fall back silently on the origin.
        if (p.motion != PartMotion::None && std::find(w.begin(), w.end(), "pivot") == w.end()) {
            Error("part \"" + p.name + "\" moves but has no pivot");
        }
        // Must run before the push: total_ then holds just the finished parts, and Room adds the
        // new one from its live size.
        CountParts();
        model_.parts.push_back(std::move(p));
        partLines_.push_back(line_);
    }

    void CountParts() {
        total_ = 0;
        for (const Part& p : model_.parts) total_ += p.voxels.size();
    }

    // Reads six words from index at into b as low corner, then high corner. Both corners belong to
    // the box, so equal corners mean one voxel and 0 0 0 1 1 1 means eight.
    bool Box(const std::vector<std::string>& w, std::size_t at, std::array<int, 6>& b) {
        bool ok = true;
        // Coord stands before ok so that it is called for all six words and reports each bad one;
        // the other way round, the first failure would hide the rest.
        for (std::size_t i = 0; i < 6; ++i) ok = Coord(w[at + i], b[i]) && ok;
        if (!ok) return false;
        for (int a = 0; a < 3; ++a) {
            if (b[static_cast<std::size_t>(a)] > b[static_cast<std::size_t>(a + 3)]) {
                Error("the box's first corner must not be past its second on any axis");
                return false;
            }
        }
        return true;
    }

    // Three statements share this loop. box sets each cell whether or not it was filled, paint
    // recolours only filled cells, and carve removes only filled cells and takes no colour word.
    void BoxLine(const std::vector<std::string>& w) {
        const bool carve = w[0] == "carve";
        if (!Count(w, carve ? 7 : 8, carve ? 7 : 8, carve ? "carve X0 Y0 Z0 X1 Y1 Z1" : "box|paint X0 Y0 Z0 X1 Y1 Z1 COLOUR")) return;
        Part* p = Current(w[0]);
        std::array<int, 6> b{};
        std::uint32_t c = 0;
        // A missing part was reported by Current already, but its test comes last so that bad
        // corners or an unknown colour on the same line are reported as well.
        if (!Box(w, 1, b) || (!carve && !Colour(w[7], c)) || p == nullptr) return;
        bool touched = false;
        for (int x = b[0]; x <= b[3]; ++x) {
            for (int y = b[1]; y <= b[4]; ++y) {
                for (int z = b[2]; z <= b[5]; ++z) {
                    const Voxel v{x, y, z};
                    if (w[0] == "box") {
                        p->voxels[v] = c;
                        touched = true;
                    } else if (auto it = p->voxels.find(v); it != p->voxels.end()) {
                        if (carve) {
                            // Erasing makes the iterator invalid, which does no harm because it is
                            // not used again; the loop counts coordinates and does not walk the
                            // map.
                            p->voxels.erase(it);
                        } else {
                            it->second = c;
                        }
                        touched = true;
                    }
                }
            }
        }
        // A paint or carve that hits nothing is treated as a mistake in the coordinates.
        if (!touched) Error("\"" + w[0] + "\" touches no voxel of part \"" + p->name + "\"");
        Room(*p);
    }

    // Fills an ellipsoid. Centre and radii may be fractions, and a cell belongs to it when its
    // integer position, the middle of the voxel, lies inside or on the surface.
    void BallLine(const std::vector<std::string>& w) {
        if (!Count(w, 8, 8, "ball CX CY CZ RX RY RZ COLOUR")) return;
        Part* p = Current(w[0]);
        std::array<float, 6> f{};
        bool ok = true;
        for (std::size_t i = 0; i < 6; ++i) ok = Number(w[1 + i], f[i]) && ok;
        std::uint32_t c = 0;
        if (!ok || !Colour(w[7], c) || p == nullptr) return;
        for (int a = 3; a < 6; ++a) {
            // The lower limit also keeps the divisions by the radii below away from zero.
            if (!(f[static_cast<std::size_t>(a)] >= 0.5f)) return Error("a ball's radii must be at least 0.5");
        }
        // floor and ceil widen the range to whole cells, and the distance test then drops the
        // excess. With centre 0 and all radii 1.5, x runs from -2 to 2; cell (1,1,0) gives about
        // 0.89 and is kept, (1,1,1) gives about 1.33 and is not, which leaves 19 voxels.
        for (int x = static_cast<int>(std::floor(f[0] - f[3])); x <= static_cast<int>(std::ceil(f[0] + f[3])); ++x) {
            for (int y = static_cast<int>(std::floor(f[1] - f[4])); y <= static_cast<int>(std::ceil(f[1] + f[4])); ++y) {
                for (int z = static_cast<int>(std::floor(f[2] - f[5])); z <= static_cast<int>(std::ceil(f[2] + f[5])); ++z) {
                    const float dx = (static_cast<float>(x) - f[0]) / f[3];
                    const float dy = (static_cast<float>(y) - f[1]) / f[4];
                    const float dz = (static_cast<float>(z) - f[2]) / f[5];
                    if (dx * dx + dy * dy + dz * dz <= 1.0f) p->voxels[{x, y, z}] = c;
                }
            }
        }
        Room(*p);
    }

    // Recolours filled cells in repeating bands across the chosen axis and never adds a voxel. The
    // six corner words are optional, hence 5 or 11 words.
    void StripesLine(const std::vector<std::string>& w) {
        if (w.size() != 5 && w.size() != 11) {
            return Error("expected \"stripes x|y|z PERIOD WIDTH COLOUR [X0 Y0 Z0 X1 Y1 Z1]\"");
        }
        Part* p = Current(w[0]);
        int axis = -1;
        if (w[1] == "x") axis = 0;
        if (w[1] == "y") axis = 1;
        if (w[1] == "z") axis = 2;
        if (axis < 0) return Error("stripes run along x, y or z, not \"" + w[1] + "\"");
        int period = 0, width = 0;
        if (!ToInt(w[2], period) || period < 2 || period > 32) return Error("a stripe period is a whole number 2..32");
        if (!ToInt(w[3], width) || width < 1 || width >= period) return Error("a stripe width is 1..period-1");
        std::uint32_t c = 0;
        if (!Colour(w[4], c)) return;
        // Without corners, the range is the full span that Coord allows.
        std::array<int, 6> b = {-kMaxCoordinate, -kMaxCoordinate, -kMaxCoordinate, kMaxCoordinate, kMaxCoordinate, kMaxCoordinate};
        if (w.size() == 11 && !Box(w, 5, b)) return;
        if (p == nullptr) return;
        bool touched = false;
        for (auto& [v, colour] : p->voxels) {
            const int at[3] = {v.x, v.y, v.z};
            if (v.x < b[0] || v.y < b[1] || v.z < b[2] || v.x > b[3] || v.y > b[4] || v.z > b[5]) continue;
            // The remainder of a negative number is negative in C++, so it is shifted into
            // 0..period-1. With period 4, position -1 gives -1, then 3, so the bands continue
            // evenly through the origin.
            const int m = ((at[axis] % period) + period) % period;
            if (m < width) {
                colour = c;
                touched = true;
            }
        }
        if (!touched) Error("\"stripes\" touches no voxel of part \"" + p->name + "\"");
    }

    // Copies the cells the current part has at this point; voxels drawn on later lines are not
    // mirrored.
    void MirrorLine(const std::vector<std::string>& w) {
        if (!Count(w, 2, 2, "mirror x")) return;
        if (w[1] != "x") return Error("models mirror across x = 0 only (\"mirror x\")");
        Part* p = Current(w[0]);
        if (p == nullptr) return;
        // The copies are gathered first, since adding to the map during the walk could make the
        // loop visit cells it has just added.
        std::vector<std::pair<Voxel, std::uint32_t>> add;
        for (const auto& [v, c] : p->voxels) {
            if (v.x != 0) add.push_back({{-v.x, v.y, v.z}, c});
        }
        // emplace leaves a filled cell alone. If (3,1,0) is red and (-3,1,0) is already blue, both
        // keep their colours.
        for (const auto& [v, c] : add) p->voxels.emplace(v, c);
        Room(*p);
    }

    // The three references belong to ParseModel's caller or its arguments, so a Parser must not
    // outlive that call.
    const std::string& file_;
    Model& model_;
    std::vector<Diagnostic>& errors_;
    std::map<std::string, std::uint32_t> palette_;
    // Source line of each part, in the same order as model_.parts, for errors that Finish reports.
    std::vector<int> partLines_;
    // The line that Error attaches to a message; Line sets it before anything can fail.
    int line_ = 0;
    // Stays 1 when no model line was read, so that Finish still has a line to report.
    int modelLine_ = 1;
    std::size_t total_ = 0;
};

// What one cell of a slice shows. Two faces may join into a quad only if colour and all four
// corner levels agree; ao follows the corner order of du and dv in BakeModel.
struct FaceKey {
    std::uint32_t colour = 0;
    std::array<std::uint8_t, 4> ao{};
    bool present = false;
    bool operator==(const FaceKey& o) const { return present == o.present && colour == o.colour && ao == o.ao; }
};

}  // namespace

// Adds up the parts separately, so a cell filled in two parts counts twice.
std::size_t Model::voxelCount() const {
    std::size_t n = 0;
    for (const Part& p : parts) n += p.voxels.size();
    return n;
}

bool ParseModel(const std::string& text, const std::string& file, Model& out, std::vector<Diagnostic>& errors) {
    // Clears whatever the caller's Model held before. After a failure it contains what could be
    // read, which is not fit for baking.
    out = {};
    out.file = file;
    // The caller may pass one error list for many files, so success means that this call added
    // nothing, not that the list is empty.
    const std::size_t before = errors.size();
    Parser parser(file, out, errors);
    std::istringstream in(text);
    int lineNo = 0;
    for (std::string line; std::getline(in, line);) {
        ++lineNo;
        // Lets files with Windows line ends parse like the others.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        parser.Line(line, lineNo);
    }
    parser.Finish();
    return errors.size() == before;
}

// Needs at least one voxel in the model, which ParseModel ensures by rejecting empty parts;
// otherwise the bounds would keep their extreme starting values.
void BakeModel(const Model& model, engine::render::ModelFile& into) {
    // Cells of all parts together, used for shading only, so a part at rest darkens its neighbours
    // even if it moves. Which faces are hidden is decided by the set of each group.
    std::unordered_set<std::uint64_t> occupied;
    glm::ivec3 lo(1 << 20), hi(-(1 << 20));
    for (const Part& p : model.parts) {
        for (const auto& [v, c] : p.voxels) {
            occupied.insert(Key(v.x, v.y, v.z));
            lo = glm::min(lo, glm::ivec3(v.x, v.y, v.z));
            hi = glm::max(hi, glm::ivec3(v.x, v.y, v.z));
        }
    }
    engine::render::ModelEntry entry;
    entry.name = model.name;
    // A voxel is centred on its integer position and reaches half a unit each way: cells 0..3 span
    // -0.5 to 3.5. The bounds describe the model at rest, without motion.
    entry.boundsMin = glm::vec3(lo) - 0.5f;
    entry.boundsMax = glm::vec3(hi) + 0.5f;
    entry.firstIndex = static_cast<std::uint32_t>(into.indices.size());
    auto occ = [&](glm::ivec3 p) { return occupied.count(Key(p.x, p.y, p.z)) != 0 ? 1 : 0; };
    // Ambient occlusion levels: 0 = both sides blocked ... 3 = open.
    static constexpr float kAo[4] = {0.52f, 0.68f, 0.84f, 1.0f};

    // The parts that never move are meshed as one: the faces between them can never be seen,
    // and a face of one colour runs across them as one quad. Where two of them overlap, the one
    // written later gives the colour. Each moving part keeps its own faces (a swinging leg must
    // not open a hole in the body).
    std::vector<Part> groups;
    {
        // Keeps the default pivot and no motion, so pivots given to parts that do not move are not
        // carried into the mesh.
        Part rigid;
        rigid.name = "rigid";
        for (const Part& p : model.parts) {
            if (p.motion != engine::render::PartMotion::None) continue;
            for (const auto& [v, c] : p.voxels) rigid.voxels[v] = c;
        }
        if (!rigid.voxels.empty()) groups.push_back(std::move(rigid));
        for (const Part& p : model.parts) {
            if (p.motion != engine::render::PartMotion::None) groups.push_back(p);
        }
    }
    for (const Part& part : groups) {
        // An empty group would leave plo above phi and give the mask below a meaningless size.
        if (part.voxels.empty()) continue;
        glm::ivec3 plo(1 << 20), phi(-(1 << 20));
        std::unordered_set<std::uint64_t> mine;
        for (const auto& [v, c] : part.voxels) {
            mine.insert(Key(v.x, v.y, v.z));
            plo = glm::min(plo, glm::ivec3(v.x, v.y, v.z));
            phi = glm::max(phi, glm::ivec3(v.x, v.y, v.z));
        }
        // One pass for each face direction: dir / 2 is the axis, and even values look along its
        // positive side. dir 3 is therefore -y.
        for (int dir = 0; dir < 6; ++dir) {
            const int a = dir / 2;
            const int s = (dir % 2 == 0) ? 1 : -1;
            // The other two axes in cyclic order, so that u cross v points along +a. The winding
            // of the triangles relies on this.
            const int ua = (a + 1) % 3, va = (a + 2) % 3;
            glm::ivec3 ea(0), eu(0), ev(0);
            ea[a] = s;
            eu[ua] = 1;
            ev[va] = 1;
            const int uw = phi[ua] - plo[ua] + 1, vw = phi[va] - plo[va] + 1;
            // One slice of faces seen from the front, stored with v running fastest: cell (iu, iv)
            // is at iu * vw + iv.
            std::vector<FaceKey> mask(static_cast<std::size_t>(uw * vw));
            for (int slice = plo[a]; slice <= phi[a]; ++slice) {
                std::fill(mask.begin(), mask.end(), FaceKey{});
                bool any = false;
                for (int iu = 0; iu < uw; ++iu) {
                    for (int iv = 0; iv < vw; ++iv) {
                        glm::ivec3 p(0);
                        p[a] = slice;
                        p[ua] = plo[ua] + iu;
                        p[va] = plo[va] + iv;
                        auto it = part.voxels.find({p.x, p.y, p.z});
                        if (it == part.voxels.end()) continue;
                        const glm::ivec3 q = p + ea;
                        // A face against a cell of the same group is hidden and left out. A
                        // neighbour in another group does not count, since it may move away.
                        if (mine.count(Key(q.x, q.y, q.z)) != 0) continue;
                        FaceKey& f = mask[static_cast<std::size_t>(iu * vw + iv)];
                        f.present = true;
                        f.colour = it->second;
                        // Corner offsets in the same order as cu and cv below, so that ao[k]
                        // shades corner k of the quad.
                        static constexpr int du[4] = {-1, 1, 1, -1};
                        static constexpr int dv[4] = {-1, -1, 1, 1};
                        for (int k = 0; k < 4; ++k) {
                            // Looks at the cells in front of the face: two beside the corner and
                            // one diagonal. With both sides filled the diagonal no longer matters
                            // and the level is 0; otherwise each filled cell takes one off, so one
                            // side plus the diagonal gives 3 - 2 = 1.
                            const int s1 = occ(q + du[k] * eu), s2 = occ(q + dv[k] * ev), cc = occ(q + du[k] * eu + dv[k] * ev);
                            f.ao[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>((s1 != 0 && s2 != 0) ? 0 : 3 - (s1 + s2 + cc));
                        }
                        any = true;
                    }
                }
                if (!any) continue;
                // Greedy: grow each face along v, then the run along u while the whole row matches.
                for (int iu = 0; iu < uw; ++iu) {
                    for (int iv = 0; iv < vw;) {
                        // A copy, not a reference, because the cell's present flag is cleared
                        // before the key is used for the corners.
                        const FaceKey key = mask[static_cast<std::size_t>(iu * vw + iv)];
                        if (!key.present) {
                            ++iv;
                            continue;
                        }
                        int h = 1;
                        while (iv + h < vw && mask[static_cast<std::size_t>(iu * vw + iv + h)] == key) ++h;
                        int wlen = 1;
                        // Takes the next row only if all h cells match, so the result stays a
                        // rectangle. A patch of 3 by 2 equal faces becomes one quad.
                        for (; iu + wlen < uw; ++wlen) {
                            bool row = true;
                            for (int k = 0; k < h && row; ++k) row = mask[static_cast<std::size_t>((iu + wlen) * vw + iv + k)] == key;
                            if (!row) break;
                        }
                        // Marks the covered cells as done; without this, later rows would draw
                        // them again.
                        for (int x = 0; x < wlen; ++x) {
                            for (int k = 0; k < h; ++k) mask[static_cast<std::size_t>((iu + x) * vw + iv + k)].present = false;
                        }
                        // The quad's corners in (u, v): (0,0) (1,0) (1,1) (0,1).
                        const float plane = static_cast<float>(slice) + 0.5f * static_cast<float>(s);
                        // Edges lie half a unit outside the cell centres, like the bounds: a run
                        // of 3 cells starting at 2 goes from 1.5 to 4.5.
                        const float u0 = static_cast<float>(plo[ua] + iu) - 0.5f, u1 = u0 + static_cast<float>(wlen);
                        const float v0 = static_cast<float>(plo[va] + iv) - 0.5f, v1 = v0 + static_cast<float>(h);
                        const float cu[4] = {u0, u1, u1, u0};
                        const float cv[4] = {v0, v0, v1, v1};
                        // Indices count from the start of the shared vertex list, not from the
                        // start of this model, so this has to be read before the four corners are
                        // added.
                        const auto base = static_cast<std::uint32_t>(into.vertices.size());
                        for (int k = 0; k < 4; ++k) {
                            ModelVertex vx{};
                            float pos[3];
                            pos[a] = plane;
                            pos[ua] = cu[k];
                            pos[va] = cv[k];
                            for (int i = 0; i < 3; ++i) {
                                vx.position[i] = pos[i];
                                vx.pivot[i] = part.pivot[i];
                                vx.normal[i] = static_cast<std::int8_t>(ea[i]);
                            }
                            // The shading is multiplied into the colour itself: a channel of 200
                            // at level 0 becomes 104. Factors never exceed 1, so the result fits
                            // in a byte.
                            const float l = kAo[key.ao[static_cast<std::size_t>(k)]];
                            vx.color[0] = static_cast<std::uint8_t>(std::lround(static_cast<float>((key.colour >> 16) & 0xFF) * l));
                            vx.color[1] = static_cast<std::uint8_t>(std::lround(static_cast<float>((key.colour >> 8) & 0xFF) * l));
                            vx.color[2] = static_cast<std::uint8_t>(std::lround(static_cast<float>(key.colour & 0xFF) * l));
                            vx.color[3] = 255;
                            vx.motion = static_cast<std::uint8_t>(part.motion);
                            into.vertices.push_back(vx);
                        }
                        // Split along the diagonal that keeps the occlusion gradient smooth.
                        const bool flip = key.ao[0] + key.ao[2] < key.ao[1] + key.ao[3];
                        std::array<std::uint32_t, 6> tri = flip ? std::array<std::uint32_t, 6>{0, 1, 3, 1, 2, 3}
                                                                : std::array<std::uint32_t, 6>{0, 1, 2, 0, 2, 3};
                        // Faces on the negative side are seen from behind the u-v plane, so two
                        // corners of each triangle change places to keep the winding the same as
                        // seen from outside.
                        if (s < 0) {
                            std::swap(tri[1], tri[2]);
                            std::swap(tri[4], tri[5]);
                        }
                        for (std::uint32_t t : tri) into.indices.push_back(base + t);
                        iv += h;
                    }
                }
            }
        }
    }
    // Can only be taken once all groups are written; together with firstIndex it marks this
    // model's range in the shared list.
    entry.indexCount = static_cast<std::uint32_t>(into.indices.size()) - entry.firstIndex;
    into.models.push_back(entry);
    // An alias is a further table entry with the same index range and bounds, so it adds no
    // geometry.
    for (const std::string& alias : model.aliases) {
        entry.name = alias;
        into.models.push_back(entry);
    }
}

}  // namespace modelc
