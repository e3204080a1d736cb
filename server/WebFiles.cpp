/*
 * Turns request paths into files under one folder and builds the HTTP answers for them. Handles
 * and Serve both go through Resolve, so a path is judged by the same rules in each. Serve then
 * picks the file or its .gz neighbour, derives an ETag from the one it picked, and answers 304,
 * the body or a 500. The constructor stores dir_ in canonical form, and the containment test in
 * Resolve depends on that. No file content or lookup is kept between calls, so each request looks
 * at the disk again.
 */
#include "server/WebFiles.h"

#include <cctype>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace server {
namespace {

bool ReadAll(const std::filesystem::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    // For an empty file this sets the fail bit on ss, not on in, so an empty file still counts as
    // read.
    ss << in.rdbuf();
    out = ss.str();
    return static_cast<bool>(in) || in.eof();
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, hence the cast to unsigned char first.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

}  // namespace

WebFiles::WebFiles(std::filesystem::path dir) {
    std::error_code ec;
    // Resolves links and makes the path absolute. On failure dir_ is left empty, which is why the
    // first message names the argument instead.
    dir_ = std::filesystem::canonical(dir, ec);
    if (ec || !std::filesystem::is_directory(dir_, ec)) {
        throw std::runtime_error("the web folder " + dir.string() + " does not exist");
    }
    if (!std::filesystem::is_regular_file(dir_ / "index.html", ec)) {
        throw std::runtime_error("the web folder " + dir_.string() + " has no index.html (build it with the web preset)");
    }
}

std::filesystem::path WebFiles::Resolve(const std::string& path) const {
    if (path.empty() || path.front() != '/') return {};
    std::string rel = path.substr(1);
    if (rel.empty()) rel = "index.html";
    // Plain names only: letters, digits, '-', '_', '.', and '/' between names that do not start with '.'.
    std::size_t segmentStart = 0;
    // Runs one step past the end so that the last name is checked like those followed by a slash.
    // In "a/../b" the second name starts at 2 with a dot and is refused; "a//b" and "a/" are
    // refused because a name is empty. A percent sign is not allowed either, so escapes need no
    // decoding.
    for (std::size_t i = 0; i <= rel.size(); ++i) {
        if (i == rel.size() || rel[i] == '/') {
            if (i == segmentStart || rel[segmentStart] == '.') return {};
            segmentStart = i + 1;
            continue;
        }
        const auto c = static_cast<unsigned char>(rel[i]);
        if (!std::isalnum(c) && c != '-' && c != '_' && c != '.') return {};
    }
    const std::filesystem::path file = dir_ / rel;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    // A link inside the folder that leads out of it is not followed.
    const std::filesystem::path real = std::filesystem::canonical(file, ec);
    if (ec) return {};
    // Compares whole path components, not characters, so a sibling "web2" does not pass for "web".
    // Reaching the end of dir_ means that real starts with all of it.
    const auto [d, r] = std::mismatch(dir_.begin(), dir_.end(), real.begin(), real.end());
    if (d != dir_.end()) return {};
    return real;
}

std::string WebFiles::ContentType(const std::filesystem::path& file) {
    const std::string ext = Lower(file.extension().string());
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js") return "text/javascript; charset=utf-8";
    if (ext == ".wasm") return "application/wasm";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".json") return "application/json";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".png") return "image/png";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool WebFiles::AcceptsGzip(const std::string& acceptEncoding) {
    std::stringstream items(acceptEncoding);
    std::string item;
    while (std::getline(items, item, ',')) {
        const auto semi = item.find(';');
        // Without a semicolon semi is npos, and substr then takes the whole item.
        const std::string coding = Lower(Trim(item.substr(0, semi)));
        if (coding != "gzip" && coding != "*") continue;
        if (semi == std::string::npos) return true;
        const std::string params = Lower(item.substr(semi + 1));
        const auto q = params.find("q=");
        if (q == std::string::npos) return true;
        try {
            // "gzip;q=0.5" gives 0.5 and accepts, "gzip;q=0" refuses, and a q that is not a number
            // lands in the catch and refuses too.
            return std::stod(params.substr(q + 2)) > 0.0;
        } catch (const std::exception&) {
            return false;
        }
    }
    return false;
}

bool WebFiles::Handles(const HttpRequest& req) const {
    return (req.method == "GET" || req.method == "HEAD") && !Resolve(req.path).empty();
}

std::optional<HttpResponse> WebFiles::Serve(const HttpRequest& req) const {
    if (req.method != "GET" && req.method != "HEAD") return std::nullopt;
    const std::filesystem::path file = Resolve(req.path);
    if (file.empty()) return std::nullopt;

    std::filesystem::path sent = file;
    bool gzip = false;
    std::error_code ec;
    if (AcceptsGzip(req.acceptEncoding)) {
        const std::filesystem::path gz = file.string() + ".gz";
        if (std::filesystem::is_regular_file(gz, ec)) {
            sent = gz;
            gzip = true;
        }
    }
    const auto size = std::filesystem::file_size(sent, ec);
    const auto written = std::filesystem::last_write_time(sent, ec);
    // The suffix gives the plain and the gzip form different tags, so a browser holding one is not
    // told that the other is unchanged.
    const std::string etag = "\"" + std::to_string(size) + "-" +
                             std::to_string(written.time_since_epoch().count()) + (gzip ? "-gz" : "") + "\"";
    HttpResponse res;
    // Taken from the file asked for, not from the one sent: the extension ".gz" would give
    // application/octet-stream.
    res.contentType = ContentType(file);
    res.headers = {{"Cache-Control", "no-cache"}, {"Vary", "Accept-Encoding"}, {"ETag", etag},
                   {"X-Content-Type-Options", "nosniff"}};
    // Decided before the file is read, so an unchanged file costs no read. The headers set above
    // go out with the 304 as well.
    if (req.ifNoneMatch == etag) {
        res.status = 304;
        res.outcome = "web_not_modified";
        return res;
    }
    if (!ReadAll(sent, res.body)) {
        res.status = 500;
        res.contentType = "text/plain";
        res.body = "the file could not be read\n";
        res.outcome = "error:web_read";
        return res;
    }
    // Added only once the read has worked, so the plain text of the 500 answer is never labelled
    // as gzip.
    if (gzip) res.headers.emplace_back("Content-Encoding", "gzip");
    res.outcome = "web";
    return res;
}

}  // namespace server
