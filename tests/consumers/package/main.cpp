// Links against the installed package and checks one dispatched call.
#include <v3id/v3id.h>

#include <cstdio>

int main() {
    const uint32_t state = v3id::DispatchInitialize(1);
    if (state == v3id::kStateUninitialised) {
        std::puts("consumer: the dispatch table did not initialise");
        return 1;
    }
    std::printf("consumer: dispatch state %u\n", state);
    return 0;
}
