#include "game/script/persistence.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C"
{
#include "lauxlib.h"
#include "ldebug.h"
#include "ldo.h"
#include "lfunc.h"
#include "lgc.h"
#include "lmem.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
#include "lstring.h"
#include "ltable.h"
}

namespace Script
{

namespace
{
enum eStreamType : int
{
    kTypeBoolean = 1,
    kTypeLightUserdata = 2,
    kTypeNumber = 3,
    kTypeString = 4,
    kTypeTable = 5,
    kTypeFunction = 6,
    kTypeUserdata = 7,
    kTypeThread = 8,
    kTypeProto = 9,
    kTypeUpvalue = 10,
    kTypePermanent = 101,
};
static_assert(LUA_TPROTO == kTypeProto && LUA_TUPVAL == kTypeUpvalue);

// Nesting beyond this is refused both ways, so that neither direction can
// exhaust the C stack; what one writes, the other reads.
constexpr int kMaxDepth = 400;
// Value numbers are kept as Lua numbers (4-byte floats), exact up to 2^24.
constexpr int kMaxValues = 1 << 24;
// The console's stack slot was 8 bytes; the error-handler offset is stored in
// its units.
constexpr int kStreamSlotBytes = 8;

const char* const kBufferMeta = "Script::persistence buffer";

// A hint to load the line at p. The compiler's own built-in is dropped by
// its dead-code pass in the writer's loop, so x86 gets the instruction.
inline void prefetchLine(const void* p)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(p)));
#else
    __builtin_prefetch(p);
#endif
}

void pushInternal(lua_State* L, GCObject* object, int type)
{
    luaL_checkstack(L, 1, "persisting");
    TValue* slot = L->top;
    slot->value.gc = object;
    slot->tt = type;
    ++L->top;
}

void pushSlot(lua_State* L, const TValue* value)
{
    if (L->stack_last - L->top < 1)
        luaL_checkstack(L, 1, "persisting");
    setobj2s(L, L->top, value);
    ++L->top;
}

// ------------------------------------------------------------------ writing

// The numbers given to the values written so far, keyed by identity: the
// object for collectable values (strings are interned, so equal strings are
// one object), the bits of a number (0 and -0 are one key, as in a Lua
// table), the truth of a boolean. Open addressing; the writer's main cost
// is one look-up per value.
//
// The slots outlive a write: each thread keeps its table for the next write
// (in the C library's heap, so that the scripts' heaps do not carry it), and
// each write has its own generation, stamped into the slots it fills, so a
// new write starts empty without clearing or faulting in a table the size of
// the last one. A table much larger than its last write needed is given back.
struct sRefSlot
{
    std::uint64_t mKey;
    std::uint32_t mStamp; // generation << 4 | (Lua type + 1); generation 0 is never current
    std::int32_t mNumber;
};

struct sRefStore
{
    sRefSlot* mSlots = nullptr;
    size_t mCapacity = 0;
    std::uint32_t mGeneration = 0;
    bool mBusy = false; // a write is using it (a __persist hook may persist again)

    void release()
    {
        std::free(mSlots);
        mSlots = nullptr;
        mCapacity = 0;
    }
    ~sRefStore() { release(); }
};

thread_local sRefStore tRefStore;

constexpr std::uint32_t kLastGeneration = (1u << 28) - 1;
constexpr size_t kFirstCapacity = 256;

class cRefMap
{
public:
    explicit cRefMap(lua_State* L) : mL(L)
    {
        mStore = tRefStore.mBusy ? &mOwn : &tRefStore;
        mStore->mBusy = true;
        if (mStore->mGeneration == kLastGeneration)
        {
            mStore->release();
            mStore->mGeneration = 0;
        }
        ++mStore->mGeneration;
        mSlots = mStore->mSlots;
        mMask = mStore->mCapacity == 0 ? 0 : mStore->mCapacity - 1;
        mGeneration = mStore->mGeneration;
    }
    ~cRefMap()
    {
        mStore->mBusy = false;
        // A table much larger than this write needed is given back; the
        // smallest stays, so that small writes allocate nothing.
        if (mStore->mCapacity > kFirstCapacity && mCount * 8 < mStore->mCapacity)
            mStore->release();
    }
    cRefMap(const cRefMap&) = delete;
    cRefMap& operator=(const cRefMap&) = delete;

    // The value's number, or 0 when it has none.
    int find(const TValue* value) const
    {
        if (mSlots == nullptr)
            return 0;
        std::uint64_t key;
        std::uint32_t stamp;
        keyOf(value, key, stamp);
        for (size_t i = spotOf(key, stamp) & mMask;; i = (i + 1) & mMask)
        {
            const sRefSlot& slot = mSlots[i];
            if (slot.mStamp == stamp && slot.mKey == key)
                return slot.mNumber;
            if ((slot.mStamp >> 4) != mGeneration)
                return 0;
        }
    }

    // Starts loading the slot where the value's search will begin.
    void prefetch(const TValue* value) const
    {
        if (mSlots == nullptr || ttisnil(value))
            return;
        std::uint64_t key;
        std::uint32_t stamp;
        keyOf(value, key, stamp);
        prefetchLine(&mSlots[spotOf(key, stamp) & mMask]);
        if (iscollectable(value))
            prefetchLine(gcvalue(value));
    }

    void add(const TValue* value, int number)
    {
        if ((mCount + 1) * 2 > mStore->mCapacity)
            grow();
        std::uint64_t key;
        std::uint32_t stamp;
        keyOf(value, key, stamp);
        place(key, stamp, number);
        ++mCount;
    }

private:
    void keyOf(const TValue* value, std::uint64_t& key, std::uint32_t& stamp) const
    {
        stamp = mGeneration << 4 | std::uint32_t(ttype(value) + 1);
        if (ttisnumber(value))
        {
            float number = float(nvalue(value));
            if (number == 0.0f)
                number = 0.0f;
            std::uint32_t bits;
            std::memcpy(&bits, &number, 4);
            key = bits;
        }
        else if (ttisboolean(value))
            key = std::uint64_t(bvalue(value) != 0);
        else if (ttislightuserdata(value))
            key = std::uint64_t(reinterpret_cast<std::uintptr_t>(pvalue(value)));
        else
            key = std::uint64_t(reinterpret_cast<std::uintptr_t>(gcvalue(value)));
    }

    // Where a key's search starts. Keys that are looked up one after the
    // other tend to be near each other (array indices 1, 2, 3, ...; objects
    // made one after the other lie side by side in memory), so runs of four
    // such keys share a group of four adjacent slots, one cache line, and
    // only the groups are scattered.
    static size_t spotOf(std::uint64_t key, std::uint32_t stamp)
    {
        const std::uint32_t type = (stamp & 15u) - 1;
        std::uint64_t group = key;
        std::uint64_t lane = 0;
        if (type == LUA_TNUMBER)
        {
            float number;
            const std::uint32_t bits = std::uint32_t(key);
            std::memcpy(&number, &bits, 4);
            if (number == std::trunc(number) && std::fabs(number) < 2147483648.0f)
            {
                const std::uint64_t integer = std::uint64_t(std::int64_t(number));
                group = integer >> 2;
                lane = integer & 3;
            }
        }
        else if (type >= LUA_TSTRING)
        {
            group = key >> 7;
            lane = (key >> 5) & 3;
        }
        std::uint64_t h = (group ^ (std::uint64_t(type) << 59)) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
        return size_t(h << 2 | lane);
    }

    void place(std::uint64_t key, std::uint32_t stamp, int number)
    {
        size_t i = spotOf(key, stamp) & mMask;
        while ((mSlots[i].mStamp >> 4) == mGeneration)
            i = (i + 1) & mMask;
        mSlots[i] = {key, stamp, number};
    }

    void grow()
    {
        sRefStore& store = *mStore;
        const size_t capacity = store.mCapacity == 0 ? kFirstCapacity : store.mCapacity * 2;
        sRefSlot* slots = static_cast<sRefSlot*>(std::calloc(capacity, sizeof(sRefSlot)));
        if (slots == nullptr)
            luaL_error(mL, "not enough memory to persist");
        sRefSlot* old = store.mSlots;
        const size_t oldCapacity = store.mCapacity;
        store.mSlots = mSlots = slots;
        store.mCapacity = capacity;
        mMask = capacity - 1;
        for (size_t i = 0; i < oldCapacity; ++i)
        {
            if ((old[i].mStamp >> 4) == mGeneration)
                place(old[i].mKey, old[i].mStamp, old[i].mNumber);
        }
        std::free(old);
    }

    lua_State* mL;
    sRefStore mOwn;
    sRefStore* mStore = nullptr;
    sRefSlot* mSlots = nullptr;
    size_t mMask = 0;
    std::uint32_t mGeneration = 0;
    size_t mCount = 0;
};

// Fields are gathered here and handed to the writer in large pieces: a call
// of the writer per 4-byte field would cost more than the field.
constexpr size_t kStageBytes = 16384;

struct sWriter
{
    lua_State* L;
    lua_Writer writer;
    void* ud;
    Table* permsTable;
    bool hasPerms;
    cRefMap* refs;
    int count;
    int depth;
    size_t staged;
    unsigned char stage[kStageBytes];
};

void flush(sWriter& w)
{
    const size_t size = w.staged;
    w.staged = 0;
    if (size != 0 && w.writer(w.L, w.stage, size, w.ud) != 0)
        luaL_error(w.L, "Persistence writer failed");
}

void writeBytes(sWriter& w, const void* data, size_t size)
{
    if (size > kStageBytes - w.staged)
    {
        flush(w);
        if (size >= kStageBytes / 2)
        {
            if (w.writer(w.L, data, size, w.ud) != 0)
                luaL_error(w.L, "Persistence writer failed");
            return;
        }
    }
    std::memcpy(w.stage + w.staged, data, size);
    w.staged += size;
}

inline void putWord(unsigned char* p, std::uint32_t u)
{
    p[0] = (unsigned char)(u >> 24);
    p[1] = (unsigned char)(u >> 16);
    p[2] = (unsigned char)(u >> 8);
    p[3] = (unsigned char)u;
}

inline void writeInt32(sWriter& w, std::int32_t value)
{
    if (kStageBytes - w.staged < 4)
        flush(w);
    putWord(w.stage + w.staged, std::uint32_t(value));
    w.staged += 4;
}

// Two fields at once: the flag and number (or reference) that open a record.
inline void writeInt32Pair(sWriter& w, std::int32_t first, std::int32_t second)
{
    if (kStageBytes - w.staged < 8)
        flush(w);
    putWord(w.stage + w.staged, std::uint32_t(first));
    putWord(w.stage + w.staged + 4, std::uint32_t(second));
    w.staged += 8;
}

void writeByte(sWriter& w, int value)
{
    if (w.staged == kStageBytes)
        flush(w);
    w.stage[w.staged++] = (unsigned char)value;
}

void writeFloat(sWriter& w, float value)
{
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    writeInt32(w, std::int32_t(bits));
}

void writeWords(sWriter& w, const std::uint32_t* words, int count)
{
    for (int i = 0; i < count; ++i)
        writeInt32(w, std::int32_t(words[i]));
}

void writeNilRecord(sWriter& w)
{
    writeInt32Pair(w, 0, 0);
}

void persistValue(sWriter& w);

// Writes the value of a TValue that is not on the stack.
void persistObject(sWriter& w, const TValue* value)
{
    pushSlot(w.L, value);
    persistValue(w);
    lua_pop(w.L, 1);
}

void persistInternal(sWriter& w, GCObject* object, int type)
{
    if (object == nullptr)
    {
        writeNilRecord(w);
        return;
    }
    pushInternal(w.L, object, type);
    persistValue(w);
    lua_pop(w.L, 1);
}

// A table or userdata on top: decides between the literal form (returns
// true, nothing written) and the special form (written here, returns false).
bool persistSpecial(sWriter& w, bool isUserdata)
{
    lua_State* L = w.L;
    const int object = lua_gettop(L);
    if (!lua_getmetatable(L, object))
    {
        if (isUserdata)
            luaL_error(L, "Type not literally persistable by default");
        return true;
    }
    lua_pushstring(L, "__persist");
    lua_rawget(L, -2);
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 2);
        if (isUserdata)
            luaL_error(L, "Type not literally persistable by default");
        return true;
    }
    if (lua_isboolean(L, -1))
    {
        if (!lua_toboolean(L, -1))
            luaL_error(L, "Metatable forbade persistence");
        lua_pop(L, 2);
        return true;
    }
    if (!lua_isfunction(L, -1))
        luaL_error(L, "__persist not nil, boolean, or function");
    // The hook may run anything, persisting included: what is written so
    // far goes out first.
    flush(w);
    lua_pushvalue(L, object);
    lua_call(L, 1, 1);
    if (!lua_isfunction(L, -1))
        luaL_error(L, "__persist function did not return a function");
    writeInt32(w, 1);
    persistValue(w);
    lua_settop(L, object);
    return false;
}

void persistTable(sWriter& w)
{
    lua_State* L = w.L;
    if (hvalue(L->top - 1)->metatable != nullptr && !persistSpecial(w, false))
        return;
    const int table = lua_gettop(L);
    writeInt32(w, 0);
    if (lua_getmetatable(L, table))
    {
        persistValue(w);
        lua_pop(L, 1);
    }
    else
        writeNilRecord(w);
    // Lua's traversal order (that of lua_next: the array part, then the
    // nodes), read straight from the table. The table is fetched again for
    // every entry and each key and value copied to the stack before it is
    // written, since a __persist hook below may change it.
    // The slots of the entries a few ahead are fetched from memory while
    // this one is written.
    constexpr int kAhead = 6;
    for (int i = 0;; ++i)
    {
        const Table* h = hvalue(L->base + (table - 1));
        const int ahead = i + kAhead;
        if (ahead < h->sizearray)
        {
            const TValue* value = &h->array[ahead];
            if (!ttisnil(value))
            {
                TValue key;
                setnvalue(&key, lua_Number(ahead + 1));
                w.refs->prefetch(&key);
                w.refs->prefetch(value);
            }
        }
        else if (ahead - h->sizearray < sizenode(h))
        {
            const Node* n = gnode(h, ahead - h->sizearray);
            if (!ttisnil(gval(n)))
            {
                w.refs->prefetch(key2tval(n));
                w.refs->prefetch(gval(n));
            }
        }
        if (i < h->sizearray)
        {
            if (ttisnil(&h->array[i]))
                continue;
            pushSlot(L, &h->array[i]);
            luaL_checkstack(L, 1, "persisting");
            setnvalue(L->top, lua_Number(i + 1));
            ++L->top;
        }
        else
        {
            const int node = i - h->sizearray;
            if (node >= sizenode(h))
                break;
            const Node* n = gnode(h, node);
            if (ttisnil(gval(n)))
                continue;
            pushSlot(L, gval(n));
            pushSlot(L, key2tval(n));
        }
        persistValue(w);
        lua_pop(L, 1);
        persistValue(w);
        lua_pop(L, 1);
    }
    writeNilRecord(w);
}

void persistUserdata(sWriter& w)
{
    lua_State* L = w.L;
    if (!persistSpecial(w, true))
        return;
    const int object = lua_gettop(L);
    writeInt32(w, 0);
    const size_t size = lua_objlen(L, object);
    writeInt32(w, std::int32_t(size));
    writeBytes(w, lua_touserdata(L, object), size);
    if (lua_getmetatable(L, object))
    {
        persistValue(w);
        lua_pop(L, 1);
    }
    else
        writeNilRecord(w);
}

void persistFunction(sWriter& w)
{
    lua_State* L = w.L;
    Closure* closure = clvalue(L->top - 1);
    if (closure->c.isC)
        luaL_error(L, "Attempt to persist a C function");
    LClosure& cl = closure->l;
    writeByte(w, cl.nupvalues);
    persistInternal(w, obj2gco(cl.p), LUA_TPROTO);
    for (int i = 0; i < cl.nupvalues; ++i)
        persistInternal(w, obj2gco(cl.upvals[i]), LUA_TUPVAL);
    if (cl.env == hvalue(gt(L)))
        writeNilRecord(w);
    else
        persistInternal(w, obj2gco(cl.env), LUA_TTABLE);
}

void persistString(sWriter& w, TString* s)
{
    if (s == nullptr)
        writeNilRecord(w);
    else
        persistInternal(w, obj2gco(s), LUA_TSTRING);
}

void persistProto(sWriter& w)
{
    Proto* p = gco2p(gcvalue(w.L->top - 1));
    writeInt32(w, p->sizek);
    for (int i = 0; i < p->sizek; ++i)
        persistObject(w, &p->k[i]);
    writeInt32(w, p->sizep);
    for (int i = 0; i < p->sizep; ++i)
        persistInternal(w, obj2gco(p->p[i]), LUA_TPROTO);
    writeInt32(w, p->sizecode);
    writeWords(w, p->code, p->sizecode);
    writeInt32(w, p->sizeupvalues);
    for (int i = 0; i < p->sizeupvalues; ++i)
        persistString(w, p->upvalues[i]);
    writeInt32(w, p->sizelocvars);
    for (int i = 0; i < p->sizelocvars; ++i)
    {
        persistString(w, p->locvars[i].varname);
        writeInt32(w, p->locvars[i].startpc);
        writeInt32(w, p->locvars[i].endpc);
    }
    persistString(w, p->source);
    writeInt32(w, p->sizelineinfo);
    for (int i = 0; i < p->sizelineinfo; ++i)
        writeInt32(w, p->lineinfo[i]);
    writeInt32(w, p->linedefined);
    writeInt32(w, p->lastlinedefined);
    writeByte(w, p->nups);
    writeByte(w, p->numparams);
    writeByte(w, p->is_vararg);
    writeByte(w, p->maxstacksize);
}

void persistUpvalue(sWriter& w)
{
    UpVal* uv = gco2uv(gcvalue(w.L->top - 1));
    persistObject(w, uv->v);
}

void persistThread(sWriter& w)
{
    lua_State* L = w.L;
    lua_State* co = thvalue(L->top - 1);
    if (co == L)
        luaL_error(L, "Can't persist currently running thread");
    const int slots = int(co->top - co->stack);
    writeInt32(w, slots);
    for (int i = 0; i < slots; ++i)
        persistObject(w, co->stack + i);
    const int calls = int(co->ci - co->base_ci) + 1;
    writeInt32(w, calls);
    for (CallInfo* ci = co->base_ci; ci <= co->ci; ++ci)
    {
        writeInt32(w, int(ci->base - co->stack));
        writeInt32(w, int(ci->func - co->stack));
        writeInt32(w, int(ci->top - co->stack));
        // Lua leaves the base record's result count unset.
        writeInt32(w, ci == co->base_ci ? 0 : ci->nresults);
        int pc = 0;
        if (ci != co->base_ci && ttisfunction(ci->func) && !clvalue(ci->func)->c.isC)
        {
            // The running frame keeps its position in the thread, the
            // others in their call record.
            const Instruction* saved = ci == co->ci ? co->savedpc : ci->savedpc;
            pc = int(saved - clvalue(ci->func)->l.p->code);
        }
        writeInt32(w, pc);
    }
    writeByte(w, co->status);
    writeInt32(w, int(co->base - co->stack));
    writeInt32(w, int(co->top - co->stack));
    writeInt32(w, int(co->errfunc / std::ptrdiff_t(sizeof(TValue)) * kStreamSlotBytes));
    for (GCObject* o = co->openupval; o != nullptr; o = o->gch.next)
    {
        UpVal* uv = gco2uv(o);
        persistInternal(w, o, LUA_TUPVAL);
        writeInt32(w, int(uv->v - co->stack));
    }
    writeNilRecord(w);
}

void persistValue(sWriter& w)
{
    lua_State* L = w.L;
    if (L->stack_last - L->top < 8)
        luaL_checkstack(L, 8, "persisting");
    const TValue* value = L->top - 1;
    const int type = ttype(value);
    if (type == LUA_TNIL)
    {
        writeNilRecord(w);
        return;
    }
    const int known = w.refs->find(value);
    if (known != 0)
    {
        writeInt32Pair(w, 0, known);
        return;
    }
    if (w.count + 1 >= kMaxValues)
        luaL_error(L, "Too many values to persist");
    if (w.depth >= kMaxDepth)
        luaL_error(L, "Value nested too deeply to persist");
    const int number = ++w.count;
    // NaN cannot be a table key: each NaN is written anew.
    if (!(type == LUA_TNUMBER && std::isnan(float(nvalue(value)))))
        w.refs->add(value, number);
    writeInt32Pair(w, 1, number);
    ++w.depth;
    if (w.hasPerms)
    {
        const TValue* permanent = luaH_get(w.permsTable, L->top - 1);
        if (!ttisnil(permanent))
        {
            writeInt32(w, kTypePermanent);
            pushSlot(L, permanent);
            persistValue(w);
            lua_pop(L, 1);
            --w.depth;
            return;
        }
    }
    writeInt32(w, type);
    switch (type)
    {
    case LUA_TBOOLEAN:
        writeInt32(w, lua_toboolean(L, -1));
        break;
    case LUA_TLIGHTUSERDATA:
        // Host pointers are 64 bits here and do not fit the stream's field.
        luaL_error(L, "Attempt to persist a light userdata");
        break;
    case LUA_TNUMBER:
        writeFloat(w, float(lua_tonumber(L, -1)));
        break;
    case LUA_TSTRING:
    {
        size_t length = 0;
        const char* s = lua_tolstring(L, -1, &length);
        writeInt32(w, std::int32_t(length));
        writeBytes(w, s, length);
        break;
    }
    case LUA_TTABLE:
        persistTable(w);
        break;
    case LUA_TFUNCTION:
        persistFunction(w);
        break;
    case LUA_TUSERDATA:
        persistUserdata(w);
        break;
    case LUA_TTHREAD:
        persistThread(w);
        break;
    case LUA_TPROTO:
        persistProto(w);
        break;
    case LUA_TUPVAL:
        persistUpvalue(w);
        break;
    default:
        luaL_error(L, "Attempt to persist an unknown type %d", type);
    }
    --w.depth;
}

// The growing stream of persist(), owned by a userdata so that an error
// while writing frees it with the userdata.
struct sBuffer
{
    lua_Alloc alloc;
    void* allocUd;
    char* data;
    size_t size;
    size_t capacity;
};

void freeBuffer(sBuffer& buffer)
{
    if (buffer.data != nullptr)
        buffer.alloc(buffer.allocUd, buffer.data, buffer.capacity, 0);
    buffer.data = nullptr;
    buffer.size = buffer.capacity = 0;
}

int bufferGc(lua_State* L)
{
    freeBuffer(*static_cast<sBuffer*>(lua_touserdata(L, 1)));
    return 0;
}

// Grows geometrically: a reallocation per field would copy the whole stream
// for every field.
int bufwriter(lua_State*, const void* data, size_t size, void* ud)
{
    sBuffer& buffer = *static_cast<sBuffer*>(ud);
    if (buffer.size + size > buffer.capacity)
    {
        size_t capacity = buffer.capacity < 256 ? 256 : buffer.capacity;
        while (capacity < buffer.size + size)
            capacity *= 2;
        char* grown =
            static_cast<char*>(buffer.alloc(buffer.allocUd, buffer.data, buffer.capacity, capacity));
        if (grown == nullptr)
            return 1;
        buffer.data = grown;
        buffer.capacity = capacity;
    }
    std::memcpy(buffer.data + buffer.size, data, size);
    buffer.size += size;
    return 0;
}

// ------------------------------------------------------------------ reading

// The values read so far by number. Kept per thread between reads, as the
// writer's table is: numbers come in order, so the array only grows, and a
// read fills each entry (nil first) as its number comes. The collector is
// held for the read; where a rebuild function runs (and may run it), the
// entries are anchored in a Lua table first (see anchorValues).
struct sReadValues
{
    TValue* mValues = nullptr;
    size_t mCapacity = 0;
    size_t mUsed = 0;   // the numbers of the last read
    bool mBusy = false; // a read is using it (a rebuild function may read again)

    void release()
    {
        std::free(mValues);
        mValues = nullptr;
        mCapacity = 0;
    }
    ~sReadValues() { release(); }
};

thread_local sReadValues tReadValues;
constexpr size_t kFirstReadCapacity = 256;

struct sReader
{
    lua_State* L;
    const unsigned char* data;
    size_t left;
    int perms;
    int anchors; // stack index of the table anchoring values while Lua code runs
    sReadValues* values;
    int anchored; // values 1..anchored are in the anchor table
    int lastNumber;
    int depth;
    bool profile;
    Proto* placeholderProto;
    UpVal* placeholderUpvalue;
    const Node* noNodes; // Lua's shared node of tables without a hash part
    unsigned luaCalls;   // Lua functions run so far (rebuild functions)
};

[[noreturn]] void damaged(sReader& r, const char* what)
{
    luaL_error(r.L, "Damaged persisted data: %s", what);
    for (;;)
    {
    }
}

void need(sReader& r, size_t bytes)
{
    if (r.left < bytes)
        damaged(r, "the stream ends early");
}

std::int32_t readInt32(sReader& r)
{
    need(r, 4);
    const unsigned char* p = r.data;
    r.data += 4;
    r.left -= 4;
    return std::int32_t((std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
                        (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]));
}

int readByte(sReader& r)
{
    need(r, 1);
    const int value = r.data[0];
    ++r.data;
    --r.left;
    return value;
}

float readFloat(sReader& r)
{
    const std::uint32_t bits = std::uint32_t(readInt32(r));
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// A count of items each at least `itemBytes` long: bounded by the bytes left.
int readCount(sReader& r, size_t itemBytes)
{
    const std::int32_t count = readInt32(r);
    if (count < 0 || size_t(count) > r.left / itemBytes)
        damaged(r, "a count exceeds the stream");
    return count;
}

// A non-negative int32 no greater than `limit`.
int readIndex(sReader& r, int limit)
{
    const std::int32_t value = readInt32(r);
    if (value < 0 || value > limit)
        damaged(r, "an index is out of range");
    return value;
}

void readValue(sReader& r);

void anchorValue(sReader& r, int n)
{
    pushSlot(r.L, &r.values->mValues[n - 1]);
    lua_rawseti(r.L, r.anchors, n);
}

// Before Lua code runs (which may run the collector): every value numbered
// so far goes into the anchor table; one numbered later under a number
// already passed goes there at once (number()).
void anchorValues(sReader& r)
{
    for (int n = r.anchored + 1; n <= r.lastNumber; ++n)
    {
        if (!ttisnil(&r.values->mValues[n - 1]))
            anchorValue(r, n);
    }
    r.anchored = r.lastNumber;
}

// A new number comes: its entry exists and is nil until the value is built.
void openNumber(sReader& r, int n)
{
    sReadValues& values = *r.values;
    if (size_t(n) > values.mCapacity)
    {
        size_t capacity = values.mCapacity < kFirstReadCapacity ? kFirstReadCapacity : values.mCapacity;
        while (capacity < size_t(n))
            capacity *= 2;
        TValue* grown = static_cast<TValue*>(std::realloc(values.mValues, capacity * sizeof(TValue)));
        if (grown == nullptr)
            luaL_error(r.L, "not enough memory to unpersist");
        values.mValues = grown;
        values.mCapacity = capacity;
    }
    setnilvalue(&values.mValues[n - 1]);
    values.mUsed = size_t(n);
}

void number(sReader& r, int n)
{
    setobj(r.L, &r.values->mValues[n - 1], r.L->top - 1);
    if (n <= r.anchored)
        anchorValue(r, n);
}

// The size of the value record `offset` bytes ahead when it is a plain one
// (a reference, a boolean, a number, a string), else 0. A string's bucket of
// the state's string table is loaded meanwhile: interning it later is then
// not a wait on memory.
size_t peekRecord(const sReader& r, size_t offset)
{
    if (r.left < offset + 8)
        return 0;
    const unsigned char* p = r.data + offset;
    const auto word = [](const unsigned char* q)
    { return (std::uint32_t(q[0]) << 24) | (std::uint32_t(q[1]) << 16) | (std::uint32_t(q[2]) << 8) | q[3]; };
    const std::uint32_t flag = word(p);
    if (flag == 0)
        return 8;
    if (flag != 1 || r.left < offset + 16)
        return 0;
    const std::uint32_t type = word(p + 8);
    if (type == kTypeNumber || type == kTypeBoolean)
        return 16;
    if (type != kTypeString)
        return 0;
    const size_t length = word(p + 12);
    if (length > r.left - offset - 16)
        return 0;
    // Lua's string hash (lstring.c).
    const unsigned char* text = p + 16;
    unsigned int h = unsigned(length);
    const size_t step = (length >> 5) + 1;
    for (size_t l1 = length; l1 >= step; l1 -= step)
        h = h ^ ((h << 5) + (h >> 2) + text[l1 - 1]);
    const stringtable& strings = G(r.L)->strt;
    prefetchLine(&strings.hash[lmod(h, strings.size)]);
    return 16 + length;
}

// Reads a value record that must hold one of the accepted types (or nil when
// allowed) and leaves it on top.
void readExpecting(sReader& r, int type, bool nilAllowed, const char* what)
{
    readValue(r);
    const int actual = ttype(r.L->top - 1);
    if (actual != type && !(nilAllowed && actual == LUA_TNIL))
        damaged(r, what);
}

// A string of a prototype's debug data, cut at its first zero byte; null for
// nil.
TString* readName(sReader& r)
{
    readExpecting(r, LUA_TSTRING, true, "a name is not a string");
    if (lua_isnil(r.L, -1))
    {
        lua_pop(r.L, 1);
        return nullptr;
    }
    size_t length = 0;
    const char* s = lua_tolstring(r.L, -1, &length);
    TString* name = rawtsvalue(r.L->top - 1);
    if (std::strlen(s) != length)
        name = luaS_newlstr(r.L, s, std::strlen(s));
    lua_pop(r.L, 1);
    // Anchored by the prototype that receives it before the collector can run.
    return name;
}

void readTableOrUserdataTail(sReader& r, int object)
{
    readExpecting(r, LUA_TTABLE, true, "a metatable is not a table");
    if (lua_isnil(r.L, -1))
        lua_pop(r.L, 1);
    else
        lua_setmetatable(r.L, object);
}

// Reads the form flag of a table or userdata; for the special form also
// reads and runs the rebuild function, numbers its result and returns false.
bool readLiteralForm(sReader& r, int n)
{
    const std::int32_t special = readInt32(r);
    if (special == 0)
        return true;
    if (special != 1)
        damaged(r, "an object's form is unknown");
    if (r.profile)
        damaged(r, "a special object in profile data");
    readExpecting(r, LUA_TFUNCTION, false, "a special object has no rebuild function");
    anchorValues(r);
    ++r.luaCalls;
    lua_call(r.L, 0, 1);
    if (G(r.L)->GCthreshold != MAX_LUMEM)
    {
        // The rebuild function ran the collector: objects of this read may
        // have been marked, and the read goes on storing into them without
        // write barriers. A full cycle (everything of the read is anchored)
        // leaves no object marked; then the collector is held again.
        lua_gc(r.L, LUA_GCCOLLECT, 0);
        lua_gc(r.L, LUA_GCSTOP, 0);
    }
    number(r, n);
    return false;
}

// A table read from a stream must end as inserting its entries one by one
// makes it: the same array size, node size and node order. Lua grows a table
// whose nodes are full by counting every key it holds (the whole array part
// included) to choose the new sizes, which for a large table costs more than
// the entries themselves. The read keeps those counts as the entries come
// instead, and grows the table itself exactly when and as Lua would.
constexpr int kArrayBits = 26; // Lua's largest array part is 2^26 entries

struct sTableCounts
{
    int byPower[kArrayBits + 1]; // non-nil entries of integer key in (2^(i-1), 2^i]
    int entries;                 // non-nil entries
};

// The array index a key would have (1 up to 2^kArrayBits), else 0.
int arrayKey(const TValue* key)
{
    if (!ttisnumber(key))
        return 0;
    const lua_Number n = nvalue(key);
    int k;
    lua_number2int(k, n);
    return lua_Number(k) == n && k > 0 && k <= (1 << kArrayBits) ? k : 0;
}

void countEntry(sTableCounts& counts, const TValue* key)
{
    if (const int k = arrayKey(key))
        ++counts.byPower[ceillog2(k)];
    ++counts.entries;
}

// Whether inserting a key absent from h makes Lua grow h first: Lua does
// when the key's main node is taken and no node below the last free one has
// a nil key. While every entry of h has a value, each node is taken once none
// below the last free one is left, so the second test decides.
bool insertionGrows(const Table* h)
{
    for (const Node* n = h->lastfree; n > h->node;)
    {
        --n;
        if (ttisnil(gkey(n)))
            return false;
    }
    return true;
}

// The array size Lua chooses for the integer keys counted in `byPower`
// (largest power of two more than half full); returns the keys it holds.
int chooseArraySize(const int* byPower, int& arraySize)
{
    int below = 0;    // keys below 2^i
    int inArray = 0;  // keys going to the array part
    int size = 0;
    for (int i = 0, power = 1; power / 2 < arraySize; ++i, power *= 2)
    {
        if (byPower[i] > 0)
        {
            below += byPower[i];
            if (below > power / 2)
            {
                size = power;
                inArray = below;
            }
        }
        if (below == arraySize)
            break;
    }
    arraySize = size;
    return inArray;
}

// Gives h an array part of `arraySize` and a new node part for `nodeCount`
// entries, and puts back what no longer fits and the old nodes, in Lua's
// order (the array's dropped end, then the old nodes from the last).
void resizeTable(lua_State* L, const sReader& r, Table* h, int arraySize, int nodeCount)
{
    const int oldArraySize = h->sizearray;
    const int oldNodeBits = h->lsizenode;
    Node* const oldNodes = h->node;
    if (arraySize > oldArraySize)
    {
        luaM_reallocvector(L, h->array, oldArraySize, arraySize, TValue);
        for (int i = oldArraySize; i < arraySize; ++i)
            setnilvalue(&h->array[i]);
        h->sizearray = arraySize;
    }
    int nodeBits = 0;
    int nodes = 0;
    if (nodeCount == 0)
        h->node = const_cast<Node*>(r.noNodes);
    else
    {
        nodeBits = ceillog2(nodeCount);
        if (nodeBits > kArrayBits)
            luaG_runerror(L, "table overflow");
        nodes = twoto(nodeBits);
        h->node = luaM_newvector(L, nodes, Node);
        for (int i = 0; i < nodes; ++i)
        {
            Node* n = gnode(h, i);
            gnext(n) = nullptr;
            setnilvalue(gkey(n));
            setnilvalue(gval(n));
        }
    }
    h->lsizenode = lu_byte(nodeBits);
    h->lastfree = gnode(h, nodes);
    if (arraySize < oldArraySize)
    {
        h->sizearray = arraySize;
        for (int i = arraySize; i < oldArraySize; ++i)
        {
            if (!ttisnil(&h->array[i]))
                setobjt2t(L, luaH_setnum(L, h, i + 1), &h->array[i]);
        }
        luaM_reallocvector(L, h->array, oldArraySize, arraySize, TValue);
    }
    for (int i = twoto(oldNodeBits) - 1; i >= 0; --i)
    {
        const Node* old = oldNodes + i;
        if (!ttisnil(gval(old)))
            setobjt2t(L, luaH_set(L, h, key2tval(old)), gval(old));
    }
    if (oldNodes != r.noNodes)
        luaM_freearray(L, oldNodes, twoto(oldNodeBits), Node);
}

// Grows h as Lua does before inserting `key`, from the counts.
void growForKey(lua_State* L, const sReader& r, Table* h, const sTableCounts& counts, const TValue* key)
{
    int byPower[kArrayBits + 1];
    std::memcpy(byPower, counts.byPower, sizeof byPower);
    int integerKeys = 0;
    for (const int count : byPower)
        integerKeys += count;
    if (const int k = arrayKey(key))
    {
        ++byPower[ceillog2(k)];
        ++integerKeys;
    }
    int arraySize = integerKeys;
    const int inArray = chooseArraySize(byPower, arraySize);
    resizeTable(L, r, h, arraySize, counts.entries + 1 - inArray);
}

void readTable(sReader& r, int n)
{
    lua_State* L = r.L;
    if (!readLiteralForm(r, n))
        return;
    lua_newtable(L);
    const int table = lua_gettop(L);
    number(r, n);
    readTableOrUserdataTail(r, table);
    // The entries of an array part come first, keys 1, 2, 3, ... While the
    // keys so far are exactly that run, each with a value, inserting them
    // one by one gives an array part of the next power of two and no nodes;
    // the entry goes straight there, sparing Lua's rehash (a count of every
    // key) at each power of two. The table ends as the insertions make it.
    int run = 0; // keys 1..run stored so far and nothing else; -1 once not
    sTableCounts counts{};
    bool counted = true;
    const unsigned luaCalls = r.luaCalls;
    for (;;)
    {
        readValue(r);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        readValue(r);
        const TValue* key = L->top - 2;
        const TValue* value = L->top - 1;
        if (ttisnumber(key) && std::isnan(float(nvalue(key))))
            damaged(r, "a table key is NaN");
        // The next key and value, while this entry is stored.
        const size_t next = peekRecord(r, 0);
        if (next != 0)
            peekRecord(r, next);
        Table* h = hvalue(L->base + (table - 1));
        if (run >= 0 && ttisnumber(key) && nvalue(key) == lua_Number(run + 1) && !ttisnil(value) &&
            h->node == r.noNodes && run <= h->sizearray)
        {
            if (run == h->sizearray)
                luaH_resizearray(L, h, run == 0 ? 1 : run * 2);
            setobj2t(L, &h->array[run], value);
            luaC_barriert(L, h, value);
            ++run;
            ++counts.byPower[ceillog2(run)];
            ++counts.entries;
            L->top -= 2;
            continue;
        }
        run = -1;
        // As lua_rawset, on the table already at hand. The counts hold while
        // only this read has changed the table (no Lua code has run since it
        // began: a rebuild function may reach it) and every entry has a
        // value; after that, Lua grows the table by its own count.
        counted = counted && r.luaCalls == luaCalls && !ttisnil(value);
        if (!counted)
        {
            setobj2t(L, luaH_set(L, h, key), value);
            luaC_barriert(L, h, value);
            L->top -= 2;
            continue;
        }
        TValue* slot = const_cast<TValue*>(luaH_get(h, key));
        if (slot == luaO_nilobject)
        {
            if (insertionGrows(h))
                growForKey(L, r, h, counts, key);
            slot = luaH_set(L, h, key);
        }
        if (ttisnil(slot))
            countEntry(counts, key);
        setobj2t(L, slot, value);
        luaC_barriert(L, h, value);
        L->top -= 2;
    }
}

void readUserdata(sReader& r, int n)
{
    lua_State* L = r.L;
    if (!readLiteralForm(r, n))
        return;
    const std::int32_t size = readInt32(r);
    if (size < 0 || size_t(size) > r.left)
        damaged(r, "a userdata exceeds the stream");
    void* block = lua_newuserdata(L, size_t(size));
    std::memcpy(block, r.data, size_t(size));
    r.data += size;
    r.left -= size_t(size);
    const int object = lua_gettop(L);
    number(r, n);
    readTableOrUserdataTail(r, object);
}

void readFunction(sReader& r, int n)
{
    lua_State* L = r.L;
    const int upvalues = readByte(r);
    // A valid function from the start (placeholder prototype and upvalues),
    // so that references to it while its parts are read find one.
    Closure* closure = luaF_newLclosure(L, upvalues, hvalue(gt(L)));
    closure->l.p = r.placeholderProto;
    for (int i = 0; i < upvalues; ++i)
        closure->l.upvals[i] = r.placeholderUpvalue;
    luaL_checkstack(L, 1, "unpersisting");
    setclvalue(L, L->top, closure);
    ++L->top;
    number(r, n);
    readExpecting(r, LUA_TPROTO, false, "a function has no prototype");
    Proto* proto = gco2p(gcvalue(L->top - 1));
    if (proto->nups != upvalues)
        damaged(r, "a function's upvalues do not match its prototype");
    closure->l.p = proto;
    lua_pop(L, 1);
    for (int i = 0; i < upvalues; ++i)
    {
        readExpecting(r, LUA_TUPVAL, false, "a function's upvalue is not an upvalue");
        closure->l.upvals[i] = gco2uv(gcvalue(L->top - 1));
        lua_pop(L, 1);
    }
    readExpecting(r, LUA_TTABLE, true, "a function's environment is not a table");
    if (!lua_isnil(L, -1))
        closure->l.env = hvalue(L->top - 1);
    lua_pop(L, 1);
}

void readProto(sReader& r, int n)
{
    lua_State* L = r.L;
    Proto* p = luaF_newproto(L);
    pushInternal(L, obj2gco(p), LUA_TPROTO);
    // Each array is sized only once it exists and holds valid entries, so the
    // prototype can be freed at any point of a failed read.
    int count = readCount(r, 8);
    p->k = luaM_newvector(L, count, TValue);
    for (int i = 0; i < count; ++i)
        setnilvalue(&p->k[i]);
    p->sizek = count;
    for (int i = 0; i < count; ++i)
    {
        readValue(r);
        const int type = ttype(L->top - 1);
        if (type != LUA_TNIL && type != LUA_TBOOLEAN && type != LUA_TNUMBER && type != LUA_TSTRING)
            damaged(r, "a constant is not a plain value");
        setobj(L, &p->k[i], L->top - 1);
        lua_pop(L, 1);
    }
    count = readCount(r, 8);
    p->p = luaM_newvector(L, count, Proto*);
    for (int i = 0; i < count; ++i)
        p->p[i] = nullptr;
    p->sizep = count;
    for (int i = 0; i < count; ++i)
    {
        readExpecting(r, LUA_TPROTO, false, "a nested prototype is not a prototype");
        p->p[i] = gco2p(gcvalue(L->top - 1));
        lua_pop(L, 1);
    }
    count = readCount(r, 4);
    p->code = luaM_newvector(L, count, Instruction);
    for (int i = 0; i < count; ++i)
        p->code[i] = Instruction(readInt32(r));
    p->sizecode = count;
    count = readCount(r, 8);
    p->upvalues = luaM_newvector(L, count, TString*);
    for (int i = 0; i < count; ++i)
        p->upvalues[i] = nullptr;
    p->sizeupvalues = count;
    for (int i = 0; i < count; ++i)
        p->upvalues[i] = readName(r);
    count = readCount(r, 16);
    p->locvars = luaM_newvector(L, count, LocVar);
    for (int i = 0; i < count; ++i)
        p->locvars[i].varname = nullptr;
    p->sizelocvars = count;
    for (int i = 0; i < count; ++i)
    {
        p->locvars[i].varname = readName(r);
        p->locvars[i].startpc = readInt32(r);
        p->locvars[i].endpc = readInt32(r);
    }
    p->source = readName(r);
    count = readCount(r, 4);
    p->lineinfo = luaM_newvector(L, count, int);
    for (int i = 0; i < count; ++i)
        p->lineinfo[i] = readInt32(r);
    p->sizelineinfo = count;
    p->linedefined = readInt32(r);
    p->lastlinedefined = readInt32(r);
    p->nups = lu_byte(readByte(r));
    p->numparams = lu_byte(readByte(r));
    p->is_vararg = lu_byte(readByte(r));
    p->maxstacksize = lu_byte(readByte(r));
    // The interpreter trusts its prototypes; at least the byte-code checker
    // of the chunk loader must accept this one.
    if (!luaG_checkcode(p))
        damaged(r, "a prototype does not pass the code check");
    number(r, n);
}

void readUpvalue(sReader& r, int n)
{
    lua_State* L = r.L;
    UpVal* uv = luaF_newupval(L);
    pushInternal(L, obj2gco(uv), LUA_TUPVAL);
    number(r, n);
    readValue(r);
    setobj(L, uv->v, L->top - 1);
    lua_pop(L, 1);
}

void ensureStack(lua_State* co, int slots)
{
    if (co->stacksize - EXTRA_STACK - 1 < slots)
        luaD_reallocstack(co, slots + 1);
}

// Moves a closed upvalue of the reader onto the coroutine's stack slot: out
// of the collector's list, into the thread's list of open upvalues (kept
// from the top of the stack down) and the global list of open upvalues.
void reopenUpvalue(sReader& r, UpVal* uv, StkId slot, GCObject**& tail)
{
    global_State* g = G(r.L);
    GCObject* object = obj2gco(uv);
    GCObject** link = &g->rootgc;
    while (*link != nullptr && *link != object)
        link = &(*link)->gch.next;
    if (*link == nullptr)
        damaged(r, "an open upvalue is not one of this stream's");
    if (g->sweepgc == &object->gch.next)
        g->sweepgc = link;
    *link = object->gch.next;
    object->gch.next = nullptr;
    *tail = object;
    tail = &object->gch.next;
    uv->v = slot;
    uv->u.l.prev = &g->uvhead;
    uv->u.l.next = g->uvhead.u.l.next;
    uv->u.l.next->u.l.prev = uv;
    g->uvhead.u.l.next = uv;
}

void readThread(sReader& r, int n)
{
    lua_State* L = r.L;
    lua_State* co = lua_newthread(L);
    number(r, n);
    const int slots = readCount(r, 8);
    if (slots < 1 || slots > LUAI_MAXCSTACK)
        damaged(r, "a coroutine's stack size is out of range");
    ensureStack(co, slots);
    co->top = co->stack;
    for (int i = 0; i < slots; ++i)
    {
        readValue(r);
        setobj2s(co, co->top, L->top - 1);
        ++co->top;
        lua_pop(L, 1);
    }
    const int calls = readCount(r, 20);
    if (calls < 1 || calls > LUAI_MAXCALLS)
        damaged(r, "a coroutine's call count is out of range");
    if (co->size_ci < calls + 1)
        luaD_reallocCI(co, calls + 1);
    for (int i = 0; i < calls; ++i)
    {
        const int base = readIndex(r, slots);
        const int func = readIndex(r, slots - 1);
        const int top = readIndex(r, LUAI_MAXCSTACK);
        // The base record's results and position mean nothing.
        const std::int32_t results = i == 0 ? (readInt32(r), 0) : readInt32(r);
        const std::int32_t pc = readInt32(r);
        if (func >= base || base > top || results < LUA_MULTRET || results > LUAI_MAXCSTACK - func)
            damaged(r, "a call record is inconsistent");
        ensureStack(co, top > func + results ? top : func + results);
        CallInfo* ci = co->base_ci + i;
        const StkId function = co->stack + func;
        const Instruction* saved = nullptr;
        if (i > 0)
        {
            if (!ttisfunction(function))
                damaged(r, "a call record's function is not a function");
            if (!clvalue(function)->c.isC)
            {
                const Proto* p = clvalue(function)->l.p;
                if (pc < 0 || pc >= p->sizecode || base + p->maxstacksize > top)
                    damaged(r, "a call record does not fit its function");
                saved = p->code + pc;
            }
        }
        ci->func = function;
        ci->base = co->stack + base;
        ci->top = co->stack + top;
        ci->nresults = results;
        ci->savedpc = saved;
        ci->tailcalls = 0;
        co->ci = ci;
    }
    const int status = readByte(r);
    const int base = readIndex(r, slots);
    const int top = readIndex(r, slots);
    if (status > LUA_ERRERR || top != slots || base < 1)
        damaged(r, "a coroutine's state is inconsistent");
    if (status == LUA_YIELD)
    {
        // Resuming finishes the call that yielded and runs the Lua caller.
        const bool cTop = !f_isLua(co->ci);
        if (calls < (cTop ? 3 : 2) || (cTop && !f_isLua(co->ci - 1)))
            damaged(r, "a suspended coroutine has no Lua caller");
    }
    co->status = lu_byte(status);
    co->base = co->stack + base;
    co->top = co->stack + top;
    co->savedpc = co->ci->savedpc;
    const std::int32_t errfunc = readInt32(r);
    if (errfunc < 0 || errfunc % kStreamSlotBytes != 0 || errfunc / kStreamSlotBytes > top)
        damaged(r, "a coroutine's error handler is out of range");
    co->errfunc = std::ptrdiff_t(errfunc / kStreamSlotBytes) * std::ptrdiff_t(sizeof(TValue));
    GCObject** tail = &co->openupval;
    int previous = top;
    for (;;)
    {
        readExpecting(r, LUA_TUPVAL, true, "an open upvalue is not an upvalue");
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            break;
        }
        UpVal* uv = gco2uv(gcvalue(L->top - 1));
        const int slot = readIndex(r, top - 1);
        if (slot >= previous || uv->v != &uv->u.value || uv == r.placeholderUpvalue)
            damaged(r, "the open upvalues are inconsistent");
        previous = slot;
        reopenUpvalue(r, uv, co->stack + slot, tail);
        lua_pop(L, 1);
    }
}

inline std::uint32_t loadWord(const unsigned char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return __builtin_bswap32(word);
}

// The records most of a stream is made of (a reference, a number, a boolean,
// a string), when whole and valid, read at once: one bounds check and no
// call per field. Anything else (an error included) is left to readValue's
// general path, which reads the record again from its start.
bool readPlainValue(sReader& r)
{
    if (r.left < 16)
        return false;
    lua_State* L = r.L;
    const unsigned char* p = r.data;
    const std::uint32_t flag = loadWord(p);
    if (flag == 0)
    {
        const std::uint32_t reference = loadWord(p + 4);
        if (reference == 0 || reference > std::uint32_t(r.lastNumber))
            return false;
        const TValue* value = &r.values->mValues[reference - 1];
        if (ttisnil(value))
            return false;
        r.data += 8;
        r.left -= 8;
        setobj2s(L, L->top, value);
        ++L->top;
        return true;
    }
    const std::int32_t n = std::int32_t(loadWord(p + 4));
    if (flag != 1 || n != r.lastNumber + 1 || n >= kMaxValues || r.depth >= kMaxDepth)
        return false;
    const std::uint32_t type = loadWord(p + 8);
    const std::uint32_t payload = loadWord(p + 12);
    size_t size = 16;
    if (type == kTypeString)
    {
        if (payload > r.left - 16)
            return false;
        size += payload;
    }
    else if (type != kTypeNumber && type != kTypeBoolean)
        return false;
    openNumber(r, n);
    r.lastNumber = n;
    if (type == kTypeNumber)
    {
        float value;
        std::memcpy(&value, &payload, sizeof value);
        setnvalue(L->top, value);
        ++L->top;
    }
    else if (type == kTypeBoolean)
    {
        setbvalue(L->top, payload != 0);
        ++L->top;
    }
    else
        lua_pushlstring(L, reinterpret_cast<const char*>(p + 16), payload);
    r.data += size;
    r.left -= size;
    number(r, n);
    return true;
}

void readValue(sReader& r)
{
    lua_State* L = r.L;
    if (L->stack_last - L->top < 8)
        luaL_checkstack(L, 8, "unpersisting");
    if (readPlainValue(r))
        return;
    const std::int32_t flag = readInt32(r);
    if (flag == 0)
    {
        const std::int32_t reference = readInt32(r);
        if (reference == 0)
        {
            lua_pushnil(L);
            return;
        }
        if (reference < 0 || reference > r.lastNumber)
            damaged(r, "a reference to a value not yet read");
        const TValue* value = &r.values->mValues[reference - 1];
        if (ttisnil(value))
            damaged(r, "a reference to a value not yet built");
        pushSlot(L, value);
        return;
    }
    if (flag != 1)
        damaged(r, "a value's flag is unknown");
    const std::int32_t n = readInt32(r);
    if (n != r.lastNumber + 1 || n >= kMaxValues)
        damaged(r, "a value is numbered out of order");
    openNumber(r, n);
    r.lastNumber = n;
    const std::int32_t type = readInt32(r);
    if (r.depth >= kMaxDepth)
        damaged(r, "values are nested too deeply");
    ++r.depth;
    switch (type)
    {
    case kTypeBoolean:
        lua_pushboolean(L, readInt32(r) != 0);
        number(r, n);
        break;
    case kTypeNumber:
        lua_pushnumber(L, readFloat(r));
        number(r, n);
        break;
    case kTypeString:
    {
        const std::int32_t length = readInt32(r);
        if (length < 0 || size_t(length) > r.left)
            damaged(r, "a string exceeds the stream");
        lua_pushlstring(L, reinterpret_cast<const char*>(r.data), size_t(length));
        r.data += length;
        r.left -= size_t(length);
        number(r, n);
        break;
    }
    case kTypeTable:
        readTable(r, n);
        break;
    case kTypeFunction:
    case kTypeUserdata:
    case kTypeThread:
    case kTypeProto:
    case kTypeUpvalue:
    case kTypePermanent:
        if (r.profile)
            damaged(r, "profile data holds a value that is not plain data");
        if (type == kTypeFunction)
            readFunction(r, n);
        else if (type == kTypeUserdata)
            readUserdata(r, n);
        else if (type == kTypeThread)
            readThread(r, n);
        else if (type == kTypeProto)
            readProto(r, n);
        else if (type == kTypeUpvalue)
            readUpvalue(r, n);
        else
        {
            readValue(r);
            lua_rawget(L, r.perms);
            if (lua_isnil(L, -1))
                damaged(r, "a permanent is not in the permanents table");
            number(r, n);
        }
        break;
    case kTypeLightUserdata:
        damaged(r, "a light userdata cannot be rebuilt");
    default:
        damaged(r, "a value's type is unknown");
    }
    --r.depth;
}

// The protected part of unpersist: (permanents, stream, profile flag) ->
// value.
int unpersistProtected(lua_State* L)
{
    sReader r{};
    r.L = L;
    size_t length = 0;
    r.data = reinterpret_cast<const unsigned char*>(lua_tolstring(L, 2, &length));
    r.left = length;
    r.profile = lua_toboolean(L, 3) != 0;
    r.values = static_cast<sReadValues*>(lua_touserdata(L, 4));
    lua_settop(L, 2);
    r.perms = 1;
    lua_newtable(L);
    r.anchors = lua_gettop(L);
    r.noNodes = hvalue(L->top - 1)->node;
    Proto* placeholder = luaF_newproto(L);
    pushInternal(L, obj2gco(placeholder), LUA_TPROTO);
    placeholder->code = luaM_newvector(L, 1, Instruction);
    placeholder->code[0] = CREATE_ABC(OP_RETURN, 0, 1, 0);
    placeholder->sizecode = 1;
    placeholder->maxstacksize = 2;
    r.placeholderProto = placeholder;
    r.placeholderUpvalue = luaF_newupval(L);
    pushInternal(L, obj2gco(r.placeholderUpvalue), LUA_TUPVAL);
    readValue(r);
    return 1;
}

int unpersistWith(lua_State* L, bool profile)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    // Objects are built half-way with internal pointers and no write
    // barriers, so the collector must not run until the read is over.
    const bool wasRunning = G(L)->GCthreshold != MAX_LUMEM;
    lua_gc(L, LUA_GCSTOP, 0);
    lua_pushcfunction(L, unpersistProtected);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    lua_pushboolean(L, profile);
    int status = 0;
    {
        sReadValues own;
        sReadValues* values = tReadValues.mBusy ? &own : &tReadValues;
        values->mBusy = true;
        values->mUsed = 0;
        lua_pushlightuserdata(L, values);
        status = lua_pcall(L, 4, 1, 0);
        values->mBusy = false;
        // The entries of a much larger earlier read are given back; the
        // smallest array stays, so that small reads allocate nothing.
        if (values->mCapacity > kFirstReadCapacity && values->mUsed * 8 < values->mCapacity)
            values->release();
    }
    if (wasRunning)
        lua_gc(L, LUA_GCRESTART, 0);
    if (status != 0)
        lua_error(L);
    return 1;
}
} // namespace

namespace
{
// The protected part of persistence_persist: (writer as light userdata,
// root). Errors unwind to the caller's lua_pcall, past no destructor.
int persistProtected(lua_State* L)
{
    sWriter& w = *static_cast<sWriter*>(lua_touserdata(L, 1));
    persistValue(w);
    flush(w);
    return 0;
}
} // namespace

void persistence_persist(lua_State* L, lua_Writer writer, void* ud)
{
    const int top = lua_gettop(L);
    if (!lua_istable(L, top - 1))
        luaL_error(L, "The permanents table is not a table");
    int status = 0;
    {
        cRefMap refs(L);
        sWriter w;
        w.L = L;
        w.writer = writer;
        w.ud = ud;
        w.permsTable = hvalue(L->base + (top - 2));
        lua_pushnil(L);
        w.hasPerms = lua_next(L, top - 1) != 0;
        lua_settop(L, top);
        w.refs = &refs;
        w.count = 0;
        w.depth = 0;
        w.staged = 0;
        lua_pushcfunction(L, persistProtected);
        lua_pushlightuserdata(L, &w);
        lua_pushvalue(L, top);
        // The map knows objects by address: none may be freed (and its
        // address reused) while the write runs, even if a __persist hook
        // drops the last reference to one already written.
        const bool wasRunning = G(L)->GCthreshold != MAX_LUMEM;
        lua_gc(L, LUA_GCSTOP, 0);
        status = lua_pcall(L, 2, 0, 0);
        if (wasRunning)
            lua_gc(L, LUA_GCRESTART, 0);
    }
    if (status != 0)
        lua_error(L);
}

int persist_l(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    sBuffer* buffer = static_cast<sBuffer*>(lua_newuserdata(L, sizeof(sBuffer)));
    buffer->alloc = lua_getallocf(L, &buffer->allocUd);
    buffer->data = nullptr;
    buffer->size = buffer->capacity = 0;
    if (luaL_newmetatable(L, kBufferMeta))
    {
        lua_pushcfunction(L, bufferGc);
        lua_setfield(L, -2, "__gc");
    }
    lua_setmetatable(L, -2);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    persistence_persist(L, bufwriter, buffer);
    lua_pop(L, 2);
    lua_pushlstring(L, buffer->data ? buffer->data : "", buffer->size);
    freeBuffer(*buffer);
    return 1;
}

int unpersist_l(lua_State* L)
{
    return unpersistWith(L, false);
}

int unpersistProfile_l(lua_State* L)
{
    return unpersistWith(L, true);
}

int luaopen_persistence(lua_State* L)
{
    static const luaL_Reg functions[] = {
        {"persist", persist_l}, {"unpersist", unpersist_l}, {nullptr, nullptr}};
    luaL_register(L, "persistence", functions);
    return 1;
}

} // namespace Script
