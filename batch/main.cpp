// velmora-batch: the program's road from a workbook to its picture and tables, without a window.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "batch/cli.h"

namespace {

// Qt's note that XDG_RUNTIME_DIR is not set says nothing about the run: it stays off stderr,
// where the runs' progress and errors go.
void Messages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.startsWith(QLatin1String("QStandardPaths: "))) return;
    if (type != QtDebugMsg) batch::Print(stderr, text + "\n");
}

// A run of many books asks for the same few megabytes for each: the picture's bitmap, the grids,
// the calculation's arrays. By default glibc gives blocks from 128 KB up pages of their own and
// hands freed memory at the top of the heap back at once, so that every book faulted its pages
// in afresh (a third of the time of a book of 2,000 rows). Blocks below 32 MB now come from
// the heap and stay there for the next book; larger ones (a million rows' sheet) still get
// pages of their own and go back when freed.
void KeepMemoryBetweenBooks() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
#endif
}

// Whether the command line names a picture: only a run that draws one needs Qt's GUI side
// (a platform plugin, the fonts). A "--picture" that is the value of another option only costs
// the GUI's start.
bool DrawsAPicture(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--picture") == 0) return true;
    return false;
}

// The picture's texts are DejaVu Sans, of fonts-dejavu-core. Fontconfig's usual start reads
// the system's whole configuration and the caches of every font folder, a third of a picture
// run's start; a configuration of that one folder, with the caches the system keeps for it,
// gives Qt the same font files at a small part of the cost. Where the folder is missing or the
// configuration does not build, fontconfig starts as usual.
void UseOnlyTheProgramsFonts() {
    static const char kFolder[] = "/usr/share/fonts/truetype/dejavu";
    if (access(kFolder, R_OK | X_OK) != 0) return;
    const QByteArray configuration =
        QByteArrayLiteral("<?xml version=\"1.0\"?><fontconfig><dir>") + kFolder +
        QByteArrayLiteral(
            "</dir><cachedir>/var/cache/fontconfig</cachedir>"
            "<cachedir prefix=\"xdg\">fontconfig</cachedir></fontconfig>");
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return;
    if (FcConfigParseAndLoadFromMemory(
            config, reinterpret_cast<const FcChar8*>(configuration.constData()), FcFalse) &&
        FcConfigBuildFonts(config))
        FcConfigSetCurrent(config);  // takes a reference of its own
    FcConfigDestroy(config);
}

// The application a run needs: a GUI application on the off-screen platform (no display is
// needed or used) for a picture, else only the core, which starts in a fraction of the time.
std::unique_ptr<QCoreApplication> Application(int& argc, char** argv) {
    if (!DrawsAPicture(argc, argv)) return std::make_unique<QCoreApplication>(argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    UseOnlyTheProgramsFonts();
    return std::make_unique<QGuiApplication>(argc, argv);
}

}  // namespace

int main(int argc, char** argv) {
    KeepMemoryBetweenBooks();
    qInstallMessageHandler(Messages);
    const std::unique_ptr<QCoreApplication> app = Application(argc, argv);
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
