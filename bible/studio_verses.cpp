// Verse lookup for the window and the "Biblia para versículos" controls. The
// built-in Bible answers at once; API.Bible or a translation may replace the
// text later. The rules live in bible/verse_rules.
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/i18n.h"
#include "app/studio_window.h"
#include "bible/api.h"
#include "bible/translate_verse.h"
#include "bible/verse_rules.h"
#include "keys/key_store.h"
#include "ui/properties_form.h"

// Builds the group of Bible controls and adds it to the given tab grid. Stored choices are put
// into the combo boxes before their signals are connected, so restoring them does not write the
// settings again.
void StudioWindow::buildBibleControls(QGridLayout* tabGrid) {
    auto* group = new QGroupBox(T("Biblia para versículos"));
    // Room for the title above the rounded border of the application style.
    group->setStyleSheet(
        QStringLiteral("QGroupBox{margin-top:16px;padding-top:8px;}"
                       "QGroupBox::title{subcontrol-origin:margin;left:12px;padding:0 4px;}"));
    auto* grid = new QGridLayout(group);
    verseSourceCombo = new QComboBox;
    verseSourceCombo->addItems({T("Automática según idioma de subtítulos"),
                                T("Español · Reina-Valera 1909 (incluida)"),
                                T("Inglés · King James Version (incluida)"),
                                T("API.Bible (p. ej. Reina-Valera 1960, con tu clave)")});
    // A missing or unknown stored choice selects index 0, the automatic entry.
    verseSourceCombo->setCurrentIndex(bible::indexForChoice(
        settings.value(QStringLiteral("bible_choice"), QStringLiteral("auto")).toString()));
    connect(verseSourceCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        settings.setValue(QStringLiteral("bible_choice"), bible::choiceForIndex(i));
    });
    apiBibleKeyEdit = new QLineEdit;
    apiBibleKeyEdit->setEchoMode(QLineEdit::Password);
    apiBibleKeyEdit->setPlaceholderText(
        T("Clave de API.Bible (https://scripture.api.bible) · se guarda en el almacén seguro"));
    auto* find = button(T("Buscar Biblias en español"));
    action(find, [this] { findSpanishBibles(); });
    apiBibleCombo = new QComboBox;
    apiBibleCombo->setMinimumWidth(260);
    const QString storedId = settings.value(QStringLiteral("apibible_id")).toString();
    // Only the Bible chosen last is known at this point; the full list arrives when
    // findSpanishBibles gets its answer.
    if (!storedId.isEmpty())
        apiBibleCombo->addItem(
            bible::storedBibleText(settings.value(QStringLiteral("apibible_name")).toString(),
                                   storedId),
            storedId);
    connect(apiBibleCombo, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Index -1 means no selection. Saving it would overwrite the stored Bible with an empty id
        // and name.
        if (i < 0) return;
        settings.setValue(QStringLiteral("apibible_id"), apiBibleCombo->itemData(i).toString());
        settings.setValue(QStringLiteral("apibible_name"), apiBibleCombo->itemText(i));
    });
    auto* info =
        new QLabel(T("Las Biblias con derechos (RVR1960, NVI, etc.) se consultan en "
                     "línea con tu propia licencia de API.Bible; la app no guarda su "
                     "texto."));
    info->setWordWrap(true);
    grid->addWidget(new QLabel(T("Usar")), 0, 0);
    grid->addWidget(verseSourceCombo, 0, 1, 1, 2);
    grid->addWidget(apiBibleKeyEdit, 1, 0, 1, 2);
    grid->addWidget(find, 1, 2);
    grid->addWidget(new QLabel(T("Biblia de API.Bible")), 2, 0);
    grid->addWidget(apiBibleCombo, 2, 1, 1, 2);
    grid->addWidget(info, 3, 0, 1, 3);
    tabGrid->addWidget(group, 8, 0, 1, 4);
}

void StudioWindow::findSpanishBibles() {
    // listKey throws when neither the field nor the stored secret has a key, so in that case
    // nothing below runs: no key is stored and no request starts.
    const QString key = bible::listKey(apiBibleKeyEdit->text(),
                                       [] { return readSecret(QStringLiteral("apibible")); });
    storeSecretFile(QStringLiteral("apibible"), key);
    notify(T("Consultando API.Bible..."));
    bibleApi.bibles(key, QStringLiteral("spa"),
                    [this](const QList<std::pair<QString, QString>>& list, const QString& error) {
                        const auto update = bible::bibleListDone(list, error);
                        if (update.replace) {
                            // Adding the first item to an empty combo box selects it. Without the
                            // blocker, that selection would be saved as the operator's Bible
                            // before the preferred entry is known.
                            const QSignalBlocker block(apiBibleCombo);
                            apiBibleCombo->clear();
                            for (const auto& [id, label] : update.entries)
                                apiBibleCombo->addItem(label, id);
                        }
                        if (update.replace && apiBibleCombo->count() > 0) {
                            // The blocked fill already left index 0 current, so selecting 0 again
                            // would emit nothing. Going through -1 makes the next call a real
                            // change, and the connected handler then saves the id and name. The
                            // handler ignores the -1 itself.
                            apiBibleCombo->setCurrentIndex(-1);
                            apiBibleCombo->setCurrentIndex(std::max(0, update.current));
                        }
                        notify(update.status);
                    });
}

// Reads both settings afresh on each call, so a changed choice applies to the next lookup. With
// neither stored, "auto" and "English" give "en".
QString StudioWindow::verseLanguage() {
    const QString choice =
        settings.value(QStringLiteral("bible_choice"), QStringLiteral("auto")).toString();
    const QString target =
        settings.value(QStringLiteral("translation_target"), QStringLiteral("English")).toString();
    return bible::verseLanguage(choice, target);
}

// Shows the built-in text first, then starts at most one request that may replace it. An
// unrecognised or nonexistent citation makes beginLookup throw before the layer is touched, and
// the exception passes through to the caller.
void StudioWindow::lookupVerse(int index, const QString& typed) {
    // The keys are passed as functions so that the stored secrets are read only if the plan needs
    // one; a verse answered by a built-in Bible reads neither. A key typed in the field takes
    // precedence over the stored one.
    const auto plan = bible::beginLookup(
        scene().layers, index, typed, verseLanguage(),
        [this] {
            const QString typedKey = apiBibleKeyEdit ? apiBibleKeyEdit->text() : QString();
            return typedKey.isEmpty() ? readSecret(QStringLiteral("apibible")) : typedKey;
        },
        settings.value(QStringLiteral("apibible_id")).toString(),
        [this] {
            const QString typedKey = openaiKeyEdit ? openaiKeyEdit->text() : QString();
            return typedKey.isEmpty() ? readSecret(QStringLiteral("openai")) : typedKey;
        });
    if (!plan) return;
    // beginLookup has already written the text, reference and name into the layer, so the list and
    // the properties are refreshed before any network answer.
    refreshLayerList();
    propsForm->invalidate();
    refreshProps();
    notify(plan->status);

    // The callbacks run after this function has returned and plan is gone, so they capture their
    // own copy.
    const QString pendingRef = plan->pendingRef;
    // Shared ending of both requests. A reply for a layer that is no longer there has neither a
    // change nor a status, so nothing is redrawn or announced.
    auto finish = [this](const bible::VerseReply& reply) {
        if (reply.changed) {
            propsForm->invalidate();
            refreshProps();
        }
        if (!reply.status.isEmpty()) notify(reply.status);
    };
    // The other steps need no request: their status, such as the hint about a missing key, was
    // shown above.
    if (plan->step == bible::VerseStep::AskApiBible) {
        bibleApi.passage(
            plan->key, plan->bibleId, plan->ref,
            [this, index, pendingRef, finish](const QString& text, const QString& error) {
                // The layer is found again by index when the reply arrives. A pointer kept since
                // the request could dangle, because the layer vector may have changed meanwhile.
                finish(bible::applyApiBible(scene().layers, index, text, error, pendingRef,
                                            bible::apiBibleLabel(apiBibleCombo->currentIndex() >= 0,
                                                                 apiBibleCombo->currentText())));
            });
    } else if (plan->step == bible::VerseStep::Translate) {
        // Passing the window as parent ties the request to its lifetime, so the captured this
        // stays valid whenever the callback runs.
        bible::translateVerse(
            this, plan->key, plan->text, plan->target,
            [this, index, pendingRef, finish](const QString& translation, const QString& error) {
                finish(
                    bible::applyTranslation(scene().layers, index, translation, error, pendingRef));
            });
    }
}
