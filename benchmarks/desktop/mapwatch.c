/* Starts a program and prints, in milliseconds, how long after the exec
 * the X server mapped its first override-redirect window of at least
 * 50 x 10 pixels (a toolbar placed exactly), then ends the program.
 * Usage: mapwatch TIMEOUT_MS PROGRAM [ARGS...]; prints "timeout" instead
 * when nothing was mapped in time. */
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: mapwatch TIMEOUT_MS PROGRAM [ARGS...]\n");
        return 2;
    }
    const double timeout = atof(argv[1]);
    xcb_connection_t *c = xcb_connect(NULL, NULL);
    if (xcb_connection_has_error(c)) {
        fprintf(stderr, "mapwatch: cannot open the display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), NULL));

    const double start = now_ms();
    const pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    int found = 0;
    double at = 0;
    struct pollfd p = {xcb_get_file_descriptor(c), POLLIN, 0};
    while (!found && now_ms() - start < timeout) {
        xcb_generic_event_t *e;
        while (!found && (e = xcb_poll_for_event(c))) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const double when = now_ms();
                xcb_map_notify_event_t *m = (xcb_map_notify_event_t *)e;
                if (m->override_redirect) {
                    xcb_get_geometry_reply_t *g = xcb_get_geometry_reply(c, xcb_get_geometry(c, m->window), NULL);
                    if (g && g->width >= 50 && g->height >= 10) {
                        found = 1;
                        at = when - start;
                    }
                    free(g);
                }
            }
            free(e);
        }
        if (!found)
            poll(&p, 1, 5);
    }
    if (found)
        printf("%.3f\n", at);
    else
        printf("timeout\n");
    fflush(stdout);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    xcb_disconnect(c);
    return found ? 0 : 1;
}
