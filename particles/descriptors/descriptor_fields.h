#pragma once

#include "particles/format/token_archive.h"
#include "particles/runtime/number.h"
#include "particles/runtime/particle_descriptor.h"

#include <span>

// The field tables that the descriptor types read and write their bodies
// with: one row per token in the order Write emits them. A custom row is
// written by the type's WriteCustom; tokens a type reads in its own way are
// taken by its ReadCustom before the table is looked at.

enum EFieldKind : int
{
    eFieldInt,
    eFieldFloat,
    eFieldNumber,
    eFieldReference,
    eFieldCustom,
};

template <class T> struct TFieldRow
{
    EArchiveToken mToken;
    EFieldKind mKind;
    int T::*mInt = nullptr;
    float T::*mFloat = nullptr;
    CNumber T::*mNumber = nullptr;
    CParticleDescriptor* T::*mReference = nullptr;

    static constexpr TFieldRow Int(EArchiveToken token, int T::*field) { return {token, eFieldInt, field}; }
    static constexpr TFieldRow Float(EArchiveToken token, float T::*field)
    {
        return {token, eFieldFloat, nullptr, field};
    }
    static constexpr TFieldRow Number(EArchiveToken token, CNumber T::*field)
    {
        return {token, eFieldNumber, nullptr, nullptr, field};
    }
    static constexpr TFieldRow Reference(EArchiveToken token, CParticleDescriptor* T::*field)
    {
        return {token, eFieldReference, nullptr, nullptr, nullptr, field};
    }
    static constexpr TFieldRow Custom(EArchiveToken token) { return {token, eFieldCustom}; }
};

// What one ReadToken call fills: the scratch number keeps the modifier fields
// of the last second-form number of the body for first-form numbers after it.
struct SReadScratch
{
    CNumber mNumber;
    // The int read, or the entry index of a reference or number.
    int miInt = 0;
    float mFloat = 0.0f;
    char mText[CTokenArchive::kLineSize] = {};
};

// Reads a body up to and including its separator: 1, or 0 when the file ends
// first.
template <class T> int ReadFields(T& self, CTokenArchive& archive, std::span<const TFieldRow<T>> rows)
{
    SReadScratch scratch;
    for (;;)
    {
        EArchiveToken token = eTokNone;
        const int result = archive.ReadToken(&token, &scratch.miInt, &scratch.mFloat, scratch.mText,
                                             &scratch.mNumber, sizeof scratch.mText);
        if (result == eTokenEnd)
        {
            return 0;
        }
        if (token == eTokSeparator)
        {
            return 1;
        }
        if (result != eTokenTaken || self.ReadCustom(token, scratch, archive))
        {
            continue;
        }
        for (const TFieldRow<T>& row : rows)
        {
            if (row.mToken != token)
            {
                continue;
            }
            switch (row.mKind)
            {
            case eFieldInt:
                self.*row.mInt = scratch.miInt;
                break;
            case eFieldFloat:
                self.*row.mFloat = scratch.mFloat;
                break;
            case eFieldNumber:
                archive.GetNumber(scratch.miInt, scratch.mNumber, &(self.*row.mNumber));
                break;
            case eFieldReference:
                archive.GetPD(scratch.miInt, &(self.*row.mReference));
                break;
            case eFieldCustom:
                break;
            }
            break;
        }
    }
}

template <class T> int WriteFields(T& self, CTokenArchive& archive, std::span<const TFieldRow<T>> rows)
{
    for (const TFieldRow<T>& row : rows)
    {
        switch (row.mKind)
        {
        case eFieldInt:
            archive.WriteToken(row.mToken, self.*row.mInt);
            break;
        case eFieldFloat:
            archive.WriteToken(row.mToken, self.*row.mFloat);
            break;
        case eFieldNumber:
            archive.WriteToken(row.mToken, &(self.*row.mNumber));
            break;
        case eFieldReference:
            archive.WriteToken(row.mToken, self.*row.mReference);
            break;
        case eFieldCustom:
            self.WriteCustom(archive, row.mToken);
            break;
        }
    }
    return 1;
}

// "Sorted": a non-zero value sets the sorted flag, zero leaves it.
inline void ReadSorted(CParticleDescriptor& pd, int value)
{
    if (value != 0)
    {
        pd.muFlags |= kPDFlagSorted;
    }
}

inline int WrittenSorted(const CParticleDescriptor& pd)
{
    return (pd.muFlags & kPDFlagSorted) != 0 ? 1 : 0;
}

// The render mode a "Render_Order" gives types 8, 11 and 13: 0 (and below)
// mode 1, 1 mode 2, 2 or more mode 4.
inline unsigned int RenderModeForOrder(int order)
{
    return order == 1 ? 2u : (order >= 2 ? 4u : 1u);
}

// Visits a descriptor once along one walk of the graph: a link back to a node
// the walk is still inside is not followed, so cyclic graphs end.
class CWalkGuard
{
public:
    explicit CWalkGuard(CParticleDescriptor& pd)
        : mPD(pd), mbEntered((pd.muFlags2 & kPDFlag2Walking) == 0)
    {
        mPD.muFlags2 |= kPDFlag2Walking;
    }
    ~CWalkGuard()
    {
        if (mbEntered)
        {
            mPD.muFlags2 &= ~kPDFlag2Walking;
        }
    }
    CWalkGuard(const CWalkGuard&) = delete;
    CWalkGuard& operator=(const CWalkGuard&) = delete;

    // False when the walk is inside this descriptor already.
    bool Entered() const { return mbEntered; }

private:
    CParticleDescriptor& mPD;
    bool mbEntered;
};

// The present links of a list, for GetLink: the index-th that is not null.
inline CParticleDescriptor* NthPresent(std::span<CParticleDescriptor* const> links, int index)
{
    for (CParticleDescriptor* link : links)
    {
        if (link != nullptr && index-- == 0)
        {
            return link;
        }
    }
    return nullptr;
}

inline void ClearLink(CParticleDescriptor*& link, const CParticleDescriptor* d)
{
    if (link == d)
    {
        link = nullptr;
    }
}
