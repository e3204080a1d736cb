// Every number of the server's rules that is a choice, in one place, with its default. docs/server.md
// describes each one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace server {

struct Settings {
    // --- New accounts ---
    std::string newUserNick = "dummy";
    std::int64_t startingGold = 300;
    std::int64_t startingBoxes = 0;
    int startingCharacterId = 0;  // owned from the start (falls back to the first character listed)
    int startingEffectId = 0;     // owned from the start (falls back to the first effect listed)

    // --- Quests ---
    int dailySlots = 3;
    int weeklySlots = 3;
    std::chrono::seconds questRefillDelay = std::chrono::hours(4);      // cleared slot -> new quest
    std::chrono::seconds questRefreshCooldown = std::chrono::minutes(30);  // between paid refreshes

    // --- Boxes ---
    std::int64_t boxPrice = 300;
    double boxCharacterShare = 0.5;  // chance that a box holds a character rather than an effect

    // --- Bonuses ---
    std::int64_t loginBonusGold = 80;
    std::chrono::seconds goldBuffLength = std::chrono::minutes(30);
    // A run may end after the buff did (or the device clock may run late): runs that end within this
    // time after the buff's end may still carry doubled coins.
    std::chrono::seconds goldBuffGrace = std::chrono::minutes(30);

    // --- Rewarded ads ---
    // When on, Gold_Buff and a Quest_Get with isAd 1 are honoured only with a watched ad of that
    // account: its view was started (ZB_Ads/Ad_Start), redeemed after the ad's length
    // (ZB_Ads/Ad_Finish) and not yet spent. Off, they are taken at their word.
    bool verifyAdViews = false;
    std::chrono::seconds rewardedAdLength{15};  // a rewarded ad runs this long before it may be redeemed
    std::chrono::seconds fullAdLength{5};       // a full-screen ad before it can be closed
    // A view must be redeemed, and then spent, within this time of its start.
    std::chrono::seconds adViewLifetime = std::chrono::minutes(10);

    // --- Verified runs ---
    // When on, a Game_End is honoured only with an unspent verified replay of the account that
    // reaches exactly its theme, Score and Gold (ZB_Replay/Run_Replay, played again by the checker).
    bool verifyRuns = false;
    std::size_t maxReplayBytes = 360 * 1024;  // a replay as posted (its base64 text and the form fit the body limit)
    int replayChecksInFlight = 4;             // replays being checked at once
    // Beyond them, this many more wait (on their request threads) up to replaySlotWait for a place;
    // beyond those, or after that wait, 503.
    int replayChecksWaiting = 16;
    std::chrono::milliseconds replaySlotWait{2000};
    // A run ticket (ZB_Replay/Run_Start) is good for one replay posted within this time of its issue:
    // a run lasts at most 30 minutes of play, and its replay is posted as it ends.
    std::chrono::seconds runTicketLifetime = std::chrono::hours(1);
    // How far a device's clock may run ahead of the server's: a replay whose session began later
    // than this after its run's ticket was issued is refused (the ticket is asked for as the run starts).
    std::chrono::seconds replayClockSlack = std::chrono::minutes(5);

    // --- Analytics ---
    std::size_t maxEventsPerBatch = 200;  // events in one ZB_Stats/Events batch

    // --- Sign-in check (off while oidcIssuer is empty) ---
    // A social account is created, moved to or acted for only with a valid ID token of this provider
    // for it ("Authorization: Bearer <token>"); new guest accounts only for device identities.
    std::string oidcIssuer;
    std::string oidcAudience;                          // the client id tokens must be issued to
    // Further providers whose tokens prove a sign-in as well (the Facebook kind's, beside the Google
    // kind's above); a token is checked by the provider its `iss` names.
    struct SignInProvider {
        std::string issuer;
        std::string audience;
    };
    std::vector<SignInProvider> oidcMoreProviders;
    std::chrono::seconds oidcLeeway{60};               // clock difference allowed for exp, nbf, iat
    std::chrono::seconds oidcKeyRefetchInterval{10};   // an unknown key fetches the key set at most this often

    // --- Friends, achievements, leaderboards ---
    int maxFriendLinks = 1000;  // friends of one account

    // --- Debug ---
    bool allowCheats = false;
    std::int64_t cheatGold = 10000;

    // --- Rankings ---
    int rankingSize = 50;       // entries in a Get_Ranking reply
    int maxFriends = 1000;      // ids read from a friends list

    // --- What a run can give (tampered-data bounds) ---
    std::int64_t maxRunDistance = 100000;  // metres in one run
    std::int64_t goldAllowance = 50;       // gold any run may carry on top of the per-metre part
    std::int64_t goldPerMetre = 5;         // at most one 5-gold coin per metre of strip
    std::int64_t questEventAllowance = 200;  // quest events any run may add on top of the per-metre part
    std::int64_t questEventsPerMetre = 3;
    std::int64_t maxGold = 2147483647;     // the client holds gold as a 32-bit integer

    // --- Limits against abuse (0 turns a limit off) ---
    // Requests per address, answered 429 beyond the limit before the body is read.
    double addressRequestsPerSecond = 100;
    double addressBurst = 400;
    // Requests per account (User_Code), answered 429.
    double accountRequestsPerMinute = 120;
    double accountBurst = 60;
    // Load balancers whose X-Forwarded-For header names the client: behind them the limits per address
    // count the address the balancer saw (the header's last entry), not the balancer's own.
    std::vector<std::string> trustedProxies;
    // New accounts per address per hour (the first User_Data of a User_Code), answered 429.
    double newAccountsPerAddressPerHour = 30;
    // Run pace: runs are played one after another, so the runs an account reports must fit into the
    // time between their reports. A run of d metres lasts at least max(minRunLength, d / maxRunSpeed);
    // the last `paceWindow` of runs is checked, with `paceSlack` for delays on the way.
    bool checkRunPace = true;
    double maxRunSpeed = 7.0;  // metres a second (the fever speed)
    std::chrono::seconds minRunLength{2};
    std::chrono::seconds paceWindow = std::chrono::hours(1);
    std::chrono::seconds paceSlack{30};
    // Gold from runs within paceWindow (stretched by the longest of those runs): at most this per hour.
    // Play earns at most about 2,200 a minute, twice that with a gold buff.
    std::int64_t maxRunGoldPerHour = 300000;

    // --- Nicknames (length in UTF-16 units, as the client counts) ---
    int nickMinUnits = 2;
    int nickMaxUnits = 14;

    // --- Texts in forms ---
    std::size_t maxUserCodeBytes = 128;
    std::size_t maxTextFieldBytes = 1024;

    // --- HTTP ---
    // One limit for every form; 1,000 friends with names, URL-encoded, take about 90 KB.
    std::size_t maxBodyBytes = 512 * 1024;
    std::size_t maxHeaderBytes = 16 * 1024;
    int httpThreads = 0;            // handler threads; 0: four times the hardware threads, at least 64
    int ioThreads = 0;              // socket threads; 0: a quarter of the hardware threads, 1 to 4
    std::size_t maxConnections = 4096;  // beyond it new connections get 503 (also bounded by the descriptors)
    std::size_t keepAliveMaxRequests = 1000;
    // Idle keep-alive connections close after this; above half the connection cap the time shrinks.
    std::chrono::milliseconds keepAliveTimeout{5000};
    // Header and body of one request must arrive within this time, however slowly they trickle in.
    std::chrono::milliseconds requestTimeout{10000};

    // --- Storage ---
    bool syncFull = true;           // SQLite synchronous=FULL (else NORMAL); both with WAL
    int busyTimeoutMs = 5000;
    int dbPoolSize = 16;            // PostgreSQL connections per server
    // A request that meets a transient storage failure (a dropped connection, a serialization
    // failure, the database restarting) runs again this many times, the waits between tries doubling
    // from the first; then it is answered 503.
    int storageRetries = 6;
    std::chrono::milliseconds storageRetryDelay{40};

    // --- Randomness (quest and box draws); 0 seeds from the system ---
    std::uint64_t randomSeed = 0;
};

}  // namespace server
