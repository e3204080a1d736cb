// Twenty simulated minutes per theme with the stand-in rider running at its top speed: the strip always
// holds three pieces, every pooled animal is accounted for, no count drops below zero, animals keep
// coming, and nothing grows (objects, sequences, volumes, memory).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>

#include "engine/physics/PhysicsWorld.h"
#include "game/world/GroupController.h"
#include "tests/game/world/WorldFixture.h"

namespace game::world_test {
#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer through a macro, Clang through __has_feature. The Clang
// question sits in its own nested #if because a preprocessor without __has_feature could not parse
// the call.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

namespace {

// Resident memory of this process in KiB (0 where /proc is not there).
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    if (!(statm >> pages >> resident)) return 0;
    // statm counts in pages, and a page is taken as 4 KiB: 2560 resident pages give 10240.
    return resident * 4;
}

struct Snapshot {
    std::size_t objects = 0;
    std::size_t sequences = 0;
    std::size_t colliders = 0;
    long rssKiB = 0;
};

class WorldSoak : public WorldTest, public ::testing::WithParamInterface<int> {
protected:
    // The test parameter is the theme number, so themes 1 to 4 hand the base fixture 1001 to 1004.
    WorldSoak() : WorldTest(static_cast<std::uint32_t>(1000 + GetParam())) {}

    Snapshot Take() {
        // The values are matched to the fields of Snapshot by position, so the two orders must
        // change together.
        return {engine.ObjectCount(), engine.RunningSequenceCount(), engine::PhysicsWorld::For(engine).colliderCount(),
                ResidentKiB()};
    }

    // Every pooled animal is out or in the pool; the count records and the spawner's total agree.
    void ExpectAccounted(int step) {
        std::map<int, int> out, hidden;
        // activeInHierarchy counts a member of a hidden group as hidden even when its own flag is
        // on. The ASSERT leaves only this lambda; the recorded failure is what ends the run,
        // through HasFailure in the test loop.
        auto count = [&](engine::Object& o) {
            const NPCMove* m = o.GetComponent<NPCMove>();
            ASSERT_TRUE(m != nullptr && m->NPC_Info);
            (o.activeInHierarchy() ? out : hidden)[m->NPC_Info->npc_id] += 1;
        };
        for (const auto& h : spawner().NPC_Objs) count(*h);
        for (const auto& g : spawner().NPC_Groups) {
            for (int i = 0; i < g->transform().childCount(); ++i) count(g->transform().GetChild(i)->object());
            // This asks for the members' own flags, which can stay on while the group is hidden;
            // that is why the check below expects 0 for a hidden group instead of this number.
            const int shown = [&] {
                int n = 0;
                for (int i = 0; i < g->transform().childCount(); ++i) n += g->transform().GetChild(i)->object().activeSelf();
                return n;
            }();
            EXPECT_EQ(g->GetComponent<GroupController>()->Group_Count, g->activeSelf() ? shown : 0) << "step " << step;
        }
        int total = 0;
        for (const auto& [number, pool] : poolSize_) {
            // With a pool of 6, 2 out need 4 hidden. A kind missing from one of the maps reads as
            // 0 through operator[].
            EXPECT_EQ(out[number] + hidden[number], pool) << "kind " << number << ", step " << step;
            const NPC* record = spawner().CountRecord(number);
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->current_count, out[number]) << "kind " << number << ", step " << step;
            EXPECT_GE(record->current_count, 0);
            EXPECT_LE(record->current_count, record->limit_count) << "kind " << number << ", step " << step;
            total += out[number];
        }
        EXPECT_EQ(spawner().Alived_NPC, total) << "step " << step;
        EXPECT_GE(spawner().Alived_NPC, 0);
    }

    // Animals of each kind, singles and group members together, counted once after the theme is
    // loaded; ExpectAccounted measures the later counts against it.
    std::map<int, int> poolSize_;
};

TEST_P(WorldSoak, TwentyMinutesAtTopSpeed) {
    const int theme = GetParam();
    LoadTheme(theme);
    for (const auto& h : spawner().NPC_Objs) poolSize_[h->GetComponent<NPCMove>()->NPC_Info->npc_id] += 1;
    for (const auto& g : spawner().NPC_Groups) {
        for (int i = 0; i < g->transform().childCount(); ++i) {
            poolSize_[g->transform().GetChild(i)->object().GetComponent<NPCMove>()->NPC_Info->npc_id] += 1;
        }
    }
    Seconds(0.2);
    rider->speed = 0.45f;
    rider->StartRun();
    // Taken after loading and the start of the run, so lines logged before this point do not count
    // against the run.
    const std::size_t logLines = engine.log().Lines().size();

    constexpr int kMinute = 60 * 50;  // physics steps (one per frame here)
    // 20 * 3000 = 60000 steps, which at 0.02 s a step are 1200 simulated seconds.
    constexpr int kSteps = 20 * kMinute;
    Snapshot early;
    long sends = 0, groups = 0, outSum = 0;
    int maxOut = 0;
    int lastSends = 0;
    // Last step's state of each group, so that a group is counted when it comes out and not on
    // each step it stays out.
    std::vector<bool> groupOut(spawner().NPC_Groups.size(), false);
    // Only differences between two readings are used, so whatever was in the sum before the loop
    // drops out.
    auto ranges = [&] {
        int n = 0;
        for (int r : spawner().Ranges) n += r;
        return n;
    };
    lastSends = ranges();
    const auto started = std::chrono::steady_clock::now();
    for (int step = 1; step <= kSteps; ++step) {
        Steps(1);
        ASSERT_EQ(map().currSettingMap.size(), 3u) << "step " << step;
        ASSERT_LT(rider->Z(), map().zPos + 72.0f) << "the rider never runs off the strip; step " << step;
        for (std::size_t g = 0; g < groupOut.size(); ++g) {
            const bool o = spawner().NPC_Groups[g]->activeSelf();
            if (o && !groupOut[g]) ++groups;
            groupOut[g] = o;
        }
        outSum += spawner().Alived_NPC;
        maxOut = std::max(maxOut, spawner().Alived_NPC);
        if (step % 50 == 0) {
            ExpectAccounted(step);
            // An ASSERT in ExpectAccounted returns from that function only, so the loop has to ask
            // for failures itself; otherwise one broken count would be reported again each
            // simulated second.
            if (HasFailure()) return;
        }
        if (step % kMinute == 0) {
            const int now = ranges();
            // 60 in a minute is an average of one per simulated second; a gap within the minute is
            // allowed if the rest makes up for it.
            EXPECT_GE(now - lastSends, 60) << "animals keep coming, minute " << step / kMinute;
            sends += now - lastSends;
            lastSends = now;
        }
        // The baseline is read after two minutes, so growth while the world fills up is not taken
        // for a leak; the remaining 18 minutes are what is measured.
        if (step == 2 * kMinute) early = Take();
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    const Snapshot late = Take();
    EXPECT_EQ(late.objects, early.objects) << "objects";
    // Sequences and volumes come and go, so they get a fixed slack, small against a steady leak:
    // one sequence lost per simulated second would add 1080 by the end.
    EXPECT_LE(late.sequences, early.sequences + 40) << "sequences";
    EXPECT_LE(late.colliders, early.colliders + 60) << "volumes";
    // Under the address sanitizer freed memory sits in its quarantine, so the resident size
    // grows without a leak; the sanitizer's own leak check covers that build instead.
    if (early.rssKiB > 0 && !kSanitized) {
        // 4096 KiB over 54000 steps: a leak of 100 bytes a step would come to about 5273 KiB and
        // fail. The values are signed, so a process that shrank passes.
        EXPECT_LT(late.rssKiB - early.rssKiB, 4096) << "resident memory, KiB";
    }
    EXPECT_EQ(engine.log().Lines().size(), logLines) << "no log lines during the run";
    std::printf(
        "[ soak     ] theme %d: %.0f m run, %d pieces laid, %ld animals + %ld groups sent, out mean %.1f max %d; "
        "objects %zu->%zu, sequences %zu->%zu, volumes %zu->%zu, RSS %ld->%ld KiB; %.1f s wall (%.0fx real time)\n",
        theme, rider->Z() * 0.2, map().mapCount, sends, groups, static_cast<double>(outSum) / kSteps, maxOut,
        early.objects, late.objects, early.sequences, late.sequences, early.colliders, late.colliders, early.rssKiB,
        late.rssKiB, wall, (kSteps * 0.02) / wall);
}

// Range leaves out its end, so this runs themes 1 to 4, named theme1 to theme4.
INSTANTIATE_TEST_SUITE_P(Themes, WorldSoak, ::testing::Range(1, 5),
                         [](const auto& tpi) { return "theme" + std::to_string(tpi.param); });

}  // namespace
}  // namespace game::world_test
