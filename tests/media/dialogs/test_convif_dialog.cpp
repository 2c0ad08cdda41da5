// The network camera's dialog under Qt offscreen on a temporary Config.ini:
// the keys it writes, the password kept out of the file, and the session's
// network camera opened and closed against a real RTSP server.
#include "config.h"
#include "convifdialog.h"
#include "freeport.h"
#include "rememberedpassword.h"
#include "rtspcamprocess.h"
#include "scriptedcamera.h"
#include "stubsessionwindow.h"
#include "testfolders.h"
#include "ui_convifdialog.h"
#include "videodevice.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

class NetworkCameraDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.isValid());
        // The protected form in the file: no desktop keyring here.
        RememberedPassword::setKeyringEnabled(false);
        zembrica->setOwnName(QStringLiteral("张三"));
        zembrica->publishMainWindow(&window_);
        zembrica->setFrameSender([this](const char *data, int size) {
            if (size > Wire::kHeadSize && static_cast<std::uint8_t>(data[8]) == Wire::Video)
                ++forwarded_;
            return size;
        });
    }

    void TearDown() override
    {
        dialog_.reset();
        zembrica->cameras().closeCameras();
        zembrica->setFrameSender(nullptr);
        zembrica->withdrawMainWindow(&window_);
        RememberedPassword::setKeyringEnabled(true);
    }

    Ui_ConvifDialog &open()
    {
        dialog_ = std::make_unique<ConvifDialog>(zembrica->cameras().networkCamera());
        dialog_->show();
        return *dialog_->form();
    }
    void press(QPushButton *button) { QTest::mouseClick(button, Qt::LeftButton); }
    QString setting(const char *key) const
    {
        Config config;
        return config.Get(QString::fromLatin1(key)).toString();
    }
    QByteArray settingsFile() const
    {
        QFile file(folder_.filePath(QStringLiteral("Config.ini")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TestFolders folder_;
    // The local camera the network camera gives way to and brings back.
    ScriptedCameraScope scope_;
    StubSessionWindow window_;
    std::unique_ptr<ConvifDialog> dialog_;
    std::atomic<int> forwarded_{0};
};

TEST_F(NetworkCameraDialogTest, ShowsTheStoredStateAndWritesNothingWhileShowing)
{
    {
        Config config;
        config.Set(QStringLiteral("rtsp"), QStringLiteral("rtsp://admin@192.168.1.64:554/11"));
        config.Set(QStringLiteral("onvifRun"), 1);
        config.Set(QStringLiteral("isSaveRtsp"), 1);
    }
    const QByteArray before = settingsFile();
    Ui_ConvifDialog &form = open();
    EXPECT_EQ(form.comboBox->currentText(), QStringLiteral("rtsp://admin@192.168.1.64:554/11"));
    EXPECT_TRUE(form.checkBox_Run->isChecked());
    EXPECT_TRUE(form.checkBox_Save->isChecked());
    EXPECT_EQ(dialog_->windowTitle(), QStringLiteral("Onvif协议网络监控摄像机设置（非USB摄像机）"));
    EXPECT_EQ(dialog_->size(), QSize(728, 249));
    EXPECT_EQ(settingsFile(), before);
}

TEST_F(NetworkCameraDialogTest, TheStoredAddressNeverHoldsThePasswordInClear)
{
    Ui_ConvifDialog &form = open();
    form.comboBox->setEditText(QStringLiteral("rtsp://admin:Pw123@192.168.1.64:554/11"));
    form.checkBox_Save->setChecked(true);
    EXPECT_EQ(setting("isSaveRtsp"), QStringLiteral("1"));
    EXPECT_EQ(setting("rtsp"), QStringLiteral("rtsp://admin@192.168.1.64:554/11"));
    EXPECT_FALSE(setting("rtspPassword").isEmpty());
    EXPECT_FALSE(settingsFile().contains("Pw123"));

    // Unticking keeps the stored address and says only that it is not kept.
    form.checkBox_Save->setChecked(false);
    EXPECT_EQ(setting("isSaveRtsp"), QStringLiteral("0"));
    EXPECT_EQ(setting("rtsp"), QStringLiteral("rtsp://admin@192.168.1.64:554/11"));

    form.checkBox_Run->setChecked(true);
    EXPECT_EQ(setting("onvifRun"), QStringLiteral("1"));
    form.checkBox_Run->setChecked(false);
    EXPECT_EQ(setting("onvifRun"), QStringLiteral("0"));
}

TEST_F(NetworkCameraDialogTest, OkStoresTheAddressWhenSavingEvenAnEmptyOne)
{
    {
        Config config;
        config.Set(QStringLiteral("isSaveRtsp"), 1);
        config.Set(QStringLiteral("rtsp"), QStringLiteral("rtsp://127.0.0.1:554/11"));
    }
    Ui_ConvifDialog &form = open();
    form.comboBox->setEditText(QString());
    press(form.pushButton_OK);
    EXPECT_FALSE(dialog_->isVisible());
    EXPECT_TRUE(QSettings(folder_.filePath(QStringLiteral("Config.ini")), QSettings::IniFormat).contains(QStringLiteral("rtsp")));
    EXPECT_EQ(setting("rtsp"), QString());
}

TEST_F(NetworkCameraDialogTest, OpensTheStoredAddressWithItsRememberedPasswordAndClosingBringsTheCameraBack)
{
    RtspCamProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--auth"), QStringLiteral("admin:Pw123")}));
    scope_.camera.addNode(0, NodeScript{});
    {
        Config config;
        config.Set(QStringLiteral("quality"), QString());
    }
    {
        Ui_ConvifDialog &form = open();
        form.comboBox->setEditText(QString::fromLatin1(server.url(QStringLiteral("admin:Pw123"))));
        form.checkBox_Save->setChecked(true);
        press(form.pushButton_OK);
    }
    // A new dialog shows the address without its password and opens it with it.
    Ui_ConvifDialog &form = open();
    EXPECT_EQ(form.comboBox->currentText(), QString::fromLatin1(server.url(QStringLiteral("admin"))));
    press(form.pushButton);
    EXPECT_TRUE(zembrica->cameras().networkCamera().isOpen());
    EXPECT_TRUE(window_.waitForEvent(ZEvent::NetworkCameraOpened));
    ASSERT_TRUE(waitFor([this] { return forwarded_.load() >= 3; }, 20s)) << "nothing forwarded";

    press(form.pushButton_Close);
    EXPECT_FALSE(zembrica->cameras().networkCamera().isOpen());
    // The local camera is back, from the settings: an empty quality opens level 1.
    ASSERT_NE(zembrica->cameras().localCamera(), nullptr);
    EXPECT_EQ(zembrica->cameras().localCamera()->quality(), 1);
    EXPECT_TRUE(zembrica->cameras().localCamera()->captureThreadRunning());
}

TEST_F(NetworkCameraDialogTest, AFailedOpenLeavesNoAutomaticStartEvenWhenTicked)
{
    Ui_ConvifDialog &form = open();
    form.checkBox_Run->setChecked(true);
    form.comboBox->setEditText(QStringLiteral("rtsp://127.0.0.1:%1/11").arg(freeTcpPort()));
    press(form.pushButton);
    ASSERT_TRUE(window_.waitForEvent(ZEvent::NetworkCameraStatus));
    EXPECT_EQ(setting("onvifRun"), QStringLiteral("0"));
    EXPECT_FALSE(zembrica->cameras().networkCamera().isOpen());
}

} // namespace
