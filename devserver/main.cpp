// devserver --port N --data DIR [--test-hooks]: the local stand-in of the service on loopback.
// --test-hooks adds the test hooks (/test/*), which let a caller read codes and steer the server: tests and
// scripts/run pass it, nothing else should. SIGTERM or SIGINT stops it cleanly.
#include "Server.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <unistd.h>
#include <thread>

int main(int argc, char** argv)
{
    int port = 0;
    std::string data;
    devserver::ServerOptions options;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--test-hooks") == 0)
            options.testHooks = true;
        else if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            data = argv[++i];
        else
            usage = true;
    }
    if (usage || data.empty() || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: devserver --port N --data DIR [--test-hooks]   (N = 0 picks a free port)\n");
        return 2;
    }
    std::error_code ec;
    std::filesystem::create_directories(data, ec);

    // Signals are taken by one waiting thread, which stops the server outside any signal handler and ends the
    // process without waiting for idle keep-alive connections (the store commits every change at once).
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        devserver::Server server(data, options);
        std::atomic<bool> signalled{false};
        // The thread keeps its own copy of the signal set: when the start fails, main returns while the thread
        // still waits in sigwait, and main's stack is gone.
        std::thread signals([set, &server, &signalled] {
            int sig = 0;
            sigwait(&set, &sig);
            signalled = true;
            server.stop();
            std::fflush(stdout);
            std::_Exit(0);
        });
        signals.detach();
        int rc = server.run(port);
        // Stopped by a signal: the signal thread may still be inside stop() and ends the process itself, so
        // the server must not be destroyed under it.
        while (signalled)
            pause();
        return rc;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "devserver: %s\n", e.what());
        return 1;
    }
}
