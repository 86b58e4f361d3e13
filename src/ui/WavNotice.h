// Word of where a finished WAV went, given the desktop's own way once the
// window has closed: a notice of the program's icon in the notification area
// (on Linux, of the desktop's notification service).
#pragma once

#include <string>

// One call for each WAV saved, with its full path. Nothing is said, and
// nothing fails, where the desktop takes no notices.
void AnnounceSavedWav(const char* wavPath);

// Before the program ends, after its window has gone: removes the icon.
// Windows shows a notice only as long as its icon is there, so there the icon
// stays, with no window, until the notice has gone (a few seconds at most).
void EndWavNotices();

// What the notice says of the WAV at `wavPath`: a title, and a text naming the
// file and its folder, cut where needed to the notice's fields (63 and 255
// bytes) without breaking a letter, the file's name kept whole where it can be.
struct WavNoticeText {
    std::string title;
    std::string text;
};
WavNoticeText SavedWavNotice(const char* wavPath);
