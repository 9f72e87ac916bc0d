// Verse lookup for the window: the built-in Bible answers at once; API.Bible
// or a translation may replace the text later.
#include "app/i18n.h"
#include "app/studio_window.h"
#include "bible/local.h"
#include "bible/ref.h"

#include <stdexcept>

QString StudioWindow::verseLanguage() {
    const QString choice = settings.value(QStringLiteral("bible_choice"), QStringLiteral("auto")).toString();
    if (choice == QLatin1String("es") || choice == QLatin1String("en") ||
        choice == QLatin1String("api"))
        return choice;
    const QString target =
        settings.value(QStringLiteral("translation_target"), QStringLiteral("English"))
            .toString()
            .trimmed()
            .toLower();
    if (target.startsWith(QLatin1String("spanish")) || target.startsWith(QLatin1String("espa")))
        return QStringLiteral("es");
    if (target.startsWith(QLatin1String("english")) || target.startsWith(QLatin1String("ingl")))
        return QStringLiteral("en");
    return QStringLiteral("other:") + target;
}

void StudioWindow::lookupVerse(int index, const QString& typed) {
    auto& layers = scene().layers;
    if (index < 0 || index >= int(layers.size()))
        return;
    const bible::Ref ref = bible::parse(typed);
    if (ref.book < 0 || ref.chapter < 1)
        throw std::runtime_error("Cita no reconocida. Ejemplo: Juan 3:16 o Salmos 23");
    const QString lang = verseLanguage();
    const QString refLang = lang == QLatin1String("en") ? QStringLiteral("en") : QStringLiteral("es");
    const bible::Local& bible = refLang == QLatin1String("en") ? bible::english() : bible::spanish();
    if (!bible.ok)
        throw std::runtime_error("Biblia incluida no disponible");
    const QString passage = bible.passage(ref);
    if (passage.isEmpty())
        throw std::runtime_error("Esa cita no existe en la Biblia");
    Layer& layer = layers[index];
    const QString formatted = bible::formatRef(ref, refLang);
    layer.reference = formatted + QString::fromUtf8(" · ") + bible.id;
    layer.text = passage;
    layer.name = formatted;
    refreshLayerList();
    refreshProps();
    if (lang == QLatin1String("es") || lang == QLatin1String("en"))
        notify(T("Versículo listo: ") + formatted);
}
