/*
 * Builds a plain-text message box from the credits text and the log path, and acts on the folder
 * button only after the modal loop has ended.
 */
#include "ui/about_box.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QPushButton>

#include "app/i18n.h"
#include "ui/credits_text.h"

AboutBox::AboutBox(QWidget* parent, const QString& logPath)
    : QMessageBox(parent), logPath(logPath) {
    setWindowTitle(T("Lumora · créditos y licencias"));
    setIcon(QMessageBox::Information);
    // A path is shown as it is, whatever characters it holds.
    setTextFormat(Qt::PlainText);
    setText(creditsFor(logPath));
    openFolderButton = addButton(T("Abrir carpeta del registro"), QMessageBox::ActionRole);
    addButton(QMessageBox::Ok);
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

QString AboutBox::creditsFor(const QString& logPath) { return T(lumora::creditsText) + logPath; }

QUrl AboutBox::logFolder() const { return QUrl::fromLocalFile(QFileInfo(logPath).absolutePath()); }

void AboutBox::run() {
    exec();
    // OK or Escape leaves another button here, so nothing opens. An emptied openUrl is skipped,
    // because calling an empty std::function throws.
    if (clickedButton() == openFolderButton && openUrl) openUrl(logFolder());
}
