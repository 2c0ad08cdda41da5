#pragma once

// "视频横幅设置": the caption banner the camera channel burns into the
// outgoing camera video (on or off, text, box or none, top or bottom, text
// alignment, colours), with a preview of a sample picture that follows the
// controls. "确定" hands the settings to the channel and stores them.
// Run modally, without a parent, and discarded. GUI thread only.

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class BannerDialog;
}
class CFFmpgLink;

class BannerDialog : public QDialog
{
    Q_OBJECT

public:
    // channel: the camera channel whose banner this sets.
    // isNetworkCameraOpen: whether the camera picture now comes from the
    // network camera (which the banner does not reach).
    BannerDialog(CFFmpgLink &channel, std::function<bool()> isNetworkCameraOpen, QWidget *parent = nullptr);
    ~BannerDialog() override;

    // The preview's colours, by the lists' index: 红色 黄色 蓝色 绿色 白色.
    static QColor colour(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::BannerDialog> ui;
    CFFmpgLink &channel_;
    std::function<bool()> isNetworkCameraOpen_;
};
