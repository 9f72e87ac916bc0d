#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "scene/project_data.h"

// Reading and writing of ".lumora" project files: one JSON object, written
// as version 3 and read as versions 1 to 3. The file is outside input, so
// reading validates everything that can fail the open before it returns;
// what it returns can be applied to the window without another check.
// Keys and passwords have no place in it. GUI thread only.

// Larger files are refused unread.
inline constexpr int64_t projectSizeLimit = 4194304;
// The lower-band title keeps at most this many UTF-16 units, as many as
// its line edit accepts; a surrogate pair is never split.
inline constexpr int projectTitleLimit = 500;

// The indented version-3 document: exactly the nine project keys.
QByteArray writeProject(const ProjectData& project);

// Writes through a save file, so a failure leaves any previous file as it
// was; throws std::runtime_error("No se pudo guardar proyecto").
void saveProjectFile(const QString& path, const ProjectData& project);

// Throws std::runtime_error with "Proyecto inválido" (more than
// projectSizeLimit bytes), "Versión de proyecto inválida" (not a JSON object
// or "version" not 1..3) or "Opciones de proyecto inválidas" ("gain" not an
// integer 0..200). Otherwise never fails: odd values fall back to defaults,
// an empty set receives its starting scene, the selected indices are clamped
// to their sets and the title is cut. Image and Video layers carry their
// path or uri but no picture yet.
ProjectData readProject(const QByteArray& bytes);

// readProject on the file's contents; a file that cannot be opened or read,
// or is larger than projectSizeLimit, throws "Proyecto inválido".
ProjectData readProjectFile(const QString& path);
