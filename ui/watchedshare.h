#pragma once

#include <QString>

// What one share page (the screen's or the document's) shows of its
// sharer: whose stream is watched, and whether the sharer's video is shown
// in the page's corner (picture-in-picture, in the video window given at
// construction). The meeting window owns one per page. GUI thread only.
class WatchedShare
{
public:
    explicit WatchedShare(int pipWindow) : pipWindow_(pipWindow) {}

    int pipWindow() const { return pipWindow_; }

    // Unicode name of the sharer being watched; empty when none.
    const QString &sharer() const { return sharer_; }
    void setSharer(const QString &name) { sharer_ = name; }

    bool isPictureInPictureShown() const { return pictureInPictureShown_; }
    void setPictureInPictureShown(bool shown) { pictureInPictureShown_ = shown; }

private:
    const int pipWindow_;
    QString sharer_;
    bool pictureInPictureShown_ = false;
};
