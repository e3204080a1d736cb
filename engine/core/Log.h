#pragma once
// The platform log: plain text lines. Every line is kept in memory (tests and the headless
// dump read them) and, when a sink is set, also written there (stderr or a file).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

class Log {
public:
    void Info(std::string_view line) { Write(LogLevel::Info, line); }
    void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
    void Error(std::string_view line) { Write(LogLevel::Error, line); }
    void Write(LogLevel level, std::string_view line);

    // Lines as written, without a level prefix.
    const std::vector<std::string>& Lines() const { return lines_; }
    // Levels, parallel to Lines().
    const std::vector<LogLevel>& Levels() const { return levels_; }
    bool Contains(std::string_view needle) const;
    void Clear();

    // Copies every new line to `sink` ("[E] " / "[W] " prefixes for errors and warnings);
    // nullptr keeps the log in memory only. The sink is not owned.
    void SetSink(std::FILE* sink) { sink_ = sink; }
    // Bounds the memory kept: the oldest lines are dropped past this many (0 = unbounded).
    void SetMemoryLimit(std::size_t maxLines) { maxLines_ = maxLines; }

private:
    std::vector<std::string> lines_;
    std::vector<LogLevel> levels_;
    std::FILE* sink_ = nullptr;
    std::size_t maxLines_ = 100000;
};

}  // namespace engine
