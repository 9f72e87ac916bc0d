#pragma once

#include <QString>

// The operator's secrets (the OpenAI key "openai", the API.Bible key
// "apibible", and "stream-" + destination name for each stream key), kept in
// the system's secret store: the Secret Service on Linux, the Keychain on
// macOS, the Credential Manager on Windows. Nothing is ever written in clear
// text; when no secret store answers, reads give empty and stores fail.
//
// GUI thread. The store answers asynchronously; each call waits for its
// answer in a local event loop that keeps timers, repaints and network
// replies running (so the frame loop goes on) but holds back user input, and
// gives up after `timeoutMs`.
namespace lumora {

// How long one call waits for the secret store. Long enough for the
// operator to answer an unlock prompt of the desktop's keyring.
inline constexpr int secretStoreTimeoutMs = 30'000;

// The name the entries are filed under in the secret store.
QString secretStoreService();

}  // namespace lumora

// The stored secret for `key`; an empty (not null) string when none is
// stored or the store cannot be reached.
QString readSecretFile(const QString& key);

// The same lookup; absent or empty gives a null string.
QString readSecret(const QString& key);

// Stores `value` under `key`, or removes `key` when `value` is empty. False
// when the secret store cannot be reached, refuses, or does not answer in
// time.
bool storeSecretFile(const QString& key, const QString& value);
