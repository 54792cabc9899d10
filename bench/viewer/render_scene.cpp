// The viewer's frame on the software device (drawing only, no window to
// present into), beside the least a frame of that size can cost: filling a
// 640 x 480 colour buffer and its depth buffer.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/scene.h"
#include "app/shell.h"
#include "app/viewer_state.h"
#include "support.h"

namespace v3id::bench {
namespace {

__attribute__((noinline)) void Fill(std::vector<uint32_t>& colour, std::vector<float>& depth) {
    std::fill(colour.begin(), colour.end(), 0xFF000000u);
    std::fill(depth.begin(), depth.end(), 1.0f);
}

// Registered before main runs: this file only joins the binary with the viewer.
const bool registered = [] {
    Add("RenderScene", 1, "selected", [](benchmark::State& state) {
        voxa::ResetViewerState();
        voxa::yawDegrees = -30.0f;
        voxa::pitchDegrees = -20.0f;
        if (!voxa::InitScene()) {
            state.SkipWithError("the scene could not start");
            return;
        }
        for (auto _ : Timed(state)) voxa::RenderScene();
        voxa::ReleaseScene();
        voxa::ForgetScene();
    });
    Add("RenderScene", 1, "ref_fill", [](benchmark::State& state) {
        std::vector<uint32_t> colour(640 * 480);
        std::vector<float> depth(640 * 480);
        for (auto _ : Timed(state)) {
            Fill(colour, depth);
            benchmark::ClobberMemory();
        }
    });
    return true;
}();

}  // namespace
}  // namespace v3id::bench
