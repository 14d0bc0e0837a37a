// The disc-error texts: constant UTF-16 data, so that they need neither the
// disc nor the heaps. One array of five per language and region; entries 0
// and 1 hold the same text.
#pragma once

namespace Language
{

constexpr int kDiscErrorTexts = 5;
using tDiscErrorTexts = const char16_t* const[kDiscErrorTexts];

// Region US.
extern tDiscErrorTexts EN_NOA;
extern tDiscErrorTexts ES_NOA;
extern tDiscErrorTexts FR_NOA;
// Region EU.
extern tDiscErrorTexts EN_NOE;
extern tDiscErrorTexts ES_NOE;
extern tDiscErrorTexts FR_NOE;
extern tDiscErrorTexts IT_NOE;
extern tDiscErrorTexts DE_NOE;
extern tDiscErrorTexts NL_NOE;

} // namespace Language
