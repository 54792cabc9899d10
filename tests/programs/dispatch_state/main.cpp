// Prints the state of the first initialisation and compares it with the
// expected one: a number, or "processor" for what this processor's class
// selects with no switch set (3DNow! first, then SSE2, then SSE).
//
// Usage: v3id_dispatch_state 0|1|2|3|processor
#include <cstdio>
#include <cstdlib>
#include <string>

#include "v3id/v3id.h"
#include "platform/os/processor.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s 0|1|2|3|processor\n", argv[0]);
        return 2;
    }
    const std::string arg = argv[1];
    uint32_t expected;
    if (arg == "processor") {
        expected = IsProcessorFeaturePresent(PF_3DNOW_INSTRUCTIONS_AVAILABLE)  ? v3id::kState3DNow
                   : platform::os::Reports(platform::os::cpuid::kSse2)         ? v3id::kStateSse2
                   : IsProcessorFeaturePresent(PF_XMMI_INSTRUCTIONS_AVAILABLE) ? v3id::kStateSse
                                                                               : v3id::kStateBase;
    } else {
        expected = static_cast<uint32_t>(std::strtoul(arg.c_str(), nullptr, 10));
    }
    const uint32_t state = v3id::DispatchInitialize(1);
    std::printf("DispatchInitialize(1) = %u, expected %u\n", state, expected);
    return state == expected ? 0 : 1;
}
