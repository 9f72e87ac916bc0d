/*
 * Turns QtKeychain's asynchronous jobs into calls that return only with a result. Reads, writes
 * and deletions each build one job and pass it to await, which runs a local event loop until the
 * job finishes or the time limit passes. The callers then judge the returned Answer by both its
 * done flag and its error.
 */
#include "keys/key_store.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <memory>

#include "app/log.h"

namespace lumora {

QString secretStoreService() { return QStringLiteral("Lumora"); }

}  // namespace lumora

namespace {

// After a timeout done is false while error still reads NoError, so error alone does not prove
// success.
struct Answer {
    bool done = false;
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;
};

// Starts `job` (which deletes itself when it finishes) and waits for it.
// A job that does not answer in time is left to finish on its own; its
// answer is then dropped.
Answer await(QKeychain::Job* job, bool wantText) {
    auto answer = std::make_shared<Answer>();
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QEventLoop loop;
    // Using loop as the context object drops this connection when await returns, so a job that
    // finishes late cannot reach the destroyed loop.
    QObject::connect(
        job, &QKeychain::Job::finished, &loop, [answer, wantText, &loop](QKeychain::Job* finished) {
            answer->done = true;
            answer->error = finished->error();
            answer->errorText = finished->errorString();
            // The cast holds only for a ReadPasswordJob, so wantText must be false for write and
            // delete jobs.
            if (wantText && answer->error == QKeychain::NoError)
                answer->text = static_cast<QKeychain::ReadPasswordJob*>(finished)->textData();
            loop.quit();
        });
    QTimer::singleShot(lumora::secretStoreTimeoutMs, &loop, &QEventLoop::quit);
    job->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!answer->done) lumora::logLine(QStringLiteral("Almacén seguro: sin respuesta"));
    return *answer;
}

}  // namespace

QString readSecretFile(const QString& key) {
    const QString none = QStringLiteral("");
    if (!QCoreApplication::instance()) return none;
    auto* job = new QKeychain::ReadPasswordJob(lumora::secretStoreService());
    job->setKey(key);
    const Answer answer = await(job, true);
    if (!answer.done || answer.error != QKeychain::NoError || answer.text.isNull()) return none;
    return answer.text;
}

QString readSecret(const QString& key) {
    const QString value = readSecretFile(key);
    return value.isEmpty() ? QString() : value;
}

bool storeSecretFile(const QString& key, const QString& value) {
    if (!QCoreApplication::instance()) return false;
    Answer answer;
    if (value.isEmpty()) {
        auto* job = new QKeychain::DeletePasswordJob(lumora::secretStoreService());
        job->setKey(key);
        answer = await(job, false);
        // Removing what is not there leaves the store as asked.
        if (answer.error == QKeychain::EntryNotFound) answer.error = QKeychain::NoError;
    } else {
        auto* job = new QKeychain::WritePasswordJob(lumora::secretStoreService());
        job->setKey(key);
        job->setTextData(value);
        answer = await(job, false);
    }
    // await has already logged a timeout, so only an error reported by the store is logged here,
    // with the key's name and never its value.
    if (answer.done && answer.error != QKeychain::NoError)
        lumora::logLine(
            QStringLiteral("Almacén seguro: no se pudo guardar %1: %2").arg(key, answer.errorText));
    return answer.done && answer.error == QKeychain::NoError;
}
