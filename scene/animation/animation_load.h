// The game's one entry for reading a skeletal animation file ("<folder><name>.ban")
// whole into a heap and handing it to the animation reader.
#pragma once

class cAnimation;
class cFxMemoryHeap;

namespace Graphics
{

// Reads folder + name + ".ban" (the folder carries its own trailing
// separator) into exactly as many bytes of `heap` as the file holds, and
// returns cAnimation::load over them; the animation lives on those bytes,
// which then belong to the caller's heap. A file that is missing, unreadable
// or shorter than it claims, or that the reader refuses, gives null and
// leaves nothing allocated.
cAnimation* exAnimation_load(const char* folder, const char* name, cFxMemoryHeap* heap);

} // namespace Graphics
