#pragma once

// Screen pictures taken once the X server shows what the windows paint.
// A window's paint reaches the screen some time after Qt processed it; a
// grab taken before then shows an older picture. The screen is up to date
// when it shows, over each window, what the window paints now.

#include <QRect>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

// Waits until the area of the screen shows the top-level windows as they
// paint themselves now (QWidget::grab), the lowest window first, the others
// in the order they stand over it. Pixels no window covers are not
// compared. Fails with the number of differing pixels after the timeout.
::testing::AssertionResult showsOnScreen(const QRect &area, const std::vector<QWidget *> &windows,
                                         std::chrono::milliseconds timeout = std::chrono::seconds(5));
