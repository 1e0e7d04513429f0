// The program's fresh-process trust check: answers by its exit status whether the program may
// arrange windows on $DISPLAY (0: an X display answers and an EWMH window manager runs on it;
// 1: not). The trust monitor starts it every two seconds, so it links nothing but xcb: starting
// the whole program, with its toolkit, for this one question cost tens of milliseconds each time.

#include "Platforms/Linux/X11WindowManagerCheck.h"

int main() {
    return sashwright::windowManagerRunsOn(nullptr) ? 0 : 1;
}
