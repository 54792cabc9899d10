#include "app/shell.h"

#include "app/scene.h"
#include "app/viewer_state.h"

namespace voxa {

HWND mainWindow = nullptr;
float yawDegrees = 0.0f;
float pitchDegrees = 0.0f;
uint8_t flatShading = 0;
uint8_t dragging = 0;
int32_t mouseX = 0, mouseY = 0;
int32_t lastMouseX = 0, lastMouseY = 0;

// Windows-1251 bytes of "Ошибка при регистрации класса." and "Ошибка создания окна".
const char kClassRegistrationFailed[] =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xEF\xF0\xE8 \xF0\xE5\xE3\xE8\xF1\xF2\xF0\xE0\xF6\xE8\xE8 "
    "\xEA\xEB\xE0\xF1\xF1\xE0.";
const char kWindowCreationFailed[] =
    "\xCE\xF8\xE8\xE1\xEA\xE0 \xF1\xEE\xE7\xE4\xE0\xED\xE8\xFF \xEE\xEA\xED\xE0";

void ResetViewerState() {
    mainWindow = nullptr;
    yawDegrees = pitchDegrees = 0.0f;
    flatShading = dragging = 0;
    mouseX = mouseY = lastMouseX = lastMouseY = 0;
}

namespace {

// Client coordinates are unsigned 16-bit words of lParam: a position of
// 65535 stays 65535.
int32_t LowWord(LPARAM lParam) {
    return static_cast<int32_t>(static_cast<ULONG_PTR>(lParam) & 0xFFFF);
}
int32_t HighWord(LPARAM lParam) {
    return static_cast<int32_t>((static_cast<ULONG_PTR>(lParam) >> 16) & 0xFFFF);
}

}  // namespace

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CLOSE:
            // The window is left to the end of the process.
            PostQuitMessage(0);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE)
                PostQuitMessage(0);
            else if (wParam == VK_F1)
                flatShading = 1;
            else if (wParam == VK_F2)
                flatShading = 0;
            return 0;
        case WM_MOUSEMOVE:
            mouseX = LowWord(lParam);
            mouseY = HighWord(lParam);
            if (dragging) {
                // One degree per pixel; right and down turn the angles down.
                // Both positions are at most 65535, so the differences cannot overflow.
                yawDegrees = yawDegrees - static_cast<float>(mouseX - lastMouseX);
                pitchDegrees = pitchDegrees - static_cast<float>(mouseY - lastMouseY);
            }
            lastMouseX = mouseX;
            lastMouseY = mouseY;
            return 0;
        case WM_LBUTTONDOWN:
            mouseX = lastMouseX = LowWord(lParam);
            mouseY = lastMouseY = HighWord(lParam);
            dragging = 1;
            return 0;
        case WM_LBUTTONUP:
            dragging = 0;
            return 0;
        default:
            return DefWindowProcA(window, message, wParam, lParam);
    }
}

int WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int showCommand) {
    WNDCLASSA windowClass;
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainWindowProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = kClassName;
    if (RegisterClassA(&windowClass) == 0) {
        MessageBoxA(nullptr, kClassRegistrationFailed, nullptr, MB_OK);
        return 1;
    }

    mainWindow =
        CreateWindowExA(WS_EX_OVERLAPPEDWINDOW, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                        kWindowWidth, kWindowHeight, nullptr, nullptr, instance, nullptr);
    if (!mainWindow) {
        MessageBoxA(nullptr, kWindowCreationFailed, nullptr, MB_OK);
        return 1;
    }
    ShowWindow(mainWindow, showCommand);
    UpdateWindow(mainWindow);

    MSG message{};
    if (!InitScene()) {
        // Something the scene needs could not be created (InitScene has said
        // what): drawing with it would use null objects.
        ReleaseScene();
        UnregisterClassA(kClassName, instance);
        return 1;
    }

    // Never waits for input: a frame on every pass, including the pass that
    // retrieves WM_QUIT.
    while (message.message != WM_QUIT) {
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        RenderScene();
    }

    ReleaseScene();
    UnregisterClassA(kClassName, instance);
    return static_cast<int>(message.wParam);
}

}  // namespace voxa
