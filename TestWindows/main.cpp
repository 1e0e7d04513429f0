// sashwright-test-windows: opens and manipulates windows of known kinds on request.
// Requests arrive as JSON lines on standard input; each is answered by a snapshot line on
// standard output.
#include "TestWindows/TestWindowsApp.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    std::size_t padding = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: sashwright-test-windows [--title-padding BYTES]\n"
                      "Reads test-windows requests as JSON lines on standard input and answers each\n"
                      "with a snapshot line on standard output. Uses the display named by $DISPLAY.\n"
                      "--title-padding makes every window title that many bytes longer.");
            return 0;
        }
        if (std::strcmp(argv[i], "--title-padding") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const unsigned long long bytes = std::strtoull(argv[++i], &end, 10);
            // At most 16 MiB: the X server refuses larger properties anyway.
            if (end == argv[i] || *end != '\0' || bytes > (16ULL << 20)) {
                std::fputs("sashwright-test-windows: --title-padding wants a number of bytes\n", stderr);
                return 2;
            }
            padding = static_cast<std::size_t>(bytes);
        }
    }
    auto app = sashwright::TestWindowsApp::connect();
    if (!app) {
        std::fputs("sashwright-test-windows: cannot connect to the X display\n", stderr);
        return 1;
    }
    app->setTitlePadding(padding);
    return app->run(STDIN_FILENO, STDOUT_FILENO);
}
