/* Presses Escape in a window, as the keyboard sends it, and waits until the
   window is unmapped or destroyed; prints the milliseconds in between.
   Usage: escape_until_gone WINDOW_ID */
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

int main(int argc, char* argv[]) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s WINDOW_ID\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    /* StructureNotify is selected and synced before the key is sent, so an unmap that follows at
       once is still reported. */
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);

    /* Zeroed first, so the fields not set hold no modifier state and zero coordinates. */
    XKeyEvent key = {0};
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, XK_Escape);
    /* The clock starts before the press, so the figure includes sending the key itself. */
    const double start = nowMs();
    key.type = KeyPress;
    XSendEvent(display, window, True, KeyPressMask, (XEvent*)&key);
    key.type = KeyRelease;
    XSendEvent(display, window, True, KeyReleaseMask, (XEvent*)&key);
    XFlush(display);

    /* XPending drains events already read, which poll would not see; poll then sleeps on the
       socket at most 100 ms, so the 10 s bound can overrun by about that much. */
    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            /* Either event counts, whichever the window's closing produces first. */
            if (event.type == UnmapNotify || event.type == DestroyNotify) {
                printf("%.1f\n", nowMs() - start);
                XCloseDisplay(display);
                return 0;
            }
        }
        if (nowMs() - start > 10000) break;
        poll(&connection, 1, 100);
    }
    fprintf(stderr, "the window stayed for 10 s\n");
    XCloseDisplay(display);
    return 1;
}
