// The first-run wizard and the credits box, opened from the window.
#include <QLineEdit>

#include "app/studio_window.h"
#include "keys/key_store.h"
#include "ui/about_box.h"
#include "ui/onboarding_wizard.h"

void StudioWindow::onboarding() {
    const OnboardingResult result = runOnboarding(this, storeSecretFile, [this] { about(); });
    result.store(settings);
    if (!result.key.isEmpty()) openaiKeyEdit->setText(result.key);
}

void StudioWindow::about() {
    AboutBox box(this, logPath());
    box.run();
}
