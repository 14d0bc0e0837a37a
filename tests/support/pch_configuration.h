// Part of the test programs' precompiled header. A compiler cache may key a
// precompiled header on its preprocessed text, in which a macro given on the
// command line leaves no trace; a header precompiled without NDEBUG would
// then be handed to a build that defines it, and the compiler would refuse it
// and parse the whole header in every file. Here the macro shows in the text.
#pragma once

#ifdef NDEBUG
inline constexpr bool kEngineTestPchNdebug = true;
#else
inline constexpr bool kEngineTestPchNdebug = false;
#endif
