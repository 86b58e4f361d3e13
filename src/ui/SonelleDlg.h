// The main window: one button to pick a video, a progress bar, and Cancel.
#pragma once

#include "afxwin.h"

class CSonelleDlg : public CDialogEx {
public:
    CSonelleDlg();
    ~CSonelleDlg() override = default;

    HICON m_hAppIcon;
    CProgressCtrl m_progress;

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

    DECLARE_MESSAGE_MAP()
};

// Where the minimised window draws its icon: centred, never left of or above 0
// when the icon is only one pixel wider.
POINT MinimisedIconPosition(const RECT& client, int iconWidth, int iconHeight);

// Dispatches what the thread's queue holds; true when it met a quit request.
bool PumpPendingMessages();
