// The viewer's frame on the software device, beside the least a frame can
// cost on the same path: clearing 640 x 480 and presenting it.
//
//   voxa_bench                       with whatever display SDL finds
//   SDL_VIDEODRIVER=dummy voxa_bench without a display
//
// The viewer's whole frame (ViewerFrame) should cost no more than 1.5 times
// the bare loop (ClearAndPresent) of the same run; the run prints the ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "app/scene.h"
#include "app/scene_data.h"
#include "app/shell.h"
#include "app/viewer_state.h"
#include "platform/d3d9/software.h"
#include "platform/win32/stand_in.h"

namespace {

double clearAndPresentUs = 0, viewerFrameUs = 0;

HWND OpenWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA c{};
        c.lpfnWndProc = DefWindowProcA;
        c.lpszClassName = "VoxaBench";
        registered = RegisterClassA(&c) != 0;
    }
    HWND window = CreateWindowExA(0, "VoxaBench", voxa::kWindowTitle, WS_OVERLAPPEDWINDOW, 0, 0,
                                  640, 480, nullptr, nullptr, nullptr, nullptr);
    if (window) ShowWindow(window, SW_SHOW);
    return window;
}

void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
}

// RenderScene on a device without a window: drawing only.
void RenderSceneWithoutPresent(benchmark::State& state) {
    voxa::ResetViewerState();
    voxa::yawDegrees = static_cast<float>(state.range(0));
    voxa::pitchDegrees = -20.0f;
    if (!voxa::InitScene()) {
        state.SkipWithError("the scene could not start");
        return;
    }
    for (auto _ : state) voxa::RenderScene();
    voxa::ReleaseScene();
    voxa::ForgetScene();
}
BENCHMARK(RenderSceneWithoutPresent)->Arg(0)->Arg(-30)->Unit(benchmark::kMicrosecond);

// Clear the back buffer and present it into a 640 x 480 window.
void ClearAndPresent(benchmark::State& state) {
    HWND window = OpenWindow();
    IDirect3D9* direct3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS p = voxa::PresentParameters(window);
    IDirect3DDevice9* device = nullptr;
    if (!window || !direct3d ||
        FAILED(direct3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &p, &device))) {
        state.SkipWithError("no window or device");
        return;
    }
    for (auto _ : state) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, voxa::kClearColor, 1.0f, 0);
        device->Present(nullptr, nullptr, nullptr, nullptr);
    }
    Pump();
    device->Release();
    direct3d->Release();
    DestroyWindow(window);
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ClearAndPresent)->Unit(benchmark::kMicrosecond);

// The viewer's whole frame: RenderScene presenting into its window.
void ViewerFrame(benchmark::State& state) {
    voxa::ResetViewerState();
    voxa::mainWindow = OpenWindow();
    voxa::yawDegrees = -30.0f;
    voxa::pitchDegrees = -20.0f;
    if (!voxa::mainWindow || !voxa::InitScene()) {
        state.SkipWithError("no window or scene");
        return;
    }
    for (auto _ : state) voxa::RenderScene();
    Pump();
    voxa::ReleaseScene();
    voxa::ForgetScene();
    DestroyWindow(voxa::mainWindow);
    voxa::mainWindow = nullptr;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ViewerFrame)->Unit(benchmark::kMicrosecond);

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions the median stands for the case, else its one run.
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const double us = run.GetAdjustedRealTime();  // both cases report microseconds
            if (run.run_name.function_name == "ClearAndPresent") clearAndPresentUs = us;
            if (run.run_name.function_name == "ViewerFrame") viewerFrameUs = us;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (clearAndPresentUs > 0 && viewerFrameUs > 0)
        std::printf(
            "viewer frame %.1f us / bare clear-and-present %.1f us = %.2f (goal: at most 1.5)\n",
            viewerFrameUs, clearAndPresentUs, viewerFrameUs / clearAndPresentUs);
    return 0;
}
