// The program entry: the process-wide objects in set-up order, the main window, the message
// loop, then the release steps in reverse order.
#include <QApplication>
#include <QCommandLineParser>
#include <QScreen>
#include <QSessionManager>
#include <QTimer>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "gui/about/About.h"
#include "core/common/Paths.h"
#include "core/modules/ModuleHost.h"
#include "core/modules/PortAccess.h"
#include "core/names/CnNames.h"
#include "gui/names/NamesForm.h"
#include "core/run/StopControl.h"
#include "core/settings/IniStorage.h"
#include "gui/settings/OptionForm.h"
#include "core/settings/Options.h"
#include "gui/common/Dialogs.h"
#include "gui/window/InterfaceFont.h"
#include "gui/window/MainForm.h"
#include "gui/window/QtTranslations.h"
#include "gui/window/WindowServices.h"

namespace {

struct TCommandLine {
  QString File;  // the sequence to open at start-up, or none
  bool Run = false;
};

// "velkon [--run] [FILE]": the sequence to open at start-up, and whether to start it at once.
// --help and --version print and end the program here, before any window exists.
TCommandLine ParseCommandLine(const QApplication& app) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Включение и выключение электрических каналов по времени."));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption run(
      QStringLiteral("run"),
      QStringLiteral("Запустить последовательность сразу после открытия (нужен файл)."));
  parser.addOption(run);
  parser.addPositionalArgument(QStringLiteral("файл"),
                               QStringLiteral("Последовательность, которую открыть при запуске."),
                               QStringLiteral("[файл]"));
  parser.process(app);
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) {
    std::fputs(qPrintable(QStringLiteral("velkon: можно открыть только один файл.\n")), stderr);
    std::exit(1);
  }
  if (parser.isSet(run) && files.isEmpty()) {
    std::fputs(qPrintable(QStringLiteral("velkon: --run: не указан файл.\n")), stderr);
    std::exit(1);
  }
  return {files.value(0), parser.isSet(run)};
}

// The main window's services in the program: its other windows, and the names as the names
// dialog holds them.
class TProgramServices final : public velkon::TWindowServices {
 public:
  TProgramServices(velkon::TChannelNames& names, velkon::TNamesForm& namesForm, velkon::TOptionForm& optionForm,
                   velkon::TAboutBox& aboutBox, const velkon::THelpViewer& help, QWidget& window)
      : names_(names),
        namesForm_(namesForm),
        optionForm_(optionForm),
        aboutBox_(aboutBox),
        help_(help),
        window_(window) {}

  std::optional<QStringList> EditNames(int32_t channelCount) override {
    namesForm_.Edit(channelCount);
    return namesForm_.HintsByKey(channelCount);
  }
  bool EditOptions() override { return optionForm_.exec() == QDialog::Accepted; }
  void ShowHelp() override { help_.ShowContents(&window_); }
  void ShowAbout() override { aboutBox_.About(); }
  QString ChannelName(int n) override { return velkon::ChannelNameOf(names_, &namesForm_, n); }
  void ReloadNames(int32_t channelCount) override {
    velkon::ReloadChannelNames(names_, channelCount, &namesForm_);
  }
  void WriteNames(int32_t channelCount) override {
    velkon::WriteChannelNames(namesForm_.Names(), channelCount);
  }

 private:
  velkon::TChannelNames& names_;
  velkon::TNamesForm& namesForm_;
  velkon::TOptionForm& optionForm_;
  velkon::TAboutBox& aboutBox_;
  const velkon::THelpViewer& help_;
  QWidget& window_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Before any other thread exists: SIGTERM, SIGHUP and SIGINT (log-out, shut-down, kill, Ctrl+C
  // in a terminal) end the program the way closing it does, outputs switched off, instead of
  // leaving them on.
  velkon::TStopControl stopControl("velkon");
#ifdef SIGXFSZ
  // A write past the file-size limit must fail with an error the program can show, not end the
  // process.
  std::signal(SIGXFSZ, SIG_IGN);
#endif
  QApplication app(argc, argv);
  QApplication::setApplicationName("Velkon");
  QApplication::setApplicationVersion(QStringLiteral(VELKON_VERSION));
  // Desktops match the window to its menu entry and icon by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.example.velkon"));
  // Before anything shows Qt's own texts (also the command line's help).
  velkon::InstallQtTranslations(app);
  const TCommandLine commandLine = ParseCommandLine(app);
  // The window's fixed pixel layout is drawn for a small 8-point interface font.
  velkon::ApplyInterfaceFont();
  // Numbers are shown with the decimal separator the user's system uses.
  std::setlocale(LC_NUMERIC, "");

  // Set-up steps: (1) settings object and module folder, (2) channel-name list, (3) port access.
  auto options = std::make_unique<velkon::TMyOption>();
  const std::string programDir = velkon::ProgramDir();
  std::string pluginsDir = velkon::PluginsDirOf(programDir);
  auto names = std::make_unique<velkon::TChannelNames>();
  velkon::InitializeWinIo();

  int result = 0;
  {
    velkon::SetAppTitle("Velkon");
    velkon::IniStorage storage(velkon::SettingsFilePath(programDir));
    velkon::ModuleHost modules(pluginsDir);
    velkon::TMainForm form({*options, storage, modules, *names});

    // The other windows, created once after the main window and shown as often as needed.
    velkon::TNamesForm namesForm(*names, &form);
    velkon::TOptionForm optionForm(*options, modules, &form);
    // A module with another channel count empties the sequence: the window asks first.
    optionForm.SetModuleChangeGuard(
        [&form](int32_t count) { return form.MayChangeChannelCount(count); });
    velkon::TAboutBox aboutBox(&form);
    const velkon::THelpViewer help(velkon::THelpViewer::DefaultFolders());
    TProgramServices services(*names, namesForm, optionForm, aboutBox, help, form);
    form.SetServices(services);
    // The window may be hidden in the tray when it closes, so the loop ends on the close
    // itself rather than on the last visible window going away.
    QObject::connect(&form, &velkon::TMainForm::Closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Centred on the screen when first shown.
    if (QScreen* screen = form.screen())
      form.move(screen->availableGeometry().center() - form.rect().center());
    form.show();
    if (pluginsDir.empty())
      QTimer::singleShot(0, &form, [&form] {
        velkon::ShowError(&form, QString::fromUtf8(velkon::kNoProgramFolderText));
      });
    if (!commandLine.File.isEmpty())
      QTimer::singleShot(0, &form, [&form, commandLine] {
        form.OpenCommandLineFile(commandLine.File, commandLine.Run);
      });
    // The desktop session ends: as a signal would (the session may end the process next).
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.Terminate(); });
    {
      // From the first signal on, the window ends through Terminate on its own thread; should it
      // not have ended within the grace period, or a second signal come, the process ends at once.
      velkon::TStopControl::TRunScope running(stopControl, [&form] {
        QMetaObject::invokeMethod(&form, [&form] { form.Terminate(); }, Qt::QueuedConnection);
      });
      result = QApplication::exec();
    }

    // Release steps, in reverse order of set-up.
    velkon::ShutdownWinIo();
    names.reset();
    // The window and the module host go with this scope; nothing they do on destruction reads
    // the settings or the names.
  }
  options.reset();
  pluginsDir.clear();
  return result;
}
