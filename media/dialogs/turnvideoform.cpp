/*
 * Holds the steps both rotation dialogs share. Participant names are decoded from GBK to become
 * check box texts, those texts serve as the participants' identity in the dialogs, and openPlayer
 * and closePlayers encode them to GBK again for the session. Nothing is kept between calls: user
 * list and chairman flag are read from the session each time.
 */
#include "turnvideoform.h"

#include "gbktext.h"
#include "informationbox.h"
#include "zembrica.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>

namespace TurnVideoForm {

void fillWindowCounts(QComboBox *box)
{
    // The dialogs turn the chosen text back into a number with toInt, so the entries must stay
    // plain digits.
    box->addItems({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("4"), QStringLiteral("8"),
                   QStringLiteral("9"), QStringLiteral("12"), QStringLiteral("16")});
    box->setCurrentText(QStringLiteral("4"));
}

void fillParticipants(QListWidget *list)
{
    for (const CPlayerData &user : zembrica->userListSnapshot()) {
        if (zembrica->isHasNoVideo(user.userName))
            continue;
        // Passing the list to the constructor already appends the item.
        auto *item = new QListWidgetItem(list);
        item->setSizeHint(QSize(item->sizeHint().width(), 20));
        // The name is in the check box, not in the item, so checkedNames has to read it from the
        // item's widget.
        list->setItemWidget(item, new QCheckBox(GbkText::readFieldUnicode(user.userName, Wire::kNameSize), list));
    }
}

void checkAll(QListWidget *list, bool checked)
{
    for (int row = 0; row < list->count(); ++row) {
        // The cast gives null for a row without a check box, which is then skipped.
        if (auto *box = qobject_cast<QCheckBox *>(list->itemWidget(list->item(row))))
            box->setChecked(checked);
    }
}

QStringList checkedNames(QListWidget *list)
{
    QStringList names;
    for (int row = 0; row < list->count(); ++row) {
        auto *box = qobject_cast<QCheckBox *>(list->itemWidget(list->item(row)));
        if (box && box->isChecked())
            names << box->text();
    }
    return names;
}

bool isChairmanOrRefuse(QWidget *parent)
{
    if (zembrica->roomState().chairman != 0)
        return true;
    showInformationBox(parent, QStringLiteral("主席才具有该权限"));
    return false;
}

bool isPresent(const QString &name)
{
    // Decoded just as in fillParticipants, so the texts compare equal for the same user. Having
    // camera video is not required here.
    for (const CPlayerData &user : zembrica->userListSnapshot()) {
        if (GbkText::readFieldUnicode(user.userName, Wire::kNameSize) == name)
            return true;
    }
    return false;
}

void openPlayer(const QString &name, int window, bool withText)
{
    // A buffer of the same size as the user list's name field.
    char gbk[Wire::kNameSize];
    GbkText::writeField(gbk, sizeof(gbk), name);
    zembrica->OpenTurnVideoPlayer(gbk, window, withText);
}

void closePlayers(const QStringList &names)
{
    for (const QString &name : names) {
        char gbk[Wire::kNameSize];
        GbkText::writeField(gbk, sizeof(gbk), name);
        // Ends the camera video kind only; an empty list makes no call at all.
        zembrica->unSelectPlayer(gbk, Wire::KindVideo);
    }
}

} // namespace TurnVideoForm
