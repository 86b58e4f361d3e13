// The main window: one button to pick a video, a progress bar, and Cancel.
#pragma once

#include <string>
#include <vector>

#include "CommandLine.h"
#include "Messages.h"
#include "afxwin.h"

// Posted by the window to itself once it is shown: convert m_startVideos.
constexpr UINT WM_CONVERT_START = WM_USER + 12;
// Posted by the window to itself between several videos: convert the next.
constexpr UINT WM_CONVERT_NEXT = WM_USER + 13;
// Posted to the window a few seconds after a cancel that the worker has not
// yet finished (an engine held by a source that stopped answering).
constexpr UINT WM_CONVERT_STUCK = WM_USER + 14;

class CSonelleDlg : public CDialogEx {
public:
    CSonelleDlg();
    ~CSonelleDlg() override = default;

    HICON m_hAppIcon;
    CProgressCtrl m_progress;
    // The videos named on the command line, converted in turn as soon as the
    // window is shown.
    std::vector<NamedVideo> m_startVideos;
    // Whether a run of several ended with a video that could not be converted
    // (not one the user chose to leave), so that the program says so in its
    // exit status.
    bool SomeVideosFailed() const { return m_someFailed; }

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnSelectVideo();
    void OnCancelConvert();
    LRESULT OnConvertProgress(WPARAM wParam, LPARAM lParam);
    LRESULT OnConvertDone(WPARAM wParam, LPARAM lParam);
    LRESULT OnEndSession(WPARAM wParam, LPARAM lParam);
    LRESULT OnConvertStart(WPARAM wParam, LPARAM lParam);
    LRESULT OnConvertNext(WPARAM wParam, LPARAM lParam);
    LRESULT OnConvertStuck(WPARAM wParam, LPARAM lParam);
    void OnDropFiles(HDROP hDropInfo);
    // Converts a video named outside the file dialog, as if picked there.
    void ConvertNamedFile(const char* path);
    // Converts videos named outside the file dialog: one as if picked there;
    // several in turn, each with its own questions, their failures listed in
    // one box after the last, and the window closes then.
    void ConvertVideos(std::vector<NamedVideo> videos);
    void ConvertNext();

private:
    std::vector<NamedVideo> m_queue;  // several videos, converted in turn
    std::size_t m_next = 0;
    std::vector<FailedVideo> m_failed;
    bool m_someFailed = false;
    bool m_cancelWatched = false;

    DECLARE_MESSAGE_MAP()
};

// Where the minimised window draws its icon: centred, never left of or above 0
// when the icon is only one pixel wider.
POINT MinimisedIconPosition(const RECT& client, int iconWidth, int iconHeight);

// Dispatches what the thread's queue holds; true when it met a quit request.
bool PumpPendingMessages();
