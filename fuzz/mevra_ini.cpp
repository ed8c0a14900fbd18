// The bytes as the deployment's Mevra.ini: the session manager reads its
// [Connection] section from it, and each "Alert Window N" section it holds
// (up to eight) configures a window, which for one input in PaintEvery is then
// painted once offscreen without being shown: painting costs many times what
// the rest does.
#include "AlertWindowUnit.h"
#include "Errors.h"
#include "FuzzSupport.h"
#include "IniFile.h"
#include "MainConnectionUnit.h"
#include "OfflineSession.h"

#include <QFile>
#include <QSize>
#include <QTemporaryDir>

#include <algorithm>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {
QString IniPath()
{
    static QTemporaryDir directory;
    return directory.filePath(QStringLiteral("Mevra.ini"));
}

constexpr int MaxWindows = 8;
constexpr unsigned PaintEvery = 16;
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    InitializeFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = IniPath();
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    {
        const TIniFile ini(path);
        TMainConnectionEnvironment environment = OfflineSessionEnvironment();
        environment.ConfigFile = path;
        TMainConnection connection(std::move(environment));
        // What the main window reads besides the windows.
        (void)ini.ReadString("General", "title", "");
        (void)ini.ReadInteger("General", "exclude list", 0);
        (void)ini.ReadInteger("General", "debug", 0);
        const int declared = std::clamp(ini.ReadInteger("General", "window count", 0), 0, MaxWindows);

        const bool paint = PaintThisInput(PaintEvery);
        std::vector<std::unique_ptr<TAlertForm>> windows;
        for (int number = 0; number < MaxWindows; ++number) {
            const std::string section = "Alert Window " + std::to_string(number);
            if (number >= declared && !ini.SectionExists(section))
                continue;
            windows.push_back(std::make_unique<TAlertForm>(connection));
            try {
                ConfigureAlertWindow(*windows.back(), ini, section);
            } catch (const EAssertionFailed&) {
                FuzzCheck(false, "no assertion fails");
            } catch (const std::exception&) {
                continue;
            }
            connection.AddCategory(windows.back()->subscription);
            if (paint) {
                windows.back()->resize(QSize(480, 200));
                (void)windows.back()->grab();
            }
        }
    }
    DrainEvents();
    return 0;
}
