#pragma once

#include <QJsonArray>
#include <QString>

#include "bible/ref.h"

namespace bible {

// One built-in Bible, loaded from a compiled-in resource: qCompress'ed UTF-8
// JSON {"id", "name", "lang", "books": [book][chapter][verse]}. Loaded once,
// then only read; used from the GUI thread.
class Local {
public:
    // Never throws; a missing or damaged file leaves ok false and books empty.
    explicit Local(const QString& path);

    // The verses of ref: one verse alone as its text; several as "16 text 17
    // text". Empty when the reference does not exist in this Bible.
    QString passage(const Ref& ref) const;

    QJsonArray books;
    QString id;
    bool ok = false;
};

// The two shared Bibles, each loaded on its first call and kept until exit.
Local& english();  // ":/bible-en-kjv.qz", King James Version
Local& spanish();  // ":/bible-es-rv1909.qz", Reina-Valera 1909

}  // namespace bible
