// The library's operations in every form this machine runs, and the
// hand-written references, one case per (operation, size, column). GLM and
// Eigen have files of their own (peers_glm.cpp, peers_eigen.cpp): in one big
// translation unit the compiler stops inlining the peers' small functions,
// which no user of theirs would see.
//
// Our operations are called through the public entries ("selected") and, for
// the per-family columns, through a pointer to the family's own function.
// Loops over arrays live in noinline functions so that no case is folded into
// the timing loop differently from another.
#include <benchmark/benchmark.h>
#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support.h"
#include "platform/os/processor.h"

namespace v3id::bench {
namespace {

using runtime::SlotId;
// Uses GCC/Clang attribute syntax and is applied to the reference loops below.
#define NOINLINE __attribute__((noinline))

// ---- Data ----------------------------------------------------------------
// ---- Matrix product and inverse -------------------------------------------
void MatrixCases() {
    // Registers one case per family that FormsOf returns for this slot. Each case calls that
    // family's function directly, without the dispatch that the "selected" case goes through.
    for (auto [family, f] : FormsOf<SlotId::MatrixMultiply>())
        Add("MatrixMultiply", 1, family, [f = f](benchmark::State& state) {
            // The inputs are made once, outside the timed loop, so only the call itself is
            // measured.
            Matrix a = AnyMatrix(), b = AnyMatrix(), out;
            for (auto _ : Timed(state)) {
                // DoNotOptimize keeps the returned value alive and ClobberMemory forces the write
                // into out. Together they stop the call from being dropped or hoisted out of the
                // loop.
                benchmark::DoNotOptimize(f(&out, &a, &b));
                benchmark::ClobberMemory();
            }
        });
    // Does the same work through the public entry, so its difference from the family columns shows
    // the cost of going through that entry.
    Add("MatrixMultiply", 1, "selected", [](benchmark::State& state) {
        Matrix a = AnyMatrix(), b = AnyMatrix(), out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(MatrixMultiply(&out, &a, &b));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::MatrixMultiplyTranspose>())
        Add("MatrixMultiplyTranspose", 1, family, [f = f](benchmark::State& state) {
            Matrix a = AnyMatrix(), b = AnyMatrix(), out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(f(&out, &a, &b));
                benchmark::ClobberMemory();
            }
        });
    Add("MatrixMultiplyTranspose", 1, "selected", [](benchmark::State& state) {
        Matrix a = AnyMatrix(), b = AnyMatrix(), out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(MatrixMultiplyTranspose(&out, &a, &b));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::MatrixInverse>())
        Add("MatrixInverse", 1, family, [f = f](benchmark::State& state) {
            Matrix m = AnyMatrix(), out;
            for (auto _ : Timed(state)) {
                // Every inverse case, per family or selected, passes null as the second argument,
                // so all columns do the same work.
                benchmark::DoNotOptimize(f(&out, nullptr, &m));
                benchmark::ClobberMemory();
            }
        });
    Add("MatrixInverse", 1, "selected", [](benchmark::State& state) {
        Matrix m = AnyMatrix(), out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(MatrixInverse(&out, nullptr, &m));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::MatrixRotationYawPitchRoll>())
        Add("MatrixRotationYawPitchRoll", 1, family, [f = f](benchmark::State& state) {
            float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
            Matrix out;
            for (auto _ : Timed(state)) {
                // Passing yaw through DoNotOptimize on every pass makes it unknown to the
                // compiler. Otherwise the rotation could be computed once and reused for every
                // iteration.
                benchmark::DoNotOptimize(yaw);
                benchmark::DoNotOptimize(f(&out, yaw, pitch, roll));
                benchmark::ClobberMemory();
            }
        });
    Add("MatrixRotationYawPitchRoll", 1, "selected", [](benchmark::State& state) {
        float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
        Matrix out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(yaw);
            benchmark::DoNotOptimize(MatrixRotationYawPitchRoll(&out, yaw, pitch, roll));
            benchmark::ClobberMemory();
        }
    });
}

// ---- Single vectors and quaternions ----------------------------------------
void VectorCases() {
    for (auto [family, f] : FormsOf<SlotId::Vec3Normalize>())
        Add("Vec3Normalize", 1, family, [f = f](benchmark::State& state) {
            // The input is drawn once from Any(), and every iteration normalises that same vector.
            Vector3 v{Any(), Any(), Any()}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(f(&out, &v));
                benchmark::ClobberMemory();
            }
        });
    Add("Vec3Normalize", 1, "selected", [](benchmark::State& state) {
        Vector3 v{Any(), Any(), Any()}, out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(Vec3Normalize(&out, &v));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::Vec3TransformCoord>())
        Add("Vec3TransformCoord", 1, family, [f = f](benchmark::State& state) {
            Matrix m = AnyMatrix();
            Vector3 v{Any(), Any(), Any()}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(f(&out, &v, &m));
                benchmark::ClobberMemory();
            }
        });
    Add("Vec3TransformCoord", 1, "selected", [](benchmark::State& state) {
        Matrix m = AnyMatrix();
        Vector3 v{Any(), Any(), Any()}, out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(Vec3TransformCoord(&out, &v, &m));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::Vec4Transform>())
        Add("Vec4Transform", 1, family, [f = f](benchmark::State& state) {
            Matrix m = AnyMatrix();
            Vector4 v{Any(), Any(), Any(), 1.0f}, out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(f(&out, &v, &m));
                benchmark::ClobberMemory();
            }
        });
    Add("Vec4Transform", 1, "selected", [](benchmark::State& state) {
        Matrix m = AnyMatrix();
        Vector4 v{Any(), Any(), Any(), 1.0f}, out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(Vec4Transform(&out, &v, &m));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::QuaternionRotationYawPitchRoll>())
        Add("QuaternionRotationYawPitchRoll", 1, family, [f = f](benchmark::State& state) {
            float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
            Quaternion out;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(yaw);
                benchmark::DoNotOptimize(f(&out, yaw, pitch, roll));
                benchmark::ClobberMemory();
            }
        });
    Add("QuaternionRotationYawPitchRoll", 1, "selected", [](benchmark::State& state) {
        float yaw = 0.3f, pitch = -1.2f, roll = 2.5f;
        Quaternion out;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(yaw);
            benchmark::DoNotOptimize(QuaternionRotationYawPitchRoll(&out, yaw, pitch, roll));
            benchmark::ClobberMemory();
        }
    });

    for (auto [family, f] : FormsOf<SlotId::QuaternionSlerp>())
        Add("QuaternionSlerp", 1, family, [f = f](benchmark::State& state) {
            // Both ends are unit quaternions and t stays at 0.37. Because t goes through
            // DoNotOptimize each pass, the interpolation is redone every iteration.
            Quaternion a = AnyUnitQuaternion(), b = AnyUnitQuaternion(), out;
            float t = 0.37f;
            for (auto _ : Timed(state)) {
                benchmark::DoNotOptimize(t);
                benchmark::DoNotOptimize(f(&out, &a, &b, t));
                benchmark::ClobberMemory();
            }
        });
    Add("QuaternionSlerp", 1, "selected", [](benchmark::State& state) {
        Quaternion a = AnyUnitQuaternion(), b = AnyUnitQuaternion(), out;
        float t = 0.37f;
        for (auto _ : Timed(state)) {
            benchmark::DoNotOptimize(t);
            benchmark::DoNotOptimize(QuaternionSlerp(&out, &a, &b, t));
            benchmark::ClobberMemory();
        }
    });

    // Not dispatched: one function for every processor.
    Add("PerlinNoise", 1, "selected", [](benchmark::State& state) {
        Vector3 p{12.3f, -4.56f, 78.9f};
        for (auto _ : Timed(state)) {
            // p passes through DoNotOptimize each iteration so that the noise at this fixed point
            // is not folded into a constant.
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(PerlinNoise(&p));
        }
    });
}

// ---- Array transforms --------------------------------------------------------
// The hand-written reference for packed points: four at a time, transposed
// to structure-of-arrays form in registers, the reciprocal of w refined by
// one Newton-Raphson step; the last n mod 4 one by one.
NOINLINE void SseTransformCoordReference(Vector3* out, const Vector3* in, const Matrix& m, long n) {
    // Every fixed loop unrolled, so the broadcast matrix and the four
    // results stay in registers as a hand-written routine keeps them.
    __m128 c[4][4];
#pragma GCC unroll 4
    // Each matrix element is broadcast into all four lanes once. c[i][j] then multiplies the i-th
    // coordinate of four points at a time for result component j.
    for (int i = 0; i < 4; ++i)
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j) c[i][j] = _mm_set1_ps(m.m[i][j]);
    const __m128 two = _mm_set1_ps(2.0f);
    long i = 0;
    // Three unaligned 16-byte loads cover four packed points; each load's lane contents are noted
    // beside it.
    for (; i + 4 <= n; i += 4) {
        const float* p = &in[i].x;
        const __m128 a = _mm_loadu_ps(p);      // x0 y0 z0 x1
        const __m128 b = _mm_loadu_ps(p + 4);  // y1 z1 x2 y2
        const __m128 d = _mm_loadu_ps(p + 8);  // z2 x3 y3 z3
        // Gathers the four x values. The inner shuffle takes x2 twice from b and x3 twice from d.
        // The outer shuffle keeps lanes 0 and 3 of a and lanes 0 and 2 of the inner result, giving
        // x0 x1 x2 x3. y and z are gathered the same way from other lanes.
        const __m128 x = _mm_shuffle_ps(a, _mm_shuffle_ps(b, d, _MM_SHUFFLE(1, 1, 2, 2)),
                                        _MM_SHUFFLE(2, 0, 3, 0));
        const __m128 y =
            _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 1, 1)),
                           _mm_shuffle_ps(b, d, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 z = _mm_shuffle_ps(_mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 2, 2)), d,
                                        _MM_SHUFFLE(3, 0, 2, 0));
        __m128 r[4];
#pragma GCC unroll 4
        // Row-vector product for each lane: component j = x·m[0][j] + y·m[1][j] + z·m[2][j] +
        // m[3][j], the same sum the scalar tail computes.
        for (int j = 0; j < 4; ++j)
            r[j] = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, c[0][j]), _mm_mul_ps(y, c[1][j])),
                              _mm_add_ps(_mm_mul_ps(z, c[2][j]), c[3][j]));
        // _mm_rcp_ps gives only an approximate reciprocal of w. One Newton-Raphson step, q·(2 −
        // w·q), sharpens it before x, y and z are scaled by it.
        const __m128 q = _mm_rcp_ps(r[3]);
        const __m128 w = _mm_mul_ps(q, _mm_sub_ps(two, _mm_mul_ps(r[3], q)));
        const __m128 X = _mm_mul_ps(r[0], w), Y = _mm_mul_ps(r[1], w), Z = _mm_mul_ps(r[2], w);
        // Back to x y z x y z ...: (X0 Y0 Z0 X1) (Y1 Z1 X2 Y2) (Z2 X3 Y3 Z3).
        const auto pick = [](__m128 t, __m128 u) {
            // Takes lanes 0 and 2 of t, then lanes 0 and 2 of u.
            return _mm_shuffle_ps(t, u, _MM_SHUFFLE(2, 0, 2, 0));
        };
        float* o = &out[i].x;
        // Each store first pairs the needed values with two shuffles and then picks from them. For
        // the first store, X X Y Y from lane 0 and Z Z X X from lanes 0 and 1 give X0 Y0 Z0 X1.
        _mm_storeu_ps(o, pick(_mm_shuffle_ps(X, Y, _MM_SHUFFLE(0, 0, 0, 0)),
                              _mm_shuffle_ps(Z, X, _MM_SHUFFLE(1, 1, 0, 0))));
        _mm_storeu_ps(o + 4, pick(_mm_shuffle_ps(Y, Z, _MM_SHUFFLE(1, 1, 1, 1)),
                                  _mm_shuffle_ps(X, Y, _MM_SHUFFLE(2, 2, 2, 2))));
        _mm_storeu_ps(o + 8, pick(_mm_shuffle_ps(Z, X, _MM_SHUFFLE(3, 3, 2, 2)),
                                  _mm_shuffle_ps(Y, Z, _MM_SHUFFLE(3, 3, 3, 3))));
    }
    // Handles the last n mod 4 points with an exact division by w instead of the refined
    // reciprocal; for n = 1003 that is three points.
    for (; i < n; ++i) {
        const Vector3 v = in[i];
        float r[4];
        for (int j = 0; j < 4; ++j)
            r[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + m.m[3][j];
        const float k = 1.0f / r[3];
        out[i] = {r[0] * k, r[1] * k, r[2] * k};
    }
}

// The bandwidth reference of an array form ("ref_copy"): every input byte
// read once and every output byte written once, with no arithmetic. It is a
// memcpy of the n input records (n * sizeof(In) bytes) to the start of the
// output array, then, where an output record is wider than an input record,
// a memset of the remaining n * (sizeof(Out) - sizeof(In)) output bytes.
NOINLINE void CopyReference(void* out, size_t outBytes, const void* in, size_t inBytes) {
    std::memcpy(out, in, inBytes);
    // For n = 1000 with 8-byte input and 16-byte output records, 8000 bytes are copied and the
    // following 8000 bytes are zeroed.
    if (outBytes > inBytes) std::memset(static_cast<char*>(out) + inBytes, 0, outBytes - inBytes);
}

template <class In, class Out>
void AddCopyReference(const std::string& operation, long n) {
    // The buffers are value-initialised vectors made before timing. Their contents do not matter
    // because nothing is computed from them.
    Add(operation, n, "ref_copy", [n](benchmark::State& state) {
        std::vector<In> in(n);
        std::vector<Out> out(n);
        for (auto _ : Timed(state)) {
            CopyReference(out.data(), n * sizeof(Out), in.data(), n * sizeof(In));
            benchmark::ClobberMemory();
        }
    });
}

// n records of In, every float from Any().
template <class In>
std::vector<In> AnyRecords(long n) {
    // Fills each record through a float array of the same size, so In must be made only of floats.
    // A record of two floats takes two draws from Any().
    std::vector<In> records(n);
    for (In& r : records) {
        float f[sizeof(In) / sizeof(float)];
        for (float& e : f) e = Any();
        std::memcpy(&r, f, sizeof f);
    }
    return records;
}

// Packed arrays through each form, the public entry and the copy reference.
template <SlotId S, class In, class Out, auto entry>
void ArrayFormCases(const std::string& operation, std::initializer_list<long> sizes) {
    // Each size gets the per-family cases, the public entry and the copy reference, all under the
    // same operation name and size.
    for (long n : sizes) {
        for (auto [family, f] : FormsOf<S>())
            Add(operation, n, family, [f = f, n](benchmark::State& state) {
                const Matrix m = AnyMatrix();
                auto in = AnyRecords<In>(n);
                std::vector<Out> out(n);
                for (auto _ : Timed(state)) {
                    // The same matrix and input are reused on every pass. The record sizes are
                    // passed as the strides, so both arrays are packed.
                    f(out.data(), sizeof(Out), in.data(), sizeof(In), &m, static_cast<uint32_t>(n));
                    benchmark::ClobberMemory();
                }
            });
        Add(operation, n, "selected", [n](benchmark::State& state) {
            const Matrix m = AnyMatrix();
            auto in = AnyRecords<In>(n);
            std::vector<Out> out(n);
            for (auto _ : Timed(state)) {
                entry(out.data(), sizeof(Out), in.data(), sizeof(In), &m, static_cast<uint32_t>(n));
                benchmark::ClobberMemory();
            }
        });
        // The copy reference reads n In records and writes n Out records, the same bytes the forms
        // themselves read and write.
        AddCopyReference<In, Out>(operation, n);
    }
}

void ArrayCases() {
    // The two three- and four-component array forms are measured from 16 to a million points, each
    // with its copy reference added first.
    for (long n : {16L, 1000L, 1000000L}) {
        AddCopyReference<Vector3, Vector3>("Vec3TransformCoordArray", n);
        AddCopyReference<Vector4, Vector4>("Vec4TransformArray", n);
        for (auto [family, f] : FormsOf<SlotId::Vec3TransformCoordArray>())
            Add("Vec3TransformCoordArray", n, family, [f = f, n](benchmark::State& state) {
                const Matrix m = AnyMatrix();
                // out starts as a copy of in, which gives it n points; the call overwrites its
                // contents.
                auto in = AnyPoints(n), out = in;
                for (auto _ : Timed(state)) {
                    f(out.data(), sizeof(Vector3), in.data(), sizeof(Vector3), &m,
                      static_cast<uint32_t>(n));
                    benchmark::ClobberMemory();
                }
            });
        Add("Vec3TransformCoordArray", n, "selected", [n](benchmark::State& state) {
            const Matrix m = AnyMatrix();
            auto in = AnyPoints(n), out = in;
            for (auto _ : Timed(state)) {
                Vec3TransformCoordArray(out.data(), sizeof(Vector3), in.data(), sizeof(Vector3), &m,
                                        static_cast<uint32_t>(n));
                benchmark::ClobberMemory();
            }
        });
        // Only the three-component form has the hand-written SSE reference. ReferencesAgree checks
        // it against the portable form before any case is registered.
        Add("Vec3TransformCoordArray", n, "ref_sse_soa", [n](benchmark::State& state) {
            const Matrix m = AnyMatrix();
            auto in = AnyPoints(n), out = in;
            for (auto _ : Timed(state)) {
                SseTransformCoordReference(out.data(), in.data(), m, n);
                benchmark::ClobberMemory();
            }
        });

        for (auto [family, f] : FormsOf<SlotId::Vec4TransformArray>())
            Add("Vec4TransformArray", n, family, [f = f, n](benchmark::State& state) {
                const Matrix m = AnyMatrix();
                auto in = AnyPoints4(n), out = in;
                for (auto _ : Timed(state)) {
                    f(out.data(), sizeof(Vector4), in.data(), sizeof(Vector4), &m,
                      static_cast<uint32_t>(n));
                    benchmark::ClobberMemory();
                }
            });
        Add("Vec4TransformArray", n, "selected", [n](benchmark::State& state) {
            const Matrix m = AnyMatrix();
            auto in = AnyPoints4(n), out = in;
            for (auto _ : Timed(state)) {
                Vec4TransformArray(out.data(), sizeof(Vector4), in.data(), sizeof(Vector4), &m,
                                   static_cast<uint32_t>(n));
                benchmark::ClobberMemory();
            }
        });
    }
    // The other array forms, for the bandwidth targets.
    const auto sizes = {1000L, 1000000L};
    // Two of these, Vec2TransformArray and Vec3TransformArray, write a wider record than they
    // read, so their copy reference also zero-fills the extra output bytes.
    ArrayFormCases<SlotId::Vec2TransformArray, Vector2, Vector4, &Vec2TransformArray>(
        "Vec2TransformArray", sizes);
    ArrayFormCases<SlotId::Vec2TransformCoordArray, Vector2, Vector2, &Vec2TransformCoordArray>(
        "Vec2TransformCoordArray", sizes);
    ArrayFormCases<SlotId::Vec2TransformNormalArray, Vector2, Vector2, &Vec2TransformNormalArray>(
        "Vec2TransformNormalArray", sizes);
    ArrayFormCases<SlotId::Vec3TransformArray, Vector3, Vector4, &Vec3TransformArray>(
        "Vec3TransformArray", sizes);
    ArrayFormCases<SlotId::Vec3TransformNormalArray, Vector3, Vector3, &Vec3TransformNormalArray>(
        "Vec3TransformNormalArray", sizes);
    ArrayFormCases<SlotId::PlaneTransformArray, Plane, Plane, &PlaneTransformArray>(
        "PlaneTransformArray", sizes);
}

// ---- Half floats ---------------------------------------------------------------
// The library's narrowing rule written as the obvious scalar loop.
NOINLINE void ScalarFloat32To16(Half* out, const float* in, long n) {
    for (long i = 0; i < n; ++i) {
        uint32_t b;
        std::memcpy(&b, &in[i], 4);
        // sign is moved to the half's top bit, and a is the float with its sign cleared, so the
        // comparisons below work on magnitudes.
        const uint32_t sign = (b >> 16) & 0x8000u, a = b & 0x7FFFFFFFu;
        uint32_t h;
        // Magnitudes above this limit, infinities and NaNs included, all become sign | 0x7FFF.
        if (a > 0x47FFEFFFu) {
            h = sign | 0x7FFFu;
        } else if (a >= 0x38800000u) {
            // Normal range: the adjusted magnitude is shifted down by 13. Adding bit 13, the
            // lowest bit that survives the shift, makes an exact tie round to the even code.
            h = sign | ((a - 0x37FFF001u + ((a >> 13) & 1u)) >> 13);
        } else {
            // Below the normal range, the implicit leading bit is restored and the mantissa
            // shifted right by 113 minus the exponent field; -3e-8 has field 102 and is shifted by
            // 11. A shift of 32 or more is undefined on a 32-bit value, so it gives 0 directly.
            const uint32_t shift = 113u - (a >> 23);
            uint32_t m = (a & 0x7FFFFFu) | 0x800000u;
            m = shift >= 32u ? 0u : m >> shift;
            h = sign | ((m + 0xFFFu + ((m >> 13) & 1u)) >> 13);
        }
        out[i] = static_cast<Half>(h);
    }
}

// The library's widening rule four at a time in SSE2 integer registers:
// normal codes (31 included) by shifting and rebiasing, denormals and zeros
// as m * 2^-24 through the float unit, which is exact.
NOINLINE void Sse2Float16To32(float* out, const Half* in, long n) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i magnitude = _mm_set1_epi32(0x7FFF), exponent = _mm_set1_epi32(0x7C00);
    const __m128i mantissa = _mm_set1_epi32(0x3FF), rebias = _mm_set1_epi32(112 << 23);
    const __m128 tiny = _mm_set1_ps(5.9604645e-08f);
    long i = 0;
    for (; i + 4 <= n; i += 4) {
        // Four 16-bit codes are loaded with one 64-bit load and widened to 32-bit lanes by
        // interleaving them with zero.
        const __m128i h =
            _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + i)), zero);
        // The bit above the magnitude mask is the sign; shifting it left by 16 places it at bit 31
        // of the float.
        const __m128i sign = _mm_slli_epi32(_mm_andnot_si128(magnitude, h), 16);
        const __m128i a = _mm_and_si128(h, magnitude);
        // Normal path: exponent and mantissa move up 13 bits into float position, and rebias is
        // added to the exponent.
        const __m128i normal = _mm_add_epi32(_mm_slli_epi32(a, 13), rebias);
        // Denormal path: the 10-bit mantissa is converted to float and scaled by tiny. A zero code
        // gives +0 here, and its sign is OR-ed in below.
        const __m128i denormal =
            _mm_castps_si128(_mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(a, mantissa)), tiny));
        // All ones in lanes whose exponent field is zero; this mask chooses between the two paths
        // without branching.
        const __m128i isDenormal = _mm_cmpeq_epi32(_mm_and_si128(a, exponent), zero);
        const __m128i r = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(isDenormal, denormal), _mm_andnot_si128(isDenormal, normal)),
            sign);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), r);
    }
    // The last n mod 4 codes go through the library's portable widening.
    if (i < n) v3id::portable::Float16To32Array(out + i, in + i, static_cast<uint32_t>(n - i));
}

// The processor's own conversions (IEEE halves: another format at the top of
// the range, the same speed class), only where the processor has F16C.
__attribute__((target("avx,f16c"), noinline)) void F16cFloat32To16(Half* out, const float* in,
                                                                   long n) {
    long i = 0;
    // Eight floats per step through the 256-bit conversion with round-to-nearest; the remainder
    // goes one at a time through the scalar instruction.
    for (; i + 8 <= n; i += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                         _mm256_cvtps_ph(_mm256_loadu_ps(in + i), _MM_FROUND_TO_NEAREST_INT));
    for (; i < n; ++i) out[i] = _cvtss_sh(in[i], _MM_FROUND_TO_NEAREST_INT);
}
__attribute__((target("avx,f16c"), noinline)) void F16cFloat16To32(float* out, const Half* in,
                                                                   long n) {
    long i = 0;
    // Eight halves per step through the 256-bit widening; the remainder goes one at a time through
    // the scalar instruction.
    for (; i + 8 <= n; i += 8)
        _mm256_storeu_ps(
            out + i, _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))));
    for (; i < n; ++i) out[i] = _cvtsh_ss(in[i]);
}

// The bandwidth references of the half-float conversions: every input byte
// read once and every output byte written once, 32 bytes at a time, nothing
// computed beyond folding two loads into one store.
__attribute__((target("avx"), noinline)) void CopyFloatsToHalfBytes(Half* out, const float* in,
                                                                    long n) {
    long i = 0;
    // Each step reads 16 floats, 64 bytes, as two loads and writes their OR as 32 bytes, the size
    // of 16 halves.
    for (; i + 16 <= n; i += 16)
        _mm256_storeu_ps(reinterpret_cast<float*>(out + i),
                         _mm256_or_ps(_mm256_loadu_ps(in + i), _mm256_loadu_ps(in + i + 8)));
    // Tail: the first two bytes of each remaining float go into its half slot.
    for (; i < n; ++i) std::memcpy(&out[i], &in[i], sizeof(Half));
}
__attribute__((target("avx"), noinline)) void CopyHalvesToFloatBytes(float* out, const Half* in,
                                                                     long n) {
    long i = 0;
    // Each step reads 32 bytes, 16 halves, and writes them twice to fill the 64 bytes of 16
    // floats.
    for (; i + 16 <= n; i += 16) {
        const __m256 bytes = _mm256_loadu_ps(reinterpret_cast<const float*>(in + i));
        _mm256_storeu_ps(out + i, bytes);
        _mm256_storeu_ps(out + i + 8, bytes);
    }
    // Tail: only the first two bytes of each remaining float are written.
    for (; i < n; ++i) std::memcpy(&out[i], &in[i], sizeof(Half));
}

// The copies of the bytes the half-float conversions read and write: the
// bandwidth the F16C forms (the avx_f16c family's column) cannot beat.
void HalfCopyCases(long n) {
    Add("Float32To16Array", n, "ref_copy", [n](benchmark::State& state) {
        // Both cases build their inputs the same way as the conversion cases they are set beside.
        const auto in = AnyFloats(n);
        std::vector<Half> out(in.size());
        for (auto _ : Timed(state)) {
            CopyFloatsToHalfBytes(out.data(), in.data(), n);
            benchmark::ClobberMemory();
        }
    });
    Add("Float16To32Array", n, "ref_copy", [n](benchmark::State& state) {
        const auto in = HalvesOf(AnyFloats(n));
        std::vector<float> out(in.size());
        for (auto _ : Timed(state)) {
            CopyHalvesToFloatBytes(out.data(), in.data(), n);
            benchmark::ClobberMemory();
        }
    });
}

void HalfCases() {
    // Both the AVX-state check and the processor's report of F16C must hold. The ref_f16c cases
    // and the copy references run AVX and F16C instructions and are registered only then, so on
    // other machines those columns are absent.
    const bool f16c =
        platform::os::AvxStateUsable(platform::os::Processor::Real) &&
        platform::os::Reports(platform::os::cpuid::kF16c, platform::os::Processor::Real);
    for (long n : {4096L, 1000000L}) {
        for (auto [family, f] : FormsOf<SlotId::Float32To16Array>())
            Add("Float32To16Array", n, family, [f = f, n](benchmark::State& state) {
                const auto in = AnyFloats(n);
                std::vector<Half> out(in.size());
                for (auto _ : Timed(state)) {
                    // The element count is narrowed to uint32_t for the library's entry; both
                    // sizes used here fit.
                    f(out.data(), in.data(), static_cast<uint32_t>(n));
                    benchmark::ClobberMemory();
                }
            });
        Add("Float32To16Array", n, "selected", [n](benchmark::State& state) {
            const auto in = AnyFloats(n);
            std::vector<Half> out(in.size());
            for (auto _ : Timed(state)) {
                Float32To16Array(out.data(), in.data(), static_cast<uint32_t>(n));
                benchmark::ClobberMemory();
            }
        });
        // The scalar narrowing loop, which ReferencesAgree has already found to produce the same
        // codes as the portable form.
        Add("Float32To16Array", n, "ref_scalar", [n](benchmark::State& state) {
            const auto in = AnyFloats(n);
            std::vector<Half> out(in.size());
            for (auto _ : Timed(state)) {
                ScalarFloat32To16(out.data(), in.data(), n);
                benchmark::ClobberMemory();
            }
        });
        if (f16c)
            Add("Float32To16Array", n, "ref_f16c", [n](benchmark::State& state) {
                const auto in = AnyFloats(n);
                std::vector<Half> out(in.size());
                for (auto _ : Timed(state)) {
                    F16cFloat32To16(out.data(), in.data(), n);
                    benchmark::ClobberMemory();
                }
            });

        for (auto [family, f] : FormsOf<SlotId::Float16To32Array>())
            Add("Float16To32Array", n, family, [f = f, n](benchmark::State& state) {
                // The halves come from narrowing random floats, so the widening cases read codes
                // that a narrowing can produce.
                const auto in = HalvesOf(AnyFloats(n));
                std::vector<float> out(in.size());
                for (auto _ : Timed(state)) {
                    f(out.data(), in.data(), static_cast<uint32_t>(n));
                    benchmark::ClobberMemory();
                }
            });
        Add("Float16To32Array", n, "selected", [n](benchmark::State& state) {
            const auto in = HalvesOf(AnyFloats(n));
            std::vector<float> out(in.size());
            for (auto _ : Timed(state)) {
                Float16To32Array(out.data(), in.data(), static_cast<uint32_t>(n));
                benchmark::ClobberMemory();
            }
        });
        // ref_sse2 needs only SSE2 instructions and is registered on every machine.
        Add("Float16To32Array", n, "ref_sse2", [n](benchmark::State& state) {
            const auto in = HalvesOf(AnyFloats(n));
            std::vector<float> out(in.size());
            for (auto _ : Timed(state)) {
                Sse2Float16To32(out.data(), in.data(), n);
                benchmark::ClobberMemory();
            }
        });
        if (f16c)
            Add("Float16To32Array", n, "ref_f16c", [n](benchmark::State& state) {
                const auto in = HalvesOf(AnyFloats(n));
                std::vector<float> out(in.size());
                for (auto _ : Timed(state)) {
                    F16cFloat16To32(out.data(), in.data(), n);
                    benchmark::ClobberMemory();
                }
            });
        if (f16c) HalfCopyCases(n);
    }
}

// ---- Geometry-pipeline kernels ---------------------------------------------------
// 10 000 vertices of 32 bytes (position, normal, two texture floats), four
// bones each out of 32, one normal; the texture floats are the copied tail.
struct SkinnedMesh {
    // A 32-byte vertex is eight floats, so each vertex buffer holds kVertices × 8 floats, 320 000
    // bytes.
    static constexpr uint32_t kVertices = 10000, kStride = 32, kBones = 32;
    std::vector<Matrix> bones;
    std::vector<float> source, destination, influences;
    SkinnedMesh() : bones(kBones), source(kVertices * 8), destination(kVertices * 8) {
        for (Matrix& m : bones) {
            m = AnyMatrix();
            // The last column is set to 0, 0, 0, 1, so every bone matrix is affine.
            m.m[0][3] = m.m[1][3] = m.m[2][3] = 0.0f;
            m.m[3][3] = 1.0f;
        }
        for (float& f : source) f = Any();
        for (uint32_t v = 0; v < kVertices; ++v) {
            const float weights[4] = {0.4f, 0.3f, 0.2f, 0.1f};
            // Four influences per vertex, each stored as twice a bone index plus a weight,
            // followed by -1. Vertex 1 gets bones 7, 12, 17 and 22, stored as 14.4, 24.3, 34.2 and
            // 44.1. The four weights sum to 1.
            for (int k = 0; k < 4; ++k)
                influences.push_back(2.0f * static_cast<float>((v * 7 + k * 5) % kBones) +
                                     weights[k]);
            influences.push_back(-1.0f);
        }
    }
    template <typename F>
    void Run(F f) {
        // The single normal stream starts at float 3 of the first vertex, just after the position.
        // The 24 matches the byte offset of the two texture floats in a 32-byte vertex.
        const Vector3* from[1] = {reinterpret_cast<const Vector3*>(&source[3])};
        Vector3* to[1] = {reinterpret_cast<Vector3*>(&destination[3])};
        f(bones.data(), nullptr, source.data(), destination.data(), kVertices, kStride, from, to,
          1u, 24u, influences.data(), 0);
    }
};

// A 64-sample patch of 8-float vertices (position, normal, two texture floats).
struct Patch {
    static constexpr uint32_t kSamples = 64, kSize = 8;
    // The three normals repeat the normal floats stored in the corners below.
    Vector3 normals[3] = {{-0.5f, 0.0f, 0.866f}, {0.5f, 0.0f, 0.866f}, {0.0f, 0.6f, 0.8f}};
    float corners[3][kSize] = {{-1, 0, 0, -0.5f, 0, 0.866f, 0, 0},
                               {1, 0, 0, 0.5f, 0, 0.866f, 1, 0},
                               {0, 1.5f, 0, 0, 0.6f, 0.8f, 0.5f, 1}};
    std::vector<Vector2> samples;
    std::vector<float> out;
    Patch() : out(kSamples * kSize) {
        // An 8 × 8 grid with u = i/8·(1 − j/8) and v = j/8, so u + v stays below 1. For example, i
        // = 4, j = 2 gives (0.375, 0.25).
        for (uint32_t i = 0; i < 8; ++i)
            for (uint32_t j = 0; j < 8; ++j)
                samples.push_back({static_cast<float>(i) / 8.0f * (1.0f - j / 8.0f),
                                   static_cast<float>(j) / 8.0f});
    }
    template <typename F>
    void Run(F f) {
        // The three corners are passed as separate 8-float records, with kSize as their length.
        f(normals, samples.data(), kSamples, out.data(), corners[0], corners[1], corners[2], kSize);
    }
};

void PipelineCases() {
    // The size column shows 10 000 vertices for SkinnedMeshUpdate and 64 samples for
    // NPatchTessellate.
    for (auto [family, f] : FormsOf<SlotId::SkinnedMeshUpdate>())
        Add("SkinnedMeshUpdate", SkinnedMesh::kVertices, family, [f = f](benchmark::State& state) {
            // The mesh is built on the heap before timing, and every iteration runs the same
            // update on it.
            auto mesh = std::make_unique<SkinnedMesh>();
            for (auto _ : Timed(state)) {
                mesh->Run(f);
                benchmark::ClobberMemory();
            }
        });
    Add("SkinnedMeshUpdate", SkinnedMesh::kVertices, "selected", [](benchmark::State& state) {
        auto mesh = std::make_unique<SkinnedMesh>();
        for (auto _ : Timed(state)) {
            mesh->Run(SkinnedMeshUpdate);
            benchmark::ClobberMemory();
        }
    });
    for (auto [family, f] : FormsOf<SlotId::NPatchTessellate>())
        Add("NPatchTessellate", Patch::kSamples, family, [f = f](benchmark::State& state) {
            Patch patch;
            for (auto _ : Timed(state)) {
                patch.Run(f);
                benchmark::ClobberMemory();
            }
        });
    Add("NPatchTessellate", Patch::kSamples, "selected", [](benchmark::State& state) {
        Patch patch;
        for (auto _ : Timed(state)) {
            patch.Run(NPatchTessellate);
            benchmark::ClobberMemory();
        }
    });
}

// The references must compute what our operations compute, or their times
// mean nothing: checked once before anything is timed.
bool ReferencesAgree() {
    // 1003 points leave three for the scalar tail after 250 blocks of four, so both parts of the
    // reference are checked.
    const long n = 1003;
    const Matrix m = AnyMatrix();
    const auto points = AnyPoints(n);
    std::vector<Vector3> ours(points.size()), theirs(points.size());
    v3id::portable::Vec3TransformCoordArray(ours.data(), sizeof(Vector3), points.data(),
                                            sizeof(Vector3), &m, static_cast<uint32_t>(n));
    SseTransformCoordReference(theirs.data(), points.data(), m, n);
    for (long i = 0; i < n; ++i) {
        const float* a = &ours[i].x;
        const float* b = &theirs[i].x;
        for (int k = 0; k < 3; ++k)
            if (!(std::fabs(a[k] - b[k]) <= 1e-5f * (1.0f + std::fabs(a[k])))) return false;
    }
    std::vector<float> floats = AnyFloats(n);
    // Two forced inputs: 1e9 lands in the top branch of ScalarFloat32To16, and -3e-8, with
    // exponent field 102, lands in the bottom one.
    floats[0] = 1e9f;
    floats[1] = -3e-8f;
    std::vector<Half> halves(floats.size()), scalar(floats.size());
    v3id::portable::Float32To16Array(halves.data(), floats.data(), static_cast<uint32_t>(n));
    ScalarFloat32To16(scalar.data(), floats.data(), n);
    // Narrowing must match code for code.
    if (halves != scalar) return false;
    // All 65536 half codes are widened by both routines and compared bit for bit, so signed zeros
    // and NaN payloads must agree as well.
    std::vector<Half> all(65536);
    for (uint32_t h = 0; h < all.size(); ++h) all[h] = static_cast<Half>(h);
    std::vector<float> wide(all.size()), wideRef(all.size());
    v3id::portable::Float16To32Array(wide.data(), all.data(), 65536);
    Sse2Float16To32(wideRef.data(), all.data(), 65536);
    return std::memcmp(wide.data(), wideRef.data(), wide.size() * sizeof(float)) == 0;
}

}  // namespace

void RegisterOperations() {
    // Checked before any case is registered; a disagreement ends the run with status 1 and nothing
    // timed.
    if (!ReferencesAgree()) {
        std::fprintf(stderr, "v3id_bench: a hand-written reference disagrees with the library\n");
        std::exit(1);
    }
    MatrixCases();
    VectorCases();
    ArrayCases();
    HalfCases();
    PipelineCases();
}

}  // namespace v3id::bench
