// Host-only calls of the graphics stand-in: the call record that tests read,
// a full reset, and direct looks at the embedded frame buffer.
#pragma once

#include <cstdint>

// Back to the state of a fresh program: registers, FIFO, break point,
// callbacks, the embedded frame buffer and the record.
void GXHostReset();

// While recording is on, every call of the library is kept, in order, as its
// name and its arguments ("GXSetBlendMode(1, 4, 5, 0)"; pointers as hex,
// floats with %g). Switching it on starts an empty record.
void GXHostSetRecording(bool on);
uint32_t GXHostRecordCount();
// The i-th recorded call; valid until the record changes.
const char* GXHostRecordedCall(uint32_t index);

// While on, draw commands (immediate primitives, display lists) are read from
// the FIFO but draw nothing; every state command still runs. Benchmarks
// measure with it what the CPU spends sending a frame, apart from the
// software processor's drawing (work the console's graphics processor did
// alongside the CPU). Off after GXHostReset.
void GXHostSetDrawsDropped(bool on);

// Commands written but held back by the break point.
uint32_t GXHostPendingCommands();

// Pixel of the embedded frame buffer as RGBA bytes, and its depth.
void GXHostPeekEfb(uint32_t x, uint32_t y, uint8_t rgba[4], uint32_t* depth);

// A number that moves on with every call that sets vertex-loading state
// (descriptors, attribute formats, arrays) and with GXInit, counted on the
// thread issuing commands. A caller that set that state and finds the
// number where it left it knows the processor will read the next vertices
// as it set them, and need not send the state again. Display lists change
// none of it here: their register loads are skipped.
uint32_t GXHostVertexStateStamp();
