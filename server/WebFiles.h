#pragma once
// The browser build, served by the game server: GET (and HEAD) of "/" answers the page's
// index.html, GET of a file in the folder answers that file with its type (application/wasm for
// the module), the gzip copy beside it ("<file>.gz") when the browser accepts gzip, an ETag and
// "no-cache" (browsers revalidate, so a new build is picked up at once and an unchanged one
// costs a 304). Only plain names inside the folder are served: no "..", no hidden files, no
// listing. Everything else is left to the protocol's routes.
#include <filesystem>
#include <optional>
#include <string>

#include "server/HttpServer.h"

namespace server {

class WebFiles {
public:
    // Throws std::runtime_error when `dir` is not a folder with an index.html.
    explicit WebFiles(std::filesystem::path dir);

    const std::filesystem::path& dir() const { return dir_; }

    // Whether the request is a GET or HEAD of "/" or of a file of the folder (decided from the header).
    bool Handles(const HttpRequest& req) const;
    // The answer to such a request; nullopt for any other.
    std::optional<HttpResponse> Serve(const HttpRequest& req) const;

    // The file a request path names, or empty when it names none that may be served.
    std::filesystem::path Resolve(const std::string& path) const;
    static std::string ContentType(const std::filesystem::path& file);
    // Whether an Accept-Encoding header accepts gzip (a "gzip;q=0" refuses it).
    static bool AcceptsGzip(const std::string& acceptEncoding);

private:
    std::filesystem::path dir_;
};

}  // namespace server
