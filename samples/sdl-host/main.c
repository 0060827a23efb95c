/* sdl-host: a small game on SDL2 that owns its window and frame loop and runs the TalvorIOS plugin
 * inside it, the way an engine's player does: attach once with the game's window, pump once a
 * frame, detach at the end. Keys call the plugin; every callback it makes is printed.
 *
 *   sdl-host [--frames N] [--keys F:K,...] [address]      (TALVOR_BACKEND defaults to "desktop")
 *
 * --frames N quits after N frames, for a run without a person at the keys; --keys presses key K
 * at frame F (say 30:b,200:w), as a person would, where no keyboard reaches the window.
 *
 *   d  a confirmation dialog        b  the in-app browser on `address`; w closes it
 *   p  the photo picker             r  record a voice message; r again stops and plays it
 *   c  copy to the clipboard        v  print the clipboard         Escape  quit
 *
 * The screen the plugin sees is the game's window: its size and safe area are printed whenever
 * they change (resize the window).
 */
#define _POSIX_C_SOURCE 200809L /* setenv */
#include <SDL.h>
#include <SDL_syswm.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "TalvorIOS.h"

static const char* address = "https://example.com/";
/* On Wayland SDL draws through EGL: the context current on this thread, read around each pump. */
typedef void* (*CurrentContext)(void);
static CurrentContext eglCurrentContext = NULL;
static int recording = 0;

static void onConfirm(void) {
    printf("callback: confirm\n");
}
static void onCancel(void) {
    printf("callback: cancel\n");
}
static void onPicked(const char* big, const char* small) {
    printf("callback: picked %s %s\n", big, small);
}
static void onPlayed(void) {
    printf("callback: playback ended\n");
}

static void onKey(SDL_Keycode key) {
    switch (key) {
        case SDLK_d:
            TalvorIOS_DialogManager_ShowConfirm("Leave the match?", "Your progress is kept.",
                                                "Leave", onConfirm, "Stay", onCancel);
            break;
        case SDLK_b:
            TalvorIOS_WebView_Open(address);
            printf("browser: %s\n", address);
            break;
        case SDLK_w:
            TalvorIOS_WebView_Close();
            printf("browser: closed\n");
            break;
        case SDLK_p:
            TalvorIOS_ImagePicker_PickFromPhoto(0, 0, onPicked);
            break;
        case SDLK_r:
            if (!recording) {
                recording = TalvorIOS_AudioRecorder_Start();
                printf("recording: %s\n", recording ? "started" : "refused");
            } else {
                char* path = TalvorIOS_AudioRecorder_Stop();
                recording = 0;
                printf("recorded: %s\n", path);
                if (path != NULL && !TalvorIOS_AudioPlayer_Play(path, onPlayed))
                    printf("cannot play %s\n", path);
                free(path);
            }
            break;
        case SDLK_c:
            TalvorIOS_CopyTextToClipboard("copied by sdl-host");
            printf("clipboard: copied\n");
            break;
        case SDLK_v: {
            char* text = TalvorIOS_GetTextClipboard();
            printf("clipboard: \"%s\"\n", text != NULL ? text : "");
            free(text);
            break;
        }
        default:
            break;
    }
}

/* What a game lays its interface out by: the plugin's view and its safe area, in pixels. */
static void printScreenWhenChanged(void) {
    static float last[6] = {-1, -1, -1, -1, -1, -1};
    float x = 0, y = 0, width = 0, height = 0;
    int32_t viewWidth = 0, viewHeight = 0;
    TalvorIOS_ViewControllerFinder_GetSafeAreaImpl2(&x, &y, &width, &height, &viewWidth,
                                                    &viewHeight);
    const float now[6] = {x, y, width, height, (float)viewWidth, (float)viewHeight};
    int changed = 0;
    for (int i = 0; i < 6; ++i) {
        changed |= now[i] != last[i];
        last[i] = now[i];
    }
    if (changed)
        printf("screen: %d x %d, safe area %g %g %g %g\n", viewWidth, viewHeight, x, y, width,
               height);
}

int main(int argc, char** argv) {
    long frames = -1;
    int arg = 1;
    const char* keys = "";
    for (;;) {
        if (argc > arg + 1 && strcmp(argv[arg], "--frames") == 0) {
            frames = strtol(argv[arg + 1], NULL, 10);
            arg += 2;
        } else if (argc > arg + 1 && strcmp(argv[arg], "--keys") == 0) {
            keys = argv[arg + 1];
            arg += 2;
        } else {
            break;
        }
    }
    if (argc > arg) address = argv[arg];
    setvbuf(stdout, NULL, _IOLBF, 0);
    setenv("TALVOR_BACKEND", "desktop", 0);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window = SDL_CreateWindow("sdl-host", SDL_WINDOWPOS_CENTERED,
                                          SDL_WINDOWPOS_CENTERED, 640, 480, SDL_WINDOW_RESIZABLE);
    /* Software drawing unless SDL_RENDER_DRIVER names another (opengl, opengles2). */
    SDL_Renderer* renderer =
        window ? SDL_CreateRenderer(window, -1,
                                    getenv("SDL_RENDER_DRIVER") ? 0 : SDL_RENDERER_SOFTWARE)
               : NULL;
    if (renderer == NULL) {
        fprintf(stderr, "window: %s\n", SDL_GetError());
        return 1;
    }
    if (!TalvorIOS_Host_Attach(NULL, NULL)) {
        fprintf(stderr, "the plugin did not attach\n");
        return 1;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
        TalvorIOS_Host_SetNativeWindow((uint64_t)info.info.x11.window);
        printf("window: %lu\n", (unsigned long)info.info.x11.window);
    }
    SDL_RendererInfo drawing;
    if (SDL_GetRendererInfo(renderer, &drawing) == 0 &&
        (drawing.flags & SDL_RENDERER_ACCELERATED) &&
        strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0)
        eglCurrentContext = (CurrentContext)SDL_GL_GetProcAddress("eglGetCurrentContext");
    printf("drawing: %s on %s\n", drawing.name, SDL_GetCurrentVideoDriver());
    printf("attached to TalvorIOS %s; keys: d b p r c v, Escape quits\n",
           TalvorIOS_GetLibraryVersion());
    int changedReported = 0;

    int running = 1;
    Uint32 frame = 0;
    while (running) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = 0;
            if (event.type == SDL_KEYDOWN && !event.key.repeat) {
                if (event.key.keysym.sym == SDLK_ESCAPE)
                    running = 0;
                else
                    onKey(event.key.keysym.sym);
            }
        }
        /* The next scripted key, when its frame has come. */
        while (*keys != '\0') {
            char* rest = NULL;
            const long at = strtol(keys, &rest, 10);
            if (rest == keys || *rest != ':' || rest[1] == '\0') {
                keys = ""; /* not F:K: the rest is ignored */
                break;
            }
            if (at > (long)frame) break;
            onKey((SDL_Keycode)rest[1]);
            keys = rest + 2;
            if (*keys == ',') ++keys;
        }
        /* Something simple that moves: a square crossing the window. */
        int width = 0, height = 0;
        SDL_GetRendererOutputSize(renderer, &width, &height);
        SDL_SetRenderDrawColor(renderer, 20, 40, 70, 255);
        SDL_RenderClear(renderer);
        SDL_Rect square = {(int)(frame * 4 % (Uint32)(width > 40 ? width - 40 : 1)),
                           height / 2 - 20, 40, 40};
        SDL_SetRenderDrawColor(renderer, 240, 180, 40, 255);
        SDL_RenderFillRect(renderer, &square);
        SDL_RenderPresent(renderer);
        ++frame;

        /* The plugin's frame: dialogs, browser, timers and callbacks run here. */
        void* current = eglCurrentContext ? eglCurrentContext() : NULL;
        TalvorIOS_Host_Pump();
        if (eglCurrentContext && eglCurrentContext() != current && !changedReported) {
            /* The game's next frame would draw into another context, and its swap would fail. */
            printf("graphics: the pump left another EGL context current\n");
            changedReported = 1;
        }
        printScreenWhenChanged();
        SDL_Delay(16);
        if (frames >= 0 && (long)frame >= frames) running = 0;
    }
    TalvorIOS_Host_Detach();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
