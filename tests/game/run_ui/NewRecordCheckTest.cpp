/*
 * Moves a rider carrying a probe with NewRecordCheck into tagged volumes and reads the outcome
 * from the HUD. The constructor hangs the probe on the rider, LineAhead places a volume and
 * RiderTo moves the rider and lets physics run. A contact tagged newRecord must switch the HUD to
 * its record state; the other tags tried here must not.
 */
#include "game/run_ui/NewRecordCheck.h"

#include <gtest/gtest.h>

#include "engine/physics/Collider.h"
#include "game/run_ui/PlayUIManager.h"
#include "tests/game/run_ui/RunUiFixture.h"

namespace {

class NewRecordCheckTest : public runuitest::RunUiTest {
protected:
    NewRecordCheckTest() : hud(game::PlayUIManager::Instance()) {
        engine::Object* p = rider->character->CreateChild("NewRecordCheckColl");
        p->AddComponent<engine::BoxCollider>(glm::vec3(1.0f));
        p->AddComponent<game::NewRecordCheck>();
        probe = p;
        Frame(2);
    }

    // A volume with that tag 10 units ahead of the rider.
    engine::Object* LineAhead(const char* tag) {
        engine::Object* line = E().CreateObject("TopScoreLine");
        line->SetTag(tag);
        line->AddComponent<engine::BoxCollider>(glm::vec3(40.0f, 8.0f, 0.6f));
        line->transform().SetLocalPosition({0.0f, 0.0f, 10.0f});
        return line;
    }
    void RiderTo(float z) {
        rider->character->transform().SetLocalPosition({0.0f, 0.0f, z});
        Frame(3);  // at least one physics step
    }

    game::PlayUIManager& hud;
    engine::Object* probe = nullptr;
};

TEST_F(NewRecordCheckTest, PassingTheRecordLineMarksANewRecord) {
    LineAhead("newRecord");
    // The volume is 0.6 deep around z = 10, so it begins at 9.7; the probe's unit box at z = 5
    // ends at 5.5 and does not touch it yet.
    RiderTo(5.0f);
    EXPECT_FALSE(hud.isNewRecord);
    RiderTo(10.0f);
    EXPECT_TRUE(hud.isNewRecord);
    EXPECT_TRUE(hud.newRecordImg->activeSelf());
    EXPECT_EQ(hud.distanceLbl->color(), hud.distance_NewRecordColor);
}

TEST_F(NewRecordCheckTest, OtherContactsAreIgnored) {
    LineAhead("S_Wall");
    // Both volumes lie in the same place, so one move meets both tags.
    LineAhead("Untagged");
    RiderTo(10.0f);
    EXPECT_FALSE(hud.isNewRecord);
    EXPECT_FALSE(hud.newRecordImg->activeSelf());
}

}  // namespace
