#pragma once

#include "GridRender.h"
#include "ParsedAlert.h"
#include "RecordingConnector.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <type_traits>

// How a grid test's owner window starts out.
struct GridOwnerSetup {
    // Pixel size of the fixed-pitch test font the owner (and so the grid) uses.
    int FontPixelSize = 10;
    // When not empty, the owner is resized to it and shown before the grid is
    // made on it, as an open window gets a grid; otherwise it stays hidden and
    // only the grid is shown when rendered.
    QSize ShownAt {};
    // The size Render() shows the grid at.
    QSize RenderSize {};
};

// A grid as its window holds it: an owner widget in the fixed-pitch test font,
// the grid made on it (the owner deletes it) with its chosen symbols handed to
// the linking window, as an alert window connects it, and the window's list
// of entries.
// Update is the kind's list maintenance, called as Update(entries, grid, alert
// table) by Alert; a kind whose maintenance takes more writes its own Alert.
template <class TGrid, class TEntries, auto Update = nullptr> class GridFixture : public ::testing::Test {
protected:
    explicit GridFixture(const GridOwnerSetup& setup = {})
        : m_fontPixelSize(setup.FontPixelSize)
        , m_renderSize(setup.RenderSize)
    {
        m_owner.setFont(FixedPitchTestFont(setup.FontPixelSize));
        if (!setup.ShownAt.isEmpty()) {
            m_owner.resize(setup.ShownAt);
            m_owner.show();
        }
        m_grid = new TGrid(&m_owner);
        HandSymbolsToLinking(*m_grid);
    }

    void Alert(const TAlertFields& fields) requires(!std::is_null_pointer_v<decltype(Update)>)
    {
        const TParsedAlert alert(fields);
        Update(m_entries, *m_grid, alert.Table);
    }

    QImage Render() { return RenderGrid(*m_grid, m_renderSize); }
    QRect Cell(int col, int row) const { return m_grid->CellRect(col, row); }
    // The advance of one character in the font the owner started with: text
    // widths are whole multiples of it.
    int CharWidth() const
    {
        return QFontMetrics(FixedPitchTestFont(m_fontPixelSize)).horizontalAdvance(QLatin1Char('A'));
    }

    QWidget m_owner;
    TGrid* m_grid = nullptr;
    TEntries m_entries;

private:
    int m_fontPixelSize;
    QSize m_renderSize;
};
