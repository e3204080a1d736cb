#include "engine/platform/Resources.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/core/Log.h"

namespace engine {

Resources::Resources(Log& log, std::filesystem::path root) : log_(log), root_(std::move(root)) {}

std::optional<std::string> Resources::Normalize(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::nullopt;
    std::string out;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return std::nullopt;
        for (char c : part) {
            if (c == '\\' || c == '\0') return std::nullopt;
        }
        // A drive prefix ("C:") would name another root on some systems.
        if (out.empty() && part.size() >= 2 && part[1] == ':') return std::nullopt;
        if (!out.empty()) out += '/';
        out.append(part);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

std::optional<std::string> Resources::Check(std::string_view path) const {
    auto normalized = Normalize(path);
    if (!normalized) log_.Error("Resources: refused path \"" + std::string(path) + "\" (outside the package)");
    return normalized;
}

std::optional<std::vector<std::uint8_t>> Resources::Read(const std::string& normalized) const {
    if (auto it = memory_.find(normalized); it != memory_.end()) return it->second;
    if (root_.empty()) return std::nullopt;
    const std::filesystem::path file = root_ / normalized;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        log_.Error("Resources: cannot open " + file.string());
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        log_.Error("Resources: cannot read " + file.string());
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::vector<std::uint8_t>> Resources::LoadBytes(std::string_view path) const {
    auto normalized = Check(path);
    if (!normalized) return std::nullopt;
    return Read(*normalized);
}

std::optional<std::string> Resources::LoadText(std::string_view path) const {
    auto bytes = LoadBytes(path);
    if (!bytes) return std::nullopt;
    std::size_t skip = 0;
    if (bytes->size() >= 3 && (*bytes)[0] == 0xEF && (*bytes)[1] == 0xBB && (*bytes)[2] == 0xBF) skip = 3;
    return std::string(bytes->begin() + static_cast<std::ptrdiff_t>(skip), bytes->end());
}

bool Resources::Exists(std::string_view path) const {
    auto normalized = Check(path);
    if (!normalized) return false;
    if (memory_.find(*normalized) != memory_.end()) return true;
    if (root_.empty()) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(root_ / *normalized, ec);
}

bool Resources::AddMemory(std::string_view path, std::vector<std::uint8_t> bytes) {
    auto normalized = Check(path);
    if (!normalized) return false;
    memory_[*normalized] = std::move(bytes);
    return true;
}

bool Resources::AddMemory(std::string_view path, std::string_view text) {
    return AddMemory(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

void Resources::RemoveMemory(std::string_view path) {
    if (auto normalized = Normalize(path)) {
        if (auto it = memory_.find(*normalized); it != memory_.end()) memory_.erase(it);
    }
}

}  // namespace engine
