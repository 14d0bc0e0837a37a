#include "reflection/streams/serialization_stream.h"

#include <cstdarg>
#include <cstdlib>
#include <new>

const cDeltaSerializationStream::cChunkData cDeltaSerializationStream::mEmptyChunk;
cDeltaSerializationStream::tControlCallback cDeltaSerializationStream::mControlCallback = nullptr;

void cDeltaSerializationException::raise(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const cFxString<char> message = cFxString<char>::vFormat(format, args);
    va_end(args);
    cDeltaSerializationException exception(message);
    exception.report();
    std::abort();
}

cDeltaSerializationStream::~cDeltaSerializationStream()
{
    // The concrete streams free their vector block; this is the last chance
    // for one that did not.
    freeVectorData();
}

void cDeltaSerializationStream::writeCommentChunk(const cFxString<char16_t>&) {}

void cDeltaSerializationStream::endWriting() {}

void cDeltaSerializationStream::resetChunk()
{
    // Names and values that are empty already are left alone: every chunk
    // read starts here.
    mNameView = nullptr;
    if (mChunk.mName != mEmptyChunk.mName)
        mChunk.mName = mEmptyChunk.mName;
    resetChunkKeepingName();
}

cDeltaVariant& cDeltaSerializationStream::startValue(cDeltaType type)
{
    // A fresh variant is what assigning one would leave, without the copy.
    mChunk.mValue.~cDeltaVariant();
    return *::new (static_cast<void*>(&mChunk.mValue)) cDeltaVariant(type);
}

void cDeltaSerializationStream::invokeControlCallback(int code, int argument)
{
    if (mControlCallback != nullptr)
        mControlCallback(static_cast<signed char>(code), argument);
}

void cDeltaSerializationStream::setVectorPayload(FxCompactingHandle data, cDeltaType elementType,
                                                 unsigned int count)
{
    freeVectorData();
    mVectorData = data;
    mVectorElementType = elementType;
    mVectorCount = count;
}

void cDeltaSerializationStream::freeVectorData()
{
    if (mVectorData == cFxCompactingMemoryManager::getNullHandle())
        return;
    cFxCompactingMemoryManager* manager = tFxAutoCreateSingleton<cFxCompactingMemoryManager>::getIt();
    cFxCompactingMemoryLock lock(*manager);
    manager->free(manager->getAddress(mVectorData));
    mVectorData = cFxCompactingMemoryManager::getNullHandle();
}
