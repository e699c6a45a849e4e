// velmora-batch: the program's road from a workbook to its picture and tables, without a window.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>

#include "batch/cli.h"

namespace {

// Qt's note that XDG_RUNTIME_DIR is not set says nothing about the run: it stays off stderr,
// where the runs' progress and errors go.
void Messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: "))) return;
    if (type != QtDebugMsg) batch::Print(stderr, text + "\n");
}

}  // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(Messages);
    // Fonts and pictures need a GUI application; no display is needed or used.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(batch::kProgram);
    const batch::Parsed parsed = batch::ParseCommandLine(QCoreApplication::arguments().mid(1));
    switch (parsed.what) {
        case batch::Parsed::What::Help:
            return batch::PrintOut(batch::HelpText(), QStringLiteral("справка")) ? 0 : 1;
        case batch::Parsed::What::Version:
            return batch::PrintOut(batch::VersionText(), QStringLiteral("версия")) ? 0 : 1;
        case batch::Parsed::What::Error:
            batch::Print(stderr, QStringLiteral("%1: %2\nПодробнее: «%1 --help».\n")
                                     .arg(batch::kProgram, parsed.error));
            return 2;
        case batch::Parsed::What::Run:
            break;
    }
    return batch::Run(parsed.job);
}
