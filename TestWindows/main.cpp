// sashwright-test-windows: opens and manipulates windows of known kinds on request.
// Requests arrive as JSON lines on standard input; each is answered by a snapshot line on
// standard output.
#include "TestWindows/TestWindowsApp.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::puts("usage: sashwright-test-windows\n"
                      "Reads test-windows requests as JSON lines on standard input and answers each\n"
                      "with a snapshot line on standard output. Uses the display named by $DISPLAY.");
            return 0;
        }
    }
    auto app = sashwright::TestWindowsApp::connect();
    if (!app) {
        std::fputs("sashwright-test-windows: cannot connect to the X display\n", stderr);
        return 1;
    }
    return app->run(STDIN_FILENO, STDOUT_FILENO);
}
