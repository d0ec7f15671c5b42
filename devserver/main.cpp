// devserver --port N --data DIR: the local stand-in of the service on loopback.
// SIGTERM or SIGINT stops it cleanly.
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
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0)
            port = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--data") == 0)
            data = argv[i + 1];
    }
    if (data.empty() || port < 0 || port > 65535) {
        std::fprintf(stderr, "usage: devserver --port N --data DIR   (N = 0 picks a free port)\n");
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
        devserver::Server server(data);
        std::atomic<bool> signalled{false};
        std::thread signals([&] {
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
