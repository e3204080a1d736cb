#pragma once
// The second ads service backed by the game server's house ads. Showing one starts a view on the
// server (ZB_Ads/Ad_Start), which answers the creative, the ad's length and when it may be closed; the
// ad then covers the screen with a countdown. Played to the end, the view is redeemed
// (ZB_Ads/Ad_Finish) and the answer is Finished; closed before, Skipped; no answer from the server (or
// a refusal: no fill) or a refused redemption, Failed. Answers are given from Poll, on the main thread.
#include <memory>
#include <optional>
#include <string>

#include "engine/platform/HttpRequest.h"
#include "game/services/VideoAdService.h"

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

class HouseAdService : public VideoAdService {
public:
    explicit HouseAdService(engine::Engine& engine) : engine_(engine) {}
    ~HouseAdService() override;

    // Nothing to set up: the server is the game's own.
    bool IsInitialized() const override { return true; }
    void Initialize(const std::string& gameId) override;
    // House ads have fill whenever the server answers; one ad is shown at a time.
    bool IsReady(std::string_view placement = {}) const override;
    void Show(const ShowOptions& options) override;
    void Poll(double realtimeSeconds) override;

    // --- for tests and the dump
    enum class Stage { Idle, Starting, Showing, Finishing };
    Stage stage() const { return stage_; }
    const std::string& creative() const { return creative_; }
    // Whole seconds left on the countdown (0 once the ad has run its length).
    int secondsLeft() const { return secondsLeft_; }
    bool closable() const { return closable_; }
    // The close control, as a tap on it would.
    void Close();

private:
    void Answer(ShowResult result);
    void OpenScreen();
    void CloseScreen();
    void UpdateScreen();

    engine::Engine& engine_;
    Stage stage_ = Stage::Idle;
    ShowOptions options_;
    std::shared_ptr<engine::HttpRequest> request_;
    std::string token_, creative_;
    double length_ = 0.0, closableAfter_ = 0.0;
    std::optional<double> shownAt_;
    double now_ = 0.0;
    int secondsLeft_ = 0;
    bool closable_ = false;
    bool closeAsked_ = false;
    engine::Object* screen_ = nullptr;
};

}  // namespace game
