#pragma once

#include "afxwin.h"

class CSonelleApp : public CWinApp {
public:
    CSonelleApp();
    ~CSonelleApp() override = default;
    BOOL InitInstance() override;
    int ExitInstance() override;

private:
    // The exit code of a run that ended on its command line (help, version,
    // usage), or 1 after a run of several in which a video failed; else -1.
    int m_runExit = -1;

protected:
    DECLARE_MESSAGE_MAP()
};

class CAboutDlg : public CDialogEx {
public:
    CAboutDlg();
    ~CAboutDlg() override = default;

protected:
    DECLARE_MESSAGE_MAP()
};
