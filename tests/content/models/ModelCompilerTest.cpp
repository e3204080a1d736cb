// The model compiler: bad sources fail with the file and line of each fault; good ones bake into
// greedy-meshed, occluded, posable meshes; the baked file reads back; and the packaged models
// cover every animal kind, every character and the props the world names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "apps/modelc/ModelCompiler.h"

namespace {

using engine::render::ModelFile;
using engine::render::PartMotion;

std::vector<modelc::Diagnostic> Errors(const std::string& text, modelc::Model* out = nullptr) {
    std::vector<modelc::Diagnostic> errors;
    modelc::Model m;
    modelc::ParseModel(text, "bad.model", m, errors);
    if (out != nullptr) *out = m;
    return errors;
}

TEST(ModelCompiler, BadSourcesNameFileAndLine) {
    struct Case {
        const char* text;
        int line;
        const char* words;
    };
    const Case cases[] = {
        {"part body\n", 1, "must begin with \"model NAME\""},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 1 1 G\n", 4, "colour \"G\" is not in the palette"},
        {"model cube\ncolor R ff00\n", 2, "not a colour RRGGBB"},
        {"model cube\ncolor R ff0000\nbox 0 0 0 1 1 1 R\n", 3, "before any part"},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 x 1 R\n", 4, "not a whole number"},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 500 1 1 R\n", 4, "outside"},
        {"model cube\ncolor R ff0000\npart body\nbox 2 0 0 1 1 1 R\n", 4, "first corner"},
        {"model cube\ncolor R ff0000\npart leg motion leg-a\nbox 0 0 0 1 1 1 R\n", 3, "has no pivot"},
        {"model cube\ncolor R ff0000\npart leg pivot 0 0 0 motion hop\nbox 0 0 0 1 1 1 R\n", 3, "unknown motion"},
        {"model cube\ncolor R ff0000\npart body\n", 3, "has no voxels"},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 1 1 R\nwobble\n", 5, "unknown statement"},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 1 1 R\npaint 5 5 5 6 6 6 R\n", 5, "touches no voxel"},
        {"model Cube\n", 1, "lower-case"},
        {"model cube\ncolor R ff0000\ncolor R 00ff00\npart body\nbox 0 0 0 1 1 1 R\n", 3, "declared twice"},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 1 1 R\npart body\nbox 0 0 0 1 1 1 R\n", 5, "defined twice"},
        {"model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 1 1 R\nstripes w 2 1 R\n", 5, "along x, y or z"},
    };
    for (const Case& c : cases) {
        const auto errors = Errors(c.text);
        ASSERT_FALSE(errors.empty()) << c.text;
        const std::string text = errors.front().Text();
        EXPECT_EQ(errors.front().line, c.line) << text;
        EXPECT_NE(text.find("bad.model:" + std::to_string(c.line) + ": error: "), std::string::npos) << text;
        EXPECT_NE(text.find(c.words), std::string::npos) << text;
    }
}

TEST(ModelCompiler, EveryBadLineIsReported) {
    const auto errors = Errors("model cube\ncolor R ff0000\npart body\nbox 0 0 0 1 1 1 Q\nbox 0 0 0 1 1 1 R\nfrob\n");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].line, 4);
    EXPECT_EQ(errors[1].line, 6);
}

TEST(ModelCompiler, ShapesFillPaintStripeCarveAndMirror) {
    modelc::Model m;
    const auto errors = Errors(
        "model thing   # a comment\n"
        "color R #ff0000\ncolor B 0000ff\n"
        "part body\n"
        "box 1 0 0 3 0 0 R\n"  // three voxels at x 1..3
        "mirror x\n"           // and at -1..-3
        "stripes x 2 1 B\n"    // even x recoloured
        "carve 3 0 0 3 0 0\n"
        "part ball\nball 0 5 0 1 1 1 R\n",
        &m);
    ASSERT_TRUE(errors.empty()) << errors.front().Text();
    ASSERT_EQ(m.parts.size(), 2u);
    const auto& body = m.parts[0].voxels;
    EXPECT_EQ(body.size(), 5u);
    EXPECT_EQ(body.count({3, 0, 0}), 0u);
    EXPECT_EQ(body.at({-3, 0, 0}), 0xff0000u);
    EXPECT_EQ(body.at({2, 0, 0}), 0x0000ffu);
    EXPECT_EQ(body.at({-2, 0, 0}), 0x0000ffu);
    EXPECT_EQ(m.parts[1].voxels.size(), 7u);  // a radius-1 ball: the centre and its six neighbours
}

TEST(ModelCompiler, GreedyMeshingMergesFacesOfOneColour) {
    modelc::Model m;
    ASSERT_TRUE(Errors("model slab\ncolor R ff0000\npart body\nbox 0 0 0 7 0 7 R\n", &m).empty());
    ModelFile f;
    modelc::BakeModel(m, f);
    // 64 voxels in one flat slab: each of the six sides is one quad.
    EXPECT_EQ(f.indices.size(), 6u * 6u);
    EXPECT_EQ(f.vertices.size(), 6u * 4u);
    EXPECT_EQ(f.models.at(0).boundsMin, glm::vec3(-0.5f));
    EXPECT_EQ(f.models.at(0).boundsMax, glm::vec3(7.5f, 0.5f, 7.5f));
}

TEST(ModelCompiler, CornersBesideAWallAreDarker) {
    modelc::Model m;
    // A floor with a wall standing on its far edge: the floor's top face darkens where it meets it.
    ASSERT_TRUE(Errors("model corner\ncolor W ffffff\npart body\nbox 0 0 0 3 0 3 W\nbox 0 1 3 3 3 3 W\n", &m).empty());
    ModelFile f;
    modelc::BakeModel(m, f);
    int dark = 0, lit = 0;
    for (const auto& v : f.vertices) {
        if (v.normal[1] != 1 || v.position[1] != 0.5f) continue;  // the floor's top
        (v.color[0] < 255 ? dark : lit)++;
    }
    EXPECT_GT(dark, 0);
    EXPECT_GT(lit, 0);
}

TEST(ModelCompiler, PartsCarryPivotAndMotion) {
    modelc::Model m;
    ASSERT_TRUE(Errors("model legs\ncolor W ffffff\npart body\nbox 0 2 0 0 2 0 W\n"
                       "part leg pivot 0 1.5 0 motion leg-b\nbox 0 0 0 0 1 0 W\n",
                       &m)
                    .empty());
    ModelFile f;
    modelc::BakeModel(m, f);
    int legVertices = 0;
    for (const auto& v : f.vertices) {
        if (v.motion == static_cast<std::uint8_t>(PartMotion::LegB)) {
            ++legVertices;
            EXPECT_FLOAT_EQ(v.pivot[1], 1.5f);
        }
    }
    EXPECT_EQ(legVertices, 24);  // the leg is its own box of six faces, even where it meets the body
}

TEST(ModelCompiler, PartsThatNeverMoveAreMeshedAsOne) {
    // Two still parts side by side make one bar of six quads (no faces where they meet, one quad
    // per side across both); a moving part beside them keeps all six of its own.
    struct Case {
        const char* source;
        std::size_t quads;
    };
    const Case cases[] = {
        {"model bar\ncolor R ff0000\npart a\nbox 0 0 0 1 0 0 R\npart b\nbox 2 0 0 3 0 0 R\n", 6},
        {"model bar\ncolor R ff0000\npart a\nbox 0 0 0 1 0 0 R\npart b pivot 2 0 0 motion tail\nbox 2 0 0 3 0 0 R\n", 12},
        // overlapping still parts: the later one's colour, and still one box
        {"model bar\ncolor R ff0000\ncolor G 00ff00\npart a\nbox 0 0 0 1 0 0 R\npart b\nbox 0 0 0 1 0 0 G\n", 6},
    };
    for (const Case& c : cases) {
        modelc::Model m;
        ASSERT_TRUE(Errors(c.source, &m).empty()) << c.source;
        ModelFile f;
        modelc::BakeModel(m, f);
        EXPECT_EQ(f.indices.size(), c.quads * 6u) << c.source;
    }
    modelc::Model m;
    ASSERT_TRUE(Errors(cases[2].source, &m).empty());
    ModelFile f;
    modelc::BakeModel(m, f);
    for (const auto& v : f.vertices) EXPECT_EQ(v.color[0], 0) << "the later part's colour is the one kept";
}

TEST(ModelFile, RoundTripsAndRejectsDamage) {
    modelc::Model m;
    ASSERT_TRUE(Errors("model cube\nalias npc_1\ncolor W ffffff\npart body\nbox 0 0 0 1 1 1 W\n", &m).empty());
    ModelFile f;
    modelc::BakeModel(m, f);
    ASSERT_EQ(f.models.size(), 2u);
    const auto bytes = f.Encode();
    ModelFile back;
    std::string error;
    ASSERT_TRUE(ModelFile::Decode(bytes, back, &error)) << error;
    ASSERT_NE(back.Find("npc_1"), nullptr);
    EXPECT_EQ(back.Find("npc_1")->indexCount, back.Find("cube")->indexCount);
    EXPECT_EQ(back.vertices.size(), f.vertices.size());
    auto cut = bytes;
    cut.resize(cut.size() - 3);
    EXPECT_FALSE(ModelFile::Decode(cut, back, &error));
    auto badIndex = bytes;
    badIndex[badIndex.size() - 1] = 0x7f;  // the last index far past the vertices
    EXPECT_FALSE(ModelFile::Decode(badIndex, back, &error));
    auto badMagic = bytes;
    badMagic[0] = 'X';
    EXPECT_FALSE(ModelFile::Decode(badMagic, back, &error));
}

std::string Slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What the game names: every animal number, every character's and tail effect's model, and the
// world's shapes.
TEST(PackagedModels, CoverEveryAnimalCharacterAndProp) {
    const std::filesystem::path package = std::filesystem::path(HERDHOP_BINARY_DIR) / "package" / "Models" / "models.bin";
    const std::string text = Slurp(package);
    ASSERT_FALSE(text.empty()) << "no baked models at " << package;
    ModelFile f;
    std::string error;
    ASSERT_TRUE(ModelFile::Decode(std::vector<std::uint8_t>(text.begin(), text.end()), f, &error)) << error;

    std::set<std::string> wanted;
    const std::string src = HERDHOP_SOURCE_DIR;
    const std::string animals = Slurp(src + "/content/world/Animals.xml");
    const std::regex number("Number=\"(\\d+)\"");
    for (std::sregex_iterator it(animals.begin(), animals.end(), number), end; it != end; ++it) {
        wanted.insert("npc_" + (*it)[1].str());
    }
    EXPECT_EQ(wanted.size(), 28u);
    std::istringstream cha(Slurp(src + "/content/sheets/ChaList.tsv"));
    for (std::string line; std::getline(cha, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("id\t", 0) == 0) continue;
        wanted.insert(line.substr(line.rfind('\t') + 1));
    }
    // Every tail effect's model (the third column of the effect table).
    std::istringstream effects(Slurp(src + "/content/sheets/EffectList.tsv"));
    for (std::string line; std::getline(effects, line);) {
        if (line.empty() || line[0] == '#' || line.rfind("id\t", 0) == 0) continue;
        std::istringstream cols(line);
        std::string c;
        for (int k = 0; k < 3 && std::getline(cols, c, '\t'); ++k) {
        }
        wanted.insert(c);
    }
    for (const char* prop : {"coin", "spring", "bush", "lion", "eagle", "tree", "acacia", "fern", "rock", "basalt",
                             "snowmound", "emberrock", "iceblock", "post", "banner", "mark"}) {
        wanted.insert(prop);
    }
    for (const std::string& name : wanted) EXPECT_NE(f.Find(name), nullptr) << "no model named " << name;
}

}  // namespace
