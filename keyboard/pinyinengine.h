#pragma once

#include <QString>

// What the candidate list needs of a pinyin engine: the number of candidates
// for a pinyin and each candidate by index. The real engine is PinYinGoogle;
// tests put a scripted one in its place.
class PinYinEngine
{
public:
    virtual ~PinYinEngine() = default;
    virtual int select(const QString &pinyin) = 0;
    virtual QString getChinese(int index) = 0;
};
