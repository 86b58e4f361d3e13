#pragma once

#include "afxwin.h"

class CSonelleApp : public CWinApp {
public:
    CSonelleApp();
    ~CSonelleApp() override = default;
    BOOL InitInstance() override;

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
