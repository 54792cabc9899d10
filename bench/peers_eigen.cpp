// Eigen beside our operations, written as an Eigen user writes them: the
// fixed-size types, expressions assigned with noalias where a product allows
// it. Eigen's default storage is column-major, so the same sixteen floats hold
// our matrix transposed and m * v is our v * M.
#include <Eigen/Dense>
#include <Eigen/Geometry>
#include <vector>

#include "support.h"

namespace v3id::bench {
namespace {

// Registers Eigen versions of matrix product, inverse and yaw-pitch-roll rotation, vec3 normalize
// and transform, quaternion slerp, and batched transforms and half conversions, each under a
// benchmark name with the tag "eigen". Single-value cases run one expression between DoNotOptimize
// barriers. Array cases build their buffers before the timed loop and call a NOINLINE kernel, so
// the timed body is one call that cannot merge with the loop around it. Our matrices enter through
// ToEigen, which is also called outside timing, so its copy is never measured.
#define NOINLINE __attribute__((noinline, flatten))  // as for GLM: all of Eigen inlined

// The Map reads m.m in column-major order and the return builds a new Matrix4f, so the result does
// not depend on m afterwards; reading row m.m[0] as column 0 is what transposes it.
Eigen::Matrix4f ToEigen(const Matrix& m) { return Eigen::Map<const Eigen::Matrix4f>(&m.m[0][0]); }

// homogeneous() appends 1, the product gives (x, y, z, w), and hnormalized() divides x, y, z by w:
// a product of (2, 4, 6, 2) stores (1, 2, 3). A w of zero gives infinities or NaN.
NOINLINE void EigenTransformCoord(Eigen::Vector3f* out, const Eigen::Vector3f* in,
                                  const Eigen::Matrix4f& m, long n) {
    for (long i = 0; i < n; ++i) out[i] = (m * in[i].homogeneous()).hnormalized();
}

// Each four consecutive floats form one column of a 4-by-n matrix, so the whole batch is a single
// 4x4 by 4xn product; for n = 16 each buffer holds 64 floats. noalias() writes into out without a
// temporary, so out and in must not overlap.
NOINLINE void EigenTransform4(float* out, const float* in, const Eigen::Matrix4f& m, long n) {
    Eigen::Map<Eigen::Matrix4Xf>(out, 4, n).noalias() =
        m * Eigen::Map<const Eigen::Matrix4Xf>(in, 4, n);
}

// Each float rounds to the nearest half, and magnitudes beyond the half range become infinity.
NOINLINE void EigenFloat32To16(Eigen::half* out, const float* in, long n) {
    Eigen::Map<Eigen::Array<Eigen::half, Eigen::Dynamic, 1>>(out, n) =
        Eigen::Map<const Eigen::ArrayXf>(in, n).cast<Eigen::half>();
}

// Widening half to float is exact, so each output equals its input's value.
NOINLINE void EigenFloat16To32(float* out, const Eigen::half* in, long n) {
    Eigen::Map<Eigen::ArrayXf>(out, n) =
        Eigen::Map<const Eigen::Array<Eigen::half, Eigen::Dynamic, 1>>(in, n).cast<float>();
}

}  // namespace

void RegisterEigenPeers() {
    Add(
        "MatrixMultiply", 1, "eigen", [](benchmark::State & state) __attribute__((flatten)) {
            Eigen::Matrix4f a = ToEigen(AnyMatrix()), b = ToEigen(AnyMatrix()), out;
            for (auto _ : Timed(state)) {
                // Feeding the inputs through DoNotOptimize on every pass makes them look changed,
                // so the product cannot be hoisted out of the loop.
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                // With both operands transposed, b * a is (A B) transposed, which is our A times B
                // in this layout.
                out.noalias() = b * a;
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "MatrixInverse", 1, "eigen", [](benchmark::State & state) __attribute__((flatten)) {
            Eigen::Matrix4f m = ToEigen(AnyMatrix()), out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(m);
                out = m.inverse();
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "MatrixRotationYawPitchRoll", 1, "eigen",
        [](benchmark::State & state) __attribute__((flatten)) {
            float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
            // Starting from identity keeps the fourth row and column at 0, 0, 0, 1, since each
            // pass rewrites only the 3x3 corner.
            Eigen::Matrix4f out = Eigen::Matrix4f::Identity();
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(yaw);
                benchmark::DoNotOptimize(pitch);
                benchmark::DoNotOptimize(roll);
                // On a column vector the rightmost factor acts first: roll about Z, then pitch
                // about X, then yaw about Y.
                out.topLeftCorner<3, 3>() = (Eigen::AngleAxisf(yaw, Eigen::Vector3f::UnitY()) *
                                             Eigen::AngleAxisf(pitch, Eigen::Vector3f::UnitX()) *
                                             Eigen::AngleAxisf(roll, Eigen::Vector3f::UnitZ()))
                                                .toRotationMatrix();
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "Vec3Normalize", 1, "eigen", [](benchmark::State & state) __attribute__((flatten)) {
            Eigen::Vector3f v{Any(), Any(), Any()}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(v);
                out = v.normalized();
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "Vec3TransformCoord", 1, "eigen", [](benchmark::State & state) __attribute__((flatten)) {
            Eigen::Matrix4f m = ToEigen(AnyMatrix());
            Eigen::Vector3f v{Any(), Any(), Any()}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(v);
                benchmark::DoNotOptimize(m);
                out = (m * v.homogeneous()).hnormalized();
                benchmark::DoNotOptimize(out);
            }
        });
    Add(
        "QuaternionSlerp", 1, "eigen", [](benchmark::State & state) __attribute__((flatten)) {
            const Quaternion qa = AnyUnitQuaternion(), qb = AnyUnitQuaternion();
            // Eigen's four-scalar constructor takes w first, which is why w is passed before x, y,
            // z.
            Eigen::Quaternionf a(qa.w, qa.x, qa.y, qa.z), b(qb.w, qb.x, qb.y, qb.z), out;
            float t = 0.37f;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(t);
                benchmark::DoNotOptimize(a);
                benchmark::DoNotOptimize(b);
                out = a.slerp(t, b);
                benchmark::DoNotOptimize(out);
            }
        });
    for (long n : {16L, 1000L, 1000000L})
        Add(
            "Vec3TransformCoordArray", n,
            "eigen", [n](benchmark::State & state) __attribute__((flatten)) {
                // Data is made once per registration, and n is captured by value so each size
                // keeps its own count.
                const Eigen::Matrix4f m = ToEigen(AnyMatrix());
                std::vector<Eigen::Vector3f> in(static_cast<size_t>(n)), out(in.size());
                for (auto& p : in) p = {Any(), Any(), Any()};
                for (auto _ : Timed(state)) {
                    EigenTransformCoord(out.data(), in.data(), m, n);
                    // ClobberMemory makes the stores to out count as observed, so the kernel's
                    // work cannot be discarded.
                    benchmark::ClobberMemory();
                }
            });
    for (long n : {16L, 1000L, 1000000L})
        Add(
            "Vec4TransformArray", n,
            "eigen", [n](benchmark::State & state) __attribute__((flatten)) {
                const Eigen::Matrix4f m = ToEigen(AnyMatrix());
                // A flat buffer of 4 * n floats is the layout EigenTransform4 maps as columns.
                std::vector<float> in(static_cast<size_t>(4 * n)), out(in.size());
                for (float& e : in) e = Any();
                for (auto _ : Timed(state)) {
                    EigenTransform4(out.data(), in.data(), m, n);
                    benchmark::ClobberMemory();
                }
            });
    for (long n : {4096L, 1000000L})
        Add(
            "Float32To16Array", n, "eigen", [n](benchmark::State & state) __attribute__((flatten)) {
                const auto in = AnyFloats(n);
                std::vector<Eigen::half> out(in.size());
                for (auto _ : Timed(state)) {
                    EigenFloat32To16(out.data(), in.data(), n);
                    benchmark::ClobberMemory();
                }
            });
    for (long n : {4096L, 1000000L})
        Add(
            "Float16To32Array", n, "eigen", [n](benchmark::State & state) __attribute__((flatten)) {
                const auto halves = HalvesOf(AnyFloats(n));
                std::vector<Eigen::half> in(halves.size());
                // bit_cast moves each 16-bit pattern into an Eigen::half unchanged, so nothing is
                // rounded and the timed loop reads exactly the halves HalvesOf produced.
                for (size_t i = 0; i < in.size(); ++i)
                    in[i] = Eigen::numext::bit_cast<Eigen::half>(halves[i]);
                std::vector<float> out(in.size());
                for (auto _ : Timed(state)) {
                    EigenFloat16To32(out.data(), in.data(), n);
                    benchmark::ClobberMemory();
                }
            });
}

}  // namespace v3id::bench
