// The window's side of the program (ZelvanTreeBuild [FILE.csv] [-autostart]),
// in the module the program loads only for it (app/WindowModule.h). With
// -autostart it loads the table, builds the tree, writes "TreeResult.pas" in
// the current directory and closes by itself; without a display it runs on
// Qt's offscreen platform, so the same command works on a server. Settings
// come from ZelvanTreeBuild.ini beside the executable and are saved there at
// closing (in the per-user folders when that folder is read-only).
// Unattended runs end with status 0 when the result file and every file asked
// for beside it (the test report, the C and Python exports) were written, and
// 1 otherwise (also after SIGINT or SIGTERM, which close the window as the
// user would, without asking).

#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QTimer>
#include <iostream>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "app/StopSignals.h"
#include "app/window/FormZelvanBuild.h"
#include "base/funcU.h"
#include "data/HashMinSys.h"

using namespace zelvan;

namespace {

bool NoDisplay() {
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

// An unattended run also tells the terminal what it does: notices and
// results on standard output, warnings and errors on standard error.
void EchoLogToConsole() {
    auto toWindow = LogCallback;
    LogCallback = [toWindow](const std::string& text, int level) {
        if (toWindow) toWindow(text, level);
        if (level >= 4)
            std::cerr << (text + '\n');
        else if (level >= 1)
            std::cout << (text + '\n');
    };
}

// The hashing behind the split-result cache must give the words every
// earlier cache file was written with. A box nobody can close would hang an
// unattended run or one without a screen, so there the mismatch is logged.
void CheckHashing(bool unattended) {
    const std::string text = HashSelfTestText();
    if (text == kHashSelfTestExpected) return;
    const std::string message = text + "<>" + kHashSelfTestExpected;
    if (unattended || QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        WriteLog("Error " + message, 5);
        return;
    }
    QMessageBox box(QMessageBox::Information, QStringLiteral("Error"), QString::fromStdString(message),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

QtMessageHandler QtDefaultMessages = nullptr;

// Qt's notices (a missing runtime folder, what the offscreen platform cannot
// do) mean nothing to the user of an unattended run; its real errors still show.
void QuietQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && QtDefaultMessages)
        QtDefaultMessages(type, context, message);
}

}  // namespace

extern "C" int ZelvanRunWindow(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (ParseCmdLine(arguments).autoStart) QtDefaultMessages = qInstallMessageHandler(QuietQtMessages);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && NoDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TStopSignals stopSignals;
    QApplication application(argc, argv);

    TFormOptions options;
    options.arguments.assign(argv + 1, argv + argc);
    CheckHashing(ParseCmdLine(options.arguments).autoStart);
    TFormZelvanBuild form(std::move(options));
    if (form.autoStart) EchoLogToConsole();
    form.show();

    QTimer stopSignalWatch;
    QObject::connect(&stopSignalWatch, &QTimer::timeout, &form, [&form] {
        if (TStopSignals::Received()) form.CloseWithoutAsking();
    });
    stopSignalWatch.start(200);

    const int status = application.exec();
    if (!form.autoStart) return status;
    const bool written = form.ResultWritten() && !TStopSignals::Received();
    if (written) std::cout << form.pas_text() << '\n';
    return written && form.SideFilesWritten() ? 0 : 1;
}
