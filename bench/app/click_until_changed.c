/* Clicks at a point of a window, as the pointer does (XTest), and waits until
   an area of that window is drawn otherwise than before the click; prints the
   milliseconds from the button's release, when the click is made, to the
   change. The window must be mapped and not covered over the area.
   Usage: click_until_changed WINDOW_ID CLICK_X CLICK_Y AREA_X AREA_Y AREA_W AREA_H */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double nowMs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* Whether two images of the same area differ in any pixel. */
static int differ(XImage* a, XImage* b) {
    for (int y = 0; y < a->height; ++y) {
        for (int x = 0; x < a->width; ++x) {
            if (XGetPixel(a, x, y) != XGetPixel(b, x, y)) return 1;
        }
    }
    return 0;
}

int main(int argc, char* argv[]) {
    if (argc != 8) {
        fprintf(stderr, "usage: %s WINDOW_ID CLICK_X CLICK_Y AREA_X AREA_Y AREA_W AREA_H\n",
                argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (display == NULL) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        fprintf(stderr, "the display has no XTest\n");
        return 1;
    }
    const Window window = (Window)strtoul(argv[1], NULL, 0);
    const int clickX = atoi(argv[2]), clickY = atoi(argv[3]);
    const int areaX = atoi(argv[4]), areaY = atoi(argv[5]);
    const unsigned areaW = (unsigned)atoi(argv[6]), areaH = (unsigned)atoi(argv[7]);

    int rootX = 0, rootY = 0;
    Window child = 0;
    XTranslateCoordinates(display, window, DefaultRootWindow(display), clickX, clickY, &rootX,
                          &rootY, &child);
    XImage* before = XGetImage(display, window, areaX, areaY, areaW, areaH, AllPlanes, ZPixmap);
    if (before == NULL) {
        fprintf(stderr, "cannot read the area\n");
        return 1;
    }
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const double start = nowMs();
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);

    /* A look every quarter of a millisecond leaves the CPU to the program. */
    const struct timespec pause = {0, 250000};
    while (nowMs() - start < 10000) {
        nanosleep(&pause, NULL);
        XImage* now = XGetImage(display, window, areaX, areaY, areaW, areaH, AllPlanes, ZPixmap);
        if (now != NULL) {
            const int changed = differ(before, now);
            XDestroyImage(now);
            if (changed) {
                printf("%.1f\n", nowMs() - start);
                XDestroyImage(before);
                XCloseDisplay(display);
                return 0;
            }
        }
    }
    fprintf(stderr, "the area did not change within 10 s\n");
    XDestroyImage(before);
    XCloseDisplay(display);
    return 1;
}
