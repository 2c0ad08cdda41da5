/*
 * Checks the conversion between Unicode text and GBK bytes, and the storage of such text in fixed
 * 30-byte fields. A field has a NUL only when the text leaves room for one, so reading needs the
 * width as well. The buffers are filled with a letter first, so any zero found later was put there
 * by the code under test.
 */
#include "gbktext.h"
#include "zembrica.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
TEST(GbkText, ChineseRoundTripsWithoutTheLocale)
{
    const QString text = QStringLiteral("会议室一");
    const QByteArray gbk = GbkText::fromUnicode(text);
    EXPECT_EQ(gbk, QByteArray("\xbb\xe1\xd2\xe9\xca\xd2\xd2\xbb"));
    EXPECT_EQ(GbkText::toUnicode(gbk), text);
}

TEST(GbkText, FullFieldWithoutNulIsReadWhole)
{
    char field[30];
    std::memset(field, 'x', sizeof(field));
    EXPECT_EQ(GbkText::readField(field, sizeof(field)).size(), 30);
}

struct FieldCase {
    const char *label;
    QString text;
    int expectedBytes;
};

class FieldWrite : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FieldWrite, NeverCutsACharacterInHalf)
{
    char field[30];
    std::memset(field, 'z', sizeof(field));
    GbkText::writeField(field, sizeof(field), GetParam().text);
    const QByteArray stored = GbkText::readField(field, sizeof(field));
    EXPECT_EQ(stored.size(), GetParam().expectedBytes) << GetParam().label;
    for (int i = stored.size(); i < 30; ++i)
        ASSERT_EQ(field[i], 0) << "padding at " << i;
    // Half a character at the end would decode to something else and break this prefix.
    EXPECT_TRUE(GetParam().text.startsWith(GbkText::toUnicode(stored)));
}

// In the last case 1 + 14 * 2 = 29 bytes; the fifteenth character would need bytes 30 and 31, so
// byte 30 stays zero.
INSTANTIATE_TEST_SUITE_P(
    Widths, FieldWrite,
    ::testing::Values(FieldCase{"ascii 29", QString(29, QLatin1Char('a')), 29},
                      FieldCase{"ascii 30", QString(30, QLatin1Char('a')), 30},
                      FieldCase{"ascii 31 is cut to 30", QString(31, QLatin1Char('a')), 30},
                      FieldCase{"15 CJK fill 30", QString(15, QChar(0x4F1A)), 30},
                      FieldCase{"a + 15 CJK keeps 14 CJK", QLatin1Char('a') + QString(15, QChar(0x4F1A)), 29}),
    [](const ::testing::TestParamInfo<FieldCase> &info) { return std::to_string(info.index); });

TEST(SessionText, QStringToStringZeroFillsTheWidth)
{
    char field[30];
    std::memset(field, 'q', sizeof(field));
    Zembrica::QStringToString(QStringLiteral("张三"), field, 30);
    EXPECT_EQ(Zembrica::turnGBKToUnicode(field), QStringLiteral("张三"));
    // The text takes only four bytes, so a zero in the last byte shows the fill reaches the end.
    EXPECT_EQ(field[29], 0);
}
} // namespace
