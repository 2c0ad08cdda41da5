#include "pinyingoogle.h"

#include <QDebug>

#include <pinyinime.h>

#include <vector>

using namespace ime_pinyin;

#ifndef ZEMBRICA_GOOGLEPINYIN_DICT
#define ZEMBRICA_GOOGLEPINYIN_DICT "/usr/lib/x86_64-linux-gnu/googlepinyin/data/dict_pinyin.dat"
#endif

namespace {
// One-character candidates after which deleteSelect stops counting.
constexpr int kMaxSingleCharCandidates = 41;
} // namespace

PinYinGoogle::PinYinGoogle(QObject *parent) : QObject(parent) {}

QString PinYinGoogle::packageDictionary()
{
    return QString::fromUtf8(ZEMBRICA_GOOGLEPINYIN_DICT);
}

bool PinYinGoogle::open(const QString &dbPath, const QString &userPath)
{
    const QString system = QStringLiteral("%1/dict_pinyin.dat").arg(dbPath);
    const QString user = QStringLiteral("%1/dict_pinyin_user.dat").arg(userPath);

    // The engine sets up the user dictionary itself while it opens (this
    // version of the library has no separate call for it).
    isOpen = im_open_decoder(system.toUtf8().constData(), user.toUtf8().constData());
    if (isOpen) {
        im_set_max_lens(size_t(maxSpsLen), size_t(maxHzsLen));
        im_reset_search();
    } else {
        qDebug("load PinYinGoogle error");
    }
    return isOpen;
}

void PinYinGoogle::close()
{
    if (!isOpen)
        return;
    im_close_decoder();
    isOpen = false;
}

void PinYinGoogle::cancel()
{
    flush();
}

void PinYinGoogle::flush()
{
    if (isOpen)
        im_flush_cache();
}

void PinYinGoogle::reset()
{
    if (isOpen)
        im_reset_search();
}

int PinYinGoogle::select(const QString &pinyin)
{
    if (!isOpen)
        return 0;
    const QByteArray bytes = pinyin.toUtf8();
    return int(im_search(bytes.constData(), size_t(bytes.size())));
}

QString PinYinGoogle::getChinese(int index)
{
    if (!isOpen || index < 0)
        return QString();
    std::vector<char16> buffer(size_t(maxHzsLen) + 1, 0);
    const char16 *candidate = im_get_candidate(size_t(index), buffer.data(), size_t(maxHzsLen));
    if (!candidate)
        return QString();
    QString text = QString::fromUtf16(candidate);
    if (index == 0) {
        // Candidate 0 is the whole sentence; its fixed start was chosen before.
        const int fixedLength = int(im_get_fixed_len());
        text = text.mid(qMin(fixedLength, text.size()));
    }
    return text;
}

int PinYinGoogle::deleteSelect(int pos)
{
    if (!isOpen || pos < 0)
        return 0;
    const int count = int(im_delsearch(size_t(pos), false, false));
    size_t decodedLength = 0;
    im_get_sps_str(&decodedLength);
    if (decodedLength == 1)
        return qMin(count, 10);
    if (count == 0)
        return 0;

    std::vector<char16> buffer(size_t(maxHzsLen) + 1, 0);
    int singleChars = 0;
    int walked = 0;
    while (walked < count) {
        const char16 *candidate = im_get_candidate(size_t(walked), buffer.data(), size_t(maxHzsLen));
        ++walked;
        if (candidate && QString::fromUtf16(candidate).size() == 1 && ++singleChars == kMaxSingleCharCandidates)
            break;
    }
    return walked;
}

int PinYinGoogle::getPosition()
{
    if (!isOpen)
        return 0;
    const size_t fixed = im_get_fixed_len();
    const uint16 *starts = nullptr;
    const size_t syllables = im_get_spl_start_pos(starts);
    if (syllables < fixed || !starts)
        return 0;
    return int(starts[fixed]);
}
