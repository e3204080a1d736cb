/*
 * Keeps typed values in memory and exchanges them with a JSON file. Load sorts the file's entries
 * into two maps: values_ for what fits an int, a float or a string, and kept_ for the rest, as
 * JSON text. A setter that stores a value removes its key from kept_, so a key lives in one map at
 * a time and Save can merge both into one object. The typed getters look only at values_. Changes
 * stay in memory until Save is called.
 */
#include "engine/platform/Prefs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {
namespace {

using nlohmann::json;

std::string ErrnoText(int err) { return std::strerror(err); }

// Serialises without ever throwing: invalid UTF-8 in a string becomes U+FFFD.
std::string DumpSafe(const json& j) { return j.dump(1, '\t', false, json::error_handler_t::replace); }

// Loops because write may take fewer bytes than asked: if 60 of 100 are accepted, the next round
// sends the other 40. On false, errno still holds the cause for Save to report.
bool WriteAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The double written for a float: the one nearest the float's shortest decimal form (0.1f is
// written "0.1", not "0.10000000149011612"), unless that would not read back as the same float.
double FloatForFile(float f) {
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, f);
    if (res.ec == std::errc()) {
        double d = 0.0;
        const auto back = std::from_chars(buf, res.ptr, d);
        // The parsed double must round back to f. The sign is compared separately because -0.0 ==
        // 0.0 holds, so a lost minus sign would otherwise go unnoticed.
        if (back.ec == std::errc() && static_cast<float>(d) == f && std::signbit(d) == std::signbit(f)) return d;
    }
    return static_cast<double>(f);
}

}  // namespace

Prefs::Prefs(Log& log, std::filesystem::path path) : log_(log), path_(std::move(path)) { Load(); }

// Clears the store first, so an early return leaves it empty. With an empty path that is the whole
// effect: Reload on a memory-only store discards everything set so far.
void Prefs::Load() {
    values_.clear();
    kept_.clear();
    dirty_ = false;
    if (path_.empty()) return;

    const std::string where = path_.string();
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    if (!std::filesystem::exists(status)) return;  // first start: nothing stored yet
    auto fail = [&](const std::string& why) {
        log_.Error("Prefs: cannot read " + where + " (" + why + "); starting with empty preferences");
        values_.clear();
        kept_.clear();
        dirty_ = true;  // the next Save replaces the bad file whole
    };
    if (!std::filesystem::is_regular_file(status)) return fail("not a regular file");
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec) return fail(ec.message());
    if (size > kMaxFileBytes) return fail("file too large");

    std::ifstream in(path_, std::ios::binary);
    if (!in) return fail(ErrnoText(errno));
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return fail("read error");
    const std::string text = buf.str();

    json doc;
    try {
        doc = json::parse(text);
    } catch (const json::exception& e) {
        return fail(e.what());
    }
    if (!doc.is_object()) return fail("not a JSON object");

    std::size_t skipped = 0;
    for (auto it = doc.begin(); it != doc.end(); ++it) {
        const json& v = it.value();
        if (v.is_number_integer()) {
            // Unsigned values are compared as uint64_t, because one above the int64_t range could
            // turn into a small negative number and pass the check. 3000000000 exceeds 2147483647,
            // so it goes to kept_ instead of being cut down.
            const bool fits = v.is_number_unsigned()
                                  ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                                  : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                        v.get<std::int64_t>() <= std::numeric_limits<int>::max();
            if (fits) {
                values_.emplace(it.key(), static_cast<int>(v.get<std::int64_t>()));
                continue;
            }
        } else if (v.is_number_float()) {
            // Below 2^128 - 2^103 a double rounds to a finite float (the largest float is written
            // as "3.4028235e+38", a little above it).
            const double d = v.get<double>();
            const double fmax = static_cast<double>(std::numeric_limits<float>::max());
            if (std::isfinite(d) && std::fabs(d) < std::ldexp(1.0, 128) - std::ldexp(1.0, 103)) {
                const float fmaxf = std::numeric_limits<float>::max();
                // A double slightly above the largest float is mapped to that float instead of
                // being cast: 3.4028235e+38 becomes fmaxf. 1e39 already failed the test above and
                // ends up in kept_.
                const float f = std::fabs(d) <= fmax ? static_cast<float>(d) : (d < 0 ? -fmaxf : fmaxf);
                values_.emplace(it.key(), f);
                continue;
            }
        } else if (v.is_string()) {
            values_.emplace(it.key(), v.get<std::string>());
            continue;
        }
        // Only entries that no branch finished with continue get here, including numbers out of
        // range, so a key never lands in both maps.
        kept_.emplace(it.key(), DumpSafe(v));
        ++skipped;
    }
    if (skipped > 0) {
        log_.Warning("Prefs: " + std::to_string(skipped) + " value(s) of another type or range in " + where +
                     " are kept but not read");
    }
}

void Prefs::Reload() { Load(); }

int Prefs::GetInt(std::string_view key, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int* v = std::get_if<int>(&it->second)) return *v;
    return fallback;
}

float Prefs::GetFloat(std::string_view key, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // An int is not converted: a file entry written as 1 loads as an int and gives the fallback
    // here, while 1.0 loads as a float. GetFloatClamped accepts both.
    if (const float* v = std::get_if<float>(&it->second)) return *v;
    return fallback;
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (const std::string* v = std::get_if<std::string>(&it->second)) return *v;
    }
    return std::string(fallback);
}

int Prefs::GetIntClamped(std::string_view key, int lo, int hi, int fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    if (const int* v = std::get_if<int>(&it->second)) return std::clamp(*v, lo, hi);
    return fallback;
}

float Prefs::GetFloatClamped(std::string_view key, float lo, float hi, float fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    // std::clamp would let a NaN through, since its comparisons with NaN are false. As std::clamp
    // requires, lo must not exceed hi.
    if (const float* f = std::get_if<float>(&it->second)) return std::isfinite(*f) ? std::clamp(*f, lo, hi) : fallback;
    if (const int* i = std::get_if<int>(&it->second)) return std::clamp(static_cast<float>(*i), lo, hi);
    return fallback;
}

int Prefs::AddToCounter(std::string_view key, int delta) {
    const int old = std::max(GetInt(key, 0), 0);
    constexpr int kMax = std::numeric_limits<int>::max();
    // No step overflows: old is at least 0, so adding a negative delta stays in range, and the
    // positive case compares before adding. With old 2147483640 and delta 10, kMax - delta is
    // 2147483637, so the result is kMax; old 3 with delta -5 gives 0.
    const int next = delta <= 0 ? std::max(old + delta, 0) : (old > kMax - delta ? kMax : old + delta);
    SetInt(key, next);
    return next;
}

void Prefs::SetInt(std::string_view key, int value) {
    kept_.erase(std::string(key));
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
    dirty_ = true;
}

void Prefs::SetFloat(std::string_view key, float value) {
    if (!std::isfinite(value)) {
        log_.Error("Prefs: refused to store a non-finite value under \"" + std::string(key) + "\"");
        return;
    }
    kept_.erase(std::string(key));
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), value);
    } else {
        it->second = value;
    }
    dirty_ = true;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
    std::string stored(value);
    // dump() throws on invalid UTF-8 by default, so this call is purely a validity test. In the
    // handler, the bytes 'a', 0xFF, 'b' become a, U+FFFD, b, and parsing that dump gives the text
    // to store.
    try {
        (void)json(stored).dump();
    } catch (const json::exception&) {
        // Not valid UTF-8: keep what the file will hold, so a reload reads back the same text.
        stored = json::parse(json(stored).dump(-1, ' ', false, json::error_handler_t::replace)).get<std::string>();
        log_.Warning("Prefs: invalid UTF-8 in \"" + std::string(key) + "\" replaced");
    }
    kept_.erase(std::string(key));
    auto it = values_.find(key);
    if (it == values_.end()) {
        values_.emplace(std::string(key), std::move(stored));
    } else {
        it->second = std::move(stored);
    }
    dirty_ = true;
}

bool Prefs::HasKey(std::string_view key) const {
    return values_.find(key) != values_.end() || kept_.find(key) != kept_.end();
}

void Prefs::DeleteKey(std::string_view key) {
    // dirty_ is set only when something was removed, so deleting an absent key does not call for a
    // save.
    if (auto kept = kept_.find(key); kept != kept_.end()) {
        kept_.erase(kept);
        dirty_ = true;
    }
    auto it = values_.find(key);
    if (it == values_.end()) return;
    values_.erase(it);
    dirty_ = true;
}

void Prefs::DeleteAll() {
    if (!values_.empty() || !kept_.empty()) dirty_ = true;
    values_.clear();
    kept_.clear();
}

bool Prefs::Save() {
    if (path_.empty()) {
        dirty_ = false;
        return true;
    }
    json doc = json::object();
    for (const auto& [key, text] : kept_) {
        json kept = json::parse(text, nullptr, false);
        if (!kept.is_discarded()) doc[key] = std::move(kept);
    }
    for (const auto& entry : values_) {
        const std::string& key = entry.first;
        // A whole float such as 2.0f is written as 2.0; the decimal point is what makes Load read
        // it back as a float and not an int.
        if (const float* f = std::get_if<float>(&entry.second)) {
            doc[key] = FloatForFile(*f);
        } else {
            std::visit([&doc, &key](const auto& v) { doc[key] = v; }, entry.second);
        }
    }
    const std::string text = DumpSafe(doc) + "\n";
    const std::string where = path_.string();

    std::filesystem::path dir = path_.parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        log_.Error("Prefs: cannot create folder " + dir.string() + " (" + ec.message() + ")");
        return false;
    }

    // The temporary file shares the target's folder because rename cannot move a file across file
    // systems. mkstemp overwrites the X's inside tmp, so the later rename and unlink use the real
    // name.
    std::string tmp = (dir / (path_.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        log_.Error("Prefs: cannot write " + where + " (" + ErrnoText(errno) + ")");
        return false;
    }
    // fsync must come before the rename, otherwise a crash could leave the final name on data that
    // never reached the disk. errno is copied before close, which may overwrite it.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    int err = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path_.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        log_.Error("Prefs: cannot write " + where + " (" + ErrnoText(err) + ")");
        return false;
    }
    // Make the rename itself durable.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open the folder does not fail the save, as the new file is already in place.
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    // The failure returns above leave dirty_ as it was, so the caller can still see that a save is
    // due.
    dirty_ = false;
    return true;
}

}  // namespace engine
