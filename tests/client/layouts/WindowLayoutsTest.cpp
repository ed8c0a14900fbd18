/*
 * Runs whole programs on fake screens and checks how named window layouts are saved, loaded,
 * deleted and tied to a set of screens, together with the reset of window positions and the link
 * colours kept with the windows. Tests in the fixture build a TProgram, place alert windows,
 * change screens through the fake and settle the change by hand or by running the event loop.
 * State passes from one program to the next within a test through the placement store, which SetUp
 * removes beforehand. Expected positions are computed from the screen rectangles less the window
 * frame, so they hold for whatever frame the platform draws.
 */
#include "WindowLayouts.h"
#include "AlertGrid.h"
#include "AlertWindowUnit.h"
#include "EventLoop.h"
#include "ExternalLinkingUnit.h"
#include "FakeAwareness.h"
#include "FakeScreens.h"
#include "GridRender.h"
#include "LinkGroups.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "OfflineSession.h"
#include "PlacementStore.h"
#include "RecordingConnector.h"
#include "TemporaryConfigHome.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The subscription letters matter beyond this text: tests address the stored sections as Window:A
// and Window:C, and the first letter of an alert block names the window it is fed to.
const QByteArray ThreeWindows = "[General]\n"
                                "window count=3\n"
                                "[Alert Window 0]\nsubscription=A\ntitle=Alpha\n"
                                "[Alert Window 1]\nsubscription=B\ntitle=Beta\n"
                                "[Alert Window 2]\nsubscription=C\ntitle=Gamma\n";

// Left and Right share the edge at x = 800, and Below starts at y = 600 directly under Left. A
// window at x = 900 is therefore on Right and off both other screens.
const QRect Left(0, 0, 800, 600);
const QRect Right(800, 0, 800, 600);
const QRect Below(0, 600, 800, 600);
// All three sets contain Left, so a window pushed off a vanished screen has a predictable nearest
// screen to land on.
const QList<QRect> Office { Left, Right };
const QList<QRect> Laptop { Left };
const QList<QRect> Home { Left, Below };

// The program as main.cpp assembles it, on fake screens.
struct TProgram {
    // The fake screens are created into the raw pointer first and then handed to layouts, which
    // owns them. This works because members are initialised in declaration order, with screens
    // ahead of layouts.
    TProgram(TMainConnection& connection, const QList<QRect>& geometries, TAlertWindowServices services = {},
        TAwarenessServices awareness = {})
        : form(connection, QStringLiteral("Mevra.ini"), Services(std::move(services), std::move(awareness)))
        , screens(new TFakeScreens(geometries))
        , layouts(form, std::unique_ptr<TScreens>(screens))
    { }
    ~TProgram()
    {
        // Alert windows outlive their main window; they must not cover later tests.
        for (TAlertForm* window : form.AlertWindows())
            window->hide();
    }
    TAlertForm& Window(std::size_t index) const { return *form.AlertWindows()[index]; }
    static TMainFormServices Services(TAlertWindowServices windows, TAwarenessServices awareness)
    {
        // The second member is left empty here and Awareness is then set by name, so the caller's
        // awareness services do not depend on their position in the aggregate.
        TMainFormServices services { std::move(windows), {} };
        services.Awareness = std::move(awareness);
        return services;
    }

    // The order of form, screens and layouts must stay: layouts takes a reference to form and is
    // destroyed before it. The pointer in screens stays usable for as long as layouts lives.
    TMainForm form;
    TFakeScreens* screens;
    TWindowLayouts layouts;
};

QAction* LinkColourAction(const TAlertForm& window, const char* colour)
{
    // The action is found by object name, so "Red" looks for LinkColourRedAction. An unknown
    // colour gives null, and the callers use the result without checking it.
    return window.ContextMenu()->findChild<QAction*>(
        QStringLiteral("LinkColour%1Action").arg(QLatin1String(colour)));
}

TAlertGrid& GridOf(const TAlertForm& window)
{
    auto* grid = window.findChild<TAlertGrid*>();
    // Throwing makes a missing grid fail the one test with a readable message; a null reference
    // would take the whole run down.
    if (!grid)
        throw std::logic_error("the window has no grid");
    return *grid;
}

// How far a window's frame reaches beyond it on the right: a window moved onto
// a screen brings its frame along.
int RightFrame(const QWidget& window)
{
    // QRect::right() is left + width - 1, but the missing 1 is in both terms and cancels out. The
    // result is 0 where the frame ends with the window.
    return window.frameGeometry().right() - window.geometry().right();
}

int BottomFrame(const QWidget& window)
{
    return window.frameGeometry().bottom() - window.geometry().bottom();
}

bool Overlap(const std::vector<QRect>& frames)
{
    // Each pair is compared once. QRect::intersects needs a shared pixel, so frames that merely
    // touch do not count: one ending at x = 799 and one starting at x = 800 are apart.
    for (std::size_t i = 0; i < frames.size(); ++i)
        for (std::size_t j = i + 1; j < frames.size(); ++j)
            if (frames[i].intersects(frames[j]))
                return true;
    return false;
}

class WindowLayoutsTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the config home is already switched when
    // SetUp asks the store for its location and removes that file.
    static void SetUpTestSuite() { TemporaryConfigHome::Use(); }

    void SetUp() override
    {
        ASSERT_TRUE(m_dir.IsValid());
        // Layouts and choices left by an earlier test would otherwise be restored by the next
        // TProgram, which reads them at start. Removing a file that is not there does no harm.
        QFile::remove(TPlacementStore().Location());
        ASSERT_TRUE(m_dir.WriteIni(ThreeWindows));
    }

    static void Place(TAlertForm& window, const QRect& geometry)
    {
        window.setGeometry(geometry);
        window.show();
    }

    // Shared by the programs a test builds one after another; as a fixture member it outlives them
    // all.
    TMainConnection m_connection { OfflineSessionEnvironment() };

private:
    TemporaryWorkingDir m_dir;
};

TEST_F(WindowLayoutsTest, ALayoutKeepsEveryWindowsSectionAndComesBackInAFreshProgram)
{
    {
        // The inner scope ends the first program completely before the second is built, so
        // whatever the second shows has come through the store.
        TProgram program(m_connection, Office);
        program.form.move(40, 50);
        Place(program.Window(0), QRect(900, 100, 300, 200));
        program.Window(1).hide();
        Place(program.Window(2), QRect(100, 300, 250, 150));
        QFont font = program.form.AlertFont();
        font.setPointSize(14);
        program.form.ApplyAlertFont(font);
        LinkColourAction(program.Window(0), "Red")->trigger();
        // A choice another feature keeps in the window's section travels too.
        TPlacementStore().WriteString(
            QStringLiteral("Window:A"), QStringLiteral("Sound"), QStringLiteral("ping"));
        // The name holds a slash on purpose. Layout sections are written as Layout:name/Window:A,
        // so a slash inside the name could be taken for the separator; the name has to come back
        // unchanged.
        program.layouts.SaveLayoutAs(QStringLiteral("Desk / 2"));
        EXPECT_EQ(program.layouts.LayoutNames(), QStringList { QStringLiteral("Desk / 2") });

        // Everything changes afterwards, and the program ends with that live.
        program.form.move(10, 10);
        // Live values now differ from the saved ones in position, visibility, colour, sound and
        // font, so a restart that merely kept the live state would fail the checks below. Window
        // A, for instance, is live at x = 20 but saved at x = 900.
        Place(program.Window(0), QRect(20, 30, 200, 100));
        Place(program.Window(1), QRect(300, 300, 200, 100));
        LinkColourAction(program.Window(0), "Blue")->trigger();
        TPlacementStore().WriteString(
            QStringLiteral("Window:A"), QStringLiteral("Sound"), QStringLiteral("none"));
        font.setPointSize(9);
        program.form.ApplyAlertFont(font);
        program.form.close();
    }
    // An older program reads the live keys only: they hold what was live at the end.
    EXPECT_EQ(TPlacementStore().ReadInteger(QStringLiteral("Window:A"), QStringLiteral("Left"), 0), 20);

    // The same screens bring the layout back at start.
    TProgram program(m_connection, Office);
    EXPECT_EQ(program.form.pos(), QPoint(40, 50));
    EXPECT_EQ(program.Window(0).geometry(), QRect(900, 100, 300, 200));
    EXPECT_TRUE(program.Window(0).isVisible());
    // This window was hidden when the layout was saved and shown when the program ended, so being
    // hidden again proves that visibility is part of the layout.
    EXPECT_FALSE(program.Window(1).isVisible());
    EXPECT_EQ(program.Window(2).geometry(), QRect(100, 300, 250, 150));
    EXPECT_EQ(program.form.AlertFont().pointSize(), 14);
    // The font is checked on an alert window as well as on the form, because restoring the form's
    // setting alone would leave the windows drawn in the old size.
    EXPECT_EQ(program.Window(0).font().pointSize(), 14);
    EXPECT_EQ(TLinkGroups::Colour(program.Window(0)), QStringLiteral("Red"));
    EXPECT_EQ(TPlacementStore().ReadString(QStringLiteral("Window:A"), QStringLiteral("Sound"), {}),
        QStringLiteral("ping"));
}

TEST_F(WindowLayoutsTest, EachSetOfScreensGetsTheLayoutLastUsedWithIt)
{
    TProgram program(m_connection, Office);
    TAlertForm& window = program.Window(0);
    Place(window, QRect(900, 100, 300, 200));
    program.layouts.SaveLayoutAs(QStringLiteral("Office"));

    // The window at 900 lies beyond Left, whose width is 800. Pulled in until its frame fits, its
    // x becomes 800 - 300 = 500 less the right frame, while y = 100 already fits and stays.
    const QRect pulledBack(800 - 300 - RightFrame(window), 100, 300, 200);
    program.screens->Set(Home);
    program.layouts.SettleScreens();
    // Off every screen of the new set: brought onto the nearest one at once.
    EXPECT_EQ(window.geometry(), pulledBack);
    Place(window, QRect(100, 700, 300, 200));
    // Saving ties the layout to the screens present now. Home becomes the layout for the Home set,
    // and Office stays tied to the Office set.
    program.layouts.SaveLayoutAs(QStringLiteral("Home"));

    struct TStep {
        const char* what;
        QList<QRect> screens;
        QRect expected;
    };
    // The order of the steps is part of the test, since each starts from the geometry the one
    // before left. The 1600 by 1200 screen still shows the window at 900 and keeps it; Laptop then
    // has to pull that same position back to about 500.
    const TStep steps[] = {
        { "office again", Office, QRect(900, 100, 300, 200) },
        { "home again", Home, QRect(100, 700, 300, 200) },
        { "the office's screens listed the other way round", { Right, Left }, QRect(900, 100, 300, 200) },
        { "unknown screens that show the window keep it", { QRect(0, 0, 1600, 1200) },
            QRect(900, 100, 300, 200) },
        { "unknown screens that do not move it onto the nearest", Laptop, pulledBack },
        { "home once more", Home, QRect(100, 700, 300, 200) },
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        program.screens->Set(step.screens);
        program.layouts.SettleScreens();
        EXPECT_EQ(window.geometry(), step.expected);
        // Moving between sets of screens must not hide a window that was shown when its layouts
        // were saved.
        EXPECT_TRUE(window.isVisible());
    }
}

TEST_F(WindowLayoutsTest, TheLayoutIsAppliedOnlyWhenTheSetOfScreensBecomesAnother)
{
    TProgram program(m_connection, Office);
    TAlertForm& window = program.Window(0);
    Place(window, QRect(900, 100, 300, 200));
    program.layouts.SaveLayoutAs(QStringLiteral("Office"));
    // The trader's move after the save.
    const QRect moved(1000, 200, 300, 200);
    Place(window, moved);

    struct TStep {
        const char* what;
        std::function<void()> change;
        QRect expected;
    };
    // The first three steps leave the same set of screens once settled, so the user's move to 1000
    // survives. Laptop is another set without a layout and pulls the window to 500 less the frame
    // at y = 200; going back to Office then applies the saved 900, 100 and not the later move.
    const TStep steps[] = {
        { "a panel shows and hides",
            [&] {
                program.screens->SetWorkAreas({ Left.adjusted(0, 0, 0, -40), Right });
                program.screens->SetWorkAreas({ Left, Right });
            },
            moved },
        { "the work area shrinks and stays so",
            [&] {
                program.screens->SetWorkAreas({ Left, Right.adjusted(0, 30, 0, 0) });
            },
            moved },
        { "a resolution switched and back",
            [&] {
                // Both changes happen before the settling, so the 640 by 480 screen is never
                // compared with the previous set. Settling in between would count as two changes
                // of set and apply the layout over the move.
                program.screens->Set({ QRect(0, 0, 640, 480), Right });
                program.screens->Set(Office);
            },
            moved },
        { "another set of screens", [&] { program.screens->Set(Laptop); },
            QRect(800 - 300 - RightFrame(window), 200, 300, 200) },
        { "the office's screens again", [&] { program.screens->Set(Office); }, QRect(900, 100, 300, 200) },
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        // Even a change that turns out to mean nothing is noted as pending first; whether the set
        // is another one is decided in SettleScreens, which also clears the pending state.
        EXPECT_TRUE(program.layouts.ScreenChangePending());
        program.layouts.SettleScreens();
        EXPECT_FALSE(program.layouts.ScreenChangePending());
        EXPECT_EQ(window.geometry(), step.expected);
    }

    // Left alone, the screens are looked at once they have settled.
    Place(window, moved);
    // Here nobody calls SettleScreens, so the timer has to do it. The detour over Laptop is over
    // before the event loop runs, and the window must not move either at once or after the wait.
    program.screens->Set(Laptop);
    program.screens->Set(Office);
    EXPECT_EQ(window.geometry(), moved);
    // The wait may last four times the settling time, which leaves room for a slow machine; it
    // ends as soon as the change is no longer pending.
    ASSERT_TRUE(RunEventLoopUntil(
        [&program] { return !program.layouts.ScreenChangePending(); }, TWindowLayouts::ScreenSettleMs * 4));
    EXPECT_EQ(window.geometry(), moved);
    program.screens->Set(Laptop);
    ASSERT_TRUE(RunEventLoopUntil(
        [&program] { return !program.layouts.ScreenChangePending(); }, TWindowLayouts::ScreenSettleMs * 4));
    EXPECT_EQ(window.geometry(), QRect(800 - 300 - RightFrame(window), 200, 300, 200));
}

TEST_F(WindowLayoutsTest, LoadingALayoutAppliesEveryChoiceToTheRunningWindowsAndTheirMenus)
{
    QTemporaryDir sounds;
    ASSERT_TRUE(sounds.isValid());
    // The files need only exist to be offered as sounds. Their content is never played, because
    // the player is a fake that records the paths.
    for (const char* name : { "chime.wav", "ping.wav", "knock.wav" }) {
        QFile file(sounds.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("RIFF");
    }
    // The program receives plain pointers to the player and the notifier, so both are declared
    // before it and destroyed after it.
    FakeSoundPlayer player;
    FakeDesktopNotifier notifier;
    TProgram program(m_connection, Laptop, {},
        TAwarenessServices { &player, nullptr, &notifier, nullptr, sounds.path(), {} });
    TAlertForm& window = program.Window(0);
    QMenu& menu = window.WindowMenu();
    // Opening the menu is imitated by emitting aboutToShow, first for the window menu and then for
    // its sound submenu, so the check marks are up to date. The action is looked up anew each time
    // and not kept across a refresh.
    const auto item = [&menu](const char* name) {
        emit menu.aboutToShow();
        if (auto* sound = menu.findChild<QMenu*>(QStringLiteral("SoundMenu")))
            emit sound->aboutToShow();
        QAction* action = menu.findChild<QAction*>(QLatin1String(name));
        if (!action)
            throw std::logic_error(std::string("no menu item ") + name);
        return action;
    };
    // Triggering a checkable item toggles it, so an item already in the wanted state is left
    // alone; triggering it regardless could switch the choice off.
    const auto choose = [&item](const char* name, bool on) {
        if (item(name)->isChecked() != on)
            item(name)->trigger();
    };
    choose("SoundChime", true);
    choose("NotifyAction", true);
    choose("HoldStillMenuItem", false);
    LinkColourAction(window, "Blue")->trigger();
    program.layouts.SaveLayoutAs(QStringLiteral("Loud"));
    // Every choice is turned to its opposite or to another value after the save, so the load has
    // something to undo in each of them.
    choose("SoundNone", true);
    choose("NotifyAction", false);
    choose("HoldStillMenuItem", true);
    LinkColourAction(window, "Red")->trigger();

    ASSERT_TRUE(program.layouts.LoadLayout(QStringLiteral("Loud")));
    // What the window does now: it chimes and notifies, and holds still no more.
    window.HandleAlertData("A\r\nsymbol=IBM");
    // Exactly one play also shows that neither picking the sound in the menu nor loading the
    // layout played anything.
    ASSERT_EQ(player.Plays.size(), 1U);
    EXPECT_EQ(player.Plays[0].Path, QDir(sounds.path()).filePath(QStringLiteral("chime.wav")));
    ASSERT_EQ(notifier.Shown.size(), 1U);
    EXPECT_EQ(notifier.Shown[0].WindowId, "A");
    THoldStill& hold = GridOf(window).HoldStill();
    // With the choice on, a pointer over the grid would hold it still. Asking the running grid
    // shows that the load reached it and not just the stored value.
    hold.PointerEntered();
    EXPECT_FALSE(hold.Holding());
    hold.PointerLeft();
    EXPECT_EQ(TLinkGroups::Colour(window), QStringLiteral("Blue"));
    // And what its menu shows.
    EXPECT_TRUE(item("SoundChime")->isChecked());
    EXPECT_TRUE(item("NotifyAction")->isChecked());
    EXPECT_FALSE(item("HoldStillMenuItem")->isChecked());
    // The colour menu has its own aboutToShow, which the helper above does not emit, so it is
    // refreshed here before its check mark is read.
    emit menu.findChild<QMenu*>(QStringLiteral("LinkColourMenu"))->aboutToShow();
    EXPECT_TRUE(LinkColourAction(window, "Blue")->isChecked());
}

TEST_F(WindowLayoutsTest, AWindowALayoutLeftOffEveryScreenIsBroughtBack)
{
    TProgram program(m_connection, Laptop);
    Place(program.Window(0), QRect(100, 100, 300, 200));
    program.layouts.SaveLayoutAs(QStringLiteral("Far"));
    {
        TPlacementStore store;
        // The position is changed in the layout's own section, not in the live Window:A section,
        // so the window can go astray only by loading the layout.
        store.WriteInteger(QStringLiteral("Layout:Far/Window:A"), QStringLiteral("Left"), -5000);
        store.WriteInteger(QStringLiteral("Layout:Far/Window:A"), QStringLiteral("Top"), 9000);
    }
    ASSERT_TRUE(program.layouts.LoadLayout(QStringLiteral("Far")));
    const TAlertForm& window = program.Window(0);
    EXPECT_TRUE(Laptop[0].contains(window.frameGeometry()));
    EXPECT_EQ(window.frameGeometry().left(), 0);
    // The left is taken from the window itself because the frame check above already fixes it at
    // 0. The top of 9000 becomes 600 - 200 = 400 less the bottom frame, and the size stays 300 by
    // 200.
    EXPECT_EQ(window.geometry(), QRect(window.geometry().left(), 600 - 200 - BottomFrame(window), 300, 200));
    // An unknown name is reported by the return value and is not an error that throws.
    EXPECT_FALSE(program.layouts.LoadLayout(QStringLiteral("Nowhere")));
}

TEST_F(WindowLayoutsTest, DeletingALayoutForgetsTheScreensThatUsedIt)
{
    TProgram program(m_connection, Office);
    TAlertForm& window = program.Window(0);
    Place(window, QRect(900, 100, 300, 200));
    program.layouts.SaveLayoutAs(QStringLiteral("Office"));
    program.layouts.SaveLayoutAs(QStringLiteral("Spare"));
    // Saving under an existing name replaces that layout, so the list stays at two names. It also
    // makes Office, not Spare, the layout last used with these screens.
    program.layouts.SaveLayoutAs(QStringLiteral("Office"));
    EXPECT_EQ(
        program.layouts.LayoutNames(), (QStringList { QStringLiteral("Office"), QStringLiteral("Spare") }));

    program.layouts.DeleteLayout(QStringLiteral("Office"));
    EXPECT_EQ(program.layouts.LayoutNames(), QStringList { QStringLiteral("Spare") });
    // The path is 1000 on Right, then 500 less the frame on Laptop, then unchanged back at the
    // office. Spare was saved on the same screens at 900, 100, so the final check also shows that
    // it does not step in for the deleted layout.
    Place(window, QRect(1000, 200, 300, 200));
    program.screens->Set(Laptop);
    program.layouts.SettleScreens();
    program.screens->Set(Office);
    program.layouts.SettleScreens();
    // No layout for the office any more: the placement stays as it was.
    EXPECT_EQ(window.geometry(), QRect(800 - 300 - RightFrame(window), 200, 300, 200));
}

TEST_F(WindowLayoutsTest, TheWindowsTabButtonsSaveListLoadAndDelete)
{
    TProgram program(m_connection, Office);
    // Replacing the callback supplies the name without a dialog, which would wait for input and
    // block the test.
    program.layouts.AskLayoutName = [](QWidget*) { return QStringLiteral("R&D"); };
    Place(program.Window(0), QRect(900, 100, 300, 200));
    program.form.SaveLayoutButton->click();
    Place(program.Window(0), QRect(10, 10, 300, 200));

    QMenu* load = program.form.LoadLayoutButton->menu();
    ASSERT_NE(load, nullptr);
    // The menu is filled when it is about to show, so the signal has to come before its actions
    // are counted; the same goes for the delete menu.
    emit load->aboutToShow();
    ASSERT_EQ(load->actions().size(), 1);
    // Qt takes a single ampersand in a menu text as the mark of a shortcut key, so it is doubled
    // for display. The trigger below must still load the layout under its real name, R&D.
    EXPECT_EQ(load->actions()[0]->text(), QStringLiteral("R&&D"));
    load->actions()[0]->trigger();
    EXPECT_EQ(program.Window(0).geometry(), QRect(900, 100, 300, 200));

    QMenu* remove = program.form.DeleteLayoutButton->menu();
    ASSERT_NE(remove, nullptr);
    emit remove->aboutToShow();
    ASSERT_EQ(remove->actions().size(), 1);
    remove->actions()[0]->trigger();
    EXPECT_TRUE(program.layouts.LayoutNames().isEmpty());
    emit load->aboutToShow();
    // With no layouts left the menu still holds one entry, but a disabled one, so it opens with
    // something to show and nothing to pick.
    ASSERT_EQ(load->actions().size(), 1);
    EXPECT_FALSE(load->actions()[0]->isEnabled());

    // A cancelled name saves nothing.
    program.layouts.AskLayoutName = [](QWidget*) { return QString(); };
    program.form.SaveLayoutButton->click();
    EXPECT_TRUE(program.layouts.LayoutNames().isEmpty());
}

TEST_F(WindowLayoutsTest, ResetPutsEveryShownWindowOnTheMainWindowsScreenWithoutOverlap)
{
    struct TCase {
        const char* what;
        QPoint mainWindow;
        QRect screen;
    };
    const TCase cases[] = {
        { "main window on the left screen", QPoint(100, 100), Left },
        { "main window on the right screen", QPoint(1000, 200), Right },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TProgram program(m_connection, Office);
        program.form.move(c.mainWindow);
        // At 700 by 500 this window leaves strips of 100 pixels on an 800 by 600 screen, too
        // narrow for the other window's 200 by 150. Both can fit without overlap only if this one
        // is made smaller, which is why its size is not checked.
        Place(program.Window(0), QRect(-3000, 50, 700, 500));
        Place(program.Window(1), QRect(1200, 300, 200, 150));
        program.Window(1).showMaximized();
        // Maximising may take effect only after events are handled, and the reset must meet a
        // window that really is maximised.
        ASSERT_TRUE(RunEventLoopUntil([&] { return program.Window(1).isMaximized(); }));
        program.Window(2).setGeometry(QRect(5000, 5000, 200, 100));
        program.Window(2).hide();

        program.form.ResetWindowPositionsButton->click();
        std::vector<QRect> frames;
        // Window 2 is hidden and takes no part in the arrangement, so it is left out here and
        // checked separately below.
        for (std::size_t i = 0; i < 2; ++i) {
            const TAlertForm& window = program.Window(i);
            EXPECT_TRUE(window.isVisible());
            EXPECT_FALSE(window.isMaximized());
            EXPECT_TRUE(c.screen.contains(window.frameGeometry())) << i;
            frames.push_back(window.frameGeometry());
        }
        EXPECT_FALSE(Overlap(frames));
        // The reset has to return the window to its size from before it was maximised, not keep
        // the size of the screen.
        EXPECT_EQ(program.Window(1).size(), QSize(200, 150));
        // A hidden window stays where it was.
        EXPECT_EQ(program.Window(2).geometry(), QRect(5000, 5000, 200, 100));
    }
}

TEST_F(WindowLayoutsTest, TheLinkColourIsChosenFromTheWindowMenuShownAndKept)
{
    {
        TProgram program(m_connection, Laptop);
        TAlertForm& window = program.Window(0);
        QMenu* colours = window.ContextMenu()->findChild<QMenu*>(QStringLiteral("LinkColourMenu"));
        ASSERT_NE(colours, nullptr);
        QStringList offered;
        for (const QAction* action : colours->actions())
            offered.append(action->text());
        EXPECT_EQ(offered,
            (QStringList { QStringLiteral("None"), QStringLiteral("Red"), QStringLiteral("Orange"),
                QStringLiteral("Yellow"), QStringLiteral("Green"), QStringLiteral("Blue"),
                QStringLiteral("Purple") }));
        EXPECT_FALSE(window.accessibleDescription().contains(QStringLiteral("Link colour")));

        Place(window, QRect(100, 100, 300, 200));
        LinkColourAction(window, "Green")->trigger();
        // The colour is added at the end of the accessible description, so a screen reader tells
        // what the badge shows; the title must stay as configured.
        EXPECT_TRUE(window.accessibleDescription().endsWith(QStringLiteral(". Link colour: Green")))
            << window.accessibleDescription().toStdString();
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Alpha"));
        emit colours->aboutToShow();
        EXPECT_TRUE(LinkColourAction(window, "Green")->isChecked());

        // The badge sits in the client area's top right corner, in the colour.
        const QImage picture = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QColor green = QColor::fromRgb(FindLinkGroup("Green")->Rgb);
        // The two areas together prove the place of the badge: its colour occurs within the 20 by
        // 20 corner and nowhere left of the last 20 columns.
        EXPECT_TRUE(AreaContains(picture, QRect(window.width() - 20, 0, 20, 20), green));
        EXPECT_FALSE(AreaContains(picture, QRect(0, 0, window.width() - 20, window.height()), green));

        // Going from a colour back to None must remove the words from the description again, and
        // the choice must still be none after the restart below.
        LinkColourAction(program.Window(1), "Purple")->trigger();
        LinkColourAction(program.Window(1), "None")->trigger();
        EXPECT_FALSE(program.Window(1).accessibleDescription().contains(QStringLiteral("Link colour")));
        program.form.close();
    }
    TProgram program(m_connection, Laptop);
    EXPECT_EQ(TLinkGroups::Colour(program.Window(0)), QStringLiteral("Green"));
    EXPECT_EQ(TLinkGroups::Colour(program.Window(1)), QString());
    // A name no colour has (edited by hand) means none.
    TPlacementStore().WriteString(
        QStringLiteral("Window:C"), QStringLiteral("LinkColour"), QStringLiteral("Teal"));
    // The store was changed behind the running window's back, so the window has to be told to read
    // its choices again.
    program.Window(2).ReloadChoices();
    EXPECT_EQ(TLinkGroups::Colour(program.Window(2)), QString());
}

TEST_F(WindowLayoutsTest, AHandOverCarriesTheGroupAndFramesTheSymbolInTheOtherWindowsOfTheColour)
{
    std::vector<std::string> plain;
    std::vector<std::pair<std::string, std::string>> grouped;
    TAlertWindowServices services;
    // Clicks without a colour end up in plain and those with one in grouped, so the sizes of the
    // two lists show which way each click went.
    services.HandOverSymbol = [&](const std::string& symbol) { plain.push_back(symbol); };
    TProgram program(m_connection, Laptop, services);
    program.layouts.LinkGroups().HandOverGroupSymbol
        = [&](const std::string& symbol, const std::string& group) { grouped.emplace_back(symbol, group); };
    // The first letter of a block picks the window: 'A' - 'A' is 0 and 'C' - 'A' is 2. All three
    // windows get IBM, so a missing frame later on is due to the colour and not to a missing row.
    for (const char* block : { "A\r\nsymbol=IBM", "B\r\nsymbol=MSFT", "B\r\nsymbol=IBM", "B\r\nsymbol=T",
             "C\r\nsymbol=IBM", "C\r\nsymbol=T" })
        program.form.AlertWindows()[static_cast<std::size_t>(block[0] - 'A')]->HandleAlertData(block);

    // Without a colour a click goes out as before, and marks nothing.
    GridOf(program.Window(0)).OnSymbolChosen("IBM");
    EXPECT_EQ(plain, std::vector<std::string> { "IBM" });
    EXPECT_TRUE(grouped.empty());
    EXPECT_FALSE(GridOf(program.Window(1)).LinkedSymbol().has_value());

    LinkColourAction(program.Window(0), "Red")->trigger();
    LinkColourAction(program.Window(1), "Red")->trigger();
    LinkColourAction(program.Window(2), "Blue")->trigger();
    GridOf(program.Window(0)).OnSymbolChosen("IBM");
    ASSERT_EQ(grouped.size(), 1u);
    EXPECT_EQ(grouped[0], (std::pair<std::string, std::string>("IBM", "Red")));
    EXPECT_EQ(plain.size(), 1u);

    const QColor red = QColor::fromRgb(FindLinkGroup("Red")->Rgb);
    TAlertGrid& linked = GridOf(program.Window(1));
    // The picture is taken once, before the loop moves the current row, so those moves cannot
    // change the pixels being examined.
    const QImage picture = RenderGrid(linked, QSize(300, 200));
    int framedRows = 0;
    for (int row = 1; row < linked.RowCount(); ++row) {
        // A row without an area on the grid has no edges to look at and is passed over.
        const QRect rowRect = linked.RowRect(row);
        if (rowRect.isEmpty())
            continue;
        const bool top
            = AreaIsUniform(picture, QRect(rowRect.left(), rowRect.top(), rowRect.width(), 1), red);
        const bool bottom
            = AreaIsUniform(picture, QRect(rowRect.left(), rowRect.bottom(), rowRect.width(), 1), red);
        const bool leftSide
            = AreaIsUniform(picture, QRect(rowRect.left(), rowRect.top(), 1, rowRect.height()), red);
        // The edges must agree, so a row is either framed or not; a single red line would fail
        // here and not count as a frame.
        EXPECT_EQ(top, bottom) << row;
        EXPECT_EQ(top, leftSide) << row;
        if (!top)
            continue;
        ++framedRows;
        // The text of a row is read by making it current and copying it, which ties the framed
        // pixels to the symbol IBM.
        linked.MoveCurrent(0, row);
        EXPECT_TRUE(linked.CopyText(false).contains(QStringLiteral("IBM"))) << row;
    }
    EXPECT_EQ(framedRows, 1);
    // Window 0 sent the symbol and window 2 has another colour. Both list IBM, yet neither may
    // show any red.
    for (std::size_t other : { 0u, 2u }) {
        SCOPED_TRACE(other);
        const QImage unmarked = RenderGrid(GridOf(program.Window(other)), QSize(300, 200));
        EXPECT_FALSE(AreaContains(unmarked, unmarked.rect(), red));
    }

    // A window that leaves the colour drops its frames.
    LinkColourAction(program.Window(1), "None")->trigger();
    EXPECT_FALSE(GridOf(program.Window(1)).LinkedSymbol().has_value());
}

TEST_F(WindowLayoutsTest, TheGroupReachesTheLinkingConnectorAndTheFirstClickStillOpensItsWindow)
{
    LinkingErrorRecorder errors;
    // The linking window owns the connector; the plain pointer is kept to read the records and is
    // valid while linking lives.
    auto* connector = new RecordingConnector;
    connector->Property19 = 0;
    TExternalLinkingWindow linking { std::unique_ptr<TLinkingConnector>(connector) };
    // As the program hands them to every alert window.
    TAlertWindowServices services;
    services.HandOverSymbol = SendSymbol;
    TProgram program(m_connection, Laptop, services);
    program.layouts.LinkGroups().HandOverGroupSymbol = SendGroupSymbol;
    LinkColourAction(program.Window(0), "Orange")->trigger();

    GridOf(program.Window(0)).OnSymbolChosen("IBM");
    EXPECT_TRUE(linking.isVisible());
    // Hiding the window again makes the second check meaningful: the click without a colour has to
    // open it by itself.
    linking.hide();
    GridOf(program.Window(1)).OnSymbolChosen("MSFT");
    EXPECT_TRUE(linking.isVisible());
    EXPECT_EQ(connector->HandedOver, (std::vector<std::string> { "IBM", "MSFT" }));
    // The entries match HandedOver by position: IBM went out with Orange, and MSFT from the
    // uncoloured window with an empty group.
    EXPECT_EQ(connector->Groups, (std::vector<std::string> { "Orange", "" }));
    EXPECT_TRUE(errors.Errors().empty());
    linking.hide();
}

TEST(ScreenSetKeyTest, TheSameScreensGiveTheSameKeyInAnyOrder)
{
    // A screen is written as width x height + left + top, and the screens are joined by commas, so
    // Right gives 800x600+800+0.
    EXPECT_EQ(ScreenSetKey({ Left, Right }), QStringLiteral("800x600+0+0,800x600+800+0"));
    EXPECT_EQ(ScreenSetKey({ Right, Left }), ScreenSetKey({ Left, Right }));
    // Position alone makes the difference here, as all these screens are 800 by 600; the next line
    // varies the size at the same position.
    EXPECT_NE(ScreenSetKey({ Left, Below }), ScreenSetKey({ Left, Right }));
    EXPECT_NE(ScreenSetKey({ Left }), ScreenSetKey({ QRect(0, 0, 1024, 768) }));
}

} // namespace
