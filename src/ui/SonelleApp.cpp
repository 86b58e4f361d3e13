#include "SonelleApp.h"

#include <cstdio>

#include "CommandLine.h"
#include "EngineSetup.h"
#include "SonelleDlg.h"
#include "WavNotice.h"
#include "resource.h"
#include "version.h"

BEGIN_MESSAGE_MAP(CSonelleApp, CWinApp)
    ON_COMMAND(ID_HELP, &CWinApp::OnHelp)
END_MESSAGE_MAP()

CSonelleApp::CSonelleApp() : CWinApp(nullptr) {}

namespace {

// A windowed program started from a console on Windows has no standard
// output of its own: what it prints goes to its parent's console, if any.
void UseParentConsole() {
    if (GetStdHandle(STD_OUTPUT_HANDLE) || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    std::freopen("CONOUT$", "w", stdout);
    std::freopen("CONOUT$", "w", stderr);
}

}  // namespace

BOOL CSonelleApp::InitInstance() {
    // Before any thread of the toolkit's or the engine's starts.
    UseOwnEnginePlugins();
    // Help, the version and a wrong argument need no window (nor a display).
    const CommandLine command = ReadProgramCommandLine();
    if (command.action != CommandLine::Action::Window) UseParentConsole();
    switch (command.action) {
        case CommandLine::Action::Help:
            std::fputs(kUsageText, stdout);
            m_runExit = 0;
            return FALSE;
        case CommandLine::Action::Version:
            std::fputs("Sonelle " SONELLE_VERSION "\n", stdout);
            m_runExit = 0;
            return FALSE;
        case CommandLine::Action::Usage:
            std::fprintf(stderr, "sonelle: %s\nTry 'sonelle --help' for more information.\n", command.problem.c_str());
            m_runExit = 2;
            return FALSE;
        case CommandLine::Action::Window: break;
    }

    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof(controls);
    controls.dwICC = ICC_WIN95_CLASSES;
    InitCommonControlsEx(&controls);

    CWinApp::InitInstance();
    AfxEnableControlContainer();
    auto* shellManager = new CShellManager;
    SetRegistryKey("Local AppWizard-Generated Applications");

    CSonelleDlg dialog;
    dialog.m_startVideos = command.videos;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    if (dialog.SomeVideosFailed()) m_runExit = 1;  // scripts can tell
    EndWavNotices();

    delete shellManager;
    m_pMainWnd = nullptr;  // the dialog object goes out of scope now
    return FALSE;
}

int CSonelleApp::ExitInstance() {
    const int code = CWinApp::ExitInstance();
    // A quit request's own code (a lost display, a signal) comes first.
    return code != 0 || m_runExit < 0 ? code : m_runExit;
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialogEx)
END_MESSAGE_MAP()

CAboutDlg::CAboutDlg() : CDialogEx(IDD_ABOUT) {}
