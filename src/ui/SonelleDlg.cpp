#include "SonelleDlg.h"

#include "CommandLine.h"
#include "ConversionState.h"
#include "Messages.h"
#include "StartConversion.h"
#include "SonelleApp.h"
#include "WavNotice.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(CSonelleDlg, CDialogEx)
    ON_WM_SYSCOMMAND()
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_BN_CLICKED(IDOK, &CSonelleDlg::OnSelectVideo)
    ON_BN_CLICKED(IDCANCEL, &CSonelleDlg::OnCancelConvert)
    ON_MESSAGE(WM_CONVERT_PROGRESS, &CSonelleDlg::OnConvertProgress)
    ON_MESSAGE(WM_CONVERT_DONE, &CSonelleDlg::OnConvertDone)
    ON_MESSAGE(WM_ENDSESSION, &CSonelleDlg::OnEndSession)
    ON_MESSAGE(WM_CONVERT_START, &CSonelleDlg::OnConvertStart)
    ON_MESSAGE(WM_CONVERT_NEXT, &CSonelleDlg::OnConvertNext)
    ON_MESSAGE(WM_CONVERT_STUCK, &CSonelleDlg::OnConvertStuck)
    ON_WM_DROPFILES()
END_MESSAGE_MAP()

CSonelleDlg::CSonelleDlg() : CDialogEx(IDD_MAIN) {
    m_hAppIcon = ::LoadIconA(AfxGetInstanceHandle(), MAKEINTRESOURCE(IDI_APP));
}

void CSonelleDlg::DoDataExchange(CDataExchange* pDX) { DDX_Control(pDX, IDC_CONVERT_PROGRESS, m_progress); }

BOOL CSonelleDlg::OnInitDialog() {
    CDialogEx::OnInitDialog();
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString aboutText;
        aboutText.LoadString(IDS_ABOUT_MENU);
        if (!aboutText.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            systemMenu->AppendMenu(MF_STRING, IDM_ABOUT, aboutText);
        }
    }
    SetIcon(m_hAppIcon, TRUE);
    SetIcon(m_hAppIcon, FALSE);
    g_conversion.mainWindow = this;
    DragAcceptFiles(TRUE);
    if (!m_startVideos.empty()) PostMessage(WM_CONVERT_START);
    return TRUE;
}

void CSonelleDlg::OnSysCommand(UINT nID, LPARAM) {
    if ((nID & 0xFFF0) == IDM_ABOUT) {
        CAboutDlg about;
        about.DoModal();
    } else {
        Default();
    }
}

POINT MinimisedIconPosition(const RECT& client, int iconWidth, int iconHeight) {
    const std::int32_t width = client.right - client.left;
    const std::int32_t height = client.bottom - client.top;
    return POINT{(width - iconWidth + 1) / 2, (height - iconHeight + 1) / 2};
}

void CSonelleDlg::OnPaint() {
    if (IsIconic()) {
        CPaintDC dc(this);
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        int cxIcon = GetSystemMetrics(SM_CXICON);
        int cyIcon = GetSystemMetrics(SM_CYICON);
        RECT rect;
        GetClientRect(&rect);
        POINT at = MinimisedIconPosition(rect, cxIcon, cyIcon);
        dc.DrawIcon(at.x, at.y, m_hAppIcon);
    } else {
        CDialogEx::OnPaint();
    }
}

HCURSOR CSonelleDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hAppIcon); }

void CSonelleDlg::OnSelectVideo() {
    // One conversion at a time: a click while one runs, or between two videos
    // of several, opens nothing.
    if (g_conversion.busy || !m_queue.empty()) return;
    StartConversion(*this);
}

namespace {

// How long a cancelled conversion may take to stop before the window ends the
// run without it.
constexpr DWORD kCancelGrace = 5000;

// Whether the worker still has its conversion to end, and is not waiting for
// the user's answer to a question of its own.
bool StillStopping() { return g_conversion.workerHoldsOutput && !g_conversion.askingUser; }

// Waits, away from the window, for a cancelled worker to end; tells the
// window when it has not in time.
UINT WatchCancel(LPVOID window) {
    const DWORD started = ::GetTickCount();
    while (StillStopping() && ::GetTickCount() - started < kCancelGrace) ::Sleep(50);
    if (StillStopping()) ::PostMessageA(static_cast<HWND>(window), WM_CONVERT_STUCK, 0, 0);
    return 0;
}

}  // namespace

void CSonelleDlg::OnCancelConvert() {
    if (g_conversion.busy == 0) {
        OnCancel();
        return;
    }
    g_conversion.cancelRequested = 1;
    if (!m_cancelWatched && g_conversion.workerHoldsOutput) {
        m_cancelWatched = AfxBeginThread(WatchCancel, m_hWnd, THREAD_PRIORITY_NORMAL, 0, 0, nullptr) != nullptr;
    }
}

// A cancelled conversion that does not stop (the engine waits for a source
// that stopped answering: a hung share, a stick pulled out) holds the window
// no longer: the run ends, and the process with it, as after a kill; what the
// worker could not remove, the next run removes.
LRESULT CSonelleDlg::OnConvertStuck(WPARAM, LPARAM) {
    if (StillStopping()) EndDialog(IDCANCEL);
    return 0;
}

LRESULT CSonelleDlg::OnConvertProgress(WPARAM, LPARAM lParam) {
    m_progress.SendMessage(PBM_SETPOS, static_cast<WPARAM>(static_cast<std::int32_t>(lParam)), 0);
    UpdateData(FALSE);
    PumpPendingMessages();
    return 0;
}

LRESULT CSonelleDlg::OnConvertDone(WPARAM, LPARAM lParam) {
    if (lParam == kConvertDoneSaved) AnnounceSavedWav(g_conversion.output.Path());
    if (!m_queue.empty()) {
        // The worker has settled its output and touches the record no more:
        // in a run of several only the window clears `busy`, here.
        g_conversion.busy = 0;
        if (lParam == kConvertDoneFailed && !g_conversion.failure.empty()) {
            m_failed.push_back({m_queue[m_next - 1].path, g_conversion.failure});
        }
        if (lParam == 0) m_next = m_queue.size();  // a cancel ends the whole run
        // Not from here: this may run inside the bar's nested pump.
        PostMessage(WM_CONVERT_NEXT);
        return 0;
    }
    OnOK();
    return 0;
}

// The session ends (a logout, the display gone, a request to stop): a
// conversion under way is cancelled, and the process, which ends after this,
// waits a few seconds (what Windows gives a program then) for the worker to
// stop the engine and remove its file. A worker that asks the user about a
// finished WAV waits for a user who has gone: its WAV is discarded here.
LRESULT CSonelleDlg::OnEndSession(WPARAM wParam, LPARAM) {
    if (wParam && g_conversion.askingUser.exchange(0)) {
        g_conversion.output.Discard();
        g_conversion.workerHoldsOutput = 0;
    }
    if (wParam && g_conversion.workerHoldsOutput) {
        g_conversion.cancelRequested = 1;
        for (int waited = 0; waited < 5000 && g_conversion.workerHoldsOutput; waited += 10) ::Sleep(10);
    }
    return 0;
}

LRESULT CSonelleDlg::OnConvertStart(WPARAM, LPARAM) {
    ConvertVideos(std::move(m_startVideos));
    m_startVideos.clear();
    return 0;
}

void CSonelleDlg::OnDropFiles(HDROP hDropInfo) {
    const UINT count = DragQueryFile(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    std::vector<NamedVideo> dropped;
    for (UINT i = 0; i < count; ++i) {
        std::string name(DragQueryFile(hDropInfo, i, nullptr, 0), '\0');
        if (name.empty()) continue;
        DragQueryFile(hDropInfo, i, name.data(), static_cast<UINT>(name.size() + 1));
        dropped.push_back({name, {}});
    }
    DragFinish(hDropInfo);
    // One conversion at a time: a drop while one runs is not taken.
    if (g_conversion.busy || !m_queue.empty() || dropped.empty()) return;
    ConvertVideos(std::move(dropped));
}

void CSonelleDlg::ConvertVideos(std::vector<NamedVideo> videos) {
    if (videos.size() == 1) {
        if (!videos[0].problem.empty()) MessageBox(videos[0].problem.c_str(), "", MB_OK);
        else ConvertNamedFile(videos[0].path.c_str());
        return;
    }
    if (videos.empty()) return;
    m_queue = std::move(videos);
    m_next = 0;
    m_failed.clear();
    g_conversion.collectFailures = 1;
    ConvertNext();
}

LRESULT CSonelleDlg::OnConvertNext(WPARAM, LPARAM) {
    ConvertNext();
    return 0;
}

void CSonelleDlg::ConvertNext() {
    while (m_next < m_queue.size()) {
        const NamedVideo& video = m_queue[m_next++];
        std::string problem = video.problem, fullPath;
        if (problem.empty()) problem = SourceProblem(video.path.c_str(), fullPath);
        if (problem.empty()) {
            g_conversion.failure.clear();
            g_conversion.endOnEngineEvent = m_next > 1;
            if (StartConversion(*this, fullPath.c_str())) return;  // its end comes as WM_CONVERT_DONE
            problem = g_conversion.failure;  // empty when the user chose not to convert it
        }
        if (!problem.empty()) m_failed.push_back({video.path, problem});
    }
    g_conversion.collectFailures = 0;
    g_conversion.endOnEngineEvent = 0;
    const std::size_t videos = m_queue.size();
    m_queue.clear();
    m_someFailed = !m_failed.empty();
    if (m_someFailed) MessageBox(FailedVideosMessage(m_failed, videos).c_str(), "", MB_OK | MB_ICONWARNING);
    OnOK();
}

void CSonelleDlg::ConvertNamedFile(const char* path) {
    std::string fullPath;
    const std::string problem = SourceProblem(path, fullPath);
    if (!problem.empty()) {
        MessageBox(problem.c_str(), "", MB_OK);
        return;
    }
    StartConversion(*this, fullPath.c_str());
}

bool PumpPendingMessages() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
        if (!AfxGetApp()->PumpMessage()) {
            ::PostQuitMessage(0);
            return true;
        }
    }
    return false;
}
