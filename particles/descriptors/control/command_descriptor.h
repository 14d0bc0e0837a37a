#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Hands a text command to the game: a particle sends it once, at its world
// place, the first time it is processed, and reports its death once. The
// particle keeps its state in miCount (kCommand...) and the game's handle in
// mAuxWord.
class CPDCommand : public TLinkedDescriptor<CPDCommand>
{
public:
    static constexpr int kCommandSize = 256;
    static constexpr std::int16_t kCommandUnsent = 0;
    static constexpr std::int16_t kCommandSent = 1;
    static constexpr std::int16_t kCommandDeathReported = 2;

    // The particle's life is left as the pool made it.
    void InitParticle(CParticle* p) override;
    // Never asks for the particle's death.
    bool ProcessParticle(CParticle* p) override;
    int GetID() const override { return 14; }
    const char* GetTypeName() override { return "Command"; }
    const char* GetShortName() override { return "COM"; }

    static std::span<const TFieldRow<CPDCommand>> Rows();
    bool ReadCustom(EArchiveToken token, SReadScratch& scratch, CTokenArchive& archive);
    void WriteCustom(CTokenArchive& archive, EArchiveToken token);

    int Life = 0;
    char Command[kCommandSize] = {};
    // The game's token for the command; -1 for none.
    int miCommandToken = -1;
};
