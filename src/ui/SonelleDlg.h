// The main window: one button to pick a video, a progress bar, and Cancel.
#pragma once

#include <string>

#include "afxwin.h"

// Posted by the window to itself once it is shown: convert m_startFile.
constexpr UINT WM_CONVERT_START = WM_USER + 12;

class CSonelleDlg : public CDialogEx {
public:
    CSonelleDlg();
    ~CSonelleDlg() override = default;

    HICON m_hAppIcon;
    CProgressCtrl m_progress;
    // A video named on the command line, converted as soon as the window is
    // shown, or why the name given there cannot be used.
    std::string m_startFile;
    std::string m_startProblem;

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
    void OnDropFiles(HDROP hDropInfo);
    // Converts a video named outside the file dialog, as if picked there.
    void ConvertNamedFile(const char* path);

    DECLARE_MESSAGE_MAP()
};

// Where the minimised window draws its icon: centred, never left of or above 0
// when the icon is only one pixel wider.
POINT MinimisedIconPosition(const RECT& client, int iconWidth, int iconHeight);

// Dispatches what the thread's queue holds; true when it met a quit request.
bool PumpPendingMessages();
