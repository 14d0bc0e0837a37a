#pragma once

// The per-heap memory report on debug stream 0.

namespace Debug
{

// A title line, then one line per registered heap: its name, used and free
// kilobytes. Allocates nothing, so the out-of-memory path may call it.
void showMemoryUsage(const char* title);

} // namespace Debug
