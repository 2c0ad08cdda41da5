#pragma once

// The meeting window on a scripted camera: a published window in room
// "第一会议室" for "张三", frames sent nowhere, one USB camera at 640x480.
#include "config.h"
#include "mainwindow.h"
#include "scriptedcamera.h"
#include "testfolders.h"
#include "testwindow.h"
#include "zembrica.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>

namespace cameratest {

class CameraWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        zembrica->setRoomName(QStringLiteral("第一会议室"));
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->setFrameSender([](const char *, int size) { return size; });
        NodeScript camera;
        camera.card = "USB Camera";
        camera.sizes = {{640, 480}};
        camera.frames = {frameFile(QStringLiteral("640x480"), QStringLiteral("yuyv"))};
        scope_.camera.addNode(0, camera);
    }

    void TearDown() override
    {
        window_.reset();
        zembrica->setFrameSender(nullptr);
    }

    MainWindow *open()
    {
        window_ = makePublishedWindow();
        return window_.get();
    }
    void setting(const QString &key, const QVariant &value)
    {
        Config config;
        config.Set(key, value);
    }
    QAction *settingsEntry(const QString &text) const
    {
        for (QAction *top : window_->menuBar()->actions()) {
            if (top->menu() && top->menu()->title() == QStringLiteral("系统设置")) {
                for (QAction *action : top->menu()->actions()) {
                    if (action->text() == text)
                        return action;
                }
            }
        }
        return nullptr;
    }
    std::uint64_t labelWindow() const { return static_cast<std::uint64_t>(window_->localVideoLabel()->winId()); }

    TestFolders folders_;
    ScriptedCameraScope scope_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace cameratest
