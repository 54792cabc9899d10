// GLM beside our operations, written as a GLM user writes them: mat4 and
// vec types, operators and functions inlined into the caller's loop (GLM's
// defaults; no forced intrinsics). GLM's matrices are column-major, so the
// same sixteen floats hold our matrix transposed and m * v is our v * M.
#define GLM_ENABLE_EXPERIMENTAL
#include <glm/glm.hpp>
#include <glm/gtc/noise.hpp>
#include <glm/gtc/packing.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/euler_angles.hpp>
#include <vector>

#include "support.h"

namespace v3id::bench {
namespace {

// Everything GLM calls is inlined into our loops: in a file this size GCC
// would otherwise leave GLM's matrix operators out of line and build them
// from further out-of-line vector calls, several times slower than the
// inlined product a GLM user normally gets.
#define NOINLINE __attribute__((noinline, flatten))
// Registers GLM versions of the same operations under benchmark names with the tag "glm", along
// with a quaternion-from-angles case and Perlin noise. Each single-value case calls one INLINED
// wrapper between DoNotOptimize barriers. Each array case calls a NOINLINE kernel over buffers
// built before the timed loop. The wrappers only forward to GLM, so forcing them inline changes
// where the code lands, not what it computes. ToGlm converts our matrix outside timing.
#define INLINED __attribute__((always_inline, flatten)) inline

// The arguments keep our order, a then b; the swap to b * a is done here so callers write
// Product(a, b) for our A times B.
INLINED glm::mat4 Product(const glm::mat4& a, const glm::mat4& b) { return b * a; }
INLINED glm::mat4 Inverse(const glm::mat4& m) { return glm::inverse(m); }
INLINED glm::mat4 YawPitchRoll(float yaw, float pitch, float roll) {
    return glm::yawPitchRoll(yaw, pitch, roll);
}
INLINED glm::vec3 Normalize(const glm::vec3& v) { return glm::normalize(v); }
// vec3(r) keeps x, y, z, which are divided by w: (2, 4, 6, 2) becomes (1, 2, 3), and a w of zero
// gives infinities or NaN.
INLINED glm::vec3 TransformCoord(const glm::vec3& v, const glm::mat4& m) {
    const glm::vec4 r = m * glm::vec4(v, 1.0f);
    return glm::vec3(r) / r.w;
}
// Pitch about X, yaw about Y, roll about Z, as GLM's quaternion from Euler
// angles takes them: six scalar sines and cosines of the half angles.
INLINED glm::quat FromEuler(float yaw, float pitch, float roll) {
    return glm::quat(glm::vec3(pitch, yaw, roll));
}
// glm::slerp takes t last, whereas Eigen's member form takes it first.
INLINED glm::quat Slerp(const glm::quat& a, const glm::quat& b, float t) {
    return glm::slerp(a, b, t);
}
INLINED float Perlin(const glm::vec3& p) { return glm::perlin(p); }

// make_mat4 reads the sixteen floats column by column into a new mat4, so our row-major m comes
// out transposed.
glm::mat4 ToGlm(const Matrix& m) { return glm::make_mat4(&m.m[0][0]); }

// Each point goes through the same TransformCoord as the single-value case, and flatten inlines it
// into this loop.
NOINLINE void GlmTransformCoord(glm::vec3* out, const glm::vec3* in, const glm::mat4& m, long n) {
    for (long i = 0; i < n; ++i) {
        out[i] = TransformCoord(in[i], m);
    }
}

// Vectors are separate vec4 elements multiplied one at a time rather than one batched product, and
// there is no division by w.
NOINLINE void GlmTransform4(glm::vec4* out, const glm::vec4* in, const glm::mat4& m, long n) {
    for (long i = 0; i < n; ++i) out[i] = m * in[i];
}

// packHalf1x16 gives the 16-bit pattern of the half nearest in[i], stored as a plain uint16_t.
NOINLINE void GlmFloat32To16(uint16_t* out, const float* in, long n) {
    for (long i = 0; i < n; ++i) out[i] = glm::packHalf1x16(in[i]);
}

// unpackHalf1x16 widens each pattern back to float, which is exact.
NOINLINE void GlmFloat16To32(float* out, const uint16_t* in, long n) {
    for (long i = 0; i < n; ++i) out[i] = glm::unpackHalf1x16(in[i]);
}

}  // namespace

void RegisterGlmPeers() {
    Add(
        "MatrixMultiply", 1, "glm", [](benchmark::State & state) __attribute__((flatten)) {
            glm::mat4 a = ToGlm(AnyMatrix()), b = ToGlm(AnyMatrix()), out;
            for (auto _ : Timed(state)) {
                // Running the inputs through DoNotOptimize each pass stops the compiler from
                // computing the product once and reusing it.
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                out = Product(a, b);  // (A B)^T = B^T A^T
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "MatrixInverse", 1, "glm", [](benchmark::State & state) __attribute__((flatten)) {
            glm::mat4 m = ToGlm(AnyMatrix()), out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(m);
                out = Inverse(m);
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "MatrixRotationYawPitchRoll", 1, "glm",
        [](benchmark::State & state) __attribute__((flatten)) {
            float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
            // yawPitchRoll returns a full mat4, so out is overwritten whole each pass and needs no
            // identity start.
            glm::mat4 out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(yaw);
                benchmark::DoNotOptimize(pitch);
                benchmark::DoNotOptimize(roll);
                out = YawPitchRoll(yaw, pitch, roll);
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "Vec3Normalize", 1, "glm", [](benchmark::State & state) __attribute__((flatten)) {
            glm::vec3 v{Any(), Any(), Any()}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(v);
                out = Normalize(v);
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "Vec3TransformCoord", 1, "glm", [](benchmark::State & state) __attribute__((flatten)) {
            glm::mat4 m = ToGlm(AnyMatrix());
            glm::vec3 v{Any(), Any(), Any()}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(v);
                benchmark::DoNotOptimize(m);
                out = TransformCoord(v, m);
                benchmark::DoNotOptimize(out);
            }
        });
    // A quaternion rather than a matrix is built from the same three angles as
    // MatrixRotationYawPitchRoll.
    Add(
        "QuaternionRotationYawPitchRoll", 1, "glm",
        [](benchmark::State & state) __attribute__((flatten)) {
            float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
            glm::quat out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(yaw);
                benchmark::DoNotOptimize(pitch);
                benchmark::DoNotOptimize(roll);
                out = FromEuler(yaw, pitch, roll);
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "QuaternionSlerp", 1, "glm", [](benchmark::State & state) __attribute__((flatten)) {
            const Quaternion qa = AnyUnitQuaternion(), qb = AnyUnitQuaternion();
            // glm::quat's four-scalar constructor takes w first, which is why w is passed before
            // x, y, z.
            glm::quat a(qa.w, qa.x, qa.y, qa.z), b(qb.w, qb.x, qb.y, qb.z), out;
            float t = 0.37f;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(t);
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                out = Slerp(a, b, t);
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "PerlinNoise", 1, "glm", [](benchmark::State & state) __attribute__((flatten)) {
            // A fixed point that DoNotOptimize makes opaque, so the noise cannot be folded to a
            // constant at compile time.
            glm::vec3 p{12.3f, -4.56f, 78.9f};
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(p);
                // Passing the returned float through DoNotOptimize keeps the call alive, even
                // though nothing stores it.
                benchmark::DoNotOptimize(Perlin(p));
            }
        });
    for (long n : {16L, 1000L, 1000000L})
        Add(
            "Vec3TransformCoordArray", n,
            "glm", [n](benchmark::State & state) __attribute__((flatten)) {
                // Buffers are built once per registration outside the timed loop, and n is
                // captured by value so each size keeps its own length.
                const glm::mat4 m = ToGlm(AnyMatrix());
                std::vector<glm::vec3> in(static_cast<size_t>(n)), out(in.size());
                for (auto& p : in) p = {Any(), Any(), Any()};
                for (auto _ : Timed(state)) {
                    GlmTransformCoord(out.data(), in.data(), m, n);
                    // ClobberMemory makes the stores to out count as observed, so the kernel's
                    // work is not dropped.
                    benchmark::ClobberMemory();
                }
            });
    for (long n : {16L, 1000L, 1000000L})
        Add(
            "Vec4TransformArray", n, "glm", [n](benchmark::State & state) __attribute__((flatten)) {
                const glm::mat4 m = ToGlm(AnyMatrix());
                // One vec4 per vector, with each of the four components filled separately.
                std::vector<glm::vec4> in(static_cast<size_t>(n)), out(in.size());
                for (auto& p : in) p = {Any(), Any(), Any(), Any()};
                for (auto _ : Timed(state)) {
                    GlmTransform4(out.data(), in.data(), m, n);
                    benchmark::ClobberMemory();
                }
            });
    for (long n : {4096L, 1000000L})
        Add(
            "Float32To16Array", n, "glm", [n](benchmark::State & state) __attribute__((flatten)) {
                const auto in = AnyFloats(n);
                std::vector<uint16_t> out(in.size());
                for (auto _ : Timed(state)) {
                    GlmFloat32To16(out.data(), in.data(), n);
                    benchmark::ClobberMemory();
                }
            });
    for (long n : {4096L, 1000000L})
        Add(
            "Float16To32Array", n, "glm", [n](benchmark::State & state) __attribute__((flatten)) {
                // HalvesOf's elements are passed straight to GlmFloat16To32 as uint16_t, so no
                // reinterpretation is needed, unlike the Eigen case.
                const auto in = HalvesOf(AnyFloats(n));
                std::vector<float> out(in.size());
                for (auto _ : Timed(state)) {
                    GlmFloat16To32(out.data(), in.data(), n);
                    benchmark::ClobberMemory();
                }
            });
}

}  // namespace v3id::bench
