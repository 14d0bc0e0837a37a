// The generator over its own test classes: value slots of every type, each
// array form, read-only and write-only values, addresses, two bases, a
// vector-like class, a conversion operator and the attributes.

#include "tests/metadata/generator_cases.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <typeinfo>

#include "reflection/types/builtin_types.h"
#include "reflection/types/delta_attributes.h"
#include "reflection/types/delta_class.h"
#include "reflection/types/metadata_registry.h"
#include "tests/metadata/generator_case_records.h"

namespace
{

// Shares one registration of the generated records across the suite. The pointer and reference
// spellings of cGenShape are registered too, pointer first, so that every lookup by name in the
// tests finds a record.
class GeneratorTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
        for (sDeltaType* type :
             {getTypeMetaData_eGenMode(), getTypeMetaData_cGenVector3(), getTypeMetaData_cGenWrapper(),
              getTypeMetaData_cGenValues(), getTypeMetaData_cGenShape(), getTypeMetaData_cGenSquare(),
              getTypeMetaData_cGenPicture(), getTypeMetaData_cGenHolder(),
              getTypeMetaData_cGenShape_32__42_(), getTypeMetaData_cGenShape_32__38__32_()})
            registry.registerMetaData(*type);
    }

    static cDeltaClass classNamed(const char* name) { return cDeltaClass(cFxName<char>(name)); }
    // Callers must pass names the generated records contain, because the found record is
    // dereferenced at once.
    static const sDeltaProperty& property(const char* clazz, const char* name)
    {
        return *classNamed(clazz).findProperty(cFxName<char>(name)).getRecord();
    }
};

// Must show: integers widen by their sign, narrow to their low bits; floats
// travel as doubles; strings as 16-bit strings from either 8-bit kind.
TEST_F(GeneratorTest, ValueSlotsWidenAndNarrowByType)
{
    // A -1 in the 16-bit signed field reads into the 64-bit slot as -1, while 65535 in the
    // unsigned field stays 65535. The float reads as the exact double of 0.1f, which is not the
    // same as the literal 0.1.
    cGenValues values;
    values.mShort = -1;
    values.mUShort = 65535;
    values.mFloat = 0.1f;
    std::int64_t slot = 0;
    property("cGenValues", "Short").mGet(&values, &slot, 0);
    EXPECT_EQ(slot, -1);
    property("cGenValues", "UShort").mGet(&values, &slot, 0);
    EXPECT_EQ(slot, 65535);
    double real = 0;
    property("cGenValues", "Float").mGet(&values, &real, 0);
    EXPECT_EQ(real, static_cast<double>(0.1f));

    // Each set stores the low bits; the get shows what was stored.
    const struct
    {
        const char* name;
        std::int64_t in;
        std::int64_t out;
    } narrowing[] = {{"Small", 300, 44}, {"Small", -1, -1}, {"Short", 70000, 4464}, {"Long", -5, -5}};
    // Each row sets and then reads the same property, so the result shows what the field kept; the
    // trace names the property of a failing row.
    for (const auto& c : narrowing)
    {
        SCOPED_TRACE(c.name);
        std::int64_t in = c.in;
        property("cGenValues", c.name).mSet(&values, &in, 0);
        std::int64_t out = 0;
        property("cGenValues", c.name).mGet(&values, &out, 0);
        EXPECT_EQ(out, c.out);
    }

    // Aligned raw storage serves as the string slot. The Name get builds a cDeltaString in it and
    // the Text set reads from it; only after that is it destroyed by hand. The round trip carries
    // a name into the text field.
    alignas(cDeltaString) unsigned char text[sizeof(cDeltaString)];
    values.mName = cFxName<char>("plate");
    property("cGenValues", "Name").mGet(&values, text, 0);
    EXPECT_EQ(cFxString<char>(*reinterpret_cast<cDeltaString*>(text)), cFxString<char>("plate"));
    property("cGenValues", "Text").mSet(&values, text, 0);
    reinterpret_cast<cDeltaString*>(text)->~cDeltaString();
    EXPECT_EQ(values.mText, cFxString<char>("plate"));

    // Enum slots are 32-bit and take the negative enumerator as it is; a bool slot is a single
    // byte, here 1.
    std::int32_t mode = GEN_MODE_BACK;
    property("cGenValues", "Mode").mSet(&values, &mode, 0);
    EXPECT_EQ(values.mMode, GEN_MODE_BACK);
    std::uint8_t flag = 1;
    property("cGenValues", "Flag").mSet(&values, &flag, 0);
    EXPECT_TRUE(values.mFlag);
}

// Read-only and write-only values have only the thunk they name; reading a
// write-only value through the registry leaves the slot as it was.
TEST_F(GeneratorTest, ReadOnlyAndWriteOnlyValues)
{
    // Fixed has only a getter and Hidden only a setter, so one thunk of each record is null. The
    // class handle's invoke calls still accept both: the Hidden get leaves the slot at 99, and the
    // Fixed set goes through before the Fixed get writes 7.
    EXPECT_EQ(property("cGenValues", "Fixed").mSet, nullptr);
    EXPECT_EQ(property("cGenValues", "Hidden").mGet, nullptr);
    cGenValues values;
    const cDeltaClass clazz = classNamed("cGenValues");
    std::int64_t slot = 12;
    clazz.findProperty(cFxName<char>("Hidden")).invokeSet(&values, &slot, 0);
    EXPECT_EQ(values.mHidden, 12);
    slot = 99;
    clazz.findProperty(cFxName<char>("Hidden")).invokeGet(&values, &slot, 0);
    EXPECT_EQ(slot, 99);
    clazz.findProperty(cFxName<char>("Fixed")).invokeSet(&values, &slot, 0);
    clazz.findProperty(cFxName<char>("Fixed")).invokeGet(&values, &slot, 0);
    EXPECT_EQ(slot, 7);
}

TEST_F(GeneratorTest, ArrayFormsHaveTheirThunks)
{
    // One row for each array or pointer form, with the thunks it should have. Flags leave out
    // kDeltaResolved, and 0x20000 appears on exactly the rows that expect an address thunk.
    const struct
    {
        const char* clazz;
        const char* name;
        std::uint32_t flags;
        bool setCount, get, set, insert, address;
    } cases[] = {
        {"cGenValues", "Triple", 0x400, false, true, true, false, false},
        {"cGenValues", "List", 0x20400, true, true, true, false, true},
        {"cGenValues", "Point", 0x20000, false, true, true, false, true},
        {"cGenHolder", "Shape", 0x600, false, true, false, true, false},
        {"cGenHolder", "Values", 0x600, true, true, false, false, false},
        {"cGenHolder", "Owned", 0x200, false, true, true, false, false},
        {"cGenHolder", "Target", 0, false, true, true, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const sDeltaProperty& record = property(c.clazz, c.name);
        EXPECT_EQ(record.mFlags & ~kDeltaResolved, c.flags);
        // A count getter is expected exactly when the array flag is set. Triple therefore has one
        // even though it has no count setter.
        EXPECT_EQ(record.mGetCount != nullptr, (c.flags & kDeltaPropertyArray) != 0);
        EXPECT_EQ(record.mSetCount != nullptr, c.setCount);
        EXPECT_EQ(record.mGet != nullptr, c.get);
        EXPECT_EQ(record.mSet != nullptr, c.set);
        EXPECT_EQ(record.mInsert != nullptr, c.insert);
        EXPECT_EQ(record.mGetAsPointer != nullptr, c.address);
    }

    cGenValues values;
    // Triple's count is its fixed size of 3. List's count is whatever setListCount stored, here 2,
    // and its address thunk points at the element itself.
    EXPECT_EQ(property("cGenValues", "Triple").mGetCount(&values), 3);
    property("cGenValues", "List").mSetCount(&values, 2);
    std::int64_t element = 8;
    property("cGenValues", "List").mSet(&values, &element, 1);
    EXPECT_EQ(values.mList[1], 8);
    EXPECT_EQ(property("cGenValues", "List").mGetCount(&values), 2);
    EXPECT_EQ(property("cGenValues", "List").mGetAsPointer(&values, 1), &values.mList[1]);
    EXPECT_EQ(property("cGenValues", "Point").mGetAsPointer(&values, 0), &values.mPoint);

    cGenHolder holder;
    cGenSquare* square = new cGenSquare();
    // The insert takes the address of a void* that already holds the base-class pointer. From then
    // on the holder owns the square and deletes it in its destructor.
    void* pointer = static_cast<cGenShape*>(square);
    property("cGenHolder", "Shape").mInsert(&holder, &pointer, nullptr);
    EXPECT_EQ(holder.mShapeCount, 1);
    EXPECT_EQ(holder.mShapes[0], square);
    property("cGenHolder", "Values").mSetCount(&holder, 2);
    // A class-typed element comes back from the get as its address, written into a void* slot.
    void* address = nullptr;
    property("cGenHolder", "Values").mGet(&holder, &address, 1);
    EXPECT_EQ(address, &holder.mValues[1]);
}

// Must show: the first base is reached without adjustment, the second
// through its cast; null stays null.
TEST_F(GeneratorTest, AClassWithTwoBases)
{
    // Bases are listed in declaration order. The first cast returns the same address, while the
    // second must step past the cGenSquare part. A null input stays null rather than being offset.
    const sDeltaClass& picture = *classNamed("cGenPicture").getRecord();
    ASSERT_EQ(picture.mBaseCount, 2);
    EXPECT_STREQ(picture.mBases[0].mBase.get()->mName, "cGenSquare");
    EXPECT_STREQ(picture.mBases[1].mBase.get()->mName, "cDeltaBlobOwner");
    ASSERT_EQ(picture.mPropertyCount, 2); // Id, then Side
    cGenPicture object;
    EXPECT_EQ(picture.mBases[0].mCastToBase(&object), &object);
    EXPECT_EQ(picture.mBases[1].mCastToBase(&object), static_cast<cDeltaBlobOwner*>(&object));
    EXPECT_NE(picture.mBases[1].mCastToBase(&object), static_cast<void*>(&object));
    EXPECT_EQ(picture.mBases[1].mCastToBase(nullptr), nullptr);
    std::int64_t id = 5;
    // Id is declared on cGenShape yet is found through cGenPicture's handle, and the set lands in
    // the object's shape part.
    classNamed("cGenPicture").findProperty(cFxName<char>("Id")).invokeSet(&object, &id, 0);
    EXPECT_EQ(object.mId, 5);

    // A pure virtual makes cGenShape abstract and polymorphic, so it has no factory. Its
    // most-derived cast follows the dynamic type back to the start of the cGenPicture and reports
    // that type.
    const sDeltaClass& shape = *classNamed("cGenShape").getRecord();
    EXPECT_EQ(shape.mFlags & ~kDeltaResolved, kDeltaClassPolymorphic | kDeltaClassAbstract);
    EXPECT_EQ(shape.mNew, nullptr);
    const std::type_info* type = nullptr;
    EXPECT_EQ(shape.mCastMostDerived(static_cast<cGenShape*>(&object), type), &object);
    EXPECT_EQ(*type, typeid(cGenPicture));
}

TEST_F(GeneratorTest, VectorLikeClassesAndConversions)
{
    // The vector record has three float elements: index 2 reads mZ, and construction fills mX, mY
    // and mZ in order. The later call with a null destination only has to return.
    sDeltaType* vector = getTypeMetaData_cGenVector3();
    EXPECT_EQ(vector->mKind & kDeltaKindMask, DELTA_KIND_VECTOR);
    const sDeltaVectorType& elements = *vector->mVector.get();
    EXPECT_EQ(elements.mElementCount, 3);
    cGenVector3 v(1.0f, 2.0f, 3.0f);
    float out = 0;
    elements.mGetElement(&v, &out, 2);
    EXPECT_EQ(out, 3.0f);
    const float in[3] = {4.0f, 5.0f, 6.0f};
    alignas(cGenVector3) unsigned char storage[sizeof(cGenVector3)];
    elements.mConstructFromElements(storage, const_cast<float*>(in), 3);
    EXPECT_EQ(reinterpret_cast<cGenVector3*>(storage)->mY, 5.0f);
    elements.mConstructFromElements(nullptr, const_cast<float*>(in), 3);

    // The conversion operator is the only member function. Its return type is the very record of
    // cGenVector3, and invoking it writes the address of the returned reference into the result
    // slot.
    const sDeltaClass& wrapper = *classNamed("cGenWrapper").getRecord();
    ASSERT_EQ(wrapper.mMemberFunctionCount, 1);
    const sDeltaMemberFunction& conversion = *wrapper.mMemberFunctions[0].mFunction.get();
    EXPECT_EQ(conversion.mFlags & ~kDeltaResolved, 0x30000u);
    EXPECT_STREQ(conversion.mName, "operator const class cGenVector3 &");
    EXPECT_EQ(conversion.mReturnType.get(), vector);
    cGenWrapper object;
    void* result = nullptr;
    conversion.mInvoke(&object, &result, nullptr);
    EXPECT_EQ(result, &object.mVector);
}

TEST_F(GeneratorTest, AttributesHoldTheirDefaults)
{
    // The list is built on the first call and the same pointer is returned after that.
    const sDeltaAttributeList* shortDefault = property("cGenValues", "Short").mAttributes();
    ASSERT_EQ(shortDefault->mCount, 1);
    EXPECT_EQ(property("cGenValues", "Short").mAttributes(), shortDefault); // built once
    EXPECT_EQ(dynamic_cast<cDeltaDefaultValue<short>&>(*shortDefault->mAttributes[0]).getDefaultValue(), -1);
    EXPECT_EQ(dynamic_cast<cDeltaDefaultValue<float>&>(
                  *property("cGenValues", "Float").mAttributes()->mAttributes[0])
                  .getDefaultValue(),
              0.5f);
    EXPECT_TRUE(
        dynamic_cast<cDeltaDefaultValue<bool>&>(*property("cGenValues", "Flag").mAttributes()->mAttributes[0])
            .getDefaultValue());
    // An enum default is held as a 16-bit string naming the enumerator; it is narrowed to 8 bits
    // here for the comparison.
    const auto& mode = dynamic_cast<cDeltaDefaultValue<cFxString<char16_t>>&>(
        *property("cGenValues", "Mode").mAttributes()->mAttributes[0]);
    EXPECT_EQ(cFxString<char>(mode.getDefaultValue()), cFxString<char>("GEN_MODE_ON"));
    // Owning and referring pointers carry different marker attributes. Long has no attribute
    // function at all, rather than an empty list.
    EXPECT_NE(dynamic_cast<cDeltaOnlyOwner*>(property("cGenHolder", "Shape").mAttributes()->mAttributes[0]),
              nullptr);
    EXPECT_NE(dynamic_cast<cDeltaDefaultNullReference*>(
                  property("cGenHolder", "Target").mAttributes()->mAttributes[0]),
              nullptr);
    EXPECT_EQ(property("cGenValues", "Long").mAttributes, nullptr);
}

// Pointer and reference spellings give one registry name, and the names of
// the generated functions carry the spelling's characters as codes.
TEST_F(GeneratorTest, PointerAndReferenceShareTheirName)
{
    // Pointer and reference records are separate objects that share one name. findType returns the
    // pointer's record, which SetUpTestSuite registers before the reference's.
    sDeltaType* pointer = getTypeMetaData_cGenShape_32__42_();
    sDeltaType* reference = getTypeMetaData_cGenShape_32__38__32_();
    EXPECT_NE(pointer, reference);
    EXPECT_EQ(cDeltaType(pointer).getName(), cFxName<char>("cGenShape*"));
    EXPECT_EQ(cDeltaType(reference).getName(), cFxName<char>("cGenShape*"));
    EXPECT_EQ(cDeltaMetaDataRegistry::getRegistered().findType(cFxName<char>("cGenShape*")), pointer);
}

} // namespace
