// A first dispatched call that meets an initialiser stalled between leaving
// the uninitialised state and copying the portable forms: the table still
// holds the trampolines, yet DispatchInitialize returns at once because the
// state says that the filling is under way. The caller must wait in its
// trampoline and then compute the operation.
//
// The caller runs on a thread with a small stack and the stall lasts long
// enough for millions of retries, so a retry that grows the stack (a call
// instead of a loop) overflows it and crashes the program.
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "math/runtime/dispatch.h"
#include "v3id/v3id.h"

namespace {

using namespace v3id;

constexpr size_t kCallerStack = 256 * 1024;
constexpr auto kStall = std::chrono::milliseconds(300);

// Small integers: every form gives the exact product, so a wrong answer is
// a wrong function, not rounding.
Matrix Integers(int seed) {
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>((seed + 3 * i + 5 * j) % 7 - 3);
    return m;
}

const Matrix a = Integers(1), b = Integers(2);
Matrix product;
Matrix* returned = nullptr;
std::atomic<bool> callerDone{false};

void* Caller(void*) {
    returned = MatrixMultiply(&product, &a, &b);
    callerDone.store(true);
    return nullptr;
}

int Fail(const char* what) {
    std::fprintf(stderr, "stalled initialiser: %s\n", what);
    return 1;
}

}  // namespace

int main() {
    // What an initialiser has done when it stalls: the state word has left
    // the uninitialised value, not one slot is written yet.
    runtime::dispatchState.store(kStateBase, std::memory_order_relaxed);

    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kCallerStack);
    pthread_t caller;
    if (pthread_create(&caller, &attributes, &Caller, nullptr) != 0) return Fail("no thread");
    pthread_attr_destroy(&attributes);

    std::this_thread::sleep_for(kStall);
    // The slot still holds the trampoline: nothing the caller could have run
    // computes the product, so it must still be waiting.
    if (callerDone.load()) return Fail("the call returned before its slot held a form");

    // The initialiser resumes.
    runtime::CopyPortableForms(runtime::dispatchTable);
    pthread_join(caller, nullptr);

    if (returned != &product) return Fail("the call did not return its output");
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            if (product.m[i][j] != sum) return Fail("wrong product");
        }
    std::puts("stalled initialiser: the waiting call computed the product");
    return 0;
}
