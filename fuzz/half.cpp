// Both half-float conversions over any bit patterns and counts (across the
// four-at-a-time, eight-at-a-time and stepped-back tails of the processor
// forms), with Float32To16Array also in place. The portable form must give
// the documented bit patterns; every other form the portable bits, apart
// from the differences the 3DNow! conversion documents (its lower
// saturation bound and the last bit of denormal results).
#include <cstring>

#include "fuzz/fuzz_support.h"

namespace v3id::fuzz {
namespace {

using runtime::SlotId;

// The documented conversions, step by step.
uint16_t ToHalf(uint32_t b) {
    const uint32_t sign = (b >> 16) & 0x8000;
    const uint32_t a = b & 0x7FFFFFFF;
    if (a > 0x47FFEFFF) return uint16_t(sign | 0x7FFF);
    if (a >= 0x38800000) return uint16_t(sign | ((a - 0x37FFF001 + ((a >> 13) & 1)) >> 13));
    const uint32_t shift = 113 - (a >> 23);
    uint32_t m = (a & 0x7FFFFF) | 0x800000;
    m = shift >= 32 ? 0 : m >> shift;
    return uint16_t(sign | ((m + 0xFFF + ((m >> 13) & 1)) >> 13));
}

uint32_t FromHalf(uint32_t h) {
    if (h & 0x7C00)
        return (((h & 0x8000) << 3 | (h & 0x3FF)) << 13) | ((((h >> 10) & 0x1F) + 112) << 23);
    if ((h & 0x7FFF) == 0) return (h & 0x8000) << 16;
    int e = -14;
    uint32_t m = h & 0x3FF;
    while (!(m & 0x400)) {
        m <<= 1;
        --e;
    }
    return (((((h & 0x8000) << 3) | m) & ~0x400u) << 13) | (uint32_t(e + 127) << 23);
}

// What a form may answer for the float with bits b where the portable form
// answers `portable`.
bool Acceptable(const std::string& family, uint32_t b, uint16_t portable, uint16_t got) {
    if (got == portable) return true;
    if (family.rfind("3dnow", 0) != 0) return false;
    const uint32_t a = b & 0x7FFFFFFF;
    const uint16_t sign = uint16_t((b >> 16) & 0x8000);
    if (a <= 0x38800000) {  // made a denormal first: last bit
        const int d = int(got & 0x7FFF) - int(portable & 0x7FFF);
        return (got & 0x8000) == sign && d >= -1 && d <= 1;
    }
    return false;
}

uint32_t ChooseCount(Input& input) {
    const uint8_t kind = input.Byte();
    return kind < 128 ? kind % 20 : kind % 80;
}

void FuzzToHalf(Input& input) {
    const uint32_t n = ChooseCount(input);
    const bool inPlace = input.Bit();
    std::vector<uint32_t> bits(n);
    for (uint32_t& b : bits) {
        // Raw patterns, and patterns near the thresholds of the conversion.
        const uint8_t kind = input.Byte() % 4;
        const uint32_t near[] = {0x47FFEFFF, 0x477FEFFF, 0x38800000, 0x33000000, 0x387FC000};
        b = kind == 0 ? (near[input.Byte() % 5] + (input.Byte() % 9) - 4) ^
                            (input.Bit() ? 0x80000000u : 0u)
                      : input.U32();
    }
    for (const auto& form : test::FormsOf<SlotId::Float32To16Array>()) {
        const std::string who =
            "Float32To16Array (" + form.family + " form" + (inPlace ? ", in place)" : ")");
        // In place the halves land on the floats' first bytes; the bytes of
        // the second half of the buffer stay as they were.
        Buffer in(4 * size_t(n), 0);
        if (n) std::memcpy(in.data(), bits.data(), 4 * size_t(n));
        const std::vector<unsigned char> before = in.bytes();
        Buffer separate(inPlace ? 0 : 2 * size_t(n), 0x5A);
        Buffer& out = inPlace ? in : separate;
        const std::vector<unsigned char> outBefore = out.bytes();
        out.Mark(0, 2 * size_t(n));
        unsigned char emptyIn[8], emptyOut[8];
        unsigned char* inBytes = n ? in.data() : emptyIn;
        const float* inPtr = reinterpret_cast<const float*>(inBytes);
        Half* outPtr = reinterpret_cast<Half*>(inPlace ? inBytes : (n ? out.data() : emptyOut));
        if (form.function(outPtr, inPtr, n) != outPtr) Fail(who + ": did not return its output");
        out.CheckUntouched(outBefore, who);
        if (!inPlace && in.bytes() != before) Fail(who + ": wrote into its input");
        for (uint32_t i = 0; i < n; ++i) {
            uint16_t got;
            std::memcpy(&got, out.data() + 2 * size_t(i), 2);
            const uint16_t expected = ToHalf(bits[i]);
            if (form.family == "portable" ? got != expected
                                          : !Acceptable(form.family, bits[i], expected, got)) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "%s element %u of %u: 0x%08X gave 0x%04X, expected 0x%04X",
                              who.c_str(), i, n, bits[i], got, expected);
                Fail(text);
            }
        }
    }
}

void FuzzFromHalf(Input& input) {
    const uint32_t n = ChooseCount(input);
    std::vector<uint16_t> halves(n);
    for (uint16_t& h : halves) h = uint16_t(input.U16());
    for (const auto& form : test::FormsOf<SlotId::Float16To32Array>()) {
        const std::string who = "Float16To32Array (" + form.family + " form)";
        std::vector<uint16_t> in = halves;
        Buffer out(4 * size_t(n), 0x5A);
        out.Mark(0, 4 * size_t(n));
        Half emptyIn[4];
        float emptyOut[4];
        float* outPtr = n ? reinterpret_cast<float*>(out.data()) : emptyOut;
        if (form.function(outPtr, n ? in.data() : emptyIn, n) != outPtr)
            Fail(who + ": did not return its output");
        if (in != halves) Fail(who + ": wrote into its input");
        for (uint32_t i = 0; i < n; ++i) {
            uint32_t got;
            std::memcpy(&got, out.data() + 4 * size_t(i), 4);
            if (got != FromHalf(halves[i])) {
                char text[160];
                std::snprintf(text, sizeof text,
                              "%s element %u of %u: 0x%04X gave 0x%08X, expected 0x%08X",
                              who.c_str(), i, n, halves[i], got, FromHalf(halves[i]));
                Fail(text);
            }
        }
    }
}

}  // namespace
}  // namespace v3id::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    v3id::fuzz::Input input(data, size);
    if (input.Bit())
        v3id::fuzz::FuzzToHalf(input);
    else
        v3id::fuzz::FuzzFromHalf(input);
    return 0;
}
