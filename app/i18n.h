#pragma once

#include <QHash>
#include <QString>

class QSettings;

// Interface language. Every text shown to the operator is written as its
// Spanish literal and passed through T(); in English it is replaced from a
// fixed table. GUI thread only.
namespace lumora_i18n {

// The process-wide interface language, "es" or "en".
QString& language();

// Reads the "language" setting, falling back to the system locale.
void load(QSettings& settings);

// Language code from a stored setting and a system locale language; the
// rule load() applies, kept apart so it can be checked for any locale.
QString chooseLanguage(const QString& stored, bool systemIsSpanish);

// Spanish text -> English text. Built once on first use.
const QHash<QString, QString>& english();

}  // namespace lumora_i18n

// The lookup; a null pointer gives an empty text.
QString T(const char* spanish);
