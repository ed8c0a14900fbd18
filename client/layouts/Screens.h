#pragma once

#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

#include <functional>

class QScreen;

// The set of screens the windows are placed on: each screen's geometry and
// work area, and a call whenever a screen comes, goes or changes.
class TScreens {
public:
    virtual ~TScreens() = default;
    virtual QList<QRect> Geometries() const = 0;
    // The part of each screen windows may cover, in the same order.
    virtual QList<QRect> WorkAreas() const = 0;
    std::function<void()> OnChanged;

protected:
    TScreens() = default;
    TScreens(const TScreens&) = delete;
    TScreens& operator=(const TScreens&) = delete;
    void Changed()
    {
        if (OnChanged)
            OnChanged();
    }
};

// The screens the windowing system reports.
class TSystemScreens : public TScreens {
public:
    TSystemScreens();
    QList<QRect> Geometries() const override;
    QList<QRect> WorkAreas() const override;

private:
    void Watch(QScreen* screen);

    QObject m_context;
};

// A stable text for a set of screens: each screen's geometry, in position
// order, as "WxH+X+Y", joined by ",". The same screens give the same text
// whatever order the system lists them in.
QString ScreenSetKey(const QList<QRect>& geometries);
