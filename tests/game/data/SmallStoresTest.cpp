// The text lookup, the server addresses and the masked value wrapper.
#include <gtest/gtest.h>

#include "game/data/Obscured.h"
#include "game/data/Sinfo.h"
#include "game/data/TextManager.h"
#include "tests/game/data/DataFixture.h"

using game::Obscured;
using game::Sinfo;
using game::TextManager;

TEST(TextManager, AnswersTheStoredTextOrTheKey) {
    engine::Engine e;
    EXPECT_EQ(TextManager::GetText("Char_0"), "Char_0");
    EXPECT_EQ(TextManager::GetText(""), "");
    TextManager::Get().textTable["Char_0"] = "Tumbo";
    TextManager::Get().textTable["Char_1"] = "";
    EXPECT_EQ(TextManager::GetText("Char_0"), "Tumbo");
    EXPECT_EQ(TextManager::GetText("Char_1"), "Char_1");  // an empty stored text gives the key
    // Error texts have a table of their own, with the same fallback: the key comes back until an
    // entry is stored.
    EXPECT_EQ(TextManager::GetErrorText("E1"), "E1");
    TextManager::Get().errorText["E1"] = "Broken";
    EXPECT_EQ(TextManager::GetErrorText("E1"), "Broken");
    EXPECT_EQ(TextManager::Get().defaultLanguage, "language-ko");
    EXPECT_EQ(TextManager::Get().langFileName[3], "language-cn");
}

TEST(Sinfo, DefaultsAndAddressSettings) {
    engine::Engine e;
    EXPECT_EQ(Sinfo::Get_Uri(), Sinfo::kDefaultUri);
    EXPECT_EQ(Sinfo::Get_Cdn_Server(), Sinfo::kDefaultCdn);
    struct Case {
        const char* given;
        const char* stored;  // nullptr: refused
    };
    // An accepted address is stored with a closing slash, added only where it is missing. The
    // refused ones have another scheme, no host, a query, a user name before the host, or no text
    // at all.
    const Case cases[] = {
        {"http://127.0.0.1:41234", "http://127.0.0.1:41234/"},
        {"https://game.example.org/api/", "https://game.example.org/api/"},
        {"ftp://example.org/", nullptr},
        {"http://", nullptr},
        {"http:///path", nullptr},
        {"http://host/?q=1", nullptr},
        {"http://user@host/", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        Sinfo::Set_Uri("http://before/");
        e.log().Clear();
        EXPECT_EQ(Sinfo::Set_Uri(c.given), c.stored != nullptr) << c.given;
        EXPECT_EQ(Sinfo::Get_Uri(), c.stored != nullptr ? c.stored : "http://before/") << c.given;
        // A refusal logs exactly one line and an accepted address logs none.
        EXPECT_EQ(e.log().Lines().size(), c.stored != nullptr ? 0u : 1u) << c.given;
    }
    EXPECT_TRUE(Sinfo::Set_Cdn_Server("http://files.example.org"));
    EXPECT_EQ(Sinfo::Get_Cdn_Server(), "http://files.example.org/");
}

TEST(Obscured, BehavesAsThePlainTypeAndIsNotStoredPlain) {
    Obscured<int> gold = 1234;
    EXPECT_EQ(gold, 1234);
    gold += 66;
    ++gold;
    // 1234 + 66 is 1300 and the prefix increment makes it 1301. The postfix form returns that old
    // value and leaves 1302, which the subtraction below brings back to 1300.
    EXPECT_EQ(gold++, 1301);
    gold -= 2;
    EXPECT_EQ(gold.get(), 1300);
    // Reads through the implicit conversion to the plain type, where the line above used get().
    int plain = gold;
    EXPECT_EQ(plain, 1300);
    Obscured<int> copy = gold;
    EXPECT_EQ(copy, gold);
    EXPECT_LT(copy, 1301);

    Obscured<float> speed = 0.25f;
    speed *= 2.0f;
    EXPECT_FLOAT_EQ(speed, 0.5f);
    Obscured<bool> on = true;
    EXPECT_TRUE(on);
    on = !on;
    EXPECT_FALSE(on);

    // The masked form differs from the plain bits (the mask is never zero for all of these).
    int differing = 0;
    for (int v : {0, 1, 1300, -7, 1 << 30}) {
        Obscured<int> o = v;
        // The cast compares bit patterns, so a negative value such as -7 is matched against its
        // unsigned 32-bit form.
        differing += o.rawStored() != static_cast<std::uint32_t>(v) ? 1 : 0;
        EXPECT_EQ(o, v);
    }
    // One of the five values may happen to be stored as its plain bits; two or more fail the test.
    EXPECT_GE(differing, 4);
}
