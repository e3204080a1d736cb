/*
 * Runs a real server inside the test process and checks it from two sides: through HTTP replies
 * and by reading its SQLite file directly. SetUp makes the folder, the database path and the base
 * time, then Restart starts the server and connects a client to the port it returns. The form
 * helpers build their fields and all go through PostRaw, while Snapshot and the Set helpers go
 * through Query on a connection of their own. The server calls back into the fixture for its clock
 * and access log, so it has to be stopped before those members go away.
 */
#include "tests/server/ServerFixture.h"

#include <fstream>
#include <random>
#include <sstream>

#include "common/Sheet.h"

namespace servertest {

namespace fs = std::filesystem;
using nlohmann::json;

// Tests compute with these numbers, so changing a target, reward or theme here means changing the
// expectations and the notes on FixtureQuest as well.
common::GameTables FixtureTables() {
    using A = common::Quest_Action;
    common::GameTables t;
    // The values follow the column order WritePackage uses: id, name, description, condition,
    // target count, target id, reward, type. For distance and theme quests the target id is the
    // theme, with 0 for any; type 1 means the target must be reached in a single run.
    t.quests = {
        {kDistance500, "Long way", "Run 500 m", A::Distance_Check, 500, 0, 100, 0},
        {kHit10, "Hopper", "Land 10 times", A::NPC_Hit, 10, 0, 50, 0},
        {kCoins20, "Coins", "Pick up 20 coins", A::Get_Coin, 20, common::kTargetCoin, 60, 0},
        {kThemeHitSingle30, "Savanna streak", "Land 30 times in one run", A::NPC_Hit_Theme, 30, 1, 70, 1},
        {kDistanceSingle300, "Jungle dash", "Run 300 m in one run", A::Distance_Check, 300, 2, 80, 1},
        {kFever3, "Fever", "Start fever 3 times", A::Get_Fever, 3, common::kTargetFever, 90, 0},
    };
    t.characters = {
        {0, "Tumbo", "The Tumbo rider", "portrait_tumbo", 1, "rider_tumbo"},
        {1, "Kibo", "The Kibo rider", "portrait_kibo", 2, "rider_kibo"},
        {2, "Nanuq", "The Nanuq rider", "portrait_nanuq", 3, "rider_nanuq"},
        {3, "Ember", "The Ember rider", "portrait_ember", 4, "rider_ember"},
        {-1, "Random", "The Random rider", "portrait_random", 0, "rider_random"},
    };
    t.effects = {
        {0, "Dust", "tail_dust", "none"},
        {1, "Stars", "tail_stars", "atlas_stars"},
        {-1, "Random", "tail_random", "none"},
    };
    // Every theme gets one ordinary and one dangerous animal, with the theme in the hundreds of
    // the id: theme 3 has 301 and 390.
    for (int theme = 1; theme <= 4; ++theme) {
        t.animals.push_back({theme * 100 + 1, "Runner", theme, false});
        t.animals.push_back({theme * 100 + 90, "Danger", theme, true});
    }
    return t;
}

// Turns the tables into text cells, sheet by sheet. Headers and cells are matched by position
// only, so a column added to one must be added at the same place in the other.
void WritePackage(const fs::path& dir, const common::GameTables& t) {
    fs::create_directories(dir / "XML");
    fs::create_directories(dir / "Data");
    // Binary mode keeps the encoded bytes as they are; text mode would alter line ends on Windows.
    auto write = [&](const fs::path& p, const std::string& bytes) {
        std::ofstream out(p, std::ios::binary);
        out << bytes;
    };
    // The names listed here are the file names written under Data below, so the two have to stay
    // in step.
    write(dir / "XML" / "Tables",
          common::BuildTableListXml({{"QuestList", "ChaList"}, {"NPCList", "EffectList"}}));
    common::Sheet q;
    q.headers = {"id", "Name", "Desc", "Condition", "TargetCount", "TargetId", "Reward_Gold", "Q_Type"};
    for (const auto& d : t.quests)
        q.rows.push_back({std::to_string(d.id), d.name, d.desc, std::to_string(static_cast<int>(d.condition)),
                          std::to_string(d.targetCount), std::to_string(d.targetId), std::to_string(d.rewardGold),
                          std::to_string(d.qType)});
    write(dir / "Data" / "QuestList", common::EncodeSheet(q));
    common::Sheet c;
    c.headers = {"id", "name", "description", "image_name", "theme", "model_name"};
    for (const auto& d : t.characters)
        c.rows.push_back({std::to_string(d.id), d.name, d.description, d.imageName, std::to_string(d.theme), d.modelName});
    write(dir / "Data" / "ChaList", common::EncodeSheet(c));
    common::Sheet e;
    e.headers = {"id", "name", "model_name", "atlas_name"};
    for (const auto& d : t.effects) e.rows.push_back({std::to_string(d.id), d.name, d.modelName, d.atlasName});
    write(dir / "Data" / "EffectList", common::EncodeSheet(e));
    common::Sheet n;
    n.headers = {"id", "name", "theme", "danger"};
    for (const auto& d : t.animals)
        n.rows.push_back({std::to_string(d.id), d.name, std::to_string(d.theme), d.danger ? "true" : "false"});
    write(dir / "Data" / "NPCList", common::EncodeSheet(n));
}

TempDir::TempDir() {
    std::random_device rd;
    const auto base = fs::temp_directory_path();
    for (;;) {
        path_ = base / ("herdhop-server-test-" + std::to_string(rd()) + std::to_string(rd()));
        // create_directory returns false when the folder already exists, so a name in use leads to
        // another try and no two tests share a folder. Other errors throw and end the loop.
        if (fs::create_directory(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The overload with an error code is used because a destructor must not throw. A folder that
    // cannot be removed is left behind without failing the test.
    fs::remove_all(path_, ec);
}

json HttpReply::Json() const {
    // With exceptions off, bad JSON comes back as a discarded value. The failure is recorded with
    // the body, but the caller still receives that value, and its at() or value() will throw.
    auto j = json::parse(body, nullptr, false);
    EXPECT_FALSE(j.is_discarded()) << "reply is not JSON: " << body;
    return j;
}

// A missing attribute reads as an empty string. For text fields that passes silently, but for the
// numbers std::stoll and std::stoi throw on it, which ends the test.
UserData ParseUserData(const std::string& xml) {
    UserData u;
    pugi::xml_document doc;
    const auto ok = doc.load_string(xml.c_str());
    EXPECT_TRUE(ok) << "user data is not XML: " << xml;
    const auto root = doc.child("user_data");
    EXPECT_TRUE(root) << xml;
    const auto ui = root.child("User_Info");
    u.id = ui.attribute("Id").value();
    u.nick = ui.attribute("Nick").value();
    u.gold = std::stoll(ui.attribute("Gold").value());
    u.boxCount = std::stoll(ui.attribute("Box_Count").value());
    u.dailyReward = std::stoi(ui.attribute("Daily_Reward").value());
    u.cheats = ui.attribute("Cheats").value();
    // These attributes are only checked to be integers; their values are not kept in UserData.
    for (const char* a : {"Cash", "pack_1", "pack_2", "pack_3", "No_Ads"})
        EXPECT_TRUE(common::ParseInt32(ui.attribute(a).value())) << a << " is not an integer";
    u.goldBuff = ui.attribute("Gold_buff").value();
    u.refTime = ui.attribute("Ref_Time").value();
    for (int t = 1; t <= 4; ++t) {
        const std::string v = ui.attribute(common::ThemeRankAttribute(t).c_str()).value();
        // A theme without a rank gets no entry in the map, so a test can tell "no score yet" from
        // a score of 0.
        if (!v.empty()) u.topScore[t] = json::parse(v).at("Score").get<long long>();
    }
    // The attribute holds JSON text inside the XML, so it is parsed a second time after the XML
    // parser has undone the escapes.
    const auto chars = json::parse(root.child("Char_Info").attribute("Info").value());
    for (const auto& c : chars.at("Characters")) u.characters.push_back(c.at("char_id").get<int>());
    const auto effects = json::parse(root.child("Effect_Info").attribute("Info").value());
    for (const auto& e : effects.at("Effects")) u.effects.push_back(e.at("eff_id").get<int>());
    const auto quest = root.child("Quest");
    for (int i = 0; i < 3; ++i) {
        const std::string v = quest.attribute(common::QuestSlotAttribute(i).c_str()).value();
        // An empty slot is added as null and not skipped, so the index in quests is always the
        // slot number.
        u.quests.push_back(v.empty() ? json() : json::parse(v));
    }
    return u;
}

// Virtual, and called from SetUp and not from a constructor, so a derived fixture can override it
// and have its settings used for the first start.
server::Settings ServerTest::MakeSettings() const {
    server::Settings s;
    s.randomSeed = 12345;
    s.syncFull = false;  // tests need no fsync
    s.httpThreads = 8;
    // Tests send far faster than players and never move the clock between runs: the abuse limits are
    // tested on their own (LimitsTest).
    s.addressRequestsPerSecond = 0;
    s.accountRequestsPerMinute = 0;
    s.newAccountsPerAddressPerHour = 0;
    s.checkRunPace = false;
    return s;
}

// The base time must be set before Restart: server threads read it through the clock callback, and
// only the offset is atomic. After the start, time moves through the offset alone.
void ServerTest::SetUp() {
    dir_ = std::make_unique<TempDir>();
    dbPath_ = (dir_->path() / "server.db").string();
    // Monday 2024-03-04 03:00 UTC = 12:00 on the server clock.
    base_ = std::chrono::sys_days(std::chrono::year(2024) / 3 / 4) + std::chrono::hours(3);
    Restart(MakeSettings());
}

// The client goes first, then the server, and the folder last, so that the database file is no
// longer in use when it is deleted. The server is checked because this also runs when SetUp failed
// before creating it.
void ServerTest::TearDown() {
    client_.reset();
    if (server_) server_->Stop();
    server_.reset();
    dir_.reset();
}

// Database path, base time, offset and collected log lines are all kept, so accounts and the moved
// clock carry over to the new server. The client is rebuilt because the new server may listen on a
// different port.
void ServerTest::Restart(const server::Settings& settings) {
    client_.reset();
    if (server_) server_->Stop();
    settings_ = settings;
    server::ServerConfig c;
    c.db = dbPath_;
    c.tables = FixtureTables();
    c.settings = settings;
    // Called from server threads while the test thread may be in Advance, hence the atomic load.
    c.clock = [this] { return base_ + std::chrono::seconds(offset_.load()); };
    c.accessLog = [this](std::string_view line) {
        // Request threads may log at the same time, so the lock guards the vector. The line is
        // copied into a string because a view does not own its text.
        std::lock_guard lock(*logMutex_);
        accessLog_.emplace_back(line);
    };
    server_ = std::make_unique<server::EmbeddedServer>();
    const int port = server_->Start(std::move(c));
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    // A request that hangs fails after 20 seconds and does not block the whole test run.
    client_->set_read_timeout(20, 0);
}

common::DateTime ServerTest::ServerNow() const {
    // The server clock runs nine hours ahead of UTC, so its day changes at 15:00 UTC. From the
    // start at 12:00, advancing by 15 hours gives 03:00 on 5 March.
    return common::ServerClockFromUtc(common::DateTimeFromSystem(base_ + std::chrono::seconds(offset_.load())));
}

// Sends the body exactly as given, which lets tests post broken forms. An error status is a normal
// result here; only a missing reply fails the test, and the caller then gets a reply with status
// 0.
HttpReply ServerTest::PostRaw(std::string_view path, const std::string& body, const std::string& contentType,
                              const httplib::Headers& headers) {
    auto res = client_->Post(std::string(path).c_str(), headers, body, contentType.c_str());
    HttpReply r;
    if (!res) {
        ADD_FAILURE() << "no reply for " << path << ": " << httplib::to_string(res.error());
        return r;
    }
    r.status = res->status;
    r.body = res->body;
    r.contentType = res->get_header_value("Content-Type");
    r.wwwAuthenticate = res->get_header_value("WWW-Authenticate");
    return r;
}

HttpReply ServerTest::Post(std::string_view path, const Fields& fields) {
    server::Form f;
    for (const auto& [k, v] : fields) f.Add(k, v);
    return PostRaw(path, f.Encode());
}

HttpReply ServerTest::PostWithToken(std::string_view path, const Fields& fields, const std::string& token) {
    server::Form f;
    for (const auto& [k, v] : fields) f.Add(k, v);
    // The content type is spelled out only because the headers come after it in the parameter
    // list.
    return PostRaw(path, f.Encode(), "application/x-www-form-urlencoded", {{"Authorization", "Bearer " + token}});
}

HttpReply ServerTest::Get(std::string_view path) {
    auto res = client_->Get(std::string(path).c_str());
    HttpReply r;
    if (!res) {
        ADD_FAILURE() << "no reply for GET " << path;
        return r;
    }
    r.status = res->status;
    r.body = res->body;
    r.contentType = res->get_header_value("Content-Type");
    return r;
}

// Pairs the values with the command's field names by position, so callers need no names. The
// command must be in the protocol's table, as its entry is used right after the check.
HttpReply ServerTest::Send(common::Protocol cmd, const std::vector<std::string>& values) {
    const auto* c = common::FindCommand(cmd);
    EXPECT_NE(c, nullptr);
    EXPECT_EQ(c->fields.size(), values.size()) << c->name;
    Fields fields;
    // Stops at the shorter list, so a wrong count is reported above without reading past the end
    // of either.
    for (std::size_t i = 0; i < c->fields.size() && i < values.size(); ++i)
        fields.emplace_back(std::string(c->fields[i].name), values[i]);
    return Post("/" + std::string(c->path), fields);
}

// Used both to create an account, on the first login of a code, and to read its current state back
// later.
UserData ServerTest::Login(const std::string& code, int auth) {
    const auto r = Send(common::Protocol::User_Data, {code, std::to_string(auth)});
    EXPECT_EQ(r.status, 200) << r.body;
    return ParseUserData(r.body);
}

// The position in the list becomes I_id, so a slot cannot be left out in the middle. Ids and
// values are sent as strings: {{2, 4}} gives one entry with I_id 0, Id "2" and Value "4". An empty
// list still gives {"Quests":[]}, since q starts as an array and not as null.
std::string ServerTest::QuestInfo(const std::vector<std::pair<int, long long>>& slots) {
    json q = json::array();
    int i = 0;
    for (const auto& [id, value] : slots)
        q.push_back(json{{"I_id", i++}, {"Id", std::to_string(id)}, {"Value", std::to_string(value)},
                         {"Date", "2024-03-04 12:00:00"}, {"Cleared_Date", "0001-01-01 00:00:00"}});
    return json{{"Quests", q}}.dump();
}

HttpReply ServerTest::GameEnd(const std::string& code, const std::string& questInfo, int gold, int score, int theme,
                              int charId) {
    // Login type, nickname and id are fixed values here; a test that needs others calls Send
    // itself.
    return Send(common::Protocol::Game_Clear, {code, questInfo, std::to_string(gold), std::to_string(score),
                                               std::to_string(theme), "0", "dummy", "1", std::to_string(charId)});
}

std::vector<std::vector<std::string>> ServerTest::Query(const std::string& sql) const {
    sqlite3* db = nullptr;
    std::vector<std::vector<std::string>> rows;
    // Opened for writing because SetSlot and SetAccountField send their updates through here.
    // Without the create flag, a missing database is an error and not a new empty file.
    if (sqlite3_open_v2(dbPath_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << dbPath_;
        // SQLite usually hands out a handle even when opening fails, and it must be closed all the
        // same.
        sqlite3_close(db);
        return rows;
    }
    // The server may be writing to the same file, so a lock is waited for up to five seconds
    // before it counts as an error.
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sqlite3_errmsg(db) << " in " << sql;
    } else {
        // An update runs in the first step and yields no row, so the same loop serves reads and
        // writes.
        while (sqlite3_step(s) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, i));
                // A null column gives a null pointer, which a string cannot be built from. The
                // word NULL also keeps it distinct from an empty text in snapshots.
                row.emplace_back(t ? t : "NULL");
            }
            rows.push_back(std::move(row));
        }
    }
    // When preparing failed, the statement is still null, and finalizing null does nothing.
    sqlite3_finalize(s);
    sqlite3_close(db);
    return rows;
}

// Tables are listed by name, so a new table has to be added here or changes to it go unnoticed by
// the tests. Sorting by the first two columns keeps the text from depending on the order in which
// SQLite happens to return rows.
std::string ServerTest::Snapshot() const {
    std::ostringstream os;
    for (const char* table : {"accounts", "quest_slots", "owned_characters", "owned_effects", "runs", "best_runs",
                              "friend_codes", "friend_links", "achievements", "board_scores"}) {
        os << "[" << table << "]\n";
        for (const auto& row : Query(std::string("SELECT * FROM ") + table + " ORDER BY 1, 2")) {
            for (const auto& cell : row) os << cell << "|";
            os << "\n";
        }
    }
    return os.str();
}

// Changes an existing slot only. For a code that has not logged in, the update matches no row and
// nothing reports it, so log in first.
void ServerTest::SetSlot(const std::string& code, int slot, int questId, long long value) {
    Query("UPDATE quest_slots SET quest_id = " + std::to_string(questId) + ", value = " + std::to_string(value) +
          " WHERE list = 0 AND slot = " + std::to_string(slot) +
          " AND account_id = (SELECT id FROM accounts WHERE user_code = '" + code + "')");
}

// The column name becomes part of the SQL text; a name the table lacks makes Query record a test
// failure.
void ServerTest::SetAccountField(const std::string& code, const std::string& column, long long value) {
    Query("UPDATE accounts SET " + column + " = " + std::to_string(value) + " WHERE user_code = '" + code + "'");
}

// Requires status 200 as well as the marker, so a refusal sent with an error status does not count
// as tampered.
bool IsTampered(const HttpReply& r) {
    return r.status == 200 && r.body.find(common::kTamperedMarker) != std::string::npos &&
           common::ContainsRejectionMarker(r.body);
}

// Covers only 400 and 413; refusals such as 404, 405 and 415 have to be checked by their status.
bool IsBadRequest(const HttpReply& r) {
    return (r.status == 400 || r.status == 413) && r.body.find(common::kBadRequestMarker) != std::string::npos;
}

}  // namespace servertest
