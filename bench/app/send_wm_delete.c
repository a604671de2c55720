/* Sends WM_DELETE_WINDOW to a top-level window, as a window manager does when
   the user clicks its close button (plain Xvfb has no window manager), and
   waits until the window is unmapped or destroyed; prints the milliseconds in
   between.
   Usage: send_wm_delete WINDOW_ID */
#include <X11/Xlib.h>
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
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);

    XEvent event = {0};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    const double start = nowMs();
    XSendEvent(display, window, False, NoEventMask, &event);
    XFlush(display);

    struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
    for (;;) {
        while (XPending(display) > 0) {
            XEvent seen;
            XNextEvent(display, &seen);
            if (seen.type == UnmapNotify || seen.type == DestroyNotify) {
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
