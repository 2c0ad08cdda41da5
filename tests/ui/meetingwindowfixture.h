#pragma once

// The meeting window of a room under Qt's offscreen platform, shown, with
// the frames the session sends kept (and described as the dispatcher's
// tests describe them) instead of going to a socket.

#include "dispatchfixture.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "sentframes.h"
#include "testfolders.h"
#include "testwindow.h"
#include "zembrica.h"

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QMenu>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class MeetingWindowTest : public ::testing::Test
{
public:
    static Wire::NameField field(const QString &name)
    {
        Wire::NameField bytes{};
        GbkText::writeField(bytes.data(), Wire::kNameSize, name);
        return bytes;
    }

protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->roomState().roomId = 7;
    }

    void TearDown() override { window_.reset(); }

    // Adds users to the room's list, in the order given.
    static void addUsers(const std::vector<QString> &names)
    {
        for (const QString &name : names) {
            CPlayerData user{};
            GbkText::writeField(user.userName, Wire::kNameSize, name);
            zembrica->roomUserLists().appendUser(user);
        }
    }

    // Built as the room choice builds it, published, then shown.
    MainWindow *openShown()
    {
        window_ = makePublishedWindow();
        window_->FinishSplash();
        QCoreApplication::processEvents();
        // What the window told the room of its own streams as it started.
        sent.clear();
        return window_.get();
    }

    std::vector<std::string> sentText() const
    {
        std::vector<std::string> texts;
        // Names travel as GBK; the expectations are written as text.
        for (const SentFrames::Frame &frame : sent.all()) {
            const std::vector<char> bytes = Wire::buildFrame(static_cast<std::uint8_t>(frame.type),
                                                             frame.payload.constData(),
                                                             static_cast<std::size_t>(frame.payload.size()));
            texts.push_back(GbkText::toUnicode(QByteArray::fromStdString(dispatchtest::describe(bytes))).toStdString());
        }
        return texts;
    }

    // The payloads of one type.
    std::vector<QByteArray> sentPayloads(int type) const
    {
        std::vector<QByteArray> payloads;
        for (const SentFrames::Frame &frame : sent.ofType(type))
            payloads.push_back(frame.payload);
        return payloads;
    }

    // The user bound to a video window (GBK as Unicode), empty for none.
    static QString boundUser(int window)
    {
        return GbkText::toUnicode(zembrica->videoBindings().userShownIn(zembrica->meeting().windowIdOf(window)));
    }

    TestFolders folders_;
    SentFrames sent;
    std::unique_ptr<MainWindow> window_;
};

// Answers the pop-up menus and input boxes a test opens (they run their own
// event loops): records a menu's entries and triggers the one named, or
// closes it; fills an input box with a text and accepts it.
class PopupWatcher : public QObject
{
public:
    explicit PopupWatcher(QString entry = QString(), QString input = QString())
        : entry_(std::move(entry)), input_(std::move(input))
    {
        connect(&timer_, &QTimer::timeout, this, &PopupWatcher::poll);
        timer_.start(10);
    }

    // Each menu seen: its entries' texts (separators left out).
    std::vector<QStringList> menus;
    // Whether each entry seen was checked (checkable entries only), by text.
    std::vector<std::vector<std::pair<QString, bool>>> checks;
    int inputBoxes = 0;

private:
    void poll()
    {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            QStringList texts;
            std::vector<std::pair<QString, bool>> checked;
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                texts << action->text();
                if (action->isCheckable())
                    checked.emplace_back(action->text(), action->isChecked());
                if (action->text() == entry_)
                    chosen = action;
            }
            menus.push_back(texts);
            checks.push_back(checked);
            if (chosen) {
                // Chosen as a user chooses: the menu's exec() returns it.
                menu->setActiveAction(chosen);
                QTest::keyClick(menu, Qt::Key_Return);
            } else {
                menu->close();
            }
            return;
        }
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QInputDialog *>(widget);
            if (!box || !box->isVisible())
                continue;
            ++inputBoxes;
            box->setTextValue(input_);
            box->accept();
        }
    }

    QString entry_;
    QString input_;
    QTimer timer_;
};
