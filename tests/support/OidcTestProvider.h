#pragma once
// A real OpenID Connect provider for the sign-in tests: tests/oidc/provider.mjs (the npm package
// oidc-provider, installed by scripts/deps.sh with `npm ci`) run with the system's Node.js on a
// free loopback port, stopped when the fixture goes. And a stand-in for the user at the browser:
// an HTTP client that follows the provider's login and consent pages, then the redirect back to the
// game's loopback listener, as a browser would.
#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace testsupport {

class OidcTestProvider {
public:
    // Why the provider cannot run here (no node, or the package not installed); empty when it can.
    static std::string Unavailable() {
        if (std::system("node --version >/dev/null 2>&1") != 0) return "node is not installed (scripts/deps.sh installs it)";
        if (!std::filesystem::exists(Dir() / "node_modules" / "oidc-provider")) {
            return "oidc-provider is not installed in tests/oidc (scripts/deps.sh runs npm ci there)";
        }
        return {};
    }

    static std::filesystem::path Dir() { return std::filesystem::path(HERDHOP_SOURCE_DIR) / "tests" / "oidc"; }

    // Starts the provider; issuer() is empty (and error() says why) when it did not come up.
    explicit OidcTestProvider(std::string clientId = "herdhop-test") : clientId_(std::move(clientId)) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            error_ = "no pipe";
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addclose(&fa, in[1]);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        const std::string script = (Dir() / "provider.mjs").string();
        std::vector<std::string> argv{"node", script, "--client-id", clientId_};
        std::vector<char*> cargv;
        for (auto& a : argv) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, "node", &fa, nullptr, cargv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        stdin_ = in[1];
        if (rc != 0) {
            error_ = "node could not be started";
            pid_ = -1;
            close(out[0]);
            return;
        }
        // The first line names the issuer.
        FILE* f = fdopen(out[0], "r");
        char line[512];
        if (f != nullptr && std::fgets(line, sizeof line, f) != nullptr) {
            std::string s(line);
            while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
            if (s.rfind("issuer ", 0) == 0) issuer_ = s.substr(7);
        }
        // Kept open until Stop(): the provider may write more lines (warnings) and must not meet a
        // closed pipe.
        out_ = f;
        if (issuer_.empty()) error_ = "the provider did not start (see its stderr)";
    }

    ~OidcTestProvider() { Stop(); }
    OidcTestProvider(const OidcTestProvider&) = delete;
    OidcTestProvider& operator=(const OidcTestProvider&) = delete;

    // Stops the provider (a "provider down" test stops it while the game runs).
    void Stop() {
        if (stdin_ >= 0) close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
        }
        pid_ = -1;
        if (out_ != nullptr) std::fclose(out_);
        out_ = nullptr;
    }

    const std::string& issuer() const { return issuer_; }
    const std::string& clientId() const { return clientId_; }
    const std::string& error() const { return error_; }

    // An RS256 token signed with the provider's own key over `claimsJson`.
    std::string Sign(const std::string& claimsJson) const { return Request(issuer_ + "/_test/sign", &claimsJson).second; }
    // The provider's public key (PEM).
    std::string PublicKeyPem() const { return Request(issuer_ + "/_test/keys", nullptr).second; }

    // The user at the browser: opens `url`, signs in as `login` on the provider's page, agrees on
    // its consent page, and follows the redirect back. Returns the last page's status (200 when the
    // game's listener took the answer), or -1 when the flow could not be walked.
    static long SignInAs(const std::string& url, const std::string& login, bool consent = true) {
        CURL* c = curl_easy_init();
        if (c == nullptr) return -1;
        std::string body;
        curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");  // cookies on, in memory
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 20L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        long status = -1;
        for (int step = 0; step < 4; ++step) {
            body.clear();
            if (curl_easy_perform(c) != CURLE_OK) {
                status = -1;
                break;
            }
            curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
            char* effective = nullptr;
            curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
            const std::string at = effective != nullptr ? effective : "";
            if (at.find("/interaction/") == std::string::npos) break;  // back at the game's listener
            std::string form;
            if (body.find("value=\"login\"") != std::string::npos) {
                form = "prompt=login&login=" + login + "&password=secret";
            } else if (consent) {
                form = "prompt=consent";
            } else {
                // Refuses: the provider's abort link.
                curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
                const std::string abort = at + "/abort";
                curl_easy_setopt(c, CURLOPT_URL, abort.c_str());
                continue;
            }
            curl_easy_setopt(c, CURLOPT_URL, at.c_str());
            curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, form.c_str());
        }
        curl_easy_cleanup(c);
        return status;
    }

private:
    static std::size_t Append(char* d, std::size_t s, std::size_t n, void* u) {
        static_cast<std::string*>(u)->append(d, s * n);
        return s * n;
    }

    static std::pair<long, std::string> Request(const std::string& url, const std::string* post) {
        CURL* c = curl_easy_init();
        std::string body;
        long status = -1;
        if (c == nullptr) return {status, body};
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &Append);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        if (post != nullptr) curl_easy_setopt(c, CURLOPT_COPYPOSTFIELDS, post->c_str());
        if (curl_easy_perform(c) == CURLE_OK) curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_cleanup(c);
        return {status, body};
    }

    std::string clientId_;
    std::string issuer_;
    std::string error_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    FILE* out_ = nullptr;
};

}  // namespace testsupport
