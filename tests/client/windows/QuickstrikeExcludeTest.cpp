/*
 * Drives the main window's list of excluded symbols through its editor dialog and checks which
 * alerts the list then keeps out. The fixture builds a main form with two alert windows on one
 * category and lends it the dialog. Edit() clicks the main form's button while a driver fills in
 * and closes the modal dialog. Tests then read the main form's list, the dialog's text and the
 * windows' entries.
 */
#include "QuickstrikeExclude.h"
#include "AlertWindowKinds.h"
#include "AlertWindowUnit.h"
#include "ConfiguredWindows.h"
#include "MainConnectionUnit.h"
#include "MainWindow.h"
#include "ModalDialogDriver.h"
#include "OfflineSession.h"
#include "TemporaryConfigHome.h"
#include "TemporaryWorkingDir.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace {
class QuickstrikeExcludeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { TemporaryConfigHome::Use(); }

    void SetUp() override
    {
        // A quick-strike and a symbol-only window on the same category.
        ASSERT_TRUE(m_dir.WriteIni("[General]\nwindow count=2\nexclude list=1\n"
                                   "[Alert Window 0]\nsubscription=MOVERS\n"
                                   "[Alert Window 1]\nsubscription=MOVERS\ndisplay=symbol\n"));
        // The ini comes first because the main form takes its two windows from it.
        m_main = std::make_unique<TMainForm>(m_connection);
        // The main form gets only a pointer, so m_dialog has to outlive it; TearDown() destroys
        // the main form before any member goes.
        m_main->SetQuickstrikeExcludeForm(&m_dialog);
    }

    void TearDown() override { m_main.reset(); }

    // Opens the editor from the main window's button, types the text and
    // presses Update (accept) or Cancel.
    void Edit(const QString& text, bool update)
    {
        // The driver must exist before the click, which does not return until the modal dialog is
        // closed. The cast holds because this button opens no other kind of dialog.
        ModalDialogDriver driver([&](QDialog& dialog) {
            auto& form = static_cast<TQuickstrikeExcludeForm&>(dialog);
            form.SymbolsMemo->setPlainText(text);
            (update ? form.OKButton : form.CancelButton)->click();
        });
        m_main->QuickStrikeExcludeButton->click();
        // Without this check a dialog that never opened would leave the old state to be tested.
        ASSERT_TRUE(driver.Acted());
    }

    std::vector<std::string> Excluded() const { return m_main->QuickstrikeExcludeList().Items(); }
    QString Memo() const { return m_dialog.SymbolsMemo->toPlainText(); }

    TAlertForm& QuickStrikeWindow() const { return *m_main->AlertWindows()[0]; }
    TAlertForm& SymbolWindow() const { return *m_main->AlertWindows()[1]; }

    TMainConnection m_connection { OfflineSessionEnvironment() };

private:
    TemporaryWorkingDir m_dir;
    TQuickstrikeExcludeForm m_dialog;
    std::unique_ptr<TMainForm> m_main;
};

TEST_F(QuickstrikeExcludeTest, DialogAsDesigned)
{
    TQuickstrikeExcludeForm form;
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Quickstrike Exclude"));
    EXPECT_EQ(form.OKButton->text(), QStringLiteral("Update"));
    EXPECT_TRUE(form.OKButton->isDefault());
    EXPECT_EQ(form.CancelButton->text(), QStringLiteral("Cancel"));
}

TEST_F(QuickstrikeExcludeTest, UpdateKeepsTheFirstSpellingSortedWithoutEmptyLines)
{
    Edit(QStringLiteral("abc\nABC\n\nzed\nAbc\n"), true);
    // ABC and Abc equal abc when case is ignored, so the first spelling stays. The memo is
    // rewritten from the result.
    EXPECT_EQ(Excluded(), std::vector<std::string>({ "abc", "zed" }));
    EXPECT_EQ(Memo(), QStringLiteral("abc\nzed"));
}

TEST_F(QuickstrikeExcludeTest, LinesAreTakenAsTyped)
{
    Edit(QStringLiteral("ABC \n   \n"), true);
    // Three spaces are not an empty line, and a space sorts before "A".
    EXPECT_EQ(Excluded(), std::vector<std::string>({ "   ", "ABC " }));

    // "ABC " does not exclude ABC.
    m_connection.DeliverAlertData(true, "MOVERS\r\nsymbol=ABC", {});
    EXPECT_EQ(KindOf<TQuickStrikeKind>(QuickStrikeWindow()).quick_strike_entries.size(), 1u);
}

TEST_F(QuickstrikeExcludeTest, CancelKeepsTheSetAndDiscardsTheEdits)
{
    Edit(QStringLiteral("XYZ"), true);
    Edit(QStringLiteral("foo\nbar"), false);
    EXPECT_EQ(Excluded(), std::vector<std::string>({ "XYZ" }));
    // The editor goes back to the kept set, so a cancelled text does not turn up at the next
    // opening.
    EXPECT_EQ(Memo(), QStringLiteral("XYZ"));
}

TEST_F(QuickstrikeExcludeTest, UpdateWithAnEmptyEditorEmptiesTheSet)
{
    Edit(QStringLiteral("XYZ\nQQQ"), true);
    Edit(QString(), true);
    EXPECT_TRUE(Excluded().empty());
    EXPECT_EQ(Memo(), QString());
}

TEST_F(QuickstrikeExcludeTest, OnlyQuickStrikeWindowsDropExcludedSymbols)
{
    Edit(QStringLiteral("XYZ"), true);
    // "xyz" is dropped because case is ignored, but "XY" passes because the whole symbol must
    // match.
    m_connection.DeliverAlertData(true, "MOVERS\r\nsymbol=xyz", {});
    m_connection.DeliverAlertData(true, "MOVERS\r\nsymbol=XYZ", {});
    m_connection.DeliverAlertData(true, "MOVERS\r\nsymbol=XY", {});
    ASSERT_EQ(KindOf<TQuickStrikeKind>(QuickStrikeWindow()).quick_strike_entries.size(), 1u);
    EXPECT_EQ(KindOf<TQuickStrikeKind>(QuickStrikeWindow()).quick_strike_entries[0].symbol, "XY");
    EXPECT_EQ(KindOf<TSymbolOnlyKind>(SymbolWindow()).symbol_entries.size(), 3u);
}
} // namespace
