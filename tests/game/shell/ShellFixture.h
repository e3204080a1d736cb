#pragma once
// A fresh engine with the platform services, the UI and the audio installed: enough for the
// shell's managers on their own. Terms come from a tiny table.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/platform/Application.h"
#include "engine/platform/Localization.h"
#include "engine/platform/Prefs.h"
#include "engine/ui/UiInput.h"

#include "tests/support/HeadlessBoot.h"

namespace shelltest {

inline constexpr const char* kTerms =
    "Key\tEnglish\tKorean\n"
    "Error_Connect_Network\tNo network.\t네트워크 없음\n"
    "Error_Need_Client_Patch\tPlease update.\t업데이트\n"
    "Error_Data_Not_Match\tData mismatch.\t데이터 불일치\n"
    "Nick_Error_Length\tBad length.\t길이 오류\n";

class ShellTest : public ::testing::Test {
protected:
    ShellTest()
        : prefs(engine.AddService(std::make_unique<engine::Prefs>(engine.log()))),
          app(engine.AddService(std::make_unique<engine::Application>(engine.log()))),
          l10n(engine.AddService(std::make_unique<engine::Localization>(engine.log()))),
          ui(engine::ui::InstallUi(engine)),
          audio(engine::InstallAudio(engine)) {
        l10n.LoadTsv(kTerms);
        herdhop_test::UsePackagedThemes(engine);
    }

    void Frame(int n = 1) { engine.RunFrames(n); }

    engine::Engine engine;
    engine::Prefs& prefs;
    engine::Application& app;
    engine::Localization& l10n;
    engine::ui::UiInput& ui;
    engine::AudioSystem& audio;
};

}  // namespace shelltest
