// The background worker. Stand-in until the worker lands: no thread runs.
#pragma once

namespace AsyncWork
{

inline void init() {}
inline void deinit() {}

} // namespace AsyncWork
