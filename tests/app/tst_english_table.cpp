/*
 * Holds seven lists of Spanish texts and compares them with the table from lumora_i18n::english().
 * expectedKeys() joins the lists; the tests then check that both sides have the same keys, that
 * values are real translations, that blanks, colons and line feeds survive, and that chosen pairs
 * read word for word. One test goes through T() with the language switched to "en"; that setting
 * outlives the test, so cleanup() puts it back to "es". A new interface text needs an entry in the
 * table and in one list, that list's count and the total of 253.
 */
#include <QHash>
#include <QSet>
#include <QStringList>
#include <QTest>
#include <iterator>

#include "app/i18n.h"

// Checks the English table against the full list of interface texts that
// must have an English counterpart, so a missing, misspelt or extra key
// fails here rather than showing Spanish in an English interface.

namespace {

// Main window, monitors, Preview and Program
const char* const kWindow[] = {
    "Producir · compartir · traducir",
    "AL AIRE  →",
    "Actualizar dispositivos",
    "Banda",
    "Lumora · Programa",
    "Cerrar",
    "Conectar fuentes",
    "Créditos",
    "Cámara: ",
    "Audio: ",
    "Donación voluntaria",
    "Entrada",
    "Formato cambiado. Reconecta las fuentes para el perfil elegido.",
    "Fuentes abiertas. Prepara una escena y pulsa AL AIRE.",
    "Fuentes y pantallas",
    "Fundido 0.4 s",
    "Lumora · Halvenport",
    "Hay salidas activas. ¿Detenerlas y cerrar?",
    "Horizontal · 1920 × 1080",
    "No se pudo iniciar Lumora",
    "Pantalla desconectada; Programa y salidas continúan.",
    "Procesado",
    "Quitar silencio",
    "Silenciar",
    "Título, versículo o cinta inferior...",
    "Vertical · 1080 × 1920",
    "Idioma",
    "Horizontal o vertical",
    "Detén transmisiones y grabación para cambiar el formato",
    "Pantallas de sala en negro.",
    "Escena enviada a las pantallas de sala.",
    "PREPARACIÓN para:",
    "Redes (YouTube/Facebook)",
    "Pantallas de sala",
    "PROGRAMA REDES · lo que sale a YouTube/Facebook",
    "PANTALLAS DE SALA · lo que ve la congregación",
    "A PANTALLAS  →",
    "Editando las escenas de las pantallas de sala.",
    "Editando las escenas de Redes.",
    "Pantallas de sala en el monitor elegido",
    "Ocultar pantallas de sala (Esc)",
    "Fuera del aire",
    "Manda pantalla negra al Programa",
    "Programa en negro (fuera del aire).",
    "El idioma cambiará al volver a abrir la app. ¿Reiniciar ahora?",
    "Detén las salidas antes de cambiar el idioma.",
};
// The count guards the list itself: a forgotten comma would silently join two neighbouring
// literals into one text, and here that gives 45 and stops the build.
static_assert(std::size(kWindow) == 46);

// Scenes, sources and properties
const char* const kScenes[] = {
    "Cargar imagen",
    "Cargar video",
    "Fuente de red",
    "Imagen",
    "Imágenes (*.png *.jpg *.jpeg *.bmp *.webp)",
    "URL HTTP(S) / RTSP / RTMP",
    "Videos (*.webm *.mp4 *.mov *.mkv)",
    "Marca para mostrar, desmarca para ocultar",
    "Alinear",
    "Alinear en pantalla",
    "Rellenar el recuadro (recorta bordes, sin franjas negras)",
    "Subtítulos (IA)",
    "Subtítulos (IA): posición y estilo",
    "Esta escena ya tiene una fuente de subtítulos.",
    "El texto lo pone la traducción IA. Aquí eliges posición, tamaño, color y fondo.",
    "Sombra / contorno oscuro",
    "Fondo",
    "Escena 1",
    "Escena",
    "copia",
    "Escenas",
    "+ Escena",
    "Renombrar",
    "Duplicar",
    "Eliminar escena",
    "Nueva escena",
    "Nombre",
    "¿Eliminar la escena",
    "Debe quedar al menos una escena",
    "Escena en Preparación",
    "Fuentes de la escena (arriba = encima)",
    "+ Fuente",
    "Imagen...",
    "Texto",
    "Video...",
    "Fuente de red...",
    "Captura de pantalla",
    "Color sólido",
    "Eliminar",
    "Escena y fuentes",
    "Cámara",
    "Pantalla",
    "Color",
    "Versículo",
    "Texto nuevo",
    "Selecciona una fuente en la lista o en Preparación.",
    "Posición",
    "Opacidad",
    "Ajustar a pantalla completa",
    "Tipo de letra",
    "Tamaño",
    "Negrita",
    "Color del texto",
    "Fondo (con transparencia)",
    "Alineación",
    "Izquierda",
    "Centro",
    "Derecha",
    "Archivo",
    "Cambiar imagen...",
    "Origen",
    "Reiniciar video",
    "Muestra la cámara conectada en \"Fuentes y pantallas\".",
    "Captura la pantalla principal de este equipo.",
    "Captura de pantalla añadida. macOS puede pedir permiso de Grabación de pantalla.",
    "Captura de pantalla no disponible en este sistema",
    "Video/red preparado en Preparación; pulsa AL AIRE para enviarlo. El audio sale solo en "
    "Programa.",
    "Imagen inválida o demasiado grande",
};
// A text wrapped over two source lines counts once, like the "Video/red preparado" entry near the
// end.
static_assert(std::size(kScenes) == 68);

// Media, audio, outputs, destinations and keys
const char* const kMedia[] = {
    "Audio de consola / capturadora",
    "Audio del video cuando esté en Programa",
    "Audio detenido; video continúa. ",
    "Barras de prueba",
    "Clave de emisión (se lee del Llavero al iniciar)",
    "Clave de transmisión",
    "Claves guardadas en Llavero / Credential Manager.",
    "Cámara / capturadora",
    "Detener",
    "Detener transmisiones",
    "Detenido",
    "Enviando · confirma recepción en la plataforma",
    "Finalizando...",
    "Ganancia de entrada",
    "Grabando Programa y audio seleccionado.",
    "Grabar Programa",
    "Guardar claves en este equipo",
    "Guardar en el almacén seguro de este equipo",
    "Iniciar",
    "Iniciar destinos seleccionados",
    "Señal de prueba (sin altavoces)",
    "Sin entrada / silencio",
    "Transmitir y grabar",
    "■ Detener grabación",
    "● Grabar",
    "Clave de transmisión inválida",
    "Destino debe usar RTMP o RTMPS",
    "Fallo conversion audio multimedia",
    "Falta componente de fuente multimedia",
    "Faltan componentes de captura de audio",
    "Faltan componentes para audio multimedia",
    "Fuente no ofrece video raw compatible",
    "Fuente: no se pudo enlazar conversion",
    "No se pudieron enlazar codecs/salida",
    "No se pudo enlazar el dispositivo de audio",
    "No se pudo guardar en el almacén seguro del sistema",
    "No se pudo iniciar audio",
    "No se pudo iniciar fuente",
    "No se pudo iniciar salida",
    "Perfil de salida invalido",
    "Selecciona archivo de grabacion",
    "Servidor RTMP/RTMPS inválido. Separa la clave del servidor.",
    "URL multimedia no compatible",
    "Fuente sin frames durante 10 segundos",
    "Cámara sin cuadros; se vuelve a abrir",
    "No se pudo guardar en el almacén seguro. Desmarca guardar para mantenerla solo en memoria.",
};
// Change this number together with the list and with the total in holdsExactlyTheListedKeys, which
// is the sum of the seven counts.
static_assert(std::size(kMedia) == 46);

// Projects
const char* const kProjects[] = {
    "Abrir proyecto",
    "Lumora (*.lumora)",
    "Guardar proyecto",
    "Proyecto guardado/abierto. Programa comienza en negro; claves no se incluyen.",
    "Detén salidas antes de abrir/guardar proyecto",
    "No se pudo guardar proyecto",
    "Opciones de proyecto inválidas",
    "Proyecto inválido",
    "Versión de proyecto inválida",
};
// Five of these nine are exception texts thrown in scene/project_file.cpp and
// StudioWindow::project. Keys are matched by their exact text, so rewording one at its throw needs
// the same change here and in the table.
static_assert(std::size(kProjects) == 9);

// Bible verses
const char* const kBible[] = {
    "Versículo bíblico",
    "Escribe la cita en Propiedades, p. ej. Juan 3:16",
    "Cita bíblica rápida: Juan 3:16, Salmos 23, 1 Co 13:4-7  ⏎",
    "Mostrar versículo",
    "Cita",
    "Buscar versículo",
    "Biblia",
    "Cita no reconocida. Ejemplo: Juan 3:16 o Salmos 23",
    "Biblia incluida no disponible",
    "Esa cita no existe en la Biblia",
    "Versículo mostrado con RV1909: configura la clave y la Biblia de API.Bible en la pestaña "
    "Traducción IA y Biblia.",
    "Consultando API.Bible...",
    "se mantiene RV1909",
    "Versículo listo: ",
    "API.Bible",
    "Versículo en español; para traducirlo a otro idioma añade la API key de OpenAI.",
    "Traduciendo versículo...",
    "traducción automática",
    "Biblia para versículos",
    "Automática según idioma de subtítulos",
    "Español · Reina-Valera 1909 (incluida)",
    "Inglés · King James Version (incluida)",
    "API.Bible (p. ej. Reina-Valera 1960, con tu clave)",
    "Clave de API.Bible (https://scripture.api.bible) · se guarda en el almacén seguro",
    "Buscar Biblias en español",
    "Usar",
    "Biblia de API.Bible",
    "Las Biblias con derechos (RVR1960, NVI, etc.) se consultan en línea con tu propia licencia de "
    "API.Bible; la app no guarda su texto.",
    "Escribe tu clave de API.Bible",
    "Biblias disponibles: ",
    "API.Bible: clave no válida o sin permiso para esa Biblia",
    "API.Bible: sin respuesta",
    "Cita no válida",
    "API.Bible no devolvió texto para esa cita",
    "No se pudo traducir el versículo (revisa la API key de OpenAI)",
};
// Two of the entries are wrapped literals; the missing comma between their halves is intended.
static_assert(std::size(kBible) == 35);

// AI translation and subtitles
const char* const kTranslation[] = {
    "API key de OpenAI · no se incluye en proyectos",
    "API key de OpenAI · se lee del almacén seguro al iniciar traducción",
    "Al iniciar aceptas enviar la entrada seleccionada a OpenAI. Tiene costo de API.\n"
    "La voz es sintética; no se reproduce en altavoces. Música y ruido afectan la calidad.",
    "Guardar en almacén seguro de este equipo",
    "IA pausada · frases de 1,5 a 5 s + tiempo de API",
    "Iniciar traducción",
    "Original en salidas",
    "Pausar traducción",
    "Voz sintética en transmisión/grabación",
    "Voz traducida en salidas",
    "Traducción IA y Biblia",
    "Mostrar subtítulos",
    "Predica en INGLÉS → pantallas en español",
    "Predica en ESPAÑOL → pantallas en inglés",
    "Pantallas en ",
    "español",
    "inglés",
    "Probar API key ahora",
    "Probando la API de OpenAI...",
    "API OK: respondió en ",
    "La traducción está lista para usarse.",
    "API con error HTTP ",
    "Limpiar pantalla de subtítulos",
    "Escuchado: ",
    "Frases seguidas",
    "Cada frase en su renglón",
    "Renglón en blanco entre frases",
    "Cómo se separan las frases en pantalla (cada pausa es una frase)",
    "Modo en vivo (texto mientras se habla)",
    "Escuchado (texto original que reconoce la IA): ",
    "Idioma de la traducción",
    "Escribe cualquier idioma...",
    "Conecta una entrada de voz antes de iniciar IA",
    "Ingresa tu API key",
    "No se pudo guardar API en almacén seguro",
};
// Entries such as "Pantallas en " and "Escuchado: " end in a blank that is part of the key;
// trimming it here would make the key count as missing from the table.
static_assert(std::size(kTranslation) == 35);

// First-run wizard and credits
const char* const kWizard[] = {
    "API key opcional",
    "Abrir carpeta del registro",
    "Acepto las condiciones de uso y licencias de terceros",
    "Atrás",
    "Bienvenido a Lumora",
    "Lumora · créditos y licencias",
    "Leer condiciones y créditos",
    "Puedes añadir tu API key ahora o después. No es necesaria para producir/transmitir.\n"
    "La API tiene facturación separada; el audio solo se envía al iniciar IA.",
    "Siguiente",
    "Terminar",
    "Traducción opcional con IA",
    "Una herramienta para compartir el servicio",
    "Programa local para pantalla de iglesia y transmisión a tus destinos.",
    "Lumora usa bibliotecas de código abierto: GStreamer (LGPL-2.1-or-later) y Qt "
    "Core/Gui/Widgets/Network (LGPL-3.0). Estas bibliotecas pueden sustituirse, volver a enlazarse "
    "y depurarse según lo permiten sus licencias; las fuentes completas y los avisos acompañan a "
    "la distribución.\n"
    "\n"
    "La traducción es automática y puede contener errores. El audio seleccionado se envía a OpenAI "
    "solo al activar IA. La voz es sintética. API con facturación separada.\n"
    "\n"
    "Esta versión requiere pruebas de hardware y emisión antes de usarla en un culto.\n"
    "\n"
    "Registro técnico: ",
};
// The credits text has to stay the last entry, because creditsEndWithTheLogLabel picks it by
// position. New wizard texts go before it.
static_assert(std::size(kWizard) == 14);
// Texts whose English form is the Spanish one.
const char* const kSameInEnglish[] = {
    "Audio: ", "Lumora · Halvenport", "Lumora (*.lumora)", "Color", "Video...", "API.Bible",
};

// Joins the seven lists in source order and keeps duplicates, so that the caller can detect a text
// listed twice. A new list has to be added here too, or its keys are reported as not expected.
QStringList expectedKeys() {
    QStringList keys;
    // Taking the list by reference to its own type keeps the array length, which differs from list
    // to list; as a plain pointer it could not be looped over.
    auto add = [&keys](const auto& list) {
        for (const char* key : list) keys << QString::fromUtf8(key);
    };
    add(kWindow);
    add(kScenes);
    add(kMedia);
    add(kProjects);
    add(kBible);
    add(kTranslation);
    add(kWizard);
    return keys;
}

// Makes blanks and line feeds visible in failure messages.
QString shown(QString text) {
    // The parameter is a copy, so replace() leaves the caller's text alone. The quotes show where
    // a text ends and tell "Audio: " from "Audio:".
    return QLatin1Char('"') + text.replace(QLatin1Char('\n'), QLatin1String("\\n")) +
           QLatin1Char('"');
}

}  // namespace

// The private slots are the tests, run by Qt Test in the order they are declared. A slot ending in
// _data is not a test of its own but supplies the rows for the slot it is named after.
class TstEnglishTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every test function and data row, also after a failed one. A
    // failing QCOMPARE returns from its test at once, so a reset at the end of the test itself
    // would be skipped.
    void cleanup() { lumora_i18n::language() = QStringLiteral("es"); }

    // Compares lists and table in both directions, since equal sizes alone would not notice one
    // key swapped for another.
    void holdsExactlyTheListedKeys() {
        const QStringList expected = expectedKeys();
        // 46 + 68 + 46 + 9 + 35 + 35 + 14 = 253, the seven counts asserted above.
        QCOMPARE(expected.size(), 253);
        const QSet<QString> wanted(expected.cbegin(), expected.cend());
        // A set drops repeats, so a text that appears in two lists would give 252 here against
        // 253.
        QCOMPARE(wanted.size(), expected.size());

        const auto& table = lumora_i18n::english();
        // Names are gathered before anything is checked, so one run reports the full list of
        // missing keys and not just the first.
        QStringList missing;
        for (const QString& key : expected)
            if (!table.contains(key)) missing << shown(key);
        QStringList extra;
        for (auto it = table.cbegin(); it != table.cend(); ++it)
            if (!wanted.contains(it.key())) extra << shown(it.key());
        // Missing keys are checked first and a failure ends the test, so a misspelt key shows up
        // here under its listed spelling; its misspelt form appears as not expected once nothing
        // is missing.
        QVERIFY2(missing.isEmpty(), qPrintable("missing: " + missing.join(", ")));
        QVERIFY2(extra.isEmpty(), qPrintable("not expected: " + extra.join(", ")));
        // With nothing missing and nothing extra, another size would mean that a key is held more
        // than once.
        QCOMPARE(table.size(), 253);
    }

    // Catches entries that were added but left empty or still in Spanish.
    void everyValueIsATranslation() {
        // The exceptions are kept as a set of QString because the table's keys are QString and the
        // list holds UTF-8 literals.
        QSet<QString> same;
        for (const char* key : kSameInEnglish) same.insert(QString::fromUtf8(key));
        const auto& table = lumora_i18n::english();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const QString what = shown(it.key()) + " -> " + shown(it.value());
            // Trimmed first, so a value made of blanks alone counts as empty too.
            QVERIFY2(!it.value().trimmed().isEmpty(), qPrintable(what));
            // The exception works both ways: "Color" must stay "Color", while "Cerrar" must not
            // come back as "Cerrar". A text that is rightly the same in both languages has to be
            // added to kSameInEnglish.
            if (same.contains(it.key()))
                QVERIFY2(it.value() == it.key(), qPrintable(what));
            else
                QVERIFY2(it.value() != it.key(), qPrintable(what));
        }
    }

    // Pieces of assembled messages are glued to what follows them, so the
    // English piece must end the way the Spanish one does; multi-line texts
    // keep their line structure.
    void piecesKeepTheirJoints() {
        // Goes through the whole table rather than a list of pieces, so a new piece is covered
        // without being marked as one.
        const auto& table = lumora_i18n::english();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const QString& es = it.key();
            const QString& en = it.value();
            const QString what = shown(es) + " -> " + shown(en);
            // Compares two yes-or-no answers: "Cámara: " with "Camera: " passes, "Camera:" without
            // the blank fails, and so does a blank that only the English text has.
            QVERIFY2(es.endsWith(QLatin1Char(' ')) == en.endsWith(QLatin1Char(' ')),
                     qPrintable(what));
            // Trimmed before the test, because in a label such as "Audio: " the colon is followed
            // by the joining blank.
            QVERIFY2(
                es.trimmed().endsWith(QLatin1Char(':')) == en.trimmed().endsWith(QLatin1Char(':')),
                qPrintable(what));
            // Only the number of line feeds is compared, not their place: the consent text has one
            // in Spanish and so needs one in English.
            QVERIFY2(es.count(QLatin1Char('\n')) == en.count(QLatin1Char('\n')), qPrintable(what));
            // Outer white space is accepted only if the text ends in a blank, so a line feed at
            // the very end fails here.
            QVERIFY2(en == en.trimmed() || en.endsWith(QLatin1Char(' ')), qPrintable(what));
            // Needed beside the check above, which lets a text through when it has a blank at both
            // ends.
            QVERIFY2(!en.startsWith(QLatin1Char(' ')), qPrintable(what));
        }
    }

    // Supplies the rows for knownPairs(), which runs once per row. The column names must match the
    // QFETCH names there. The rows sample the kinds of key that go wrong easily: arrows and other
    // symbols, trailing blanks, quotes, line feeds.
    void knownPairs_data() {
        QTest::addColumn<QString>("spanish");
        QTest::addColumn<QString>("english");
        // The row name stays plain text for the test log; both texts are decoded from UTF-8, as
        // expectedKeys() does, or accents and arrows would not match the table.
        auto row = [](const char* name, const char* es, const char* en) {
            QTest::newRow(name) << QString::fromUtf8(es) << QString::fromUtf8(en);
        };
        row("take button", "AL AIRE  →", "ON AIR  →");
        row("hall take button", "A PANTALLAS  →", "TO SCREENS  →");
        row("camera label piece", "Cámara: ", "Camera: ");
        // Same text on both sides, as for the project filter further down; both are listed in
        // kSameInEnglish.
        row("audio label piece", "Audio: ", "Audio: ");
        row("format chooser", "Vertical · 1080 × 1920", "Portrait · 1080 × 1920");
        row("delete scene question piece", "¿Eliminar la escena", "Delete scene");
        // The escaped quotes belong to the text, and the English side has to keep them around the
        // translated panel name.
        row("camera note with quotes", "Muestra la cámara conectada en \"Fuentes y pantallas\".",
            "Shows the camera connected in \"Sources and screens\".");
        // Ends in a blank on both sides, because this is a piece that other text follows.
        row("audio stop piece", "Audio detenido; video continúa. ",
            "Audio stopped; video continues. ");
        row("record button", "● Grabar", "● Record");
        row("project filter", "Lumora (*.lumora)", "Lumora (*.lumora)");
        row("verse ready piece", "Versículo listo: ", "Verse ready: ");
        row("API.Bible key placeholder",
            "Clave de API.Bible (https://scripture.api.bible) · se guarda en el almacén seguro",
            "API.Bible key (https://scripture.api.bible) · saved in the secure store");
        row("target language piece", "Pantallas en ", "Screens in ");
        // Each side holds one line feed, after the sentence on cost. The other breaks are only in
        // the source, where neighbouring literals join.
        row("consent, two lines",
            "Al iniciar aceptas enviar la entrada seleccionada a OpenAI. Tiene costo de API.\n"
            "La voz es sintética; no se reproduce en altavoces. Música y ruido afectan la calidad.",
            "By starting you agree to send the selected input to OpenAI. API usage is billed.\n"
            "The voice is synthetic and is not played on speakers. Music and noise reduce "
            "quality.");
        row("wizard page", "Bienvenido a Lumora", "Welcome to Lumora");
    }
    void knownPairs() {
        QFETCH(QString, spanish);
        QFETCH(QString, english);
        const auto& table = lumora_i18n::english();
        // Checked first, so an absent key fails with its own text and not as a puzzling comparison
        // with an empty value.
        QVERIFY2(table.contains(spanish), qPrintable(shown(spanish)));
        QCOMPARE(table.value(spanish), english);
    }

    // The about box appends the log path straight after the credits text.
    void creditsEndWithTheLogLabel() {
        // Takes the last entry of kWizard, so this test depends on the credits text staying at the
        // end of that list.
        const QString es = QString::fromUtf8(kWizard[std::size(kWizard) - 1]);
        const auto& table = lumora_i18n::english();
        QVERIFY(table.contains(es));
        // The label stands in its own paragraph and ends in a blank, so a path added after it
        // reads correctly without further spacing.
        QVERIFY(es.endsWith(QString::fromUtf8("\n\nRegistro técnico: ")));
        QVERIFY(table.value(es).endsWith(QStringLiteral("\n\nTechnical log: ")));
        // Licence identifiers are not translated; the English text must name both exactly as the
        // Spanish one does.
        QVERIFY(table.value(es).contains(QStringLiteral("LGPL-2.1-or-later")));
        QVERIFY(table.value(es).contains(QStringLiteral("LGPL-3.0")));
    }

    // Texts that are shown as written in both languages must not be keys.
    void textsShownAsWrittenAreNotKeys_data() {
        // A single column is enough, as these rows are only looked for and have no English
        // counterpart to compare.
        QTest::addColumn<QString>("text");
        auto row = [](const char* name, const char* text) {
            QTest::newRow(name) << QString::fromUtf8(text);
        };
        row("live subtitle placeholder",
            "Aquí aparecerá la traducción en vivo: se escribe de izquierda a derecha y hacia "
            "abajo, sin moverse; al llenarse salen las frases de arriba y la nueva queda "
            "resaltada.");
        row("recording saved", "Grabación guardada correctamente");
        // Differs from the listed key "Cámara: " only by the final blank. The match is exact, so
        // the two are separate texts and only the one with the blank may be a key.
        row("camera label without blank", "Cámara:");
        row("lost signal prefix", "Fuente sin señal: ");
        row("pipeline status", "Modo en vivo no disponible; se usa modo por trozos.");
    }
    // The reverse of knownPairs(): a row fails when the table does contain its text. To start
    // translating one of them, move it from the rows above to a list and the table.
    void textsShownAsWrittenAreNotKeys() {
        QFETCH(QString, text);
        QVERIFY2(!lumora_i18n::english().contains(text), qPrintable(shown(text)));
    }

    // The code passes UTF-8 literals; every listed key must come back in
    // English through the real lookup.
    void everyKeyTranslatesThroughLookup() {
        // language() gives access to the setting itself, so this assignment switches T() for the
        // code that runs afterwards, until cleanup() sets "es" again.
        lumora_i18n::language() = QStringLiteral("en");
        const auto& table = lumora_i18n::english();
        for (const QString& key : expectedKeys()) {
            // Kept in a variable of its own, so the bytes behind constData() stay alive while T()
            // reads them.
            const QByteArray utf8 = key.toUtf8();
            // The fallback to the key means that a key absent from the table must come back
            // unchanged. Absence as such is reported by holdsExactlyTheListedKeys; this test is
            // about T() agreeing with the table.
            QCOMPARE(T(utf8.constData()), table.value(key, key));
        }
    }
};

// The guiless main creates a QCoreApplication, so the test runs without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TstEnglishTable)
#include "tst_english_table.moc"
