/*
 * Converts between Unicode and GBK and moves GBK text in and out of fixed-width fields. Writing
 * text encodes it, trims it to whole characters and copies it; reading cuts at the first NUL, then
 * decodes.
 */
#include "gbktext.h"

#include <QTextCodec>

#include <cstring>

namespace GbkText {
namespace {
QTextCodec *gbkCodec()
{
    // Looked up on the first call only; the language makes this initialisation thread-safe.
    static QTextCodec *const codec = QTextCodec::codecForName("GBK");
    return codec;
}
} // namespace

QByteArray fromUnicode(const QString &text)
{
    return gbkCodec()->fromUnicode(text);
}

QString toUnicode(const QByteArray &gbk)
{
    return gbkCodec()->toUnicode(gbk);
}

QByteArray readField(const char *field, std::size_t width)
{
    const void *nul = std::memchr(field, 0, width);
    const std::size_t length = nul ? static_cast<std::size_t>(static_cast<const char *>(nul) - field) : width;
    return QByteArray(field, static_cast<int>(length));
}

QString readFieldUnicode(const char *field, std::size_t width)
{
    return toUnicode(readField(field, width));
}

int fittingLength(const QByteArray &gbk, int width)
{
    int position = 0;
    while (position < gbk.size()) {
        // Unsigned, because a plain char may be negative from 0x80 up and would miss the range
        // below.
        const auto lead = static_cast<unsigned char>(gbk[position]);
        // GBK lead bytes 0x81-0xFE start a two-byte character.
        const int characterLength = (lead >= 0x81 && lead <= 0xFE && position + 1 < gbk.size()) ? 2 : 1;
        // Three two-byte characters in a width of 5 stop at 4.
        if (position + characterLength > width)
            break;
        position += characterLength;
    }
    return position;
}

void writeFieldBytes(char *field, std::size_t width, const QByteArray &gbk)
{
    // Clears old bytes behind a shorter text. Text filling the whole width leaves no NUL.
    std::memset(field, 0, width);
    const int length = fittingLength(gbk, static_cast<int>(width));
    std::memcpy(field, gbk.constData(), static_cast<std::size_t>(length));
}

void writeField(char *field, std::size_t width, const QString &text)
{
    writeFieldBytes(field, width, fromUnicode(text));
}

} // namespace GbkText
