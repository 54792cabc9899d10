/// \file
/// \brief The dispatch table: its initialisation, its states and the
/// processor families; and the debug-output switch.
///
/// Each dispatched operation's public entry calls through one slot of a
/// process-wide table of function pointers. The table fills itself on the
/// first call of any dispatched operation, in any thread: the portable form
/// goes into every slot, the x87 forms into a few (see kStateBase), and then
/// one processor family may replace more (see kState3DNow, kStateSse2,
/// kStateSse). From then on a call costs one indirect call.
///
/// **Families.** The processor-specific forms compute the same functions as
/// the portable forms, up to rounding, not bit for bit. Where an operation's
/// result differs by more than rounding, its own comment says so under
/// "Families". In brief:
///  - x87 (slots of the transforms, products and Vec3Normalize, always
///    installed): extended-precision intermediates; Vec3Normalize uses a table
///    estimate of 1/sqrt without refinement.
///  - SSE and SSE2: divisions and square roots are a hardware estimate refined
///    by one Newton-Raphson step (about 22 correct bits); coordinate transforms
///    always divide by w; several normalisations have other zero thresholds.
///  - 3DNow! (with the AMD SSE array forms): full-precision reciprocals, but
///    sine, cosine, arc cosine and arc tangent come from short approximation
///    kernels.
///
/// Results that must be the same bits on every processor (of one build of the
/// library) come from the portable forms alone: call DispatchInitialize(0)
/// before any other operation. The switch "DisablePSGP" (or "DisableV3IDPSGP")
/// = 1 keeps every family out but still leaves the x87 forms in place; = 2
/// keeps only the 3DNow! family out. On this platform each switch is read from the
/// environment variable of the same name (a decimal or 0x number), once,
/// before the first dispatched call.
///
/// **Thread safety.** The table takes no lock. Every slot and the state word
/// are relaxed atomic words, so a first call racing on several threads is
/// well defined: each thread gets a correct result from whichever form its
/// slot holds at that moment. Every operation is reentrant; concurrent calls
/// are safe as long as no other thread writes a record that a call reads or
/// reads a record that it writes. DispatchInitialize(0) while other threads
/// call operations is safe too, but those calls may run either form.
#pragma once

#include <cstdint>

#include "export.h"

namespace v3id {

/// DispatchInitialize's answer before the table was filled, and after a reset.
inline constexpr uint32_t kStateUninitialised = 0xFFFF;
/// The table is filled: portable forms, with the x87 forms of Vec2Transform,
/// Vec3Transform, Vec4Transform, Vec2TransformNormal, Vec3TransformNormal,
/// PlaneTransform, MatrixMultiply, MatrixMultiplyTranspose and Vec3Normalize.
/// Also the answer when "DisablePSGP" is 1 or no family applies.
inline constexpr uint32_t kStateBase = 0;
/// The 3DNow! family is installed (a processor that reports 3DNow!), with the
/// AMD SSE array forms when it also reports SSE.
inline constexpr uint32_t kState3DNow = 1;
/// The SSE2 family is installed (a processor that reports SSE2; the usual
/// answer on x86-64).
inline constexpr uint32_t kStateSse2 = 2;
/// The SSE family is installed (a processor with SSE but not SSE2).
inline constexpr uint32_t kStateSse = 3;

/// Fills or resets the dispatch table.
///
/// \param mode Non-zero: fill the table if it is not filled yet (the first
///   dispatched call does this by itself); when it is filled already, nothing
///   changes. Zero: put the portable form into every slot and set the state to
///   kStateUninitialised. Later calls then run the portable forms and select
///   nothing until DispatchInitialize is called again with a non-zero mode,
///   which repeats the whole selection (registry switches included).
/// \return The state after the call: kStateUninitialised, kStateBase,
///   kState3DNow, kStateSse2 or kStateSse.
///
/// Cannot fail: every slot holds a working form afterwards. The first call in
/// the process also checks once that the global operator new answers a
/// unique non-null pointer for a zero-byte request and, if it does not,
/// writes four warning lines to the debugger output (on this platform,
/// standard error).
V3ID_API uint32_t DispatchInitialize(uint32_t mode);

/// Asks the Direct3D runtime's debug output to be silenced (mute non-zero) or
/// restored (mute zero), passing the flag to the runtime's own switch.
///
/// Only runtime modules that are already loaded are asked; none is loaded
/// here, and with none loaded the call does nothing and looks again next time.
/// When the registry value "V3IDDoNotMute" is non-zero at the first call,
/// this and every later call does nothing. Safe to call from any thread.
V3ID_API void DebugMute(uint32_t mute);

}  // namespace v3id
