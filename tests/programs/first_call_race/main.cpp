// The first dispatched call of a process, made by many threads at once.
// While one thread fills the table, the others may reach a trampoline, a
// portable form or the final form; each of these must compute the operation.
// Every trial runs in a newly forked process (forked before any thread
// starts), so each sees the table as a process sees it at start.
//
// The inputs are small integers, so every form of every family gives the
// exact result and a wrong slot shows as a wrong value, not as rounding.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <latch>
#include <thread>
#include <vector>

#include "v3id/v3id.h"

namespace {

using namespace v3id;

constexpr int kThreads = 16;
constexpr int kTrials = 20;
constexpr int kCallsPerThread = 200;

Matrix Integers(int seed) {
    Matrix m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.m[i][j] = static_cast<float>((seed + 3 * i + 5 * j) % 7 - 3);
    return m;
}

// Each thread exercises one operation; the expected values are computed in
// plain arithmetic here.
bool Call(int which, int n) {
    const Matrix a = Integers(n), b = Integers(n + 1);
    const Vector4 v{float(n % 5), float(n % 3) - 1, 2, float(n % 4)};
    auto column = [&](int j, int count, bool translate) {
        float sum = translate ? b.m[3][j] : 0.0f;
        const float c[4] = {v.x, v.y, v.z, v.w};
        for (int i = 0; i < count; ++i) sum += c[i] * b.m[i][j];
        return sum;
    };
    switch (which % 6) {
        case 0: {
            Matrix p;
            MatrixMultiply(&p, &a, &b);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    float s = 0;
                    for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
                    if (p.m[i][j] != s) return false;
                }
            return true;
        }
        case 1: {
            Matrix p;
            MatrixMultiplyTranspose(&p, &a, &b);
            for (int i = 0; i < 4; ++i)
                for (int j = 0; j < 4; ++j) {
                    float s = 0;
                    for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
                    if (p.m[j][i] != s) return false;
                }
            return true;
        }
        case 2: {
            Vector4 out;
            Vec4Transform(&out, &v, &b);
            return out.x == column(0, 4, false) && out.w == column(3, 4, false);
        }
        case 3: {
            Vector4 out;
            const Vector3 v3{v.x, v.y, v.z};
            Vec3Transform(&out, &v3, &b);
            return out.y == column(1, 3, true) && out.z == column(2, 3, true);
        }
        case 4: {
            Vector3 out;
            const Vector3 v3{v.x, v.y, v.z};
            Vec3TransformNormal(&out, &v3, &b);
            return out.x == column(0, 3, false) && out.z == column(2, 3, false);
        }
        default: {
            Vector4 out;
            const Vector2 v2{v.x, v.y};
            Vec2Transform(&out, &v2, &b);
            return out.x == column(0, 2, true) && out.w == column(3, 2, true);
        }
    }
}

int Trial() {
    std::latch start(kThreads);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int n = 0; n < kCallsPerThread; ++n)
                if (!Call(t, n)) wrong.fetch_add(1, std::memory_order_relaxed);
        });
    }
    for (std::thread& thread : threads) thread.join();
    const uint32_t state = DispatchInitialize(1);
    if (state == kStateUninitialised) return 1;
    return wrong.load() == 0 ? 0 : 1;
}

}  // namespace

int main() {
    int failed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child < 0) {
            std::perror("fork");
            return 1;
        }
        if (child == 0) _exit(Trial());
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("trial %d: wrong results or abnormal end (status %d)\n", trial, status);
            ++failed;
        }
    }
    std::printf("%d of %d trials with %d threads racing the first call: %s\n", kTrials - failed,
                kTrials, kThreads, failed == 0 ? "all right" : "FAILED");
    return failed == 0 ? 0 : 1;
}
