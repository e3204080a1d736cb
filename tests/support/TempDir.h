#pragma once
// A fresh, empty folder under the system's temporary folder, removed with its contents when the
// object goes: <tmp>/herdhop-<label>-<pid>-<n>. The process id and a counter keep folders apart
// when suites run in parallel or one test makes several. Free of GoogleTest, so benchmarks use it
// too; a test takes its own with TestDir (tests/support/TestDir.h).
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace herdhop_test {

class TempDir {
public:
    explicit TempDir(std::string_view label) {
        static std::atomic<int> counter{0};
        std::string name = "herdhop-" + std::string(label) + "-" + std::to_string(::getpid()) + "-" +
                           std::to_string(counter++);
        for (char& c : name) {
            if (c == '/' || c == ' ') c = '_';
        }
        path_ = std::filesystem::temp_directory_path() / name;
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace herdhop_test
