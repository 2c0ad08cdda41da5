// The running sign-in record shared by the GUI thread and the receive thread.
#include "sign.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Kept as raw bytes, so the comparison does not depend on the encoding of this source file.
const std::string kChairmanSuffix = "\x28\xD6\xF7\xCF\xAF\x29";

TEST(SignData, NewRecordIsNotBegun)
{
    CSignData record;
    EXPECT_EQ(record.state(), -1);
    EXPECT_EQ(record.number(), 0);
    EXPECT_TRUE(record.signTime().empty());
    EXPECT_TRUE(record.names().empty());
}

TEST(SignData, SameNameCountsOnceAndChairmanSuffixMakesAnotherEntry)
{
    std::atomic<int> refresh{0};
    CSignData record;
    // The record is given the flag's address, so the flag is declared first and outlives it.
    record.setRefreshFlag(&refresh);
    record.AddUser("amy", 1);
    // Reading and clearing in one step means that the next check sees only what the repeated name
    // did.
    EXPECT_EQ(refresh.exchange(0), 1);
    record.AddUser("amy", 1);
    EXPECT_EQ(refresh.load(), 0) << "a name already present changes nothing";
    record.AddUser("amy", 0);
    // The suffix is part of the stored name, so the same name with the other flag value is a
    // second entry and the count becomes 2.
    EXPECT_EQ(record.names(), (std::vector<std::string>{"amy" + kChairmanSuffix, "amy"}));
    EXPECT_EQ(record.number(), 2);
}

TEST(SignData, ClearAfterFinishKeepsTimeAndRoom)
{
    std::atomic<int> refresh{0};
    CSignData record;
    record.setRefreshFlag(&refresh);
    record.BeginSign();
    EXPECT_EQ(record.state(), 1);
    record.setRoomID(9);
    record.AddContent("c");
    record.AddUser("amy", 0);
    // Clears what the earlier calls may have set, so the 1 below comes from FinishSign().
    refresh = 0;
    record.FinishSign();
    EXPECT_EQ(record.state(), 0);
    EXPECT_EQ(refresh.load(), 1);
    const std::string time = record.signTime();
    EXPECT_EQ(time.size(), 19u);

    record.Clear();
    EXPECT_EQ(record.state(), -1);
    EXPECT_EQ(record.number(), 0);
    EXPECT_TRUE(record.names().empty());
    EXPECT_TRUE(record.content().empty());
    EXPECT_EQ(record.signTime(), time);
    EXPECT_EQ(record.roomID(), 9);
}

TEST(SignData, NamesFromTwoThreadsAreAllCountedAndCopiesAreConsistent)
{
    // The prefixes differ, so no name is taken for a duplicate and the total must be exactly 4000;
    // a lost update would make it smaller.
    CSignData record;
    record.BeginSign();
    constexpr int kNamesPerThread = 2000;
    std::atomic<bool> adding{true};
    auto addNames = [&record](const std::string &prefix) {
        for (int i = 0; i < kNamesPerThread; ++i)
            record.AddUser(prefix + std::to_string(i), 0);
    };
    std::thread viewThread([&] {
        // The sign-in views copy the record while names arrive.
        while (adding) {
            // The copy must take the names and the count under one lock, or a name added in
            // between would make them disagree.
            const CSignData copy(record);
            ASSERT_EQ(copy.names().size(), static_cast<std::size_t>(copy.number()));
        }
    });
    std::thread receiveThread(addNames, "joined");
    std::thread guiThread(addNames, "listed");
    receiveThread.join();
    guiThread.join();
    // Cleared only after both adders have ended, so copying goes on throughout, and before the
    // join, which would otherwise wait forever.
    adding = false;
    viewThread.join();
    EXPECT_EQ(record.number(), 2 * kNamesPerThread);
    EXPECT_EQ(record.names().size(), 2u * kNamesPerThread);
}

} // namespace
