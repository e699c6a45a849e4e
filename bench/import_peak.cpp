// velmora_import_peak FILE [FIRST_ROW]: starts the program's whole window set, imports FILE into
// the general population as the user would ("Открыть Excel", then "Открыть"), and prints the
// peak resident memory of the process before and after, with the rows loaded and the time.
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyleFactory>
#include <cstdio>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "bench/bench_inputs.h"
#include "platform/errors.h"
#include "ui/importdialog.h"
#include "widgets/stringgrid.h"

namespace {

// A field of /proc/self/status in kB ("VmHWM" the peak, "VmRSS" the present).
long StatusKb(const char* field) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ":";
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ')[0].toLong();
    }
    return -1;
}

class PrintErrors : public platform::ErrorReporter {
  public:
    void Report(const QString& text) override {
        std::fprintf(stderr, "import failed: %s\n", text.toLocal8Bit().constData());
        failed = true;
    }
    bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora_import_peak FILE [FIRST_ROW]\n");
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    CreateWindowSet();
    Form1->show();
    QApplication::processEvents();
    const long before = StatusKb("VmHWM");

    bench::AnswerWith dialogs(QString::fromLocal8Bit(argv[1]));
    PrintErrors errors;
    platform::SetFileDialogs(&dialogs);
    platform::SetErrorReporter(&errors);
    Form1->Button5->click();
    Form4->Edit4->setText(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("1"));
    QElapsedTimer clock;
    clock.start();
    Form4->Button1->click();
    QApplication::processEvents();
    const qint64 ms = clock.elapsed();

    std::printf("rows %d, grid rows %d, import %lld ms\n", Form4->DataRows1,
                Form1->StringGrid1->RowCount(), static_cast<long long>(ms));
    std::printf("peak resident memory: %.1f MB before the import, %.1f MB after (now %.1f MB)\n",
                before / 1024.0, StatusKb("VmHWM") / 1024.0, StatusKb("VmRSS") / 1024.0);
    platform::SetFileDialogs(nullptr);
    platform::SetErrorReporter(nullptr);
    DestroyWindowSet();
    return errors.failed ? 1 : 0;
}
