// Mailboxes between Lua states.

#include "game/script/post_office.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "game/script/persistence.h"
#include "game/script/script.h"
#include "tests/game/script/script_test_support.h"
#include "tests/support/threaded_tests.h"

namespace
{
using Script::cPostOffice;
using Script::cScript;

// Tests for the post office that passes values between Lua states. The fixture builds two cScript
// states, a receiver and a sender, each with the post office and persistence bindings opened. A
// test creates mailboxes in the receiver with a callback and sends from the sender or from another
// thread. It then calls checkPendingMail in the receiver to run the callback on each queued value.
// The post office is one process-wide object reached through cPostOffice::getIt(), so its records
// outlive a test. TearDown destroys the sender, then the receiver, then checks that each of the
// kMaxMailboxes records has no owner left, so the next test finds every slot free.
class PostOfficeTest : public ::testing::Test
{
protected:
    std::unique_ptr<cScript> mReceiver = makeState("receiver");
    std::unique_ptr<cScript> mSender = makeState("sender");

    // Opens the tolua post office bindings and the persistence library, then sets the stack top to
    // 0 so that anything the openers left is discarded and tests start on an empty stack.
    static std::unique_ptr<cScript> makeState(const char* name)
    {
        auto script = std::make_unique<cScript>(name);
        script->exposeCppFuncs(Script::tolua_cPostOffice_open);
        script->exposeCppFuncs(Script::luaopen_persistence);
        lua_settop(script->getLuaState(), 0);
        return script;
    }

    void TearDown() override
    {
        mSender.reset();
        mReceiver.reset();
        // Closing a state destroys its mailboxes.
        for (int i = 0; i < cPostOffice::kMaxMailboxes; ++i)
            EXPECT_EQ(cPostOffice::getIt()->getRecord(i).mOwner, nullptr) << i;
    }
};

TEST_F(PostOfficeTest, NamesAreUniqueOrMadeUnique)
{
    // With 'n' and 'n_0' both taken, the fourth argument true gives 'n_1', so the suffix skips
    // names already in use. Without that argument a duplicate name raises instead.
    run(*mReceiver, "local cb = function() end\n"
                    "m1 = postOffice:createMailbox('n', nil, cb)\n"
                    "m2 = postOffice:createMailbox('n_0', nil, cb)\n"
                    "m3 = postOffice:createMailbox('n', nil, cb, true)");
    EXPECT_EQ(eval(*mReceiver, "m3.name"), "n_1");
    EXPECT_NE(
        eval(*mReceiver, "select(2, pcall(postOffice.createMailbox, postOffice, 'n', nil, function() end))")
            .find("attempt to create duplicate Mailbox name (n)"),
        std::string::npos);
}

TEST_F(PostOfficeTest, MessagesArriveInOrderAsCopies)
{
    // The callback gets the owner table given at creation as its first argument. Each message
    // arrives as a persisted copy, so the self-referencing table keeps its cycle, and the change
    // to t[1] after sending never reaches the receiver. Checking by name through postOffice with
    // nothing queued calls nothing.
    run(*mReceiver,
        "got = {}\n"
        "owner = { tag = 'me' }\n"
        "box = postOffice:createMailbox('inbox', owner, function(self, v) got[#got + 1] = { self, v } end)");
    run(*mSender, "local t = { 1 } t.self = t\n"
                  "postOffice:send('inbox', t)\n"
                  "postOffice:send('inbox', 'second')\n"
                  "assert(postOffice:trySend('inbox', 3))\n"
                  "t[1] = 'changed after sending'");
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "#got"), "3");
    EXPECT_EQ(eval(*mReceiver, "got[1][1] == owner and got[1][2][1]"), "1");
    EXPECT_EQ(eval(*mReceiver, "got[1][2].self == got[1][2]"), "true");
    EXPECT_EQ(eval(*mReceiver, "got[2][2] .. got[3][2]"), "second3");
    run(*mReceiver, "got = {} postOffice:checkPendingMail('inbox')");
    EXPECT_EQ(eval(*mReceiver, "#got"), "0");
}

TEST_F(PostOfficeTest, MailToADestroyedMailboxIsDropped)
{
    // Mail queued before destroyMailbox is thrown away, and a mailbox recreated under the same
    // name starts empty, so got stays 0.
    run(*mReceiver, "got = 0\n"
                    "box = postOffice:createMailbox('gone', nil, function(v) got = got + 1 end)");
    run(*mSender, "postOffice:send('gone', 1)");
    run(*mReceiver, "postOffice:destroyMailbox('gone')\n"
                    "box:checkPendingMail()\n"
                    "again = postOffice:createMailbox('gone', nil, function(v) got = got + 10 end)\n"
                    "again:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "got"), "0");
    // The old mailbox table never reaches the new mailbox in its record.
    run(*mSender, "postOffice:send('gone', 2)");
    // Checking through the old box table delivers nothing. Only the new mailbox receives the later
    // send, adding 10.
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "got"), "0");
    run(*mReceiver, "again:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "got"), "10");
    // For an unknown name, trySend returns false while send raises.
    EXPECT_EQ(eval(*mSender, "postOffice:trySend('nobody', 1)"), "false");
    EXPECT_NE(eval(*mSender, "select(2, pcall(postOffice.send, postOffice, 'nobody', 1))")
                  .find("cPostOffice cannot find mailbox \"nobody\""),
              std::string::npos);
}

TEST_F(PostOfficeTest, ThirtyTwoMailboxesAndThirtyTwoMessagesAtMost)
{
    // Filling all 32 slots makes the 33rd createMailbox raise; destroying 'b1' frees a slot that
    // 'b33' then takes.
    run(*mReceiver,
        "boxes = {}\n"
        "for i = 1, 32 do boxes[i] = postOffice:createMailbox('b' .. i, nil, function() end) end");
    EXPECT_NE(eval(*mReceiver, "select(2, pcall(postOffice.createMailbox, postOffice, 'b33', nil, print))")
                  .find("cPostOffice has run out of room for new mailboxes"),
              std::string::npos);
    run(*mReceiver, "postOffice:destroyMailbox('b1')\n"
                    "boxes[33] = postOffice:createMailbox('b33', nil, function() end)");

    // One mailbox holds 32 undelivered messages; the 33rd fails through trySend and raises through
    // send.
    run(*mSender, "for i = 1, 32 do assert(postOffice:trySend('b2', i)) end");
    EXPECT_EQ(eval(*mSender, "postOffice:trySend('b2', 33)"), "false");
    EXPECT_NE(eval(*mSender, "select(2, pcall(postOffice.send, postOffice, 'b2', 33))").find("is full"),
              std::string::npos);
}

ENGINE_TEST_STARTS_THREADS(PostOfficeTest, CallbackErrorReleasesTheLockAndKeepsLaterMessages);
TEST_F(PostOfficeTest, CallbackErrorReleasesTheLockAndKeepsLaterMessages)
{
    // The error at 'bad' propagates out of checkPendingMail after 'a' was delivered, and 'c' stays
    // queued.
    run(*mReceiver, "got = {}\n"
                    "box = postOffice:createMailbox('fragile', nil, function(v)\n"
                    "  if v == 'bad' then error('callback failed') end\n"
                    "  got[#got + 1] = v end)");
    run(*mSender,
        "postOffice:send('fragile', 'a') postOffice:send('fragile', 'bad') postOffice:send('fragile', 'c')");
    EXPECT_NE(eval(*mReceiver, "select(2, pcall(box.checkPendingMail, box))").find("callback failed"),
              std::string::npos);
    EXPECT_EQ(eval(*mReceiver, "table.concat(got)"), "a");
    // Another thread can take the lock again.
    std::thread other([&] { EXPECT_TRUE(cPostOffice::getIt()->trySend("fragile", "", 0)); });
    other.join();
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "table.concat(got)"), "ac");
}

TEST_F(PostOfficeTest, ACallbackMailingItsOwnMailboxIsAnsweredNextTime)
{
    // A callback that sends to its own mailbox does not see that message in the same
    // checkPendingMail call. It waits for the next call, so count goes 1 then 2 rather than
    // looping.
    run(*mReceiver, "count = 0\n"
                    "box = postOffice:createMailbox('echo', nil, function(v)\n"
                    "  count = count + 1 postOffice:send('echo', v + 1) end)");
    run(*mSender, "postOffice:send('echo', 1)");
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "count"), "1");
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "count"), "2");
}

TEST_F(PostOfficeTest, SendingAValueThatCannotBePersistedQueuesNothing)
{
    // The persistence of a table holding a C function fails inside send, which raises and queues
    // nothing.
    run(*mReceiver, "got = 0 box = postOffice:createMailbox('strict', nil, function() got = got + 1 end)");
    EXPECT_NE(eval(*mSender, "select(2, pcall(postOffice.send, postOffice, 'strict', { print }))")
                  .find("Attempt to persist a C function"),
              std::string::npos);
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "got"), "0");
    // Calling checkPendingMail with a number as self raises rather than treating it as a mailbox.
    EXPECT_NE(eval(*mReceiver, "select(2, pcall(box.checkPendingMail, 5))")
                  .find("non table passed to lua_mailboxCheckPendingMail"),
              std::string::npos);
}

// A sender on another thread while the owner delivers.
ENGINE_TEST_STARTS_THREADS(PostOfficeTest, SendsFromAnotherThreadAllArrive);
TEST_F(PostOfficeTest, SendsFromAnotherThreadAllArrive)
{
    // The sender thread sends 1 to 200 through the sender state and retries each value while the
    // 32-message mailbox is full. The receiver drains until sum reaches 200 * 201 / 2 = 20100.
    run(*mReceiver, "sum = 0 box = postOffice:createMailbox('busy', nil, function(v) sum = sum + v end)");
    // Both loops give up at the shared 30-second deadline, so a hang ends as a failed expectation
    // instead of a stuck test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::thread sender(
        [&]
        {
            for (int i = 1; i <= 200; ++i)
            {
                while (eval(*mSender, ("postOffice:trySend('busy', " + std::to_string(i) + ")").c_str()) !=
                       "true")
                {
                    if (std::chrono::steady_clock::now() > deadline)
                        return;
                    std::this_thread::yield();
                }
            }
        });
    while (eval(*mReceiver, "sum") != "20100" && std::chrono::steady_clock::now() < deadline)
    {
        run(*mReceiver, "box:checkPendingMail()");
        std::this_thread::yield();
    }
    sender.join();
    // One more check after join picks up any message sent after the receiver's last drain.
    run(*mReceiver, "box:checkPendingMail()");
    EXPECT_EQ(eval(*mReceiver, "sum"), "20100");
}

} // namespace
