/*
 * Exercises cDeltaAccessor, which pairs a registry type (looked up with typeNamed) with a raw
 * address and reads, writes and converts the value stored there. Stores and fetches are checked
 * for saturation, truncation, text parsing and enum member names. Pointer tests check that object
 * addresses are adjusted to the pointed-to base across multiple inheritance. Other tests cover
 * creating and destroying objects by class name or pseudonym, moving to the most derived class or
 * a base part, and invoking property insert, count, set and get on a container. The death tests
 * check that each misuse ends the process with exit code 255 and a specific STOP message.
 */
#include "reflection/values/accessor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/memory/memory_config.h"
#include "reflection/types/metadata_registry.h"
#include "tests/reflection/stop_text.h"
#include "tests/reflection/test_records.h"

namespace
{

using namespace test_records;

// Converts each char16_t to char by a plain cast, so only ASCII text compares meaningfully; any
// wider character keeps just its low byte.
std::string narrowInAccessor(const cFxString<char16_t>& s)
{
    std::string out;
    for (int i = 0; i < s.length(); ++i)
        out += static_cast<char>(s.getCStr()[i]);
    return out;
}

// A value slot of the largest working size of a value type, 64-bit aligned.
struct Slot
{
    // Zero-initialised here, but the store test refills it with 0xAB so any byte an assignment
    // leaves unwritten shows up in the readback.
    alignas(8) unsigned char bytes[8] = {};
    // Copies the first sizeof(V) bytes out with memcpy, which avoids aliasing and alignment issues
    // when reading the slot as another type.
    template <class V> V as() const
    {
        V value;
        std::memcpy(&value, bytes, sizeof(value));
        return value;
    }
};

TEST(Accessor, StoresConvertedToTheSlotsKind)
{
    // One assignment per case; the lambda lets each case call a different assign overload on the
    // same kind of accessor.
    struct Case
    {
        const char* type;
        void (*assign)(const cDeltaAccessor&);
        std::int64_t expected; // the slot read back as the kind's integer
    };
    // The expectations read all eight bytes for integer kinds, so those kinds write a full 64-bit
    // value: 1e300 into sInt32 clamps to the int64 maximum, and char -1 into sUInt32 reads back as
    // -1. Floats truncate toward zero (-2.7 gives -2), and text accepts a signed hex prefix
    // ("-0x1F" gives -31).
    const Case cases[] = {
        {"sInt16", [](const cDeltaAccessor& a) { a.assignFloat(-2.7); }, -2},
        {"sInt16", [](const cDeltaAccessor& a) { a.assignString(u"0x1F"); }, 31},
        {"sInt16", [](const cDeltaAccessor& a) { a.assignString(u"-0x1F"); }, -31},
        {"sInt16", [](const cDeltaAccessor& a) { a.assignString(u"abc"); }, 0},
        {"sInt32", [](const cDeltaAccessor& a) { a.assignFloat(1e300); },
         std::numeric_limits<std::int64_t>::max()},
        {"sInt32", [](const cDeltaAccessor& a) { a.assignChar(static_cast<char>(-3)); }, -3},
        {"sUInt32", [](const cDeltaAccessor& a) { a.assignFloat(-1.0); }, 0},
        {"sUInt32", [](const cDeltaAccessor& a) { a.assignChar(static_cast<char>(-1)); }, -1},
        {"sUInt8", [](const cDeltaAccessor& a) { a.assignInt(-1); }, -1},
        // Text is parsed as a number: "true" has no digit, "2" is not zero.
        {"bool", [](const cDeltaAccessor& a) { a.assignString(u"true"); }, 0},
        {"bool", [](const cDeltaAccessor& a) { a.assignString(u"2"); }, 1},
        {"bool", [](const cDeltaAccessor& a) { a.assignFloat(0.5); }, 1},
        // Enums take a member name, else the number the text holds.
        {"eTestMode", [](const cDeltaAccessor& a) { a.assignString(u"TEST_MODE_FAR"); }, 5},
        {"eTestMode", [](const cDeltaAccessor& a) { a.assignString(u"TEST_MODE_NONE"); }, -1},
        {"eTestMode", [](const cDeltaAccessor& a) { a.assignString(u"9"); }, 9},
        {"eTestMode", [](const cDeltaAccessor& a) { a.assignString(u"test_mode_far"); }, 0},
        {"eTestMode", [](const cDeltaAccessor& a) { a.assignFloat(-1e20); },
         std::numeric_limits<std::int32_t>::min()},
    };
    for (const Case& c : cases)
    {
        const cDeltaType type = typeNamed(c.type);
        ASSERT_TRUE(type.getExists()) << c.type;
        Slot slot;
        // Fills the slot with a non-zero pattern, so a store that wrote too few bytes fails
        // instead of passing on leftover zeros.
        std::memset(slot.bytes, 0xAB, sizeof(slot.bytes));
        const cDeltaAccessor accessor(type, slot.bytes);
        c.assign(accessor);
        std::int64_t stored = 0;
        // The kind sets how many bytes the store is expected to own: one for bool, four for enums,
        // eight for every other value kind.
        switch (type.getKind())
        {
        case DELTA_KIND_BOOL:
            stored = slot.as<std::uint8_t>();
            break;
        case DELTA_KIND_ENUM:
            stored = slot.as<std::int32_t>();
            break;
        default:
            stored = slot.as<std::int64_t>();
            break;
        }
        // &c - cases is the index of the failing case in the table.
        EXPECT_EQ(stored, c.expected) << "case on " << c.type << " #" << (&c - cases);
    }
}

TEST(Accessor, FetchesConvertedFromTheSlotsKind)
{
    Slot slot;
    const cDeltaAccessor float64(typeNamed("sFloat64"), slot.bytes);
    float64.assignFloat(1e300);
    // 1e300 saturates to the largest long long rather than wrapping, and -5.0 fetched as unsigned
    // clamps to 0.
    EXPECT_EQ(float64.retrieveInt(), std::numeric_limits<long long>::max());
    float64.assignFloat(-5.0);
    EXPECT_EQ(float64.retrieveUInt(), 0u);
    float64.assignFloat(-2.5);
    EXPECT_EQ(float64.retrieveInt(), -2);
    // -2.5 fetched as an integer truncates to -2, while its text keeps the fraction as "-2.5".
    EXPECT_EQ(narrowInAccessor(float64.retrieveString()), "-2.5");

    const cDeltaAccessor flag(typeNamed("bool"), slot.bytes);
    flag.assignInt(7);
    // 7 stored into a bool becomes true, so its text is "1" and its float is 1.0.
    EXPECT_EQ(narrowInAccessor(flag.retrieveString()), "1");
    EXPECT_EQ(flag.retrieveFloat(), 1.0);

    const cDeltaAccessor mode(typeNamed("eTestMode"), slot.bytes);
    mode.assignInt(5);
    // 5 has a member name and prints as TEST_MODE_FAR; 3 has none and falls back to its digits.
    EXPECT_EQ(narrowInAccessor(mode.retrieveString()), "TEST_MODE_FAR");
    mode.assignInt(3);
    EXPECT_EQ(narrowInAccessor(mode.retrieveString()), "3");
    mode.assignInt(-1);
    // -1 fetched as unsigned gives all bits set, so the enum value is sign-extended, not clamped
    // to zero as the float case was.
    EXPECT_EQ(mode.retrieveUInt(), std::numeric_limits<unsigned long long>::max());

    const cDeltaAccessor uint8(typeNamed("sUInt8"), slot.bytes);
    uint8.assignUInt(0x1234);
    // 0x1234 stored into sUInt8 keeps only its low byte, 0x34.
    EXPECT_EQ(uint8.retrieveChar(), 0x34);
}

TEST(Accessor, StringSlotsHoldTextBothWays)
{
    // The accessor does not construct the string, so it is placement-constructed in raw storage
    // here and its destructor is called by hand at the end of the test.
    alignas(cFxString<char16_t>) unsigned char storage[sizeof(cFxString<char16_t>)];
    auto* text = ::new (storage) cFxString<char16_t>();
    const cDeltaAccessor string(typeNamed("cDeltaString"), storage);

    EXPECT_EQ(string.retrieveChar(), 0); // empty
    // Storing a number into a string slot writes its decimal text, and fetching parses that text
    // back.
    string.assignInt(-42);
    EXPECT_EQ(narrowInAccessor(*text), "-42");
    EXPECT_EQ(string.retrieveInt(), -42);
    string.assignString(u"\u0141x");
    EXPECT_EQ(string.retrieveChar(), 0x41); // the low 8 bits of the first character
    string.assignFloat(0.5);
    EXPECT_EQ(narrowInAccessor(string.retrieveString()), "0.5");

    // Every value kind converts into the string through its text.
    Slot slot;
    const cDeltaAccessor mode(typeNamed("eTestMode"), slot.bytes);
    mode.assignInt(-1);
    // convertFrom into a string goes through the source's text, so enum -1 arrives as its member
    // name.
    string.convertFrom(mode);
    EXPECT_EQ(narrowInAccessor(*text), "TEST_MODE_NONE");
    // Releases the string's buffer; the storage is a stack array, so nothing else would do so.
    text->~cFxString<char16_t>();
}

TEST(Accessor, ConvertFromFollowsTheTargetKind)
{
    Slot source;
    Slot target;
    const cDeltaAccessor from(typeNamed("sFloat32"), source.bytes);
    // 3.75 stored as sFloat32 and then converted into sInt8 truncates to 3.
    from.assignFloat(3.75);

    const cDeltaAccessor toInt(typeNamed("sInt8"), target.bytes);
    toInt.convertFrom(from);
    EXPECT_EQ(target.as<std::int64_t>(), 3);

    const cDeltaAccessor toMode(typeNamed("eTestMode"), target.bytes);
    // Reuses the source bytes as an sInt32, overwriting the float stored earlier.
    const cDeltaAccessor name(typeNamed("sInt32"), source.bytes);
    name.assignInt(5);
    toMode.convertFrom(name); // through the text "5"
    EXPECT_EQ(target.as<std::int32_t>(), 5);

    // A default-constructed accessor has no type; convertFrom leaves it untouched, and fetches
    // give 0 and empty text instead of stopping.
    const cDeltaAccessor empty;
    empty.convertFrom(from); // no type: nothing
    EXPECT_EQ(empty.retrieveInt(), 0);
    EXPECT_EQ(narrowInAccessor(empty.retrieveString()), "");
}

TEST(Accessor, PointerToASecondBaseStoresTheAdjustedAddress)
{
    cTestDerived derived;
    void* slot = nullptr;
    // The accessor addresses the void* variable itself, so assignments to it change what slot
    // points at.
    const cDeltaAccessor pointer(typeNamed("cTestBaseB*"), &slot);
    pointer.assignReferenceToObject(cDeltaAccessor(typeNamed("cTestDerived"), &derived));
    cTestBaseB* expected = &derived;
    // Guards the premise: if cTestBaseB sat at the start of cTestDerived, the adjustment below
    // would prove nothing.
    ASSERT_NE(static_cast<void*>(expected), static_cast<void*>(&derived));
    EXPECT_EQ(slot, static_cast<void*>(expected));

    // A cross cast: the object given through its other base.
    slot = nullptr;
    // Given through cTestBaseA, the object is still found and its cTestBaseB part stored, the same
    // address as the direct upcast.
    pointer.assignReferenceToObject(
        cDeltaAccessor(typeNamed("cTestBaseA"), static_cast<cTestBaseA*>(&derived)));
    EXPECT_EQ(slot, static_cast<void*>(expected));

    // Exactly the pointed-to type: the address itself.
    cTestBaseB base;
    pointer.assignReferenceToObject(cDeltaAccessor(typeNamed("cTestBaseB"), &base));
    EXPECT_EQ(slot, static_cast<void*>(&base));

    EXPECT_FALSE(pointer.getIsNullPointer());
    // goToReferenced yields an accessor of the pointee type at the stored address; it stops on a
    // null slot, as a death test below shows.
    const cDeltaAccessor referenced = pointer.goToReferenced();
    EXPECT_EQ(referenced.getType(), typeNamed("cTestBaseB"));
    EXPECT_EQ(referenced.getData(), static_cast<void*>(&base));

    void* copy = &derived;
    const cDeltaAccessor other(typeNamed("cTestBaseB*"), &copy);
    // assignPointer copies the pointer value from another pointer accessor, including null.
    other.assignPointer(pointer);
    EXPECT_EQ(copy, static_cast<void*>(&base));
    pointer.assignNullPointer();
    EXPECT_TRUE(pointer.getIsNullPointer());
    other.assignPointer(pointer);
    EXPECT_EQ(copy, nullptr);

    // An empty accessor reports false here, whereas a non-pointer type stops the program.
    EXPECT_FALSE(cDeltaAccessor().getIsNullPointer());
}

TEST(Accessor, CreateByNameOrPseudonymAndDestroy)
{
    // create allocates a new object of the named class; destroy deletes it and clears both the
    // type and the address.
    cDeltaAccessor created = cDeltaAccessor::create(cFxName<char>("cTestMoreDerived"));
    ASSERT_NE(created.getData(), nullptr);
    EXPECT_EQ(created.getType(), typeNamed("cTestMoreDerived"));
    created.destroy();
    EXPECT_FALSE(created.getExists());
    EXPECT_EQ(created.getData(), nullptr);

    cDeltaMetaDataRegistry& registry = cDeltaMetaDataRegistry::getRegistered();
    // The pseudonym table is set up only for the create call and shut down again right after; the
    // created accessor keeps the target type even after that.
    registry.shutdown();
    registry.initPseudonyms(*static_cast<cFxMemoryHeap*>(gHcMainMemory));
    registry.addPseudonym(cFxName<char>(kTestPseudonym), cFxName<char>(kTestPseudonymTarget));
    cDeltaAccessor renamed = cDeltaAccessor::create(cFxName<char>(kTestPseudonym));
    registry.shutdown();
    EXPECT_EQ(renamed.getType(), typeNamed("cTestValue"));
    renamed.destroy();

    // Not a class: nothing is deleted, the accessor still empties.
    std::int64_t value = 3;
    // destroy on a non-class type deletes nothing, so the stack variable keeps its value of 3.
    cDeltaAccessor number(typeNamed("sInt64"), &value);
    number.destroy();
    EXPECT_FALSE(number.getExists());
    EXPECT_EQ(value, 3);
}

TEST(Accessor, DestroyInPlaceRunsTheDestructorOnly)
{
    // The object lives in stack storage, so only its destructor may run; freeing the memory would
    // be wrong.
    alignas(cTestValue) unsigned char storage[sizeof(cTestValue)];
    auto* value = ::new (storage) cTestValue();
    value->mLabel = u"held";
    const cDeltaAccessor accessor(typeNamed("cTestValue"), storage);
    accessor.destroyInPlace(); // releases the label; asan would see a leak otherwise
    // The accessor keeps its type and address after destroyInPlace, unlike after destroy.
    EXPECT_TRUE(accessor.getExists());
}

TEST(Accessor, MostDerivedAndBaseParts)
{
    cTestMoreDerived object;
    const cDeltaAccessor throughBase(typeNamed("cTestBaseB"), static_cast<cTestBaseB*>(&object));
    // Starting from the cTestBaseB part, goToMostDerived finds the full object's class and its
    // starting address.
    const cDeltaAccessor mostDerived = throughBase.goToMostDerived();
    EXPECT_EQ(mostDerived.getType(), typeNamed("cTestMoreDerived"));
    EXPECT_EQ(mostDerived.getData(), static_cast<void*>(&object));

    // goToBaseClass adjusts the address to the cTestBaseA part; a class that is not a base of the
    // object yields an empty accessor.
    const cDeltaAccessor baseA = mostDerived.goToBaseClass(cDeltaClass(cFxName<char>("cTestBaseA")));
    EXPECT_EQ(baseA.getData(), static_cast<void*>(static_cast<cTestBaseA*>(&object)));
    EXPECT_FALSE(mostDerived.goToBaseClass(cDeltaClass(cFxName<char>("cTestValue"))).getExists());
    EXPECT_FALSE(cDeltaAccessor().goToMostDerived().getExists());
}

TEST(Accessor, ConversionOperatorReachesTheVectorClass)
{
    cTestRVector4 wrapper;
    const cDeltaAccessor accessor(typeNamed("cTestRVector4"), &wrapper);
    // cTestRVector4 reaches cFxVector4 through goToBaseClass; the resulting address is its mVector
    // member.
    const cDeltaAccessor vector = accessor.goToBaseClass(cDeltaClass(cFxName<char>("cFxVector4")));
    EXPECT_EQ(vector.getType(), typeNamed("cFxVector4"));
    EXPECT_EQ(vector.getData(), static_cast<void*>(&wrapper.mVector));
    EXPECT_FALSE(accessor.goToBaseClass(cDeltaClass(cFxName<char>("cFxVector2"))).getExists());
}

TEST(Accessor, PropertyOperationsOnTheDesignatedObject)
{
    cTestContainer container;
    const cDeltaAccessor object(typeNamed("cTestContainer"), &container);
    const cDeltaClass clazz(cFxName<char>("cTestContainer"));
    const cDeltaType pointerType = typeNamed("cTestBaseB*");

    // Items insert at the end whatever the key.
    void* element = new cTestBaseB();
    // A null pointer key: the insert appends at the end whatever the key holds.
    void* zero = nullptr;
    const cDeltaProperty items = clazz.findProperty(cFxName<char>("Items"));
    // The element pointer is passed through a pointer accessor over a local variable, and element
    // is then reused for the next insert.
    object.invokeInsertProperty(items, cDeltaAccessor(pointerType, &element),
                                cDeltaAccessor(pointerType, &zero));
    element = new cTestBaseB();
    object.invokeInsertProperty(items, cDeltaAccessor(pointerType, &element),
                                cDeltaAccessor(pointerType, &zero));
    // Two inserts leave two items, the second at index 1.
    EXPECT_EQ(container.mItemCount, 2);
    EXPECT_EQ(container.mItems[1], element);

    const cDeltaProperty children = clazz.findProperty(cFxName<char>("Children"));
    // The count is set to 1 first so that index 0 exists when it is set.
    object.invokeSetPropertyCount(children, 1);
    element = new cTestMoreDerived();
    void* slot = nullptr;
    const cDeltaAccessor pointer(pointerType, &slot);
    // Stores the cTestBaseB part of the cTestMoreDerived object, which is the pointer the
    // container keeps.
    pointer.assignReferenceToObject(cDeltaAccessor(typeNamed("cTestMoreDerived"), element));
    object.invokeSetProperty(children, pointer, 0);
    EXPECT_EQ(container.mChildCount, 1);
    EXPECT_EQ(container.mChildren[0], static_cast<cTestBaseB*>(static_cast<cTestMoreDerived*>(element)));

    void* read = nullptr;
    // Reads index 0 back into another pointer slot; it matches the adjusted address held in slot.
    object.invokeGetProperty(children, cDeltaAccessor(pointerType, &read), 0);
    EXPECT_EQ(read, slot);
}

// Each misuse stops the program with its message.
class AccessorDeathTest : public ::testing::Test
{
};

TEST_F(AccessorDeathTest, UnrelatedClassForAPointer)
{
    cTestValue unrelated;
    void* slot = nullptr;
    // Each EXPECT_EXIT runs its statement in a child process and matches the output against a
    // regex, so brackets, dots and asterisks in the expected text are escaped.
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("cTestBaseB*"), &slot)
                .assignReferenceToObject(cDeltaAccessor(typeNamed("cTestValue"), &unrelated));
        },
        testing::ExitedWithCode(255),
        "STOP\\[ERROR: Failed to convert from cTestValue to cTestBaseB pointer type\\.\nFILE: "
        "cFxException\n");
}

TEST_F(AccessorDeathTest, UnknownClassName)
{
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor::create(cFxName<char>("cTestNoSuchClass"));
        },
        testing::ExitedWithCode(255),
        "STOP\\[ERROR: Class cTestNoSuchClass was not recognised by Delta, this may be because the class has "
        "been "
        "removed from the project or renamed\\.\n");
}

TEST_F(AccessorDeathTest, AbstractClassCannotBeCreated)
{
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor::create(cFxName<char>("cDeltaBlobOwner"));
        },
        testing::ExitedWithCode(255),
        "STOP\\[ERROR: Class cDeltaBlobOwner is abstract and cannot be created\\.\n");
}

TEST_F(AccessorDeathTest, ValueConversionsOfClassesAndPointers)
{
    cTestValue value;
    void* slot = nullptr;
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("cTestValue"), &value).assignInt(5);
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Conversion to cTestValue failed\\.\n");
    // The expected text has nothing between "to" and "failed", and it is matched exactly as
    // written.
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("cTestBaseB*"), &slot).retrieveString();
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Conversion from cTestBaseB\\* to failed\\.\n");
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("cFxVector4"), &value).retrieveFloat();
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Conversion from cFxVector4 to failed\\.\n");
}

TEST_F(AccessorDeathTest, PointerOperationsOnOtherKindsAndNull)
{
    std::int64_t number = 0;
    void* slot = nullptr;
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("sInt32"), &number).getIsNullPointer();
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Type sInt32 is not a pointer\\.\n");
    // A pointer slot holding null stops on dereference rather than returning an empty accessor.
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("cTestBaseB*"), &slot).goToReferenced();
        },
        testing::ExitedWithCode(255), "STOP\\[ERROR: Attempt to dereference null pointer\\.\n");
    // assignNullPointer on a non-pointer type stops with the reference-assignment message.
    EXPECT_EXIT(
        {
            reflection_test::showStopText();
            cDeltaAccessor(typeNamed("sInt32"), &number).assignNullPointer();
        },
        testing::ExitedWithCode(255),
        "STOP\\[ERROR: Attempt to assign reference to non-pointer type sInt32\\.\n");
}

} // namespace
