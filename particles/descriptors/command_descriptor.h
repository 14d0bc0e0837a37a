#pragma once

#include "particles/descriptors/linked_descriptor.h"

// Hands a text command to the game.
class CPDCommand : public TLinkedDescriptor<CPDCommand>
{
public:
    static constexpr int kCommandSize = 256;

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
