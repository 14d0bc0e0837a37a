// The game's one entry for reading a skeletal animation file ("<folder><name>.ban")
// whole into a heap and handing it to the animation reader.
#pragma once

class cAnimation;
class cFxMemoryHeap;

namespace Graphics
{

// Reads folder + name + ".ban" (the folder carries its own trailing
// separator) into exactly as many bytes of `heap` as the file holds, and
// returns cAnimation::load over them into `heap`: the clip's object and
// image both belong to `heap` until cAnimation::unload. A file that is
// missing, empty, unreadable or shorter than it claims, or that the reader
// refuses, gives null after one message naming the file and leaves nothing
// allocated.
cAnimation* exAnimation_load(const char* folder, const char* name, cFxMemoryHeap* heap);

} // namespace Graphics
