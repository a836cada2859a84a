#pragma once

#include <QString>

// The icon of a main action by its freedesktop icon name ("document-new"); empty
// for an action without one, which then shows its letters.
QString ActionIconName(const QString &actionName);
