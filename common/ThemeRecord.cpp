/*
 * Reads a theme element and its Run and Look children into a ThemeRecord, collecting problems
 * instead of stopping at the first. A Reader wraps one element and appends to the caller's list,
 * tying each problem to its node. A faulty number yields the caller's fallback and reading goes
 * on, so a record comes back even for bad input, and the caller must look at the list to tell
 * whether it is usable.
 */
#include "common/ThemeRecord.h"

#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <system_error>

namespace common {

namespace {

// Succeeds only if the number takes up the whole text: "1.5x" stops at the x and gives false,
// though out then already holds 1.5. Callers therefore drop out on failure.
bool ParseFloatText(std::string_view text, float& out) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && p == end;
}

class Reader {
public:
    Reader(const pugi::xml_node& n, std::vector<ThemeRecordProblem>& problems) : n_(n), problems_(problems) {}

    void Only(std::initializer_list<const char*> allowed) {
        for (pugi::xml_attribute a : n_.attributes()) {
            bool known = false;
            for (const char* k : allowed) known = known || std::strcmp(k, a.name()) == 0;
            if (!known) Problem(std::string("<") + n_.name() + "> has an unknown attribute " + a.name());
        }
    }
    // Null means the attribute is absent and the problem is already recorded, so callers just fall
    // back without reporting again. An attribute that is present but empty gives "", not null.
    const char* Raw(const char* name) {
        pugi::xml_attribute a = n_.attribute(name);
        if (!a) {
            Problem(std::string("<") + n_.name() + "> has no attribute " + name);
            return nullptr;
        }
        return a.value();
    }
    std::string Text(const char* name) {
        const char* raw = Raw(name);
        if (raw != nullptr && *raw == '\0') Problem(std::string("attribute ") + name + " is empty");
        return raw != nullptr ? std::string(raw) : std::string();
    }
    int Int(const char* name, int fallback) {
        const char* raw = Raw(name);
        if (raw == nullptr) return fallback;
        const std::string_view text(raw);
        int v = 0;
        auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // Two faults are caught here: no number or one too large for int sets ec, while trailing
        // characters, as in "12a", leave p short of the end.
        if (ec != std::errc() || p != text.data() + text.size()) {
            Problem(std::string("attribute ") + name + " is not an integer: \"" + raw + "\"");
            return fallback;
        }
        return v;
    }
    float Float(const char* name, float fallback) {
        const char* raw = Raw(name);
        if (raw == nullptr) return fallback;
        float v = 0.0f;
        if (!ParseFloatText(raw, v)) {
            Problem(std::string("attribute ") + name + " is not a number: \"" + raw + "\"");
            return fallback;
        }
        return v;
    }
    // Three numbers separated by spaces; `unit` asks each to be within 0..1 (a colour).
    std::array<float, 3> Triple(const char* name, std::array<float, 3> fallback, bool unit) {
        const char* raw = Raw(name);
        if (raw == nullptr) return fallback;
        std::array<float, 3> v{};
        std::string_view rest(raw);
        // Each pass skips leading spaces, cuts one number and leaves the rest: "1 0.5 0" gives "1"
        // and leaves " 0.5 0". With no space left, cut is npos, so the part is the whole remainder
        // and rest becomes empty.
        for (std::size_t i = 0; i < 3; ++i) {
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
            const std::size_t cut = rest.find(' ');
            const std::string_view part = rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut);
            // An empty part means fewer than three numbers were given. Any bad part returns the
            // whole fallback, so a half-read triple never gets out.
            if (part.empty() || !ParseFloatText(part, v[i]) || (unit && (v[i] < 0.0f || v[i] > 1.0f))) {
                Problem(std::string("attribute ") + name + " must be three numbers" + (unit ? " from 0 to 1" : "") +
                        ": \"" + raw + "\"");
                return fallback;
            }
        }
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        if (!rest.empty()) {
            Problem(std::string("attribute ") + name + " has more than three numbers: \"" + raw + "\"");
            return fallback;
        }
        return v;
    }
    void Problem(std::string message) { problems_.push_back({n_, std::move(message)}); }

private:
    pugi::xml_node n_;
    // A reference, so the list must outlive the Reader; all Readers of one theme add to the same
    // list.
    std::vector<ThemeRecordProblem>& problems_;
};

}  // namespace

ThemeRecord ReadThemeRecord(const pugi::xml_node& theme, std::vector<ThemeRecordProblem>& problems) {
    ThemeRecord r;
    Reader root(theme, problems);
    r.id = root.Int("id", 0);
    r.name = root.Text("name");

    const pugi::xml_node run = theme.child("Run");
    if (!run) {
        // There is no child node to attach this to, so it is recorded on the theme element itself.
        problems.push_back({theme, "<Theme> has no <Run> (music, birdSpawnNeedCount, eatSound, deathSlideSound)"});
    } else {
        Reader a(run, problems);
        a.Only({"music", "birdSpawnNeedCount", "eatSound", "deathSlideSound"});
        r.music = a.Text("music");
        r.birdSpawnNeedCount = a.Int("birdSpawnNeedCount", 0);
        // The fallback 0 also fails this test, so a missing or unreadable count gives two
        // problems, the second from here.
        if (r.birdSpawnNeedCount < 1) a.Problem("attribute birdSpawnNeedCount must be 1 or more");
        r.eatSound = a.Text("eatSound");
        r.deathSlideSound = a.Text("deathSlideSound");
    }

    const pugi::xml_node look = theme.child("Look");
    if (!look) {
        problems.push_back({theme, "<Theme> has no <Look> (light and fog)"});
    } else {
        Reader a(look, problems);
        a.Only({"lightDirection", "lightColor", "skyAmbient", "groundAmbient", "sky", "fogStart", "fogEnd"});
        // Each current value of l is passed as the fallback, so a missing or faulty attribute
        // leaves that field as it was.
        ThemeLook& l = r.look;
        l.lightDirection = a.Triple("lightDirection", l.lightDirection, false);
        l.lightColor = a.Triple("lightColor", l.lightColor, true);
        l.skyAmbient = a.Triple("skyAmbient", l.skyAmbient, true);
        l.groundAmbient = a.Triple("groundAmbient", l.groundAmbient, true);
        l.sky = a.Triple("sky", l.sky, true);
        l.fogStart = a.Float("fogStart", l.fogStart);
        l.fogEnd = a.Float("fogEnd", l.fogEnd);
        // Equal values are refused too. The negated form also catches NaN, which from_chars
        // accepts as "nan" and for which every ordering comparison is false. If one attribute was
        // faulty, its fallback is what gets compared.
        if (!(l.fogEnd > l.fogStart)) a.Problem("attribute fogEnd must be greater than fogStart");
    }
    return r;
}

}  // namespace common
