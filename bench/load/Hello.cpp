// herdhop-hello: a hello-world on the server's own HTTP layer (same I/O threads, worker pool, parser,
// deadlines and limits), answering every request with a short JSON text from the worker pool. The
// load bench measures the game server beside it, so the cost of the game's work stands apart from
// the cost of the stack.
#include <signal.h>

#include <cstdio>
#include <string>
#include <thread>

#include <CLI/CLI.hpp>

#include "server/HttpServer.h"
#include "server/Settings.h"

int main(int argc, char** argv) {
    CLI::App app{"herdhop-hello: hello-world on the game server's HTTP layer"};
    int port = 0;
    bool inlineAnswers = false;
    app.add_option("--port", port, "Port on 127.0.0.1 (0: any free port)");
    app.add_flag("--inline", inlineAnswers, "Answer on the I/O threads instead of the worker pool");
    CLI11_PARSE(app, argc, argv);

    // The game server's defaults.
    const server::Settings st;
    const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
    server::HttpOptions o;
    o.workerThreads = static_cast<int>(std::max(8u, 2 * hw));
    o.ioThreads = static_cast<int>(std::clamp(hw / 4, 1u, 4u));
    o.maxConnections = st.maxConnections;
    o.maxBodyBytes = st.maxBodyBytes;
    o.requestTimeout = st.requestTimeout;
    o.keepAliveTimeout = st.keepAliveTimeout;
    server::HttpHandlers h;
    h.route = [inlineAnswers](const server::HttpRequest&) {
        server::HttpRoute r;
        r.inlineHandler = inlineAnswers;
        return r;
    };
    h.handle = [](const server::HttpRequest&) {
        server::HttpResponse r;
        r.body = R"({"hello":"world"})";
        return r;
    };
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    server::HttpServer http(o, h);
    try {
        std::fprintf(stderr, "herdhop-hello: listening on 127.0.0.1:%d\n", http.Listen("127.0.0.1", port));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "herdhop-hello: cannot listen: %s\n", e.what());
        return 1;
    }
    int sig = 0;
    sigwait(&stopSignals, &sig);
    http.Stop();
    return 0;
}
