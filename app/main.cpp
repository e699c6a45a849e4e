#include <QApplication>
#include <QFont>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QStyleFactory>
#include <QTranslator>

#include "app/forms.h"
#include "app/mainwindow.h"
#include "app/session.h"
#include "widgets/messagebox.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    QApplication::setApplicationVersion(VELMORA_VERSION);
    // The desktop matches the windows with the installed menu entry and icon by these names; run
    // from a build folder with nothing installed, the windows have no icon of their own.
    QGuiApplication::setDesktopFileName(QStringLiteral("velmora"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("velmora")));
    // Qt's own dialogs (file dialogs, message boxes) speak Russian like the rest of the program.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    QApplication::setFont(font);
    // Group boxes with the frame line running through the middle of the title, so that controls
    // placed near a box's top sit inside its frame.
    app.setStyleSheet(
        "QGroupBox { border: 1px solid #a8a8a8; border-radius: 3px; margin-top: 6px; font-size: "
        "10px; }"
        "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
        " left: 5px; top: 0px; padding: 0px 1px; }");
    // The main window ends the program; every other window only hides when closed.
    QApplication::setQuitOnLastWindowClosed(false);
    // An error that ends a handler is shown in a message box.
    platform::UseMessageBoxForErrors();

    CreateWindowSet();
    int code = 0;
    {
        AnalysisSession session;
        session.Attach();
        Form1->show();
        // A run that ended without saving leaves a copy to offer; a file named on the command
        // line opens after it.
        session.OfferRecovery();
        session.OpenFromCommandLine(QApplication::arguments().mid(1));
        code = QApplication::exec();
    }
    DestroyWindowSet();
    return code;
}
