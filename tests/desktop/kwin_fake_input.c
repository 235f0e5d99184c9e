// Presses keys and clicks through KWin's fake-input protocol, so they enter the compositor as a
// real keyboard's and mouse's would and reach whichever window KWin gives them to (or KWin's own
// global shortcuts). KWin grants the protocol to any client when KWIN_WAYLAND_NO_PERMISSION_CHECKS
// is set. Actions run in order:
//   key NAME down|up     NAME: leftalt, leftctrl, leftshift, space, return, escape, a-z
//   type TEXT            presses and releases each of TEXT's letters (a-z, space)
//   move X Y             moves the pointer to X, Y in the compositor's coordinates
//   click left           presses and releases the left button
//   press left, release left   the left button down, up (a drag moves between them)
//   scroll STEPS         turns the wheel by STEPS notches (negative: up)
#include "fake-input-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

static struct org_kde_kwin_fake_input *fake_input;

static void global(
    void *data, struct wl_registry *registry, uint32_t name, const char *interface, uint32_t version)
{
    (void)data;
    if (strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fake_input = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
}

static void global_remove(void *data, struct wl_registry *registry, uint32_t name)
{
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static const char letters[] = "qwertyuiopasdfghjklzxcvbnm";
static const int letter_codes[]
    = {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_A, KEY_S, KEY_D, KEY_F,
        KEY_G, KEY_H, KEY_J, KEY_K, KEY_L, KEY_Z, KEY_X, KEY_C, KEY_V, KEY_B, KEY_N, KEY_M};

static const struct {
    const char *name;
    int code;
} named_keys[] = {{"leftalt", KEY_LEFTALT}, {"leftctrl", KEY_LEFTCTRL}, {"leftshift", KEY_LEFTSHIFT},
    {"space", KEY_SPACE}, {"return", KEY_ENTER}, {"escape", KEY_ESC}};

// The evdev code of a key name or letter, or -1.
static int key_code(const char *name)
{
    for (size_t i = 0; i < sizeof named_keys / sizeof named_keys[0]; ++i) {
        if (strcmp(name, named_keys[i].name) == 0)
            return named_keys[i].code;
    }
    const char *letter = strlen(name) == 1 ? strchr(letters, name[0]) : NULL;
    return letter && *letter ? letter_codes[letter - letters] : -1;
}

static void key(int code, int pressed)
{
    org_kde_kwin_fake_input_keyboard_key(fake_input, (uint32_t)code, pressed ? 1 : 0);
}

static int fail(const char *what, const char *detail)
{
    fprintf(stderr, "kwin-fake-input: %s%s\n", what, detail);
    return 2;
}

int main(int argc, char *argv[])
{
    struct wl_display *display = wl_display_connect(NULL);
    if (!display)
        return fail("cannot connect to the Wayland display", "");
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!fake_input)
        return fail("the compositor offers no fake input (version 4)", "");
    org_kde_kwin_fake_input_authenticate(fake_input, "Quillo tests", "press keys in tests");

    for (int i = 1; i < argc; ++i) {
        const char *action = argv[i];
        if (strcmp(action, "key") == 0 && i + 2 < argc) {
            const int code = key_code(argv[i + 1]);
            if (code < 0)
                return fail("unknown key ", argv[i + 1]);
            key(code, strcmp(argv[i + 2], "down") == 0);
            i += 2;
        } else if (strcmp(action, "type") == 0 && i + 1 < argc) {
            for (const char *c = argv[++i]; *c; ++c) {
                const char name[2] = {*c, 0};
                const int code = *c == ' ' ? KEY_SPACE : key_code(name);
                if (code < 0)
                    return fail("cannot type ", name);
                key(code, 1);
                key(code, 0);
            }
        } else if (strcmp(action, "move") == 0 && i + 2 < argc) {
            org_kde_kwin_fake_input_pointer_motion_absolute(
                fake_input, wl_fixed_from_int(atoi(argv[i + 1])), wl_fixed_from_int(atoi(argv[i + 2])));
            i += 2;
        } else if (strcmp(action, "click") == 0 && i + 1 < argc && strcmp(argv[i + 1], "left") == 0) {
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, 1);
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, 0);
            ++i;
        } else if ((strcmp(action, "press") == 0 || strcmp(action, "release") == 0) && i + 1 < argc
            && strcmp(argv[i + 1], "left") == 0) {
            org_kde_kwin_fake_input_button(fake_input, BTN_LEFT, strcmp(action, "press") == 0 ? 1 : 0);
            ++i;
        } else if (strcmp(action, "scroll") == 0 && i + 1 < argc) {
            // 15 is one notch of a wheel in Wayland's axis units.
            org_kde_kwin_fake_input_axis(fake_input, WL_POINTER_AXIS_VERTICAL_SCROLL,
                wl_fixed_from_int(15 * atoi(argv[++i])));
        } else {
            return fail("unknown action ", action);
        }
        // One round trip per action: KWin has handled it before the next one comes.
        wl_display_roundtrip(display);
    }
    org_kde_kwin_fake_input_destroy(fake_input);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
