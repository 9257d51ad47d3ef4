// veltrane-demo-site: serves the demo site on 127.0.0.1 until it is told to stop (SIGTERM,
// SIGINT or SIGHUP). Prints its base address, "http://127.0.0.1:<port>", on one line once it
// is listening, so that a script can start it on a free port and read where it went. With
// --exit-with-parent it also stops when the process that started it ends, however that ends, so a
// run script or a test that is killed leaves no site behind.

#include "demo_library.h"
#include "demo_site.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

void PrintUsage(std::ostream& out) {
    out << "Usage: veltrane-demo-site [--port N] [--exit-with-parent] [--serial-update] | "
           "--list-books\n"
           "Serves the demo novel site on 127.0.0.1 and prints its base address.\n"
           "  --port N             listen on port N; 0 picks a free port (default "
        << veltrane::demo::kDefaultPort
        << ")\n"
           "  --exit-with-parent   stop when the process that started this one ends\n"
           "  --serial-update      every book has "
        << veltrane::demo::kSerialUpdateChapters
        << " more chapters, the last a placeholder page\n"
           "  --list-books         print the books of the site (title, author, chapters) and "
           "exit\n";
}

bool ParsePort(const char* text, unsigned short& port) {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (!*text || *end || value < 0 || value > 65535)
        return false;
    port = static_cast<unsigned short>(value);
    return true;
}

// One line per book, so that a person knows what to search for.
void ListBooks() {
    for (const auto& book : veltrane::demo::DemoBooks())
        std::cout << book.title << "\t" << book.author << "\t" << book.chapterCount << "\n";
}

} // namespace

int main(int argc, char** argv) {
    unsigned short port = veltrane::demo::kDefaultPort;
    bool exitWithParent = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintUsage(std::cout);
            return 0;
        }
        if (arg == "--list-books") {
            ListBooks();
            return 0;
        }
        if (arg == "--serial-update") {
            veltrane::demo::PostSerialUpdate();
            continue;
        }
        if (arg == "--exit-with-parent") {
            exitWithParent = true;
            continue;
        }
        if (arg == "--port" && i + 1 < argc && ParsePort(argv[i + 1], port)) {
            ++i;
            continue;
        }
        std::cerr << "veltrane-demo-site: bad argument: " << arg << "\n";
        PrintUsage(std::cerr);
        return 2;
    }

    // Blocked before the server starts its threads, so they inherit the mask and only the
    // sigwait below ever takes these signals: the server then stops cleanly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&stopSignals, signal);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    if (exitWithParent) {
        // The parent's end sends SIGTERM, taken by the sigwait below like any other stop.
        const pid_t parent = getppid();
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) // the parent ended before the request was in place
            return 0;
    }

    try {
        veltrane::LoopbackServer server(veltrane::demo::HandleDemoRequest, port);
        std::cout << "http://127.0.0.1:" << server.Port() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        server.Stop();
    } catch (const std::exception& error) {
        std::cerr << "veltrane-demo-site: cannot listen on 127.0.0.1:" << port << ": "
                  << error.what() << "\n";
        return 1;
    }
    return 0;
}
