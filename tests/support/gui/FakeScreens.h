#pragma once

#include "Screens.h"

#include <utility>

// Screens for tests: the geometries given, each screen's work area being the
// whole screen unless set apart. Set() changes them as plugging a screen in or
// out does, SetWorkAreas() as a panel that shows or hides does.
class TFakeScreens : public TScreens {
public:
    explicit TFakeScreens(QList<QRect> geometries)
        : m_geometries(std::move(geometries))
    { }

    QList<QRect> Geometries() const override { return m_geometries; }
    QList<QRect> WorkAreas() const override { return m_workAreas.isEmpty() ? m_geometries : m_workAreas; }

    void Set(QList<QRect> geometries)
    {
        m_geometries = std::move(geometries);
        m_workAreas.clear();
        Changed();
    }
    void SetWorkAreas(QList<QRect> workAreas)
    {
        m_workAreas = std::move(workAreas);
        Changed();
    }

private:
    QList<QRect> m_geometries;
    QList<QRect> m_workAreas;
};
