#pragma once

// A sample peak (0 to 32767) on a level bar's own scale: a peak above the
// scale fills the bar, one below it (silence) empties it. A bar given the
// raw value would ignore both and stay where it was.

#include <QProgressBar>

#include <algorithm>

inline void showPeakLevel(QProgressBar *bar, int peak)
{
    bar->setValue(std::clamp(peak, bar->minimum(), bar->maximum()));
}
