// Runs Sonelle's main window in the test process and plays a user against it:
// picks a file in the real file dialog, answers message boxes, closes the window.
#pragma once

#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "Clock.h"
#include "ConversionState.h"
#include "ConversionWorker.h"
#include "EngineSetup.h"
#include "Messages.h"
#include "SonelleDlg.h"
#include "StartConversion.h"
#include "ui_driver.h"

// What the program says of a source the engine cannot turn into sound.
inline const char* const kConvertError = "There is an Error in Attempting to Convert this File to WAV";

namespace uitest {

// Picks `path` in the next file dialog that opens, as a user does, and presses
// Open (Cancel when the path is empty), from a step of `driver`, which must
// outlive the dialog. `afterAccept` runs right after, before the program sees
// the answer.
inline void AnswerFileDialog(Driver& driver, const std::string& path, std::function<void()> afterAccept = {}) {
    driver.Later([path, afterAccept, deadline = Deadline()] {
        if (!native::FileDialogShown()) return false;
        if (deadline.Passed()) {  // the file never showed up: give up rather than hang
            ADD_FAILURE() << "the file dialog never offered " << path;
            native::CancelFileDialog();
            return true;
        }
        if (path.empty()) {
            native::CancelFileDialog();
            return true;
        }
        if (!native::ChooseInFileDialog(path)) return false;  // the folder is still being read
        if (afterAccept) afterAccept();
        return true;
    });
}

// One run of the main window, as a user would drive it.
struct Session {
    // What the user answers to each message box, in order; IDOK once they run out.
    std::vector<int> answers;
    // Close the window with Cancel once a message box has been answered and no
    // conversion runs (the window stays open after a failure).
    bool closeAfterFailure = true;
    // When set, Cancel is pressed once, during the conversion, as soon as this holds.
    std::function<bool()> cancelWhen;
    // When set, runs on every look at the window while a conversion runs.
    std::function<void()> whileConverting;

    std::vector<std::string> boxes;      // texts of the boxes, in order
    std::vector<bool> boxHadOwner;       // whether each box had an owner
    std::vector<std::chrono::steady_clock::time_point> boxTimes;  // when each box was seen
    std::vector<LPARAM> positions;       // progress positions the bar was set to
    INT_PTR result = 0;

    void Run(const std::function<void(CSonelleDlg&)>& start) {
        // Each session stands for a new run of the program: one conversion per run.
        g_conversion.busy = 0;
        g_conversion.cancelRequested = 0;
        TestApp app;
        CSonelleDlg dialog;
        app.m_pMainWnd = &dialog;
        Driver driver;
        bool started = false, cancelled = false;
        driver.Later([&] {
            if (!dialog.m_hWnd) return false;
            if (!started) {
                started = true;
                start(dialog);
            }
            if (HWND box = FindBox("")) {
                boxes.push_back(TextOf(GetDlgItem(box, 0xFFFF)));
                boxHadOwner.push_back(GetWindow(box, GW_OWNER) != nullptr);
                boxTimes.push_back(std::chrono::steady_clock::now());
                int answer = boxes.size() <= answers.size() ? answers[boxes.size() - 1] : IDOK;
                // A box without that button (a question nobody expected) gets
                // the answer that changes nothing, rather than standing for ever.
                for (const int fallback : {IDNO, IDCANCEL}) {
                    if (!GetDlgItem(box, answer)) answer = fallback;
                }
                Click(GetDlgItem(box, answer));
                return false;
            }
            if (whileConverting && g_conversion.busy) whileConverting();
            if (cancelWhen && !cancelled && g_conversion.busy && cancelWhen()) {
                cancelled = true;
                Click(GetDlgItem(dialog.m_hWnd, IDCANCEL));
                return false;
            }
            if (dialog.m_hWnd && !boxes.empty() && closeAfterFailure && g_conversion.busy == 0 &&
                IsWindowEnabled(dialog.m_hWnd)) {
                Click(GetDlgItem(dialog.m_hWnd, IDCANCEL));
                return true;
            }
            if (dialog.m_hWnd) {
                int pos = static_cast<int>(dialog.m_progress.GetPos());
                if (positions.empty() || positions.back() != pos) positions.push_back(pos);
            }
            return !dialog.m_hWnd;
        });
        result = dialog.DoModal();
        app.m_pMainWnd = nullptr;
    }

    // Clicks "Select Video to Extract Audio" and picks `path`.
    void Convert(const std::string& path, std::function<void()> afterAccept = {}) {
        Driver picker;
        Run([&](CSonelleDlg& dialog) {
            AnswerFileDialog(picker, path, afterAccept);
            Click(GetDlgItem(dialog.m_hWnd, IDOK));
        });
    }
};

}  // namespace uitest
