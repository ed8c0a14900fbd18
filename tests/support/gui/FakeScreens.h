#pragma once

#include "Screens.h"

#include <utility>

// Screens for tests: the geometries given, each screen's work area being the
// whole screen. Set() changes them as plugging a screen in or out does.
class TFakeScreens : public TScreens {
public:
    explicit TFakeScreens(QList<QRect> geometries)
        : m_geometries(std::move(geometries))
    { }

    QList<QRect> Geometries() const override { return m_geometries; }
    QList<QRect> WorkAreas() const override { return m_geometries; }

    void Set(QList<QRect> geometries)
    {
        m_geometries = std::move(geometries);
        Changed();
    }

private:
    QList<QRect> m_geometries;
};
