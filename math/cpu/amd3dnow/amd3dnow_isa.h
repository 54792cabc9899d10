// The instructions the 3DNow! family is written against. Each instruction
// layer (amd3dnow_isa_emulated.h, amd3dnow_isa_hardware.h) defines them, with
// the same signatures, as functions of its own namespace, and names them all
// in a policy struct (EmulatedIsa, HardwareIsa): the family's code is
// templated over that struct (Isa::M64, Isa::pfadd(...)) and compiled once
// over each layer. A layer that lacks one of them fails to compile.
#pragma once

// X(layer, name) for each instruction and register move of a layer.
#define V3ID_3DNOW_INSTRUCTIONS(X, layer) \
    X(layer, MakeFloats)                  \
    X(layer, Splat)                       \
    X(layer, MakeInts)                    \
    X(layer, MakeBits)                    \
    X(layer, Zero)                        \
    X(layer, LowFloat)                    \
    X(layer, HighFloat)                   \
    X(layer, LowInt)                      \
    X(layer, HighInt)                     \
    X(layer, LowBits)                     \
    X(layer, HighBits)                    \
    X(layer, Load2)                       \
    X(layer, Store2)                      \
    X(layer, Load1)                       \
    X(layer, Store1)                      \
    X(layer, pand)                        \
    X(layer, pandn)                       \
    X(layer, por)                         \
    X(layer, pxor)                        \
    X(layer, paddd)                       \
    X(layer, psubd)                       \
    X(layer, pslld)                       \
    X(layer, psrld)                       \
    X(layer, psrad)                       \
    X(layer, pcmpgtd)                     \
    X(layer, pcmpeqd)                     \
    X(layer, punpckldq)                   \
    X(layer, punpckhdq)                   \
    X(layer, punpcklwd)                   \
    X(layer, punpckhwd)                   \
    X(layer, pfadd)                       \
    X(layer, pfsub)                       \
    X(layer, pfsubr)                      \
    X(layer, pfmul)                       \
    X(layer, pfmax)                       \
    X(layer, pfmin)                       \
    X(layer, pfcmpgt)                     \
    X(layer, pfcmpge)                     \
    X(layer, pfcmpeq)                     \
    X(layer, pfacc)                       \
    X(layer, pfrcp)                       \
    X(layer, pfrsqrt)                     \
    X(layer, pfrcpit1)                    \
    X(layer, pfrsqit1)                    \
    X(layer, pfrcpit2)                    \
    X(layer, pi2fd)                       \
    X(layer, pf2id)                       \
    X(layer, femms)                       \
    X(layer, pswapd)                      \
    X(layer, pfnacc)                      \
    X(layer, pfpnacc)

// A policy struct's member: the layer's function under the same name. The
// forwarder always dissolves into its caller, so the compiler weighs inlining
// each instruction exactly as when it is called by its own name.
#define V3ID_3DNOW_ISA_MEMBER(layer, name)                  \
    template <class... Args>                                \
    [[gnu::always_inline]] static auto name(Args... args) { \
        return layer::name(args...);                        \
    }

// The policy struct `Policy` of the layer namespace `layer`: its register
// type M64 and every instruction.
#define V3ID_3DNOW_ISA_POLICY(Policy, layer)                  \
    struct Policy {                                           \
        using M64 = layer::M64;                               \
        V3ID_3DNOW_INSTRUCTIONS(V3ID_3DNOW_ISA_MEMBER, layer) \
    };
