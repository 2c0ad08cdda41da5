/*
 * Fills a FileStoreList to its bound and checks that the next entry is refused and that clearing
 * makes room again.
 */
#include "filestorelist.h"

#include <gtest/gtest.h>

// A server that sends entries without end must not grow the list without end.
TEST(FileStoreList, StopsAtItsBoundUntilCleared)
{
    FileStoreList list;
    for (std::size_t i = 0; i < FileStoreList::kMaxEntries; ++i)
        ASSERT_TRUE(list.add(CFileProperty{QString::number(i), {}, {}, {}, {}}));
    EXPECT_FALSE(list.add(CFileProperty{QStringLiteral("one more"), {}, {}, {}, {}}));
    const ZEvent::FileList entries = list.snapshot();
    ASSERT_EQ(entries.size(), FileStoreList::kMaxEntries);
    // The newest entry is still number kMaxEntries - 1, so the refused one replaced nothing.
    EXPECT_EQ(entries.back().fileName, QString::number(FileStoreList::kMaxEntries - 1));

    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_TRUE(list.add(CFileProperty{QStringLiteral("plan.doc"), {}, {}, {}, {}}));
    EXPECT_EQ(list.snapshot().front().fileName, QStringLiteral("plan.doc"));
}
