// A CPU-filled list of triangles (or lines) of one vertex record, drawn with
// one material: vertices are appended between begin and end, then drawn
// through the renderer's own draw context at an identity world matrix.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

#include "platform/gx/gx_enum.h"
#include "render/draw/draw_context.h"
#include "render/draw/draw_interface.h"
#include "render/geometry/dynamic_geometry.h"
#include "render/geometry/vertex_type.h"
#include "render/materials/base_material.h"

template <class tVertex> class cTriListRenderer
{
public:
    cTriListRenderer(unsigned int capacity, cHcBaseMaterial* material, bool lineList)
        : mLineList(lineList), mCapacity(capacity), mMaterial(material), mVertexType(&tVertex::getVertexType())
    {
        mContext.mTransformSet.setIdentity();
        // Records are copied whole: the set's stride must be the record's.
        if (capacity > 0 && mVertexType->calcSingleVertexSize() == sizeof(tVertex))
        {
            mPrimitiveSet = new (std::nothrow) cHcPrimitiveSetDynamic(capacity, 0, *mVertexType);
            if (mPrimitiveSet != nullptr)
                mPrimitiveSet->mPrimitiveType = lineList ? GX_LINES : GX_TRIANGLES;
        }
    }
    ~cTriListRenderer() { tidyup(); }
    cTriListRenderer(const cTriListRenderer&) = delete;
    cTriListRenderer& operator=(const cTriListRenderer&) = delete;

    void begin()
    {
        mUsed = 0;
        mFilling = true;
    }
    // Ignored beyond the capacity or outside begin and end.
    void addVertex(const tVertex& vertex)
    {
        if (!mFilling || mPrimitiveSet == nullptr || mUsed >= mPrimitiveSet->mCapacity)
            return;
        std::memcpy(mPrimitiveSet->accessVertexDirect(mUsed), &vertex, sizeof(tVertex));
        ++mUsed;
    }
    // The vertices added become the ones drawn.
    void end()
    {
        mFilling = false;
        if (mPrimitiveSet == nullptr)
            return;
        mPrimitiveSet->unlockVertexBuffer();
        mPrimitiveSet->setNumVertices(mUsed);
    }
    // One draw of what end handed over; nothing when that is empty.
    void draw(cHcDrawInterface& draw)
    {
        if (mPrimitiveSet == nullptr || mPrimitiveSet->mNumVertices == 0)
            return;
        draw.setDrawContext(mContext, false);
        draw.setTransform(-1);
        draw.setMaterial(mMaterial, 0, nullptr);
        if (mMaterial != nullptr)
            mMaterial->apply(0, nullptr, true);
        draw.drawPrimitiveSet(*mPrimitiveSet);
        draw.clearDrawContext(mContext, false);
    }
    // Counts cleared and the primitive set released; safe to repeat.
    void tidyup()
    {
        mUsed = 0;
        mCapacity = 0;
        mFilling = false;
        delete mPrimitiveSet;
        mPrimitiveSet = nullptr;
    }

    unsigned int getUsed() const { return mUsed; }
    unsigned int getCapacity() const { return mCapacity; }
    bool isLineList() const { return mLineList; }
    const cHcPrimitiveSetDynamic* getPrimitiveSet() const { return mPrimitiveSet; }

private:
    bool mLineList;
    unsigned int mCapacity;
    unsigned int mUsed = 0;
    cHcBaseMaterial* mMaterial;
    cHcPrimitiveSetDynamic* mPrimitiveSet = nullptr;
    cHcVertexType* mVertexType;
    cHcDrawContext mContext;
    bool mFilling = false;
};
