// The main window on its own: how it answers in each state, the completion
// notice met inside the nested pump, the About command and the minimised icon.
#include <QImage>
#include <QMenu>
#include <QPixmap>
#include <gtest/gtest.h>

#include "SonelleApp.h"
#include "app_driver.h"
#include "fake_vlc.h"
#include "resource.h"

namespace {

class Window : public ::testing::Test {
protected:
    static void SetUpTestSuite() { uitest::StartUi(); }
    void SetUp() override { g_fake.Reset(); }

    // Runs the window with `busy` and `cancelRequested` as given, then `act`.
    INT_PTR RunInState(int busy, int cancel, const std::function<void(CSonelleDlg&)>& act) {
        uitest::Session session;
        session.closeAfterFailure = false;
        session.Run([&](CSonelleDlg& dialog) {
            g_conversion.busy = busy;
            g_conversion.cancelRequested = cancel;
            act(dialog);
        });
        return session.result;
    }
};

TEST_F(Window, CancelEscapeAndCloseFollowTheState) {
    struct Case {
        const char* name;
        std::function<void(HWND)> press;
    } const ways[] = {
        {"Cancel button", [](HWND h) { uitest::qt::Click(GetDlgItem(h, IDCANCEL)); }},
        {"Escape", [](HWND h) { uitest::qt::PressKey(h, Qt::Key_Escape); }},
        {"close request", [](HWND h) { uitest::qt::RequestClose(h); }},
    };
    for (const Case& way : ways) {
        SCOPED_TRACE(way.name);
        // Idle: the window closes with IDCANCEL.
        EXPECT_EQ(RunInState(0, 0, [&](CSonelleDlg& d) { way.press(d.m_hWnd); }), IDCANCEL);
        // Converting, then stop requested: the request is recorded and the window
        // stays open until the completion notice.
        uitest::Driver driver;
        EXPECT_EQ(RunInState(1, 0,
                             [&](CSonelleDlg& d) {
                                 HWND h = d.m_hWnd;
                                 way.press(h);
                                 driver.Later([&, h] {
                                     if (g_conversion.cancelRequested != 1) return false;
                                     way.press(h);  // no further effect
                                     PostMessageA(h, WM_CONVERT_DONE, 0, 0);
                                     return true;
                                 });
                             }),
                  IDOK);
        EXPECT_EQ(g_conversion.cancelRequested, 1);
        EXPECT_EQ(g_conversion.busy, 1);
    }
}

TEST_F(Window, TheBarTakesEachPositionAndTheNoticeClosesInEveryState) {
    for (int busy : {0, 1}) {
        for (int cancel : {0, 1}) {
            SCOPED_TRACE(busy * 10 + cancel);
            LRESULT shown = -1;
            EXPECT_EQ(RunInState(busy, cancel,
                                 [&](CSonelleDlg& d) {
                                     d.m_progress.SetRange(0, 15);
                                     d.SendMessage(WM_CONVERT_PROGRESS, 99, 7);
                                     shown = d.m_progress.GetPos();
                                     d.PostMessage(WM_CONVERT_DONE, 0, 0);
                                 }),
                      IDOK);
            EXPECT_EQ(shown, 7);
        }
    }
}

TEST_F(Window, ANoticeMetInsideTheNestedPumpEndsTheRunAfterTheNestingUnwinds) {
    uitest::Session session;
    session.closeAfterFailure = false;
    session.Run([&](CSonelleDlg& d) {
        d.m_progress.SetRange(0, 15);
        // Progress, the notice, then more progress: the pump inside the first
        // progress dispatches the rest, nested.
        d.PostMessage(WM_CONVERT_PROGRESS, 0, 1);
        d.PostMessage(WM_CONVERT_DONE, 0, 0);
        d.PostMessage(WM_CONVERT_PROGRESS, 0, 2);
    });
    EXPECT_EQ(session.result, IDOK);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        EXPECT_NE(msg.message, WM_CONVERT_PROGRESS);  // the later position was dispatched, not left
    }
}

TEST_F(Window, AQuitRequestMetByThePumpIsPostedAgainWithCodeZero) {
    bool met = false;
    uitest::TestApp app;
    PostQuitMessage(5);
    met = PumpPendingMessages();
    EXPECT_TRUE(met);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_FALSE(PumpPendingMessages());  // an empty queue
}

TEST_F(Window, TheAboutCommandOpensTheAboutBoxAndTheWindowHasNoSystemMenu) {
    std::vector<std::string> texts;
    bool mainDisabled = false, hadMenu = true;
    uitest::Driver driver;
    EXPECT_EQ(RunInState(0, 0,
                         [&](CSonelleDlg& d) {
                             HWND h = d.m_hWnd;
                             hadMenu = GetSystemMenu(h, FALSE) != nullptr;
                             for (UINT id : {IDM_ABOUT, IDM_ABOUT + 15}) {
                                 driver.Later([&, h] {
                                     HWND about = uitest::FindBox("About Sonelle");
                                     if (!about) return false;
                                     mainDisabled = !IsWindowEnabled(h);
                                     texts.push_back(uitest::TextOf(GetDlgItem(about, IDOK)));
                                     uitest::qt::PressKey(about, Qt::Key_Escape);
                                     return true;
                                 });
                                 d.SendMessage(WM_SYSCOMMAND, id, 0);  // returns when the box is closed
                             }
                             d.EndDialog(IDCANCEL);
                         }),
              IDCANCEL);
    EXPECT_FALSE(hadMenu);
    EXPECT_TRUE(mainDisabled);
    EXPECT_EQ((std::vector<std::string>{"OK", "OK"}), texts);
}

// The system commands that the window does not handle itself get the default
// processing: minimise, maximise and restore, then close.
TEST_F(Window, OtherSystemCommandsGetTheDefaultProcessing) {
    struct Step {
        UINT command;
        bool minimised, maximised;
    } const steps[] = {
        {SC_MINIMIZE, true, false},
        {SC_RESTORE, false, false},
        {SC_MAXIMIZE, false, true},
        {SC_RESTORE, false, false},
    };
    std::vector<std::pair<bool, bool>> states;
    INT_PTR result = RunInState(0, 0, [&](CSonelleDlg& d) {
        QWidget* w = uitest::qt::WidgetOf(d.m_hWnd);
        for (const Step& step : steps) {
            d.SendMessage(WM_SYSCOMMAND, step.command, 0);
            states.emplace_back(d.IsIconic() != FALSE, w->isMaximized());
        }
        d.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // the idle window closes as by Cancel
    });
    EXPECT_EQ(result, IDCANCEL);
    ASSERT_EQ(states.size(), std::size(steps));
    for (std::size_t i = 0; i < states.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(states[i], std::make_pair(steps[i].minimised, steps[i].maximised));
    }
}

QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) return menu;
    }
    return nullptr;
}

// Alt+Space is the system menu's key, never a press of the focused button: on
// the main window, which has no system menu, it does nothing (its focused Cancel
// would close the idle window); on the About box it opens the menu.
TEST_F(Window, AltSpaceOpensTheSystemMenuWhereThereIsOneAndPressesNoButton) {
    bool mainMenuShown = true, mainOpen = false, aboutOpen = false;
    std::vector<std::string> aboutMenu;
    uitest::Driver driver;
    INT_PTR result = RunInState(0, 0, [&](CSonelleDlg& d) {
        HWND h = d.m_hWnd;
        SetFocus(GetDlgItem(h, IDCANCEL));
        uitest::qt::PressKey(h, Qt::Key_Space, Qt::AltModifier);
        mainMenuShown = ShownMenu() != nullptr;
        driver.Later([&, h] {  // runs after whatever the key posted
            mainOpen = IsWindow(h);
            driver.Later([&] {
                HWND about = uitest::FindBox("About Sonelle");
                if (!about) return false;
                uitest::qt::PressKey(about, Qt::Key_Space, Qt::AltModifier);
                if (QMenu* menu = ShownMenu()) {
                    for (QAction* item : menu->actions()) aboutMenu.push_back(item->text().toStdString());
                    menu->close();
                }
                driver.Later([&, about] {
                    aboutOpen = IsWindow(about);
                    if (aboutOpen) uitest::qt::PressKey(about, Qt::Key_Escape);
                    return true;
                });
                return true;
            });
            d.SendMessage(WM_SYSCOMMAND, IDM_ABOUT, 0);  // returns when the About box is closed
            d.EndDialog(IDOK);
            return true;
        });
    });
    EXPECT_EQ(result, IDOK);  // closed by the test, not by Cancel
    EXPECT_TRUE(mainOpen);
    EXPECT_FALSE(mainMenuShown);
    EXPECT_EQ((std::vector<std::string>{"&Close"}), aboutMenu);
    EXPECT_TRUE(aboutOpen);
}

// A quit request (the guard report's) ends the run while the worker still watches
// the engine: the process must still end, with the request's code, and not crash.
TEST(WindowDeathTest, AQuitWhileTheWorkerRunsEndsTheProcessCleanly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            uitest::StartUi();
            g_fake.Reset();
            char dir[] = "/tmp/sonelle-quit-XXXXXX";
            mkdtemp(dir);
            std::string source = std::string(dir) + "/clip.mp4";
            std::fclose(std::fopen(source.c_str(), "w"));
            uitest::Session session;
            uitest::Driver quitter;
            session.Run([&](CSonelleDlg& d) {
                uitest::AnswerFileDialog(quitter, source);
                uitest::qt::Click(GetDlgItem(d.m_hWnd, IDOK));
                quitter.Later([] {
                    if (g_fake.plays == 0) return false;
                    PostQuitMessage(1);
                    return true;
                });
            });
            std::remove(source.c_str());
            rmdir(dir);
            AfxEndProcess(static_cast<int>(session.result == -1 ? 1 : 0));
        },
        ::testing::ExitedWithCode(1), "");
}

TEST(MinimisedIcon, IsCentredAndNeverLeftOfTheWindow) {
    struct Case {
        RECT client;
        int icon;
        POINT expected;
    } const cases[] = {
        {{0, 0, 300, 200}, 32, {134, 84}},
        {{0, 0, 30, 200}, 32, {0, 84}},
        {{0, 0, 33, 33}, 32, {1, 1}},
    };
    for (const Case& c : cases) {
        POINT at = MinimisedIconPosition(c.client, c.icon, c.icon);
        EXPECT_EQ(at.x, c.expected.x);
        EXPECT_EQ(at.y, c.expected.y);
    }
}

TEST_F(Window, AMinimisedWindowPaintsItsIconInTheMiddle) {
    QImage picture;
    RunInState(0, 0, [&](CSonelleDlg& d) {
        MoveWindow(d.m_hWnd, 0, 0, 300, 200, TRUE);
        ShowWindow(d.m_hWnd, SW_MINIMIZE);
        ASSERT_TRUE(d.IsIconic());
        // The window's own painting; its controls are not shown while it is minimised.
        QWidget* w = uitest::qt::WidgetOf(d.m_hWnd);
        QPixmap pixmap(w->size());
        w->render(&pixmap, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        picture = pixmap.toImage();
        d.EndDialog(IDCANCEL);
    });
    ASSERT_EQ(picture.width(), 300);
    // The icon's dark frame fills (134, 84) to (165, 115); the background is around it.
    QColor inside = picture.pixelColor(134 + 16, 84 + 4);
    QColor outside = picture.pixelColor(134 - 4, 84 + 16);
    EXPECT_LT(inside.lightness(), 80);
    EXPECT_GT(outside.lightness(), 150);
}

}  // namespace
