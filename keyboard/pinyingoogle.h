#pragma once

#include "pinyinengine.h"

#include <QObject>
#include <QString>

// Adapter over the Google pinyin decoder. The decoder is one per process
// behind plain C functions, so this holds no handle, only whether the last
// open succeeded. Every engine call waits for a successful open: after a
// failed open the library still keeps a half-built decoder, and closing or
// flushing that one crashes.
// GUI thread only.
class PinYinGoogle : public QObject, public PinYinEngine
{
    Q_OBJECT

public:
    explicit PinYinGoogle(QObject *parent = nullptr);

    bool isOpened() const { return isOpen; }

    // The dictionary shipped with the engine package. The program's folder
    // holds a link to it (the build and the installation make it).
    static QString packageDictionary();

public slots:
    // Opens the system dictionary "dict_pinyin.dat" of dbPath and the user
    // dictionary in userPath, which the engine creates there when it is
    // missing. Without the system dictionary it fails ("load PinYinGoogle
    // error"), and the keyboard offers the phrase lists' candidates only.
    bool open(const QString &dbPath, const QString &userPath);
    bool open(const QString &dbPath) { return open(dbPath, dbPath); }
    void close();
    void cancel();
    void flush();
    void reset();
    int select(const QString &pinyin) override;
    QString getChinese(int index) override;
    int deleteSelect(int pos);
    int getPosition();

private:
    bool isOpen = false;
    int maxSpsLen = 26;
    int maxHzsLen = 26;
};
