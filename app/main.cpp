/*
 * Starts the toolkit, language and GStreamer, runs the main window, then shuts GStreamer down. The
 * language is loaded before any text is translated, and the GStreamer environment is set before
 * gst_init reads it. A std::exception that escapes from building the window or from the event loop
 * leads to an error box and exit code 1; otherwise the event loop's code is returned.
 */
#include <gst/gst.h>

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QSettings>
#include <QTranslator>
#include <exception>
#include <optional>

#include "app/gst_log.h"
#include "app/i18n.h"
#include "app/studio_window.h"

namespace {

// Adjacent literals join into one string, so a rule split across lines needs its trailing space,
// as in "1px solid " before a colour. #take and #offair match widgets by objectName.
const char* const styleSheet =
    "QMainWindow,QWidget{background:#0e1724;color:#eaf2fa;font-family:'Arial';font-size:13px;}"
    "QGroupBox,QTabWidget::pane{border:1px solid #31465f;border-radius:10px;}"
    "QLineEdit,QComboBox,QPlainTextEdit{background:#1a2a3d;border:1px solid "
    "#476789;border-radius:6px;padding:8px;selection-background-color:#1e72b8;}"
    "QPushButton{background:#234363;border:1px solid "
    "#426c95;border-radius:7px;padding:7px 13px;font-weight:600;}"
    "QPushButton:hover{background:#30618b;}"
    "QPushButton:disabled{color:#708196;background:#192635;}"
    "QPushButton#take{background:#bd304d;color:white;font-weight:800;}"
    "QPushButton#offair{background:#2b2f3a;color:#d9e2ee;border:1px solid #59637a;}"
    "QTabBar::tab{background:#192b40;padding:10px 20px;border-radius:4px;}"
    "QTabBar::tab:selected{background:#245b8b;}"
    "QProgressBar{border:1px solid "
    "#36516d;border-radius:5px;background:#17273a;text-align:center;}"
    "QProgressBar::chunk{background:#29a782;border-radius:4px;}"
    "QCheckBox{spacing:7px;}"
    "QSlider::groove:horizontal{height:7px;background:#304963;border-radius:3px;}"
    "QSlider::handle:horizontal{width:16px;background:#65b0ed;margin:-5px "
    "0;border-radius:8px;}";

// A GStreamer tree shipped next to the executable takes the place of the
// system's installation.
void usePrivateGstreamer() {
    const QString root = QCoreApplication::applicationDirPath() + "/../Resources/gstreamer";
    // Without the bundled plugin folder no variable is touched, and GStreamer searches where it
    // normally would.
    if (!QDir(root + "/lib/gstreamer-1.0").exists()) return;
    qputenv("GST_PLUGIN_SYSTEM_PATH_1_0", (root + "/lib/gstreamer-1.0").toUtf8());
    // Replaces an inherited plugin path, which could otherwise mix other plugins with the bundled
    // ones.
    qputenv("GST_PLUGIN_PATH_1_0", QByteArray());
    qputenv("GIO_MODULE_DIR", (root + "/lib/gio/modules").toUtf8());
    qputenv("GST_PLUGIN_SCANNER", (root + "/libexec/gstreamer-1.0/gst-plugin-scanner").toUtf8());
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The log's folder is derived from the application and organization names, so both must be set
    // before the first line is logged.
    QApplication::setApplicationName(QStringLiteral("Lumora"));
    QApplication::setApplicationVersion(QStringLiteral("0.4.0"));
    QApplication::setOrganizationName(QStringLiteral("Halvenport"));

    {
        QSettings settings(QStringLiteral("Halvenport"), QStringLiteral("Lumora"));
        lumora_i18n::load(settings);
    }
    // The toolkit's own texts (Yes/No, Cancel, file dialogs) in Spanish too.
    QTranslator toolkit;
    // installTranslator takes no ownership, so the translator has to live in main until the event
    // loop is done.
    if (lumora_i18n::language() == QLatin1String("es") &&
        toolkit.load(QStringLiteral("qtbase_es"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&toolkit);

    usePrivateGstreamer();
    gst_init(nullptr, nullptr);
    gst_debug_set_default_threshold(GST_LEVEL_WARNING);
    gst_debug_add_log_function(gstLogToFile, nullptr, nullptr);

    StudioWindow::logLine(QStringLiteral("=== Inicio Lumora 0.4.0 ==="));
    app.setStyleSheet(QString::fromUtf8(styleSheet));

    int code = 0;
    try {
        // Scoped inside the outer try so that the window, whose destructor releases GStreamer
        // devices, is gone before gst_deinit.
        std::optional<StudioWindow> window;
        try {
            window.emplace();
            window->show();
            code = QApplication::exec();
        } catch (...) {
            window.reset();
            throw;
        }
    } catch (const std::exception& e) {
        QMessageBox box(QMessageBox::Critical, T("No se pudo iniciar Lumora"), T(e.what()),
                        QMessageBox::Ok);
        box.exec();
        code = 1;
    }

    // Removed first so that messages from the shutdown no longer reach gstLogToFile.
    gst_debug_remove_log_function(gstLogToFile);
    gst_deinit();
    return code;
}
