// The main window on its own: how it answers in each state, the completion
// notice met inside the nested pump, the About command and the minimised icon.
#include <QImage>
#include <QLabel>
#include <filesystem>
#include <sys/stat.h>
#include <QMenu>
#include <QPixmap>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "CommandLine.h"
#include "OutputFile.h"
#include "PathParts.h"
#include "WavFile.h"
#include "SonelleApp.h"
#include "app_driver.h"
#include "clipped_texts.h"
#include "fake_vlc.h"
#include "files.h"
#include "internal.h"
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

TEST_F(Window, TheAboutCommandOpensTheAboutBoxAndTheSystemMenuHoldsIt) {
    std::vector<std::string> texts;
    bool mainDisabled = false;
    std::vector<std::pair<UINT, std::string>> menu;
    uitest::Driver driver;
    EXPECT_EQ(RunInState(0, 0,
                         [&](CSonelleDlg& d) {
                             HWND h = d.m_hWnd;
                             if (HMENU m = GetSystemMenu(h, FALSE)) {
                                 for (int i = 0; i < GetMenuItemCount(m); ++i) {
                                     char text[64] = {};
                                     GetMenuStringA(m, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
                                     menu.emplace_back(GetMenuItemID(m, i), text);
                                 }
                             }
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
    // Close, a separator, then the About entry at the end.
    const std::vector<std::pair<UINT, std::string>> expected{
        {SC_CLOSE, "&Close"}, {0, ""}, {IDM_ABOUT, "&About Sonelle..."}};
    EXPECT_EQ(expected, menu);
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

std::vector<QMenu*> ShownMenus() {
    std::vector<QMenu*> menus;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible()) menus.push_back(menu);
    }
    return menus;
}

// The window's menu, which holds "About Sonelle...", opens as a context menu
// does on Linux (Alt+Space is the window manager's on most desktops there): a
// right click anywhere in the window, Shift+F10, the Menu key, and Alt+Space
// where it reaches the window. None of them presses the focused button (Cancel,
// which would close the idle window). From the keyboard the menu opens at the
// window's corner with its first item ready; its About entry opens the box.
TEST_F(Window, TheWindowMenuOpensByMouseAndKeyboardAndItsAboutOpensTheBox) {
    struct Way {
        const char* name;
        bool keyboard;
        std::function<void(HWND)> open;
    } const ways[] = {
        {"right click on the window", false, [](HWND h) { uitest::qt::RightClick(h); }},
        {"right click on a button", false, [](HWND h) { uitest::qt::RightClick(GetDlgItem(h, IDOK)); }},
        {"Shift+F10", true, [](HWND h) { uitest::qt::PressKey(h, Qt::Key_F10, Qt::ShiftModifier); }},
        {"the Menu key", true, [](HWND h) { uitest::qt::PressKey(h, Qt::Key_Menu); }},
        {"Alt+Space", true, [](HWND h) { uitest::qt::PressKey(h, Qt::Key_Space, Qt::AltModifier); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        std::vector<std::string> items;
        std::size_t menus = 0;
        bool atCorner = false, firstReady = false, mainOpen = false, aboutShown = false;
        uitest::Driver driver;
        INT_PTR result = RunInState(0, 0, [&](CSonelleDlg& d) {
            HWND h = d.m_hWnd;
            SetFocus(GetDlgItem(h, IDCANCEL));
            way.open(h);
            const std::vector<QMenu*> shown = ShownMenus();
            menus = shown.size();
            QAction* about = nullptr;
            if (!shown.empty()) {
                QMenu* menu = shown.front();
                for (QAction* item : menu->actions()) {
                    items.push_back(item->isSeparator() ? "-" : item->text().toStdString());
                    if (item->text() == QStringLiteral("&About Sonelle...")) about = item;
                }
                atCorner = menu->pos() == uitest::qt::WidgetOf(h)->mapToGlobal(QPoint(0, 0));
                firstReady = menu->activeAction() == menu->actions().value(0);
                if (about) about->trigger();  // posts the About command
                menu->close();
            }
            driver.Later([&, h] {  // runs after whatever the key or the item posted
                mainOpen = IsWindow(h);
                return true;
            });
            driver.Later([&] {
                HWND box = uitest::FindBox("About Sonelle");
                if (!box) return false;
                aboutShown = true;
                uitest::qt::PressKey(box, Qt::Key_Escape);
                return true;
            });
            driver.Later([&] {
                if (!aboutShown || uitest::FindBox("About Sonelle")) return false;
                d.EndDialog(IDOK);
                return true;
            });
        });
        EXPECT_EQ(result, IDOK);  // closed by the test, not by Cancel
        EXPECT_EQ(menus, 1u);
        EXPECT_EQ((std::vector<std::string>{"&Close", "-", "&About Sonelle..."}), items);
        if (way.keyboard) {
            EXPECT_TRUE(atCorner);
            EXPECT_TRUE(firstReady);
        }
        EXPECT_TRUE(mainOpen);
        EXPECT_TRUE(aboutShown);
    }
}

// The About box's own system menu opens from the keyboard too.
TEST_F(Window, TheAboutBoxMenuOpensFromTheKeyboard) {
    std::vector<std::string> aboutMenu;
    bool aboutOpen = false;
    uitest::Driver driver;
    INT_PTR result = RunInState(0, 0, [&](CSonelleDlg& d) {
        driver.Later([&] {
            HWND about = uitest::FindBox("About Sonelle");
            if (!about) return false;
            uitest::qt::PressKey(about, Qt::Key_Menu);
            for (QMenu* menu : ShownMenus()) {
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
    });
    EXPECT_EQ(result, IDOK);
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

// An engine that never comes back from its stop (it waits for a source that
// stopped answering) holds the window no longer than a few seconds after
// Cancel: the run, and the process, end.
TEST(WindowDeathTest, ACancelEndsTheRunWhateverTheEngineDoes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EXIT(
        {
            uitest::StartUi();
            g_fake.Reset();
            g_fake.onStop = [] {
                for (;;) ::Sleep(1000);  // the engine waits for ever
            };
            char dir[] = "/tmp/sonelle-stuck-XXXXXX";
            mkdtemp(dir);
            const std::string source = std::string(dir) + "/clip.mp4";
            std::fclose(std::fopen(source.c_str(), "w"));
            uitest::Session session;
            uitest::Driver canceller;
            session.Run([&](CSonelleDlg& d) {
                StartConversion(d, source.c_str());
                canceller.Later([h = d.m_hWnd] {
                    if (g_fake.plays == 0) return false;
                    uitest::qt::Click(GetDlgItem(h, IDCANCEL));
                    return true;
                });
            });
            AfxEndProcess(session.result == IDCANCEL ? 3 : 4);
        },
        ::testing::ExitedWithCode(3), "");
    // Start-up included; the window itself waits 5 seconds.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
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

// ---- videos named on the command line or dropped on the window ---------------------

TEST(CommandLine, ReadsHelpVersionVideosOrSaysWhatIsWrong) {
    using Action = CommandLine::Action;
    struct Case {
        std::vector<std::string> args;
        Action action;
        std::vector<NamedVideo> videos;  // Window: each video's name or problem
        const char* problem;             // Usage: the problem
    } const cases[] = {
        {{}, Action::Window, {}, ""},
        {{"/v/clip one.mp4"}, Action::Window, {{"/v/clip one.mp4", ""}}, ""},
        {{"clip.mp4"}, Action::Window, {{"clip.mp4", ""}}, ""},
        {{"--help"}, Action::Help, {}, ""},
        {{"clip.mp4", "-h"}, Action::Help, {}, ""},
        {{"--bogus", "--help"}, Action::Help, {}, ""},  // help is given whatever else is there
        {{"--version"}, Action::Version, {}, ""},
        {{"--bogus"}, Action::Usage, {}, "unknown option '--bogus'"},
        {{"-x", "clip.mp4"}, Action::Usage, {}, "unknown option '-x'"},
        // Several, in their order, each with its own problem if it has one.
        {{"a.mp4", "", "b.mkv"},
         Action::Window,
         {{"a.mp4", ""}, {"", "An empty file name cannot be converted."}, {"b.mkv", ""}},
         ""},
        {{"--", "--help"}, Action::Window, {{"--help", ""}}, ""},  // after "--", a name
        {{"-"}, Action::Window, {{"-", ""}}, ""},
        {{"/?"}, Action::Window, {{"/?", ""}}, ""},  // a file here; the help on Windows
        // File addresses, as file managers and browsers hand them on.
        {{"file:///v/clip%20one.mp4"}, Action::Window, {{"/v/clip one.mp4", ""}}, ""},
        {{"FILE://localhost/v/caf%C3%A9.mp4"}, Action::Window, {{"/v/caf\xc3\xa9.mp4", ""}}, ""},
        {{"file:///v/100%.mp4"}, Action::Window, {{"/v/100%.mp4", ""}}, ""},  // no escape: kept
        {{"file://server/v/clip.mp4"}, Action::Window,
         {{"", "\"file://server/v/clip.mp4\" cannot be converted: it is on another computer (server)."}}, ""},
        {{"file:///v/a%00b.mp4"}, Action::Window,
         {{"", "\"file:///v/a%00b.mp4\" cannot be converted: it names no file."}}, ""},
        {{"file://"}, Action::Window, {{"", "\"file://\" cannot be converted: it names no file."}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
        const CommandLine got = ReadArguments(c.args);
        EXPECT_EQ(got.action, c.action);
        EXPECT_EQ(got.videos, c.videos);
        EXPECT_EQ(got.problem, c.problem);
    }
}

// A name on the command line reaches the program as the bytes it was, as a
// name picked in the file dialog does: one that is not UTF-8 (an old Latin-1
// name) names its file, which can be converted.
TEST(CommandLine, ANameThatIsNotUtf8IsTakenAsItIs) {
    const std::string dir = testfiles::MakeDir("sonelle-bytes");
    const std::string video = dir + "/\xe9t\xe9 \xff.mp4";
    testfiles::Write(video, "video");
    std::vector<std::string> args = {"sonelle", video};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    core::SetCommandLine(static_cast<int>(argv.size()), argv.data());
    const CommandLine got = ReadProgramCommandLine();
    core::SetCommandLine(0, nullptr);  // as the other tests expect it
    EXPECT_EQ(got.action, CommandLine::Action::Window);
    ASSERT_EQ(got.videos, (std::vector<NamedVideo>{{video, ""}}));
    std::string fullPath;
    EXPECT_EQ(SourceProblem(video.c_str(), fullPath), "");
    EXPECT_EQ(fullPath, video);
    testfiles::Remove(dir);
}

class Sources : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testfiles::MakeDir("sonelle-sources"); }
    void TearDown() override { testfiles::Remove(dir_); }
    std::string dir_;
};

TEST_F(Sources, OnlyAnExistingFileThroughLinksCanBeConverted) {
    testfiles::Write(dir_ + "/clip.mp4", "video");
    ASSERT_EQ(symlink("clip.mp4", (dir_ + "/link.mp4").c_str()), 0);
    ASSERT_EQ(symlink("gone.mp4", (dir_ + "/dangling.mp4").c_str()), 0);
    ASSERT_EQ(mkdir((dir_ + "/folder.mp4").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir_ + "/pipe.mp4").c_str(), 0644), 0);
    struct Case {
        const char* name;
        const char* problem;  // after the quoted full path; empty: none
    } const cases[] = {
        {"clip.mp4", ""},
        {"link.mp4", ""},
        {"missing.mp4", " cannot be converted: there is no such file."},
        {"dangling.mp4", " cannot be converted: there is no such file."},
        {"clip.mp4/x.mp4", " cannot be converted: there is no such file."},
        {"folder.mp4", " cannot be converted: it is a folder, not a video."},
        {"pipe.mp4", " cannot be converted: it is not a file (it is a pipe or a device)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        std::string full;
        const std::string problem = SourceProblem(path.c_str(), full);
        EXPECT_EQ(full, path);
        EXPECT_EQ(problem, *c.problem ? "\"" + path + "\"" + c.problem : "");
    }
    // A name relative to the current folder is made full.
    char previous[4096];
    ASSERT_TRUE(getcwd(previous, sizeof previous));
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    std::string full;
    const std::string problem = SourceProblem("./clip.mp4", full);
    ASSERT_EQ(chdir(previous), 0);
    EXPECT_EQ(problem, "");
    EXPECT_EQ(full, dir_ + "/clip.mp4");
}

class Drops : public Window {
protected:
    void SetUp() override {
        Window::SetUp();
        dir_ = testfiles::MakeDir("sonelle-drops");
        for (const char* name : {"first.mp4", "second.mp4"}) testfiles::Write(dir_ + "/" + name, "video");
    }
    void TearDown() override { testfiles::Remove(dir_); }

    // Drops `files` on the main window's `control` (0: the window itself) and
    // cancels the conversion that follows, if any.
    uitest::Session DropAndCancel(const std::vector<std::string>& files, int control, bool* taken) {
        uitest::Session session;
        uitest::Driver canceller;
        session.Run([&](CSonelleDlg& d) {
            HWND h = d.m_hWnd;
            *taken = uitest::qt::DropFiles(control ? GetDlgItem(h, control) : h, files);
            canceller.Later([h] {
                if (g_conversion.busy == 0) return false;
                uitest::Click(GetDlgItem(h, IDCANCEL));
                return true;
            });
        });
        return session;
    }
    std::string dir_;
};

TEST_F(Drops, AFileDroppedOnTheIdleWindowConvertsAsIfPicked) {
    for (int control : {0, IDOK, IDC_CONVERT_PROGRESS}) {
        SCOPED_TRACE(control);
        g_fake.Reset();
        bool taken = false;
        uitest::Session session = DropAndCancel({dir_ + "/first.mp4"}, control, &taken);
        EXPECT_TRUE(taken);
        EXPECT_EQ(g_fake.mediaPath, dir_ + "/first.mp4");
        EXPECT_STREQ(g_conversion.output.Path(), (dir_ + "/first.WAV").c_str());
        EXPECT_TRUE(session.boxes.empty());
        EXPECT_EQ(session.result, IDOK);  // cancelled: the window closes as after any conversion
    }
}

// Several files dropped together convert in turn, each asked its own
// questions; one that fails stops none of the others, and one box after the
// last says which failed and why before the window closes.
TEST_F(Drops, SeveralFilesConvertInTurnAndTheFailuresAreListedAtTheEnd) {
    testfiles::Write(dir_ + "/second.WAV", "an older WAV");
    g_fake.playing = 0;  // each conversion ends once the first seconds are watched
    g_fake.writeWavOnStop = true;
    uitest::Session session;
    session.closeAfterFailure = false;
    session.answers = {IDYES};  // replace second.WAV
    bool taken = false;
    const std::vector<std::string> dropped = {dir_ + "/first.mp4", dir_ + "/missing.mp4", dir_ + "/second.mp4"};
    session.Run([&](CSonelleDlg& d) { taken = uitest::qt::DropFiles(d.m_hWnd, dropped); });
    EXPECT_TRUE(taken);
    EXPECT_EQ(session.result, IDOK);  // the window closed after the last
    EXPECT_EQ(session.boxes,
              (std::vector<std::string>{"\"second.WAV\" already exists.\n\nDo you want to replace it?",
                                        "Of the 3 videos, 1 could not be converted:\n\n\"missing.mp4\": \"" + dir_ +
                                            "/missing.mp4\" cannot be converted: there is no such file."}));
    for (const char* wav : {"/first.WAV", "/second.WAV"}) {
        EXPECT_EQ(ReadWavFile((dir_ + wav).c_str()).verdict, WavVerdict::Complete) << wav;
    }
    EXPECT_EQ(g_conversion.collectFailures, 0);
}

// In a run of several the window alone starts the next video: a click on
// "Select Video to Extract Audio" or a drop, at any moment of the run (while a
// video converts, and between one's end and the next one's start), opens no
// file dialog and starts no other conversion; one engine runs at a time.
TEST_F(Drops, DuringARunOfSeveralAClickOrADropStartsNothingElse) {
    testfiles::Write(dir_ + "/third.mp4", "video");
    g_fake.playing = 0;  // each conversion ends once the first seconds are watched
    g_fake.writeWavOnStop = true;
    uitest::Session session;
    uitest::Driver user, dialogWatch;
    bool dialogOpened = false;
    int actions = 0, mostPlayers = 0;
    session.Run([&](CSonelleDlg& d) {
        HWND h = d.m_hWnd;
        dialogWatch.Later([&] {
            if (uitest::native::FileDialogShown()) {
                dialogOpened = true;
                uitest::native::CancelFileDialog();
            }
            return false;
        });
        uitest::qt::DropFiles(h, {dir_ + "/first.mp4", dir_ + "/second.mp4"});
        user.Later([&, h] {
            if (!IsWindow(h) || g_conversion.collectFailures == 0) return true;  // the run is over
            mostPlayers = std::max(mostPlayers, g_fake.playersAlive.load());
            ++actions;
            uitest::qt::Click(GetDlgItem(h, IDOK));
            uitest::qt::DropFiles(h, {dir_ + "/third.mp4"});
            return false;
        });
    });
    EXPECT_EQ(session.result, IDOK);
    EXPECT_GT(actions, 10);
    EXPECT_FALSE(dialogOpened);
    EXPECT_EQ(mostPlayers, 1);
    EXPECT_EQ(g_fake.plays, 2);
    EXPECT_TRUE(session.boxes.empty());
    for (const char* wav : {"/first.WAV", "/second.WAV"}) {
        EXPECT_EQ(ReadWavFile((dir_ + wav).c_str()).verdict, WavVerdict::Complete) << wav;
    }
    EXPECT_NE(access((dir_ + "/third.WAV").c_str(), F_OK), 0);
}

TEST_F(Drops, WhatCannotBeConvertedIsReportedAndTheWindowStays) {
    ASSERT_EQ(mkdir((dir_ + "/folder").c_str(), 0755), 0);
    for (const std::string name : {"folder", "missing.mp4"}) {
        SCOPED_TRACE(name);
        g_fake.Reset();
        uitest::Session session;  // closes the window once the box is answered
        bool taken = false;
        session.Run([&](CSonelleDlg& d) { taken = uitest::qt::DropFiles(d.m_hWnd, {dir_ + "/" + name}); });
        EXPECT_TRUE(taken);
        ASSERT_EQ(session.boxes.size(), 1u);
        EXPECT_EQ(session.boxes[0].rfind("\"" + dir_ + "/" + name + "\" cannot be converted: ", 0), 0u) << session.boxes[0];
        EXPECT_TRUE(g_fake.arguments.empty());  // no engine was made
        EXPECT_EQ(session.result, IDCANCEL);
    }
}

TEST_F(Drops, ADropWhileConvertingOrOfNoLocalFileStartsNothing) {
    bool webTaken = true;
    uitest::Session session;
    session.closeAfterFailure = false;
    session.Run([&](CSonelleDlg& d) {
        g_conversion.busy = 1;
        uitest::qt::DropFiles(d.m_hWnd, {dir_ + "/first.mp4", dir_ + "/second.mp4"});
        webTaken = uitest::qt::DropUrls(d.m_hWnd, {QUrl("https://example.org/clip.mp4")});
        d.PostMessage(WM_CONVERT_DONE);  // after the drop's own message
    });
    EXPECT_EQ(session.result, IDOK);
    EXPECT_FALSE(webTaken);
    EXPECT_TRUE(session.boxes.empty());     // not even the note on several files
    EXPECT_TRUE(g_fake.arguments.empty());  // and no engine
}

// Every message the program can show, about an output path of 250 characters
// with spaces and without, is shown whole: its lines break at spaces, or inside
// a word too long for a line, the box grows to hold them and stays on the screen.
TEST_F(Window, EveryMessageIsShownWholeForALongPath) {
    const std::string dir = testfiles::MakeDir("sonelle-box");
    auto pathOf = [&](const std::string& folder, char fill) {
        std::filesystem::create_directory(dir + "/" + folder);
        std::string path = dir + "/" + folder + "/";
        return path + std::string(250 - path.size() - 4, fill) + ".WAV";
    };
    std::string spaced = pathOf("My Holiday Videos From Summer", ' ');
    for (std::size_t i = spaced.rfind('/') + 1; i + 5 < spaced.size(); i += 6) spaced.replace(i, 5, "beach");
    const std::string unspaced = pathOf(std::string(60, 'v'), 'b');
    ASSERT_EQ(spaced.size(), 250u);
    ASSERT_EQ(unspaced.size(), 250u);

    struct Shown {
        std::string text;
        UINT type;
    };
    std::vector<Shown> messages;
    for (const char* fixed : {"Error Obtaining Complete File Name", "Failed Instance", "Failed Player", "Failed Path",
                              "Failed to Create Worker", kConvertError}) {
        messages.push_back({fixed, MB_OK});
    }
    for (const std::string& path : {spaced, unspaced}) {
        OutputFile output;
        std::filesystem::remove_all(path);
        ASSERT_TRUE(output.Inspect(path.c_str()));
        messages.push_back({LoadMessage(IDS_IS_THE_SOURCE, {path}), MB_OK});
        // A name, and a path, longer than the disks take (the path shown cut).
        messages.push_back({LengthProblem(path + "/" + std::string(300, 'n') + ".mp4"), MB_OK});
        messages.push_back({LengthProblem(path + "/" + std::string(20, '/') + std::string(5000, 'p') + "/a.mp4"), MB_OK});
        messages.push_back({ReservedNameMessage(path.c_str()), MB_OK});
        SourceFile source;
        source.Open(path.c_str());
        messages.push_back({NotAFileMessage(source), MB_OK});
        messages.push_back({CutShortMessage(source), MB_OK});
        std::string fullPath;
        messages.push_back({SourceProblem(path.c_str(), fullPath), MB_OK});
        for (FileError error : {FileError::NoPermission, FileError::ReadOnlyDisk, FileError::DiskFull,
                                FileError::Missing, FileError::Other}) {
            messages.push_back({CreateFailedMessage(output, error), MB_OK});
        }
        for (OutputOutcome outcome : {OutputOutcome::NoSound, OutputOutcome::DiskFull, OutputOutcome::WriteFailed,
                                      OutputOutcome::TooLong, OutputOutcome::Changed, OutputOutcome::ReplaceFailed,
                                      OutputOutcome::InUse}) {
            for (FileError error : {FileError::NoPermission, FileError::Other}) {
                messages.push_back({OutcomeMessage(output, outcome, error), MB_OK});
            }
        }
        for (FoundTracks found :
             {FoundTracks::None, FoundTracks::NoSound, FoundTracks::Sound, FoundTracks::IndexBroken}) {
            messages.push_back({OutcomeMessage(output, OutputOutcome::NoSound, FileError::None, path, found), MB_OK});
        }
        messages.push_back({FailedVideosMessage({{path, SourceProblem(path.c_str(), fullPath)}}, 3), MB_OK});
        testfiles::Write(path, "old");
        ASSERT_TRUE(output.Inspect(path.c_str()));
        messages.push_back({ReplaceQuestion(output), MB_YESNO});
        messages.push_back({ReadOnlyMessage(output), MB_OK});
        messages.push_back({InUseQuestion(output), MB_RETRYCANCEL});
        std::filesystem::remove(path);
        std::filesystem::create_symlink("elsewhere", path);
        ASSERT_TRUE(output.Inspect(path.c_str()));
        messages.push_back({ReplaceQuestion(output), MB_YESNO});
        std::filesystem::remove(path);
        std::filesystem::create_directory(path);
        ASSERT_TRUE(output.Inspect(path.c_str()));
        messages.push_back({CannotReplaceMessage(output), MB_OK});
        std::filesystem::remove(path);
        ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        ASSERT_TRUE(output.Inspect(path.c_str()));
        messages.push_back({CannotReplaceMessage(output), MB_OK});
        std::filesystem::remove(path);
    }
    // The guard's damage report.
    messages.push_back({"ERROR -->  Exit Program\n\r\n\rSTRING DESTRUCTOR NOT QZ\n\r\n\r\n\r\n\r"
                        "300   0           Hex:  12C   0\n\r",
                        MB_OK});

    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    int multiLine = 0;
    for (const Shown& m : messages) {
        SCOPED_TRACE(m.text);
        QStringList clipped;
        std::string shownText;
        RECT box{};
        uitest::Driver driver;
        driver.Later([&] {
            HWND found = uitest::FindBox("");
            if (!found) return false;
            clipped = ClippedTexts(uitest::qt::WidgetOf(found));
            shownText = uitest::TextOf(GetDlgItem(found, 0xFFFF));
            if (auto* label = qobject_cast<QLabel*>(uitest::qt::WidgetOf(GetDlgItem(found, 0xFFFF)))) {
                multiLine += label->text().count(QLatin1Char('\n')) > std::count(m.text.begin(), m.text.end(), '\n');
            }
            GetWindowRect(found, &box);
            uitest::Click(GetDlgItem(found, m.type == MB_YESNO ? IDNO : m.type == MB_RETRYCANCEL ? IDCANCEL : IDOK));
            return true;
        });
        MessageBoxA(nullptr, m.text.c_str(), "", m.type);
        EXPECT_EQ(clipped, QStringList());
        EXPECT_EQ(shownText, m.text);  // the window's text is the message; only the picture breaks it
        EXPECT_GE(box.left, work.left);
        EXPECT_LE(box.right, work.right);
        EXPECT_GE(box.top, work.top);
        EXPECT_LE(box.bottom, work.bottom);
    }
    EXPECT_GT(multiLine, 0);
    testfiles::Remove(dir);
}

}  // namespace
