// The screen cursor: remote 1's keys as cursor bits with their edges, and the
// location's validity at the screen's edges.

#include "services/input/cursor.h"

#include <gtest/gtest.h>

#include "scriptapi/script_structs.h"
#include "tests/services/input/input_test_support.h"

namespace
{

// Each test starts the input manager, and frame() feeds one record to remote 1, then advances the
// manager and the cursor by 0.1 s on a running clock.
class CursorTest : public InputTest
{
protected:
    void SetUp() override
    {
        InputTest::SetUp();
        ASSERT_TRUE(cInputManager::init());
    }
    void frame(const KPADStatus& record)
    {
        setLive(0, record);
        cInputManager::update(mTime, 0.1f);
        // The cursor is updated after the manager in the same frame, so the bits it reports
        // already follow this frame's record.
        Cursor::update(mTime, 0.1f);
        mTime += 0.1f;
    }
    float mTime = 0.0f;
};

TEST_F(CursorTest, RemoteOnesKeysBecomeCursorBits)
{
    const struct
    {
        uint32_t key;
        uint32_t bit;
    } cases[] = {
        {0x0800, 0x002}, {0x0400, 0x004}, {0x0200, 0x008}, {0x0100, 0x010}, {0x1000, 0x020}, {0x8000, 0x040},
        {0x0010, 0x080}, {0x0001, 0x100}, {0x0002, 0x200}, {0x0008, 0x400}, {0x0004, 0x800}, {0x2000, 0x000},
    };
    // Each case starts from a released frame so the press is a fresh edge. A second held frame
    // must clear just-pressed, and the release must report the same bit as just released. Key
    // 0x2000 maps to no bit, so all four reads are zero for it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.key);
        frame(held(0));
        frame(held(c.key));
        EXPECT_EQ(Cursor::getButtons(), c.bit);
        EXPECT_EQ(Cursor::getButtonsJustPressed(), c.bit);
        frame(held(c.key));
        EXPECT_EQ(Cursor::getButtonsJustPressed(), 0u);
        frame(held(0));
        EXPECT_EQ(Cursor::getButtonsJustReleased(), c.bit);
    }
}

TEST_F(CursorTest, TheLocationIsValidFromColumnZeroToBeforeTheWidth)
{
    const struct
    {
        float x;
        float y;
        bool valid;
    } cases[] = {{-1.0f, 0.0f, true}, {1.0f, 0.0f, false}, {0.0f, -1.0f, true}, {0.0f, 1.0f, false}};
    // Valid pointer coordinates map to (x + 1) * 320 and (y + 1) * 224. So -1 lands on column 0
    // and is valid, while 1 lands on 640, the width itself, and is rejected.
    for (const auto& c : cases)
    {
        // Folds both coordinates into one traced number, for example (-1, 0) gives -10 and (0, 1)
        // gives 1.
        SCOPED_TRACE(c.x * 10 + c.y);
        frame(pointingAt(c.x, c.y));
        cFxVector2 location(-5.0f, -5.0f);
        EXPECT_EQ(Cursor::getLocation(location), c.valid);
        Script::sVector vector;
        vector.mX = vector.mY = 9.0f;
        EXPECT_EQ(Cursor::getLocationWithChecks(vector), c.valid);
        if (c.valid)
        {
            EXPECT_EQ(location.x, (c.x + 1.0f) * 320.0f);
            EXPECT_EQ(vector.mY, (c.y + 1.0f) * 224.0f);
        }
        else
        {
            EXPECT_EQ(location.x, -5.0f); // untouched
            // Unlike getLocation, the checked variant zeroes its vector when the location is
            // invalid.
            EXPECT_EQ(vector.mX, 0.0f);
            EXPECT_EQ(vector.mY, 0.0f);
        }
    }
}

TEST_F(CursorTest, TheRollIsKeptFromTheLastValidFrame)
{
    KPADStatus record = pointingAt(0.0f, 0.0f);
    record.horizon = {-1.0f, 0.0f};
    frame(record);
    EXPECT_NEAR(Cursor::getRotation(), 3.1415927f, 1e-6f);
    // The second record changes the horizon but clears pointerValid, so the roll must stay at pi
    // from the first frame.
    record.horizon = {0.0f, 1.0f};
    record.pointerValid = 0;
    frame(record);
    EXPECT_NEAR(Cursor::getRotation(), 3.1415927f, 1e-6f);
}

TEST_F(CursorTest, WithoutAControllerThereIsNeitherLocationNorButton)
{
    // A is held when the controller goes away. The switch only acts inside the next update, so
    // that update drops the buttons and reports A once as just released.
    frame(held(eWiiKey_A));
    cInputManager::changeInputController(eWiiController_none4);
    frame(pointingAt(0.0f, 0.0f));
    cFxVector2 location(0.0f, 0.0f);
    EXPECT_FALSE(Cursor::getLocation(location));
    EXPECT_EQ(Cursor::getButtons(), 0u);
    EXPECT_EQ(Cursor::getButtonsJustReleased(), Cursor::kButtonA);
}

} // namespace
