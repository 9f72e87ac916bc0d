#pragma once

#include <QFile>
#include <QStringList>
#include <QtGlobal>

#include "app/log.h"

// Keeps every key a test hands to a client, every error text the client
// gave back and every Qt message of the run, so the last test can prove
// that no key leaked into any of them or into the log. One per test case.
class KeyWatch {
public:
    void start() { previous = qInstallMessageHandler(collect); }
    void stop() { qInstallMessageHandler(previous); }

    QString key(const QString& k) {
        keys.append(k);
        return k;
    }
    void error(const QString& text) { errors.append(text); }
    bool empty() const { return keys.isEmpty(); }

    // The first text that holds a key, or a null string.
    QString leak() const {
        QFile log(lumora::logPath());
        const QString logText =
            log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
        for (const QString& k : keys) {
            for (const QStringList* texts : {&errors, static_cast<const QStringList*>(&messages())})
                for (const QString& text : *texts)
                    if (text.contains(k)) return text;
            if (logText.contains(k)) return QStringLiteral("the log file");
        }
        return QString();
    }

private:
    static QStringList& messages() {
        static QStringList list;
        return list;
    }
    static QtMessageHandler& previousHandler() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        messages().append(text);
        if (previousHandler()) previousHandler()(type, context, text);
    }

    QtMessageHandler& previous = previousHandler();
    QStringList keys;
    QStringList errors;
};
