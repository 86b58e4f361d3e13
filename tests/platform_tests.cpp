// The platform layer on Qt's offscreen platform: the queue across threads, modal
// loops and their endings, the dialog keyboard, controls, message maps, the file
// dialog and message boxes.
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImage>
#include <QWindow>
#include <QLineEdit>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "internal.h"
#include "clipped_texts.h"
#include "ui_driver.h"

namespace {

constexpr UINT WM_TEST_ITEM = WM_APP + 1;
constexpr UINT WM_TEST_STOP = WM_APP + 2;
constexpr UINT WM_TEST_TIMEOUT = WM_APP + 3;
constexpr int IDC_BAR = 1000;
constexpr int IDC_TEXT = 1001;
constexpr int IDD_TEST = 200;
constexpr int IDD_MISSING = 201;

const DLGITEMTEMPLATEDATA kItems[] = {
    {"BUTTON", "Cancel", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 7, 40, 50, 14, IDCANCEL},
    {"BUTTON", "Select Video to Extract Audio", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 60, 10, 113, 14, IDOK},
    {"msctls_progress32", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 7, 25, 160, 10, IDC_BAR},
    {"STATIC", "&Text", WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 60, 60, 8, IDC_TEXT},
};
const DLGTEMPLATEDATA kTemplate = {WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_SETFONT | DS_FIXEDSYS, 0, 0, 0, 180, 70,
                                   "Test dialog", 8, "MS Shell Dlg", kItems, 4};
const DIALOGRESOURCEDATA kDialogs[] = {{IDD_TEST, &kTemplate}};
const RESOURCETABLEDATA kResources = {kDialogs, 1, nullptr, 0, nullptr, 0};

class Platform : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        uitest::StartUi();
        RegisterModuleResources(&kResources);
    }
    // A test that ends on a quit request leaves it queued for the loop outside: drop it.
    void TearDown() override {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
};

// A window whose procedure records what reaches it.
struct Recorder {
    static inline std::vector<LPARAM> items;
    static inline bool timedOut = false;
    static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
        switch (msg) {
            case WM_TEST_ITEM: items.push_back(lParam); return 0;
            case WM_TEST_STOP: PostQuitMessage(static_cast<int>(wParam)); return 0;
            case WM_TEST_TIMEOUT: timedOut = true; PostQuitMessage(99); return 0;
            default: return DefWindowProcA(hwnd, msg, wParam, lParam);
        }
    }
    static HWND Create() {
        static bool registered = false;
        if (!registered) {
            WNDCLASSA wc{};
            wc.lpfnWndProc = &Proc;
            wc.lpszClassName = "Recorder";
            RegisterClassA(&wc);
            registered = true;
        }
        items.clear();
        timedOut = false;
        return CreateWindowExA(0, "Recorder", "recorder", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
};

// Fails a loop that never quits: after `seconds` the window gets a timeout message.
std::thread Watchdog(HWND hwnd, std::atomic<bool>& done, int seconds = 60) {
    return std::thread([hwnd, &done, seconds] {
        for (int i = 0; i < seconds * 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) PostMessageA(hwnd, WM_TEST_TIMEOUT, 0, 0);
    });
}

int RunLoop() {
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
    return static_cast<int>(msg.wParam);
}

TEST_F(Platform, PostsFromAnotherThreadArriveInOrderWithoutLoss) {
    HWND hwnd = Recorder::Create();
    constexpr int kBurst = 20000;
    std::atomic<bool> done{false};
    std::thread dog = Watchdog(hwnd, done);
    std::thread poster([hwnd] {
        for (int i = 0; i < kBurst; ++i) ASSERT_TRUE(PostMessageA(hwnd, WM_TEST_ITEM, 0, i));
        PostMessageA(hwnd, WM_TEST_STOP, 7, 0);
    });
    int code = RunLoop();  // blocks until the other thread's posts wake it
    done = true;
    poster.join();
    dog.join();
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(Recorder::timedOut);
    ASSERT_EQ(Recorder::items.size(), static_cast<std::size_t>(kBurst));
    for (int i = 0; i < kBurst; ++i) ASSERT_EQ(Recorder::items[static_cast<std::size_t>(i)], i);
    DestroyWindow(hwnd);
}

TEST_F(Platform, PeekWithoutRemoveLeavesTheMessageAndSeesQuit) {
    HWND hwnd = Recorder::Create();
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    PostMessageA(hwnd, WM_TEST_ITEM, 0, 42);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_TEST_ITEM);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));  // still there
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.lParam, 42);
    PostQuitMessage(3);
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.wParam, 3u);
    DestroyWindow(hwnd);
}

TEST_F(Platform, SendMessageRunsAtOnceAndStaleHandlesAreRefused) {
    HWND hwnd = Recorder::Create();
    SendMessageA(hwnd, WM_TEST_ITEM, 0, 5);
    ASSERT_EQ(Recorder::items.size(), 1u);
    EXPECT_EQ(Recorder::items[0], 5);
    DestroyWindow(hwnd);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_FALSE(PostMessageA(hwnd, WM_TEST_ITEM, 0, 6));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

// ---- dialogs through the framework ----------------------------------------------

class TestDialog : public CDialogEx {
public:
    explicit TestDialog(CWnd* parent = nullptr) : CDialogEx(IDD_TEST, parent) {}
    std::vector<std::string> log;
    int exchanges = 0;
    int bindTo = IDC_BAR;
    CProgressCtrl bar;
    std::function<void(TestDialog&)> onInit;

    BOOL OnInitDialog() override {
        CDialogEx::OnInitDialog();
        if (onInit) onInit(*this);
        return TRUE;
    }

protected:
    void DoDataExchange(CDataExchange* pDX) override {
        ++exchanges;
        DDX_Control(pDX, bindTo, bar);
    }
    LRESULT OnItemFirst(WPARAM, LPARAM) {
        log.push_back("derived-first");
        return 11;
    }
    LRESULT OnItemSecond(WPARAM, LPARAM) {
        log.push_back("derived-second");
        return 12;
    }
    LRESULT OnQuitNested(WPARAM code, LPARAM) {
        // A nested loop, as a message box or a second dialog runs one.
        log.push_back("nested-start");
        MSG msg;
        PostQuitMessage(static_cast<int>(code));
        bool quitSeen = false;
        while (GetMessageA(&msg, nullptr, 0, 0)) DispatchMessageA(&msg);
        quitSeen = msg.message == WM_QUIT;
        if (quitSeen) PostQuitMessage(static_cast<int>(msg.wParam));  // for the loop outside
        log.push_back("nested-end");
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

class DerivedDialog : public TestDialog {
protected:
    LRESULT OnItemOverride(WPARAM, LPARAM) {
        log.push_back("most-derived");
        return 21;
    }
    void OnOkOverride() { log.push_back("ok-override"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TestDialog, CDialogEx)
    ON_MESSAGE(WM_TEST_ITEM, &TestDialog::OnItemFirst)
    ON_MESSAGE(WM_TEST_ITEM, &TestDialog::OnItemSecond)
    ON_MESSAGE(WM_TEST_STOP, &TestDialog::OnQuitNested)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(DerivedDialog, TestDialog)
    ON_MESSAGE(WM_TEST_ITEM, &DerivedDialog::OnItemOverride)
    ON_BN_CLICKED(IDOK, &DerivedDialog::OnOkOverride)
END_MESSAGE_MAP()

using uitest::TestApp;

TEST_F(Platform, ModalDialogEndsEachWay) {
    TestApp app;
    struct Case {
        const char* name;
        std::function<void(HWND)> act;
        INT_PTR expected;
    };
    const Case cases[] = {
        {"OK button", [](HWND h) { uitest::qt::Click(GetDlgItem(h, IDOK)); }, IDOK},
        {"Cancel button", [](HWND h) { uitest::qt::Click(GetDlgItem(h, IDCANCEL)); }, IDCANCEL},
        {"Escape", [](HWND h) { uitest::qt::PressKey(h, Qt::Key_Escape); }, IDCANCEL},
        {"close request", [](HWND h) { uitest::qt::RequestClose(h); }, IDCANCEL},
        // At start the focus is on Cancel, first in tab order, which is no default
        // button: Enter gives the dialog's default id, Space presses Cancel.
        {"Enter on the first button", [](HWND h) { uitest::qt::PressKey(h, Qt::Key_Return); }, IDOK},
        {"Space on the first button", [](HWND h) { uitest::qt::PressKey(h, Qt::Key_Space); }, IDCANCEL},
        // A push button the keyboard gives the focus to is the default while it has it.
        {"Tab, then Enter",
         [](HWND h) {
             uitest::qt::PressKey(h, Qt::Key_Tab);
             uitest::qt::PressKey(h, Qt::Key_Return);
         },
         IDOK},
        {"Tab twice, then Enter",
         [](HWND h) {
             uitest::qt::PressKey(h, Qt::Key_Tab);
             uitest::qt::PressKey(h, Qt::Key_Tab);
             uitest::qt::PressKey(h, Qt::Key_Return);
         },
         IDCANCEL},
        {"Shift+Tab, then Space",
         [](HWND h) {
             uitest::qt::PressKey(h, Qt::Key_Backtab, Qt::ShiftModifier);
             uitest::qt::PressKey(h, Qt::Key_Space);
         },
         IDOK},
        {"Enter on the default button",
         [](HWND h) {
             SetFocus(GetDlgItem(h, IDOK));
             uitest::qt::PressKey(h, Qt::Key_Enter);
         },
         IDOK},
        {"Enter away from the buttons",
         [](HWND h) {
             SetFocus(GetDlgItem(h, IDC_BAR));
             uitest::qt::PressKey(h, Qt::Key_Return);
         },
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestDialog dialog;
        uitest::Driver driver;
        dialog.onInit = [&](TestDialog& d) {
            HWND h = d.m_hWnd;
            driver.Later([h, &c] {
                c.act(h);
                return true;
            });
        };
        EXPECT_EQ(dialog.DoModal(), c.expected);
        EXPECT_EQ(dialog.m_hWnd, nullptr);  // destroyed when the run ended
    }
}

// Whether column `x` of a picture of a button, away from its corners, has a
// dark pixel: the default frame at its edge, the focus rectangle inside it.
bool DarkColumn(HWND button, int x) {
    QImage picture = uitest::qt::WidgetOf(button)->grab().toImage();
    for (int y = 5; y < picture.height() - 5; ++y) {
        if (picture.pixelColor(x, y).lightness() < 90) return true;
    }
    return false;
}

// The default button is drawn as such, and the focus is shown once the keyboard
// has been used in the window, not before.
TEST_F(Platform, TheDefaultButtonIsMarkedAndTheFocusShownOnceTheKeyboardIsUsed) {
    TestApp app;
    TestDialog dialog;
    uitest::Driver driver;
    struct Look {
        bool okFrame, cancelFrame, okFocus, cancelFocus;
    } atStart{}, afterTab{}, afterTwoTabs{};
    auto look = [](HWND h) {
        HWND ok = GetDlgItem(h, IDOK), cancel = GetDlgItem(h, IDCANCEL);
        return Look{DarkColumn(ok, 0), DarkColumn(cancel, 0), DarkColumn(ok, 4), DarkColumn(cancel, 4)};
    };
    dialog.onInit = [&](TestDialog& d) {
        HWND h = d.m_hWnd;
        driver.Later([&, h] {
            atStart = look(h);
            uitest::qt::PressKey(h, Qt::Key_Tab);
            driver.Later([&, h] {
                afterTab = look(h);
                uitest::qt::PressKey(h, Qt::Key_Tab);
                driver.Later([&, h] {
                    afterTwoTabs = look(h);
                    d.EndDialog(IDOK);
                    return true;
                });
                return true;
            });
            return true;
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    // At the start the focus is on Cancel, unmarked; the default button is framed.
    EXPECT_TRUE(atStart.okFrame);
    EXPECT_FALSE(atStart.cancelFrame);
    EXPECT_FALSE(atStart.okFocus);
    EXPECT_FALSE(atStart.cancelFocus);
    // Tab: the focus is on the default button, and shown.
    EXPECT_TRUE(afterTab.okFrame);
    EXPECT_FALSE(afterTab.cancelFrame);
    EXPECT_TRUE(afterTab.okFocus);
    EXPECT_FALSE(afterTab.cancelFocus);
    // Tab again: Cancel has the focus, and is the default while it has it.
    EXPECT_FALSE(afterTwoTabs.okFrame);
    EXPECT_TRUE(afterTwoTabs.cancelFrame);
    EXPECT_FALSE(afterTwoTabs.okFocus);
    EXPECT_TRUE(afterTwoTabs.cancelFocus);
}

TEST_F(Platform, ModalRunFailsWithMinusOneWhenTheWindowCannotBeMade) {
    TestApp app;
    class Missing : public CDialogEx {
    public:
        Missing() : CDialogEx(IDD_MISSING) {}
    } missing;
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(Platform, QuitRequestMetInANestedLoopEndsEveryLoopWithItsCode) {
    TestApp app;
    TestDialog dialog;
    uitest::Driver driver;
    dialog.onInit = [&](TestDialog& d) { d.PostMessage(WM_TEST_STOP, 1, 0); };
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ((std::vector<std::string>{"nested-start", "nested-end"}), dialog.log);
    // The modal loop met the quit request again: the exit step reports its code.
    EXPECT_EQ(app.m_msgCur.message, WM_QUIT);
    EXPECT_EQ(app.ExitInstance(), 1);
}

TEST_F(Platform, ExitCodeIsZeroAfterANormalClose) {
    TestApp app;
    TestDialog dialog;
    uitest::Driver driver;
    dialog.onInit = [&](TestDialog& d) {
        HWND h = d.m_hWnd;
        driver.Later([h] {
            uitest::qt::Click(GetDlgItem(h, IDCANCEL));
            return true;
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(app.ExitInstance(), 0);
}

TEST_F(Platform, MessageMapsSearchTheClassBeforeItsBaseAndEntriesInOrder) {
    TestApp app;
    DerivedDialog derived;
    TestDialog plain;
    LRESULT derivedResult = 0, plainResult = 0;
    uitest::Driver driver;
    derived.onInit = [&](TestDialog& d) {
        derivedResult = d.SendMessage(WM_TEST_ITEM);
        d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);  // handled, does not end the run
        d.EndDialog(IDCANCEL);
    };
    plain.onInit = [&](TestDialog& d) {
        plainResult = d.SendMessage(WM_TEST_ITEM);
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(derived.DoModal(), IDCANCEL);
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
    EXPECT_EQ(derivedResult, 21);
    EXPECT_EQ((std::vector<std::string>{"most-derived", "ok-override"}), derived.log);
    EXPECT_EQ(plainResult, 11);
    EXPECT_EQ((std::vector<std::string>{"derived-first"}), plain.log);
}

TEST_F(Platform, DataExchangeBindsTheControlOnceAndTheBarKeepsItsRange) {
    TestApp app;
    TestDialog dialog;
    HWND boundFirst = nullptr, boundAfter = nullptr;
    std::vector<LRESULT> positions;
    dialog.onInit = [&](TestDialog& d) {
        boundFirst = d.bar.m_hWnd;
        d.bindTo = IDC_TEXT;  // a later exchange must not rebind
        d.UpdateData(FALSE);
        boundAfter = d.bar.m_hWnd;
        d.bar.SetRange(0, 15);
        for (int pos : {7, 20, -3, 15}) {
            d.bar.SetPos(pos);
            positions.push_back(d.bar.GetPos());
        }
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_NE(boundFirst, nullptr);
    EXPECT_EQ(boundAfter, boundFirst);
    EXPECT_EQ(dialog.exchanges, 2);  // the framework's initialisation and ours
    EXPECT_EQ((std::vector<LRESULT>{7, 15, 0, 15}), positions);
}

TEST_F(Platform, ProgressBarIsUnknownUntilCommonControlsAreInitialised) {
    // Registered by the suite's set-up; a class that was never registered is refused.
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
}

TEST_F(Platform, DialogUnitsFollowTheFontAndTheDialogIsCentred) {
    TestApp app;
    TestDialog dialog;
    uitest::Driver driver;
    dialog.onInit = [&](TestDialog& d) {
        RECT units{0, 0, 4, 8};  // one average character wide, one line high
        MapDialogRect(d.m_hWnd, &units);
        QWidget* button = uitest::qt::WidgetOf(GetDlgItem(d.m_hWnd, IDOK));
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(units.bottom, button->fontMetrics().height());
        EXPECT_EQ(button->width(), MulDiv(113, units.right, 4));
        // Centred by the framework once its initialisation is over.
        driver.Later([&] {
            RECT r, screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            GetWindowRect(dialog.m_hWnd, &r);
            EXPECT_NEAR((r.left + r.right) / 2, (screen.left + screen.right) / 2, 2);
            dialog.EndDialog(IDOK);
            return true;
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
}

// The template's "MS Shell Dlg" at 8 points is the desktop's font at the
// desktop's size: a user's larger font makes the text, and through the dialog
// units the whole window, larger.
TEST_F(Platform, TheDialogFontIsTheDesktopsAndTheWindowGrowsWithIt) {
    TestApp app;
    const QFont desktop = QApplication::font();
    struct Seen {
        qreal points = 0;
        QString family;
        RECT units{0, 0, 4, 8};
    };
    auto open = [&] {
        Seen seen;
        TestDialog dialog;
        dialog.onInit = [&](TestDialog& d) {
            QWidget* button = uitest::qt::WidgetOf(GetDlgItem(d.m_hWnd, IDOK));
            seen.points = button->font().pointSizeF();
            seen.family = button->font().family();
            MapDialogRect(d.m_hWnd, &seen.units);
            d.EndDialog(IDOK);
        };
        EXPECT_EQ(dialog.DoModal(), IDOK);
        return seen;
    };
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPointSize(11);
    QApplication::setFont(small);
    const Seen at11 = open();
    QFont large = small;
    large.setPointSize(16);
    QApplication::setFont(large);
    const Seen at16 = open();
    QApplication::setFont(desktop);
    EXPECT_EQ(at11.family, QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(at11.points, 11);
    EXPECT_EQ(at16.points, 16);
    EXPECT_GT(at16.units.right, at11.units.right);
    EXPECT_GT(at16.units.bottom, at11.units.bottom);
}

// Where a dialog appears. The dialog manager counts the template's position in
// dialog units from the owner's client area (from the screen's origin with
// DS_ABSALIGN or without an owner), keeps the dialog on the work area and
// centres only a DS_CENTER dialog, on the work area; it shows the dialog only
// after WM_INITDIALOG.
struct Placement {
    RECT offset{};  // in: the template's position, in dialog units; out: in pixels
    bool visibleDuringInit = true;
    bool shownVisible = false;
    RECT shown{};
};

bool ShownOnScreen(HWND hwnd) {
    QWidget* widget = uitest::qt::WidgetOf(hwnd);
    return IsWindowVisible(hwnd) && widget && widget->isVisible();
}

INT_PTR CALLBACK PlacementProc(HWND hDlg, UINT msg, WPARAM, LPARAM lParam) {
    if (msg == WM_INITDIALOG) {
        auto* placement = reinterpret_cast<Placement*>(lParam);
        SetWindowLongPtrA(hDlg, DWLP_USER, lParam);
        MapDialogRect(hDlg, &placement->offset);
        QWidget* widget = uitest::qt::WidgetOf(hDlg);
        placement->visibleDuringInit = IsWindowVisible(hDlg) || !widget || widget->isVisible();
        PostMessageA(hDlg, WM_TEST_ITEM, 0, 0);  // a modal run looks where it is once it is up
        return TRUE;
    }
    if (msg == WM_TEST_ITEM) {
        auto* placement = reinterpret_cast<Placement*>(GetWindowLongPtrA(hDlg, DWLP_USER));
        placement->shownVisible = ShownOnScreen(hDlg);
        GetWindowRect(hDlg, &placement->shown);
        EndDialog(hDlg, IDOK);
        return TRUE;
    }
    return FALSE;
}

// A shown top-level window at (x, y), 400 by 300 pixels.
HWND OwnerAt(int x, int y) {
    HWND owner = Recorder::Create();
    MoveWindow(owner, x, y, 400, 300, TRUE);
    ShowWindow(owner, SW_SHOW);
    return owner;
}

TEST_F(Platform, TheDialogManagerPlacesADialogByItsTemplate) {
    const POINT ownerAt{40, 30};
    HWND owner = OwnerAt(ownerAt.x, ownerAt.y);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    // The offscreen screen: its work area starts at the origin, so only the case
    // that says so is moved onto it. (Its windows' frames are 2 pixels wide and
    // kept on the screen: no case puts a dialog nearer its top or left edge.)
    ASSERT_LE(work.left, 0);
    ASSERT_LE(work.top, 0);
    enum class Run { Modeless, Modal };
    enum class Expect { OwnerOrigin, ScreenOrigin, WorkAreaCentre, WorkAreaCorner };
    struct Case {
        const char* name;
        short x, y;
        DWORD style;
        bool owned;
        Run run;
        Expect expect;
    };
    const Case cases[] = {
        {"(0, 0) owned", 0, 0, 0, true, Run::Modeless, Expect::OwnerOrigin},
        {"(0, 0) owned, modal", 0, 0, 0, true, Run::Modal, Expect::OwnerOrigin},
        {"(10, 20) owned", 10, 20, 0, true, Run::Modeless, Expect::OwnerOrigin},
        {"(10, 20) owned, modal", 10, 20, 0, true, Run::Modal, Expect::OwnerOrigin},
        {"(10, 20) owned, DS_ABSALIGN", 10, 20, DS_ABSALIGN, true, Run::Modeless, Expect::ScreenOrigin},
        {"(10, 20) without an owner", 10, 20, 0, false, Run::Modeless, Expect::ScreenOrigin},
        {"(10, 20) without an owner, modal", 10, 20, 0, false, Run::Modal, Expect::ScreenOrigin},
        {"DS_CENTER owned", 0, 0, DS_CENTER, true, Run::Modeless, Expect::WorkAreaCentre},
        {"DS_CENTER owned, modal", 10, 20, DS_CENTER, true, Run::Modal, Expect::WorkAreaCentre},
        {"beyond the screen's corner", 2000, 2000, 0, true, Run::Modeless, Expect::WorkAreaCorner},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DLGTEMPLATEDATA tmpl = kTemplate;
        tmpl.x = c.x;
        tmpl.y = c.y;
        tmpl.style |= c.style;
        Placement placement;
        placement.offset = RECT{c.x, c.y, c.x, c.y};
        const LPARAM param = reinterpret_cast<LPARAM>(&placement);
        HWND parent = c.owned ? owner : nullptr;
        HWND hDlg = nullptr;
        if (c.run == Run::Modal) {
            EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &tmpl, parent, PlacementProc, param), IDOK);
        } else {
            hDlg = CreateDialogIndirectParamA(nullptr, &tmpl, parent, PlacementProc, param);
            ASSERT_NE(hDlg, nullptr);
            placement.shownVisible = ShownOnScreen(hDlg);
            GetWindowRect(hDlg, &placement.shown);
            DestroyWindow(hDlg);
        }
        EXPECT_FALSE(placement.visibleDuringInit);
        EXPECT_TRUE(placement.shownVisible);
        const LONG width = placement.shown.right - placement.shown.left;
        const LONG height = placement.shown.bottom - placement.shown.top;
        POINT expected{};
        switch (c.expect) {
            case Expect::OwnerOrigin:
                expected = POINT{ownerAt.x + placement.offset.left, ownerAt.y + placement.offset.top};
                break;
            case Expect::ScreenOrigin: expected = POINT{placement.offset.left, placement.offset.top}; break;
            case Expect::WorkAreaCentre:
                expected = POINT{work.left + (work.right - work.left - width) / 2,
                                 work.top + (work.bottom - work.top - height) / 2};
                break;
            case Expect::WorkAreaCorner: expected = POINT{work.right - width, work.bottom - height}; break;
        }
        EXPECT_EQ(placement.shown.left, expected.x);
        EXPECT_EQ(placement.shown.top, expected.y);
    }
    DestroyWindow(owner);
}

// The framework centres a dialog that its template leaves at (0, 0) and its
// initialisation does not move, here over its shown owner; the dialog is shown
// only there.
TEST_F(Platform, TheFrameworkCentresADialogOverItsOwner) {
    TestApp app;
    CWnd owner;
    owner.Attach(OwnerAt(40, 30));
    TestDialog dialog(&owner);
    uitest::Driver driver;
    bool visibleDuringInit = true, shownVisible = false;
    RECT shown{};
    dialog.onInit = [&](TestDialog& d) {
        QWidget* widget = uitest::qt::WidgetOf(d.m_hWnd);
        visibleDuringInit = IsWindowVisible(d.m_hWnd) || !widget || widget->isVisible();
        driver.Later([&] {
            shownVisible = ShownOnScreen(dialog.m_hWnd);
            GetWindowRect(dialog.m_hWnd, &shown);
            dialog.EndDialog(IDOK);
            return true;
        });
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(visibleDuringInit);
    EXPECT_TRUE(shownVisible);
    EXPECT_NEAR((shown.left + shown.right) / 2, 40 + 400 / 2, 1);
    EXPECT_NEAR((shown.top + shown.bottom) / 2, 30 + 300 / 2, 1);
}

// ---- the frame's boxes ----------------------------------------------------------------------

// A maximise or minimise that comes from outside the program (a decoration's
// button, the window manager) is undone on a window whose styles give it no
// such box; the program's own ShowWindow is obeyed. The toolkit is told no
// such buttons either.
TEST_F(Platform, AWindowKeepsToTheBoxesItsStylesGiveIt) {
    struct Case {
        const char* what;
        DWORD style;
    };
    const Case cases[] = {
        {"a sizing frame without boxes (the main window)", WS_POPUP | WS_CAPTION | WS_THICKFRAME},
        {"a modal frame with a system menu (a box)", WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME},
    };
    DestroyWindow(Recorder::Create());  // registers the class
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HWND hwnd = CreateWindowExA(0, "Recorder", "framed", c.style, 60, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(hwnd, nullptr);
        ShowWindow(hwnd, SW_SHOW);
        QWidget* widget = uitest::qt::WidgetOf(hwnd);
        QWindow* window = widget->windowHandle();
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->flags() & Qt::WindowMaximizeButtonHint);
        EXPECT_FALSE(window->flags() & Qt::WindowMinimizeButtonHint);
        const QRect normal = widget->geometry();
        std::atomic<bool> done{false};
        std::thread dog = Watchdog(hwnd, done);
        uitest::Driver driver;
        // Each request is carried out at first, as a decoration's button makes it.
        window->setWindowStates(Qt::WindowMaximized);
        const Qt::WindowStates maximised = window->windowStates();
        Qt::WindowStates minimised;
        driver.Later([&] {
            if (window->windowStates() != Qt::WindowNoState || widget->geometry() != normal) return false;
            window->setWindowStates(Qt::WindowMinimized);
            minimised = window->windowStates();
            driver.Later([&] {
                if (window->windowStates() != Qt::WindowNoState || !widget->isVisible()) return false;
                ShowWindow(hwnd, SW_MAXIMIZE);
                driver.Later([&] {
                    if (window->windowStates() != Qt::WindowMaximized) return false;
                    ShowWindow(hwnd, SW_RESTORE);
                    PostMessageA(hwnd, WM_TEST_STOP, 0, 0);
                    return true;
                });
                return true;
            });
            return true;
        });
        RunLoop();
        done = true;
        dog.join();
        EXPECT_FALSE(Recorder::timedOut);
        EXPECT_EQ(maximised, Qt::WindowMaximized);
        EXPECT_EQ(minimised, Qt::WindowMinimized);
        EXPECT_EQ(widget->geometry(), normal);
        DestroyWindow(hwnd);
    }
}

// ---- message boxes and the file dialog ----------------------------------------------------

TEST_F(Platform, MessageBoxWithOwnerDisablesItAndAnswers) {
    TestApp app;
    TestDialog dialog;
    int okAnswer = 0, yesAnswer = 0, noAnswer = 0, retryAnswer = 0, cancelAnswer = 0;
    bool ownerDisabledMeanwhile = false, keptOverOwner = false, focusAfterBox = false;
    std::string shownText;
    uitest::Driver driver;
    dialog.onInit = [&](TestDialog& d) {
        HWND owner = d.m_hWnd;
        driver.Later([&, owner] {
            HWND box = uitest::FindBox("caption");
            if (!box) return false;
            ownerDisabledMeanwhile = !IsWindowEnabled(owner);
            // The window manager keeps it over its owner, with no boxes of its own.
            QWindow* shown = uitest::qt::WidgetOf(box)->windowHandle();
            keptOverOwner = shown && shown->transientParent() == uitest::qt::WidgetOf(owner)->windowHandle() &&
                            !(shown->flags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint));
            shownText = uitest::TextOf(GetDlgItem(box, 0xFFFF));
            uitest::qt::PressKey(box, Qt::Key_Return);
            return true;
        });
        SetFocus(GetDlgItem(owner, IDCANCEL));
        okAnswer = d.MessageBox("line one\n\rline two", "caption", MB_OK);
        // The keyboard is back on the control that had it before the box.
        focusAfterBox = GetFocus() == GetDlgItem(owner, IDCANCEL);
        driver.Later([] {
            HWND box = uitest::FindBox("");
            if (!box) return false;
            uitest::qt::Click(GetDlgItem(box, IDYES));
            return true;
        });
        yesAnswer = d.MessageBox("Replace it?", "", MB_YESNO);
        driver.Later([] {
            HWND box = uitest::FindBox("");
            if (!box) return false;
            uitest::qt::PressKey(box, Qt::Key_Escape);  // a Yes/No box has no cancel: nothing happens
            uitest::qt::Click(GetDlgItem(box, IDNO));
            return true;
        });
        noAnswer = ::MessageBoxA(nullptr, "Replace it?", "", MB_YESNO);
        // Retry is the default; Escape, as the close box, answers Cancel.
        for (const auto& [key, answer] : {std::pair{Qt::Key_Return, &retryAnswer}, {Qt::Key_Escape, &cancelAnswer}}) {
            driver.Later([key = key] {
                HWND box = uitest::FindBox("");
                if (!box) return false;
                uitest::qt::PressKey(box, key);
                return true;
            });
            *answer = ::MessageBoxA(nullptr, "It is open in another program.", "", MB_RETRYCANCEL);
        }
        d.EndDialog(IDOK);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(okAnswer, IDOK);
    EXPECT_TRUE(ownerDisabledMeanwhile);
    EXPECT_TRUE(keptOverOwner);
    EXPECT_TRUE(focusAfterBox);
    EXPECT_EQ(shownText, "line one\n\rline two");
    EXPECT_EQ(yesAnswer, IDYES);
    EXPECT_EQ(noAnswer, IDNO);
    EXPECT_EQ(retryAnswer, IDRETRY);
    EXPECT_EQ(cancelAnswer, IDCANCEL);
}

TEST_F(Platform, MessageBoxFromAnotherThreadLeavesTheMainWindowWorking) {
    HWND hwnd = Recorder::Create();
    ShowWindow(hwnd, SW_SHOW);
    std::atomic<bool> done{false};
    std::thread dog = Watchdog(hwnd, done);
    std::atomic<int> answer{0};
    uitest::Driver driver;
    std::thread worker([&] {
        answer = MessageBoxA(hwnd, "from the worker", "", MB_OK);  // shown without owner
        PostMessageA(hwnd, WM_TEST_STOP, 0, 0);
    });
    driver.Later([&] {
        HWND box = uitest::FindBox("");
        if (!box) return false;
        EXPECT_EQ(GetOwner(box), nullptr);
        // Yet the window manager keeps it over the program's window, and titles
        // its empty caption with the program's name.
        QWidget* shown = uitest::qt::WidgetOf(box);
        EXPECT_TRUE(shown->windowHandle() &&
                    shown->windowHandle()->transientParent() == uitest::qt::WidgetOf(hwnd)->windowHandle());
        EXPECT_EQ(shown->windowTitle(), QStringLiteral("Sonelle"));
        // While the box is up, posts to the main window are still handled.
        std::thread([hwnd] {
            for (int i = 0; i < 100; ++i) PostMessageA(hwnd, WM_TEST_ITEM, 0, i);
        }).join();
        driver.Later([box] {
            if (Recorder::items.size() < 100) return false;
            uitest::qt::Click(GetDlgItem(box, IDOK));
            return true;
        });
        return true;
    });
    RunLoop();
    done = true;
    worker.join();
    dog.join();
    EXPECT_FALSE(Recorder::timedOut);
    EXPECT_EQ(answer.load(), IDOK);
    EXPECT_EQ(Recorder::items.size(), 100u);
    DestroyWindow(hwnd);
}

TEST_F(Platform, FileDialogReturnsTheChosenPathAndKeepsPostedMessagesFlowing) {
    TestApp app;
    char dir[] = "/tmp/sonelle-fd-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string file = std::string(dir) + "/clip é.mp4";
    std::ofstream(file) << "x";
    HWND hwnd = Recorder::Create();

    for (bool accept : {true, false}) {
        SCOPED_TRACE(accept ? "accepted" : "cancelled");
        Recorder::items.clear();
        CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr, 0, TRUE);
        std::thread([hwnd] { PostMessageA(hwnd, WM_TEST_ITEM, 0, 1); }).join();
        uitest::Driver driver;
        uitest::Deadline deadline;
        driver.Later([&] {
            QFileDialog* fd = nullptr;
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) fd = d;
            }
            if (!fd) {
                if (deadline.Passed()) ADD_FAILURE() << "the file dialog never opened";
                return deadline.Passed();
            }
            // The post made before the dialog opened is dispatched while it is open.
            if (Recorder::items.empty() && !deadline.Passed()) return false;
            EXPECT_EQ(Recorder::items.size(), 1u);
            if (accept) {
                // As a user types the path into the name field and presses Open.
                auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                EXPECT_NE(name, nullptr);
                if (name) name->setText(QString::fromUtf8(file.c_str()));
                QMetaObject::invokeMethod(fd, "accept");
            } else {
                fd->reject();
            }
            return true;
        });
        INT_PTR result = dlg.DoModal();
        EXPECT_EQ(result, accept ? IDOK : IDCANCEL);
        if (accept) {
            EXPECT_EQ(std::string(dlg.GetPathName()), file);
        }
    }
    DestroyWindow(hwnd);
    std::remove(file.c_str());
    rmdir(dir);
}

// The toolkit's dialog (where the desktop offers none): it opens in the
// current folder the first time, then in the folder used last, kept across
// runs in the user's configuration folder (or the nearest folder above it that
// is still there); it offers every file first, then the media the program
// reads; and it shows every column whole.
TEST_F(Platform, FileDialogOpensInTheFolderUsedLastAndShowsEveryColumnWhole) {
    TestApp app;
    char made[] = "/tmp/sonelle-fd-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made, videos = dir + "/videos", config = dir + "/config";
    mkdir(videos.c_str(), 0755);
    std::ofstream(videos + "/clip.mp4") << std::string(92160, 'v');
    std::ofstream(videos + "/Holiday in the mountains.mkv") << std::string(300000, 'v');
    std::ofstream(videos + "/notes.txt") << "notes";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string keptConfig = oldConfig ? oldConfig : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    char oldCwd[4096];
    ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);

    struct Round {
        const char* what;
        std::string opensIn;
        std::string choose;  // empty: cancelled once looked at
    } const rounds[] = {
        {"nothing used yet", dir, videos + "/clip.mp4"},
        {"a folder used", videos, ""},
        {"that folder gone", dir, ""},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        if (round.opensIn == dir && round.choose.empty()) std::filesystem::remove_all(videos);
        std::string opened, selectedFilter;
        QStringList filters, clipped;
        bool looked = false;
        uitest::Driver driver;
        uitest::Deadline deadline;
        driver.Later([&] {
            QFileDialog* fd = uitest::native::ShownFileDialog();
            if (!fd) return deadline.Passed();
            if (!looked) {
                opened = fd->directory().absolutePath().toStdString();
                filters = fd->nameFilters();
                selectedFilter = fd->selectedNameFilter().toStdString();
                looked = true;
            }
            if (!round.choose.empty()) return uitest::native::ChooseInFileDialog(round.choose) || deadline.Passed();
            // Once the folder's files are listed with their details.
            auto* model = fd->findChild<QFileSystemModel*>();
            const QModelIndex root = model ? model->index(fd->directory().absolutePath()) : QModelIndex();
            const int files = static_cast<int>(fd->directory().entryList(QDir::Files).size());
            bool listed = model && model->rowCount(root) >= files;
            for (int row = 0; listed && row < model->rowCount(root); ++row) {
                listed = model->isDir(model->index(row, 0, root)) || !model->index(row, 1, root).data().toString().isEmpty();
            }
            if (!listed && !deadline.Passed()) return false;
            QApplication::processEvents();
            clipped = ClippedTexts(fd);
            fd->reject();
            return true;
        });
        char path[4096] = "";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = path;
        ofn.nMaxFile = sizeof path;
        const BOOL chosen = GetOpenFileNameA(&ofn);
        EXPECT_EQ(opened, round.opensIn);
        EXPECT_EQ(chosen != FALSE, !round.choose.empty());
        if (chosen) {
            EXPECT_EQ(std::string(path), round.choose);
        }
        EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
        ASSERT_EQ(filters.size(), 2);
        EXPECT_EQ(filters[0].toStdString(), "All files (*)");
        EXPECT_EQ(selectedFilter, "All files");  // shown without its pattern
        EXPECT_TRUE(filters[1].startsWith(QStringLiteral("Videos and sound files (")));
        EXPECT_TRUE(filters[1].contains(QStringLiteral("*.mp4 ")) && filters[1].contains(QStringLiteral("*.MKV ")));
    }
    // The memory is a file of the dialog's own in the configuration folder.
    EXPECT_TRUE(std::filesystem::exists(config + "/sonelle/sonelle.conf"));

    EXPECT_EQ(chdir(oldCwd), 0);
    if (oldConfig) setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// The arguments a process was started with reach it as the bytes they were,
// whatever spaces, quotes, backslashes and letters they hold, UTF-8 or not
// (a Linux name is bytes); WinMain's text quotes them as Windows' runtime
// would split them back.
TEST(CommandLine, ArgumentsReachTheProgramAsTheyWere) {
    std::vector<std::string> args = {"/usr/bin/my sonelle", "plain", "two words", "", "say \"hi\"", "a\\b\\",
                                     "\\\\\"x", "tab\there", "été κλιπ.mp4", "caf\xe9 \xff.mp4", "-"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    core::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    ASSERT_EQ(__argc, static_cast<int>(args.size()));
    for (int i = 0; i < __argc; ++i) EXPECT_EQ(std::string(__argv[i]), args[static_cast<std::size_t>(i)]);
    EXPECT_EQ(std::string(core::CommandLineArguments()),
              "plain \"two words\" \"\" \"say \\\"hi\\\"\" a\\b\\ \"\\\\\\\\\\\"x\" \"tab\there\" \"été κλιπ.mp4\" "
              "\"caf\xe9 \xff.mp4\" -");
    core::SetCommandLine(0, nullptr);
    EXPECT_EQ(__argc, 0);
    EXPECT_STREQ(core::CommandLineArguments(), "");
}

// What a dialog received with WM_DROPFILES.
struct DropLog {
    UINT count = 0;
    std::vector<std::string> names;
    UINT cutLength = 0;  // of the first name, asked into a 4-byte buffer
} g_drops;

INT_PTR CALLBACK DropDialog(HWND h, UINT msg, WPARAM wParam, LPARAM) {
    if (msg == WM_INITDIALOG) return TRUE;
    if (msg != WM_DROPFILES) return FALSE;
    auto drop = reinterpret_cast<HDROP>(wParam);
    g_drops.count = DragQueryFileA(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < g_drops.count; ++i) {
        std::string name(DragQueryFileA(drop, i, nullptr, 0), '\0');
        DragQueryFileA(drop, i, name.data(), static_cast<UINT>(name.size() + 1));
        g_drops.names.push_back(name);
    }
    char small[4];
    g_drops.cutLength = DragQueryFileA(drop, 0, small, sizeof small);
    DragFinish(drop);
    EndDialog(h, IDOK);
    return TRUE;
}

// Files dropped on a window reach the one that accepts them, through its
// children, and only while its top-level window is enabled.
TEST_F(Platform, DroppedFilesReachTheWindowThatAcceptsThem) {
    g_drops = DropLog{};
    bool refusedBefore = false, refusedDisabled = false, taken = false;
    uitest::Driver driver;
    driver.Later([&] {
        HWND h = FindWindowA("#32770", "Test dialog");
        if (!h) return false;
        refusedBefore = !uitest::qt::DropFiles(GetDlgItem(h, IDOK), {"/v/a.mp4"});
        DragAcceptFiles(h, TRUE);
        EnableWindow(h, FALSE);
        refusedDisabled = !uitest::qt::DropFiles(GetDlgItem(h, IDOK), {"/v/a.mp4"});
        EnableWindow(h, TRUE);
        taken = uitest::qt::DropFiles(GetDlgItem(h, IDOK), {"/v/a.mp4", "/v/été b.mkv"});
        return true;
    });
    EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &kTemplate, nullptr, DropDialog, 0), IDOK);
    EXPECT_TRUE(refusedBefore);
    EXPECT_TRUE(refusedDisabled);
    EXPECT_TRUE(taken);
    EXPECT_EQ(g_drops.count, 2u);
    EXPECT_EQ(g_drops.names, (std::vector<std::string>{"/v/a.mp4", "/v/été b.mkv"}));
    EXPECT_EQ(g_drops.cutLength, 3u);  // cut to the buffer, as the system does
}

}  // namespace

namespace {

std::atomic<int> g_threadsRun{0};
std::atomic<int> g_heldRun{0};

UINT ReturnAtOnce(LPVOID) {
    ++g_threadsRun;
    return 0;
}

UINT RecordHeld(LPVOID) {
    ++g_heldRun;
    return 0;
}

}  // namespace

// Threads that end as soon as they start delete their own objects: their start
// touches nothing of them after that (under AddressSanitizer, a use after free
// is reported), and a thread asked suspended runs only once resumed.
TEST_F(Platform, ThreadsThatEndAtOnceStartCleanlyAndASuspendedOneWaits) {
    constexpr int kThreads = 400;
    g_threadsRun = 0;
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_NE(AfxBeginThread(ReturnAtOnce, nullptr, THREAD_PRIORITY_NORMAL, 0, 0, nullptr), nullptr);
    }
    const DWORD deadline = GetTickCount() + 60000;
    while (g_threadsRun < kThreads && GetTickCount() < deadline) Sleep(1);
    EXPECT_EQ(g_threadsRun, kThreads);

    g_heldRun = 0;
    CWinThread* held = AfxBeginThread(RecordHeld, nullptr, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
    ASSERT_NE(held, nullptr);
    // While it is held, other threads come and go and it still has not run.
    g_threadsRun = 0;
    ASSERT_NE(AfxBeginThread(ReturnAtOnce, nullptr, THREAD_PRIORITY_NORMAL, 0, 0, nullptr), nullptr);
    while (g_threadsRun < 1 && GetTickCount() < deadline) Sleep(1);
    EXPECT_EQ(g_heldRun, 0);
    EXPECT_EQ(ResumeThread(held->m_hThread), 1u);
    while (g_heldRun < 1 && GetTickCount() < deadline) Sleep(1);
    EXPECT_EQ(g_heldRun, 1);
}

// The file dialog's memory is written as the user's files are: a link at its
// name is replaced, never followed (its target, or where a dangling one
// points, stays as it was); a relative configuration folder is not used; and
// a memory file far too large is not read.
TEST_F(Platform, TheFileDialogsMemoryIsNeverWrittenThroughALink) {
    TestApp app;
    char made[] = "/tmp/sonelle-memory-XXXXXX";
    ASSERT_NE(mkdtemp(made), nullptr);
    const std::string dir = made, videos = dir + "/videos", home = dir + "/home", cwd = dir + "/cwd";
    for (const std::string& folder : {videos, home, home + "/.config", cwd}) mkdir(folder.c_str(), 0755);
    std::ofstream(videos + "/clip.mp4") << "video";
    const std::string memory = home + "/.config/sonelle/sonelle.conf", outside = dir + "/outside";
    const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
    const char* oldHome = std::getenv("HOME");
    const std::string keptConfig = oldConfig ? oldConfig : "", keptHome = oldHome ? oldHome : "";
    char oldCwd[4096];
    ASSERT_NE(getcwd(oldCwd, sizeof oldCwd), nullptr);
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    setenv("HOME", home.c_str(), 1);

    // Picks the video in the dialog; where the dialog opened.
    const auto pick = [&] {
        std::string opened;
        uitest::Driver driver;
        uitest::Deadline deadline;
        driver.Later([&] {
            QFileDialog* fd = uitest::native::ShownFileDialog();
            if (!fd) return deadline.Passed();
            if (opened.empty()) opened = fd->directory().absolutePath().toStdString();
            return uitest::native::ChooseInFileDialog(videos + "/clip.mp4") || deadline.Passed();
        });
        char path[4096] = "";
        OPENFILENAMEA ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.lpstrFile = path;
        ofn.nMaxFile = sizeof path;
        EXPECT_TRUE(GetOpenFileNameA(&ofn));
        return opened;
    };
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    struct Case {
        const char* what;
        const char* config;  // XDG_CONFIG_HOME; null: unset
        bool linkToOutside;
        bool outsideExists;
    } const cases[] = {
        {"a link to a file outside", nullptr, true, true},
        {"a dangling link", nullptr, true, false},
        {"a relative configuration folder", "config", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(home + "/.config/sonelle");
        std::filesystem::remove(outside);
        mkdir((home + "/.config/sonelle").c_str(), 0700);
        if (c.outsideExists) std::ofstream(outside) << "precious";
        if (c.linkToOutside) {
            ASSERT_EQ(symlink(outside.c_str(), memory.c_str()), 0);
        }
        if (c.config) setenv("XDG_CONFIG_HOME", c.config, 1); else unsetenv("XDG_CONFIG_HOME");
        pick();
        struct stat about {};
        ASSERT_EQ(lstat(memory.c_str(), &about), 0);
        EXPECT_TRUE(S_ISREG(about.st_mode));  // the memory in ~/.config, a file of its own
        EXPECT_EQ(std::filesystem::exists(outside), c.outsideExists);
        if (c.outsideExists) {
            EXPECT_EQ(read(outside), "precious");
        }
        EXPECT_FALSE(std::filesystem::exists(cwd + "/config"));
        EXPECT_EQ(pick(), videos);  // and it is read back
    }
    // A memory far larger than any it writes is not read.
    unsetenv("XDG_CONFIG_HOME");
    std::ofstream(memory, std::ios::app) << std::string(1 << 20, '#') << "\n";
    EXPECT_EQ(pick(), cwd);

    EXPECT_EQ(chdir(oldCwd), 0);
    if (oldConfig) setenv("XDG_CONFIG_HOME", keptConfig.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    if (oldHome) setenv("HOME", keptHome.c_str(), 1); else unsetenv("HOME");
    std::filesystem::remove_all(dir);
}
