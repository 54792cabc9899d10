// The Win32 window subset over SDL2.
#include "platform/win32/windows.h"

#include <SDL.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/stand_in.h"

// The object behind a window handle: the handle is its address. It stays in `windows` after
// DestroyWindow with `alive` cleared, so a stale handle still points at a live object and every
// call checks `alive` through Live before using it.
struct HWND__ {
    SDL_Window* sdl = nullptr;
    WNDPROC procedure = nullptr;
    std::string className;
    bool alive = true;
};

namespace {

// One registered class, matched on name and instance together; `fields` is a copy of what the
// caller passed, with its class-name pointer moved onto `name`.
struct WindowClass {
    std::string name;
    HINSTANCE instance;
    WNDCLASSA fields;
};

// A scripted event is held until PeekMessageA call number `pass` and then pushed into SDL's queue.
struct ScriptEvent {
    uint64_t pass;
    SDL_Event event;  // its window id is filled in when it is pushed
};

// All of this belongs to the one thread that runs the windows.
std::vector<WindowClass> classes;
// Held through unique_ptr so each handle's address stays fixed as the vector grows; entries are
// removed only by ResetForTesting.
std::vector<std::unique_ptr<HWND__>> windows;
// Posted and translated messages in arrival order; PeekMessageA hands out the first one that
// passes its filters.
std::deque<MSG> queue;
// The quit request is kept apart from the queue and is handed out only when nothing queued matches
// the filters.
bool quitPosted = false;
int quitCode = 0;
// Counts PeekMessageA calls since the last reset; the pass hook and the script are keyed on it.
uint64_t passes = 0;
std::function<void(uint64_t)> passHook;
bool creationFails = false;
std::vector<std::string> messageBoxTexts;
std::vector<ScriptEvent> script;
// Set at the first window creation that gets past class lookup and video start, so
// V3ID_WIN32_SCRIPT is read once per reset.
bool scriptFromEnvironmentRead = false;
bool videoStarted = false;
bool noDisplay = false;  // video refused: SDL found only a display-less driver nobody asked for

// Stock objects and shared resources are never freed; any distinct non-null
// handle will do for them.
char stockObjects[8];
// Every LoadIconA and LoadCursorA call returns the address of one of these two bytes, whatever it
// is asked for.
char sharedIcon;
char sharedCursor;

// Starts SDL video once; later calls return true at once. On failure `videoStarted` stays false,
// so the next CreateWindowExA tries again.
bool StartVideo() {
    if (videoStarted) return true;
    // A window sees the mouse only while the cursor is over it unless it
    // asks for a capture, which nothing here does: no automatic capture.
    SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return false;
    }
    // Where no display can be reached, SDL falls back on its own to a driver
    // that draws nowhere: the program would run forever and never be seen.
    // Only a caller who asks for such a driver (SDL_VIDEODRIVER) gets one.
    const char* driver = SDL_GetCurrentVideoDriver();
    // A null driver name counts as having a display.
    const bool displayless = driver && (SDL_strcasecmp(driver, "offscreen") == 0 ||
                                        SDL_strcasecmp(driver, "dummy") == 0);
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // SDL_GetHint also sees the SDL_VIDEODRIVER environment variable, so a driver the caller
    // picked there is accepted even when it draws nowhere.
    if (displayless && !(asked && *asked)) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        noDisplay = true;
        const char* x11 = std::getenv("DISPLAY");
        const char* wayland = std::getenv("WAYLAND_DISPLAY");
        // The message names DISPLAY when both variables are set, since it is tested first.
        if ((x11 && *x11) || (wayland && *wayland))
            std::fprintf(
                stderr,
                "No display: the one named by %s cannot be opened, so no window can be shown "
                "(SDL_VIDEODRIVER=offscreen runs without one).\n",
                x11 && *x11 ? "DISPLAY" : "WAYLAND_DISPLAY");
        else
            std::fprintf(
                stderr,
                "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so no window can be shown "
                "(SDL_VIDEODRIVER=offscreen runs without one).\n");
        return false;
    }
    videoStarted = true;
    // Registered once, because `videoStarted` keeps this line from being reached twice.
    std::atexit([] { SDL_Quit(); });
    return true;
}

HWND Live(HWND window) {
    for (const auto& w : windows)
        if (w.get() == window && w->alive) return window;
    return nullptr;
}

// Events for SDL windows that are destroyed or not ours map to null and are dropped by Translate.
HWND FromSdlId(uint32_t id) {
    for (const auto& w : windows)
        if (w->alive && SDL_GetWindowID(w->sdl) == id) return w.get();
    return nullptr;
}

// The earliest-created window that is still alive.
HWND FirstLive() {
    for (const auto& w : windows)
        if (w->alive) return w.get();
    return nullptr;
}

// Letters become upper-case ASCII (SDLK_c, 99, gives 'C', 67); digit keycodes are already the
// ASCII digits the platform uses as key codes. F keys are counted from VK_F1, so SDLK_F5 gives
// VK_F1 + 4. Unlisted keys give 0, which Translate drops.
WPARAM VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<WPARAM>(key - SDLK_a + 'A');
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WPARAM>(key);
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<WPARAM>(key - SDLK_F1);
    switch (key) {
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_RETURN:
            return VK_RETURN;
        case SDLK_BACKSPACE:
            return VK_BACK;
        case SDLK_TAB:
            return VK_TAB;
        case SDLK_SPACE:
            return VK_SPACE;
        case SDLK_PAUSE:
            return VK_PAUSE;
        case SDLK_PAGEUP:
            return VK_PRIOR;
        case SDLK_PAGEDOWN:
            return VK_NEXT;
        case SDLK_END:
            return VK_END;
        case SDLK_HOME:
            return VK_HOME;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_UP:
            return VK_UP;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_INSERT:
            return VK_INSERT;
        case SDLK_DELETE:
            return VK_DELETE;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return VK_SHIFT;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return VK_CONTROL;
        case SDLK_LALT:
        case SDLK_RALT:
            return VK_MENU;
        default:
            return 0;
    }
}

// Win32 packs client coordinates as two 16-bit words; positions outside
// the window wrap the way the platform's truncation does.
LPARAM PackPosition(int x, int y) {
    // Each coordinate keeps its low 16 bits: x = -1 packs as 0xFFFF, x = 70000 as 4464.
    return MAKELPARAM(static_cast<WORD>(static_cast<uint32_t>(x) & 0xFFFF),
                      static_cast<WORD>(static_cast<uint32_t>(y) & 0xFFFF));
}

// The modifier bits come from SDL's state when the event is translated, not when it happened.
WPARAM MouseKeyState(uint32_t buttons) {
    WPARAM state = 0;
    if (buttons & SDL_BUTTON_LMASK) state |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) state |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) state |= MK_MBUTTON;
    const SDL_Keymod mods = SDL_GetModState();
    if (mods & KMOD_SHIFT) state |= MK_SHIFT;
    if (mods & KMOD_CTRL) state |= MK_CONTROL;
    return state;
}

// The message time and cursor position are taken now, from SDL, and are zero while video has not
// started.
void Enqueue(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    int x = 0, y = 0;
    if (videoStarted) SDL_GetGlobalMouseState(&x, &y);
    queue.push_back(
        MSG{window, message, wParam, lParam, videoStarted ? SDL_GetTicks() : 0, POINT{x, y}});
}

// Turns one SDL event into at most one queued message for a live window of ours; everything else
// is ignored.
void Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_CLOSE)
                if (HWND w = FromSdlId(event.window.windowID)) Enqueue(w, WM_CLOSE, 0, 0);
            break;
        // SDL_QUIT has no window id, so the close request goes to the earliest live window.
        case SDL_QUIT:
            // The last window closed or the process was asked to stop: the
            // window hears a close request, as from the system menu.
            if (HWND w = FirstLive()) Enqueue(w, WM_CLOSE, 0, 0);
            break;
        case SDL_MOUSEMOTION:
            if (HWND w = FromSdlId(event.motion.windowID))
                Enqueue(w, WM_MOUSEMOVE, MouseKeyState(event.motion.state),
                        PackPosition(event.motion.x, event.motion.y));
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Button events for windows that are not ours are skipped.
            HWND w = FromSdlId(event.button.windowID);
            if (!w) break;
            const bool down = event.type == SDL_MOUSEBUTTONDOWN;
            UINT message = 0;
            // Buttons other than left, right and middle leave `message` at zero and produce
            // nothing.
            if (event.button.button == SDL_BUTTON_LEFT)
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
            if (event.button.button == SDL_BUTTON_RIGHT)
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
            if (event.button.button == SDL_BUTTON_MIDDLE)
                message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
            if (message)
                Enqueue(w, message, MouseKeyState(SDL_GetMouseState(nullptr, nullptr)),
                        PackPosition(event.button.x, event.button.y));
            break;
        }
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            HWND w = FromSdlId(event.key.windowID);
            // Unlike mouse events, key events with no matching window still go to the earliest
            // live window.
            if (!w) w = FirstLive();
            const WPARAM key = VirtualKey(event.key.keysym.sym);
            if (!w || key == 0) break;
            const bool down = event.type == SDL_KEYDOWN;
            const bool alt = (event.key.keysym.mod & KMOD_ALT) != 0;
            // Repeat count 1, scan code, context bit (Alt held), previous
            // state and transition bits as the platform sets them.
            DWORD bits = 1 | ((static_cast<DWORD>(event.key.keysym.scancode) & 0xFF) << 16);
            if (alt) bits |= 1u << 29;
            // The previous-state bit is set on every release and on auto-repeated presses.
            if (!down || event.key.repeat) bits |= 1u << 30;
            if (!down) bits |= 1u << 31;
            // Holding Alt selects the SYSKEY messages, whose bit 29 DefWindowProcA checks for
            // Alt+F4.
            const UINT message =
                alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
            Enqueue(w, message, key, static_cast<LPARAM>(bits));
            break;
        }
        default:
            break;
    }
}

// Splits on spaces, tabs and carriage returns, and ends an entry at a newline or ';'; `flush`
// turns one entry's words into events. The first bad entry fails the whole parse, even after
// earlier entries were added to `out`. Example: "3 key F1; 5 close" gives a key press and release
// at pass 3 and a close at pass 5. Empty entries are skipped.
bool ParseScript(std::string_view text, std::vector<ScriptEvent>& out) {
    std::vector<std::string> words;
    auto flush = [&]() -> bool {
        if (words.empty()) return true;
        uint64_t pass = 0;
        const std::string& p = words[0];
        // The pass must be digits only: "3x" and "-1" both fail.
        if (std::from_chars(p.data(), p.data() + p.size(), pass).ptr != p.data() + p.size())
            return false;
        // Coordinates may be negative, since they parse as int.
        auto number = [&](size_t i, int& value) {
            if (i >= words.size()) return false;
            const std::string& s = words[i];
            return std::from_chars(s.data(), s.data() + s.size(), value).ptr == s.data() + s.size();
        };
        ScriptEvent e{pass, SDL_Event{}};
        // An entry with only a pass number has an empty verb and fails below.
        const std::string verb = words.size() > 1 ? words[1] : "";
        int x = 0, y = 0;
        if (verb == "mousemove" || verb == "mousedown" || verb == "mouseup") {
            if (words.size() != 4 || !number(2, x) || !number(3, y)) return false;
            if (verb == "mousemove") {
                e.event.type = SDL_MOUSEMOTION;
                e.event.motion.x = x;
                e.event.motion.y = y;
                out.push_back(e);
            } else {
                e.event.type = verb == "mousedown" ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
                e.event.button.button = SDL_BUTTON_LEFT;
                e.event.button.state = verb == "mousedown" ? SDL_PRESSED : SDL_RELEASED;
                e.event.button.x = x;
                e.event.button.y = y;
                out.push_back(e);
            }
        } else if (verb == "key") {
            if (words.size() != 3) return false;
            const SDL_Keycode key = SDL_GetKeyFromName(words[2].c_str());
            if (key == SDLK_UNKNOWN) return false;
            // A key entry gives two events with the same pass, pushed in order: press, then
            // release.
            e.event.type = SDL_KEYDOWN;
            e.event.key.state = SDL_PRESSED;
            e.event.key.keysym.sym = key;
            e.event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            out.push_back(e);
            e.event.type = SDL_KEYUP;
            e.event.key.state = SDL_RELEASED;
            out.push_back(e);
        } else if (verb == "close") {
            if (words.size() != 2) return false;
            e.event.type = SDL_WINDOWEVENT;
            e.event.window.event = SDL_WINDOWEVENT_CLOSE;
            out.push_back(e);
        } else {
            return false;
        }
        // Cleared only on success; a failing entry returns at once and ends the parse.
        words.clear();
        return true;
    };
    std::string word;
    for (char c : text) {
        if (c == '\n' || c == ';') {
            if (!word.empty()) words.push_back(word), word.clear();
            if (!flush()) return false;
        } else if (c == ' ' || c == '\t' || c == '\r') {
            if (!word.empty()) words.push_back(word), word.clear();
        } else {
            word += c;
        }
    }
    // The last entry needs no terminator.
    if (!word.empty()) words.push_back(word);
    return flush();
}

// Runs inside PeekMessageA before SDL's queue is drained, so events pushed for a pass are
// translated in that same call. Each is aimed at the earliest live window at push time; with none,
// the id is 0 and Translate drops it. Before video starts nothing is pushed, and the pass number
// is never revisited, so those events never arrive.
void PushScriptedEvents(uint64_t pass) {
    if (script.empty() || !videoStarted) return;
    HWND target = FirstLive();
    const uint32_t id = target ? SDL_GetWindowID(target->sdl) : 0;
    for (ScriptEvent& e : script) {
        if (e.pass != pass) continue;
        SDL_Event event = e.event;
        event.common.timestamp = SDL_GetTicks();
        switch (event.type) {
            case SDL_MOUSEMOTION:
                event.motion.windowID = id;
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                event.button.windowID = id;
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP:
                event.key.windowID = id;
                break;
            case SDL_WINDOWEVENT:
                event.window.windowID = id;
                break;
            default:
                break;
        }
        SDL_PushEvent(&event);
    }
}

}  // namespace

HICON LoadIconA(HINSTANCE, LPCSTR) { return reinterpret_cast<HICON>(&sharedIcon); }

HCURSOR LoadCursorA(HINSTANCE, LPCSTR) { return reinterpret_cast<HCURSOR>(&sharedCursor); }

// Indexes 0 to 7 each get a distinct address; any other index gives null.
HGDIOBJ GetStockObject(int object) {
    if (object < 0 || object >= static_cast<int>(sizeof stockObjects)) return nullptr;
    return &stockObjects[object];
}

// A missing name or procedure, or a name already registered for the same instance, returns 0 and
// registers nothing.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
    for (const WindowClass& c : classes)
        if (c.name == windowClass->lpszClassName && c.instance == windowClass->hInstance) return 0;
    classes.push_back(
        WindowClass{windowClass->lpszClassName, windowClass->hInstance, *windowClass});
    // Points the stored class name at the class's own string, not at the caller's buffer.
    classes.back().fields.lpszClassName = classes.back().name.c_str();
    // Class atoms of registered classes lie in 0xC000..0xFFFF.
    return static_cast<ATOM>(0xC000 + (classes.size() & 0x3FFF));
}

// Refuses while any live window uses a class of that name, whatever instance it came from.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance) {
    if (!className) return FALSE;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (it->name != className || it->instance != instance) continue;
        for (const auto& w : windows)
            if (w->alive && w->className == className) return FALSE;  // still in use
        classes.erase(it);
        return TRUE;
    }
    return FALSE;
}

// The class lookup takes the first class of that name, and a later one whose instance matches
// replaces it. An exact match, once found, is kept.
HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND, HMENU, HINSTANCE instance, LPVOID) {
    if (!className || creationFails) return nullptr;
    const WindowClass* found = nullptr;
    for (const WindowClass& c : classes)
        if (c.name == className && (c.instance == instance || !found)) found = &c;
    // Creation fails without video, so no window exists before SDL is running.
    if (!found || !StartVideo()) return nullptr;
    if (!scriptFromEnvironmentRead) {
        scriptFromEnvironmentRead = true;
        if (const char* text = std::getenv("V3ID_WIN32_SCRIPT"))
            if (!win32::SetInputScript(text))
                std::fprintf(stderr, "V3ID_WIN32_SCRIPT: not understood\n");
    }
    const int sx = x == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : x;
    const int sy = y == CW_USEDEFAULT ? static_cast<int>(SDL_WINDOWPOS_UNDEFINED) : y;
    // A default or non-positive size becomes 640 by 480.
    const int w = width == CW_USEDEFAULT || width <= 0 ? 640 : width;
    const int h = height == CW_USEDEFAULT || height <= 0 ? 480 : height;
    // A sizing border lets the user resize the window; what is presented
    // into it is stretched to fit.
    const Uint32 flags = SDL_WINDOW_HIDDEN | ((style & WS_THICKFRAME) ? SDL_WINDOW_RESIZABLE : 0);
    SDL_Window* sdl = SDL_CreateWindow(windowName ? windowName : "", sx, sy, w, h, flags);
    if (!sdl) {
        std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
        return nullptr;
    }
    auto window = std::make_unique<HWND__>();
    window->sdl = sdl;
    window->procedure = found->fields.lpfnWndProc;
    window->className = found->name;
    HWND handle = window.get();
    // Stored before WM_CREATE, so the procedure can already use the handle, and returning -1
    // destroys it through the usual path, WM_DESTROY included.
    windows.push_back(std::move(window));
    if (handle->procedure(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

// WM_DESTROY is sent while the window is still alive. If the procedure destroys the window itself,
// the inner call does the teardown and this one just returns TRUE.
BOOL DestroyWindow(HWND window) {
    if (!Live(window)) return FALSE;
    window->procedure(window, WM_DESTROY, 0, 0);
    if (!Live(window)) return TRUE;  // destroyed from inside WM_DESTROY
    window->alive = false;
    SDL_DestroyWindow(window->sdl);
    window->sdl = nullptr;
    // Messages still queued for it are dropped.
    std::erase_if(queue, [window](const MSG& m) { return m.hwnd == window; });
    return TRUE;
}

BOOL IsWindow(HWND window) { return Live(window) ? TRUE : FALSE; }

// Returns whether the window was visible before, as the platform's ShowWindow does; any command
// but SW_HIDE shows it.
BOOL ShowWindow(HWND window, int showCommand) {
    if (!Live(window)) return FALSE;
    const bool wasVisible = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_SHOWN) != 0;
    if (showCommand == SW_HIDE)
        SDL_HideWindow(window->sdl);
    else
        SDL_ShowWindow(window->sdl);
    return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND window) { return Live(window) ? TRUE : FALSE; }

// In order: count the pass, call the hook, push scripted events, turn all pending SDL events into
// messages, then return the first queued message matching the window and range. A range of 0 and 0
// accepts every message. WM_QUIT comes only when nothing queued matches, and the window filter
// does not hold it back.
BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeMessage) {
    const uint64_t pass = ++passes;
    if (passHook) passHook(pass);
    PushScriptedEvents(pass);
    if (videoStarted) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) Translate(event);
    }
    auto accepts = [&](UINT m) {
        return (filterMin == 0 && filterMax == 0) || (m >= filterMin && m <= filterMax);
    };
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (window && it->hwnd != window) continue;
        if (!accepts(it->message)) continue;
        *message = *it;
        // The loop returns right after the erase, so the erased iterator is never advanced.
        if (removeMessage & PM_REMOVE) queue.erase(it);
        return TRUE;
    }
    if (quitPosted && accepts(WM_QUIT)) {
        *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0, 0, POINT{0, 0}};
        if (removeMessage & PM_REMOVE) quitPosted = false;
        return TRUE;
    }
    return FALSE;
}

// Returns TRUE for key messages only and posts nothing.
BOOL TranslateMessage(const MSG* message) {
    if (!message) return FALSE;
    // No character messages are produced: nothing above this layer reads them.
    const UINT m = message->message;
    return (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) ? TRUE
                                                                                        : FALSE;
}

// Messages with no window or a destroyed one return 0 without reaching any procedure.
LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !Live(message->hwnd)) return 0;
    return message->hwnd->procedure(message->hwnd, message->message, message->wParam,
                                    message->lParam);
}

// A WM_QUIT posted with no window sets the quit flag instead of queueing; any other windowless
// message is queued. Posted messages carry time 0 and position 0,0.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !Live(window)) return FALSE;
    if (message == WM_QUIT && !window) {
        PostQuitMessage(static_cast<int>(wParam));
        return TRUE;
    }
    queue.push_back(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
    return TRUE;
}

// Calls the procedure directly, ahead of anything queued.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Live(window)) return 0;
    return window->procedure(window, message, wParam, lParam);
}

// Later calls overwrite the exit code; there is at most one pending WM_QUIT.
void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

// Alt+F4 travels WM_SYSKEYDOWN, then WM_SYSCOMMAND with SC_CLOSE, then WM_CLOSE, then
// DestroyWindow, each step through SendMessageA so an overriding procedure can stop it. Every
// message returns 0.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            DestroyWindow(window);
            return 0;
        case WM_SYSKEYDOWN:
            // Alt+F4 asks the window to close through the system menu.
            if (wParam == VK_F4 && (lParam & (LPARAM{1} << 29)))
                SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits of the command word are masked off before comparing.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        default:
            return 0;
    }
}

// Logs the text as given before converting it for display. It falls back to standard error when
// headless or when SDL cannot show the box, and always answers IDOK. A null caption becomes
// "Error".
int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT) {
    const std::string body = text ? text : "";
    messageBoxTexts.push_back(body);
    const std::string utf8Text = win32::Windows1251ToUtf8(body);
    const std::string utf8Caption =
        caption ? win32::Windows1251ToUtf8(caption) : std::string("Error");
    if (win32::Headless() ||
        SDL_ShowSimpleMessageBox(0, utf8Caption.c_str(), utf8Text.c_str(), nullptr) != 0) {
        // No display to show it on: the text still reaches the user.
        std::fprintf(stderr, "%s: %s\n", utf8Caption.c_str(), utf8Text.c_str());
    }
    return IDOK;
}

namespace win32 {

SDL_Window* SdlWindowOf(HWND window) { return Live(window) ? window->sdl : nullptr; }

// Before video starts it reads SDL_VIDEODRIVER from the environment; after, it asks SDL which
// driver is running.
bool Headless() {
    if (noDisplay) return true;
    const char* driver =
        videoStarted ? SDL_GetCurrentVideoDriver() : std::getenv("SDL_VIDEODRIVER");
    if (!driver) return false;
    return SDL_strcasecmp(driver, "dummy") == 0 || SDL_strcasecmp(driver, "offscreen") == 0;
}

// Bytes below 0x80 stay as they are, 0x80 to 0xBF go through the table, and 0xC0 to 0xFF map in
// order from U+0410. Example: 0xC1 gives U+0411, encoded as 0xD0 0x91. Every code point is below
// 0x10000, so one to three UTF-8 bytes each suffice.
std::string Windows1251ToUtf8(std::string_view text) {
    // Code points of 0x80..0xBF; 0xC0..0xFF are U+0410..U+044F in order.
    static constexpr uint16_t kHigh[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
        0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
        0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
        0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
        0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
        0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
        0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
        0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    };
    std::string out;
    out.reserve(text.size() * 2);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        uint32_t code = byte;
        if (byte >= 0xC0)
            code = 0x0410 + (byte - 0xC0u);
        else if (byte >= 0x80)
            code = kHigh[byte - 0x80];
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return out;
}

// Parses into a temporary, so a script that fails to parse leaves the installed one unchanged.
bool SetInputScript(std::string_view text) {
    std::vector<ScriptEvent> parsed;
    if (!ParseScript(text, parsed)) return false;
    script = std::move(parsed);
    return true;
}

void SetPassHook(std::function<void(uint64_t)> hook) { passHook = std::move(hook); }

uint64_t PassCount() { return passes; }

void SetWindowCreationFails(bool fails) { creationFails = fails; }

const std::vector<std::string>& MessageBoxTexts() { return messageBoxTexts; }

// Destroys SDL windows without sending WM_DESTROY and leaves SDL video running. It then drains
// SDL's queue so events left by the old windows never reach the next test.
void ResetForTesting() {
    for (const auto& w : windows)
        if (w->alive && w->sdl) SDL_DestroyWindow(w->sdl);
    windows.clear();
    classes.clear();
    queue.clear();
    quitPosted = false;
    quitCode = 0;
    passes = 0;
    passHook = nullptr;
    creationFails = false;
    messageBoxTexts.clear();
    script.clear();
    scriptFromEnvironmentRead = false;
    noDisplay = false;
    if (videoStarted) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
    }
}

}  // namespace win32
