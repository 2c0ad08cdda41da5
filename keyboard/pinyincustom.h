#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class frmInput2019;

// The keyboard's phrase lists: the user's phrases, the learnt phrases and the
// traditional characters. The lists themselves live in the panel; this reads
// them and keeps the learnt list and its file up to date.
// GUI thread only.
class PinYinCustom : public QObject
{
    Q_OBJECT

public:
    explicit PinYinCustom(QObject *parent = nullptr);

public slots:
    void setInput(frmInput2019 *input);
    void readChinese();
    static void readChinese(const QString &fileName, QStringList &key, QStringList &value);
    void saveChinese(const QString &value, const QString &pinyin);

private:
    bool writeSelectList() const;

    frmInput2019 *input = nullptr;
};
