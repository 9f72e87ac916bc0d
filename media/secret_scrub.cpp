/*
 * Keeps a counted set of secrets behind one mutex and masks them in text. ScrubbedSecret ties one
 * count to an object's lifetime, and moving it passes that count on without touching the registry.
 */
#include "media/secret_scrub.h"

#include <QHash>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <utility>

namespace lumora {

namespace {

struct Registry {
    std::mutex mutex;
    QHash<QString, int> counts;
};

Registry& registry() {
    // Built on first use, once even when several threads arrive together.
    static Registry r;
    return r;
}

const QString mask = QStringLiteral("****");

}  // namespace

void registerSecret(const QString& secret) {
    if (secret.isEmpty()) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    ++r.counts[secret];
}

void unregisterSecret(const QString& secret) {
    if (secret.isEmpty()) return;
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    auto it = r.counts.find(secret);
    if (it == r.counts.end()) return;
    // The entry goes with its last registration, so two owners of one key need two calls.
    if (--it.value() <= 0) r.counts.erase(it);
}

QString scrubSecrets(const QString& text) {
    // The forms are copied under the lock, and the slower sorting and replacing run after it is
    // released.
    QStringList forms;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        if (r.counts.isEmpty()) return text;
        for (auto it = r.counts.cbegin(); it != r.counts.cend(); ++it) {
            forms << it.key();
            const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(it.key()));
            // A key such as "a/b" also appears in URLs as "a%2Fb"; an unchanged encoding would
            // only repeat the same search.
            if (encoded != it.key()) forms << encoded;
        }
    }
    // Longest first, so a key that contains another one is hidden whole.
    std::sort(forms.begin(), forms.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    QString out = text;
    for (const QString& form : forms) out.replace(form, mask);
    return out;
}

ScrubbedSecret::ScrubbedSecret(const QString& secret) : secret(secret) { registerSecret(secret); }

ScrubbedSecret::~ScrubbedSecret() { unregisterSecret(secret); }

// The source is left empty, so its destructor unregisters nothing.
ScrubbedSecret::ScrubbedSecret(ScrubbedSecret&& other) noexcept
    : secret(std::exchange(other.secret, QString())) {}

ScrubbedSecret& ScrubbedSecret::operator=(ScrubbedSecret&& other) noexcept {
    // Without this test a self-move would drop the registration yet keep the secret.
    if (this != &other) {
        unregisterSecret(secret);
        secret = std::exchange(other.secret, QString());
    }
    return *this;
}

}  // namespace lumora
