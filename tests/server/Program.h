// Runs the herdhop-server program as a child process for the tests that need a real process
// (start-up errors, signals, kill -9).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

// POSIX leaves it to the program to declare this variable.
extern char** environ;

namespace servertest {

using namespace std::chrono_literals;

// A file that cannot be opened reads as an empty string, so the polling loops below can start
// before there is output.
inline std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

#ifdef HERDHOP_SERVER_EXE

struct Run {
    int status = -1;  // exit code, or 128 + signal
    std::string output;
};

// Owns one child process, started by the constructor. Wait collects its exit; if the test never
// gets that far, the destructor kills and reaps the child so it does not outlive the test.
class Program {
public:
    Program(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::filesystem::path& out) {
        std::vector<std::string> all = {HERDHOP_SERVER_EXE};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // These pointers lead into the strings of `all`, which must not change again before the
        // spawn. The list ends with a null pointer, as exec requires.
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envs;
        // Inherited HERDHOP_ variables are dropped, so the child sees only those the test passes
        // in `env`.
        for (char** e = environ; *e; ++e)
            if (std::string_view(*e).rfind("HERDHOP_", 0) != 0) envs.emplace_back(*e);
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envs) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Actions run in order, so stderr is copied from stdout after that points at the file.
        // Both then share one file offset and do not overwrite each other.
        posix_spawn_file_actions_adddup2(&fa, 1, 2);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        // The error comes back as the return value; pid_ = -1 keeps the destructor from signalling
        // anything.
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        out_ = out;
    }
    ~Program() {
        // Once Wait has reaped the child, its pid may belong to another process, so it must not be
        // killed here.
        if (pid_ > 0 && !done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    void Signal(int sig) { kill(pid_, sig); }
    // Waits for the exit (bounded: the program is killed after 30 s).
    Run Wait() {
        Run r;
        int st = 0;
        for (int i = 0; i < 3000; ++i) {
            // With WNOHANG the call returns 0 while the child still runs.
            if (waitpid(pid_, &st, WNOHANG) == pid_) {
                done_ = true;
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (!done_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &st, 0);
            done_ = true;
            ADD_FAILURE() << "the program did not exit";
        }
        // Follows the shell's convention: exit(1) gives 1, death by SIGKILL (9) gives 137.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        r.output = ReadFile(out_);
        return r;
    }
    // Waits until the output holds `text` (bounded).
    bool WaitFor(const std::string& text) {
        for (int i = 0; i < 3000; ++i) {
            if (ReadFile(out_).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    // The port from the program's "listening on HOST:PORT" line (0 when it does not come).
    int ListeningPort() {
        if (!WaitFor("listening on ")) return 0;
        // The file may be read while the line is half written, so the address counts as complete
        // only when a space follows it. This retries for about 3 s.
        for (int i = 0; i < 300; ++i) {
            const std::string out = ReadFile(out_);
            const auto at = out.find("listening on ");
            // 13 is the length of "listening on ".
            const auto end = out.find(' ', at + 13);
            if (end != std::string::npos) {
                const std::string addr = out.substr(at + 13, end - at - 13);
                // Taking the last colon also suits IPv6 hosts: "[::1]:8080" gives 8080.
                return std::stoi(addr.substr(addr.rfind(':') + 1));
            }
            std::this_thread::sleep_for(10ms);
        }
        return 0;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    bool done_ = false;
    std::filesystem::path out_;
};

#endif

}  // namespace servertest
