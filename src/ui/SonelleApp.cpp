#include "SonelleApp.h"

#include "SonelleDlg.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CSonelleApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CSonelleApp::CSonelleApp() : CWinApp(nullptr) {}

BOOL CSonelleApp::InitInstance() {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    auto* shellManager = new CShellManager;
    SetRegistryKey("Local AppWizard-Generated Applications");

    CSonelleDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();

    delete shellManager;
    m_pMainWnd = nullptr;  // the dialog object goes out of scope now
    return FALSE;
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUT) {}
