#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>

// Text on the wire and in the XML records is GBK; the interface works in
// Unicode. All conversions go through Qt's GBK codec directly, never through
// the process locale, so the result is the same under any LANG.
namespace GbkText {

QByteArray fromUnicode(const QString &text);
QString toUnicode(const QByteArray &gbk);

// Reads a fixed-width text field: the bytes up to the first NUL, or the whole
// field when it holds none (a full field has no terminating NUL).
QByteArray readField(const char *field, std::size_t width);
QString readFieldUnicode(const char *field, std::size_t width);

// Length of the longest prefix of gbk that fits in width bytes without
// splitting a two-byte character.
int fittingLength(const QByteArray &gbk, int width);

// Writes text as GBK into a field of width bytes, zero-filling the rest.
// A character that does not fit whole is left out rather than cut in half.
void writeField(char *field, std::size_t width, const QString &text);
void writeFieldBytes(char *field, std::size_t width, const QByteArray &gbk);

} // namespace GbkText
