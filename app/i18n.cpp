/*
 * Picks the interface language and turns Spanish literals into text in it. load() stores the code
 * behind language(), and T() reads it on each call, falling back to the Spanish text when no
 * translation is found.
 */
#include "app/i18n.h"

#include <QLocale>
#include <QSettings>

namespace lumora_i18n {

QString& language() {
    static QString code = QStringLiteral("es");
    return code;
}

QString chooseLanguage(const QString& stored, bool systemIsSpanish) {
    // A missing or unknown code such as "fr" falls through to the system locale.
    if (stored == QLatin1String("en") || stored == QLatin1String("es")) return stored;
    return systemIsSpanish ? QStringLiteral("es") : QStringLiteral("en");
}

void load(QSettings& settings) {
    const QString stored = settings.value(QStringLiteral("language")).toString();
    language() = chooseLanguage(stored, QLocale::system().language() == QLocale::Spanish);
}

}  // namespace lumora_i18n

QString T(const char* spanish) {
    if (!spanish) return {};
    const QString text = QString::fromUtf8(spanish);
    if (lumora_i18n::language() != QLatin1String("en")) return text;
    const auto& table = lumora_i18n::english();
    auto it = table.constFind(text);
    if (it != table.constEnd()) return it.value();
    // The one message that carries a source's name after a fixed prefix.
    static const QString lostPrefix = QString::fromUtf8("Fuente sin señal: ");
    // Keeps the name after the prefix: "Fuente sin señal: Cam 1" becomes "Source lost signal: Cam
    // 1".
    if (text.startsWith(lostPrefix))
        return QStringLiteral("Source lost signal: ") + text.mid(lostPrefix.size());
    return text;
}
