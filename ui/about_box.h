#pragma once

#include <QMessageBox>
#include <QString>
#include <QUrl>
#include <functional>

class QPushButton;

// The credits box: the licence notices of the libraries, the notes on the AI
// translation and where the log file is, with a button that opens the log's
// folder. Modal; GUI thread only.
class AboutBox : public QMessageBox {
    Q_OBJECT

public:
    AboutBox(QWidget* parent, const QString& logPath);

    // The translated credits text followed by the log path.
    static QString creditsFor(const QString& logPath);

    // Shows the box; when it was closed with the folder button, opens the
    // log's folder (a folder that does not open is ignored).
    void run();

    // The folder of the log file, as the desktop's URL handler takes it.
    QUrl logFolder() const;

    QPushButton* openFolderButton = nullptr;
    // Opens a local folder; the desktop's default handler unless replaced.
    std::function<bool(const QUrl& url)> openUrl;

private:
    QString logPath;
};
