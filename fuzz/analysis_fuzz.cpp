// Bytes from libFuzzer become a file that is opened the way an analysis file is opened. The only
// way out is an analysis or the program's own error; what opens must save and open again to the
// same analysis, and is then put into the windows and drawn, as opening it in the program does.
// Any other exception, a crash, a hang or a sanitizer report is a fault.

#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <cstdint>
#include <cstdlib>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/project_io.h"
#include "platform/convert.h"
#include "platform/errors.h"
#include "project/analysisfile.h"
#include "ui/graphwindow.h"

namespace {

QString TempPath(const char* name) {
    return QDir::tempPath() + QStringLiteral("/velmora-fuzz-%1-%2").arg(getpid()).arg(name);
}

// The windows' messages are the program's own answers to what it was given: they are dropped
// here instead of waiting in a message box.
class Quiet : public platform::ErrorReporter {
  public:
    void Report(const QString&) override {}
};

}  // namespace

// The window set of the whole run, made once, offscreen, as the program makes it at its start.
// The application stays to the end of the process: Qt's own objects go first at its exit.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    // Qt's notes (an offscreen window cannot be raised) would fill the log at every input.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    static Quiet quiet;
    platform::SetErrorReporter(&quiet);
    CreateWindowSet();
    Form1->show();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString path = TempPath("in.velmora");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
        file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    }
    try {
        const project::Analysis analysis = project::Load(path);
        const QString again = TempPath("again.velmora");
        project::Save(analysis, again);
        if (!(project::Load(again) == analysis)) std::abort();
        QFile::remove(again);
        // Into the windows, then the picture drawn afresh, shown or hidden, as the next tick of
        // the graph window's timer draws it.
        project::Restore(analysis);
        Form2->Timer1Timer();
        QCoreApplication::processEvents();
    } catch (const platform::Error&) {
    }
    QFile::remove(path);
    return 0;
}
