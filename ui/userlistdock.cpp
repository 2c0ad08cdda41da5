// The meeting window's user list dock (see the header).
#include "userlistdock.h"

#include "clickedlabel.h"
#include "gbktext.h"
#include "playlists.h"
#include "roomstate.h"
#include "roomuserlists.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>

#include <optional>

namespace {

// One stream of the row: its kind word, its has-no list, the play list
// (none for video: a window shows it), its two pictures and the refusal of
// a click in chairman-control mode.
struct StreamIcon {
    // Ties the parts together: makeRow stores it on the icon, a click looks the entry up by it,
    // and switchStream receives it.
    const char *kind;
    NameList hasNo;
    // Left empty, it sends isPlayed to the isVideoWatched hook instead of a play list.
    std::optional<NameList> played;
    const char *playing;
    const char *notPlaying;
    const char *refusal;
};

// The icons of a row appear in this order.
const StreamIcon kStreamIcons[] = {
    {"audio", NameList::NoAudio, NameList::Audio, ":/mic1.png", ":/micmute1.png",
     "主席控制模式下，观众不能自由切换音频 "},
    {"video", NameList::NoVideo, std::nullopt, ":/video.bmp", ":/videono.bmp", "主席控制模式下，观众不能自由切换视频 "},
    {"file", NameList::NoDocument, NameList::Document, ":/file.bmp", ":/fileno.bmp",
     "主席控制模式下，观众不能自由切换文档共享 "},
    {"screen", NameList::NoScreen, NameList::Screen, ":/screen.bmp", ":/screenno.bmp",
     "主席控制模式下，观众不能自由切换屏幕共享 "},
};

// Returns nullptr for an unknown kind, which callers must check.
const StreamIcon *streamIcon(const QString &kind)
{
    for (const StreamIcon &stream : kStreamIcons) {
        if (kind == QLatin1String(stream.kind))
            return &stream;
    }
    return nullptr;
}

} // namespace

UserListDock::UserListDock(QDockWidget &dock, QWidget &dialogParent, const RoomUserLists &users,
                           const PlayLists &playLists, const RoomState &room, Hooks hooks)
    : dock_(dock),
      dialogParent_(dialogParent),
      users_(users),
      playLists_(playLists),
      room_(room),
      hooks_(std::move(hooks))
{
    list_ = new QListWidget(&dock_);
    list_->setMaximumWidth(250);
    dock_.setWidget(list_);
}

bool UserListDock::isPlayed(const QString &kind, const QByteArray &gbkName) const
{
    const StreamIcon *stream = streamIcon(kind);
    if (!stream)
        return false;
    if (stream->played)
        return playLists_.contains(*stream->played, gbkName);
    // The hook takes the name as a field of fixed size, not as a QByteArray. The buffer is local,
    // so the pointer is good for the length of the call.
    char name[Wire::kNameSize];
    GbkText::writeFieldBytes(name, Wire::kNameSize, gbkName);
    return hooks_.isVideoWatched(name);
}

// Makes all rows anew from the current users and returns the names other than the own one, in list
// order. Item pointers and row numbers from before the call no longer hold afterwards.
QStringList UserListDock::rebuild()
{
    // A copy, so that the count in the title and the rows come from the same state of the list.
    const std::vector<CPlayerData> users = users_.users();
    dock_.setWindowTitle(QStringLiteral("用户信息(") + QString::number(users.size()) + QStringLiteral("人)"));
    list_->clear();
    const QString ownName = hooks_.ownName();
    QStringList others;
    for (int row = 0; row < static_cast<int>(users.size()); ++row) {
        const QString name = GbkText::readFieldUnicode(users[row].userName, Wire::kNameSize);
        auto *item = new QListWidgetItem(list_);
        // Rows cannot be selected by clicking; showFindMenu gives the flag back to the row it
        // finds, until the next rebuild.
        item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
        item->setSizeHint(QSize(210, 42));
        // The decoded name, which showFindMenu reads for its preset text and for its comparison.
        item->setData(Qt::UserRole, name);
        // The first three characters as a number: "105Li" gives 105, while "Li" gives 0 because
        // the conversion fails.
        item->setData(Qt::UserRole + 1, name.left(3).toInt());
        list_->setItemWidget(item, makeRow(users[row], row));
        if (name != ownName)
            others << name;
    }
    return others;
}

QWidget *UserListDock::makeRow(const CPlayerData &user, int row)
{
    // The GBK bytes are kept for looking the user up in the play lists and for checking clicks;
    // the Unicode form is for display.
    const QByteArray gbkName = GbkText::readField(user.userName, Wire::kNameSize);
    auto *rowWidget = new QWidget(list_);
    auto *box = new QHBoxLayout(rowWidget);
    box->setAlignment(Qt::AlignTop);
    box->setContentsMargins(2, 2, 2, 2);
    box->setSpacing(3);

    auto *chairmanMark = new QLabel(rowWidget);
    chairmanMark->setMaximumWidth(25);
    chairmanMark->setPixmap(QPixmap(playLists_.contains(NameList::Chairman, gbkName)
                                        ? QStringLiteral(":/chairman.bmp")
                                        : QStringLiteral(":/chairmanno.bmp")));
    box->addWidget(chairmanMark);

    auto *name = new QLabel(rowWidget);
    name->setTextFormat(Qt::PlainText); // a name from the network is never markup
    name->setFixedWidth(105);
    name->setText(GbkText::toUnicode(gbkName));
    box->addWidget(name);

    for (const StreamIcon &stream : kStreamIcons) {
        auto *icon = new ClickedLabel(rowWidget);
        // The row number holds only as long as the user list does not change, so the name is
        // stored beside it and a click compares the two.
        icon->setProperty("Index", QString::number(row));
        icon->setProperty("property", QString::fromUtf8(stream.kind));
        icon->userName = gbkName;
        // Without the stream the icon gets no picture. It is still added and connected, and
        // onStreamIconClicked ignores its clicks.
        if (!playLists_.contains(stream.hasNo, gbkName)) {
            const bool played = isPlayed(QString::fromUtf8(stream.kind), gbkName);
            icon->setPixmap(QPixmap(QString::fromUtf8(played ? stream.playing : stream.notPlaying)));
        }
        QObject::connect(icon, &ClickedLabel::released, list_, [this](ClickedLabel *clicked) { onStreamIconClicked(clicked); });
        box->addWidget(icon);
    }
    return rowWidget;
}

void UserListDock::onStreamIconClicked(ClickedLabel *icon)
{
    // The row was stored as text. If it does not parse, the name stays empty and the click ends
    // below.
    bool isNumber = false;
    const int row = icon->property("Index").toString().toInt(&isNumber);
    const QByteArray gbkName = isNumber ? users_.userNameAt(row) : QByteArray();
    // The list changed since the row was made (a join sorted in, a leave):
    // the click names nobody, or somebody else.
    if (gbkName.isEmpty() || gbkName != icon->userName)
        return;
    const QString kind = icon->property("property").toString();
    const StreamIcon *stream = streamIcon(kind);
    // A stream the user does not offer: no refusal either.
    if (!stream || playLists_.contains(stream->hasNo, gbkName))
        return;
    // Outside chairman-control mode everybody may switch; inside it, the chairman alone. The
    // refusal comes before the picture changes, so the icon keeps showing the real state.
    if (room_.roomMode && !room_.chairman) {
        hooks_.refuse(QString::fromUtf8(stream->refusal));
        return;
    }
    // The state before the click. The picture turns to the opposite at once, without waiting for a
    // result, and switchStream is told the old state. The icon is not used after that call, so a
    // rebuild during it does no harm here.
    const bool played = isPlayed(kind, gbkName);
    icon->setPixmap(QPixmap(QString::fromUtf8(played ? stream->notPlaying : stream->playing)));
    char name[Wire::kNameSize];
    GbkText::writeFieldBytes(name, Wire::kNameSize, gbkName);
    hooks_.switchStream(kind, name, played);
}

void UserListDock::showFindMenu(const QPoint &point)
{
    const QListWidgetItem *item = list_->itemAt(point);
    if (!item)
        return;
    // Taken now: the list may be rebuilt while the menu and the box are open.
    const QString clickedName = item->data(Qt::UserRole).toString();
    QMenu menu(&dialogParent_);
    const QAction *find = menu.addAction(QStringLiteral("查找用户…"));
    // Dismissing the menu returns a null action, which differs from find and ends here too.
    if (menu.exec(list_->viewport()->mapToGlobal(point)) != find)
        return;

    QInputDialog dialog(&dialogParent_);
    dialog.setWindowTitle(QStringLiteral("查找用户"));
    dialog.setLabelText(QStringLiteral("输入用户名："));
    dialog.setTextValue(clickedName);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setOkButtonText(QStringLiteral("查找"));
    dialog.setCancelButtonText(QStringLiteral("取消"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString wanted = dialog.textValue();
    if (wanted.isEmpty())
        return;
    // Searches the rows as they are now, after both the menu and the dialog have let other events
    // run. The whole name must match, including case, and the first match wins.
    for (int row = 0; row < list_->count(); ++row) {
        QListWidgetItem *candidate = list_->item(row);
        if (candidate->data(Qt::UserRole).toString() != wanted)
            continue;
        // Has to come before setCurrentItem: a row without this flag becomes current but is not
        // selected, so it would not be highlighted.
        candidate->setFlags(candidate->flags() | Qt::ItemIsSelectable);
        list_->setCurrentItem(candidate);
        list_->scrollToItem(candidate, QAbstractItemView::EnsureVisible);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"), QStringLiteral("未找到用户：") + wanted,
                    QMessageBox::Ok, &dialogParent_);
    // The text may hold a name preset from the list or typed by the user; as plain text, something
    // like "<b>Li</b>" appears letter for letter.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
